// SPDX-License-Identifier: MIT
#include "platform/linux/AccessTimes.h"

#include "platform/linux/LongPath.h"

#include <sys/stat.h>

namespace tervane::platform {

namespace {

// Enough for the files a busy program reads over and over; past it the memory is let go and an entry
// counts as new again.
constexpr std::size_t kRemembered = 65536;
bool operator<(const timespec& a, const timespec& b)
{
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

} // namespace

AccessTimes::AccessTimes(std::string rootPath) : m_root(std::move(rootPath))
{
    // The clock the file systems stamp access times with.
    ::clock_gettime(CLOCK_REALTIME_COARSE, &m_since);
}

bool AccessTimes::changed(std::string_view relative)
{
    std::string path = m_root;
    if (!relative.empty()) {
        path += '/';
        path += relative;
    }
    struct stat st
    {
    };
    if (lstatLongPath(path, st) != 0) {
        return false;
    }
    const timespec atime = st.st_atim;
    if (m_seen.size() >= kRemembered) {
        m_seen.clear();
    }
    const auto [it, isNew] = m_seen.try_emplace(std::string(relative), atime);
    if (!isNew) {
        const bool moved = it->second.tv_sec != atime.tv_sec || it->second.tv_nsec != atime.tv_nsec;
        it->second = atime;
        return moved;
    }
    return !(atime < m_since);
}

} // namespace tervane::platform
