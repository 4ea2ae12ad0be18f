// SPDX-License-Identifier: MIT
// Volume: storms against a slow reader, records split across reads, big trees and the kernel's watch limit.
#include "tests/platform/WatchHarness.h"
#include "tests/support/TempDir.h"
#include "tests/support/Wait.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <linux/capability.h>
#include <map>
#include <optional>
#include <sched.h>
#include <set>
#include <string>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace tervane::test {
namespace {

namespace fs = std::filesystem;

void create(const fs::path& path)
{
    std::ofstream(path).flush();
}

TEST(Capacity, StormBeyondTheKernelQueueReachesASlowReaderComplete)
{
    TempDir tmp;
    Watcher watcher(tmp.str(), FILE_NOTIFY_CHANGE_FILE_NAME);
    ASSERT_TRUE(watcher.armed);
    // More than fs.inotify.max_queued_events (16384 by default) while nobody reads.
    constexpr int kFiles = 20000;
    for (int i = 0; i < kFiles; ++i) {
        create(tmp.path() / ("f" + std::to_string(i)));
    }
    std::set<std::string> names;
    while (names.size() < kFiles) {
        ASSERT_TRUE(watcher.next()) << names.size() << " of " << kFiles << "; " << describe(watcher.seen);
        for (const Change& change : watcher.seen) {
            EXPECT_TRUE(names.insert(change.name).second) << "twice: " << change;
        }
        watcher.seen.clear();
        std::this_thread::sleep_for(std::chrono::microseconds(200)); // a busy main thread
    }
    EXPECT_EQ(watcher.status().overflows, 0U);
}

TEST(Capacity, RecordsThatDoNotFitWaitForTheNextRead)
{
    TempDir tmp;
    Watcher watcher(tmp.str(), FILE_NOTIFY_CHANGE_FILE_NAME);
    // 12 header bytes + 2 * 100 name bytes: 19 records fill 4028 bytes and the 20th does not fit.
    constexpr std::size_t kRecord = 12 + 2 * 100;
    std::vector<Change> expected;
    for (int i = 0; i < 120; ++i) {
        std::string name = std::to_string(1000 + i);
        name.resize(100, 'n');
        create(tmp.path() / name);
        expected.push_back({FILE_ACTION_ADDED, name});
    }
    DWORD largest = 0;
    while (watcher.seen.size() < expected.size()) {
        DWORD bytes = 0;
        ASSERT_TRUE(watcher.next(&bytes)) << describe(watcher.seen);
        largest = std::max(largest, bytes);
    }
    EXPECT_EQ(watcher.seen, expected);
    EXPECT_GT(largest, watcher.buffer.size() - kRecord) << "no read was filled up to its end";
}

TEST(Capacity, LargeTreeRegistersInTheBackgroundWhileChangesFlow)
{
    TempDir tmp;
    for (int i = 0; i < 60; ++i) {
        for (int j = 0; j < 50; ++j) {
            fs::create_directories(tmp.path() / ("d" + std::to_string(i)) / ("e" + std::to_string(j)));
        }
    }
    Watcher watcher(tmp.str(), FILE_NOTIFY_CHANGE_FILE_NAME);
    ASSERT_TRUE(watcher.armed);
    // The root is watched before the first read returns, whatever the crawl is doing.
    create(tmp.path() / "early");
    watcher.collectUntil([](const std::vector<Change>& seen) { return !seen.empty(); });
    EXPECT_EQ(watcher.seen.front(), (Change{FILE_ACTION_ADDED, "early"}));

    ASSERT_TRUE(waitUntil([&] { return watcher.status().registrationComplete; }));
    EXPECT_EQ(watcher.status().watchedDirectories, 1U + 60U + 60U * 50U);
    create(tmp.path() / "d59/e49/late");
    watcher.collectUntil([](const std::vector<Change>& seen) {
        return std::find(seen.begin(), seen.end(), Change{FILE_ACTION_ADDED, "d59/e49/late"}) != seen.end();
    });
}

/// The watches the process's inotify instances hold: the inode each is on, and its mask.
std::map<ino_t, std::uint32_t> inotifyWatches()
{
    std::map<ino_t, std::uint32_t> watches;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        if (fs::read_symlink(entry.path(), ec).string() != "anon_inode:inotify") {
            continue;
        }
        std::ifstream info("/proc/self/fdinfo/" + entry.path().filename().string());
        for (std::string line; std::getline(info, line);) {
            unsigned long inode = 0;
            unsigned int mask = 0;
            if (std::sscanf(line.c_str(), "inotify wd:%*x ino:%lx sdev:%*x mask:%x", &inode, &mask) == 2) {
                watches[static_cast<ino_t>(inode)] = mask;
            }
        }
    }
    return watches;
}

