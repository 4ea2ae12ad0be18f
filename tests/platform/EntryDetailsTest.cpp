// SPDX-License-Identifier: MIT
// The details our own properties window shows, read from real entries.
#include "platform/Platform.h"
#include "tests/platform/WatchHarness.h"
#include "tests/support/DeepTree.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tervane::platform {
namespace {

using test::DeepTree;
using test::LabelOf;
using test::TempDir;
using Type = EntryDetails::Type;

struct DetailsCase
{
    // Shown as the case name through PrintTo and LabelOf.
    const char* label;
    std::function<void(const std::string& path)> make;
    Type type;
    // For a symbolic link this is the length of its target text.
    std::uint64_t size;
    // Includes the setuid, setgid and sticky bits.
    std::uint32_t permissions;
    // Empty for anything that is not a symbolic link.
    std::string linkTarget;
};

// Prints only the label, so gtest does not dump the struct's bytes when it names a case.
void PrintTo(const DetailsCase& c, std::ostream* os)
{
    *os << c.label;
}

// Returns a maker that writes 5 bytes and then sets `mode` with chmod. The create mode of open is
// reduced by the umask, while chmod sets the exact bits, special bits included.
auto fileWith(mode_t mode)
{
    return [mode](const std::string& path) {
        const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
        // A failed ASSERT here returns only from the lambda, but it still marks the test as
        // failed.
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "hello", 5), 5);
        ::close(fd);
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    };
}

class Details : public ::testing::TestWithParam<DetailsCase>
{
};

TEST_P(Details, DescribeTheEntryItself)
{
    const DetailsCase& c = GetParam();
    const TempDir dir;
    const std::string path = (dir.path() / "entry").string();
    c.make(path);
    // times[0] is the access time and times[1] the modification time. AT_SYMLINK_NOFOLLOW sets
    // them on a link itself, not on its target.
    const struct timespec times[2] = {{1'700'000'000, 0}, {1'623'741'631, 999'999'999}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);

    EntryDetails details;
    std::error_code ec;
    ASSERT_TRUE(GetEntryDetails(path, details, &ec)) << ec.message();
    EXPECT_FALSE(ec);
    EXPECT_EQ(details.type, c.type);
    EXPECT_EQ(details.size, c.size);
    EXPECT_EQ(details.permissions, c.permissions);
    EXPECT_EQ(details.linkTarget, c.linkTarget);
    // The nanoseconds were 999'999'999, yet the expected count is the whole second, so the
    // fraction must be dropped, not rounded up.
    EXPECT_EQ(details.modified.time_since_epoch().count(), 1'623'741'631);
    EXPECT_EQ(details.accessed.time_since_epoch().count(), 1'700'000'000);
    // utimensat cannot set the change time, so only a nonzero value is checked.
    EXPECT_NE(details.changed.time_since_epoch().count(), 0);
    EXPECT_EQ(details.ownerId, ::getuid());
    EXPECT_EQ(details.groupId, ::getgid());
    // NOLINTBEGIN(concurrency-mt-unsafe): the tests run on one thread
    const passwd* user = ::getpwuid(::getuid());
    // An empty name is expected when the user id has no entry in the user database.
    EXPECT_EQ(details.ownerName, user != nullptr ? user->pw_name : "");
    const group* grp = ::getgrgid(::getgid());
    EXPECT_EQ(details.groupName, grp != nullptr ? grp->gr_name : "");
    // NOLINTEND(concurrency-mt-unsafe)
}

INSTANTIATE_TEST_SUITE_P(
    Entries, Details,
    ::testing::Values(DetailsCase{"File", fileWith(0640), Type::File, 5, 0640, ""},
                      DetailsCase{"SpecialBitsKept", fileWith(07755), Type::File, 5, 07755, ""},
                      DetailsCase{"Directory", [](const std::string& p) { ASSERT_EQ(::mkdir(p.c_str(), 0750), 0); },
                                  Type::Directory, 0, 0750, ""},
                      DetailsCase{"SymbolicLink",
                                  [](const std::string& p) { ASSERT_EQ(::symlink("target.txt", p.c_str()), 0); },
                                  Type::SymbolicLink, 10, 0777, "target.txt"},
                      DetailsCase{"NamedPipe", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
                                  Type::NamedPipe, 0, 0600, ""}),
    LabelOf{});

TEST(Details, NothingToDescribe)
{
    const TempDir dir;
    EntryDetails details;
    std::error_code ec;
    EXPECT_FALSE(GetEntryDetails((dir.path() / "gone").string(), details, &ec));
    // A missing entry and an empty path both fail with ENOENT.
    EXPECT_EQ(ec, std::errc::no_such_file_or_directory);
    EXPECT_FALSE(GetEntryDetails("", details, &ec));
    EXPECT_EQ(ec, std::errc::no_such_file_or_directory);
}

TEST(Details, EntriesDeeperThanAPathCanNameAreDescribed)
{
    const TempDir dir;
    const DeepTree tree(dir.str());
    ASSERT_TRUE(tree.made());
    const int at = tree.bottom();
    const std::string path = dir.str() + "/" + tree.relative();
    // The file and the link are made relative to the descriptor from bottom(), while
    // GetEntryDetails gets only the joined path string.
    const int file = ::openat(at, "deep.txt", O_CREAT | O_WRONLY | O_CLOEXEC, 0640);
    ASSERT_EQ(::write(file, "hello", 5), 5);
    ::close(file);
    ASSERT_EQ(::symlinkat("deep.txt", at, "link"), 0);

    EntryDetails details;
    std::error_code ec;
    ASSERT_TRUE(GetEntryDetails(path + "/deep.txt", details, &ec)) << ec.message();
    EXPECT_EQ(details.type, Type::File);
    EXPECT_EQ(details.size, 5U);
    ASSERT_TRUE(GetEntryDetails(path + "/link", details, &ec)) << ec.message();
    EXPECT_EQ(details.type, Type::SymbolicLink);
    EXPECT_EQ(details.linkTarget, "deep.txt");
    // Cleared from the top folder of DeepTree, not from the temp directory itself.
    std::filesystem::remove_all(dir.path() / DeepTree::top());
}

} // namespace
} // namespace tervane::platform
