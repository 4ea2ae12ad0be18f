// SPDX-License-Identifier: MIT
// FILETIME, SYSTEMTIME and MS-DOS date-time conversions. The calendar arithmetic is our own (proleptic
// Gregorian, as Windows counts); only the offset of the local zone comes from the C library.
#include "platform/FileTime.h"
#include "platform/Platform.h"

#include <array>
#include <cstdint>
#include <ctime>
#include <limits>
#include <optional>

namespace tervane::platform {

namespace {

// A tick is 100 ns, so there are 10,000 per millisecond.
constexpr std::int64_t kTicksPerMillisecond = 10'000;
constexpr std::int64_t kTicksPerDay = 86'400 * kFileTimeTicksPerSecond;
// A FILETIME above this is refused by signedTicks, which keeps all tick arithmetic in signed
// 64-bit.
constexpr std::int64_t kMaxTicks = std::numeric_limits<std::int64_t>::max();
// 1601-01-01 counted from 1970-01-01.
constexpr std::int64_t kDaysBefore1970 = -134'774;

// Days since 1970-01-01 of a proleptic Gregorian date, and back (H. Hinnant's civil calendar algorithms).
constexpr std::int64_t daysFromCivil(std::int64_t year, unsigned month, unsigned day)
{
    // The year is counted from March, so a leap day falls at its end; January and February count
    // as months 10 and 11 of the year before. For 1601-01-01 this gives year 1600 and dayOfYear
    // (153*10+2)/5 = 306.
    year -= month <= 2 ? 1 : 0;
    // Eras are 400-year cycles of 146,097 days. Subtracting 399 makes the division floor for
    // negative years.
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const auto yearOfEra = static_cast<unsigned>(year - era * 400);
    const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146'097 + static_cast<std::int64_t>(dayOfEra) - 719'468;
}

// The year is signed 64-bit because civilFromDays can return years before year 0 for large
// negative day counts.
struct CivilDate
{
    std::int64_t year;
    unsigned month;
    unsigned day;
};

constexpr CivilDate civilFromDays(std::int64_t days)
{
    days += 719'468;
    const std::int64_t era = (days >= 0 ? days : days - 146'096) / 146'097;
    const auto dayOfEra = static_cast<unsigned>(days - era * 146'097);
    // This takes out the leap days inside the era before dividing by 365, which gives the year
    // within the 400-year cycle.
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36'524 - dayOfEra / 146'096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned shiftedMonth = (5 * dayOfYear + 2) / 153;
    const unsigned day = dayOfYear - (153 * shiftedMonth + 2) / 5 + 1;
    // Shifted months 0 to 9 are March to December, and 10 and 11 are January and February of the
    // next civil year; the return line adds that year back.
    const unsigned month = shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9;
    return {static_cast<std::int64_t>(yearOfEra) + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

// These asserts check kDaysBefore1970 against the algorithm in both directions at compile time.
static_assert(daysFromCivil(1601, 1, 1) == kDaysBefore1970);
static_assert(civilFromDays(kDaysBefore1970).year == 1601);

constexpr bool leapYear(unsigned year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

constexpr unsigned daysInMonth(unsigned year, unsigned month)
{
    constexpr std::array<unsigned, 12> kDays{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // at() throws for a month outside 1 to 12. SystemTimeToFileTime checks the month before it
    // calls this.
    return month == 2 && leapYear(year) ? 29 : kDays.at(month - 1);
}

std::optional<std::int64_t> signedTicks(const FILETIME& time)
{
    const std::uint64_t ticks = fileTimeTicks(time);
    if (ticks > static_cast<std::uint64_t>(kMaxTicks)) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(ticks);
}

// The local zone's offset from UTC at `seconds` since 1970, in seconds east.
std::optional<long> utcOffsetAt(std::time_t seconds)
{
    std::tm local{};
    // tm_gmtoff includes daylight saving when it is in force at `seconds`.
    if (localtime_r(&seconds, &local) == nullptr) {
        return std::nullopt;
    }
    return local.tm_gmtoff;
}

std::optional<FILETIME> shifted(const FILETIME& time, long offsetSeconds)
{
    // The offset is widened to 64-bit before it is multiplied into ticks.
    return shiftedFileTime(time, std::int64_t{offsetSeconds} * kFileTimeTicksPerSecond);
}

std::time_t unixSeconds(std::int64_t ticks)
{
    const std::int64_t sinceEpoch = ticks - kFileTimeUnixEpoch;
    // Floor, not truncation: a moment before 1970 belongs to the second that began before it.
    const std::int64_t seconds = sinceEpoch / kFileTimeTicksPerSecond;
    // For one tick before 1970, sinceEpoch is -1. Truncation gives 0, the negative remainder moves
    // it to -1, and that is the second that began before the moment.
    return static_cast<std::time_t>(sinceEpoch % kFileTimeTicksPerSecond < 0 ? seconds - 1 : seconds);
}

// The local calendar time of a UTC file time, with the offset in force at that time.
bool toLocalSystemTime(const FILETIME& utc, SYSTEMTIME& local)
{
    // The offset is looked up at the moment converted, not at the current time, so the zone rule
    // in force then applies.
    const auto offset = utcOffsetAt(unixSeconds(static_cast<std::int64_t>(fileTimeTicks(utc))));
    const auto shiftedTime = offset ? shifted(utc, *offset) : std::nullopt;
    return shiftedTime && FileTimeToSystemTime(*shiftedTime, local);
}

} // namespace

bool FileTimeToSystemTime(const FILETIME& fileTime, SYSTEMTIME& systemTime)
{
    const auto ticks = signedTicks(fileTime);
    if (!ticks) {
        return false;
    }
    // The ticks are non-negative here, so / and % split the value into whole days and the rest of
    // the day.
    const std::int64_t days = *ticks / kTicksPerDay;
    const std::int64_t ofDay = *ticks % kTicksPerDay;
    const CivilDate date = civilFromDays(days + kDaysBefore1970);
    SYSTEMTIME fields;
    fields.wYear = static_cast<WORD>(date.year);
    fields.wMonth = static_cast<WORD>(date.month);
    fields.wDay = static_cast<WORD>(date.day);
    // This counts Sunday as 0. Day 0 gives 1, Monday.
    fields.wDayOfWeek = static_cast<WORD>((days + 1) % 7); // 1601-01-01 was a Monday
    fields.wHour = static_cast<WORD>(ofDay / (3600 * kFileTimeTicksPerSecond));
    fields.wMinute = static_cast<WORD>(ofDay / (60 * kFileTimeTicksPerSecond) % 60);
    fields.wSecond = static_cast<WORD>(ofDay / kFileTimeTicksPerSecond % 60);
    fields.wMilliseconds = static_cast<WORD>(ofDay / kTicksPerMillisecond % 1000);
    systemTime = fields;
    return true;
}

bool SystemTimeToFileTime(const SYSTEMTIME& systemTime, FILETIME& fileTime)
{
    const SYSTEMTIME& t = systemTime;
    // Every field is checked before any arithmetic, so only a valid calendar date reaches
    // daysFromCivil. daysInMonth runs only after the month is known to be 1 to 12.
    if (t.wYear < 1601 || t.wYear > 30827 || t.wMonth < 1 || t.wMonth > 12 || t.wDay < 1 ||
        t.wDay > daysInMonth(t.wYear, t.wMonth) || t.wHour > 23 || t.wMinute > 59 || t.wSecond > 59 ||
        t.wMilliseconds > 999) {
        return false;
    }
    const std::int64_t days = daysFromCivil(t.wYear, t.wMonth, t.wDay) - kDaysBefore1970;
    const std::int64_t seconds =
        days * 86'400 + std::int64_t{t.wHour} * 3600 + std::int64_t{t.wMinute} * 60 + std::int64_t{t.wSecond};
    fileTime = fileTimeFromTicks(
        static_cast<std::uint64_t>(seconds * kFileTimeTicksPerSecond + t.wMilliseconds * kTicksPerMillisecond));
    return true;
}

bool FileTimeToLocalFileTime(const FILETIME& fileTime, FILETIME& localFileTime)
{
    // Unlike toLocalSystemTime, this uses the offset in force now, whatever the file time is.
    const auto offset = utcOffsetAt(std::time(nullptr));
    const auto local = offset ? shifted(fileTime, *offset) : std::nullopt;
    if (!local) {
        return false;
    }
    localFileTime = *local;
    return true;
}

bool FileTimeToDosDateTime(const FILETIME& fileTime, WORD& fatDate, WORD& fatTime)
{
    SYSTEMTIME t;
    // The FAT year is 7 bits counted from 1980, so 1980 + 127 = 2107 is the last year it can hold.
    if (!FileTimeToSystemTime(fileTime, t) || t.wYear < 1980 || t.wYear > 2107) {
        return false;
    }
    // The date packs year - 1980 into bits 9 to 15, the month into bits 5 to 8 and the day into
    // bits 0 to 4.
    fatDate = static_cast<WORD>((t.wYear - 1980) << 9 | t.wMonth << 5 | t.wDay);
    // Seconds are stored halved, so 59 is stored as 29 and odd seconds are lost.
    fatTime = static_cast<WORD>(t.wHour << 11 | t.wMinute << 5 | t.wSecond / 2);
    return true;
}

bool SystemTimeToTzSpecificLocalTime(const TIME_ZONE_INFORMATION* timeZone, const SYSTEMTIME& universalTime,
                                     SYSTEMTIME& localTime)
{
    FILETIME utc;
    // Only a null zone, meaning the process's local zone, is handled; any other zone returns
    // false.
    return timeZone == nullptr && SystemTimeToFileTime(universalTime, utc) && toLocalSystemTime(utc, localTime);
}

void GetLocalTime(SYSTEMTIME& localTime)
{
    // The result is not checked; if the conversion fails, localTime keeps what it held before.
    toLocalSystemTime(fileTimeFromClock(std::chrono::system_clock::now()), localTime);
}

} // namespace tervane::platform
