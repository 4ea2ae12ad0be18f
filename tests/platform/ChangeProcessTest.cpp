// SPDX-License-Identifier: MIT
// Who made each change, as a reader learns it beside the records, driven through the real kernel.
#include "tests/platform/WatchHarness.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"
#include "tests/support/Wait.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace tervane::test {
namespace {

struct Plain
{
    const char* label = "";
};

class ChangeProcesses : public OnEachBackend<Plain>
{
};

INSTANTIATE_TEST_SUITE_P(Backends, ChangeProcesses,
                         ::testing::Combine(::testing::ValuesIn(kEachBackend), ::testing::Values(Plain{"watch"})),
                         BackendAndLabel{});

// fanotify names the process behind every record, both halves of a rename included, and inotify none; the
// list stays in step with the records over several reads (the test's own end marker comes last).
TEST_P(ChangeProcesses, EachRecordNamesTheProcessThatMadeIt)
{
    TempDir tmp;
    Watcher watcher(tmp.str(), FILE_NOTIFY_CHANGE_FILE_NAME);
    ASSERT_TRUE(waitUntil([&] { return watcher.status().registrationComplete; }));
    const std::string made = (tmp.path() / "made").string();
    const std::string renamed = (tmp.path() / "renamed").string();
    ChildProcess child("tervane-maker", [&] {
        ::close(::open(made.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600));
        ::rename(made.c_str(), renamed.c_str());
    });
    ASSERT_GT(child.pid(), 0);

    const std::vector<Change> expected{
        {FILE_ACTION_ADDED, "made"}, {FILE_ACTION_RENAMED_OLD_NAME, "made"}, {FILE_ACTION_RENAMED_NEW_NAME, "renamed"}};
    ASSERT_EQ(watcher.collectUntilMarker(tmp.str()), expected);
    ASSERT_EQ(watcher.processes.size(), watcher.seen.size());
    const bool tells = backend() == ChangeBackend::Fanotify;
    const ChangeProcess maker =
        tells ? ChangeProcess{static_cast<std::uint32_t>(child.pid()), "tervane-maker"} : ChangeProcess{};
    EXPECT_EQ(std::vector<ChangeProcess>(watcher.processes.begin(), watcher.processes.begin() + 3),
              std::vector<ChangeProcess>(3, maker));
    EXPECT_EQ(watcher.processes[3].id, tells ? static_cast<std::uint32_t>(::getpid()) : 0U);
}

} // namespace
} // namespace tervane::test
