// SPDX-License-Identifier: MIT
// Replacing a file whole or not at all: what the folder holds after a commit, a discard and a refusal.
#include "platform/AtomicFile.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

namespace tervane::platform {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// Collects the names directly inside the folder as a set, so the tests compare a folder's contents
// in any listing order and a scratch file left behind shows up as one extra name.
std::set<std::string> namesIn(const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// Reads the whole file in binary mode, so the comparisons see the bytes exactly as written, with
// no newline translation.
std::string contentOf(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(AtomicFile, CommitReplacesTheTargetAndKeepsItsPermissions)
{
    const TempDir dir;
    const fs::path target = dir.write("log.csv", "old");
    // Gives the target mode 0640 so the check after the commit can tell whether the replacement
    // took the old file's permissions.
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    AtomicFile file;
    std::error_code ec;
    ASSERT_TRUE(file.open(target.string(), ec)) << ec.message();
    ASSERT_TRUE(file.write("new ", ec));
    ASSERT_TRUE(file.write("content", ec));
    EXPECT_EQ(contentOf(target), "old"); // nothing shows under the name before the commit
    ASSERT_TRUE(file.commit(ec)) << ec.message();
    // A successful commit also closes the file.
    EXPECT_FALSE(file.isOpen());
    EXPECT_EQ(contentOf(target), "new content");
    EXPECT_EQ(fs::status(target).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // Only the target is left: the file the writes went to has taken the target's name, not been
    // left beside it.
    EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"log.csv"});
}

TEST(AtomicFile, DroppedBeforeCommitLeavesTheFolderAsItWas)
{
    const TempDir dir;
    const fs::path target = dir.write("log.csv", "old");
    {
        AtomicFile file;
        std::error_code ec;
        ASSERT_TRUE(file.open(target.string(), ec));
        ASSERT_TRUE(file.write("half", ec));
        // While the file is open the folder holds two names: the target, still with its old
        // content, and the file the writes go to.
        EXPECT_EQ(namesIn(dir.path()).size(), 2U);
    }
    // Leaving the scope without a commit drops the new content and removes the scratch file.
    EXPECT_EQ(contentOf(target), "old");
    EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"log.csv"});
}

TEST(AtomicFile, SavingOverALinkUpdatesWhatItLeadsTo)
{
    const TempDir dir;
    const fs::path real = dir.write("real.csv", "old");
    // The link's target is relative, so it is resolved against the folder that holds the link.
    fs::create_symlink("real.csv", dir.path() / "link.csv");
    AtomicFile file;
    std::error_code ec;
    ASSERT_TRUE(file.open((dir.path() / "link.csv").string(), ec));
    ASSERT_TRUE(file.write("new", ec));
    ASSERT_TRUE(file.commit(ec));
    // The name stays a link rather than being replaced by a regular file, and the file it leads to
    // gets the new content.
    EXPECT_TRUE(fs::is_symlink(dir.path() / "link.csv"));
    EXPECT_EQ(contentOf(real), "new");
}

// One path that open must refuse, with the error it must report. For TargetIsADevice the path is
// absolute, so joining it to the scratch folder gives /dev/null itself.
struct RefusalCase
{
    const char* label;
    const char* path; ///< below the scratch folder
    std::errc expected;
};

// Lets gtest print a case by its label instead of its bytes.
void PrintTo(const RefusalCase& c, std::ostream* os)
{
    *os << c.label;
}

class AtomicFileRefusal : public ::testing::TestWithParam<RefusalCase>
{
};

// Refused when opened, before anybody spends time making the content.
TEST_P(AtomicFileRefusal, RefusesAtOpenAndLeavesNothing)
{
    const TempDir dir;
    dir.mkdir("folder");
    dir.write("file");
    const auto before = namesIn(dir.path());
    AtomicFile file;
    std::error_code ec;
    EXPECT_FALSE(file.open((dir.path() / GetParam().path).string(), ec));
    EXPECT_EQ(ec, std::make_error_code(GetParam().expected)) << ec.message();
    EXPECT_FALSE(file.isOpen());
    // A refusal creates nothing, either beside the target or inside the subfolder.
    EXPECT_EQ(namesIn(dir.path()), before);
    EXPECT_TRUE(fs::is_empty(dir.path() / "folder"));
}

// The name generator uses each label as the test name, so labels must be unique and contain only
// letters and digits.
INSTANTIATE_TEST_SUITE_P(Cases, AtomicFileRefusal,
                         ::testing::Values(RefusalCase{"NoSuchFolder", "missing/log.csv",
                                                       std::errc::no_such_file_or_directory},
                                           RefusalCase{"TargetIsAFolder", "folder", std::errc::is_a_directory},
                                           RefusalCase{"NameEndsInASlash", "folder/", std::errc::is_a_directory},
                                           RefusalCase{"ParentIsAFile", "file/log.csv", std::errc::not_a_directory},
                                           RefusalCase{"TargetIsADevice", "/dev/null", std::errc::not_supported}),
                         [](const auto& p) { return std::string(p.param.label); });

} // namespace
} // namespace tervane::platform
