// SPDX-License-Identifier: MIT
#include "platform/linux/LongPath.h"

#include "platform/linux/FileDescriptor.h"

#include <cerrno>
#include <fcntl.h>

namespace tervane::platform {

// The descriptor is returned or -1 with errno set; only a path the kernel refuses for its length
// is walked a part at a time, and any other failure of the whole open is returned as it is.
int openLongPath(const std::string& path, int flags)
{
    const int whole = ::open(path.c_str(), flags);
    if (whole >= 0 || errno != ENAMETOOLONG) {
        return whole;
    }
    // The walk starts at the root for an absolute path and at the working directory otherwise;
    // each directory on the way is held as an O_PATH descriptor, so openat only ever gets one
    // name.
    FileDescriptor directory(::open(path[0] == '/' ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    std::size_t at = 0;
    for (;;) {
        // Reached when the start or any directory on the way failed to open; errno still holds
        // that call's error.
        if (!directory.valid()) {
            return -1;
        }
        at = path.find_first_not_of('/', at);
        const std::size_t end = at == std::string::npos ? std::string::npos : path.find('/', at);
        const std::string part = at == std::string::npos ? "." : path.substr(at, end - at);
        // A part is the last when only slashes follow it, so "/a//b/" opens "a" as a directory and
        // then "b" with the caller's flags.
        if (end == std::string::npos || path.find_first_not_of('/', end) == std::string::npos) {
            return ::openat(directory.get(), part.c_str(), flags);
        }
        // The next directory is opened from the current one before reset replaces it.
        directory.reset(::openat(directory.get(), part.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        at = end;
    }
}

int lstatLongPath(const std::string& path, struct stat& info)
{
    if (::lstat(path.c_str(), &info) == 0) {
        return 0;
    }
    if (errno != ENAMETOOLONG) {
        return errno;
    }
    // The entry itself is opened, a link as the link.
    const FileDescriptor entry(openLongPath(path, O_PATH | O_NOFOLLOW | O_CLOEXEC));
    // 0, or the errno of whichever of the walk or fstat failed.
    return entry.valid() && ::fstat(entry.get(), &info) == 0 ? 0 : errno;
}

} // namespace tervane::platform
