// SPDX-License-Identifier: MIT
#pragma once
// Waits out renames that the kernel is telling inotify about. It queues a rename's two halves one after the
// other while it holds the lock of the directory the entry left, so a reader can find the queue empty between
// them. Listing that directory takes the same lock: once a listing has begun, both halves are queued.
// Backend thread only.

#include <string>

namespace tervane::platform {

/// Returns once every rename out of the directory at `path` that has begun is queued in full. A directory
/// that cannot be opened (gone meanwhile) has nothing to wait for.
void waitForRenamesOutOf(const std::string& path);

} // namespace tervane::platform
