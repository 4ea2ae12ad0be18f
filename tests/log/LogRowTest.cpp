// SPDX-License-Identifier: MIT
#include "log/LogRow.h"

#include "tests/support/ScopedZone.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <ctime>
#include <fcntl.h>
#include <functional>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace tervane {
namespace {

using Clock = std::chrono::system_clock;

// timegm reads the fields as UTC whatever zone ScopedZone sets; tm wants the year less 1900 and a
// month counted from zero.
std::time_t utc(int year, int month, int day, int hour, int minute, int second)
{
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return timegm(&t);
}

// A fixed zone without daylight saving, three hours east of UTC, keeps expected texts literal.
constexpr const char* kFixedZone = "TVT-3";
// Default file time: 07:20:31 UTC, which three hours east is 10:20:31 local.
const std::time_t kMtime = utc(2021, 6, 15, 7, 20, 31);
// Default moment of making a row: 21:59:58 UTC on 2024-02-29, which three hours east is 00:59:58
// on 2024-03-01, the default expected timestamp, so the date crosses a month end.
const Clock::time_point kNow = Clock::from_time_t(utc(2024, 2, 29, 21, 59, 58));

// Setup builds the entry in a fresh temp dir, or nothing when null; the trailing defaults give the
// file time, zone, moment and timestamp that most cases share.
struct RowCase
{
    const char* name;
    std::function<void(const test::TempDir&)> setup;
    bool trailingDelimiter;
    TWatchAction action;
    std::string fileName;
    // Expected row; location is relative to the temp dir.
    const char* actionText;
    std::string rowName;
    std::string location;
    std::string size;
    std::string modified;
    std::string attrs;
    EntryKind kind;
    std::time_t mtime = kMtime;
    const char* zone = kFixedZone;
    Clock::time_point now = kNow;
    std::string timestamp = "2024-03-01 00.59.58";
};

void PrintTo(const RowCase& c, std::ostream* os)
{
    *os << c.name;
}

std::string caseName(const ::testing::TestParamInfo<RowCase>& info)
{
    return info.param.name;
}

// Both access and modification time are set to whole seconds; AT_SYMLINK_NOFOLLOW stamps a symlink
// itself rather than its target. A failed ASSERT returns only from this helper.
void setMtime(const std::string& path, std::time_t mtime)
{
    const struct timespec times[2] = {{mtime, 0}, {mtime, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

class MakeLogRowCases : public ::testing::TestWithParam<RowCase>
{
};

TEST_P(MakeLogRowCases, DescribesTheEntryAsFoundNow)
{
    const RowCase& c = GetParam();
    // The zone object is made first, so it is in force for setup, stamping and makeLogRow.
    const test::ScopedZone zone(c.zone);
    const test::TempDir dir;
    if (c.setup) {
        c.setup(dir);
    }
    const std::string full = dir.str() + "/" + c.fileName;
    struct stat st
    {
    };
    // lstat finds a symlink even when its target is a folder; names never created, such as old.txt
    // or brief.tmp, get no time set.
    if (::lstat(full.c_str(), &st) == 0) {
        setMtime(full, c.mtime);
    }

    // With the flag the dir is passed ending in "/", and the expected location, dir plus "/",
    // shows the delimiter is not doubled.
    const LogRow row = makeLogRow(c.trailingDelimiter ? dir.str() + "/" : dir.str(), c.action, c.fileName, c.now);

    EXPECT_EQ(row.timestamp, c.timestamp);
    EXPECT_EQ(row.action, c.actionText);
    EXPECT_EQ(row.name, c.rowName);
    // Expected locations are relative, e.g. "/sub/deeper/", and are put after the temp dir path.
    EXPECT_EQ(row.location, dir.str() + c.location);
    EXPECT_EQ(row.size, c.size);
    EXPECT_EQ(row.modified, c.modified);
    EXPECT_EQ(row.attrs, c.attrs);
    EXPECT_EQ(row.kind, c.kind);
}

// Returns a setup that writes content, "hello" by default, hence size 5 in most cases; the values
// are captured by copy because the case outlives this call.
auto writes(const std::string& relative, const std::string& content = "hello")
{
    return [relative, content](const test::TempDir& d) { d.write(relative, content); };
}

// A file whose size needs more than 32 bits; truncating allocates nothing, so this is instant.
void writeSparse5GiB(const test::TempDir& d)
{
    const std::string p = (d.path() / "huge.img").string();
    const int fd = ::open(p.c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    // The length is 5 GiB plus one byte, 5368709121, too large for 32 bits; the case expects this
    // exact size and attrs 0x220.
    ASSERT_EQ(::ftruncate(fd, (off_t{5} << 30) + 1), 0);
    ::close(fd);
}

// Inside the DOS range the time is cut to an even second; outside it the true time shows with its
// odd second. Worked: 20:59:59 UTC on 1979-12-31 is 23:59:59 local, still 1979, so the odd second
// stays, while 21:00 UTC that day is 1980 locally and takes the DOS form.
constexpr const char* kModified = "2021-06-15 10.20.30"; // 07:20:31 UTC, +3 h, seconds cut to even

// Attributes print as hex bits: 0x20 for a file, 0x10 and size "Folder" for a folder, 0x2 more for
// a dot name, 0x1 more without owner write, 0x4 for a fifo. Removals and names not found get empty
// size, modified and attrs and the kind Removed, even when a file of that name exists. In the last
// case the file was written in July, but the moment is in January, so EST's five hours apply:
// 12:00 UTC shows as 07:00:00.
INSTANTIATE_TEST_SUITE_P(
    Rows, MakeLogRowCases,
    ::testing::Values(
        RowCase{"FileInDirectory", writes("a.txt"), false, TWatchAction::waAdd, "a.txt", "Add", "a.txt", "/", "5",
                kModified, "0x20", EntryKind::File},
        RowCase{"TrailingDelimiterNotDoubled", writes("a.txt"), true, TWatchAction::waAdd, "a.txt", "Add", "a.txt",
                "/", "5", kModified, "0x20", EntryKind::File},
        RowCase{"FileInSubdirectory",
                [](const test::TempDir& d) {
                    // The name cell keeps only the last part, "b.log", and the location gets the
                    // subdirectories with a final delimiter.
                    d.mkdir("sub/deeper");
                    d.write("sub/deeper/b.log", "hello");
                },
                false, TWatchAction::waModify, "sub/deeper/b.log",
                "Modify", "b.log", "/sub/deeper/", "5", kModified, "0x20", EntryKind::File},
        RowCase{"RemovalIgnoresAnEntryOfThatName", writes("a.txt"), false, TWatchAction::waRemove, "a.txt", "Remove",
                "a.txt", "/", "", "", "", EntryKind::Removed},
        RowCase{"Folder", [](const test::TempDir& d) { d.mkdir("newdir"); }, false, TWatchAction::waAdd, "newdir",
                "Add", "newdir", "/", "Folder", kModified, "0x10", EntryKind::Folder},
        RowCase{"RenameOldNameIsGone", writes("new.txt"), false, TWatchAction::waRenameOld, "old.txt", "Rename (Old)",
                "old.txt", "/", "", "", "", EntryKind::Removed},
        RowCase{"RenameNewName", writes("new.txt"), false, TWatchAction::waRenameNew, "new.txt", "Rename (New)",
                "new.txt", "/", "5", kModified, "0x20", EntryKind::File},
        RowCase{"EmptyFile", writes("empty", ""), false, TWatchAction::waAdd, "empty", "Add", "empty", "/", "0",
                kModified, "0x20", EntryKind::File},
        RowCase{"SparseFileOver4GiBShowsTrueSize", writeSparse5GiB, false, TWatchAction::waModify, "huge.img",
                "Modify", "huge.img", "/", "5368709121", kModified, "0x220", EntryKind::File},
        RowCase{"GoneBeforeRowIsMade", nullptr, false, TWatchAction::waAdd, "brief.tmp", "Add", "brief.tmp", "/", "",
                "", "", EntryKind::Removed},
        RowCase{"NameWithSpaces", writes("my file .txt"), false, TWatchAction::waAdd, "my file .txt", "Add",
                "my file .txt", "/", "5", kModified, "0x20", EntryKind::File},
        RowCase{"ColonIsAnOrdinaryCharacter", writes("c:x:y"), false, TWatchAction::waAdd, "c:x:y", "Add", "c:x:y",
                "/", "5", kModified, "0x20", EntryKind::File},
        RowCase{"InvalidUtf8BytesKept", writes("bad\xff\xfe.bin"), false, TWatchAction::waAdd, "bad\xff\xfe.bin",
                "Add", "bad\xff\xfe.bin", "/", "5", kModified, "0x20", EntryKind::File},
        RowCase{"SymlinkDescribedNotFollowed",
                [](const test::TempDir& d) {
                    // The link is described itself: its size is 10, the length of "target-dir",
                    // attrs are 0x400 and its kind is File though the target is a folder.
                    d.mkdir("target-dir");
                    ASSERT_EQ(::symlink("target-dir", (d.path() / "link").c_str()), 0);
                },
                false, TWatchAction::waAdd, "link", "Add", "link", "/", "10", kModified, "0x400", EntryKind::File},
        RowCase{"DotNameIsHidden", writes(".hidden"), false, TWatchAction::waAdd, ".hidden", "Add", ".hidden", "/",
                "5", kModified, "0x22", EntryKind::File},
        RowCase{"NoOwnerWriteIsReadOnly",
                [](const test::TempDir& d) { ::chmod(d.write("ro.txt", "hello").c_str(), 0444); }, false,
                TWatchAction::waModify, "ro.txt", "Modify", "ro.txt", "/", "5", kModified, "0x21", EntryKind::File},
        RowCase{"FifoIsSystem",
                [](const test::TempDir& d) { ASSERT_EQ(::mkfifo((d.path() / "pipe").c_str(), 0644), 0); }, false,
                TWatchAction::waAdd, "pipe", "Add", "pipe", "/", "0", kModified, "0x4", EntryKind::File},
        RowCase{"Before1980ShowsTrueTime", writes("old"), false, TWatchAction::waAdd, "old", "Add", "old", "/", "5",
                "1975-05-04 04.02.03", "0x20", EntryKind::File, utc(1975, 5, 4, 1, 2, 3)},
        RowCase{"After2107ShowsTrueTime", writes("future"), false, TWatchAction::waAdd, "future", "Add", "future", "/",
                "5", "2110-01-01 03.00.01", "0x20", EntryKind::File, utc(2110, 1, 1, 0, 0, 1)},
        RowCase{"Before1970ShowsTrueTime", writes("ancient"), false, TWatchAction::waAdd, "ancient", "Add", "ancient",
                "/", "5", "1960-03-04 08.06.07", "0x20", EntryKind::File, utc(1960, 3, 4, 5, 6, 7)},
        // The range the DOS form holds is that of the local time: shifted first, then checked.
        RowCase{"LocalTimeIn1980UtcIn1979", writes("first"), false, TWatchAction::waAdd, "first", "Add", "first", "/",
                "5", "1980-01-01 00.00.00", "0x20", EntryKind::File, utc(1979, 12, 31, 21, 0, 0)},
        RowCase{"LastSecondBefore1980KeepsOddSecond", writes("last"), false, TWatchAction::waAdd, "last", "Add",
                "last", "/", "5", "1979-12-31 23.59.59", "0x20", EntryKind::File, utc(1979, 12, 31, 20, 59, 59)},
        RowCase{"LastSecondOf2107CutToEven", writes("end"), false, TWatchAction::waAdd, "end", "Add", "end", "/", "5",
                "2107-12-31 23.59.58", "0x20", EntryKind::File, utc(2107, 12, 31, 20, 59, 59)},
        // The offset in force when the row is made applies, also to a date in the other half of the year.
        RowCase{"CurrentUtcOffsetApplies", writes("summer"), false, TWatchAction::waAdd, "summer", "Add", "summer",
                "/", "5", "2021-07-01 07.00.00", "0x20", EntryKind::File, utc(2021, 7, 1, 12, 0, 0),
                "EST5EDT,M3.2.0,M11.1.0", Clock::from_time_t(utc(2024, 1, 15, 12, 0, 0)), "2024-01-15 07.00.00"}),
    caseName);

// Without a given moment the row is made at the current one: stamped with the local time of the call, and
// the Modified cell shifted by the offset in force now, whatever half of the year the file was written in.
struct CurrentMomentCase
{
    const char* name;
    const char* zone;
    std::time_t mtime;
};

void PrintTo(const CurrentMomentCase& c, std::ostream* os)
{
    *os << c.name;
}

class MakeLogRowNow : public ::testing::TestWithParam<CurrentMomentCase>
{
};

TEST_P(MakeLogRowNow, AgreesWithTheRowMadeForTheCurrentMoment)
{
    const CurrentMomentCase& c = GetParam();
    const test::ScopedZone zone(c.zone);
    const test::TempDir dir;
    // The time is set after the write, so the write cannot change it again.
    setMtime(dir.write("a.txt", "hello").string(), c.mtime);

    // Two clock reads bracket the call; the timestamp shows whole seconds, so it must equal the
    // text of either bound, as a second may turn between them.
    const Clock::time_point before = Clock::now();
    const LogRow row = makeLogRow(dir.str(), TWatchAction::waAdd, "a.txt");
    const Clock::time_point after = Clock::now();
    // The same file made with the moment given as after must give the same Modified cell, for a
    // winter and a summer file alike in a zone with daylight saving.
    const LogRow given = makeLogRow(dir.str(), TWatchAction::waAdd, "a.txt", after);

    EXPECT_TRUE(row.timestamp == formatLocalTimestamp(before) || row.timestamp == formatLocalTimestamp(after))
        << row.timestamp << " is not the local time between " << formatLocalTimestamp(before) << " and "
        << formatLocalTimestamp(after);
    EXPECT_EQ(row.modified, given.modified);
    EXPECT_EQ(row.size, "5");
    EXPECT_EQ(row.attrs, "0x20");
    EXPECT_EQ(row.kind, EntryKind::File);
}

TEST(MakeLogRowNow, FixedZoneGivesTheLiteralTime)
{
    const test::ScopedZone zone(kFixedZone);
    const test::TempDir dir;
    setMtime(dir.write("a.txt", "hello").string(), kMtime);
    // With no moment given, the fixed zone still turns 07:20:31 UTC into kModified, 10:20:30
    // local.
    EXPECT_EQ(makeLogRow(dir.str(), TWatchAction::waAdd, "a.txt").modified, kModified);
}

INSTANTIATE_TEST_SUITE_P(
    Zones, MakeLogRowNow,
    ::testing::Values(CurrentMomentCase{"FixedZone", kFixedZone, kMtime},
                      CurrentMomentCase{"DaylightZoneWinterFile", "EST5EDT,M3.2.0,M11.1.0", utc(2021, 1, 15, 12, 0, 0)},
                      CurrentMomentCase{"DaylightZoneSummerFile", "EST5EDT,M3.2.0,M11.1.0",
                                        utc(2021, 7, 15, 12, 0, 0)}),
    [](const ::testing::TestParamInfo<CurrentMomentCase>& param) { return std::string(param.param.name); });

struct ProcessCase
{
    const char* label;
    platform::ChangeProcess process;
    const char* cell;
};

class ProcessCell : public ::testing::TestWithParam<ProcessCase>
{
};

// The cell of every row made for a change, whichever way the row is made.
TEST_P(ProcessCell, NamesWhatIsKnown)
{
    const ProcessCase& c = GetParam();
    const test::TempDir dir;
    // Both overloads that take a process, without and with a given moment, must fill the cell
    // alike; a removal is used, so no file need exist.
    EXPECT_EQ(makeLogRow(dir.str(), TWatchAction::waRemove, "a", c.process).process, c.cell);
    EXPECT_EQ(makeLogRow(dir.str(), TWatchAction::waRemove, "a", Clock::now(), c.process).process, c.cell);
}

// The cell is "pid name", the pid alone when the name is empty, and empty both when nothing is
// known and when the id is 0 though a name is given.
INSTANTIATE_TEST_SUITE_P(Processes, ProcessCell,
                         ::testing::Values(ProcessCase{"Named", {4321, "touch"}, "4321 touch"},
                                           ProcessCase{"EndedBeforeItWasNamed", {99, ""}, "99"},
                                           ProcessCase{"NotKnown", {}, ""},
                                           ProcessCase{"NameWithoutAnIdIsNotShown", {0, "x"}, ""}),
                         [](const auto& param) { return std::string(param.param.label); });

} // namespace
} // namespace tervane
