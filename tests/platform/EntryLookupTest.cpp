// SPDX-License-Identifier: MIT
// The entry look-up on real files: FindFirstFileA's record and GetFileAttributesA's bits for each kind of
// entry the log meets, what both say about a path that names nothing, and a file's identity by handle and
// by name.
#include "platform/FileTime.h"
#include "platform/Platform.h"
#include "platform/UniqueHandle.h"
#include "platform/linux/ConsoleObjects.h"
#include "platform/linux/HandleTable.h"
#include "tests/platform/WatchHarness.h"
#include "tests/support/DeepTree.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <climits>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace tervane::platform {
namespace {

using test::DeepTree;
using test::LabelOf;
using test::TempDir;

// A moment with a sub-second part, so the FILETIME's 100 ns resolution shows.
constexpr struct timespec kWritten
{
    1'623'741'631, 123'456'789
}; // 2021-06-15 07:20:31.123456789 UTC
constexpr struct timespec kAccessed
{
    1'700'000'000, 0
};
// Derived as seconds times 10,000,000, plus nanoseconds divided by 100, plus the
// 116,444,736,000,000,000 ticks between 1601 and the Unix epoch. Here that is
// 16,237,416,310,000,000 + 1,234,567 + the offset, and the trailing 89 ns, below one tick, are cut
// off.
constexpr std::uint64_t kWrittenTicks = 132'682'152'311'234'567; // the same, as ticks since 1601
// The same rule with no sub-second part: 17,000,000,000,000,000 plus the epoch offset.
constexpr std::uint64_t kAccessedTicks = 133'444'736'000'000'000;

// Zero can mark a search that must fail because every found row in the table below expects at
// least one attribute bit.
constexpr DWORD kNoEntry = 0;

// One row of the look-up table: how to build the entry, the name to look up, and what both queries
// must report for it.
struct EntryCase
{
    const char* label;
    std::function<void(const TempDir&)> setup;
    std::string name; ///< the path looked up, relative to the temp dir
    DWORD found;      ///< FindFirstFileA's bits; kNoEntry when the search must fail
    DWORD attributes; ///< GetFileAttributesA's bits
    // Compared with the record's two size halves joined; left at zero for directories, fifos and
    // failing rows.
    std::uint64_t size = 0;
    std::errc error = {}; ///< why a failing look-up failed
};

void PrintTo(const EntryCase& c, std::ostream* os)
{
    *os << c.label;
}

// The setup writes five bytes, "hello", under the name and then sets its mode, which is how 0444
// yields the read-only bit in the table.
auto file(const std::string& name, mode_t mode = 0644)
{
    return [name, mode](const TempDir& d) { ASSERT_EQ(::chmod(d.write(name, "hello").c_str(), mode), 0); };
}

auto directory(const std::string& name)
{
    return [name](const TempDir& d) { d.mkdir(name); };
}

// The link is always named "link" and holds target verbatim. makeTarget runs first when given, and
// leaving it empty makes the link dangle. A link's own size is its target's length, so the table
// expects 10 for "target-dir" and "target.txt" and 7 for "nowhere".
auto symlinkTo(const std::string& target, const std::function<void(const TempDir&)>& makeTarget = {})
{
    return [target, makeTarget](const TempDir& d) {
        if (makeTarget) {
            makeTarget(d);
        }
        ASSERT_EQ(::symlink(target.c_str(), (d.path() / "link").c_str()), 0);
    };
}

// Holes only: truncating allocates nothing, so this is instant and fits any tmpfs.
void sparse5GiB(const TempDir& d)
{
    const int fd = ::open((d.path() / "huge.img").c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    // 5 << 30 plus one is 5,368,709,121 bytes, so the record must carry 1 in nFileSizeHigh and
    // 1,073,741,825 in nFileSizeLow.
    ASSERT_EQ(::ftruncate(fd, (off_t{5} << 30) + 1), 0);
    ::close(fd);
}

class EntryLookup : public ::testing::TestWithParam<EntryCase>
{
};

TEST_P(EntryLookup, DescribesTheEntryAsWindowsWould)
{
    const EntryCase& c = GetParam();
    const TempDir dir;
    if (c.setup) {
        // Setup is null for the missing-entry rows, which look up a name in an empty directory.
        c.setup(dir);
    }
    const std::string path = dir.str() + "/" + c.name;
    // Fixed times are stamped only on entries that exist. AT_SYMLINK_NOFOLLOW stamps a link itself
    // rather than its target, because the search describes the link. times[0] is the access time
    // and times[1] the modification time, in the order utimensat takes them.
    if (c.found != kNoEntry) {
        const struct timespec times[2] = {kAccessed, kWritten};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
    }

    WIN32_FIND_DATAA data;
    std::error_code findError;
    // Both queries run before any check, so each failing row compares both error codes against the
    // same expected errc.
    const HANDLE search = FindFirstFileA(path, data, &findError);
    std::error_code attributesError;
    const DWORD attributes = GetFileAttributesA(path, &attributesError);

    if (c.found == kNoEntry) {
        EXPECT_EQ(search, INVALID_HANDLE_VALUE);
        EXPECT_EQ(findError, c.error);
        EXPECT_EQ(attributes, INVALID_FILE_ATTRIBUTES);
        EXPECT_EQ(attributesError, c.error);
        return;
    }
    // ASSERT stops here so the record is never read after a failed search, and the message shows
    // why the search failed.
    ASSERT_NE(search, INVALID_HANDLE_VALUE) << findError.message();
    EXPECT_FALSE(findError);
    EXPECT_TRUE(FindClose(search));
    EXPECT_EQ(data.dwFileAttributes, c.found);
    // Joins the halves: the sparse row gives 1 << 32 | 1,073,741,825 = 5,368,709,121.
    EXPECT_EQ(std::uint64_t{data.nFileSizeHigh} << 32 | data.nFileSizeLow, c.size);
    EXPECT_EQ(fileTimeTicks(data.ftLastWriteTime), kWrittenTicks);
    EXPECT_EQ(fileTimeTicks(data.ftLastAccessTime), kAccessedTicks);
    // The expected creation time is zero ticks for every kind of entry.
    EXPECT_EQ(fileTimeTicks(data.ftCreationTime), 0u);
    // cFileName holds only the last component. For "sub/b.log", rfind gives 3 and substr(4) is
    // "b.log". For "a.txt", rfind gives npos, npos + 1 wraps to 0, and the whole name is kept.
    EXPECT_EQ(std::string(data.cFileName), c.name.substr(c.name.rfind('/') + 1));
    // The symlink reparse tag is expected in dwReserved0 exactly when the reparse-point bit is
    // set, and zero otherwise.
    EXPECT_EQ(data.dwReserved0, (c.found & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? IO_REPARSE_TAG_SYMLINK : 0);
    EXPECT_EQ(attributes, c.attributes);
    EXPECT_FALSE(attributesError);
}

constexpr DWORD kLink = FILE_ATTRIBUTE_REPARSE_POINT;

// Among the failing rows, a missing leaf and a missing parent both give no_such_file_or_directory,
// while a path through a regular file gives not_a_directory. Every link row expects the link's own
// size, not its target's.
INSTANTIATE_TEST_SUITE_P(
    Entries, EntryLookup,
    ::testing::Values(
        EntryCase{"RegularFile", file("a.txt"), "a.txt", FILE_ATTRIBUTE_ARCHIVE, FILE_ATTRIBUTE_ARCHIVE, 5},
        EntryCase{"Directory", directory("sub"), "sub", FILE_ATTRIBUTE_DIRECTORY, FILE_ATTRIBUTE_DIRECTORY},
        EntryCase{"FileBelowDirectory",
                  [](const TempDir& d) {
                      // The looked-up name contains a slash, so the search must resolve the
                      // subdirectory and still report only "b.log" as the name.
                      d.mkdir("sub");
                      d.write("sub/b.log", "hello");
                  },
                  "sub/b.log", FILE_ATTRIBUTE_ARCHIVE, FILE_ATTRIBUTE_ARCHIVE, 5},
        EntryCase{"ReadOnlyFile", file("ro.txt", 0444), "ro.txt", FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY,
                  FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY, 5},
        EntryCase{"DotFileIsHidden", file(".hidden"), ".hidden", FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN,
                  FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN, 5},
        EntryCase{"DotDirectoryIsHidden", directory(".config"), ".config",
                  FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN, FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN},
        EntryCase{"WildcardsAreOrdinaryCharacters", file("a*?.txt"), "a*?.txt", FILE_ATTRIBUTE_ARCHIVE,
                  FILE_ATTRIBUTE_ARCHIVE, 5},
        // A link is described, not followed; only the attribute query says where a directory link leads.
        EntryCase{"SymlinkToDirectory", symlinkTo("target-dir", directory("target-dir")), "link", kLink,
                  kLink | FILE_ATTRIBUTE_DIRECTORY, 10},
        EntryCase{"SymlinkToFile", symlinkTo("target.txt", file("target.txt")), "link", kLink, kLink, 10},
        EntryCase{"DanglingSymlink", symlinkTo("nowhere"), "link", kLink, kLink, 7},
        EntryCase{"FifoIsSystem", [](const TempDir& d) { ASSERT_EQ(::mkfifo((d.path() / "pipe").c_str(), 0644), 0); },
                  "pipe", FILE_ATTRIBUTE_SYSTEM, FILE_ATTRIBUTE_SYSTEM},
        EntryCase{"SparseFileOver4GiBHasHighPart", sparse5GiB, "huge.img",
                  FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_SPARSE_FILE,
                  FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_SPARSE_FILE, (std::uint64_t{5} << 30) + 1},
        EntryCase{"MissingEntry", nullptr, "gone", kNoEntry, 0, 0, std::errc::no_such_file_or_directory},
        EntryCase{"MissingParent", nullptr, "nodir/x", kNoEntry, 0, 0, std::errc::no_such_file_or_directory},
        EntryCase{"FileUsedAsDirectory", file("a.txt"), "a.txt/x", kNoEntry, 0, 0, std::errc::not_a_directory}),
    LabelOf{});

// An empty path names no entry, so both queries fail with no_such_file_or_directory, the same code
// a missing name gives.
TEST(EntryLookup, EmptyNameNamesNothing)
{
    WIN32_FIND_DATAA data;
    std::error_code ec;
    EXPECT_EQ(FindFirstFileA("", data, &ec), INVALID_HANDLE_VALUE);
    EXPECT_EQ(ec, std::errc::no_such_file_or_directory);
    EXPECT_EQ(GetFileAttributesA("", &ec), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(ec, std::errc::no_such_file_or_directory);
}

TEST(EntryLookup, EntriesDeeperThanAPathCanNameAreDescribed)
{
    const TempDir dir;
    // DeepTree nests directories until the joined path exceeds PATH_MAX, as asserted below, so a
    // single path-based system call could not reach the bottom.
    const DeepTree tree(dir.str());
    ASSERT_TRUE(tree.made());
    // Entries at the bottom are made through the bottom directory's descriptor with openat and
    // symlinkat, which never need the over-long path.
    const int at = tree.bottom();
    const std::string path = dir.str() + "/" + tree.relative();
    const int file = ::openat(at, "deep.txt", O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_EQ(::write(file, "12345", 5), 5);
    ::close(file);
    // "here" links to ".", the bottom directory itself, so the attribute query must follow it and
    // report a directory.
    ASSERT_EQ(::symlinkat(".", at, "here"), 0);
    ASSERT_GT(path.size(), std::size_t{PATH_MAX});

    WIN32_FIND_DATAA data;
    std::error_code ec;
    // The look-up must succeed past PATH_MAX, and a missing name at that depth must still report
    // no_such_file_or_directory rather than some other error.
    const HANDLE search = FindFirstFileA(path + "/deep.txt", data, &ec);
    ASSERT_NE(search, INVALID_HANDLE_VALUE) << ec.message();
    EXPECT_EQ(data.nFileSizeLow, 5U);
    EXPECT_STREQ(data.cFileName, "deep.txt");
    FindClose(search);
    EXPECT_NE(GetFileAttributesA(path, &ec) & FILE_ATTRIBUTE_DIRECTORY, 0U) << ec.message();
    EXPECT_NE(GetFileAttributesA(path + "/here", &ec) & FILE_ATTRIBUTE_DIRECTORY, 0U) << "a link to a folder";
    EXPECT_EQ(FindFirstFileA(path + "/missing", data, &ec), INVALID_HANDLE_VALUE);
    EXPECT_EQ(ec, std::errc::no_such_file_or_directory);
    // The tree is too deep for a path-based removal.
    std::filesystem::remove_all(dir.path() / DeepTree::top());
}

TEST(EntryLookup, FindCloseClosesOnlyASearchAndOnlyOnce)
{
    const TempDir dir;
    WIN32_FIND_DATAA data;
    // Searches the temp dir itself and passes no error code.
    const HANDLE search = FindFirstFileA(dir.str(), data);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(FindClose(search));
    // A second close of the same handle must fail, because the first one already released the
    // search.
    EXPECT_FALSE(FindClose(search));

    // Another kind of handle is left open.
    const HANDLE port = CreateIoCompletionPort(INVALID_HANDLE_VALUE, 0, 0, 0);
    ASSERT_NE(port, 0u);
    // FindClose must refuse a completion port. The successful post below shows the port is still
    // open and usable afterwards.
    EXPECT_FALSE(FindClose(port));
    EXPECT_TRUE(PostQueuedCompletionStatus(port, 0, 0, nullptr));
    EXPECT_TRUE(CloseHandle(port));
}

// File identity: an open file, followed by what names it after the changes a user may make meanwhile.
enum class Named : std::uint8_t
{
    ItSelf,       ///< the name leads to the open file
    AnotherEntry, ///< the name leads to something else on the same file system
    // The name leads to no entry at all.
    Nothing,
};

struct IdentityCase
{
    const char* label;
    std::function<void(const TempDir&)> change; ///< applied to "out.txt" while it is open
    std::string name;                           ///< the path looked up afterwards, relative to the temp dir
    Named named;
    DWORD links; ///< the open file's link count afterwards
};

void PrintTo(const IdentityCase& c, std::ostream* os)
{
    *os << c.label;
}

class FileIdentity : public ::testing::TestWithParam<IdentityCase>
{
};

// Joins the two index halves, so a handle look-up and a path look-up can be compared to tell
// whether both describe the same file.
std::uint64_t fileIndex(const BY_HANDLE_FILE_INFORMATION& information)
{
    return std::uint64_t{information.nFileIndexHigh} << 32 | information.nFileIndexLow;
}

TEST_P(FileIdentity, FollowsTheFileNotItsName)
{
    const IdentityCase& c = GetParam();
    const TempDir dir;
    // The file is opened before the change, so the handle keeps the original file whatever later
    // happens to its name.
    const int fd = ::open(dir.write("out.txt", "hello").c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // Wraps the descriptor in a FileObject entered into the handle table, giving a HANDLE that the
    // Win32-style calls accept.
    const UniqueHandle file(HandleTable::instance().insert(std::make_shared<FileObject>(fd, true)), 0);
    // change is null only in the unchanged row.
    if (c.change) {
        c.change(dir);
    }

    BY_HANDLE_FILE_INFORMATION opened;
    std::error_code ec;
    ASSERT_TRUE(GetFileInformationByHandle(file.get(), opened, &ec)) << ec.message();
    // The open file's own link count: 2 after a hard link, and 0 after removal, when the data
    // lives on only through the open descriptor.
    EXPECT_EQ(opened.nNumberOfLinks, c.links);
    EXPECT_EQ(opened.dwFileAttributes, FILE_ATTRIBUTE_ARCHIVE);
    // Five bytes from "hello", whatever the name now leads to.
    EXPECT_EQ(std::uint64_t{opened.nFileSizeHigh} << 32 | opened.nFileSizeLow, 5U);

    BY_HANDLE_FILE_INFORMATION named;
    const bool found = GetFileInformationByPath(dir.str() + "/" + c.name, named, &ec);
    if (c.named == Named::Nothing) {
        EXPECT_FALSE(found);
        EXPECT_EQ(ec, std::errc::no_such_file_or_directory);
        return;
    }
    ASSERT_TRUE(found) << ec.message();
    // Every row stays inside one temp dir, so whatever the name leads to shares the open file's
    // volume serial.
    EXPECT_EQ(named.dwVolumeSerialNumber, opened.dwVolumeSerialNumber);
    // Equal indexes mean the same file. This must hold for ItSelf and fail for AnotherEntry, which
    // covers both a new file at the old name and the link itself.
    EXPECT_EQ(fileIndex(named) == fileIndex(opened), c.named == Named::ItSelf);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, FileIdentity,
    ::testing::Values(IdentityCase{"Unchanged", nullptr, "out.txt", Named::ItSelf, 1},
                      IdentityCase{
                          "Renamed",
                          [](const TempDir& d) { std::filesystem::rename(d.path() / "out.txt", d.path() / "new.txt"); },
                          "new.txt", Named::ItSelf, 1},
                      IdentityCase{"MovedIntoASubfolder",
                                   [](const TempDir& d) {
                                       d.mkdir("sub");
                                       std::filesystem::rename(d.path() / "out.txt", d.path() / "sub/out.txt");
                                   },
                                   "sub/out.txt", Named::ItSelf, 1},
                      IdentityCase{"HardLink",
                                   [](const TempDir& d) {
                                       // A second name for the same file, which raises its link
                                       // count to 2 and must look up to the same index.
                                       std::filesystem::create_hard_link(d.path() / "out.txt", d.path() / "other.txt");
                                   },
                                   "other.txt", Named::ItSelf, 2},
                      IdentityCase{"NewFileAtTheOldName",
                                   [](const TempDir& d) {
                                       // Renaming first frees the old name. The file written next
                                       // at "out.txt" is then a new file with its own index, while
                                       // the open file keeps one link as "new.txt".
                                       std::filesystem::rename(d.path() / "out.txt", d.path() / "new.txt");
                                       d.write("out.txt", "hello");
                                   },
                                   "out.txt", Named::AnotherEntry, 1},
                      // A link is described, not followed.
                      IdentityCase{"SymlinkToIt", symlinkTo("out.txt"), "link", Named::AnotherEntry, 1},
                      IdentityCase{"Removed", [](const TempDir& d) { std::filesystem::remove(d.path() / "out.txt"); },
                                   "out.txt", Named::Nothing, 0}),
    LabelOf{});

TEST(FileIdentity, NeedsAnOpenFileOrAnEntry)
{
    BY_HANDLE_FILE_INFORMATION information;
    std::error_code ec;
    // Handle 0 is never open and is reported as bad_file_descriptor.
    EXPECT_FALSE(GetFileInformationByHandle(0, information, &ec));
    EXPECT_EQ(ec, std::errc::bad_file_descriptor);
    const HANDLE port = CreateIoCompletionPort(INVALID_HANDLE_VALUE, 0, 0, 0);
    ASSERT_NE(port, 0U);
    // A completion port is a handle but not a file, so the query refuses it. Only the failure is
    // checked here, not its error code.
    EXPECT_FALSE(GetFileInformationByHandle(port, information, &ec)) << "not a file";
    EXPECT_TRUE(CloseHandle(port));
    EXPECT_FALSE(GetFileInformationByPath("", information, &ec));
    EXPECT_EQ(ec, std::errc::no_such_file_or_directory);
}

} // namespace
} // namespace tervane::platform