std::set<ino_t> directoryInodes(const fs::path& root)
{
    std::set<ino_t> inodes;
    struct stat st
    {
    };
    if (::stat(root.c_str(), &st) == 0) {
        inodes.insert(st.st_ino);
    }
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_directory() && ::stat(entry.path().c_str(), &st) == 0) {
            inodes.insert(st.st_ino);
        }
    }
    return inodes;
}

// A walk keeps reads out of a folder's watch until the folder and its subfolders are listed, then widens it.
// Folders moved out and back in while it runs are let go and registered afresh, and a widening may then find
// its watch gone and make another. Afterwards every folder must be watched for reads, and nothing else be.
TEST(Capacity, WalkRacingMovesLeavesEveryFolderWatchedForReadsAndNothingElse)
{
    TempDir tmp;
    const fs::path watched = tmp.mkdir("w");
    const fs::path outside = tmp.mkdir("out");
    for (int i = 0; i < 40; ++i) {
        for (int j = 0; j < 10; ++j) {
            for (int k = 0; k < 4; ++k) {
                fs::create_directories(watched / ("m" + std::to_string(i % 4)) / ("d" + std::to_string(i)) /
                                       ("e" + std::to_string(j)) / ("f" + std::to_string(k)));
            }
        }
    }
    std::atomic<bool> walking{true};
    std::thread mover([&] {
        // Whole branches leave and come back while the walk is in them; the last move leaves one out.
        for (int round = 0; round < 400 && (walking || round % 2 == 1); ++round) {
            const std::string branch = "m" + std::to_string(round / 2 % 4);
            if (round % 2 == 0) {
                fs::rename(watched / branch, outside / branch);
            } else {
                fs::rename(outside / branch, watched / branch);
            }
        }
        fs::rename(watched / "m0", outside / "m0");
    });
    Watcher watcher(watched.string(), FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_LAST_ACCESS);
    ASSERT_TRUE(watcher.armed);
    EXPECT_TRUE(waitUntil([&] { return watcher.status().registrationComplete; }));
    walking = false;
    mover.join();
    watcher.collectUntilMarker(watched.string()); // every folder there registered, the moves all read

    const std::map<ino_t, std::uint32_t> watches = inotifyWatches();
    std::size_t unread = 0;
    for (const ino_t inode : directoryInodes(watched)) {
        const auto it = watches.find(inode);
        unread += it == watches.end() || (it->second & IN_ACCESS) == 0 ? 1 : 0;
    }
    EXPECT_EQ(unread, 0U) << "folders not watched for reads";
    std::size_t strays = 0;
    for (const ino_t inode : directoryInodes(outside)) {
        strays += watches.count(inode);
    }
    EXPECT_EQ(strays, 0U) << "watches left on folders moved out";
}

/// Runs `body` in a forked child with its own user namespace, whose inotify limits are its own to lower.
/// Returns the child's exit status, or -1 if such a namespace cannot be made here.
int runInUserNamespace(const std::function<int()>& body)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        const uid_t uid = ::geteuid();
        const gid_t gid = ::getegid();
        if (::unshare(CLONE_NEWUSER) != 0) {
            ::_exit(100);
        }
        std::ofstream("/proc/self/setgroups") << "deny";
        std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
        std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
        ::_exit(body());
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) == 100) {
        return -1;
    }
    return WEXITSTATUS(status);
}

