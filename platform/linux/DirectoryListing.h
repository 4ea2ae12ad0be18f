// SPDX-License-Identifier: MIT
#pragma once
// Lists an open directory with getdents64: names and whether each is a real directory (symbolic links are
// not), without a stat per entry. Any thread, one directory descriptor per call.

#include <functional>
#include <string_view>
#include <system_error>

namespace tervane::platform {

/// Whether the file system of the open directory fills a read of its entries as far as they go, so a read
/// that leaves room for one more entry was the last (the in-tree local ones do; FUSE hands out a chunk at a
/// time, so does a network file system).
bool fillsEveryRead(int directoryFd);

/// Calls `entry(name, isDirectory)` for every entry but "." and "..". Stops early when `entry` returns false.
/// With `fillsEveryRead` (as the function above says for this file system), a short read ends the listing
/// without asking once more for nothing: the extra read would cost a system call and, where reads of the
/// directory are watched, two more inotify events.
std::error_code listDirectory(int directoryFd, const std::function<bool(std::string_view, bool)>& entry,
                              bool fillsEveryRead = false);

} // namespace tervane::platform
