// SPDX-License-Identifier: MIT
#include "platform/linux/ChangeRecord.h"

#include <cstring>
#include <utility>

namespace tervane::platform {

namespace {

// The fixed fields that come before the name; a record's name starts this many bytes into it.
constexpr std::size_t kHeaderSize = offsetof(FILE_NOTIFY_INFORMATION, FileName);

// The caller's buffer is raw bytes; copying through memcpy keeps us clear of aliasing and alignment rules.
void putDword(unsigned char* at, DWORD value)
{
    std::memcpy(at, &value, sizeof value);
}

} // namespace

std::size_t recordSize(const ChangeRecord& record)
{
    // The name is counted in UTF-16 units with no terminator, so a 5-unit name takes kHeaderSize
    // plus 10 bytes.
    return kHeaderSize + record.name.size() * sizeof(char16_t);
}

DWORD writeRecords(std::deque<ChangeRecord>& records, void* buffer, DWORD length, std::size_t limit,
                   std::vector<ChangeProcess>* processes)
{
    auto* bytes = static_cast<unsigned char*>(buffer);
    std::size_t offset = 0;
    std::size_t previous = 0;
    std::size_t end = 0;
    bool first = true;
    for (std::size_t written = 0; written < limit && !records.empty(); ++written) {
        const ChangeRecord& record = records.front();
        const std::size_t size = recordSize(record);
        // Stops at the first record that does not fit, even if a later one would, so records keep
        // their order; if even the first does not fit, end stays 0.
        if (offset + size > length) {
            break;
        }
        // Only now is it known that the previous record has a successor, so its NextEntryOffset is
        // patched to the distance to this one.
        if (!first) {
            putDword(bytes + previous + offsetof(FILE_NOTIFY_INFORMATION, NextEntryOffset),
                     static_cast<DWORD>(offset - previous));
        }
        unsigned char* at = bytes + offset;
        // Written as 0 so that whichever record is written last ends the chain.
        putDword(at + offsetof(FILE_NOTIFY_INFORMATION, NextEntryOffset), 0);
        putDword(at + offsetof(FILE_NOTIFY_INFORMATION, Action), record.action);
        putDword(at + offsetof(FILE_NOTIFY_INFORMATION, FileNameLength),
                 static_cast<DWORD>(record.name.size() * sizeof(char16_t)));
        // Record names are counted, not terminated.
        std::memcpy(at + kHeaderSize, record.name.data(), // NOLINT(bugprone-not-null-terminated-result)
                    record.name.size() * sizeof(char16_t));
        first = false;
        previous = offset;
        end = offset + size;
        // Rounds up to a multiple of 4: an end of 22 gives 24, and 24 stays 24.
        offset = (end + 3) & ~std::size_t{3};
        if (processes != nullptr) {
            processes->push_back(std::move(records.front().process));
        }
        records.pop_front();
    }
    // The end of the last record, not the padded offset, so trailing padding is not counted in the
    // bytes used.
    return static_cast<DWORD>(end);
}

} // namespace tervane::platform
