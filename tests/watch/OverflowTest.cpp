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

TEST_F(Overflow, FoldersMadeWhileChangesWereLostAreWatchedAfterTheRescan)
{
    burst("x");
    dir.mkdir("lost/deeper");
    dir.write("lost/inside");
    burst("y");
    // Losses go on while the burst lasts, and a rescan may run before the folder is made: wait for the one
    // that finds it.
    ASSERT_TRUE(recorder.pumpUntil([&] {
        return std::any_of(recorder.facts.begin(), recorder.facts.end(), [](const Recorder::Fact& f) {
            const auto* done = std::get_if<RescanComplete>(&f.fact);
            return done != nullptr && done->folders == 3;
        });
    })) << recorder.dump();
    const Recorder::Fact* lost = recorder.first<ChangesLost>();
    ASSERT_NE(lost, nullptr) << "the loss is said";
    const auto found = std::find(recorder.events.begin(), recorder.events.end(), Event{waAdd, "lost"});
    ASSERT_NE(found, recorder.events.end()) << recorder.dump();
    EXPECT_LE(lost->rowsBefore, static_cast<std::size_t>(found - recorder.events.begin()))
        << "what was found comes after the loss was said";

    dir.write("lost/deeper/after");
    ASSERT_TRUE(recorder.waitFor(waAdd, "lost/deeper/after")) << recorder.dump();
    for (const char* name : {"lost", "lost/deeper", "lost/inside"}) {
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

} // namespace
} // namespace tervane::test
