// SPDX-License-Identifier: MIT
#include "present/AboutText.h"

#include "present/FormatText.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace tervane {
namespace {

// One row of the specifier table: a label for the test name, the format, and the text expected
// once the two fixed arguments fill it.
struct FormatCase
{
    const char* name;
    std::string format;
    std::string expected;
};

// gtest calls this to show a failing case by its label instead of dumping the struct's bytes.
void PrintTo(const FormatCase& c, std::ostream* os)
{
    *os << c.name;
}

class Format : public ::testing::TestWithParam<FormatCase>
{
};

// Always the same two arguments: the text "A%sB", then the number -42.
TEST_P(Format, OnePassOverTheFormat)
{
    // Arguments go left to right, one per known specifier: with "%s %d %s" the third finds none
    // left and stays as written, and "%x" takes none, so the next "%s" still gets the text.
    EXPECT_EQ(formatText(GetParam().format, {"A%sB", -42LL}), GetParam().expected);
}

// The lambda at the end names each instance after its case's label.
INSTANTIATE_TEST_SUITE_P(Specifiers, Format,
                         ::testing::Values(FormatCase{"InOrder", "[%s] [%d]", "[A%sB] [-42]"},
                                           FormatCase{"ArgumentTextIsNotRescanned", "%s%s", "A%sB-42"},
                                           FormatCase{"PercentPercent", "100%% %s", "100% A%sB"},
                                           FormatCase{"SpecifierBeyondTheArguments", "%s %d %s", "A%sB -42 %s"},
                                           FormatCase{"UnknownSpecifierKept", "%x %s", "%x A%sB"},
                                           FormatCase{"TrailingPercent", "%s %", "A%sB %"},
                                           FormatCase{"NoSpecifiers", "plain", "plain"}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(AboutText, FilledFromTitleRecordAndYear)
{
    TGlobalVars record;
    record.Version = "1.2.3";
    record.Copyright = "the Tervane developers";
    record.HelpHomePageLink = "file:///opt/tervane/help/home.html";
    const AboutTexts texts = fillAboutTexts(aboutDesignTexts(), "Tervane", record, 2031);
    EXPECT_EQ(texts.caption, "About Tervane");
    EXPECT_EQ(texts.appName, "Tervane");
    EXPECT_EQ(texts.version, "Version 1.2.3");
    EXPECT_EQ(texts.copyright, "Copyright \xC2\xA9 2026-2031 the Tervane developers");
    EXPECT_EQ(texts.web, "file:///opt/tervane/help/home.html");
}

// Values holding format characters are shown as they are; empty fields leave their place empty.
TEST(AboutText, ValuesAreData)
{
    TGlobalVars record;
    record.Version = "2.0 %d";
    record.Copyright = "A %s & B %% %1";
    // The title goes into the caption's format as a value, so its "%s" is not filled from
    // anything.
    const AboutTexts texts = fillAboutTexts(aboutDesignTexts(), "100% %s", record, 2030);
    EXPECT_EQ(texts.caption, "About 100% %s");
    EXPECT_EQ(texts.appName, "100% %s");
    EXPECT_EQ(texts.version, "Version 2.0 %d");
    EXPECT_EQ(texts.copyright, "Copyright \xC2\xA9 2026-2030 A %s & B %% %1");
    EXPECT_EQ(texts.web, "");

    // A default record leaves each prefix with nothing after it, and the web text, with no link to
    // copy, is empty.
    const AboutTexts empty = fillAboutTexts(aboutDesignTexts(), "T", TGlobalVars{}, 2030);
    EXPECT_EQ(empty.version, "Version ");
    EXPECT_EQ(empty.copyright, "Copyright \xC2\xA9 2026-2030 ");
}

// The design texts are the formats: a box whose design text differs gets its own wording filled in.
TEST(AboutText, FormatsAreTheDesignTexts)
{
    // A copy of the stock texts, changed only in the two fields whose formats this test checks.
    AboutTexts design = aboutDesignTexts();
    design.version = "v%s (build)";
    design.copyright = "(c) %s %d";
    TGlobalVars record;
    record.Version = "9";
    record.Copyright = "Holder";
    const AboutTexts texts = fillAboutTexts(design, "T", record, 2040);
    EXPECT_EQ(texts.version, "v9 (build)");
    EXPECT_EQ(texts.copyright, "(c) 2040 Holder"); // the year is the first argument, whatever the specifier
}

} // namespace
} // namespace tervane
