// SPDX-License-Identifier: MIT
// Handle values come back once closed, as on Win32. The watch worker takes its port's value and then waits
// on it; these tests hold it in between, close and reopen so that the value comes back for another port,
// and show that no watch goes silent and no completion goes astray.

#include "platform/linux/CompletionPort.h"
#include "platform/linux/HandleTable.h"
#include "tests/platform/WatchHarness.h"
#include "tests/support/TempDir.h"
#include "tests/support/Wait.h"
#include "tests/watch/DiskMonitorTestAccess.h"
#include "tests/watch/Recorder.h"
#include "watch/Vasko_DiskMonitor.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace tervane::test {
namespace {

using platform::CompletionPort;
using platform::HandleTable;

/// While it lives, closed handle values are handed out again, the most recently closed first.
class Recycling
{
public:
    Recycling() { HandleTable::instance().setRecycling(true); }
    Recycling(const Recycling&) = delete;
    Recycling& operator=(const Recycling&) = delete;
    ~Recycling() { HandleTable::instance().setRecycling(false); }
};

/// Holds the first lookup of a completion port made by a thread other than the test's until told to let go.
/// Only the watch worker looks ports up on its own, and the first port it looks up is its own, for its wait.
class WorkerHold
{
public:
    WorkerHold()
    {
        HandleTable::instance().setLookupHook([state = m_state](HANDLE value) { state->lookup(value); });
    }
    WorkerHold(const WorkerHold&) = delete;
    WorkerHold& operator=(const WorkerHold&) = delete;
    ~WorkerHold()
    {
        letGo();
        HandleTable::instance().setLookupHook({});
    }

    /// The value the worker was about to wait on, once it is held there.
    std::optional<HANDLE> held() { return m_state->held(); }
    void letGo() { m_state->letGo(); }

private:
    struct State
    {
        const std::thread::id test = std::this_thread::get_id();
        std::mutex mutex;
        std::condition_variable changed;
        std::optional<HANDLE> value;
        bool go = false;

        void lookup(HANDLE handle)
        {
            if (std::this_thread::get_id() == test || !isPort(handle)) {
                return;
            }
            std::unique_lock lock(mutex);
            if (value) {
                return;
            }
            value = handle;
            changed.notify_all();
            // The deadline only keeps a failed test from hanging; the test lets go long before.
            changed.wait_for(lock, kDefaultDeadline, [this] { return go; });
        }
        static bool isPort(HANDLE handle)
        {
            // Asking the table runs this hook again, on this thread: that inner lookup is not held.
            thread_local bool asking = false;
            if (asking) {
                return false;
            }
            asking = true;
            const bool port = HandleTable::instance().findAs<CompletionPort>(handle) != nullptr;
            asking = false;
            return port;
        }
        std::optional<HANDLE> held()
        {
            std::unique_lock lock(mutex);
            changed.wait_for(lock, kDefaultDeadline, [this] { return value.has_value(); });
            return value;
        }
        void letGo()
        {
            std::lock_guard lock(mutex);
            go = true;
            changed.notify_all();
        }
    };

    std::shared_ptr<State> m_state = std::make_shared<State>();
};

class HandleReuse : public ::testing::Test
{
protected:
    void SetUp() override
    {
        monitor.SetDirectory(dir.str());
        recorder.attach(monitor);
    }

    HandleTable& table = HandleTable::instance();
    Recycling recycling;
    TempDir dir;
    TQuorvel_DiskMonitor monitor{nullptr};
    Recorder recorder;
    WorkerHold hold; // last, so the worker is let go before anything else ends
};

TEST_F(HandleReuse, NewActivationWhosePortTakesTheOldValueIsNotSilent)
{
    monitor.SetActive(true);
    const std::optional<HANDLE> value = hold.held();
    ASSERT_TRUE(value) << "the worker never went to wait";
    const auto before = table.findAs<CompletionPort>(*value);
    ASSERT_TRUE(before) << "the worker was held before something other than its wait";

    monitor.SetActive(false);
    monitor.SetActive(true);
    ASSERT_FALSE(monitor.Health().stall) << "the new activation did not start";
    const auto after = table.findAs<CompletionPort>(*value);
    ASSERT_TRUE(after != nullptr && after != before) << "the new activation's port did not take the old value";

    hold.letGo();
    dir.write("after-reuse");
    EXPECT_TRUE(recorder.waitFor(TWatchAction::waAdd, "after-reuse")) << recorder.dump();
    dir.write("and-after-that");
    EXPECT_TRUE(recorder.waitFor(TWatchAction::waAdd, "and-after-that")) << recorder.dump();
}

TEST_F(HandleReuse, AnotherOwnersCompletionOnTheOldValueReachesItsOwner)
{
    monitor.SetActive(true);
    const std::optional<HANDLE> value = hold.held();
    ASSERT_TRUE(value) << "the worker never went to wait";
    monitor.SetActive(false);

    TempDir otherDir;
    Watcher other(otherDir.str()); // its directory and port take the values just closed
    ASSERT_TRUE(other.armed);
    ASSERT_EQ(other.port, *value) << "the other port did not take the old value";

    hold.letGo();
    otherDir.write("for-the-owner");
    // The worker now waits on the other port; it parks only once it has taken a completion from it.
    ASSERT_TRUE(recorder.pumpUntil([&] { return DiskMonitorTestAccess::workerParked(monitor); }));
    // The owner's own wake-ups for notices (its walk ending) may come first, and must reach it too.
    while (other.seen.empty()) {
        ASSERT_TRUE(other.next()) << "the owner never got its completion";
    }
    EXPECT_EQ(other.seen, (std::vector<Change>{{FILE_ACTION_ADDED, "for-the-owner"}})) << describe(other.seen);
    EXPECT_TRUE(recorder.events.empty()) << recorder.dump();
}

} // namespace
} // namespace tervane::test
