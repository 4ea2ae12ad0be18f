// SPDX-License-Identifier: MIT
#pragma once
// How Linux metadata is described in Windows' terms: stat() results as FILE_ATTRIBUTE_* bits, and
// timespec values as FILETIMEs. Pure functions, any thread.

#include "platform/Win32Types.h"

#include <string_view>
#include <sys/stat.h>

namespace tervane::platform {

/// The attribute bits users of the Windows build know, for an entry described by lstat():
///
///   bit    name            set when
///   0x01   read-only       the owner has no write permission (S_IWUSR clear); symlinks always have it
///   0x02   hidden          the name starts with "." (the convention file managers and ls follow)
///   0x04   system          a device, fifo or socket: entries that are not data a user edits
///   0x10   directory       a directory itself; a symlink to one is not, as the link is described
///   0x20   archive         a regular file (Windows sets it on every new or written file)
///   0x200  sparse file     a regular file with fewer bytes allocated than its size, i.e. with holes
///   0x400  reparse point   a symbolic link
///
/// "Normal" (0x80) is given by Windows only when no other bit is set; here every entry gets at least one
/// of directory, archive, system or reparse point, so it never applies and is never produced.
DWORD attributesOf(const struct stat& info, std::string_view name);

/// The FILETIME of a timestamp; one outside the range FILETIME can hold (before 1601, or beyond the year
/// 30828) gives the nearest end of that range.
FILETIME fileTimeOf(const struct timespec& time);

} // namespace tervane::platform
