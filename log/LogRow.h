// SPDX-License-Identifier: MIT
#pragma once
// One row of the event log, made from a change event: the cells and the entry kind. Qt-free, so the
// rules for what a row shows are tested without a window. Plain functions: any thread may call them.

#include "platform/Platform.h"
#include "watch/WatchTypes.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace tervane {

/// Category of a logged entry; decides the row's colour and whether its properties can be opened.
enum class EntryKind : std::uint8_t
{
    Folder = 0,
    File = 1,
    Removed = 2,
};

/// The log's columns, in display order.
enum class LogColumn : std::uint8_t
{
    Timestamp,
    Action,
    Name,
    Location,
    Size,
    Modified,
    Attrs,
    Process, ///< who made the change, where the watch knows it
};
inline constexpr int kLogColumnCount = 8;

struct LogRow
{
    std::string timestamp;
    std::string action;
    std::string name;
    std::string location; ///< ends in the path delimiter
    std::string size;     ///< "Folder", a byte count, or empty
    std::string modified; ///< empty when the entry was not found
    std::string attrs;    ///< empty when the entry was not found
    std::string process;  ///< "ID command", the ID alone, or empty where the watch does not say
    EntryKind kind = EntryKind::Removed;

    [[nodiscard]] std::string_view cell(LogColumn column) const;
};

/// A row's cells where they already lie, in a LogRow or in a LogStore, so formatting a million stored rows
/// copies none of them. Valid as long as what it views.
struct LogRowView
{
    std::array<std::string_view, kLogColumnCount> cells{};
    EntryKind kind = EntryKind::Removed;

    LogRowView() = default;
    /// Implicit: whatever formats a view formats a row.
    LogRowView(const LogRow& row);

    [[nodiscard]] std::string_view cell(LogColumn column) const { return cells[static_cast<std::size_t>(column)]; }
};

/// Makes the row for one change: `fileName` is relative to `directory`; the entry is looked up once, now.
/// `now` stands for the moment the row is made: the stamp shows it in local time, and the Modified cell
/// applies the offset from UTC in force then.
/// `process` made the change, as the component's changeProcess() tells it.
LogRow makeLogRow(std::string_view directory, TWatchAction action, std::string_view fileName,
                  std::chrono::system_clock::time_point now, const platform::ChangeProcess& process = {});
/// As above, at the current moment.
LogRow makeLogRow(std::string_view directory, TWatchAction action, std::string_view fileName,
                  const platform::ChangeProcess& process = {});

/// The Process cell: "1234 touch", "1234" for a process that had ended before it was named, or empty when
/// no process is known.
std::string formatProcess(const platform::ChangeProcess& process);

/// "Add", "Remove", "Modify", "Rename (Old)" or "Rename (New)".
std::string_view actionText(TWatchAction action);

/// "yyyy-mm-dd hh.nn.ss" of the local time at `when`.
std::string formatLocalTimestamp(std::chrono::system_clock::time_point when);

/// Unpacks an MS-DOS date-time (date in the high half); empty when the fields do not form a valid date.
std::string formatDosDateTime(std::uint32_t dosDateTime);

/// "0x" and the value in upper-case hexadecimal without leading zeros.
std::string formatAttributes(std::uint32_t attributes);

} // namespace tervane