TEST(Capacity, WatchLimitKeepsWhatIsWatchedAndNamesTheLimit)
{
    TempDir tmp;
    for (int i = 0; i < 10; ++i) {
        tmp.mkdir("d" + std::to_string(i));
    }
    // Lowering fs.inotify.max_user_watches itself would starve everybody else on the machine; a user
    // namespace has its own limit on top of the global one.
    const int result = runInUserNamespace([&] {
        if (!(std::ofstream("/proc/sys/user/max_inotify_watches") << "4")) {
            return 101;
        }
        Watcher watcher(tmp.str(), FILE_NOTIFY_CHANGE_FILE_NAME);
        if (!watcher.armed || !waitUntil([&] { return watcher.status().registrationComplete; })) {
            return 1;
        }
        const WatchStatus status = watcher.status();
        if (status.watchedDirectories != 4 || status.unwatchedDirectories != 7 ||
            status.limitName != "fs.inotify.max_user_watches") {
            std::fprintf(stderr, "watched %llu unwatched %llu limit '%s'\n",
                         static_cast<unsigned long long>(status.watchedDirectories),
                         static_cast<unsigned long long>(status.unwatchedDirectories), status.limitName.c_str());
            return 2;
        }
        // What is watched keeps working.
        create(tmp.path() / "still");
        watcher.collectUntil([](const std::vector<Change>& seen) { return !seen.empty(); });
        return watcher.seen.front() == Change{FILE_ACTION_ADDED, "still"} ? 0 : 3;
    });
    if (result == -1 || result == 101) {
        // unshare(CLONE_NEWUSER) wants a single-threaded process: ThreadSanitizer's helper thread rules it out.
        GTEST_SKIP() << "no user namespace with its own inotify limit here (sandbox or sanitizer)";
    }
    EXPECT_EQ(result, 0);
}

/// While it lives, this thread and the threads it starts may not read what file permissions forbid, even
/// as root: the override capabilities leave the effective set (they stay permitted, and come back).
class WithoutPermissionOverride
{
public:
    WithoutPermissionOverride()
    {
        if (::syscall(SYS_capget, &m_header, m_saved.data()) != 0) {
            return;
        }
        auto lowered = m_saved;
        lowered[0].effective &= ~((1U << CAP_DAC_OVERRIDE) | (1U << CAP_DAC_READ_SEARCH));
        m_lowered = ::syscall(SYS_capset, &m_header, lowered.data()) == 0;
    }
    ~WithoutPermissionOverride()
    {
        if (m_lowered) {
            ::syscall(SYS_capset, &m_header, m_saved.data());
        }
    }
    WithoutPermissionOverride(const WithoutPermissionOverride&) = delete;
    WithoutPermissionOverride& operator=(const WithoutPermissionOverride&) = delete;

private:
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    std::array<__user_cap_data_struct, 2> m_saved{};
    bool m_lowered = false;
};

TEST(Capacity, UnreadableFoldersAreCountedWithTheReason)
{
    TempDir tmp;
    tmp.mkdir("open/inner");
    tmp.mkdir("closed/below");
    tmp.mkdir("shut");
    for (const char* closed : {"closed", "shut"}) {
        fs::permissions(tmp.path() / closed, fs::perms::none);
    }
    std::optional<WatchNotice> told;
    {
        const WithoutPermissionOverride lowered;
        Watcher watcher(tmp.str(), FILE_NOTIFY_CHANGE_FILE_NAME);
        ASSERT_TRUE(watcher.armed);
        const std::size_t at = watcher.collectUntilNotice(WatchNotice::Kind::DirectoriesUnreadable);
        if (at != std::string::npos) {
            told = watcher.notices[at];
        }
        EXPECT_TRUE(watcher.status().registrationComplete);
        EXPECT_EQ(watcher.status().watchedDirectories, 3U) << "the directory, open and open/inner";
    }
    for (const char* closed : {"closed", "shut"}) {
        fs::permissions(tmp.path() / closed, fs::perms::owner_all);
    }
    ASSERT_TRUE(told.has_value());
    EXPECT_EQ(told->directories, 2U);
    EXPECT_EQ(told->detail, "Permission denied");
}

} // namespace
} // namespace tervane::test
