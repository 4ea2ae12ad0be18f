// SPDX-License-Identifier: MIT
// The component on the real kernel and real directories (tmpfs): what a user of the window would see.

#ifndef _WIN32
#include "tests/support/ChildProcess.h"
#include "tests/support/DeepTree.h"

#include <climits>
#include <fcntl.h>
#include <unistd.h>
#endif
#include "tests/support/TempDir.h"
#include "tests/support/Wine.h"
#include "tests/watch/DiskMonitorTestAccess.h"
#include "tests/watch/Recorder.h"
#include "watch/Vasko_DiskMonitor.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

namespace fs = std::filesystem;

namespace tervane::test {

#ifdef _WIN32
// Windows keeps changes between reads in a kernel buffer the size of the first read's, 4097 bytes here; a burst
// of thousands overflows it while the main thread is slow, and that is lost by design.
constexpr const char* kWindowsKeepsOneBuffer =
    "Windows keeps one 4097-byte buffer of changes between reads: a burst while the main thread is slow is lost";
#endif
namespace {

using enum TWatchAction;

/// The component's behaviour does not depend on the kernel facility under it: each case runs on each.
struct Facility
{
    const char* label = "";
};

class Live : public OnEachBackend<Facility>
{
protected:
    void SetUp() override
    {
        OnEachBackend<Facility>::SetUp();
        if (IsSkipped()) {
            return;
        }
        monitor.SetDirectory(dir.str());
        recorder.attach(monitor);
    }
    void start()
    {
        monitor.SetActive(true);
        ASSERT_FALSE(monitor.Health().stall) << recorder.dump();
    }
    // The subtree is registered off the main thread; wait until it is before making changes deep in it.
    void waitRegistered()
    {
        ASSERT_TRUE(recorder.pumpUntil([&] { return monitor.Health().registrationComplete; })) << recorder.dump();
    }

    // For the bursts: a fanotify mark covers the whole file system, and on the shared tmpfs it would also
    // queue every other test's changes, so a burst of theirs could overflow this test's queue.
    const TempDir& watchOwnFileSystem()
    {
        own.emplace(OwnFileSystem{});
        monitor.SetDirectory(own->str());
        return *own;
    }

