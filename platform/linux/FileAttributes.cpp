// SPDX-License-Identifier: MIT
#include "platform/linux/FileAttributes.h"

#include "platform/FileTime.h"

#include <cstdint>

namespace tervane::platform {

// Only the mode and the name decide the bits; an empty name never sets the hidden bit.
DWORD attributesOf(const struct stat& info, std::string_view name)
{
    DWORD bits = 0;
    if ((info.st_mode & S_IWUSR) == 0) {
        bits |= FILE_ATTRIBUTE_READONLY;
    }
    if (!name.empty() && name.front() == '.') {
        bits |= FILE_ATTRIBUTE_HIDDEN;
    }
    if (S_ISDIR(info.st_mode)) {
        bits |= FILE_ATTRIBUTE_DIRECTORY;
    } else if (S_ISREG(info.st_mode)) {
        bits |= FILE_ATTRIBUTE_ARCHIVE;
        // st_blocks counts 512-byte units, so an 8192-byte file with 8 blocks has 4096 bytes
        // allocated and is marked sparse.
        if (info.st_blocks * 512 < info.st_size) {
            bits |= FILE_ATTRIBUTE_SPARSE_FILE;
        }
    } else if (S_ISLNK(info.st_mode)) {
        bits |= FILE_ATTRIBUTE_REPARSE_POINT;
    } else {
        bits |= FILE_ATTRIBUTE_SYSTEM;
    }
    return bits;
}

FILETIME fileTimeOf(const struct timespec& time)
{
    // Checked before multiplying: seconds far outside the FILETIME range would overflow the product.
    constexpr std::int64_t kEarliest = -kFileTimeUnixEpoch / kFileTimeTicksPerSecond;
    // The second taken off leaves room for adding tv_nsec / 100, which stays below one second's
    // ticks, so the sum below cannot pass INT64_MAX.
    constexpr std::int64_t kLatest = (INT64_MAX - kFileTimeUnixEpoch) / kFileTimeTicksPerSecond - 1;
    const std::int64_t seconds = time.tv_sec;
    if (seconds < kEarliest) {
        // A value-initialised FILETIME is zero ticks, the earliest time it can hold.
        return {};
    }
    if (seconds > kLatest) {
        // Later seconds clamp to the largest signed tick count instead of overflowing.
        return fileTimeFromTicks(static_cast<std::uint64_t>(INT64_MAX));
    }
    const std::int64_t ticks = seconds * kFileTimeTicksPerSecond + kFileTimeUnixEpoch + time.tv_nsec / 100;
    return fileTimeFromTicks(static_cast<std::uint64_t>(ticks));
}

} // namespace tervane::platform
