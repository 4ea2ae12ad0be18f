// SPDX-License-Identifier: MIT
#include "base/UtilFuncs.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace tervane {
namespace {

// Shared by three suites: an input and the text expected from it.
struct PathCase
{
    const char* name;
    std::string input;
    std::string expected;
};

void PrintTo(const PathCase& c, std::ostream* os)
{
    *os << c.name;
}

std::string caseName(const ::testing::TestParamInfo<PathCase>& info)
{
    return info.param.name;
}

class AddBackslashCases : public ::testing::TestWithParam<PathCase>
{
};

// AddBackslash appends the platform's path delimiter only when the text does not already end in
// it, so a root stays as it is and an empty text becomes the delimiter alone.
TEST_P(AddBackslashCases, AppendsOneDelimiter)
{
    EXPECT_EQ(AddBackslash(GetParam().input), GetParam().expected);
}

#ifdef _WIN32
// On Windows only the backslash counts as a delimiter, so a trailing '/' still gets one appended.
INSTANTIATE_TEST_SUITE_P(Cases, AddBackslashCases,
                         ::testing::Values(PathCase{"Plain", "c:\\bin", "c:\\bin\\"},
                                           PathCase{"AlreadyEnds", "c:\\bin\\", "c:\\bin\\"},
                                           PathCase{"Root", "c:\\", "c:\\"}, PathCase{"Empty", "", "\\"},
                                           PathCase{"SlashIsOrdinary", "c:\\a/", "c:\\a/\\"}),
                         caseName);
#else
// Elsewhere the delimiter is '/', and a trailing backslash is an ordinary character that gets one
// appended after it.
INSTANTIATE_TEST_SUITE_P(Cases, AddBackslashCases,
                         ::testing::Values(PathCase{"Plain", "/usr/bin", "/usr/bin/"},
                                           PathCase{"AlreadyEnds", "/usr/bin/", "/usr/bin/"},
                                           PathCase{"Root", "/", "/"}, PathCase{"Empty", "", "/"},
                                           PathCase{"BackslashIsOrdinary", "/a\\", "/a\\/"}),
                         caseName);
#endif

class BrandingFileNameCases : public ::testing::TestWithParam<PathCase>
{
};

// Both names keep everything up to and including the last delimiter and put a fixed file name
// after it. Dots play no part, so "/a.b/c.d" keeps "/a.b/", and an executable in the root keeps
// just the root.
TEST_P(BrandingFileNameCases, LiesBesideExecutable)
{
    EXPECT_EQ(GetBrandingFileName(GetParam().input), GetParam().expected + "zezeruda.dll");
    EXPECT_EQ(iconFileName(GetParam().input), GetParam().expected + "icon.ico");
}

#ifdef _WIN32
INSTANTIATE_TEST_SUITE_P(Cases, BrandingFileNameCases,
                         ::testing::Values(PathCase{"Nested", "c:\\Program Files\\Tervane\\tervane.exe",
                                                    "c:\\Program Files\\Tervane\\"},
                                           PathCase{"RootDirectory", "c:\\tervane.exe", "c:\\"},
                                           PathCase{"DotsInNames", "c:\\a.b\\c.d", "c:\\a.b\\"}),
                         caseName);
#else
INSTANTIATE_TEST_SUITE_P(Cases, BrandingFileNameCases,
                         ::testing::Values(PathCase{"Nested", "/opt/tervane/bin/tervane", "/opt/tervane/bin/"},
                                           PathCase{"RootDirectory", "/tervane", "/"},
                                           PathCase{"DotsInNames", "/a.b/c.d", "/a.b/"}),
                         caseName);
#endif

class UnscrambleLineCases : public ::testing::TestWithParam<PathCase>
{
};

// Checking both directions shows UnscrambleLine undoes itself, as a bitwise complement does: each
// byte b becomes 0xFF minus b, so 0x00 becomes 0xFF and 0x0F becomes 0xF0.
TEST_P(UnscrambleLineCases, ComplementsEveryByte)
{
    EXPECT_EQ(UnscrambleLine(GetParam().input), GetParam().expected);
    EXPECT_EQ(UnscrambleLine(GetParam().expected), GetParam().input);
}

// The AllBits strings are built with an explicit length of 3 so that the leading NUL is kept
// instead of ending the literal.
INSTANTIATE_TEST_SUITE_P(Cases, UnscrambleLineCases,
                         ::testing::Values(PathCase{"Empty", "", ""}, PathCase{"Ascii", "A=b", "\xBE\xC2\x9D"},
                                           PathCase{"AllBits", std::string("\x00\xFF\x0F", 3),
                                                    std::string("\xFF\x00\xF0", 3)}),
                         caseName);

} // namespace
} // namespace tervane
