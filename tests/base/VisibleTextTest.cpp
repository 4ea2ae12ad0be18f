// SPDX-License-Identifier: MIT
// The one rule for showing a name: which characters are escaped, and that nothing else is touched.

#include "base/VisibleText.h"

#include "base/PathDelimiter.h"

#include <gtest/gtest.h>

#include <string>

namespace tervane {
namespace {

struct VisibleCase
{
    const char* name;
    std::string text;
    std::string shown;
};

class VisibleTextTest : public ::testing::TestWithParam<VisibleCase>
{
};

TEST_P(VisibleTextTest, EscapesWhatWouldHideOrMoveText)
{
    EXPECT_EQ(visibleText(GetParam().text), GetParam().shown);
}

using namespace std::string_literals;

INSTANTIATE_TEST_SUITE_P(
    Cases, VisibleTextTest,
    ::testing::Values(VisibleCase{"Plain", "a b.txt", "a b.txt"},
                      VisibleCase{"BreaksAndTab", "a\tb\nc\rd", "a\\tb\\nc\\rd"},
                      VisibleCase{"OtherC0AndDelete", "\x1b[2J\x7f\x01"s + '\0', "\\x1b[2J\\x7f\\x01\\x00"},
                      VisibleCase{"RightToLeftOverride", "\xE2\x80\xAEltr", "\\u202eltr"},
                      VisibleCase{"IsolatesAndMarks", "\xE2\x81\xA7x\xE2\x81\xA9\xE2\x80\x8F\xD8\x9C",
                                  "\\u2067x\\u2069\\u200f\\u061c"},
                      VisibleCase{"LineAndParagraphSeparators",
                                  "a\xE2\x80\xA8"
                                  "b\xE2\x80\xA9",
                                  "a\\u2028b\\u2029"},
                      VisibleCase{"ZeroWidthAndByteOrderMark",
                                  "a\xE2\x80\x8B"
                                  "b\xEF\xBB\xBF",
                                  "a\\u200bb\\ufeff"},
                      VisibleCase{"C1Control",
                                  "a\xC2\x85"
                                  "b\xC2\x9B",
                                  "a\\u0085b\\u009b"},
                      // Visible text of every script stays as it is, joiners included.
                      VisibleCase{"LettersOfOtherScripts",
                                  "\xC3\xA9t\xC3\xA9 \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xF0\x9F\x93\x81",
                                  "\xC3\xA9t\xC3\xA9 \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xF0\x9F\x93\x81"},
                      VisibleCase{"Joiners", "\xD9\x85\xE2\x80\x8C\xD9\x8A", "\xD9\x85\xE2\x80\x8C\xD9\x8A"},
                      VisibleCase{"NoBreakSpaceIsShown",
                                  "a\xC2\xA0"
                                  "b",
                                  "a\xC2\xA0"
                                  "b"},
                      VisibleCase{"BytesThatAreNotUtf8PassThrough", "caf\xE9\xE2", "caf\xE9\xE2"},
                      // On an 8-bit terminal a lone byte 0x80..0x9F is a C1 control: 0x9B is CSI.
                      VisibleCase{"LoneC1BytesEscaped",
                                  "a\x9B"
                                  "2J\xE2\x80",
                                  "a\\x9b"
                                  "2J\xE2\\x80"},
                      // Else a name holding a backslash and "n" would show as one holding a newline. On
                      // Windows a backslash only joins the parts of a path and stays as it is.
                      VisibleCase{"BackslashEscaped", "a\\nb", kPathDelimiter == '\\' ? "a\\nb" : "a\\\\nb"}),
    [](const ::testing::TestParamInfo<VisibleCase>& param) { return std::string(param.param.name); });

} // namespace
} // namespace tervane
