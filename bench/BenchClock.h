// SPDX-License-Identifier: MIT
#pragma once
// What the benchmark programs measure with: elapsed time and the process's resident memory.

#include <chrono>
#include <fstream>
#include <string>

namespace tervane::bench {

using Clock = std::chrono::steady_clock;

inline double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

inline double msSince(Clock::time_point start)
{
    return secondsSince(start) * 1000.0;
}

/// VmRSS of this process, in KiB; 0 where /proc does not say.
inline long residentKiB()
{
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            long kib = 0;
            status >> kib;
            return kib;
        }
        status.ignore(1 << 12, '\n');
    }
    return 0;
}

} // namespace tervane::bench