    TempDir dir;
    std::optional<TempDir> own;
    TQuorvel_DiskMonitor monitor{nullptr};
    Recorder recorder;
};

TEST_P(Live, EachKindOfChangeArrivesWithItsRelativeName)
{
    if (underWine()) {
        GTEST_SKIP() << kWineSkipsFoldersPresentAtStart;
    }
    dir.mkdir("sub");
    start();
    waitRegistered();
    dir.write("a.txt", "1");
    ASSERT_TRUE(recorder.waitFor(waAdd, "a.txt")) << recorder.dump();
    {
        std::ofstream("" + dir.str() + "/a.txt", std::ios::app) << "more";
    }
    ASSERT_TRUE(recorder.waitFor(waModify, "a.txt")) << recorder.dump();
    fs::rename(dir.path() / "a.txt", dir.path() / "b.txt");
    ASSERT_TRUE(recorder.waitFor(waRenameNew, "b.txt")) << recorder.dump();
    dir.write("sub/deep.txt");
    ASSERT_TRUE(recorder.waitFor(waAdd, "sub/deep.txt")) << recorder.dump();
    fs::remove(dir.path() / "b.txt");
    ASSERT_TRUE(recorder.waitFor(waRemove, "b.txt")) << recorder.dump();
    dir.mkdir("newdir");
    ASSERT_TRUE(recorder.waitFor(waAdd, "newdir")) << recorder.dump();

    // The old name comes right before the new one.
    const auto oldAt = std::find(recorder.events.begin(), recorder.events.end(), Event{waRenameOld, "a.txt"});
    ASSERT_NE(oldAt, recorder.events.end()) << recorder.dump();
    EXPECT_EQ(*(oldAt + 1), (Event{waRenameNew, "b.txt"}));
}

TEST_P(Live, WithoutSubtreeOnlyTheDirectoryItself)
{
    dir.mkdir("sub");
    monitor.SetWatchSubtree(false);
    start();
    dir.write("sub/hidden.txt");
    dir.write("top.txt");
    ASSERT_TRUE(recorder.waitFor(waAdd, "top.txt")) << recorder.dump();
    recorder.settle();
    EXPECT_FALSE(recorder.has(waAdd, "sub/hidden.txt")) << recorder.dump();
}

TEST_P(Live, DirectoryCreatedAndFilledAtOnceMissesNothing)
{
    if (underWine()) {
        GTEST_SKIP() << kWineMissesFilesInNewFolders;
    }
    start();
    waitRegistered();
    fs::create_directories(dir.path() / "burst" / "inner");
    for (int i = 0; i < 200; ++i) {
        dir.write("burst/f" + std::to_string(i));
        dir.write("burst/inner/g" + std::to_string(i));
    }
    const auto complete = [&] {
        for (int i = 0; i < 200; ++i) {
            if (!recorder.has(waAdd, "burst/f" + std::to_string(i)) ||
                !recorder.has(waAdd, "burst/inner/g" + std::to_string(i))) {
                return false;
            }
        }
        return true;
    };
    ASSERT_TRUE(recorder.pumpUntil(complete)) << recorder.dump();
    recorder.settle();
    for (int i = 0; i < 200; ++i) {
        ASSERT_EQ(recorder.count(waAdd, "burst/f" + std::to_string(i)), 1u) << "duplicate f" << i;
    }
}

TEST_P(Live, TreeMovedInIsReportedAndMovedOutIsForgotten)
{
    if (underWine()) {
        GTEST_SKIP() << kWineIgnoresInsideOfFoldersMovedIn;
    }
    TempDir outside;
    outside.mkdir("tree/a/b");
    outside.write("tree/a/b/leaf.txt");
    start();
    waitRegistered();

    fs::rename(outside.path() / "tree", dir.path() / "tree");
    ASSERT_TRUE(recorder.waitFor(waAdd, "tree")) << recorder.dump();
    ASSERT_TRUE(recorder.waitFor(waAdd, "tree/a/b/leaf.txt")) << recorder.dump();
    dir.write("tree/a/b/later.txt");
    ASSERT_TRUE(recorder.waitFor(waAdd, "tree/a/b/later.txt")) << recorder.dump();

    fs::rename(dir.path() / "tree", outside.path() / "gone");
    ASSERT_TRUE(recorder.waitFor(waRemove, "tree")) << recorder.dump();
    outside.write("gone/a/b/after-out.txt");
    dir.write("marker");
    ASSERT_TRUE(recorder.waitFor(waAdd, "marker")) << recorder.dump();
    recorder.settle();
    for (const auto& [action, name] : recorder.events) {
        EXPECT_EQ(name.find("after-out"), std::string::npos) << name;
    }
}

TEST_P(Live, RenamedDirectoryChildrenCarryTheNewPath)
{
    if (underWine()) {
        GTEST_SKIP() << kWineKeepsOldNamesBelowRenamedFolders << "; " << kWineSkipsFoldersPresentAtStart;
    }
    dir.mkdir("old/inner");
    start();
    waitRegistered();
    fs::rename(dir.path() / "old", dir.path() / "new");
    ASSERT_TRUE(recorder.waitFor(waRenameNew, "new")) << recorder.dump();
    dir.write("new/inner/child.txt");
    ASSERT_TRUE(recorder.waitFor(waAdd, "new/inner/child.txt")) << recorder.dump();
}

TEST_P(Live, ChangesTooLongForARecordArriveInOrderAndNothingIsLost)
{
#ifdef _WIN32
    GTEST_SKIP() << "Windows discards a batch whose records do not fit the buffer and says so (a read of 0 bytes); "
                    "carrying a change too long for a record is the Linux backend's own";
#endif
    // Nine levels of 240 characters: the path below the watched folder is longer than a record of the
    // 4097-byte buffer can carry.
    std::string deep;
    for (int level = 0; level < 9; ++level) {
        deep += (deep.empty() ? "" : "/") + std::string(240, static_cast<char>('a' + level));
    }
    dir.mkdir(deep);
    start();
    waitRegistered();
    dir.write("before.txt");
    dir.write(deep + "/f.txt");
    fs::rename(dir.path() / deep / "f.txt", dir.path() / deep / "g.txt");
    dir.write("after.txt");
    ASSERT_TRUE(recorder.waitFor(waAdd, "after.txt")) << recorder.dump();
    EXPECT_EQ(recorder.events, (std::vector<Event>{{waAdd, "before.txt"},
                                                   {waAdd, deep + "/f.txt"},
                                                   {waRenameOld, deep + "/f.txt"},
                                                   {waRenameNew, deep + "/g.txt"},
                                                   {waAdd, "after.txt"}}))
        << recorder.dump();
    EXPECT_EQ(recorder.first<ChangesLost>(), nullptr) << "no loss was told: " << recorder.dump();
}

#ifndef _WIN32
TEST_P(Live, TreesDeeperThanAPathCanNameAreWatchedToTheBottom)
{
    // Twenty levels of 240 characters: the lower folders' paths are longer than PATH_MAX, so the tree is made
    // and changed a directory at a time.
    const DeepTree tree(dir.str());
    ASSERT_TRUE(tree.made());
    const std::string& deep = tree.relative();
    const int bottom = tree.bottom();
    ASSERT_GT(dir.str().size() + deep.size(), std::size_t{PATH_MAX});
    // Names and last access only: a read there is a row only if its time is looked up.
    monitor.SetWatchFilter({TWatchFilter::wfFilename, TWatchFilter::wfDirname, TWatchFilter::wfLastAccess});
    start();
    waitRegistered();
    const int here = ::openat(bottom, "here", O_CREAT | O_RDWR | O_CLOEXEC, 0644);
    ASSERT_EQ(::write(here, "x", 1), 1);
    ASSERT_TRUE(recorder.waitFor(waAdd, deep + "/here")) << recorder.dump();
    char byte = 0;
    ASSERT_EQ(::pread(here, &byte, 1, 0), 1); // the first read after a write moves the time (relatime)
    ::close(here);
    ASSERT_TRUE(recorder.waitFor(waModify, deep + "/here")) << recorder.dump();
    // A folder made there is watched in turn.
    ASSERT_EQ(::mkdirat(bottom, "new", 0755), 0);
    ASSERT_TRUE(recorder.waitFor(waAdd, deep + "/new")) << recorder.dump();
    const int made = ::openat(bottom, "new", O_PATH | O_DIRECTORY | O_CLOEXEC);
    ::close(::openat(made, "file", O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
    ASSERT_TRUE(recorder.waitFor(waAdd, deep + "/new/file")) << recorder.dump();
    ::close(made);
    monitor.SetActive(false);
    fs::remove_all(dir.path() / DeepTree::top());
}
#endif

TEST_P(Live, InvalidUtf8NamesArriveAsTheirExactBytes)
{
    start();
    const std::string names[] = {"bad\xff\xfe.bin", "half\xc3", "latin1-\xe9t\xe9", "ok-\xc3\xa9"};
    for (const auto& n : names) {
        dir.write(n);
    }
    for (const auto& n : names) {
        ASSERT_TRUE(recorder.waitFor(waAdd, n)) << recorder.dump();
        EXPECT_TRUE(fs::exists(dir.path() / n)) << "joining the name to the directory names the real file";
    }
}

#ifdef _WIN32
// What Windows does instead of the burst above: a batch lost while the main thread did not serve hand-offs
// is told (a read of 0 bytes), and the watch goes on.
TEST_P(Live, ChangesLostWhileTheMainThreadIsAwayAreToldAndTheWatchGoesOn)
{
    start();
    waitRegistered();
    dir.write("first");
    // The worker now waits in the hand-off of "first" while the kernel's one buffer fills and overflows.
    ASSERT_TRUE(waitUntil([] { return MainThreadQueue::instance().pending() > 0; }));
    for (int i = 0; i < 2000; ++i) {
        createEmptyFile(dir.str() + "\\burst" + std::to_string(i));
    }
    ASSERT_TRUE(recorder.waitForFact<ChangesLost>()) << recorder.dump();
    dir.write("after");
    EXPECT_TRUE(recorder.waitFor(waAdd, "after")) << recorder.dump();
    EXPECT_TRUE(recorder.has(waAdd, "first")) << recorder.dump();
}
#endif

TEST_P(Live, BurstWhileTheMainThreadIsSlowIsDeliveredCompletely)
{
#ifdef _WIN32
    GTEST_SKIP() << kWindowsKeepsOneBuffer;
#endif
    const TempDir& scratch = watchOwnFileSystem();
    start();
    waitRegistered();
    constexpr int kFiles = 20000;
    std::thread writer([&] {
        for (int i = 0; i < kFiles; ++i) {
            const std::string p = scratch.str() + "/n" + std::to_string(i);
            createEmptyFile(p);
        }
    });
    std::set<std::string> seen;
    monitor.SetOnChange([&](TQuorvel_DiskMonitor*, TWatchAction a, std::string name) {
        if (a == waAdd) {
            seen.insert(std::move(name));
        }
    });
    // Serve hand-offs slowly at first, as a main thread busy repainting would.
    for (int i = 0; i < 20; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        CheckSynchronize(std::chrono::milliseconds(1));
    }
    writer.join();
    const bool complete = recorder.pumpUntil([&] { return seen.size() >= kFiles; }, std::chrono::seconds(60));
    EXPECT_TRUE(complete) << seen.size() << " of " << kFiles << " delivered";
    EXPECT_EQ(monitor.Health().changesLost, 0u);
}

TEST_P(Live, RenamesInABurstAreAlwaysOnePair)
{
#ifdef _WIN32
    GTEST_SKIP() << kWindowsKeepsOneBuffer;
#endif
    const TempDir& scratch = watchOwnFileSystem();
    start();
    waitRegistered();
    // A rename's two halves may fall into different reads of the kernel queue; neither may then be taken
    // for a removal or an addition.
    constexpr int kRenames = 20000;
    // The writer keeps at most this many renames ahead of the rows, so a loaded machine never overflows the
    // kernel's queue (16,384 events by default) and every pair can be judged.
    constexpr int kAhead = 1000;
    std::mutex mutex;
    std::condition_variable rowsCame;
    std::size_t rows = 0;
    monitor.SetOnChange([&](TQuorvel_DiskMonitor*, TWatchAction action, std::string name) {
        recorder.events.emplace_back(action, std::move(name));
        std::lock_guard lock(mutex);
        rows = recorder.events.size();
        rowsCame.notify_one();
    });
    std::thread writer([&] {
        for (int i = 0; i < kRenames; ++i) {
            if (i % 100 == 0) {
                std::unique_lock lock(mutex);
                rowsCame.wait(lock, [&] { return rows + 4 * kAhead >= 4 * static_cast<std::size_t>(i); });
            }
            const std::string from = scratch.str() + "/n" + std::to_string(i);
            const std::string to = scratch.str() + "/m" + std::to_string(i);
            createEmptyFile(from);
            std::rename(from.c_str(), to.c_str());
            std::remove(to.c_str());
        }
        scratch.write("end");
    });
    const bool complete = recorder.pumpUntil([&] { return recorder.has(waAdd, "end"); }, std::chrono::seconds(60));
    writer.join();
    ASSERT_TRUE(complete) << recorder.dump();
    ASSERT_EQ(monitor.Health().changesLost, 0U) << "the kernel lost changes; pairs cannot be judged";
    int pairs = 0;
    std::vector<Event> split;
    const auto& e = recorder.events;
    for (std::size_t i = 0; i < e.size(); ++i) {
        const bool old = e[i].first == waRenameOld;
        if (old && i + 1 < e.size() && e[i + 1].first == waRenameNew &&
            e[i + 1].second == "m" + e[i].second.substr(1)) {
            ++pairs;
            ++i;
        } else if (old || e[i].first == waRenameNew || (e[i].first == waRemove && e[i].second[0] == 'n') ||
                   (e[i].first == waAdd && e[i].second[0] == 'm')) {
            split.push_back(e[i]);
        }
    }
    EXPECT_EQ(pairs, kRenames);
    EXPECT_TRUE(split.empty()) << split.size() << " halves out of a pair, first " << actionName(split.front().first)
                               << ' ' << split.front().second;
}

TEST_P(Live, WatchedDirectoryRemovedStaysActiveAndSeesNothingMore)
{
    if (underWine()) {
        GTEST_SKIP() << kWineNeverEndsARemovedWatch;
    }
    TempDir parent;
    const fs::path watched = parent.mkdir("watched");
    monitor.SetDirectory(watched.string());
    start();
    fs::remove_all(watched);
    EXPECT_TRUE(recorder.waitForFact<DirectoryGone>()) << recorder.dump();
    EXPECT_TRUE(monitor.Active());
    fs::create_directory(watched);
    std::ofstream(watched / "new.txt") << "x";
    recorder.settle();
    EXPECT_FALSE(recorder.has(waAdd, "new.txt")) << recorder.dump();
}

TEST_P(Live, DeactivatedWorkerParksAndChangesMeanwhileAreNeverReported)
{
    start();
    dir.write("first");
    ASSERT_TRUE(recorder.waitFor(waAdd, "first")) << recorder.dump();
    monitor.SetActive(false);
    EXPECT_TRUE(recorder.pumpUntil([&] { return DiskMonitorTestAccess::workerParked(monitor); }));
    dir.write("while-off");
    monitor.SetActive(true);
    dir.write("second");
    ASSERT_TRUE(recorder.waitFor(waAdd, "second")) << recorder.dump();
    EXPECT_FALSE(recorder.has(waAdd, "while-off")) << recorder.dump();
}

TEST_P(Live, ThousandActivationCyclesThenStillWatching)
{
    for (int i = 0; i < 1000; ++i) {
        monitor.SetActive(true);
        if (i % 100 == 0) {
            dir.write("c" + std::to_string(i)); // some cycles end with a completion in flight
        }
        CheckSynchronize();
        monitor.SetActive(false);
    }
    start();
    dir.write("last");
    ASSERT_TRUE(recorder.waitFor(waAdd, "last")) << recorder.dump();
}

// A completion handed off but not yet served when the watch moves to another directory must not be
// reported against the new directory, and the new activation keeps working.
TEST_P(Live, PendingHandOffAcrossARestartIsNotMisattributed)
{
    TempDir other;
    start();
    dir.write("from-first-dir");
    ASSERT_TRUE(waitUntil([] { return MainThreadQueue::instance().pending() > 0; }));
    monitor.SetActive(false);
    monitor.SetDirectory(other.str());
    monitor.SetActive(true);
    other.write("from-second-dir");
    ASSERT_TRUE(recorder.waitFor(waAdd, "from-second-dir")) << recorder.dump();
    recorder.settle();
    EXPECT_FALSE(recorder.has(waAdd, "from-first-dir")) << recorder.dump();
}

TEST_P(Live, DestroyWithHandOffPending)
{
    auto doomed = std::make_unique<TQuorvel_DiskMonitor>(nullptr);
    bool called = false;
    doomed->SetOnChange([&](auto*, auto, auto) { called = true; });
    doomed->SetDirectory(dir.str());
    doomed->SetActive(true);
    dir.write("pending");
    ASSERT_TRUE(waitUntil([] { return MainThreadQueue::instance().pending() > 0; }));
    doomed.reset();
    recorder.settle();
    EXPECT_FALSE(called);
}

TEST_P(Live, HandlerExceptionDoesNotStopTheWatch)
{
    monitor.SetOnChange([&](TQuorvel_DiskMonitor*, TWatchAction a, std::string name) {
        if (name == "boom") {
            throw std::runtime_error("handler failed");
        }
        recorder.events.emplace_back(a, name);
    });
    start();
    dir.write("boom");
    bool thrown = false;
    ASSERT_TRUE(waitUntil([&] { return thrown; },
                          [&] {
                              try {
                                  CheckSynchronize(std::chrono::milliseconds(10));
                              } catch (const std::runtime_error&) {
                                  thrown = true;
                              }
                          }));
    dir.write("after");
    EXPECT_TRUE(recorder.waitFor(waAdd, "after")) << recorder.dump();
}

#ifndef _WIN32
// Each change event names who made it while it runs, in step with the records across the hand-off, and
// nobody once it has run; a facility that cannot tell names nobody. (ReadDirectoryChangesW never tells.)
TEST_P(Live, EachChangeNamesTheProcessThatMadeIt)
{
    start();
    waitRegistered();
    const std::string made = dir.str() + "/made";
    const std::string renamed = dir.str() + "/renamed";
    ChildProcess child("tervane-maker", [&] {
        ::close(::open(made.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600));
        ::rename(made.c_str(), renamed.c_str());
    });
    ASSERT_GT(child.pid(), 0);
    ASSERT_TRUE(recorder.waitFor(waRenameNew, "renamed")) << recorder.dump();
    const platform::ChangeProcess maker =
        backend() == platform::ChangeBackend::Fanotify
            ? platform::ChangeProcess{static_cast<std::uint32_t>(child.pid()), "tervane-maker"}
            : platform::ChangeProcess{};
    const std::vector<Event> expected{{waAdd, "made"}, {waRenameOld, "made"}, {waRenameNew, "renamed"}};
    EXPECT_EQ(recorder.events, expected);
    EXPECT_EQ(recorder.processes, std::vector<platform::ChangeProcess>(recorder.events.size(), maker));
    EXPECT_EQ(monitor.changeProcess(), platform::ChangeProcess{});
}
#endif

INSTANTIATE_TEST_SUITE_P(Facilities, Live,
                         ::testing::Combine(::testing::ValuesIn(kEachBackend), ::testing::Values(Facility{"live"})),
                         BackendAndLabel{});

} // namespace
} // namespace tervane::test
