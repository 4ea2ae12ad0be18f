// SPDX-License-Identifier: MIT
#include "present/Branding.h"

#include "base/Exception.h"
#include "platform/Platform.h"
#include "tests/support/SystemText.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <unistd.h>

namespace tervane {
namespace {

// Stores readable text the way the build does: each line complemented, breaks as plain CR LF.
std::string scrambled(std::string_view text)
{
    std::string out;
    for (const char c : text) {
        if (c == '\n') {
            out += "\r\n";
        } else {
            // Every byte except a line feed is complemented through unsigned char, so the result
            // does not depend on whether char is signed, and applying ~ twice gives back the
            // original byte.
            out.push_back(static_cast<char>(~static_cast<unsigned char>(c)));
        }
    }
    return out;
}

TEST(Branding, TitleIsNameOfSystemSection)
{
    const test::TempDir dir;
    // The spaces around "Demo" are expected to be trimmed, and the Version line that comes before
    // Name shows that only the Name key becomes the title.
    const auto file = dir.write("zezeruda.dll", scrambled("[SYSTEM]\nVersion=1\nName = Demo \n"));
    EXPECT_EQ(ReadBrandingTitle(file.string()), "Demo");
}

TEST(Branding, RecordTakesEachKeyAndEmptiesMissingOnes)
{
    const test::TempDir dir;
    // The last line has no line break, so a key is expected to be read even at the very end of the
    // file.
    const auto file = dir.write("zezeruda.dll", scrambled("[SYSTEM]\n"
                                                          "Name=Demo\n"
                                                          "Version=1.2\n"
                                                          "Copyright=Someone\n"
                                                          "HelpContentLink=wrong spelling\n"
                                                          "HelpContectLink=content\n"
                                                          "HelpHowTosTutorialVideosLink=howto\n"
                                                          "HelpHomePageLink=home\n"
                                                          "HelpMoreFreeToolsLink=tools\n"
                                                          "HelpCheckForUpdatesLink=updates"));
    TGlobalVars record;
    // This key is not in the file, so it is expected to be emptied rather than left stale.
    record.HelpSupportLink = "stale";
    ReadBrandingRecord(file.string(), record);
    EXPECT_EQ(record.Version, "1.2");
    EXPECT_EQ(record.Copyright, "Someone");
    // This field is filled from the key spelled HelpContectLink; the key spelled HelpContentLink
    // is also in the file but does not fill it.
    EXPECT_EQ(record.HelpContentLink, "content");
    EXPECT_EQ(record.HelpHowTosTutorialVideosLink, "howto");
    EXPECT_EQ(record.HelpHomePageLink, "home");
    EXPECT_EQ(record.HelpMoreFreeToolsLink, "tools");
    EXPECT_EQ(record.HelpCheckForUpdatesLink, "updates");
    EXPECT_EQ(record.HelpSupportLink, "");
}

// One unreadable branding file: make creates it in the scratch folder and returns its path, and
// systemText is the reason expected after that path.
struct UnreadableCase
{
    const char* name;
    std::function<std::filesystem::path(const test::TempDir&)> make;
    std::string systemText;
    bool deniedByPermission = false; ///< privileges may read it anyway
    bool linuxOnly = false;          ///< made of what only Linux has
};

// Names the case in failure output, since the std::function member cannot be printed usefully.
void PrintTo(const UnreadableCase& c, std::ostream* os)
{
    *os << c.name;
}

class UnreadableBranding : public ::testing::TestWithParam<UnreadableCase>
{
};

TEST_P(UnreadableBranding, ReportsPathAndSystemText)
{
#ifdef _WIN32
    if (GetParam().linuxOnly) {
        GTEST_SKIP() << "Windows has no device to link to";
    }
#endif
    const test::TempDir dir;
    const std::string file = GetParam().make(dir).string();
    // If read access is granted despite the permissions, the process runs with privileges, so no
    // "Permission denied" would arise and the case is skipped.
    if (GetParam().deniedByPermission && ::access(file.c_str(), R_OK) == 0) {
        GTEST_SKIP() << "running with privileges that read the file anyway";
    }
    // Both readers are expected to throw this same text: the quoted path, a full stop, then the
    // system's reason.
    const std::string expected = "Cannot open file \"" + file + "\". " + GetParam().systemText;

    try {
        (void)ReadBrandingTitle(file);
        ADD_FAILURE() << "title read did not throw";
    } catch (const Exception& e) {
        EXPECT_EQ(std::string(e.what()), expected);
    }

    TGlobalVars record;
    record.Version = "kept";
    try {
        ReadBrandingRecord(file, record);
        ADD_FAILURE() << "record read did not throw";
    } catch (const Exception& e) {
        EXPECT_EQ(std::string(e.what()), expected);
    }
    // A failed record read leaves the fields already set as they were.
    EXPECT_EQ(record.Version, "kept");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnreadableBranding,
    ::testing::Values(UnreadableCase{"Missing", [](const test::TempDir& d) { return d.path() / "zezeruda.dll"; },
                                     test::missingFileText()},
                      UnreadableCase{"Directory", [](const test::TempDir& d) { return d.mkdir("zezeruda.dll"); },
                                     "Is a directory"},
                      UnreadableCase{"NoPermission",
                                     [](const test::TempDir& d) {
                                         auto p = d.write("zezeruda.dll", "x");
                                         // Clears every permission bit, the owner's included.
                                         std::filesystem::permissions(p, std::filesystem::perms::none);
                                         return p;
                                     },
                                     "Permission denied", true},
                      // Read whole, these would hold start-up until memory ran out.
                      UnreadableCase{"LinkToDevZero",
                                     [](const test::TempDir& d) {
                                         const auto p = d.path() / "zezeruda.dll";
                                         // A link to an endless device is expected to be refused
                                         // as not a regular file, never read whole.
                                         std::filesystem::create_symlink("/dev/zero", p);
                                         return p;
                                     },
                                     "Not a regular file", false, true},
                      UnreadableCase{"Huge",
                                     [](const test::TempDir& d) {
                                         const auto p = d.write("zezeruda.dll", "[SYSTEM]");
                                         // Grows the file to one byte past
                                         // platform::kWholeFileLimit; the added bytes are zeros.
                                         std::filesystem::resize_file(p, platform::kWholeFileLimit + 1);
                                         return p;
                                     },
                                     "File too large"}),
    [](const ::testing::TestParamInfo<UnreadableCase>& param) { return std::string(param.param.name); });

} // namespace
} // namespace tervane
