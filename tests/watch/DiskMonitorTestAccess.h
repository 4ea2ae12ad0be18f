// SPDX-License-Identifier: MIT
#pragma once
// The component's one test seam, befriended by it and defined only here: fill its buffer as a completed
// read would (the decode tests), and see whether its worker is parked (nothing else can tell). Handles
// held are counted by the platform layer itself (Handles below).

#include "watch/Vasko_DiskMonitor.h"

#ifdef _WIN32
#include "platform/win32/HandleCounts.h"
#else
#include "platform/linux/CompletionPort.h"
#include "platform/linux/DirectoryObject.h"
#include "platform/linux/HandleTable.h"
#endif

#include <cstddef>

namespace tervane {

struct DiskMonitorTestAccess
{
    static unsigned char* buffer(TQuorvel_DiskMonitor& monitor) { return monitor.FNotificationBuffer; }
    static bool workerParked(const TQuorvel_DiskMonitor& monitor) { return monitor.FWatchThread->Parked(); }
};

namespace test {

/// Open handles of each kind in this process, as the platform layer accounts for them.
struct Handles
{
    std::size_t directories = 0;
    std::size_t ports = 0;
    bool operator==(const Handles&) const = default;

    static Handles open()
    {
#ifdef _WIN32
        const platform::OpenHandleCounts counts = platform::openHandleCounts();
        return {counts.directories, counts.ports};
#else
        const auto& table = platform::HandleTable::instance();
        return {table.countOf<platform::DirectoryObject>(), table.countOf<platform::CompletionPort>()};
#endif
    }
};

} // namespace test
} // namespace tervane
