// SPDX-License-Identifier: MIT
#pragma once
// The backend's own accounting of one directory handle's watch, as a snapshot: what its tests compare with
// the tree on disk. Front ends hear the same facts as notices (GetWatchNotices). Any thread.

#include "platform/Platform.h"

#include <cstdint>
#include <string>

namespace tervane::platform {

struct WatchStatus
{
    std::uint64_t overflows = 0;                    ///< reads completed with 0 bytes because changes were lost
    std::uint64_t watchedDirectories = 0;           ///< directories currently registered with the kernel
    std::uint64_t unwatchedDirectories = 0;         ///< directories skipped because a kernel limit was reached
    std::string limitName;                          ///< the limit that was hit, e.g. "fs.inotify.max_user_watches"
    bool registrationComplete = false;              ///< the initial walk of the subtree has finished
    bool directoryGone = false;                     ///< the watched directory was removed or moved away
    std::string failure;                            ///< why the watch stopped on its own error, if it did
    ChangeBackend backend = ChangeBackend::Inotify; ///< the facility the watch is built on
};

/// Snapshot of a directory handle's watch. Returns false for an unknown or closed handle.
bool GetWatchStatus(HANDLE directory, WatchStatus& status);

} // namespace tervane::platform
