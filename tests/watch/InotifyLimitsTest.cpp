// SPDX-License-Identifier: MIT
// A watch that cannot start because the per-user limit of inotify instances is reached: the facility is
// still there (no "requires NT platform"), and the stall names the setting to raise. Takes every instance
// the user may have for a moment, so it runs alone with the other limit tests.

#include "platform/Platform.h"
#include "tests/support/TempDir.h"
#include "watch/Vasko_DiskMonitor.h"

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>
#include <vector>

namespace tervane::test {
namespace {

TEST(InotifyLimits, InstancesRunningOutIsAWatchThatCannotStartAndSaysWhichLimit)
{
    std::vector<int> held;
    for (int fd = ::inotify_init1(IN_CLOEXEC); fd >= 0; fd = ::inotify_init1(IN_CLOEXEC)) {
        held.push_back(fd);
    }
    const int error = errno;
    TempDir dir;
    TQuorvel_DiskMonitor monitor(nullptr);
    monitor.SetDirectory(dir.str());
    const bool available = platform::ChangeNotificationAvailable();
    monitor.SetActive(true);
    const WatchHealth health = monitor.Health();
    monitor.SetActive(false);
    for (const int fd : held) {
        ::close(fd);
    }
    ASSERT_EQ(error, EMFILE);
    EXPECT_TRUE(available) << "the facility is there, only its limit is reached";
    ASSERT_TRUE(health.stall.has_value());
    EXPECT_NE(health.stall->reason.find("fs.inotify.max_user_instances"), std::string::npos) << health.stall->reason;
}

} // namespace
} // namespace tervane::test
