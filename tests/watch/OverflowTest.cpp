// SPDX-License-Identifier: MIT
// Real kernel queue overflows and what follows them: the watch says changes were lost, walks the tree again
// and watches the folders made while they were lost; a storm of losses never piles walks up. The kernel's
// queue is made tiny for these watches only (fs.inotify.max_queued_events is read when an instance is made
// and restored at once), so the program runs these tests alone (RUN_SERIAL): a watch made elsewhere in
// that instant would get the tiny queue too.

#include "tests/support/TempDir.h"
#include "tests/watch/Recorder.h"
#include "watch/Vasko_DiskMonitor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace tervane::test {
namespace {

using enum TWatchAction;

constexpr const char* kQueueSetting = "/proc/sys/fs/inotify/max_queued_events";

class Overflow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        monitor.SetDirectory(dir.str());
        monitor.SetWatchFilter(filter());
        recorder.attach(monitor);
        std::ifstream(kQueueSetting) >> m_queue;
        if (m_queue.empty() || !(std::ofstream(kQueueSetting) << "1")) {
            GTEST_SKIP() << "cannot set " << kQueueSetting << " (needs root)";
        }
        monitor.SetActive(true);
        std::ofstream(kQueueSetting) << m_queue;
        ASSERT_FALSE(monitor.Health().stall) << recorder.dump();
        ASSERT_TRUE(recorder.pumpUntil([&] { return monitor.Health().registrationComplete; })) << recorder.dump();
    }
    /// Every kind, so that each file of a burst is several events and the queue surely overflows.
    [[nodiscard]] virtual TWatchFilterSet filter() const { return TWatchFilterSet::all(); }
    void TearDown() override
    {
        if (!m_queue.empty()) {
            std::ofstream(kQueueSetting) << m_queue;
        }
    }

    /// Far more changes than the queue holds, faster than any reader takes them.
    void burst(const std::string& prefix, int files = 500)
    {
        for (int i = 0; i < files; ++i) {
            const std::string path = dir.str() + "/" + prefix + std::to_string(i);
            ::close(::open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
        }
    }
    [[nodiscard]] std::size_t rescans() const
    {
        return static_cast<std::size_t>(
            std::count_if(recorder.facts.begin(), recorder.facts.end(),
                          [](const Recorder::Fact& f) { return std::holds_alternative<RescanComplete>(f.fact); }));
    }

    TempDir dir;
    TQuorvel_DiskMonitor monitor{nullptr};
    Recorder recorder;

private:
    std::string m_queue;
};

/// Names only: with last access asked for, the walk's own listings fill the one-event queue again and keep
/// it overflowing, and a change made after the storm could be lost with them.
class NamesOverflow : public Overflow
{
protected:
    [[nodiscard]] TWatchFilterSet filter() const override
    {
        return {TWatchFilter::wfFilename, TWatchFilter::wfDirname};
    }
};

TEST_F(NamesOverflow, FoldersMadeWhileChangesWereLostAreWatchedAfterTheRescan)
{
    // A tree that arrives whole (moved in) is reported whole, whether its arrival was read or lost. A file
    // made in a folder that was already watched when its creation was lost is lost with the rest, so the
    // folder made step by step below holds no file.
    const TempDir staging;
    staging.mkdir("lost/deeper");
    staging.write("lost/deeper/file");
    staging.write("lost/inside");
    burst("x");
    std::filesystem::rename(staging.path() / "lost", dir.path() / "lost");
    dir.mkdir("made/deeper");
    burst("y");
    // Losses go on while the burst lasts, and a rescan may run before the folders arrive: wait for the one
    // that finds them all.
    ASSERT_TRUE(recorder.pumpUntil([&] {
        return std::any_of(recorder.facts.begin(), recorder.facts.end(), [](const Recorder::Fact& f) {
            const auto* done = std::get_if<RescanComplete>(&f.fact);
            return done != nullptr && done->folders == 5;
        });
    })) << recorder.dump();
    const Recorder::Fact* lost = recorder.first<ChangesLost>();
    ASSERT_NE(lost, nullptr) << "the loss is said";
    const auto found = std::find(recorder.events.begin(), recorder.events.end(), Event{waAdd, "made"});
    ASSERT_NE(found, recorder.events.end()) << recorder.dump();
    EXPECT_LE(lost->rowsBefore, static_cast<std::size_t>(found - recorder.events.begin()))
        << "what was found comes after the loss was said";

    // One at a time: the queue still holds one event.
    for (const char* name : {"lost/deeper/after", "made/deeper/after"}) {
        dir.write(name);
        ASSERT_TRUE(recorder.waitFor(waAdd, name)) << recorder.dump();
    }
    for (const char* name : {"lost", "lost/deeper", "lost/deeper/file", "lost/inside", "made", "made/deeper"}) {
        EXPECT_EQ(recorder.count(waAdd, name), 1U) << name << " is reported once: " << recorder.dump();
    }
}

