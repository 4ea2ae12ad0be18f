// SPDX-License-Identifier: MIT
#include "present/AccessKeys.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace tervane {
namespace {

// One menu: the captions as given to withAccessKeys and the captions expected back, with '&'
// before each chosen key; name labels the test instance.
struct KeyCase
{
    const char* name;
    std::vector<std::string> captions;
    std::vector<std::string> keyed;
};

// Lets a failing case print as its name instead of as the whole struct.
void PrintTo(const KeyCase& c, std::ostream* os)
{
    *os << c.name;
}

class AccessKeys : public ::testing::TestWithParam<KeyCase>
{
};

TEST_P(AccessKeys, EachItemTakesItsFirstFreeLetterOrDigit)
{
    // The captions go in as one list because a key taken by an earlier item is no longer free:
    // "File" takes F, so "Filter" moves past F to i.
    EXPECT_EQ(withAccessKeys(GetParam().captions), GetParam().keyed);
}

// In DigitsCount, "a1" takes a, which leaves "a" with no free character, so it comes back without
// a key; in NoFreeKey the second "ab" meets the same fate.
INSTANTIATE_TEST_SUITE_P(
    Menus, AccessKeys,
    ::testing::Values(KeyCase{"FirstFreeLetter", {"File", "Filter", "Help"}, {"&File", "F&ilter", "&Help"}},
                      KeyCase{"CaseInsensitiveClash", {"add", "Active"}, {"&add", "A&ctive"}},
                      KeyCase{"SeparatorsSkipped", {"Exit", "-", "Edit"}, {"&Exit", "-", "E&dit"}},
                      KeyCase{"LiteralAmpersandIsNoKey", {"H", "&&Tools"}, {"&H", "&&&Tools"}},
                      KeyCase{"DigitsCount", {"a1", "a"}, {"&a1", "a"}},
                      KeyCase{"DigitChosen", {"ab", "ab2"}, {"&ab", "a&b2"}},
                      KeyCase{"PunctuationSkipped", {"...x"}, {"...&x"}},
                      KeyCase{"NoFreeKey", {"ab", "ba", "ab"}, {"&ab", "&ba", "ab"}},
                      // Bytes of a multi-byte character are never keys, whatever their value.
                      KeyCase{"NonAsciiSkipped", {"\xC3\xA9t\xC3\xA9"}, {"\xC3\xA9&t\xC3\xA9"}},
                      KeyCase{"EmptyMenu", {}, {}}),
    [](const auto& p) { return std::string(p.param.name); });

// The File menu as the window builds it: every item gets a key of its own.
TEST(AccessKeys, FileMenuAsBuilt)
{
    // "Entry properties..." takes E before "Exit" is reached, so "Exit" moves on to x; the "-"
    // separators come back unchanged.
    EXPECT_EQ(withAccessKeys({"Active", "-", "Set directory...", "Clear log", "-", "Entry properties...", "-", "Exit"}),
              (std::vector<std::string>{"&Active", "-", "&Set directory...", "&Clear log", "-", "&Entry properties...",
                                        "-", "E&xit"}));
}

} // namespace
} // namespace tervane
