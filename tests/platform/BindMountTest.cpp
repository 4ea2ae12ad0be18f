// SPDX-License-Identifier: MIT
// Bind mounts of the watched file system: a change is reported when it happens in the watched tree, by
// whatever path it was made, and never when it happens outside, whatever path leads there. Mounts need a
// private mount namespace, which ctest gives this binary where it can; elsewhere the cases are skipped.
#include "tests/platform/WatchHarness.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/mount.h>
#include <vector>

namespace tervane::test {
namespace {

namespace fs = std::filesystem;

constexpr DWORD kNames = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME;

/// In a scratch folder with `w/in` and `out`: which folder to bind where, which path to watch, what to do.
struct BindCase
{
    const char* label;
    const char* source; ///< bound ...
    const char* target; ///< ... here (made if missing)
    const char* watch;
    std::function<void(const fs::path& tmp)> act;
    std::vector<Change> expected;
    const char* fileSystem = nullptr; ///< a new file system of this type mounted at target instead
    bool aboutTheWalk = false;        ///< how the walk that registers the tree crosses mounts; a mark has none
};

void touch(const fs::path& path)
{
    std::ofstream(path, std::ios::app).flush();
}

class BindMounts : public OnEachBackend<BindCase>
{
protected:
    void SetUp() override
    {
        OnEachBackend<BindCase>::SetUp();
        if (IsSkipped()) {
            return;
        }
        if (param().aboutTheWalk && !walksFolders(backend())) {
            GTEST_SKIP() << "a file-system mark walks no folders";
        }
        if (std::getenv("TERVANE_PRIVATE_MOUNTS") == nullptr) {
            GTEST_SKIP() << "needs a private mount namespace for bind mounts (run through ctest as root)";
        }
        m_tmp.mkdir("w/in");
        m_tmp.mkdir("out");
        m_target = m_tmp.path() / param().target;
        fs::create_directories(m_target);
        const int mounted =
            param().fileSystem != nullptr
                ? ::mount(param().fileSystem, m_target.c_str(), param().fileSystem, 0, nullptr)
                : ::mount((m_tmp.path() / param().source).c_str(), m_target.c_str(), nullptr, MS_BIND, nullptr);
        if (mounted != 0) {
            GTEST_SKIP() << "cannot bind-mount here: " << std::strerror(errno);
        }
        m_mounted = true;
    }
    void TearDown() override
    {
        if (m_mounted) {
            ::umount2(m_target.c_str(), MNT_DETACH);
        }
        OnEachBackend<BindCase>::TearDown();
    }

    TempDir m_tmp;
    fs::path m_target;
    bool m_mounted = false;
};

TEST_P(BindMounts, ReportExactlyTheChangesInTheTree)
{
    const BindCase& c = param();
    const fs::path watched = m_tmp.path() / c.watch;
    Watcher watcher(watched.string(), kNames);
    ASSERT_TRUE(watcher.armed);
    ASSERT_TRUE(waitUntil([&] { return watcher.status().registrationComplete; }));
    c.act(m_tmp.path());
    EXPECT_EQ(watcher.collectUntilMarker(watched.string()), c.expected);
}

const BindCase kCases[] = {
    {"ChangeMadeThroughAnotherPathToTheTree",
     "w/in",
     "view",
     "w",
     [](const fs::path& tmp) { touch(tmp / "view" / "f"); },
     {{FILE_ACTION_ADDED, "in/f"}}},
    {"OutsideBoundBesideTheTreeWithACommonPrefix",
     "out",
     "wx",
     "w",
     [](const fs::path& tmp) {
         touch(tmp / "wx" / "f");
         touch(tmp / "out" / "g");
     },
     {}},
    {"TreeWatchedThroughABindMount",
     "w",
     "view",
     "view",
     [](const fs::path& tmp) {
         touch(tmp / "w" / "in" / "f");
         touch(tmp / "out" / "g");
         touch(tmp / "view" / "h");
     },
     {{FILE_ACTION_ADDED, "in/f"}, {FILE_ACTION_ADDED, "h"}}},
    // The same file system again inside the tree: watched like the rest of it.
    {"SameFileSystemBoundInsideTheTree",
     "out",
     "w/in/b",
     "w",
     [](const fs::path& tmp) { touch(tmp / "w" / "in" / "b" / "f"); },
     {{FILE_ACTION_ADDED, "in/b/f"}},
     nullptr,
     true},
    // A watch stays on its own file system.
    {"OtherFileSystemInsideTheTree",
     "",
     "w/in/t",
     "w",
     [](const fs::path& tmp) {
         touch(tmp / "w" / "in" / "t" / "f");
         touch(tmp / "w" / "in" / "g");
     },
     {{FILE_ACTION_ADDED, "in/g"}},
     "tmpfs",
     true},
};

INSTANTIATE_TEST_SUITE_P(Mounts, BindMounts,
                         ::testing::Combine(::testing::ValuesIn(kEachBackend), ::testing::ValuesIn(kCases)),
                         BackendAndLabel{});

// A tree bound inside itself (or its parent bound inside it) holds the watched folder under a second path;
// renaming the watched folder still ends the watch, as a rename does without the mount.
class BoundInsideTheTree : public BindMounts
{
};

TEST_P(BoundInsideTheTree, RenamingTheWatchedFolderEndsTheWatch)
{
    const fs::path watched = m_tmp.path() / param().watch;
    Watcher watcher(watched.string(), kNames);
    ASSERT_TRUE(watcher.armed);
    ASSERT_NE(watcher.collectUntilNotice(WatchNotice::Kind::RegistrationComplete), std::string::npos);
    param().act(m_tmp.path());
    EXPECT_NE(watcher.collectUntilNotice(WatchNotice::Kind::DirectoryGone), std::string::npos);
    fs::rename(m_tmp.path() / "moved", watched); // where the mount is let go
}

void moveTheTreeAway(const fs::path& tmp)
{
    fs::rename(tmp / "w", tmp / "moved");
}

INSTANTIATE_TEST_SUITE_P(
    Mounts, BoundInsideTheTree,
    ::testing::Combine(::testing::ValuesIn(kEachBackend),
                       ::testing::Values(BindCase{"TreeBoundInsideItself", "w", "w/in/self", "w", moveTheTreeAway, {}},
                                         BindCase{
                                             "ParentBoundInsideTheTree", ".", "w/in/up", "w", moveTheTreeAway, {}})),
    BackendAndLabel{});

} // namespace
} // namespace tervane::test
