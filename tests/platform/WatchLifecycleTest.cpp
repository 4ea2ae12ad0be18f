// SPDX-License-Identifier: MIT
// Opening, misuse, closing under the engine's threads, and the end of a watch whose directory goes away.
#include "tests/platform/WatchHarness.h"
#include "tests/support/TempDir.h"
#include "tests/support/Wait.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tervane::test {
namespace {

namespace fs = std::filesystem;

// Opens with the same access, share mode and flags as the Watcher constructor; `ec`, when given,
// receives the reason for a failure.
HANDLE openDirectory(const std::string& path, std::error_code* ec = nullptr)
{
    return CreateFileA(path, FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, ec);
}

/// Runs `body` in a forked child and returns its exit status (or -1); the child must not use gtest.
int runInChild(const std::function<int()>& body)
{
    // The child leaves through _exit, which skips destructors, static teardown and atexit
    // handlers, so nothing it inherited from gtest runs twice; this is why `body` must not use
    // gtest.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::_exit(body());
    }
    int status = 0;
    // -1 covers a failed fork, a failed waitpid and a child ended by a signal; otherwise only the
    // low 8 bits of the child's return value come back.
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

// One row of OpenFailure: `label` names the instance through LabelOf, `path` builds the path to
// open from the scratch folder, and `error` is the reason expected in the error code.
struct OpenCase
{
    const char* label;
    std::function<std::string(const TempDir&)> path;
    std::errc error;
};

class OpenFailure : public ::testing::TestWithParam<OpenCase>
{
};

TEST_P(OpenFailure, GivesInvalidHandleAndTheReason)
{
    TempDir tmp;
    std::error_code ec;
    EXPECT_EQ(openDirectory(GetParam().path(tmp), &ec), INVALID_HANDLE_VALUE);
    // The comparison is against make_error_code, so the code must carry the generic category as
    // well as the matching value; the message is printed when it does not.
    EXPECT_EQ(ec, std::make_error_code(GetParam().error)) << ec.message();
}

// With LabelOf the instances are named by label, e.g.
// Paths/OpenFailure.GivesInvalidHandleAndTheReason/RegularFile.
INSTANTIATE_TEST_SUITE_P(
    Paths, OpenFailure,
    ::testing::Values(
        OpenCase{"Missing", [](const TempDir& dir) { return dir.str() + "/missing"; },
                 std::errc::no_such_file_or_directory},
        OpenCase{"RegularFile", [](const TempDir& dir) { return dir.write("f").string(); }, std::errc::not_a_directory},
        OpenCase{"Empty", [](const TempDir&) { return std::string(); }, std::errc::no_such_file_or_directory}),
    LabelOf{});

TEST(OpenFailure, NoAccessGivesPermissionDenied)
{
    TempDir tmp;
    const std::string locked = tmp.mkdir("locked").string();
    // With no permission bits the folder cannot be searched or listed by anyone lacking the
    // override capabilities.
    fs::permissions(locked, fs::perms::none);
    // Returns 0 only for an invalid handle together with permission_denied, and 1 otherwise, so
    // the same check can be reported through a child's exit status.
    const auto attempt = [&] {
        std::error_code ec;
        const HANDLE handle = openDirectory(locked, &ec);
        return handle == INVALID_HANDLE_VALUE && ec == std::errc::permission_denied ? 0 : 1;
    };
    // Non-root runs the check here. Root runs it in a child that drops to uid and gid 65534;
    // setgid must come first, because after setuid the process may no longer change its group, and
    // 2 reports that the drop failed.
    if (::geteuid() != 0) {
        EXPECT_EQ(attempt(), 0);
        return;
    }
    // Root reads everything; an unprivileged child shows what a user meets.
    EXPECT_EQ(runInChild([&] { return ::setgid(65534) == 0 && ::setuid(65534) == 0 ? attempt() : 2; }), 0);
}

// `call` performs one misuse against a freshly armed Watcher and returns the API's success flag,
// which the test expects to be false.
struct MisuseCase
{
    const char* label;
    std::function<bool(Watcher&, const TempDir&)> call;
};

class Misuse : public ::testing::TestWithParam<MisuseCase>
{
};

TEST_P(Misuse, FailsCleanly)
{
    TempDir tmp;
    // Armed means a read is already pending on `dir`, which the SecondReadWhilePending case relies
    // on.
    Watcher watcher(tmp.str());
    ASSERT_TRUE(watcher.armed);
    EXPECT_FALSE(GetParam().call(watcher, tmp));
}

INSTANTIATE_TEST_SUITE_P(
    Calls, Misuse,
    ::testing::Values(
        MisuseCase{"ZeroFilter",
                   [](Watcher&, const TempDir& tmp) {
                       // A fresh handle, so the zero filter is the only thing wrong.
                       const HANDLE dir = openDirectory(tmp.str());
                       // The handle is bound to a port like a real watch, so the zero filter
                       // passed below is the only thing that differs from a valid read.
                       const HANDLE port = CreateIoCompletionPort(dir, 0, kKey, 0);
                       alignas(4) std::array<unsigned char, 4097> buffer{};
                       OVERLAPPED overlapped{};
                       std::error_code ec;
                       // The expected result is false, with the error code set to
                       // invalid_argument.
                       const bool ok =
                           ReadDirectoryChangesW(dir, buffer.data(), buffer.size(), true, 0, nullptr, &overlapped, &ec);
                       EXPECT_EQ(ec, std::errc::invalid_argument);
                       CloseHandle(port);
                       CloseHandle(dir);
                       return ok;
                   }},
        MisuseCase{"SecondReadWhilePending", [](Watcher& w, const TempDir&) { return w.arm(); }},
        MisuseCase{"SecondPortForTheHandle",
                   [](Watcher& w, const TempDir&) { return CreateIoCompletionPort(w.dir, 0, kKey, 0) != 0; }},
        MisuseCase{"ExistingPortArgument",
                   [](Watcher& w, const TempDir&) { return CreateIoCompletionPort(w.dir, w.port, kKey, 0) != 0; }},
        MisuseCase{"ReadOnClosedHandle",
                   [](Watcher& w, const TempDir&) {
                       // After the close, `w.dir` still holds the old value; arming on it must be
                       // refused.
                       CloseHandle(w.dir);
                       return w.arm();
                   }},
        MisuseCase{"CloseTwice",
                   [](Watcher& w, const TempDir&) {
                       // The first close succeeds; the second, on the same value, is the misuse
                       // under test.
                       CloseHandle(w.dir);
                       return CloseHandle(w.dir);
                   }},
        MisuseCase{"PortHandleAsDirectory",
                   [](Watcher& w, const TempDir&) {
                       // A port handle is not a directory handle, so fetching notices through it
                       // must fail.
                       std::vector<WatchNotice> notices;
                       return GetWatchNotices(w.port, notices);
                   }},
        MisuseCase{"WaitOnClosedPort",
                   [](Watcher& w, const TempDir&) {
                       CloseHandle(w.port);
                       // `overlapped` starts out non-null so that the check below proves the
                       // failed wait wrote nullptr into it.
                       OVERLAPPED* overlapped = &w.overlapped;
                       // No deadline is given, so a wait that blocked instead of failing would
                       // hang the test.
                       const bool ok = GetQueuedCompletionStatus(w.port, nullptr, nullptr, &overlapped, INFINITE);
                       EXPECT_EQ(overlapped, nullptr);
                       return ok;
                   }}),
    LabelOf{});

TEST(Lifecycle, ClosingThePortWakesAWaiterWithAFailedWait)
{
    TempDir tmp;
    Watcher watcher(tmp.str());
    // Its wake-up taken, the walk's notice leaves the port empty: the waiter can only be woken by the close.
    ASSERT_NE(watcher.collectUntilNotice(WatchNotice::Kind::RegistrationComplete), std::string::npos);
    // Starting at true means EXPECT_FALSE can pass only if the worker's wait really returned
    // false.
    bool result = true;
    OVERLAPPED* overlapped = &watcher.overlapped;
    std::thread worker(
        [&] { result = GetQueuedCompletionStatus(watcher.port, nullptr, nullptr, &overlapped, INFINITE); });
    // The close races the worker: it may land before the wait starts or while it blocks, and the
    // expectations must hold in both orders.
    CloseHandle(watcher.port);
    worker.join();
    EXPECT_FALSE(result);
    EXPECT_EQ(overlapped, nullptr);
}

TEST(Lifecycle, ClosingTheDirectoryAbortsThePendingReadAndNeverTouchesTheBufferAgain)
{
    TempDir tmp;
    Watcher watcher(tmp.str());
    ASSERT_TRUE(watcher.armed);
    // Closing the directory while the Watcher's read is still outstanding is what aborts that
    // read.
    ASSERT_TRUE(CloseHandle(watcher.dir));
    // `bytes` starts at 1 so that the later check proves the abort's completion wrote zero.
    DWORD bytes = 1;
    ULONG_PTR key = 0;
    OVERLAPPED* overlapped = nullptr;
    // A wake-up for the walk's notice may have been queued first; the abort is the read's own completion.
    while (overlapped == nullptr) {
        // Completions with a null OVERLAPPED are notice wake-ups and are skipped; every
        // completion, of either kind, must carry the key bound at construction.
        ASSERT_TRUE(GetQueuedCompletionStatus(watcher.port, &bytes, &key, &overlapped, kDeadlineMs));
        ASSERT_EQ(key, kKey);
    }
    EXPECT_EQ(bytes, 0U);
    EXPECT_EQ(key, kKey);
    EXPECT_EQ(overlapped, &watcher.overlapped);
    // arm() zero-filled the buffer and nothing has been decoded since, so a single non-zero byte
    // after these 50 writes would mean the aborted read still wrote into it.
    for (int i = 0; i < 50; ++i) {
        tmp.write("after" + std::to_string(i));
    }
    EXPECT_TRUE(std::all_of(watcher.buffer.begin(), watcher.buffer.end(), [](unsigned char b) { return b == 0; }));
}

/// The engine's own shutdown, repeated while files change: the worker waits and re-arms, the main thread
/// posts a wake-up and closes port and directory, possibly while the worker is mid-call on either.
TEST(Lifecycle, EngineShutdownUnderChangesIsSafe)
{
    TempDir tmp;
    std::atomic<bool> writing{true};
    // Rewrites 50 names in a loop until told to stop, so each round's shutdown happens while
    // changes keep arriving.
    std::thread writer([&] {
        for (int i = 0; writing.load(); ++i) {
            tmp.write("f" + std::to_string(i % 50));
        }
    });
    for (int round = 0; round < 100; ++round) {
        Watcher watcher(tmp.str());
        ASSERT_TRUE(watcher.armed);
        std::thread worker([&] {
            for (;;) {
                DWORD bytes = 0;
                ULONG_PTR key = 0;
                OVERLAPPED* overlapped = nullptr;
                // The worker stops on a failed wait, once the port is closed, or on the wake-up
                // posted below, which is the only completion with key 0 and no OVERLAPPED; notice
                // wake-ups carry kKey and keep it looping.
                if (!GetQueuedCompletionStatus(watcher.port, &bytes, &key, &overlapped, INFINITE) ||
                    (overlapped == nullptr && key == 0)) {
                    return;
                }
                // The real engine hands the buffer and the notices to the main thread here; the calls may hit
                // a closed handle. After a wake-up for notices alone the read is still outstanding.
                std::vector<WatchNotice> notices;
                // The result is ignored: by now the directory may already be closed.
                GetWatchNotices(watcher.dir, notices);
                // Only a completed read is re-armed; after a notice wake-up the read is still
                // pending, and arming again would be the SecondReadWhilePending misuse.
                if (overlapped != nullptr) {
                    watcher.arm();
                }
            }
        });
        // Post, close the port, then close the directory, in the engine's own order; join returns
        // only if the worker saw one of its exit conditions.
        PostQueuedCompletionStatus(watcher.port, 0, 0, nullptr);
        CloseHandle(watcher.port);
        CloseHandle(watcher.dir);
        worker.join();
    }
    writing = false;
    writer.join();
}

TEST(Lifecycle, ThousandWatchesLeaveNoDescriptorOrThread)
{
    // The comparison needs every descriptor and thread in the process to be this test's own.
    if (!kProcessCountsAreOurs) {
        GTEST_SKIP() << "ThreadSanitizer runs threads of its own, so the counts do not hold";
    }
    TempDir tmp;
    // The baselines are taken after the scratch folder exists, so only what the watches open is
    // compared.
    const int descriptors = openDescriptorCount();
    const int threads = threadCount();
    for (int i = 0; i < 1000; ++i) {
        // Each Watcher is destroyed at the end of its iteration, closing its port and directory
        // before the next one opens.
        Watcher watcher(tmp.str());
        ASSERT_TRUE(watcher.armed) << "cycle " << i;
    }
    EXPECT_EQ(openDescriptorCount(), descriptors);
    EXPECT_EQ(threadCount(), threads);
}

TEST(Lifecycle, RegisteringATreeLeavesTheWorkingDirectoryAlone)
{
    TempDir tmp;
    // Together with the root these make 5 folders: root, a, a/b, a/b/c and d.
    tmp.mkdir("a/b/c");
    tmp.mkdir("d");
    const fs::path before = fs::current_path();
    Watcher watcher(tmp.str());
    ASSERT_TRUE(waitUntil([&] { return watcher.status().registrationComplete; }));
    EXPECT_EQ(watcher.status().watchedDirectories, 5U);
    EXPECT_EQ(fs::current_path(), before);
}

struct GoneCase
{
    const char* label;
    std::function<void(const fs::path& watched, const fs::path& elsewhere)> act;
};

class WatchedDirectoryGone : public OnEachBackend<GoneCase>
{
};

TEST_P(WatchedDirectoryGone, EndsWithItsNoticeAfterTheRecordsThenRefusesReads)
{
    TempDir tmp;
    // The watch is put on w; the file s/f inside it gives a removal something to report before the
    // end.
    const fs::path watched = tmp.mkdir("w/s");
    tmp.write("w/s/f");
    Watcher watcher((tmp.path() / "w").string());
    // Waiting for registration to complete means the action below runs against a fully registered
    // tree.
    ASSERT_NE(watcher.collectUntilNotice(WatchNotice::Kind::RegistrationComplete), std::string::npos);
    param().act(tmp.path() / "w", tmp.path() / "elsewhere");

    const std::size_t gone = watcher.collectUntilNotice(WatchNotice::Kind::DirectoryGone);
    ASSERT_NE(gone, std::string::npos);
    // The end must be the last notice taken: nothing may be reported after it.
    EXPECT_EQ(gone, watcher.notices.size() - 1) << "nothing after the end";
    const WatchStatus status = watcher.status();
    EXPECT_TRUE(status.directoryGone);
    EXPECT_EQ(status.overflows, 0U);
    // The read outstanding when the watch ended never completes, and no other is taken.
    std::error_code ec;
    // A new read after the end must fail with no_such_file_or_directory rather than wait forever.
    EXPECT_FALSE(ReadDirectoryChangesW(watcher.dir, watcher.buffer.data(), watcher.buffer.size(), true, kAllChanges,
                                       nullptr, &watcher.overlapped, &ec));
    EXPECT_EQ(ec, std::errc::no_such_file_or_directory);
    // Every record came before the notice: a removal reports the tree's contents first.
    if (std::string_view(param().label) == "Removed") {
        // `noticeAt[gone]` equal to the total seen means no record arrived after the notice was
        // taken.
        EXPECT_EQ(watcher.noticeAt[gone], watcher.seen.size());
        EXPECT_NE(std::find(watcher.seen.begin(), watcher.seen.end(), Change{FILE_ACTION_REMOVED, "s/f"}),
                  watcher.seen.end())
            << describe(watcher.seen);
    }
    // Changes in the moved tree must not surface anywhere any more.
    for (const Change& change : watcher.seen) {
        // Only removals may appear: in MovedAway, "late" is created in the moved tree after the
        // move, and reporting it would mean the watch followed the tree.
        EXPECT_NE(change.action, FILE_ACTION_ADDED) << change;
    }
}

// Every backend is combined with each way of making the directory go away; BackendAndLabel names
// the instances.
INSTANTIATE_TEST_SUITE_P(Ways, WatchedDirectoryGone,
                         ::testing::Combine(::testing::ValuesIn(kEachBackend),
                                            ::testing::Values(GoneCase{"Removed",
                                                                       [](const fs::path& w, const fs::path&) {
                                                                           fs::remove_all(w);
                                                                       }},
                                                              GoneCase{
                                                                  "MovedAway",
                                                                  [](const fs::path& w, const fs::path& elsewhere) {
                                                                      fs::rename(w, elsewhere);
                                                                      // Created after the move, so it tests that changes
                                                                      // in the moved tree are no longer reported.
                                                                      std::ofstream(elsewhere / "s" / "late").flush();
                                                                  }})),
                         BackendAndLabel{});

// The rows name changes by the path the watch was given; once it leads elsewhere, the watch has ended.
struct WayCase
{
    const char* label;
    const char* watch; ///< the path given, below the scratch folder: "link" leads to "real/dir"
    // `act` changes names around the watched path; `ends` says whether the watch must end because
    // of it.
    std::function<void(const fs::path& tmp)> act;
    bool ends;
};

class TheWayToTheDirectory : public OnEachBackend<WayCase>
{
};

TEST_P(TheWayToTheDirectory, EndsTheWatchOnlyWhenItLeadsElsewhere)
{
    const WayCase& c = param();
    TempDir tmp;
    tmp.mkdir("real/dir");
    tmp.mkdir("other");
    // The link target is relative, so it resolves against the scratch folder, where the link
    // itself lives.
    fs::create_directory_symlink("real/dir", tmp.path() / "link");
    Watcher watcher((tmp.path() / c.watch).string(), FILE_NOTIFY_CHANGE_FILE_NAME);
    ASSERT_NE(watcher.collectUntilNotice(WatchNotice::Kind::RegistrationComplete), std::string::npos);
    c.act(tmp.path());
    // When the path now leads elsewhere, a DirectoryGone notice is the only thing required.
    if (c.ends) {
        EXPECT_NE(watcher.collectUntilNotice(WatchNotice::Kind::DirectoryGone), std::string::npos);
        return;
    }
    // None of `act`'s changes lie inside real/dir (z is created in real, its parent), so the
    // marker must be the first record seen.
    EXPECT_EQ(watcher.collectUntilMarker((tmp.path() / "real/dir").string()), std::vector<Change>{});
    for (const WatchNotice& notice : watcher.notices) {
        EXPECT_NE(notice.kind, WatchNotice::Kind::DirectoryGone);
    }
}

INSTANTIATE_TEST_SUITE_P(Ways, TheWayToTheDirectory,
                         ::testing::Combine(::testing::ValuesIn(kEachBackend),
                                            ::testing::Values(WayCase{"LinkPointedElsewhere", "link",
                                                                      [](const fs::path& tmp) {
                                                                          // As `ln -sfn` does it: a new link renamed
                                                                          // over the old one.
                                                                          fs::create_directory_symlink(
                                                                              "other", tmp / "link.new");
                                                                          // rename replaces the old link in one step, so the
                                                                          // path never lacks a link, yet it now leads to
                                                                          // other.
                                                                          fs::rename(tmp / "link.new", tmp / "link");
                                                                      },
                                                                      true},
                                                              WayCase{
                                                                  "LinkRemoved", "link",
                                                                  [](const fs::path& tmp) { fs::remove(tmp / "link"); },
                                                                  true},
                                                              WayCase{"FolderOnTheWayRenamed", "real/dir",
                                                                      [](const fs::path& tmp) {
                                                                          // Renaming a folder on the way leaves the path
                                                                          // real/dir leading nowhere, even though the
                                                                          // directory itself still exists under its new name.
                                                                          fs::rename(tmp / "real", tmp / "moved");
                                                                      },
                                                                      true},
                                                              WayCase{"OtherNamesOnTheWayChanging", "link",
                                                                      [](const fs::path& tmp) {
                                                                          // Everything here happens beside or above the
                                                                          // target: no step changes what link or real/dir
                                                                          // leads to, so the watch must stay.
                                                                          std::ofstream(tmp / "x").flush();
                                                                          fs::rename(tmp / "x", tmp / "y");
                                                                          fs::remove(tmp / "y");
                                                                          fs::create_directory_symlink("other",
                                                                                                       tmp / "link2");
                                                                          fs::remove(tmp / "link2");
                                                                          std::ofstream(tmp / "real" / "z").flush();
                                                                          fs::remove(tmp / "real" / "z");
                                                                      },
                                                                      false})),
                         BackendAndLabel{});

} // namespace
} // namespace tervane::test
