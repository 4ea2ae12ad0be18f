// SPDX-License-Identifier: MIT
// The time conversions as tables: known instants to calendar fields and back, to MS-DOS fields with the
// form's limits, and to local time in a fixed zone and one with daylight saving.
#include "platform/FileTime.h"
#include "platform/Platform.h"
#include "tests/platform/WatchHarness.h"
#include "tests/support/ScopedZone.h"

#include <gtest/gtest.h>

#include <ctime>
#include <ostream>
#include <tuple>

namespace tervane::platform {

// Field-wise equality, so a failure shows which field is off.
bool operator==(const SYSTEMTIME& a, const SYSTEMTIME& b)
{
    // All eight fields take part, wDayOfWeek included, so expected values must either carry the
    // right weekday or have it cleared.
    const auto fields = [](const SYSTEMTIME& t) {
        return std::tie(t.wYear, t.wMonth, t.wDayOfWeek, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds);
    };
    return fields(a) == fields(b);
}

void PrintTo(const SYSTEMTIME& t, std::ostream* os)
{
    *os << t.wYear << '-' << t.wMonth << '-' << t.wDay << " (day " << t.wDayOfWeek << ") " << t.wHour << ':'
        << t.wMinute << ':' << t.wSecond << '.' << t.wMilliseconds;
}

namespace {

using test::LabelOf;
using test::ScopedZone;

constexpr SYSTEMTIME at(WORD year, WORD month, WORD day, WORD hour, WORD minute, WORD second, WORD milliseconds = 0,
                        WORD dayOfWeek = 0)
{
    // The brace order follows SYSTEMTIME, where the weekday comes right after the month. The
    // helper takes the weekday last so it can default to 0 for inputs.
    return {year, month, dayOfWeek, day, hour, minute, second, milliseconds};
}

// Only the conversion to fields fills wDayOfWeek; the other direction ignores it.
SYSTEMTIME withoutDayOfWeek(SYSTEMTIME t)
{
    t.wDayOfWeek = 0;
    return t;
}

struct InstantCase
{
    const char* label;
    std::uint64_t ticks;
    SYSTEMTIME fields;
    bool fieldsTakenBack = true; ///< Win32 takes years up to 30827 only
};

void PrintTo(const InstantCase& c, std::ostream* os)
{
    *os << c.label;
}

class Instants : public ::testing::TestWithParam<InstantCase>
{
};

TEST_P(Instants, FileTimeToCalendarFieldsAndBack)
{
    const InstantCase& c = GetParam();
    SYSTEMTIME fields;
    ASSERT_TRUE(FileTimeToSystemTime(fileTimeFromTicks(c.ticks), fields));
    EXPECT_EQ(fields, c.fields);
    FILETIME back;
    // The fields converted back must give the ticks cut to whole milliseconds. For
    // SubMillisecondsDropped, 125,963,012,967,899,999 / 10,000 * 10,000 is
    // 125,963,012,967,890,000, the LeapDay value.
    ASSERT_EQ(SystemTimeToFileTime(fields, back), c.fieldsTakenBack);
    if (c.fieldsTakenBack) {
        constexpr std::uint64_t kTicksPerMillisecond = 10'000;
        EXPECT_EQ(fileTimeTicks(back), c.ticks / kTicksPerMillisecond * kTicksPerMillisecond);
    }
}

// Weekdays count from Sunday as 0, so 1601 starts on 1 and 1970 on 4. The largest positive tick
// count converts to fields in year 30828, past the 30827 that the reverse conversion takes, so
// that row expects no way back.
INSTANTIATE_TEST_SUITE_P(
    Known, Instants,
    ::testing::Values(InstantCase{"Epoch1601IsAMonday", 0, at(1601, 1, 1, 0, 0, 0, 0, 1)},
                      InstantCase{"UnixEpochIsAThursday", 116'444'736'000'000'000, at(1970, 1, 1, 0, 0, 0, 0, 4)},
                      InstantCase{"LeapDay", 125'963'012'967'890'000, at(2000, 2, 29, 12, 34, 56, 789, 2)},
                      InstantCase{"SubMillisecondsDropped", 125'963'012'967'899'999,
                                  at(2000, 2, 29, 12, 34, 56, 789, 2)},
                      InstantCase{"LastOf2107", 159'992'927'999'990'000, at(2107, 12, 31, 23, 59, 59, 999, 6)},
                      InstantCase{"LatestFileTime", 0x7FFF'FFFF'FFFF'FFFF, at(30828, 9, 14, 2, 48, 5, 477, 4), false}),
    LabelOf{});

TEST(Instants, TopBitSetIsNoTime)
{
    SYSTEMTIME fields;
    // One past the largest tick count in the table above: a set top bit is refused.
    EXPECT_FALSE(FileTimeToSystemTime(fileTimeFromTicks(0x8000'0000'0000'0000), fields));
}

struct BadFieldsCase
{
    const char* label;
    SYSTEMTIME fields;
};

void PrintTo(const BadFieldsCase& c, std::ostream* os)
{
    *os << c.label;
}

class BadFields : public ::testing::TestWithParam<BadFieldsCase>
{
};

TEST_P(BadFields, NameNoTime)
{
    FILETIME time;
    EXPECT_FALSE(SystemTimeToFileTime(GetParam().fields, time));
}

// Each row breaks one rule: a year before 1601, a month outside 1 to 12, a day the month lacks
// (2100 is divisible by 100 and not by 400, so it has no leap day), or an hour, second or
// millisecond at its upper bound.
INSTANTIATE_TEST_SUITE_P(Fields, BadFields,
                         ::testing::Values(BadFieldsCase{"Before1601", at(1600, 12, 31, 23, 59, 59)},
                                           BadFieldsCase{"Month0", at(2020, 0, 1, 0, 0, 0)},
                                           BadFieldsCase{"Month13", at(2020, 13, 1, 0, 0, 0)},
                                           BadFieldsCase{"NoLeapDayIn2100", at(2100, 2, 29, 0, 0, 0)},
                                           BadFieldsCase{"April31", at(2020, 4, 31, 0, 0, 0)},
                                           BadFieldsCase{"Hour24", at(2020, 1, 1, 24, 0, 0)},
                                           BadFieldsCase{"Second60", at(2020, 1, 1, 0, 0, 60)},
                                           BadFieldsCase{"Millisecond1000", at(2020, 1, 1, 0, 0, 0, 1000)}),
                         LabelOf{});

struct DosCase
{
    const char* label;
    SYSTEMTIME time;
    bool fits;
    WORD date = 0;
    WORD dosTime = 0;
};

void PrintTo(const DosCase& c, std::ostream* os)
{
    *os << c.label;
}

class DosDateTime : public ::testing::TestWithParam<DosCase>
{
};

TEST_P(DosDateTime, PacksOnlyWhatTheFormHolds)
{
    const DosCase& c = GetParam();
    FILETIME time;
    ASSERT_TRUE(SystemTimeToFileTime(c.time, time));
    // Sentinels that a refused conversion must leave in place.
    WORD date = 0xAAAA;
    WORD dosTime = 0x5555;
    ASSERT_EQ(FileTimeToDosDateTime(time, date, dosTime), c.fits);
    EXPECT_EQ(date, c.fits ? c.date : 0xAAAA);
    EXPECT_EQ(dosTime, c.fits ? c.dosTime : 0x5555);
}

// Packing is date = (year - 1980) << 9 | month << 5 | day and time = hour << 11 | minute << 5 |
// second / 2. For Latest that gives 127 << 9 | 12 << 5 | 31 = 0xFF9F and 23 << 11 | 59 << 5 | 29 =
// 0xBF7D. An odd second 31 packs as 15, the same as 30. Years outside 1980 to 2107 cannot be
// packed.
INSTANTIATE_TEST_SUITE_P(Limits, DosDateTime,
                         ::testing::Values(DosCase{"Earliest", at(1980, 1, 1, 0, 0, 0), true, 0x0021, 0x0000},
                                           DosCase{"Latest", at(2107, 12, 31, 23, 59, 59), true, 0xFF9F, 0xBF7D},
                                           DosCase{"OddSecondCutToEven", at(2021, 6, 15, 10, 20, 31), true, 0x52CF,
                                                   0x528F},
                                           DosCase{"LastSecondBefore1980", at(1979, 12, 31, 23, 59, 59), false},
                                           DosCase{"FirstSecondAfter2107", at(2108, 1, 1, 0, 0, 0), false}),
                         LabelOf{});

constexpr const char* kFixedZone = "TVT-3"; // three hours east of UTC, no daylight saving
// A POSIX TZ rule: five hours west as standard time, with daylight saving from the second Sunday
// of March to the first Sunday of November, switching at 02:00 local by default.
constexpr const char* kDaylightZone = "EST5EDT,M3.2.0,M11.1.0";

struct ZoneCase
{
    const char* label;
    const char* zone;
    SYSTEMTIME utc;
    SYSTEMTIME local;
};

void PrintTo(const ZoneCase& c, std::ostream* os)
{
    *os << c.label;
}

class LocalTimeAtThatTime : public ::testing::TestWithParam<ZoneCase>
{
};

TEST_P(LocalTimeAtThatTime, UsesTheOffsetInForceThen)
{
    const ZoneCase& c = GetParam();
    const ScopedZone zone(c.zone);
    SYSTEMTIME local;
    // Passes no zone information, so the result is expected to follow the zone set for the row
    // through ScopedZone.
    ASSERT_TRUE(SystemTimeToTzSpecificLocalTime(nullptr, c.utc, local));
    EXPECT_EQ(withoutDayOfWeek(local), c.local);
}

// The change rows straddle the spring switch. 06:59:59 UTC is 01:59:59 standard time, while 07:00
// UTC is 02:00 standard, which daylight saving turns into 03:00. The first row crosses midnight
// into March of a leap year, and the last row lies before 1970.
INSTANTIATE_TEST_SUITE_P(
    Zones, LocalTimeAtThatTime,
    ::testing::Values(
        ZoneCase{"FixedZoneAcrossMidnightAndMonth", kFixedZone, at(2024, 2, 29, 21, 59, 58, 250),
                 at(2024, 3, 1, 0, 59, 58, 250)},
        ZoneCase{"Winter", kDaylightZone, at(2021, 1, 15, 12, 0, 0), at(2021, 1, 15, 7, 0, 0)},
        ZoneCase{"Summer", kDaylightZone, at(2021, 7, 1, 12, 0, 0), at(2021, 7, 1, 8, 0, 0)},
        ZoneCase{"LastSecondBeforeTheChange", kDaylightZone, at(2021, 3, 14, 6, 59, 59), at(2021, 3, 14, 1, 59, 59)},
        ZoneCase{"FirstSecondAfterTheChange", kDaylightZone, at(2021, 3, 14, 7, 0, 0), at(2021, 3, 14, 3, 0, 0)},
        ZoneCase{"BeforeTheUnixEpoch", kFixedZone, at(1960, 3, 4, 5, 6, 7), at(1960, 3, 4, 8, 6, 7)}),
    LabelOf{});

std::uint64_t ticksOf(const SYSTEMTIME& t)
{
    FILETIME time;
    // EXPECT rather than ASSERT, since this helper returns a value.
    EXPECT_TRUE(SystemTimeToFileTime(t, time));
    return fileTimeTicks(time);
}

TEST(LocalFileTime, FixedZoneShiftsByItsOffset)
{
    const ScopedZone zone(kFixedZone);
    const std::uint64_t utc = ticksOf(at(2021, 6, 15, 7, 20, 31, 5));
    FILETIME local;
    ASSERT_TRUE(FileTimeToLocalFileTime(fileTimeFromTicks(utc), local));
    // Three hours is 3 * 3600 * 10,000,000 = 108,000,000,000 ticks added to the UTC value.
    EXPECT_EQ(fileTimeTicks(local), utc + std::uint64_t{3} * 3600 * kFileTimeTicksPerSecond);
}

// As on Windows, the offset in force now applies, also to a time in the other half of the year.
TEST(LocalFileTime, TheOffsetInForceNowAppliesToEveryTime)
{
    const ScopedZone zone(kDaylightZone);
    const std::time_t now = std::time(nullptr);
    std::tm nowLocal{};
    ASSERT_NE(localtime_r(&now, &nowLocal), nullptr);
    const int year = nowLocal.tm_year + 1900;
    // Picks a month whose daylight flag differs from now: January when now is daylight time, July
    // when it is not.
    const auto otherHalf = static_cast<WORD>(nowLocal.tm_isdst > 0 ? 1 : 7); // January is standard time, July not
    const std::uint64_t utc = ticksOf(at(static_cast<WORD>(year), otherHalf, 15, 12, 0, 0));

    SYSTEMTIME utcFields;
    SYSTEMTIME thenLocal;
    ASSERT_TRUE(FileTimeToSystemTime(fileTimeFromTicks(utc), utcFields));
    ASSERT_TRUE(SystemTimeToTzSpecificLocalTime(nullptr, utcFields, thenLocal));
    // The unsigned difference is cast to signed so a zone west of UTC yields a negative offset.
    // tm_gmtoff is in seconds and is scaled to ticks. Without this guard, a month with the same
    // offset as now would let the test pass without showing anything.
    ASSERT_NE(static_cast<std::int64_t>(ticksOf(thenLocal) - utc), nowLocal.tm_gmtoff * kFileTimeTicksPerSecond)
        << "the chosen time must lie in the other half of the year";

    FILETIME local;
    ASSERT_TRUE(FileTimeToLocalFileTime(fileTimeFromTicks(utc), local));
    EXPECT_EQ(static_cast<std::int64_t>(fileTimeTicks(local) - utc), nowLocal.tm_gmtoff * kFileTimeTicksPerSecond);
}

TEST(LocalFileTime, NoLocalTimeBefore1601)
{
    const ScopedZone zone(kDaylightZone); // west of UTC: the first hours of 1601 have no local time
    FILETIME local;
    // Tick 0 shifted five hours west falls before 1601, so no local file time exists.
    EXPECT_FALSE(FileTimeToLocalFileTime(fileTimeFromTicks(0), local));
}

TEST(LocalTime, IsTheLocalReadingOfTheCurrentMoment)
{
    const ScopedZone zone(kFixedZone);
    // Reads the clock and converts it to local ticks by the route the tables check, so
    // GetLocalTime's reading must fall between two such readings.
    const auto localNow = [] {
        SYSTEMTIME utc;
        SYSTEMTIME local;
        EXPECT_TRUE(FileTimeToSystemTime(fileTimeFromClock(std::chrono::system_clock::now()), utc));
        EXPECT_TRUE(SystemTimeToTzSpecificLocalTime(nullptr, utc, local));
        return ticksOf(local);
    };
    const std::uint64_t before = localNow();
    SYSTEMTIME got;
    GetLocalTime(got);
    const std::uint64_t after = localNow();
    EXPECT_LE(before, ticksOf(got));
    EXPECT_LE(ticksOf(got), after);
}

} // namespace
} // namespace tervane::platform