TEST_F(Overflow, AStormOfLossesNeverPilesRescansUp)
{
    for (int round = 0; round < 10; ++round) {
        const std::uint64_t before = monitor.Health().changesLost;
        burst("r" + std::to_string(round) + "-", 100);
        recorder.pumpUntil([&] { return monitor.Health().changesLost > before; });
    }
    ASSERT_TRUE(recorder.pumpUntil([&] { return rescans() > 0; })) << recorder.dump();
    const std::uint64_t losses = monitor.Health().changesLost;
    ASSERT_GE(losses, 3U) << "the storm did not overflow the queue often enough to tell";
    EXPECT_LT(rescans(), losses) << "one walk covers the losses that come while one runs or waits";
}

// A file-system mark has the same kind of queue, sized when the mark's group is made: the loss is said in
// its place among the rows, and the watch goes on without a walk (the mark covers every folder already).
TEST(FanotifyOverflow, LossIsSaidAndTheWatchGoesOn)
{
    constexpr const char* kMarkQueueSetting = "/proc/sys/fs/fanotify/max_queued_events";
    if (const std::string why = useBackend(platform::ChangeBackend::Fanotify); !why.empty()) {
        GTEST_SKIP() << why;
    }
    TempDir dir;
    TQuorvel_DiskMonitor monitor{nullptr};
    Recorder recorder;
    monitor.SetDirectory(dir.str());
    recorder.attach(monitor);
    std::string queue;
    std::ifstream(kMarkQueueSetting) >> queue;
    if (queue.empty() || !(std::ofstream(kMarkQueueSetting) << "1")) {
        platform::SetChangeBackend(platform::ChangeBackend::Inotify);
        GTEST_SKIP() << "cannot set " << kMarkQueueSetting;
    }
    monitor.SetActive(true);
    std::ofstream(kMarkQueueSetting) << queue;
    platform::SetChangeBackend(platform::ChangeBackend::Inotify);
    ASSERT_FALSE(monitor.Health().stall) << recorder.dump();
    for (int i = 0; i < 500; ++i) {
        const std::string path = dir.str() + "/x" + std::to_string(i);
        ::close(::open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
    }
    ASSERT_TRUE(recorder.pumpUntil([&] { return monitor.Health().changesLost > 0; })) << recorder.dump();
    EXPECT_EQ(monitor.Health().backend, "fanotify");
    // Past the storm, a change gets through the one-event queue; the mark sees the whole file system, so
    // other programs' changes there may take the slot: a new file each time until one is seen.
    int written = 0;
    ASSERT_TRUE(recorder.pumpUntil([&] {
        dir.write("after" + std::to_string(written++));
        return std::any_of(recorder.events.begin(), recorder.events.end(),
                           [](const Event& e) { return e.first == waAdd && e.second.starts_with("after"); });
    })) << recorder.dump();
    EXPECT_EQ(monitor.Health().rescans, 0U);
}

} // namespace
} // namespace tervane::test
