// SPDX-License-Identifier: MIT
#include "platform/linux/PathGuard.h"

#include <algorithm>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <utility>

namespace tervane::platform {

PathGuard::PathGuard(std::string givenPath, dev_t device, ino_t inode)
    : m_path(std::move(givenPath)), m_device(device), m_inode(inode)
{}

void PathGuard::arm(int inotifyFd)
{
    m_armed = true;
    // The way is walked as written: a link on it is followed by the kernel when its own folder is watched,
    // and its name is watched in the folder that holds it.
    std::string directory = "/";
    std::size_t at = 0;
    while (at < m_path.size()) {
        const std::size_t end = std::min(m_path.find('/', at), m_path.size());
        const std::string part = m_path.substr(at, end - at);
        at = end + 1;
        if (part.empty() || part == ".") {
            continue;
        }
        // Added to, not replacing, what a watch of the same folder inside the tree (a bind mount) asks for.
        const int wd = ::inotify_add_watch(inotifyFd, directory.c_str(),
                                           IN_ONLYDIR | IN_MASK_ADD | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE);
        if (wd >= 0) {
            m_leadsOn[wd].push_back(part);
        }
        directory += (directory.size() > 1 ? "/" : "") + part;
    }
}

bool PathGuard::concerns(int wd, std::uint32_t mask, std::string_view name) const
{
    if ((mask & IN_Q_OVERFLOW) != 0) {
        return true; // whatever happened on the way may be among what was lost
    }
    const auto it = m_leadsOn.find(wd);
    if (it == m_leadsOn.end()) {
        return false;
    }
    if ((mask & IN_IGNORED) != 0) {
        return true; // a folder on the way is gone or unmounted
    }
    return std::find(it->second.begin(), it->second.end(), name) != it->second.end();
}

bool PathGuard::holds() const
{
    struct stat st
    {
    };
    return ::stat(m_path.c_str(), &st) == 0 && st.st_dev == m_device && st.st_ino == m_inode;
}

} // namespace tervane::platform
