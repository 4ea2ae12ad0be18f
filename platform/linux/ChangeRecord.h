// SPDX-License-Identifier: MIT
#pragma once
// One change waiting to be handed to a reader, and the writer that lays such changes out as Win32's
// FILE_NOTIFY_INFORMATION chain. Plain data and a pure function; any thread.

#include "platform/Platform.h"
#include "platform/Win32Types.h"

#include <cstddef>
#include <deque>
#include <string>
#include <vector>

namespace tervane::platform {

struct ChangeRecord
{
    DWORD action = 0;
    std::u16string name; ///< relative to the watched directory, parts separated by '/'
    ChangeProcess process{};
};

/// Bytes one record takes in a buffer, before the padding that aligns the next one.
std::size_t recordSize(const ChangeRecord& record);

/// Moves as many records from the front of `records` into `buffer` as fit, `limit` at most, and returns the
/// bytes used (0 when not even the first fits). Records stay DWORD-aligned; the last one has NextEntryOffset 0.
/// The processes of the records written are appended to `processes`, if given, in the same order.
DWORD writeRecords(std::deque<ChangeRecord>& records, void* buffer, DWORD length,
                   std::size_t limit = static_cast<std::size_t>(-1), std::vector<ChangeProcess>* processes = nullptr);

} // namespace tervane::platform
