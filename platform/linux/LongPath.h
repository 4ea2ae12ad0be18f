// SPDX-License-Identifier: MIT
#pragma once
// Paths longer than the kernel takes whole (PATH_MAX): a tree may be deeper than any one path can name, and
// its entries are still watched and described. Any thread.

#include <string>
#include <sys/stat.h>

namespace tervane::platform {

/// open(2) for a path of any length: one the kernel refuses whole is walked a directory at a time, each
/// opened relative to the one before, the last with `flags`. The descriptor, or -1 with errno set.
int openLongPath(const std::string& path, int flags);

/// lstat(2) for a path of any length. 0, or the errno.
int lstatLongPath(const std::string& path, struct stat& info);

} // namespace tervane::platform
