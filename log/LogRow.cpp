// SPDX-License-Identifier: MIT
#include "log/LogRow.h"

#include "base/UtilFuncs.h"
#include "log/Schema.h"
#include "platform/FileTime.h"
#include "platform/FindHandle.h"
#include "platform/Platform.h"

#include <array>
#include <cstdio>
#include <functional>
#include <optional>

namespace tervane {

namespace {

using platform::FILETIME;
using platform::SYSTEMTIME;

// How a UTC file time reads in local time at the moment the row is made.
using LocalFileTime = std::function<bool(const FILETIME&, FILETIME&)>;

std::string formatDateTime(int year, int month, int day, int hour, int minute, int second)
{
    std::array<char, 48> text{};
    std::snprintf(text.data(), text.size(), "%04d-%02d-%02d %02d.%02d.%02d", year, month, day, hour, minute, second);
    return text.data();
}

std::string formatSystemTime(const SYSTEMTIME& t)
{
    return formatDateTime(t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
}

int daysInMonth(int year, int month)
{
    static constexpr std::array<int, 12> kDays{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays.at(static_cast<std::size_t>(month - 1));
}

std::optional<SYSTEMTIME> localTimeAt(std::chrono::system_clock::time_point when)
{
    SYSTEMTIME utc;
    SYSTEMTIME local;
    if (!platform::FileTimeToSystemTime(platform::fileTimeFromClock(when), utc) ||
        !platform::SystemTimeToTzSpecificLocalTime(nullptr, utc, local)) {
        return std::nullopt;
    }
    return local;
}

// The Modified cell: the last-write time shifted to local time (by the offset in force now, as the Windows
// build's FileTimeToLocalFileTime does, so both builds show the same text), then cut to the two-second DOS
// form. Times that form cannot hold would otherwise show nothing; the exact time is more use to the reader.
std::string formatModified(const FILETIME& lastWrite, const LocalFileTime& toLocal)
{
    FILETIME local;
    if (!toLocal(lastWrite, local)) {
        return {};
    }
    platform::WORD date = 0;
    platform::WORD time = 0;
    if (platform::FileTimeToDosDateTime(local, date, time)) {
        return formatDosDateTime(std::uint32_t{date} << 16 | time);
    }
    SYSTEMTIME exact;
    return platform::FileTimeToSystemTime(local, exact) ? formatSystemTime(exact) : std::string();
}

LogRow makeRow(std::string_view directory, TWatchAction action, std::string_view fileName,
               const std::optional<SYSTEMTIME>& madeAt, const LocalFileTime& toLocal)
{
    std::string fullPath = AddBackslash(directory);
    fullPath += fileName;

    LogRow row;
    row.timestamp = madeAt ? formatSystemTime(*madeAt) : std::string();
    row.action = actionText(action);
    const std::size_t split = fullPath.rfind(platform::PathDelimiter());
    row.name = fullPath.substr(split + 1);
    row.location = fullPath.substr(0, split + 1);
    row.kind = EntryKind::Removed;
    if (action == TWatchAction::waRemove) {
        return row;
    }

    // The entry as it is now, not as it was when the change happened. An entry already gone again (the old
    // name of a rename, a short-lived file) keeps its detail cells blank and counts as removed, so its
    // properties are not offered for a path that does not exist.
    platform::WIN32_FIND_DATAA found;
    const platform::FindHandle search(platform::FindFirstFileA(fullPath, found));
    if (!search.valid()) {
        return row;
    }
    if ((found.dwFileAttributes & platform::FILE_ATTRIBUTE_DIRECTORY) != 0) {
        row.size = "Folder";
        row.kind = EntryKind::Folder;
    } else {
        row.size = std::to_string(std::uint64_t{found.nFileSizeHigh} << 32 | found.nFileSizeLow);
        row.kind = EntryKind::File;
    }
    row.modified = formatModified(found.ftLastWriteTime, toLocal);
    row.attrs = formatAttributes(found.dwFileAttributes);
    return row;
}

} // namespace

std::string_view LogRow::cell(LogColumn column) const
{
    switch (column) {
    case LogColumn::Timestamp:
        return timestamp;
    case LogColumn::Action:
        return action;
    case LogColumn::Name:
        return name;
    case LogColumn::Location:
        return location;
    case LogColumn::Size:
        return size;
    case LogColumn::Modified:
        return modified;
    case LogColumn::Attrs:
        return attrs;
    case LogColumn::Process:
        return process;
    }
    return {};
}

LogRowView::LogRowView(const LogRow& row) : kind(row.kind)
{
    for (std::size_t c = 0; c < cells.size(); ++c) {
        cells[c] = row.cell(static_cast<LogColumn>(c));
    }
}

std::string_view actionText(TWatchAction action)
{
    return actionSchema(action).text;
}

std::string formatLocalTimestamp(std::chrono::system_clock::time_point when)
{
    const auto local = localTimeAt(when);
    return local ? formatSystemTime(*local) : std::string();
}

std::string formatDosDateTime(std::uint32_t dosDateTime)
{
    const int year = 1980 + static_cast<int>(dosDateTime >> 25);
    const int month = static_cast<int>((dosDateTime >> 21) & 0x0F);
    const int day = static_cast<int>((dosDateTime >> 16) & 0x1F);
    const int hour = static_cast<int>((dosDateTime >> 11) & 0x1F);
    const int minute = static_cast<int>((dosDateTime >> 5) & 0x3F);
    const int second = static_cast<int>(dosDateTime & 0x1F) * 2;
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23 || minute > 59 ||
        second > 59) {
        return {};
    }
    return formatDateTime(year, month, day, hour, minute, second);
}

std::string formatAttributes(std::uint32_t attributes)
{
    std::array<char, 16> text{};
    std::snprintf(text.data(), text.size(), "0x%X", attributes);
    return text.data();
}

std::string formatProcess(const platform::ChangeProcess& process)
{
    if (process.id == 0) {
        return {};
    }
    std::string text = std::to_string(process.id);
    if (!process.command.empty()) {
        text += ' ';
        text += process.command;
    }
    return text;
}

LogRow makeLogRow(std::string_view directory, TWatchAction action, std::string_view fileName,
                  std::chrono::system_clock::time_point now, const platform::ChangeProcess& process)
{
    // The offset in force at `now` is the difference between its local and its UTC reading. SYSTEMTIME
    // keeps milliseconds only, so the UTC reading is cut to them too.
    const auto madeAt = localTimeAt(now);
    std::optional<std::int64_t> offset;
    FILETIME localNow;
    if (madeAt && platform::SystemTimeToFileTime(*madeAt, localNow)) {
        const FILETIME utcNow = platform::fileTimeFromClock(std::chrono::floor<std::chrono::milliseconds>(now));
        offset = static_cast<std::int64_t>(platform::fileTimeTicks(localNow) - platform::fileTimeTicks(utcNow));
    }
    const auto shiftByOffset = [offset](const FILETIME& utc, FILETIME& local) {
        const auto shifted = offset ? platform::shiftedFileTime(utc, *offset) : std::nullopt;
        if (shifted) {
            local = *shifted;
        }
        return shifted.has_value();
    };
    LogRow row = makeRow(directory, action, fileName, madeAt, shiftByOffset);
    row.process = formatProcess(process);
    return row;
}

LogRow makeLogRow(std::string_view directory, TWatchAction action, std::string_view fileName,
                  const platform::ChangeProcess& process)
{
    SYSTEMTIME madeAt;
    platform::GetLocalTime(madeAt);
    LogRow row = makeRow(directory, action, fileName, madeAt, platform::FileTimeToLocalFileTime);
    row.process = formatProcess(process);
    return row;
}

} // namespace tervane
