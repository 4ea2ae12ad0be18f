// SPDX-License-Identifier: MIT
#pragma once
// Arithmetic on FILETIME values: the 64-bit tick count behind the two halves, and the instant a
// system_clock time stands for. Pure functions, any thread.

#include "platform/Win32Types.h"

#include <chrono>
#include <cstdint>
#include <limits>
#include <optional>

namespace tervane::platform {

/// 100-nanosecond ticks in a second, and from 1601-01-01 to 1970-01-01 (the Unix epoch), both UTC.
inline constexpr std::int64_t kFileTimeTicksPerSecond = 10'000'000;
inline constexpr std::int64_t kFileTimeUnixEpoch = 11'644'473'600 * kFileTimeTicksPerSecond;

[[nodiscard]] constexpr std::uint64_t fileTimeTicks(const FILETIME& time) noexcept
{
    return std::uint64_t{time.dwHighDateTime} << 32 | time.dwLowDateTime;
}

[[nodiscard]] constexpr FILETIME fileTimeFromTicks(std::uint64_t ticks) noexcept
{
    return {static_cast<DWORD>(ticks & 0xFFFFFFFFu), static_cast<DWORD>(ticks >> 32)};
}

/// `time` moved by `ticks` (earlier when negative); nullopt when that leaves the range a FILETIME holds,
/// 0 to 2^63 - 1 ticks.
[[nodiscard]] constexpr std::optional<FILETIME> shiftedFileTime(const FILETIME& time, std::int64_t ticks) noexcept
{
    constexpr std::uint64_t kLatest = std::numeric_limits<std::int64_t>::max();
    const std::uint64_t from = fileTimeTicks(time);
    if (from > kLatest) {
        return std::nullopt;
    }
    const auto signedFrom = static_cast<std::int64_t>(from);
    if (ticks < 0 ? signedFrom < -ticks : signedFrom > std::numeric_limits<std::int64_t>::max() - ticks) {
        return std::nullopt;
    }
    return fileTimeFromTicks(static_cast<std::uint64_t>(signedFrom + ticks));
}

/// The FILETIME of a system_clock time; instants before 1601 give the earliest FILETIME, 0.
[[nodiscard]] constexpr FILETIME fileTimeFromClock(std::chrono::system_clock::time_point when) noexcept
{
    using Ticks = std::chrono::duration<std::int64_t, std::ratio<1, kFileTimeTicksPerSecond>>;
    const std::int64_t ticks = std::chrono::floor<Ticks>(when.time_since_epoch()).count() + kFileTimeUnixEpoch;
    return fileTimeFromTicks(ticks < 0 ? 0 : static_cast<std::uint64_t>(ticks));
}

} // namespace tervane::platform
