// SPDX-License-Identifier: MIT
#pragma once
// Keeps an eye on the way to the watched directory. Rows name changes by the path the user gave, so when that
// path stops leading to the directory being watched (a symbolic link on the way pointed elsewhere, a folder
// on the way renamed or replaced) the watch must end as if the directory were gone, rather than name other
// entries. Each directory on the way is watched for the one name that leads on; only events about those
// names make the path be looked up again. Backend thread only.

#include <cstdint>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <unordered_map>
#include <vector>

namespace tervane::platform {

class PathGuard
{
public:
    /// `givenPath`: absolute, as the user gave it (links not resolved); `device`/`inode`: the directory it
    /// led to when the watch began.
    PathGuard(std::string givenPath, dev_t device, ino_t inode);

    /// Watches the directories on the way, with `inotifyFd` (the watches go with it). Done once the tree is
    /// registered, so the tree comes first where the watch limit is short; look the path up once after.
    void arm(int inotifyFd);
    [[nodiscard]] bool armed() const { return m_armed; }

    /// Whether an event of the watch `wd` may have changed where the path leads.
    [[nodiscard]] bool concerns(int wd, std::uint32_t mask, std::string_view name) const;
    /// Whether the path still leads to the watched directory.
    [[nodiscard]] bool holds() const;

private:
    std::string m_path;
    dev_t m_device;
    ino_t m_inode;
    bool m_armed = false;
    std::unordered_map<int, std::vector<std::string>> m_leadsOn; ///< watch of a directory on the way -> names
};

} // namespace tervane::platform
