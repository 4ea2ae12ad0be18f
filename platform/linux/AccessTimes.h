// SPDX-License-Identifier: MIT
#pragma once
// Tells whether an entry's last-access time has really moved. inotify reports every read as IN_ACCESS,
// while the kernel updates the time itself only as the mount says (relatime: the first read after a write
// or after a day; strictatime: every read; noatime: never); a last-access watcher wants the updates, as
// Windows reports them. Backend thread only.

#include <cstddef>
#include <ctime>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace tervane::platform {

class AccessTimes
{
public:
    /// Entries first looked at later count as moved if their time was set since now.
    explicit AccessTimes(std::string rootPath);

    /// Whether the last-access time of the entry at `relative` (below the root) moved since it was last
    /// looked at here; for an entry not looked at before, whether it was set since the watch began (a read
    /// in the same clock tick just before that counts too). False for an entry that is gone.
    bool changed(std::string_view relative);

private:
    std::string m_root;
    timespec m_since{};
    std::unordered_map<std::string, timespec> m_seen;
};

} // namespace tervane::platform
