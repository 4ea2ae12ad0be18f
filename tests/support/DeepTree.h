// SPDX-License-Identifier: MIT
#pragma once
// A tree deeper than any one path can name (PATH_MAX), for the cases where the entries down there must still
// be watched and described. The kernel refuses such paths whole, so the tree is made, and its lowest folder
// changed, a directory at a time. Linux only; one test thread.

#ifndef _WIN32

#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace tervane::test {

class DeepTree
{
public:
    /// Twenty levels of 240-character names below `root`.
    explicit DeepTree(const std::string& root) : m_bottom(::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC))
    {
        for (int level = 0; level < 20 && m_bottom >= 0; ++level) {
            const std::string part(240, static_cast<char>('a' + level));
            const int next = ::mkdirat(m_bottom, part.c_str(), 0755) == 0
                                 ? ::openat(m_bottom, part.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)
                                 : -1;
            ::close(m_bottom);
            m_bottom = next;
            m_relative += (m_relative.empty() ? "" : "/") + part;
        }
    }
    DeepTree(const DeepTree&) = delete;
    DeepTree& operator=(const DeepTree&) = delete;
    ~DeepTree()
    {
        if (m_bottom >= 0) {
            ::close(m_bottom);
        }
    }

    /// False when the tree could not be made (the test should stop there).
    [[nodiscard]] bool made() const { return m_bottom >= 0; }
    /// The lowest folder's path below `root`.
    [[nodiscard]] const std::string& relative() const { return m_relative; }
    /// The first folder below `root`, which holds all the others.
    [[nodiscard]] static std::string top() { return std::string(240, 'a'); }
    /// The lowest folder, opened for the *at calls that reach into it.
    [[nodiscard]] int bottom() const { return m_bottom; }

private:
    int m_bottom;
    std::string m_relative;
};

} // namespace tervane::test

#endif
