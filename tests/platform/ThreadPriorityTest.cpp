// SPDX-License-Identifier: MIT
// Thread handles and priorities on the real scheduler: each level as the nice value the kernel reports.
// Every case runs on a thread of its own, as a lowered thread cannot be raised again without privilege.
#include "platform/Platform.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace tervane::platform {
namespace {

// Clearing errno lets a caller tell a real nice value of -1 from a failure, since getpriority
// returns -1 for both. On Linux, PRIO_PROCESS with a thread id reads that one thread's nice value.
int niceOfThisThread()
{
    errno = 0;
    return ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
}

template <typename Body> void onFreshThread(Body body)
{
    // The body runs to completion and is joined, so a lowered priority ends with this thread. A
    // failed ASSERT inside the body returns only from the lambda.
    std::thread thread(body);
    thread.join();
}

TEST(ThreadPriority, EachLowerLevelIsItsNiceValue)
{
    onFreshThread([] {
        // The handle is opened from this thread's own id, so each level set below lands on the
        // thread being measured.
        const HANDLE self = OpenThread(THREAD_SET_INFORMATION, false, GetCurrentThreadId());
        ASSERT_NE(self, 0u);
        ASSERT_EQ(niceOfThisThread(), 0) << "the test must start at normal priority";
        // In falling order: lowering never needs privilege.
        for (const auto& [level, nice] :
             {std::pair{THREAD_PRIORITY_NORMAL, 0}, std::pair{THREAD_PRIORITY_BELOW_NORMAL, 5},
              std::pair{THREAD_PRIORITY_LOWEST, 10}, std::pair{THREAD_PRIORITY_IDLE, 19}}) {
            std::error_code ec;
            // Each level maps to one nice value: normal 0, below normal 5, lowest 10 and idle 19.
            EXPECT_TRUE(SetThreadPriority(self, level, &ec)) << level << ": " << ec.message();
            EXPECT_EQ(niceOfThisThread(), nice) << level;
        }
        EXPECT_TRUE(CloseHandle(self));
    });
}

TEST(ThreadPriority, ARaiseIsMadeOrRefusedAndReported)
{
    onFreshThread([] {
        const HANDLE self = OpenThread(THREAD_SET_INFORMATION, false, GetCurrentThreadId());
        // Lowering to nice 10 first gives a known value that a refused raise to -20 must leave in
        // place.
        ASSERT_TRUE(SetThreadPriority(self, THREAD_PRIORITY_LOWEST));
        std::error_code ec;
        if (SetThreadPriority(self, THREAD_PRIORITY_TIME_CRITICAL, &ec)) {
            EXPECT_EQ(niceOfThisThread(), -20); // a privileged run
        } else {
            // An unprivileged run may be refused with either code, so both are accepted.
            EXPECT_TRUE(ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted) << ec.message();
            EXPECT_EQ(niceOfThisThread(), 10) << "a refused raise must leave the thread where it was";
        }
        CloseHandle(self);
    });
}

TEST(ThreadPriority, ALevelWindowsDoesNotKnowIsRefused)
{
    onFreshThread([] {
        const HANDLE self = OpenThread(THREAD_SET_INFORMATION, false, GetCurrentThreadId());
        std::error_code ec;
        // 3 matches none of the Win32 levels, so the call must fail with invalid_argument and
        // leave the nice value at 0.
        EXPECT_FALSE(SetThreadPriority(self, 3, &ec));
        EXPECT_EQ(ec, std::errc::invalid_argument);
        EXPECT_EQ(niceOfThisThread(), 0);
        CloseHandle(self);
    });
}

TEST(ThreadPriority, ReachesAnotherThreadByItsHandleUntilClosed)
{
    // id, step and niceSeen are shared by both threads and touched only under mutex. id stays 0
    // until the other thread publishes its own.
    DWORD id = 0;
    HANDLE other = 0;
    int niceSeen = 0;
    std::mutex mutex;
    std::condition_variable changed;
    enum class Step
    {
        Started,
        Set,
        Done
    } step = Step::Started;
    std::thread thread([&] {
        std::unique_lock lock(mutex);
        id = GetCurrentThreadId();
        changed.notify_all();
        // Waiting here keeps the thread alive, so its id still names a running thread when the
        // main thread opens it and sets its level.
        changed.wait(lock, [&] { return step == Step::Set; });
        niceSeen = niceOfThisThread();
        step = Step::Done;
        changed.notify_all();
    });
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return id != 0; });
        // The handle comes from another thread's id, so the level set next must reach a thread
        // other than the caller.
        other = OpenThread(THREAD_SET_INFORMATION, false, id);
        EXPECT_NE(other, 0u);
        EXPECT_TRUE(SetThreadPriority(other, THREAD_PRIORITY_BELOW_NORMAL));
        step = Step::Set;
        changed.notify_all();
        changed.wait(lock, [&] { return step == Step::Done; });
    }
    thread.join();
    // The other thread read its own nice value, and below normal gives 5.
    EXPECT_EQ(niceSeen, 5);
    EXPECT_TRUE(CloseHandle(other));
    std::error_code ec;
    // Once closed, the handle no longer reaches the thread and gives bad_file_descriptor.
    EXPECT_FALSE(SetThreadPriority(other, THREAD_PRIORITY_LOWEST, &ec));
    EXPECT_EQ(ec, std::errc::bad_file_descriptor);
}

TEST(ThreadPriority, OpenThreadNeedsARunningThread)
{
    std::error_code ec;
    // Id 0 names no running thread, so OpenThread returns 0 with no_such_process.
    EXPECT_EQ(OpenThread(THREAD_SET_INFORMATION, false, 0, &ec), 0u);
    EXPECT_EQ(ec, std::errc::no_such_process);
}

} // namespace
} // namespace tervane::platform
