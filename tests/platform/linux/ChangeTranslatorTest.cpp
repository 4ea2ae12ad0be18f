// SPDX-License-Identifier: MIT
// The change translator on scripted inotify events and listings, with no kernel: renames, directories
// that move with changes below them pending, listings that race creation events, drops and facts.
#include "tests/platform/linux/TranslatorRig.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace tervane::test {
namespace {

// Asks only for write-time and size changes, leaving out the file-name and directory-name flags,
// so no name record is wanted, as the Filters cases below rely on.
constexpr DWORD kContentsOnly = FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_SIZE;

// One scripted run: the steps fed to the rig, every change it must have seen in order, and the
// watches it must have given up.
struct ScriptCase
{
    const char* label;
    // Listings, reads, crawl steps and publishes, played in this order on one rig.
    std::vector<Step> steps;
    std::vector<Change> expected; ///< with kPublished where the script publishes
    // Relative paths of directories whose watches the rig saw released, compared in order; left
    // empty, no watch may be dropped.
    std::vector<std::string> released{};
    // Every case keeps kAllChanges unless it narrows the filter, as only the Filters cases do.
    DWORD filter = kAllChanges;
};

/// A tree of `d` and `d/s` with their watches made, as every case below starts unless it says otherwise.
std::vector<Step> withTree(std::vector<Step> steps)
{
    // The three listings give the root, d and d/s; settle() then finishes the crawl, so the case's
    // own events are read against a finished crawl whose listed entries are not reported.
    std::vector<Step> all{listing("", {dir("d")}), listing("d", {dir("s")}), listing("d/s", {}), settle()};
    // The case's steps go after the setup, so every event they script lands on directories already
    // watched.
    all.insert(all.end(), steps.begin(), steps.end());
    return all;
}

// gtest finds this PrintTo by argument-dependent lookup and prints the label instead of the raw
// bytes of the case in failure messages.
void PrintTo(const ScriptCase& c, std::ostream* out)
{
    *out << c.label;
}

// Empty fixture: the parameter carries the whole case.
class Script : public ::testing::TestWithParam<ScriptCase>
{
};

// One test body serves every Script instantiation; each case differs only in its steps, filter and
// expectations.
TEST_P(Script, ReportsExactlyTheseRecords)
{
    const ScriptCase& c = GetParam();
    TranslatorRig rig(c.filter);
    // Steps run strictly in their listed order, so an event read before a listing is answered
    // differently from one read after it.
    rig.run(c.steps);
    // The closing publish makes the last expectation kPublished and flushes anything the
    // translator still holds, such as a half of a rename or a move out not yet judged.
    rig.play(publish());
    // describe() renders the whole sequence seen, so a failure shows every record and not just the
    // first mismatch.
    EXPECT_EQ(rig.seen, c.expected) << describe(rig.seen);
    // An extra or missing release fails here even when the records match.
    EXPECT_EQ(rig.released, c.released);
}

// Each script ends with a publish of its own, so every expectation ends in kPublished.
INSTANTIATE_TEST_SUITE_P(
    Renames, Script,
    ::testing::Values(
        ScriptCase{"PairedWithinOneRead",
                   withTree({read({ev::movedFrom("", "a", 7), ev::movedTo("", "b", 7)}), drained()}),
                   {{FILE_ACTION_RENAMED_OLD_NAME, "a"}, {FILE_ACTION_RENAMED_NEW_NAME, "b"}, kPublished}},
        // A publish between the halves must neither split the pair nor let a later record overtake it.
        ScriptCase{"PairedAcrossReadsInTheirPlace",
                   withTree({read({ev::create("", "x"), ev::movedFrom("", "a", 7)}), publish(),
                             read({ev::movedTo("", "b", 7), ev::create("", "y")}), drained()}),
                   {{FILE_ACTION_ADDED, "x"},
                    kPublished,
                    {FILE_ACTION_RENAMED_OLD_NAME, "a"},
                    {FILE_ACTION_RENAMED_NEW_NAME, "b"},
                    {FILE_ACTION_ADDED, "y"},
                    kPublished}},
        ScriptCase{"InterleavedPairedByCookie",
                   withTree({read({ev::movedFrom("", "a", 1), ev::movedFrom("", "b", 2), ev::movedTo("", "b2", 2),
                                   ev::movedTo("", "a2", 1)}),
                             drained()}),
                   {{FILE_ACTION_RENAMED_OLD_NAME, "a"},
                    {FILE_ACTION_RENAMED_NEW_NAME, "a2"},
                    {FILE_ACTION_RENAMED_OLD_NAME, "b"},
                    {FILE_ACTION_RENAMED_NEW_NAME, "b2"},
                    kPublished}},
        ScriptCase{"IntoASubdirectory",
                   withTree({read({ev::movedFrom("", "f", 3), ev::movedTo("d/s", "f", 3)}), drained()}),
                   {{FILE_ACTION_RENAMED_OLD_NAME, "f"}, {FILE_ACTION_RENAMED_NEW_NAME, "d/s/f"}, kPublished}},
        ScriptCase{"MovedOutIsRemovedOnceTheQueueReadsEmpty",
                   withTree({read({ev::movedFrom("", "a", 7)}), publish(), drained()}),
                   {kPublished, {FILE_ACTION_REMOVED, "a"}, kPublished}},
        ScriptCase{"MovedInIsAdded",
                   withTree({read({ev::movedTo("d", "a", 7)}), drained()}),
                   {{FILE_ACTION_ADDED, "d/a"}, kPublished}},
        ScriptCase{"DirectoryMovedInIsListed",
                   withTree({listing("m", {file("f"), dir("t")}), listing("m/t", {file("g")}),
                             read({ev::movedTo("", "m", 7, true)}), drained(), settle()}),
                   {{FILE_ACTION_ADDED, "m"},
                    {FILE_ACTION_ADDED, "m/f"},
                    {FILE_ACTION_ADDED, "m/t"},
                    {FILE_ACTION_ADDED, "m/t/g"},
                    kPublished}},
        ScriptCase{"NewDirectoryRenamedBeforeItsWatchKeepsItsContents",
                   withTree({read({ev::mkdir("", "n"), ev::movedFrom("", "n", 4, true), ev::movedTo("", "e", 4, true)}),
                             drained(), listing("e", {file("a")}), settle()}),
                   {{FILE_ACTION_ADDED, "n"},
                    {FILE_ACTION_RENAMED_OLD_NAME, "n"},
                    {FILE_ACTION_RENAMED_NEW_NAME, "e"},
                    {FILE_ACTION_ADDED, "e/a"},
                    kPublished}}),
    LabelOf());

// While a directory's moved-from waits for its moved-to, changes read below it are held back and
// come out after the rename pair under the new name; a move out of the tree drops them along with
// the watches below.
INSTANTIATE_TEST_SUITE_P(
    DirectoryMoves, Script,
    ::testing::Values(ScriptCase{"ChangeBelowAPendingRenameTakesTheNewName",
                                 withTree({read({ev::movedFrom("", "d", 5, true), ev::modify("d", "f"),
                                                 ev::movedTo("", "e", 5, true)}),
                                           drained()}),
                                 {{FILE_ACTION_RENAMED_OLD_NAME, "d"},
                                  {FILE_ACTION_RENAMED_NEW_NAME, "e"},
                                  {FILE_ACTION_MODIFIED, "e/f"},
                                  kPublished}},
                      ScriptCase{"ChangesBelowAPendingRenameAcrossReads",
                                 withTree({read({ev::movedFrom("", "d", 5, true), ev::modify("d", "f")}), publish(),
                                           read({ev::create("d/s", "x"), ev::movedTo("", "e", 5, true)}), drained()}),
                                 {kPublished,
                                  {FILE_ACTION_RENAMED_OLD_NAME, "d"},
                                  {FILE_ACTION_RENAMED_NEW_NAME, "e"},
                                  {FILE_ACTION_MODIFIED, "e/f"},
                                  {FILE_ACTION_ADDED, "e/s/x"},
                                  kPublished}},
                      ScriptCase{"LaterChangesUseTheNewName",
                                 withTree({read({ev::movedFrom("", "d", 5, true), ev::movedTo("", "e", 5, true)}),
                                           read({ev::create("d", "g"), ev::create("d/s", "h")}), drained()}),
                                 {{FILE_ACTION_RENAMED_OLD_NAME, "d"},
                                  {FILE_ACTION_RENAMED_NEW_NAME, "e"},
                                  {FILE_ACTION_ADDED, "e/g"},
                                  {FILE_ACTION_ADDED, "e/s/h"},
                                  kPublished}},
                      ScriptCase{"MovedOutDropsTheChangesBelowItAndItsWatches",
                                 withTree({read({ev::modify("d", "before"), ev::movedFrom("", "d", 5, true),
                                                 ev::modify("d", "f"), ev::create("d/s", "x")}),
                                           drained(), read({ev::modify("d", "later")}), drained()}),
                                 {{FILE_ACTION_MODIFIED, "d/before"}, {FILE_ACTION_REMOVED, "d"}, kPublished},
                                 {"d", "d/s"}},
                      ScriptCase{"MovedIntoAnotherDirectoryOfTheTree",
                                 withTree({read({ev::mkdir("", "k")}), drained(), listing("k", {}), settle(),
                                           read({ev::movedFrom("", "d", 5, true), ev::movedTo("k", "d", 5, true)}),
                                           read({ev::modify("d/s", "f")}), drained()}),
                                 {{FILE_ACTION_ADDED, "k"},
                                  {FILE_ACTION_RENAMED_OLD_NAME, "d"},
                                  {FILE_ACTION_RENAMED_NEW_NAME, "k/d"},
                                  {FILE_ACTION_MODIFIED, "k/d/s/f"},
                                  kPublished}}),
    LabelOf());

// A new directory is listed after its watch is made, so an entry made in between is both listed and
// reported by the kernel: it must come out once, and nothing made around the listing may be lost.
INSTANTIATE_TEST_SUITE_P(
    Listings, Script,
    ::testing::Values(
        ScriptCase{"EntryOlderThanTheWatchComesFromTheListing",
                   withTree({read({ev::mkdir("", "n")}), drained(), listing("n", {file("a")}), settle()}),
                   {{FILE_ACTION_ADDED, "n"}, {FILE_ACTION_ADDED, "n/a"}, kPublished}},
        ScriptCase{"EntryBothListedAndReportedComesOnce",
                   withTree({read({ev::mkdir("", "n")}), drained(), listing("n", {file("a")}), crawl(),
                             read({ev::create("n", "a")}), drained()}),
                   {{FILE_ACTION_ADDED, "n"}, {FILE_ACTION_ADDED, "n/a"}, kPublished}},
        ScriptCase{"EntryMadeAfterTheListing",
                   withTree({read({ev::mkdir("", "n")}), drained(), listing("n", {}), crawl(),
                             read({ev::create("n", "b")}), drained()}),
                   {{FILE_ACTION_ADDED, "n"}, {FILE_ACTION_ADDED, "n/b"}, kPublished}},
        ScriptCase{"EntryMadeAndRemovedBeforeTheListing",
                   withTree({read({ev::mkdir("", "n")}), drained(), listing("n", {}), crawl(),
                             read({ev::create("n", "t"), ev::remove("n", "t")}), drained()}),
                   {{FILE_ACTION_ADDED, "n"}, {FILE_ACTION_ADDED, "n/t"}, {FILE_ACTION_REMOVED, "n/t"}, kPublished}},
        ScriptCase{"ListedEntryRemovedAndMadeAgain",
                   withTree({read({ev::mkdir("", "n")}), drained(), listing("n", {file("a")}), crawl(),
                             read({ev::create("n", "a"), ev::remove("n", "a"), ev::create("n", "a")}), drained()}),
                   {{FILE_ACTION_ADDED, "n"},
                    {FILE_ACTION_ADDED, "n/a"},
                    {FILE_ACTION_REMOVED, "n/a"},
                    {FILE_ACTION_ADDED, "n/a"},
                    kPublished}},
        ScriptCase{"EntryMadeAgainAfterTheDrainIsNew",
                   withTree({read({ev::mkdir("", "n")}), drained(), listing("n", {file("a")}), crawl(),
                             read({ev::create("n", "a")}), drained(),
                             read({ev::remove("n", "a"), ev::create("n", "a")}), drained()}),
                   {{FILE_ACTION_ADDED, "n"},
                    {FILE_ACTION_ADDED, "n/a"},
                    {FILE_ACTION_REMOVED, "n/a"},
                    {FILE_ACTION_ADDED, "n/a"},
                    kPublished}},
        ScriptCase{"ListedDirectoryAndItsEventComeOnce",
                   withTree({read({ev::mkdir("", "n")}), drained(), listing("n", {dir("t")}),
                             listing("n/t", {file("g")}), crawl(), read({ev::mkdir("n", "t")}), drained(), settle()}),
                   {{FILE_ACTION_ADDED, "n"}, {FILE_ACTION_ADDED, "n/t"}, {FILE_ACTION_ADDED, "n/t/g"}, kPublished}},
        // The first crawl lists what was there before the watch; that is not reported.
        ScriptCase{"TheInitialTreeIsNotReported",
                   {listing("", {file("f"), dir("d")}), listing("d", {file("g")}), settle()},
                   {kPublished}},
        // A directory made while the first crawl runs is both listed by the crawl and reported by the kernel;
        // it is new, so what it holds is reported, whichever of the two the translator sees first.
        ScriptCase{"DirectoryMadeDuringTheCrawlReportedBeforeItsTurn",
                   {listing("", {dir("old"), dir("n")}), listing("old", {}), listing("n", {file("f")}), crawl(),
                    read({ev::mkdir("", "n")}), drained(), settle()},
                   {{FILE_ACTION_ADDED, "n"}, {FILE_ACTION_ADDED, "n/f"}, kPublished}},
        ScriptCase{"DirectoryMadeDuringTheCrawlReportedAfterItsTurnCame",
                   {listing("", {dir("n")}), listing("n", {file("f")}), crawl(), crawl(), read({ev::mkdir("", "n")}),
                    drained(), settle()},
                   {{FILE_ACTION_ADDED, "n"}, {FILE_ACTION_ADDED, "n/f"}, kPublished}}),
    LabelOf());

// Each case names the watches given up; events read afterwards for paths under a dropped directory
// yield no records.
INSTANTIATE_TEST_SUITE_P(
    Drops, Script,
    ::testing::Values(
        // The kernel has let go of an ignored watch itself; only the ones below it are ours to drop.
        ScriptCase{"IgnoredDirectoryDropsItsSubtree",
                   withTree({read({ev::self("d", IN_IGNORED)}), drained(),
                             read({ev::create("d/s", "x"), ev::create("d", "y")}), drained()}),
                   {kPublished},
                   {"d/s"}},
        ScriptCase{"RemovedDirectoryDropsItsSubtree",
                   withTree({read({ev::rmdir("", "d"), ev::create("d/s", "x")}), drained()}),
                   {{FILE_ACTION_REMOVED, "d"}, kPublished},
                   {"d", "d/s"}},
        ScriptCase{"DirectoryMadeAgainWhereOneWasRemoved",
                   withTree({read({ev::rmdir("", "d"), ev::mkdir("", "d")}), drained(), listing("d", {file("new")}),
                             settle(), read({ev::modify("d", "new")}), drained()}),
                   {{FILE_ACTION_REMOVED, "d"},
                    {FILE_ACTION_ADDED, "d"},
                    {FILE_ACTION_ADDED, "d/new"},
                    {FILE_ACTION_MODIFIED, "d/new"},
                    kPublished},
                   {"d", "d/s"}}),
    LabelOf());

// With names not reported the directories must still be followed, or changes below them go unseen.
INSTANTIATE_TEST_SUITE_P(
    Filters, Script,
    ::testing::Values(ScriptCase{"NewDirectoryFollowedWithoutNames",
                                 withTree({read({ev::mkdir("", "n")}), drained(), listing("n", {file("a")}), settle(),
                                           read({ev::modify("n", "a")}), drained()}),
                                 {{FILE_ACTION_MODIFIED, "n/a"}, kPublished},
                                 {},
                                 kContentsOnly},
                      // No IN_DELETE is asked for here, so the file's removal goes unseen and the directory's creation
                      // event is the only sign that the listed name is now a directory.
                      ScriptCase{"DirectoryMadeWhereAListedFileWas",
                                 withTree({read({ev::mkdir("", "n")}), drained(), listing("n", {file("x")}), crawl(),
                                           read({ev::mkdir("n", "x")}), drained(), listing("n/x", {}), settle(),
                                           read({ev::modify("n/x", "f")}), drained()}),
                                 {{FILE_ACTION_MODIFIED, "n/x/f"}, kPublished},
                                 {},
                                 kContentsOnly}),
    LabelOf());

// One access-type event on one entry, whether the rig reports the entry's last-access time as
// moved, and whether a record must come of it.
struct AccessCase
{
    const char* label;
    // The notify filter the rig's translator is built with.
    DWORD filter;
    // The single inotify event read after the crawl settles.
    Event event;
    bool timeMoved; ///< what the entry's last-access time says
    // True when exactly one FILE_ACTION_MODIFIED for the event's name is expected; false when no
    // record at all is.
    bool reported;
};

// Labels each LastAccess instance in gtest output.
void PrintTo(const AccessCase& c, std::ostream* out)
{
    *out << c.label;
}

// Empty fixture for the last-access cases.
class LastAccess : public ::testing::TestWithParam<AccessCase>
{
};

// A read or attribute event becomes a modification only when the filter asks for last access and
// the entry's access time really moved.
TEST_P(LastAccess, IsAChangeOnlyWhenTheTimeMoved)
{
    const AccessCase& c = GetParam();
    TranslatorRig rig(c.filter);
    // Names in accessMoved read as having a moved access time; any other name reads as unchanged.
    if (c.timeMoved) {
        rig.accessMoved.insert(c.event.name);
    }
    // No listings are scripted, so the tree holds only the root and the event is the only thing
    // read after the crawl.
    rig.run({settle(), read({c.event}), drained()});
    // Empty unless the case wants its one modification record.
    std::vector<Change> expected;
    if (c.reported) {
        expected.push_back({FILE_ACTION_MODIFIED, c.event.name});
    }
    // take() is compared without any final publish, so no kPublished marker appears in the
    // expectation.
    EXPECT_EQ(rig.take(), expected);
}

// The one filter flag the LastAccess cases turn on and off.
constexpr DWORD kLastAccess = FILE_NOTIFY_CHANGE_LAST_ACCESS;

// For example, ReadWithEveryKindButLastAccess has the time moved yet reports nothing because the
// flag is cleared, and DirectoryListed reports nothing for a directory read while
// DirectoryTimeSetOutright reports its attribute change.
INSTANTIATE_TEST_SUITE_P(
    Reads, LastAccess,
    ::testing::Values(AccessCase{"ReadThatMovedTheTime", kLastAccess, ev::access("", "f"), true, true},
                      AccessCase{"ReadThatLeftTheTime", kLastAccess, ev::access("", "f"), false, false},
                      AccessCase{"ReadWithEveryKindButLastAccess", kAllChanges & ~kLastAccess, ev::access("", "f"),
                                 true, false},
                      AccessCase{"ReadWithEveryKindAndAnUnmovedTime", kAllChanges, ev::access("", "f"), false, false},
                      AccessCase{"TimeSetOutright", kLastAccess, ev::attrib("", "f"), true, true},
                      AccessCase{"AttributeChangeLeavingTheTime", kLastAccess, ev::attrib("", "f"), false, false},
                      AccessCase{"DirectoryListed", kLastAccess, ev::access("", "d", true), true, false},
                      AccessCase{"DirectoryTimeSetOutright", kLastAccess, ev::attrib("", "d", true), true, true}),
    LabelOf());

// A rig with the default filter, shared by the tests that check single facts about the translator.
class Facts : public ::testing::Test
{
protected:
    TranslatorRig m_rig;
};

// An overflow inside a read becomes one kLost record at that point, and the records around it
// still come out.
TEST_F(Facts, OverflowIsToldOnceWhereItHappenedAndChangesGoOn)
{
    // The overflow sits between two creations in the same read.
    m_rig.run({settle(), read({ev::create("", "a"), ev::overflow(), ev::create("", "b")}), drained()});
    // kLost lands exactly between a and b, so the reader knows which changes came before the loss.
    EXPECT_EQ(m_rig.take(), (std::vector<Change>{{FILE_ACTION_ADDED, "a"}, kLost, {FILE_ACTION_ADDED, "b"}}));
    // A second take() still gives the same three records, so taking again neither repeats nor adds
    // the loss.
    EXPECT_EQ(m_rig.take().size(), 3U) << "told once";
}

// After the kernel lost changes, a walk of the tree finds what the lost events would have told.
class Rescan : public ::testing::Test
{
protected:
    // Every Rescan test starts from a crawled tree of root, a and b, then a loss that asks for a
    // rescan.
    void SetUp() override
    {
        // a holds "old", so a rescan that reported it again would show up in seen.
        m_rig.run({listing("", {dir("a"), dir("b")}), listing("a", {file("old")}), listing("b", {}), settle(),
                   read({ev::overflow()}), drained()});
        // An overflow alone is enough to ask for a rescan.
        ASSERT_TRUE(m_rig.translator.rescanWanted());
        // The loss is reported on its own; the listings of the first crawl are not.
        ASSERT_EQ(m_rig.take(), (std::vector<Change>{kLost}));
        // Cleared so each test checks only what its rescan adds.
        m_rig.seen.clear();
    }
    /// Runs a whole rescan; how many folders it ended with.
    std::optional<std::uint64_t> rescan(const std::vector<Step>& during = {})
    {
        // The listings a test runs before calling this are what the walk then finds, as the first
        // test shows with b gone and n new.
        m_rig.translator.startRescan();
        // Steps read while the walk is underway, such as a creation event racing the listing.
        m_rig.run(during);
        // settle() lets the walk finish, after which takeRescanDone has a count.
        m_rig.run({settle()});
        // The returned records are not used; the tests read seen and released instead.
        m_rig.take();
        // Gives the folder count of the finished walk; a second call within the same rescan is not
        // made here.
        return m_rig.translator.takeRescanDone();
    }
    // The rig that SetUp prepared, kept across the rescan and the checks after it.
    TranslatorRig m_rig;
};

TEST_F(Rescan, ReportsFoldersMadeMeanwhileWithWhatTheyHoldAndDropsFoldersGone)
{
    // The new root listing keeps a, drops b and adds n with a file and a subfolder holding g.
    m_rig.run({listing("", {dir("a"), dir("n")}), listing("n", {file("f"), dir("m")}), listing("n/m", {file("g")})});
    // Four folders: the root, a, n and n/m; b is no longer counted.
    EXPECT_EQ(rescan(), 4U) << "the root, a, n and n/m";
    // Only n and what it holds are reported, in the order n, n/f, n/m, n/m/g; a/old stays
    // unreported as already known.
    EXPECT_EQ(m_rig.seen, (std::vector<Change>{{FILE_ACTION_ADDED, "n"},
                                               {FILE_ACTION_ADDED, "n/f"},
                                               {FILE_ACTION_ADDED, "n/m"},
                                               {FILE_ACTION_ADDED, "n/m/g"}}));
    // b is absent from the new listing, so its watch is given up.
    EXPECT_EQ(m_rig.released, (std::vector<std::string>{"b"}));
    // The finished rescan has answered the loss, so no second one is asked for.
    EXPECT_FALSE(m_rig.translator.rescanWanted());
    // A creation in n/m after the rescan proves the walk made a watch there.
    m_rig.run({read({ev::create("n/m", "later")}), drained()});
    EXPECT_EQ(m_rig.take().back(), (Change{FILE_ACTION_ADDED, "n/m/later"})) << "the found folder is watched";
}

TEST_F(Rescan, KnownFoldersAreNotReportedAgain)
{
    // No new listings, so the walk counts the root, a and b as before.
    EXPECT_EQ(rescan(), 3U);
    // Folders already known bring no records and no releases.
    EXPECT_TRUE(m_rig.seen.empty());
    EXPECT_TRUE(m_rig.released.empty());
}

TEST_F(Rescan, AFolderWhoseCreationWasReadMeanwhileIsReportedOnce)
{
    // The walk will find n with f while its creation event is also read.
    m_rig.run({listing("", {dir("a"), dir("b"), dir("n")}), listing("n", {file("f")})});
    // The mkdir is read during the walk; the count is still four.
    EXPECT_EQ(rescan({read({ev::mkdir("", "n")})}), 4U);
    // n and n/f each come once, though both the walk and the kernel found n.
    EXPECT_EQ(m_rig.seen, (std::vector<Change>{{FILE_ACTION_ADDED, "n"}, {FILE_ACTION_ADDED, "n/f"}}));
}

// Losses while a rescan runs are folded into a single rescan after it.
TEST_F(Rescan, LossesDuringARescanAskForOneMoreAfterIt)
{
    // Started directly, with no new listings, so the walk finds the same three folders.
    m_rig.translator.startRescan();
    // Two overflows read during the walk.
    m_rig.run({read({ev::overflow()}), read({ev::overflow()})});
    // While a rescan runs, rescanWanted stays false.
    EXPECT_FALSE(m_rig.translator.rescanWanted()) << "never two at once";
    m_rig.run({settle()});
    // The walk still finishes and reports its count despite the losses.
    EXPECT_TRUE(m_rig.translator.takeRescanDone().has_value());
    // Only now is a rescan wanted again, one for both losses.
    EXPECT_TRUE(m_rig.translator.rescanWanted()) << "one more covers both losses";
    // The follow-up walk counts the same root, a and b.
    EXPECT_EQ(rescan(), 3U);
    // That single follow-up settles both losses.
    EXPECT_FALSE(m_rig.translator.rescanWanted());
}

// A directory the watch limit leaves unwatched is counted, and the crawl still ends complete.
TEST_F(Facts, WatchLimitCountsTheDirectoriesLeftUnwatched)
{
    // limit("b") scripts b's watch as refused, while a and c get theirs.
    m_rig.run({listing("", {dir("a"), dir("b"), dir("c")}), listing("a", {}), listing("c", {}), limit("b"), settle()});
    const auto progress = m_rig.translator.progress();
    // Complete holds even with b unwatched.
    EXPECT_TRUE(progress.complete);
    EXPECT_TRUE(progress.watchLimitHit);
    // Only b is unwatched.
    EXPECT_EQ(progress.unwatchedDirectories, 1U);
    EXPECT_EQ(progress.watchedDirectories, 3U); // the root, a and c
}

TEST_F(Facts, CrawlIsCompleteOnlyWhenNothingWaits)
{
    // One crawl() step is not enough to reach a/b through a.
    m_rig.run({listing("", {dir("a")}), listing("a", {dir("b")}), listing("a/b", {}), crawl()});
    // The crawl is not complete while a listing or watch is still waiting.
    EXPECT_FALSE(m_rig.translator.progress().complete);
    // settle() plays the rest of the crawl.
    m_rig.play(settle());
    EXPECT_TRUE(m_rig.translator.progress().complete);
    // Watches are registered in crawl order, parent before child; the root does not appear here.
    EXPECT_EQ(m_rig.registered, (std::vector<std::string>{"a", "a/b"}));
}

// One way the root's own watch can end: a label and the inotify mask of the root's self event.
struct GoneCase
{
    const char* label;
    // An inotify event mask such as IN_DELETE_SELF, delivered on the root itself.
    std::uint32_t mask;
};

// Labels each RootGone instance in gtest output.
void PrintTo(const GoneCase& c, std::ostream* out)
{
    *out << c.label;
}

// Empty fixture for the root-gone cases.
class RootGone : public ::testing::TestWithParam<GoneCase>
{
};

TEST_P(RootGone, EndsTheWatchAndLaterEventsAreIgnored)
{
    // Default filter, so the single creation before the self event is reported.
    TranslatorRig rig;
    // a comes before the self event; b at the root and c below d come after it in the same read.
    rig.run({listing("", {dir("d")}), listing("d", {}), settle(),
             read({ev::create("", "a"), ev::self("", GetParam().mask), ev::create("", "b"), ev::create("d", "c")})});
    // The translator reports the watch as over.
    EXPECT_TRUE(rig.translator.gone());
    // Only a is reported; the events after the self event, even in the same read, are ignored.
    EXPECT_EQ(rig.take(), (std::vector<Change>{{FILE_ACTION_ADDED, "a"}}));
}

// Deletion, a move, an unmount and IN_IGNORED on the root each end the watch the same way.
INSTANTIATE_TEST_SUITE_P(Root, RootGone,
                         ::testing::Values(GoneCase{"Deleted", IN_DELETE_SELF}, GoneCase{"Moved", IN_MOVE_SELF},
                                           GoneCase{"Unmounted", IN_UNMOUNT}, GoneCase{"Ignored", IN_IGNORED}),
                         LabelOf());

} // namespace
} // namespace tervane::test
