// SPDX-License-Identifier: MIT
// Health facts from the component on the real kernel: what they say, and that they come in order with the
// rows of the same watch.

#include "tests/support/TempDir.h"
#include "tests/support/Wine.h"
#include "tests/watch/Recorder.h"
#include "watch/Vasko_DiskMonitor.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>

namespace fs = std::filesystem;

namespace tervane::test {
namespace {

using enum TWatchAction;

struct RegistrationCase
{
    const char* label;
    bool subtree;
    std::uint64_t folders; // in the tree below, the directory included
};

void PrintTo(const RegistrationCase& c, std::ostream* out)
{
    *out << c.label;
}

class Registration : public OnEachBackend<RegistrationCase>
{
};

TEST_P(Registration, CompletesOncePerActivationWithTheFoldersWatched)
{
    const RegistrationCase& c = param();
    // A file-system mark walks nothing: it counts the directory alone, or nothing when it covers the subtree.
    // So does Windows' own watch.
    const bool mark = !walksFolders(backend());
    const std::uint64_t folders = !mark ? c.folders : c.subtree ? 0 : 1;
    const std::string facility = facilityName(backend());
    TempDir dir;
    for (const char* sub : {"a/b/c", "a/d", "e"}) {
        dir.mkdir(sub);
    }
    TQuorvel_DiskMonitor monitor(nullptr);
    Recorder recorder;
    recorder.attach(monitor);
    monitor.SetDirectory(dir.str());
    monitor.SetWatchSubtree(c.subtree);
    for (int activation = 0; activation < 2; ++activation) {
        recorder.facts.clear();
        monitor.SetActive(true);
        ASSERT_TRUE(recorder.waitForFact<RegistrationComplete>()) << recorder.dump();
        // A change after the walk is one more handed-off read: nothing about the walk may follow it.
        dir.write("marker" + std::to_string(activation));
        ASSERT_TRUE(recorder.waitFor(waAdd, "marker" + std::to_string(activation))) << recorder.dump();

        const Recorder::Fact* complete = recorder.first<RegistrationComplete>();
        EXPECT_EQ(std::get<RegistrationComplete>(complete->fact), (RegistrationComplete{folders, facility}));
        for (const Recorder::Fact& f : recorder.facts) {
            // Progress, if the walk took long enough to be told at all, only leads up to the end.
            const auto* progress = std::get_if<RegistrationProgress>(&f.fact);
            ASSERT_TRUE(progress != nullptr || &f == complete) << recorder.dump();
            EXPECT_LE(progress != nullptr ? progress->folders : 0, folders);
        }
        EXPECT_TRUE(recorder.facts.back().fact == complete->fact) << recorder.dump();
        EXPECT_TRUE(monitor.Health().registrationComplete);
        EXPECT_EQ(monitor.Health().foldersRegistered, folders);
        EXPECT_EQ(healthSummary(monitor.Health()),
                  (folders == 0   ? std::string("Watching every folder")
                   : folders == 1 ? std::string("Watching 1 folder")
                                  : "Watching " + std::to_string(folders) + " folders") +
                      " with " + facility);
        monitor.SetActive(false);
        EXPECT_EQ(monitor.Health(), WatchHealth{});
    }
}

INSTANTIATE_TEST_SUITE_P(Walks, Registration,
                         ::testing::Combine(::testing::ValuesIn(kEachBackend),
                                            ::testing::Values(RegistrationCase{"Subtree", true, 6},
                                                              RegistrationCase{"DirectoryOnly", false, 1})),
                         BackendAndLabel{});

// The rows of what was removed come first; the watch then ends, told once, with Active still true.
TEST(HealthOrder, DirectoryGoneFollowsTheRowsOfItsRemoval)
{
    TempDir parent;
    const fs::path watched = parent.mkdir("watched");
    parent.mkdir("watched/sub");
    for (const char* name : {"watched/one", "watched/two", "watched/sub/three"}) {
        parent.write(name);
    }
    TQuorvel_DiskMonitor monitor(nullptr);
    Recorder recorder;
    recorder.attach(monitor);
    monitor.SetDirectory(watched.string());
    monitor.SetActive(true);
    ASSERT_TRUE(recorder.waitForFact<RegistrationComplete>()) << recorder.dump();
    if (underWine()) {
        GTEST_SKIP() << kWineNeverEndsARemovedWatch;
    }

    fs::remove_all(watched);
    ASSERT_TRUE(recorder.waitForFact<DirectoryGone>()) << recorder.dump();
    recorder.settle();
    const Recorder::Fact* gone = recorder.first<DirectoryGone>();
    EXPECT_EQ(gone->rowsBefore, recorder.events.size()) << recorder.dump();
    for (const char* name : {"one", "two", "sub/three", "sub"}) {
        EXPECT_TRUE(recorder.has(waRemove, name)) << name << "; " << recorder.dump();
    }
    EXPECT_EQ(&recorder.facts.back(), gone) << recorder.dump();
    EXPECT_TRUE(monitor.Active());
    EXPECT_TRUE(monitor.Health().ended());
    EXPECT_EQ(healthSummary(monitor.Health()), "Not watching: the watched directory is gone (removed or moved away)");
}

TEST(HealthOrder, ADirectoryMovedAwayIsGoneToo)
{
#ifdef _WIN32
    GTEST_SKIP() << "Windows watches the directory through its handle and goes on watching it where it was moved";
#endif
    TempDir parent;
    const fs::path watched = parent.mkdir("watched");
    TQuorvel_DiskMonitor monitor(nullptr);
    Recorder recorder;
    recorder.attach(monitor);
    monitor.SetDirectory(watched.string());
    monitor.SetActive(true);
    ASSERT_TRUE(recorder.waitForFact<RegistrationComplete>()) << recorder.dump();
    parent.write("watched/before");
    ASSERT_TRUE(recorder.waitFor(waAdd, "before")) << recorder.dump();
    fs::rename(watched, parent.path() / "elsewhere");
    ASSERT_TRUE(recorder.waitForFact<DirectoryGone>()) << recorder.dump();
    parent.write("elsewhere/after");
    recorder.settle();
    EXPECT_FALSE(recorder.has(waAdd, "after")) << recorder.dump();
    EXPECT_EQ(recorder.first<DirectoryGone>()->rowsBefore, recorder.events.size()) << recorder.dump();
}

} // namespace
} // namespace tervane::test
