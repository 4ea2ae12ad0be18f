// SPDX-License-Identifier: MIT
// The cells a row is made of, from values alone: the DOS date and time, the attribute bits. No file is read,
// so these run the same on every system.
#include "log/LogRow.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

namespace tervane {
namespace {

struct DosCase
{
    const char* name;
    std::uint32_t value;
    std::string expected;
};

void PrintTo(const DosCase& c, std::ostream* os)
{
    *os << c.name;
}

// Packs the DOS layout: years since 1980 from bit 25, month from bit 21, day from 16, hour from
// 11, minute from 5, and seconds halved in the low five bits. Nothing is range checked, so fields
// like month 13 or 30 two-second units can be built on purpose.
constexpr std::uint32_t dos(unsigned year, unsigned month, unsigned day, unsigned hour, unsigned minute,
                            unsigned twoSeconds)
{
    return (year - 1980) << 25 | month << 21 | day << 16 | hour << 11 | minute << 5 | twoSeconds;
}

class DosDateTimeCases : public ::testing::TestWithParam<DosCase>
{
};

TEST_P(DosDateTimeCases, UnpacksOnlyValidDates)
{
    EXPECT_EQ(formatDosDateTime(GetParam().value), GetParam().expected);
}

// Any field out of range gives an empty string, including 2100-02-29, as 2100 is no leap year, and
// the zero value, whose month is 0; the latest value holds 29 two-second units, shown as 58
// seconds.
INSTANTIATE_TEST_SUITE_P(Cases, DosDateTimeCases,
                         ::testing::Values(DosCase{"Earliest", dos(1980, 1, 1, 0, 0, 0), "1980-01-01 00.00.00"},
                                           DosCase{"Latest", dos(2107, 12, 31, 23, 59, 29), "2107-12-31 23.59.58"},
                                           DosCase{"LeapDay", dos(2000, 2, 29, 12, 0, 0), "2000-02-29 12.00.00"},
                                           DosCase{"NoLeapDayIn2100", dos(2100, 2, 29, 12, 0, 0), ""},
                                           DosCase{"ZeroValueHasMonthZero", 0, ""},
                                           DosCase{"Month13", dos(2020, 13, 1, 0, 0, 0), ""},
                                           DosCase{"April31", dos(2020, 4, 31, 0, 0, 0), ""},
                                           DosCase{"Hour24", dos(2020, 1, 1, 24, 0, 0), ""},
                                           DosCase{"Minute60", dos(2020, 1, 1, 0, 60, 0), ""},
                                           DosCase{"Second60", dos(2020, 1, 1, 0, 0, 30), ""}),
                         [](const ::testing::TestParamInfo<DosCase>& param) { return std::string(param.param.name); });

TEST(FormatAttributes, LowerCasePrefixUpperCaseDigitsNoLeadingZeros)
{
    // A lower-case 0x, upper-case hex digits and no zero padding, so zero prints as 0x0.
    EXPECT_EQ(formatAttributes(0xA20), "0xA20");
    EXPECT_EQ(formatAttributes(0x10), "0x10");
    EXPECT_EQ(formatAttributes(0), "0x0");
}

} // namespace
} // namespace tervane
