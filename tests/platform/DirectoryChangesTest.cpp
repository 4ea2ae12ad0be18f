// SPDX-License-Identifier: MIT
// What a reader sees for changes in the watched tree, driven through the real kernel on tmpfs (and on disk
// where the file system matters).
#include "tests/platform/WatchHarness.h"
#include "tests/support/TempDir.h"
#include "tests/support/Wait.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tervane::test {
namespace {

namespace fs = std::filesystem;

// Both name filters together, so a case sees directories being added, removed and renamed as well
// as files.
constexpr DWORD kNames = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME;

void touch(const fs::path& path)
{
    // Append mode creates the file when it is missing and leaves an existing file's content alone;
    // the temporary stream closes at the end of the statement.
    std::ofstream(path, std::ios::app).flush();
}

/// Each case works in `w` (watched) with `out` beside it, outside the tree.
struct ChangeCase
{
    // Used as the test name through BackendAndLabel.
    const char* label;
    // The caller's filter; the test always adds FILE_NOTIFY_CHANGE_FILE_NAME to it when it builds
    // the watcher.
    DWORD filter;
    bool subtree;
    // Runs before the watcher exists, so nothing it does may show up in `expected`; it may be
    // null.
    std::function<void(const fs::path& w, const fs::path& out)> before;
    // Runs only after registration is complete; every record in `expected` must come from it.
    std::function<void(const fs::path& w, const fs::path& out)> act;
    // Compared as an ordered vector, so the order and the count of records both matter.
    std::vector<Change> expected;
};

class DirectoryChanges : public OnEachBackend<ChangeCase>
{
protected:
    // Declared before the two paths so that it is constructed first; the initializers of m_watched
    // and m_outside call mkdir on it.
    TempDir m_tmp;
    fs::path m_watched = m_tmp.mkdir("w");
    fs::path m_outside = m_tmp.mkdir("out");
};

TEST_P(DirectoryChanges, ReportsExactlyTheseRecords)
{
    const ChangeCase& c = param();
    // Some cases set before to nullptr, such as CreateFile.
    if (c.before) {
        c.before(m_watched, m_outside);
    }
    // FILE_NOTIFY_CHANGE_FILE_NAME is always added. The acts of the cases with other filters
    // create, remove or rename no files, so this adds no records to their expected lists.
    Watcher watcher(m_watched.string(), c.filter | FILE_NOTIFY_CHANGE_FILE_NAME, c.subtree);
    ASSERT_TRUE(watcher.armed);
    // If act ran before registration completed, its earliest changes could happen while the tree
    // is not yet covered.
    ASSERT_TRUE(waitUntil([&] { return watcher.status().registrationComplete; }));
    c.act(m_watched, m_outside);
    // Exact equality: a missing, extra, duplicated or reordered record fails the case.
    EXPECT_EQ(watcher.collectUntilMarker(m_watched.string()), c.expected);
}

const fs::path a = "a";

// Combine runs every ChangeCase once on each backend in kEachBackend.
INSTANTIATE_TEST_SUITE_P(
    Changes, DirectoryChanges,
    ::testing::Combine(
        ::testing::ValuesIn(kEachBackend),
        ::testing::Values(ChangeCase{"CreateFile",
                                     FILE_NOTIFY_CHANGE_FILE_NAME,
                                     true,
                                     nullptr,
                                     [](const fs::path& w, const fs::path&) { touch(w / "a"); },
                                     {{FILE_ACTION_ADDED, "a"}}},
                          ChangeCase{"DeleteFile",
                                     FILE_NOTIFY_CHANGE_FILE_NAME,
                                     true,
                                     [](const fs::path& w, const fs::path&) { touch(w / "a"); },
                                     [](const fs::path& w, const fs::path&) { fs::remove(w / "a"); },
                                     {{FILE_ACTION_REMOVED, "a"}}},
                          ChangeCase{"RenameFile",
                                     FILE_NOTIFY_CHANGE_FILE_NAME,
                                     true,
                                     [](const fs::path& w, const fs::path&) { touch(w / "a"); },
                                     [](const fs::path& w, const fs::path&) { fs::rename(w / "a", w / "b"); },
                                     {{FILE_ACTION_RENAMED_OLD_NAME, "a"}, {FILE_ACTION_RENAMED_NEW_NAME, "b"}}},
                          ChangeCase{"ResizeFile",
                                     FILE_NOTIFY_CHANGE_SIZE,
                                     true,
                                     [](const fs::path& w, const fs::path&) { touch(w / "a"); },
                                     [](const fs::path& w, const fs::path&) { fs::resize_file(w / "a", 10); },
                                     {{FILE_ACTION_MODIFIED, "a"}}},
                          ChangeCase{"ChangeAttributes",
                                     FILE_NOTIFY_CHANGE_ATTRIBUTES,
                                     true,
                                     [](const fs::path& w, const fs::path&) { touch(w / "a"); },
                                     [](const fs::path& w, const fs::path&) { ::chmod((w / "a").c_str(), 0600); },
                                     {{FILE_ACTION_MODIFIED, "a"}}},
                          ChangeCase{"TouchIsALastWrite",
                                     FILE_NOTIFY_CHANGE_LAST_WRITE,
                                     true,
                                     [](const fs::path& w, const fs::path&) { touch(w / "a"); },
                                     [](const fs::path& w, const fs::path&) {
                                         ::utimensat(AT_FDCWD, (w / "a").c_str(), nullptr, 0);
                                     },
                                     {{FILE_ACTION_MODIFIED, "a"}}},
                          ChangeCase{"ReadIsALastAccess",
                                     FILE_NOTIFY_CHANGE_LAST_ACCESS,
                                     true,
                                     [](const fs::path& w, const fs::path&) { std::ofstream(w / "a") << "x"; },
                                     [](const fs::path& w, const fs::path&) {
                                         // Reads a word only to cause an access; `before` wrote
                                         // "x" so that there is something to read.
                                         std::string s;
                                         std::ifstream(w / "a") >> s;
                                     },
                                     {{FILE_ACTION_MODIFIED, "a"}}},
                          // Listing a folder is a read too: a walk that keeps it out of the log must not
                          // keep later reads out, in folders with subfolders or without.
                          ChangeCase{"ReadsAreSeenAtEveryDepthOfTheWalk",
                                     FILE_NOTIFY_CHANGE_LAST_ACCESS,
                                     true,
                                     [](const fs::path& w, const fs::path&) {
                                         // p has subfolders down to r and x has none, so reads are
                                         // tried below folders of both kinds.
                                         fs::create_directories(w / "p/q/r");
                                         fs::create_directories(w / "x");
                                         // Each file gets one byte so that the reads in act have
                                         // content to consume.
                                         for (const char* file : {"p/q/r/f", "p/q/f", "p/f", "x/f", "f"}) {
                                             std::ofstream(w / file) << "x";
                                         }
                                     },
                                     [](const fs::path& w, const fs::path&) {
                                         // The files are read deepest first, and the expected list
                                         // names them in that same order.
                                         for (const char* file : {"p/q/r/f", "p/q/f", "p/f", "x/f", "f"}) {
                                             std::string s;
                                             std::ifstream(w / file) >> s;
                                         }
                                     },
                                     {{FILE_ACTION_MODIFIED, "p/q/r/f"},
                                      {FILE_ACTION_MODIFIED, "p/q/f"},
                                      {FILE_ACTION_MODIFIED, "p/f"},
                                      {FILE_ACTION_MODIFIED, "x/f"},
                                      {FILE_ACTION_MODIFIED, "f"}}},
                          ChangeCase{"ChangesNotAskedForStaySilent",
                                     FILE_NOTIFY_CHANGE_FILE_NAME,
                                     true,
                                     [](const fs::path& w, const fs::path&) { std::ofstream(w / "a") << "x"; },
                                     [](const fs::path& w, const fs::path&) {
                                         ::chmod((w / "a").c_str(), 0600);
                                         // Together with the chmod above, this changes the
                                         // attributes, the size and then the access time. None of
                                         // these kinds is in the filter, so the expected list is
                                         // empty.
                                         fs::resize_file(w / "a", 10);
                                         std::string s;
                                         std::ifstream(w / "a") >> s;
                                     },
                                     {}},
                          ChangeCase{"CreateAndRemoveDirectory",
                                     kNames,
                                     true,
                                     nullptr,
                                     [](const fs::path& w, const fs::path&) {
                                         // The directory is removed at once, yet both the add and
                                         // the remove are expected, in that order.
                                         fs::create_directory(w / "d");
                                         fs::remove(w / "d");
                                     },
                                     {{FILE_ACTION_ADDED, "d"}, {FILE_ACTION_REMOVED, "d"}}},
                          ChangeCase{"FileNamesOnlyStillWatchNewDirectories",
                                     FILE_NOTIFY_CHANGE_FILE_NAME,
                                     true,
                                     nullptr,
                                     [](const fs::path& w, const fs::path&) {
                                         // The filter has no directory names, so "d" itself is not
                                         // reported. The file made in it is expected, which needs
                                         // the new directory to be watched even though it appeared
                                         // after registration.
                                         fs::create_directory(w / "d");
                                         touch(w / "d" / "x");
                                     },
                                     {{FILE_ACTION_ADDED, "d/x"}}},
                          ChangeCase{"RenameDirectory",
                                     kNames,
                                     true,
                                     [](const fs::path& w, const fs::path&) { fs::create_directory(w / "d"); },
                                     [](const fs::path& w, const fs::path&) { fs::rename(w / "d", w / "e"); },
                                     {{FILE_ACTION_RENAMED_OLD_NAME, "d"}, {FILE_ACTION_RENAMED_NEW_NAME, "e"}}},
                          ChangeCase{"FileDeepInSubtree",
                                     kNames,
                                     true,
                                     [](const fs::path& w, const fs::path&) { fs::create_directories(w / "s" / "t"); },
                                     [](const fs::path& w, const fs::path&) { touch(w / "s" / "t" / "a"); },
                                     {{FILE_ACTION_ADDED, "s/t/a"}}},
                          ChangeCase{"MoveBetweenDirectories",
                                     kNames,
                                     true,
                                     [](const fs::path& w, const fs::path&) {
                                         touch(w / "a");
                                         // s exists before the watch, so moving a into it stays
                                         // inside the tree. It is expected as an old/new rename
                                         // pair, with both names relative to the watched root.
                                         fs::create_directory(w / "s");
                                     },
                                     [](const fs::path& w, const fs::path&) { fs::rename(w / "a", w / "s" / "a"); },
                                     {{FILE_ACTION_RENAMED_OLD_NAME, "a"}, {FILE_ACTION_RENAMED_NEW_NAME, "s/a"}}},
                          ChangeCase{"ChangeBelowRenamedDirectory",
                                     kNames | FILE_NOTIFY_CHANGE_SIZE,
                                     true,
                                     [](const fs::path& w, const fs::path&) {
                                         fs::create_directories(w / "d" / "s");
                                         // The whole d/s/f chain exists before the watch, so only
                                         // the act's rename and resize are reported.
                                         touch(w / "d" / "s" / "f");
                                     },
                                     [](const fs::path& w, const fs::path&) {
                                         fs::rename(w / "d", w / "e");
                                         // The resize happens through the new name, and its record
                                         // must read "e/s/f", so paths below a renamed directory
                                         // follow the rename.
                                         fs::resize_file(w / "e" / "s" / "f", 3);
                                     },
                                     {{FILE_ACTION_RENAMED_OLD_NAME, "d"},
                                      {FILE_ACTION_RENAMED_NEW_NAME, "e"},
                                      {FILE_ACTION_MODIFIED, "e/s/f"}}},
                          ChangeCase{"MoveInAndOutOfTheTreeIsAddAndRemove",
                                     kNames,
                                     true,
                                     [](const fs::path& w, const fs::path& out) {
                                         touch(w / "leaving");
                                         // Both files exist before the watch: one inside the tree
                                         // and one outside it.
                                         touch(out / "arriving");
                                     },
                                     [](const fs::path& w, const fs::path& out) {
                                         fs::rename(w / "leaving", out / "leaving");
                                         // Each rename has one end outside the tree. They are
                                         // expected as a plain REMOVED and a plain ADDED, not as
                                         // rename pairs.
                                         fs::rename(out / "arriving", w / "arriving");
                                     },
                                     {{FILE_ACTION_REMOVED, "leaving"}, {FILE_ACTION_ADDED, "arriving"}}},
                          ChangeCase{"SymbolicLinkIsNotFollowed",
                                     kNames,
                                     true,
                                     [](const fs::path& w, const fs::path& out) {
                                         // Made in `before`, so the link's own creation is not
                                         // expected. Only the touch through `out` follows, and it
                                         // must stay silent because the link is not followed.
                                         fs::create_directory_symlink(out, w / "l");
                                     },
                                     [](const fs::path&, const fs::path& out) { touch(out / "x"); },
                                     {}},
                          ChangeCase{"SiblingWithACommonPrefixIsOutside",
                                     kNames | FILE_NOTIFY_CHANGE_SIZE,
                                     true,
                                     [](const fs::path& w, const fs::path&) { fs::create_directory(w.string() + "x"); },
                                     [](const fs::path& w, const fs::path&) {
                                         // The sibling's path is the watched path with "x"
                                         // appended. A test that compared only the string prefix
                                         // would take it as inside the tree, yet all four changes
                                         // must produce nothing.
                                         const fs::path sibling = w.string() + "x";
                                         touch(sibling / "f");
                                         fs::resize_file(sibling / "f", 3);
                                         fs::rename(sibling / "f", sibling / "g");
                                         fs::create_directory(sibling / "d");
                                     },
                                     {}},
                          ChangeCase{"RemovedTreeNamesWhatItHeld",
                                     kNames,
                                     true,
                                     [](const fs::path& w, const fs::path&) {
                                         // A directory with a subdirectory holding a file, so that
                                         // remove_all has entries to remove at three depths.
                                         fs::create_directories(w / "d" / "s");
                                         // The expected removals run deepest first (f, then s,
                                         // then d), which is the order remove_all deletes them in.
                                         touch(w / "d" / "s" / "f");
                                     },
                                     [](const fs::path& w, const fs::path&) { fs::remove_all(w / "d"); },
                                     {{FILE_ACTION_REMOVED, "d/s/f"},
                                      {FILE_ACTION_REMOVED, "d/s"},
                                      {FILE_ACTION_REMOVED, "d"}}},
                          ChangeCase{"WithoutSubtreeOnlyTheTopLevel",
                                     kNames,
                                     false,
                                     [](const fs::path& w, const fs::path&) { fs::create_directory(w / "s"); },
                                     [](const fs::path& w, const fs::path&) {
                                         // With subtree false, the file in s (which existed before
                                         // the watch) and the file in the new d are not reported;
                                         // only the top-level creation of d is.
                                         touch(w / "s" / "x");
                                         fs::create_directory(w / "d");
                                         touch(w / "d" / "y");
                                     },
                                     {{FILE_ACTION_ADDED, "d"}}})),
    BackendAndLabel{});

/// Trees that appear at once are reported entry by entry, each exactly once and parents first.
struct TreeCase
{
    const char* label;
    // Paths below the temp root, each created with create_directories; their parents count as
    // expected entries too.
    std::vector<std::string> directories;
    int filesPerDirectory;
};

class NewTree : public OnEachBackend<TreeCase>
{
};

TEST_P(NewTree, IsReportedCompletelyAndOnce)
{
    const TreeCase& c = param();
    TempDir tmp;
    Watcher watcher(tmp.str(), kNames);
    ASSERT_TRUE(waitUntil([&] { return watcher.status().registrationComplete; }));

    // Every name the tree should produce maps to 1, since each must be reported exactly once.
    std::map<std::string, int> expected;
    for (const std::string& directory : c.directories) {
        fs::create_directories(tmp.path() / directory);
        // Walks up through the parents: "n/a/b/c" marks "n/a/b/c", "n/a/b", "n/a" and "n".
        // Assigning 1 rather than adding merges the overlap between listed directories.
        for (fs::path p = directory; !p.empty(); p = p.parent_path()) {
            expected[p.string()] = 1;
        }
        // Files f0 to f(N-1) go into each listed directory, including those that
        // create_directories already made earlier.
        for (int i = 0; i < c.filesPerDirectory; ++i) {
            const std::string file = directory + "/f" + std::to_string(i);
            touch(tmp.path() / file);
            expected[file] = 1;
        }
    }
    const std::vector<Change> changes = watcher.collectUntilMarker(tmp.str());

    std::map<std::string, int> counted;
    for (const Change& change : changes) {
        // Nothing but additions is allowed, so the first other action stops the test.
        ASSERT_EQ(change.action, FILE_ACTION_ADDED) << change;
        const std::string parent = fs::path(change.name).parent_path().string();
        // Top-level names have an empty parent path. Every other name needs its directory to have
        // been counted already, which enforces parents first.
        EXPECT_TRUE(parent.empty() || counted.count(parent) != 0) << change << " came before its directory";
        // Incrementing instead of assigning lets a repeated record show up as 2 against the
        // expected 1.
        ++counted[change.name];
    }
    // Comparing the two maps catches both missing names and names reported more than once.
    EXPECT_EQ(counted, expected) << describe(changes);
}

INSTANTIATE_TEST_SUITE_P(
    Trees, NewTree,
    ::testing::Combine(::testing::ValuesIn(kEachBackend),
                       ::testing::Values(TreeCase{"DirectoryWith200Files", {"d"}, 200},
                                         TreeCase{"NestedTreeFromOneMkdirP", {"n/a/b/c", "n/a/b", "n/a", "n"}, 50})),
    BackendAndLabel{});

/// A tree that is there before the watch is watched in every folder, on each kind of file system a listing
/// is ended differently on, however many reads the listing of a folder takes.
struct PlaceCase
{
    const char* label;
    const char* base; ///< "" for the tests' usual tmpfs
};

class ExistingTree : public OnEachBackend<PlaceCase>
{
};

TEST_P(ExistingTree, IsWatchedInEveryFolder)
{
    TempDir tmp(param().base);
    // A chain of nested folders, checking that the watch reaches a depth of four.
    std::vector<std::string> folders{"deep/a/b/c"};
    // Each name is a number followed by 200 'n', so that "wide" holds 400 entries of more than 200
    // bytes each.
    for (int i = 0; i < 400; ++i) {
        // Long names, so the listing of "wide" takes several reads of the kernel's records.
        folders.push_back("wide/" + std::to_string(i) + std::string(200, 'n'));
    }
    for (const std::string& folder : folders) {
        tmp.mkdir(folder);
    }
    // The tree is complete before the watcher starts, so every folder has to be found by the
    // watcher's own walk.
    Watcher watcher(tmp.str(), kNames);
    ASSERT_TRUE(waitUntil([&] { return watcher.status().registrationComplete; }));

    std::vector<Change> expected;
    for (const std::string& folder : folders) {
        // One new file in each listed folder and none in intermediate folders such as "deep/a".
        // The expected order is the order of creation.
        touch(tmp.path() / folder / "x");
        expected.push_back({FILE_ACTION_ADDED, folder + "/x"});
    }
    const std::vector<Change> changes = watcher.collectUntilMarker(tmp.str());
    EXPECT_EQ(changes, expected) << describe(changes);
}

INSTANTIATE_TEST_SUITE_P(Places, ExistingTree,
                         ::testing::Combine(::testing::ValuesIn(kEachBackend),
                                            ::testing::Values(PlaceCase{"Tmpfs", ""}, PlaceCase{"Disk", "/var/tmp"})),
                         BackendAndLabel{});

/// Cases that need no row of their own, run on each facility.
struct Plain
{
    // The single row only gives a label for the test name.
    const char* label = "";
};

class EachBackend : public OnEachBackend<Plain>
{
};

// One Plain row, so each TEST_P of this fixture runs once per backend.
INSTANTIATE_TEST_SUITE_P(Backends, EachBackend,
                         ::testing::Combine(::testing::ValuesIn(kEachBackend), ::testing::Values(Plain{"watch"})),
                         BackendAndLabel{});

TEST_P(EachBackend, TreeMovedInIsReportedAndMovedOutIsReleased)
{
    TempDir tmp;
    const fs::path w = tmp.mkdir("w");
    // The tree is built outside the watched folder, with a file at two depths.
    tmp.mkdir("out/t/s/deep");
    touch(tmp.path() / "out/t/x");
    touch(tmp.path() / "out/t/s/deep/z");
    Watcher watcher(w.string(), kNames | FILE_NOTIFY_CHANGE_SIZE);
    ASSERT_TRUE(waitUntil([&] { return watcher.status().registrationComplete; }));

    // One rename brings the whole tree in. Every entry it carries must be reported as added, not
    // only "t".
    fs::rename(tmp.path() / "out/t", w / "t");
    std::vector<Change> arrived = watcher.collectUntilMarker(w.string());
    // Sorted by name, so only the set of records is checked here and not their order. "t/s…" sorts
    // before "t/x" because 's' < 'x'.
    std::sort(arrived.begin(), arrived.end(), [](const Change& l, const Change& r) { return l.name < r.name; });
    const std::vector<Change> expectedArrival{{FILE_ACTION_ADDED, "t"},
                                              {FILE_ACTION_ADDED, "t/s"},
                                              {FILE_ACTION_ADDED, "t/s/deep"},
                                              {FILE_ACTION_ADDED, "t/s/deep/z"},
                                              {FILE_ACTION_ADDED, "t/x"}};
    EXPECT_EQ(arrived, expectedArrival);
    // The directory count is only checked for inotify: 4 is w, t, t/s and t/s/deep.
    const bool countsDirectories = backend() == ChangeBackend::Inotify;
    if (countsDirectories) {
        EXPECT_EQ(watcher.status().watchedDirectories, 4U);
    }

    fs::rename(w / "t", tmp.path() / "gone");
    // Changes made in the tree after it has left must produce no records; only the single REMOVED
    // for "t" is expected.
    fs::resize_file(tmp.path() / "gone/s/deep/z", 5);
    touch(tmp.path() / "gone/s/new");
    const std::vector<Change> left{{FILE_ACTION_REMOVED, "t"}};
    EXPECT_EQ(watcher.collectUntilMarker(w.string()), left);
    if (countsDirectories) {
        // After the move out, only w itself remains watched.
        EXPECT_EQ(watcher.status().watchedDirectories, 1U);
    }
}

TEST_P(EachBackend, NameRecreatedAfterTheListingIsReportedAgain)
{
    TempDir tmp;
    Watcher watcher(tmp.str(), kNames);
    ASSERT_TRUE(waitUntil([&] { return watcher.status().registrationComplete; }));
    tmp.mkdir("d");
    touch(tmp.path() / "d/f");
    // Takes the records for d and d/f and discards them, so the next collection starts after them.
    watcher.collectUntilMarker(tmp.str());
    fs::remove(tmp.path() / "d/f");
    // The same name is removed and made again, and both records are expected. Having reported d/f
    // once must not hide its return.
    touch(tmp.path() / "d/f");
    const std::vector<Change> expected{{FILE_ACTION_REMOVED, "d/f"}, {FILE_ACTION_ADDED, "d/f"}};
    EXPECT_EQ(watcher.collectUntilMarker(tmp.str()), expected);
}

struct NameCase
{
    const char* label;
    std::string name;
};

class UndecodableName : public OnEachBackend<NameCase>
{
};

TEST_P(UndecodableName, ComesBackAsTheExactBytes)
{
    TempDir tmp;
    Watcher watcher(tmp.str(), kNames);
    // The name is a raw byte string passed to the file system unchanged, and the record must carry
    // exactly those bytes.
    touch(tmp.path() / param().name);
    const std::vector<Change> expected{{FILE_ACTION_ADDED, param().name}};
    EXPECT_EQ(watcher.collectUntilMarker(tmp.str()), expected);
}

INSTANTIATE_TEST_SUITE_P(Names, UndecodableName,
                         ::testing::Combine(::testing::ValuesIn(kEachBackend),
                                            ::testing::Values(NameCase{"Latin1", "latin1-caf\xe9"},
                                                              NameCase{"StrayBytes", "stray-\xff\xfe"},
                                                              NameCase{"Surrogate", "surrogate-\xed\xa0\x80"},
                                                              NameCase{"Emoji", "emoji-\xf0\x9f\x98\x80"},
                                                              NameCase{"Truncated", "truncated-\xe2\x82"})),
                         BackendAndLabel{});

} // namespace
} // namespace tervane::test
