// SPDX-License-Identifier: MIT
// The component's properties, the guard, activation outcomes (Watching and the silent Stalled state),
// design mode, and that nothing is left behind when a component goes.

#include "base/Exception.h"
#include "tests/support/TempDir.h"
#include "tests/watch/DiskMonitorTestAccess.h"
#include "tests/watch/Recorder.h"
#include "watch/Vasko_DiskMonitor.h"

#include <gtest/gtest.h>

#include <functional>

namespace tervane::test {
namespace {

using enum TWatchAction;
using enum TWatchFilter;

#ifdef _WIN32
// The platform's filesystem root, expected as the default Directory.
constexpr std::string_view kDefaultDirectory = "c:\\";
#else
constexpr std::string_view kDefaultDirectory = "/";
#endif

// A freshly built component is inactive, watches the subtree, has filter and action bytes 255 and
// 31, no handlers and a default health. Constructing it opens no handles.
TEST(Component, Defaults)
{
    TQuorvel_DiskMonitor m(nullptr);
    EXPECT_FALSE(m.Active());
    EXPECT_EQ(m.Directory(), kDefaultDirectory);
    EXPECT_TRUE(m.WatchSubtree());
    EXPECT_EQ(m.WatchFilter().toByte(), 255);
    EXPECT_EQ(m.WatchAction().toByte(), 31);
    EXPECT_EQ(m.UserComment(), "");
    EXPECT_FALSE(m.OnChange());
    EXPECT_FALSE(m.OnHealth());
    EXPECT_EQ(m.Health(), WatchHealth{});
    EXPECT_EQ(Handles::open(), Handles{});
}

// Each row pairs a filter set with the notification mask it must produce. Security maps to 0x100,
// skipping 0x080, so the mask is not simply the bit position. The set's byte is printed on failure
// to name the row.
TEST(Component, NotifyFilterMask)
{
    struct Row
    {
        TWatchFilterSet set;
        platform::DWORD mask;
    };
    const Row rows[] = {
        {{}, 0x000},
        {{wfFilename}, 0x001},
        {{wfCreation}, 0x040},
        {{wfSecurity}, 0x100}, // not 0x080
        {{wfFilename, wfDirname, wfLastWrite}, 0x013},
        {TWatchFilterSet::all(), 0x17F},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(TQuorvel_DiskMonitor::NotifyFilterFor(r.set), r.mask) << int(r.set.toByte());
    }
}

// A test name plus an assignment that writes back the value already stored.
struct Guarded
{
    const char* name;
    std::function<void(TQuorvel_DiskMonitor&)> assign;
};

class Guard : public ::testing::TestWithParam<Guarded>
{
};

// Refused while Active reads true, even when the value is the one already stored; Stalled counts too.
TEST_P(Guard, RefusedWhileActiveEvenForTheStoredValue)
{
    // The second target is missing, so activation stalls. A stalled component must refuse the
    // assignment just as a watching one does. The throw must leave Directory unchanged, and once
    // inactive the same assignment must pass.
    TempDir dir;
    for (const std::string& target : {dir.str(), dir.str() + "/missing"}) {
        TQuorvel_DiskMonitor m(nullptr);
        m.SetDirectory(target);
        m.SetActive(true);
        try {
            GetParam().assign(m);
            ADD_FAILURE() << "assignment accepted while active on " << target;
        } catch (const Exception& e) {
            EXPECT_STREQ(e.what(), "Cannot change property if component is active.");
        }
        EXPECT_EQ(m.Directory(), target);
        m.SetActive(false);
        EXPECT_NO_THROW(GetParam().assign(m));
    }
}

// One instance per guarded property, named by its name field.
INSTANTIATE_TEST_SUITE_P(Properties, Guard,
                         ::testing::Values(Guarded{"Directory", [](auto& m) { m.SetDirectory(m.Directory()); }},
                                           Guarded{"WatchSubtree",
                                                   [](auto& m) { m.SetWatchSubtree(m.WatchSubtree()); }},
                                           Guarded{"WatchFilter", [](auto& m) { m.SetWatchFilter(m.WatchFilter()); }},
                                           Guarded{"WatchAction", [](auto& m) { m.SetWatchAction(m.WatchAction()); }}),
                         [](const auto& p) { return std::string(p.param.name); });

// UserComment and the OnChange handler stay settable while active without throwing.
TEST(Component, UnguardedPropertiesChangeWhileActive)
{
    TempDir dir;
    TQuorvel_DiskMonitor m(nullptr);
    m.SetDirectory(dir.str());
    m.SetActive(true);
    m.SetUserComment("note");
    Recorder r;
    r.attach(m);
    EXPECT_EQ(m.UserComment(), "note");
    EXPECT_TRUE(m.OnChange());
}

// SetActive(false) on a component that was never activated does nothing. A second SetActive(true)
// opens no more handles than the first, and a second false finds nothing left to release.
TEST(Component, ActiveTwiceAndFalseOnNeverActivated)
{
    TempDir dir;
    TQuorvel_DiskMonitor m(nullptr);
    m.SetActive(false);
    EXPECT_FALSE(m.Active());
    m.SetDirectory(dir.str());
    m.SetActive(true);
    m.SetActive(true);
    EXPECT_EQ(Handles::open(), (Handles{1, 1}));
    m.SetActive(false);
    m.SetActive(false);
    EXPECT_EQ(Handles::open(), Handles{});
}

// setup changes one setting so that activation stalls at step. held is the handle count expected
// while stalled.
struct StallCase
{
    const char* name;
    std::function<void(TQuorvel_DiskMonitor&, const TempDir&)> setup;
    StallStep step;
    Handles held;
};

// A file given as Directory stalls at different steps per platform. Elsewhere than Windows the
// open itself fails and nothing is held.
struct FileStall
{
    StallStep step;
    Handles held;
};
#ifdef _WIN32
// Windows opens a file as readily as a directory with these flags; it is the read that it refuses.
const FileStall kFileStall{StallStep::ReadRefused, Handles{1, 1}};
#else
const FileStall kFileStall{StallStep::CannotOpen, Handles{}};
#endif

class Stall : public ::testing::TestWithParam<StallCase>
{
};

// Nothing is raised and Active reads true; the only word of it is the stall fact, told from SetActive.
TEST_P(Stall, ActiveTrueWithTheHandlesObtainedToldAsAFactThenRecovers)
{
    // The test expects one Stalled fact with a non-empty reason, matching Health().stall, and
    // exactly the expected handles. The guard still refuses changes. A write produces no event
    // within 100 ms and no second fact, and the worker parks.
    const StallCase& c = GetParam();
    TempDir dir;
    TQuorvel_DiskMonitor m(nullptr);
    Recorder r;
    r.attach(m);
    std::vector<HealthFact> facts;
    m.SetOnHealth([&](TQuorvel_DiskMonitor*, const HealthFact& fact) { facts.push_back(fact); });
    m.SetDirectory(dir.str());
    c.setup(m, dir);
    EXPECT_NO_THROW(m.SetActive(true));
    EXPECT_TRUE(m.Active());
    ASSERT_EQ(facts.size(), 1U);
    const auto* stalled = std::get_if<Stalled>(&facts.front());
    ASSERT_NE(stalled, nullptr);
    EXPECT_EQ(stalled->step, c.step);
    EXPECT_FALSE(stalled->reason.empty());
    EXPECT_EQ(m.Health().stall, *stalled);
    EXPECT_EQ(Handles::open(), c.held);
    EXPECT_THROW(m.SetDirectory(dir.str()), Exception);
    dir.write("ignored.txt", "x");
    r.settle(std::chrono::milliseconds(100));
    EXPECT_TRUE(r.events.empty()) << r.dump();
    EXPECT_EQ(facts.size(), 1U);
    EXPECT_TRUE(waitUntil([&] { return DiskMonitorTestAccess::workerParked(m); }));

    // Back to Inactive releases what was held and forgets the stall; a usable setting then watches again.
    m.SetActive(false);
    EXPECT_EQ(Handles::open(), Handles{});
    EXPECT_EQ(m.Health(), WatchHealth{});
    // Restores the directory and filter that the setup may have changed, so every row can watch
    // again.
    m.SetDirectory(dir.str());
    m.SetWatchFilter(TWatchFilterSet::all());
    m.SetActive(true);
    EXPECT_FALSE(m.Health().stall);
    dir.write("seen.txt", "x");
    EXPECT_TRUE(r.waitFor(waAdd, "seen.txt")) << r.dump();
}

INSTANTIATE_TEST_SUITE_P(
    Activation, Stall,
    ::testing::Values(
        StallCase{"MissingDirectory", [](auto& m, auto& d) { m.SetDirectory(d.str() + "/nope"); },
                  StallStep::CannotOpen, Handles{}},
        StallCase{"EmptyDirectoryString", [](auto& m, auto&) { m.SetDirectory(""); }, StallStep::CannotOpen, Handles{}},
        StallCase{"AFileNotADirectory", [](auto& m, auto& d) { m.SetDirectory(d.write("file").string()); },
                  kFileStall.step, kFileStall.held},
        StallCase{"EmptyFilter", [](auto& m, auto&) { m.SetWatchFilter({}); }, StallStep::NoNotifyKind, Handles{1, 1}}),
    [](const auto& p) { return std::string(p.param.name); });

// Five rounds alternate two kinds of stall, each followed by deactivation. A normal activation
// afterwards must still report an added file, so failed activations leave nothing in the way.
TEST(Component, RecoversAfterManyFailedActivations)
{
    TempDir dir;
    TQuorvel_DiskMonitor m(nullptr);
    Recorder r;
    r.attach(m);
    for (int i = 0; i < 5; ++i) {
        m.SetDirectory(dir.str() + "/missing");
        m.SetActive(true);
        m.SetActive(false);
        m.SetDirectory(dir.str());
        m.SetWatchFilter({});
        m.SetActive(true);
        m.SetActive(false);
        m.SetWatchFilter(TWatchFilterSet::all());
    }
    m.SetActive(true);
    dir.write("after.txt");
    EXPECT_TRUE(r.waitFor(waAdd, "after.txt")) << r.dump();
}

// In design mode Active reads true but no handles open. The guard still applies until Active is
// false.
TEST(Component, DesignModeRecordsActiveAndOpensNothing)
{
    TempDir dir;
    TQuorvel_DiskMonitor m(nullptr);
    m.SetDesigning(true);
    m.SetDirectory(dir.str());
    m.SetActive(true);
    EXPECT_TRUE(m.Active());
    EXPECT_EQ(Handles::open(), Handles{});
    EXPECT_THROW(m.SetWatchSubtree(false), Exception);
    m.SetActive(false);
    EXPECT_NO_THROW(m.SetWatchSubtree(false));
}

// Destroying components, active or never activated, leaves no worker thread and no descriptor behind.
TEST(Component, DestructionLeavesNothingBehind)
{
    // Process-wide thread and descriptor counts are compared, so other threads in the process
    // would make them meaningless.
    if (!kProcessCountsAreOurs) {
        GTEST_SKIP() << "the process runs threads of its own (ThreadSanitizer's, Windows' thread pool), so the "
                        "counts do not hold";
    }
    TempDir dir;
    // Waits before taking the baseline, so threads still ending from earlier tests do not skew it.
    WaitForThreads();
    const int fds = openDescriptorCount();
    const int threads = threadCount();
    // Each round builds an idle, an active and a stalled component. All three are destroyed at the
    // end of the round, the active one with a write just made.
    for (int round = 0; round < 20; ++round) {
        TQuorvel_DiskMonitor idle(nullptr);
        TQuorvel_DiskMonitor active(nullptr);
        TQuorvel_DiskMonitor stalled(nullptr);
        active.SetDirectory(dir.str());
        active.SetActive(true);
        stalled.SetDirectory(dir.str() + "/missing");
        stalled.SetActive(true);
        dir.write("f" + std::to_string(round));
    }
    // Polls until no worker is live, calling CheckSynchronize for 5 ms between polls. Then thread
    // and descriptor counts must match the baseline.
    EXPECT_TRUE(
        waitUntil([] { return liveThreadCount() == 0; }, [] { CheckSynchronize(std::chrono::milliseconds(5)); }))
        << liveThreadCount() << " workers still live";
    WaitForThreads();
    EXPECT_EQ(threadCount(), threads);
    EXPECT_EQ(openDescriptorCount(), fds);
}

} // namespace
} // namespace tervane::test
