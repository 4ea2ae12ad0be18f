// SPDX-License-Identifier: MIT
// The one UTF-8 decoder: where a well-formed sequence ends, and which almost-sequences it refuses.

#include "base/Utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace tervane {
namespace {

// The expected length is 0 for refused input, and the code point is compared only when a sequence
// is accepted.
struct Utf8Case
{
    const char* name;
    std::string bytes;
    std::size_t length;
    char32_t codePoint; ///< checked when length > 0
};

class Utf8Decoder : public ::testing::TestWithParam<Utf8Case>
{
};

// cp starts at 0xFFFFFFFF, which no case expects, so a decoder that reports a length without
// writing the code point fails. Only the first sequence counts: the trailing bytes in Ascii and
// TwoBytes are ignored.
TEST_P(Utf8Decoder, FindsTheSequenceAtTheStart)
{
    char32_t cp = 0xFFFFFFFF;
    EXPECT_EQ(utf8SequenceLength(GetParam().bytes, &cp), GetParam().length);
    if (GetParam().length > 0) {
        EXPECT_EQ(cp, GetParam().codePoint);
    }
}

// The refused cases follow UTF-8's rules: overlong forms, surrogates, values above U+10FFFF, lone
// continuation bytes, truncated sequences, a non-continuation byte inside a sequence, and 0xFF as
// a lead byte.
INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8Decoder,
    ::testing::Values(Utf8Case{"Ascii", "a\xC3\xA9", 1, U'a'}, Utf8Case{"TwoBytes", "\xC3\xA9z", 2, U'\u00E9'},
                      Utf8Case{"ThreeBytes", "\xE2\x82\xAC", 3, U'\u20AC'},
                      Utf8Case{"FourBytes", "\xF0\x9F\x98\x80", 4, U'\U0001F600'},
                      Utf8Case{"LastCodePoint", "\xF4\x8F\xBF\xBF", 4, U'\U0010FFFF'}, Utf8Case{"Empty", "", 0, 0},
                      Utf8Case{"LoneContinuation", "\x80", 0, 0}, Utf8Case{"OverlongTwo", "\xC0\xAF", 0, 0},
                      Utf8Case{"OverlongThree", "\xE0\x80\xAF", 0, 0},
                      Utf8Case{"OverlongFour", "\xF0\x80\x80\xAF", 0, 0}, Utf8Case{"Surrogate", "\xED\xA0\x80", 0, 0},
                      Utf8Case{"AboveLastCodePoint", "\xF4\x90\x80\x80", 0, 0}, Utf8Case{"Truncated", "\xE2\x82", 0, 0},
                      Utf8Case{"BadThirdByte", "\xE2\x82z", 0, 0}, Utf8Case{"InvalidLead", "\xFF", 0, 0}),
    [](const ::testing::TestParamInfo<Utf8Case>& param) { return std::string(param.param.name); });

// One refused sequence anywhere makes the whole conversion nullopt, with nothing substituted; a
// code point above U+FFFF becomes a surrogate pair, and empty text converts to empty.
TEST(Utf8ToUtf16, EncodesWholeTextsAndRefusesAnyFlaw)
{
    EXPECT_EQ(utf8ToUtf16(""), u"");
    EXPECT_EQ(utf8ToUtf16("\xC2\xA9 2004 a\xE2\x82\xAC"), u"\u00A9 2004 a\u20AC");
    EXPECT_EQ(utf8ToUtf16("\xF0\x9F\x98\x80!"), u"\U0001F600!"); // a surrogate pair
    EXPECT_EQ(utf8ToUtf16("ok\xA9"), std::nullopt);              // the system's 8-bit text, not UTF-8
    EXPECT_EQ(utf8ToUtf16("\xED\xA0\x80"), std::nullopt);
}

} // namespace
} // namespace tervane
