// SPDX-License-Identifier: MIT
// The thread facility: suspended start, park and release, termination, free-on-terminate, the
// synchronous hand-off with its revocation, and a process that leaves through exit() with workers running.

#include "tests/support/Wait.h"
#include "watch/MainThreadQueue.h"
#include "watch/TThread.h"
#include "watch/Vasko_DiskMonitor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>
#include <variant>

#ifndef _WIN32
#include <sys/resource.h>
#endif

namespace tervane::test {
namespace {

// A thread that parks after each round and hands one call per round to the main thread.
class Probe : public TThread
{
public:
    struct Shared
    {
        std::atomic<int> rounds{0};
        std::atomic<int> handOffsRun{0};
        std::atomic<int> revoked{0};
        std::atomic<bool> destroyed{false};
        std::atomic<bool> holdRounds{false}; ///< each round waits for this to clear before it parks
    };
    Probe(std::shared_ptr<Shared> shared, bool handOff) : TThread(true), m_shared(std::move(shared)), m_handOff(handOff)
    {
        SetFreeOnTerminate(true);
    }
    ~Probe() override { m_shared->destroyed = true; }
    using TThread::Parked;

protected:
    void Execute() override
    {
        while (!Terminated()) {
            ++m_shared->rounds;
            while (m_shared->holdRounds) {
                std::this_thread::yield();
            }
            if (m_handOff) {
                auto s = m_shared;
                if (Synchronize(this, [s] { ++s->handOffsRun; }) == HandOffResult::Revoked) {
                    ++s->revoked;
                }
            }
            Park();
        }
    }

private:
    std::shared_ptr<Shared> m_shared;
    bool m_handOff;
};

Probe* launch(const std::shared_ptr<Probe::Shared>& shared, bool handOff)
{
    auto owned = std::make_unique<Probe>(shared, handOff);
    Probe* p = owned.get();
    TThread::Launch(std::move(owned));
    return p;
}

TEST(ThreadFacility, SuspendedUntilReleasedAndReleasesDoNotAccumulate)
{
    auto shared = std::make_shared<Probe::Shared>();
    shared->holdRounds = true;
    Probe* p = launch(shared, false);
    ASSERT_TRUE(waitUntil([&] { return p->Parked(); }));
    EXPECT_EQ(shared->rounds, 0) << "Execute ran before the first release";

    // Two more releases land while the first round is held, so they meet no park. One of them may stand
    // for the park that follows; a thread that counted them would run a third round.
    p->Release();
    ASSERT_TRUE(waitUntil([&] { return shared->rounds == 1; }));
    p->Release();
    p->Release();
    shared->holdRounds = false;
    ASSERT_TRUE(waitUntil([&] { return p->Parked(); }));
    EXPECT_EQ(shared->rounds, 2) << "releases that met no park were stored up";

    p->TerminateAndRelease();
    ASSERT_TRUE(waitUntil([&] { return shared->destroyed.load(); })) << "free-on-terminate did not free";
    WaitForThreads();
}

TEST(ThreadFacility, ReleaseBeforeParkIsNotLost)
{
    auto shared = std::make_shared<Probe::Shared>();
    Probe* p = launch(shared, false);
    p->Release(); // may land before the thread reaches its first park
    ASSERT_TRUE(waitUntil([&] { return shared->rounds == 1; }));
    p->TerminateAndRelease();
    WaitForThreads();
    EXPECT_TRUE(shared->destroyed);
}

#ifndef _WIN32
// The nice values are Linux's; on Windows the priority goes straight to SetThreadPriority.
// Reports the nice value the kernel gives it, once per round.
class NiceProbe : public TThread
{
public:
    explicit NiceProbe(std::shared_ptr<std::atomic<int>> nice) : TThread(true), m_nice(std::move(nice))
    {
        SetFreeOnTerminate(true);
    }
    using TThread::Parked;

protected:
    void Execute() override
    {
        while (!Terminated()) {
            m_nice->store(::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid())));
            Park();
        }
    }

private:
    std::shared_ptr<std::atomic<int>> m_nice;
};

// Lowering only: raising needs a privilege the tests do not have.
TEST(ThreadFacility, PriorityAppliesFromTheStartAndWhileParked)
{
    constexpr int kUnset = 100;
    auto nice = std::make_shared<std::atomic<int>>(kUnset);
    auto owned = std::make_unique<NiceProbe>(nice);
    NiceProbe* p = owned.get();
    p->SetPriority(TThreadPriority::tpLower); // before the thread exists
    TThread::Launch(std::move(owned));
    ASSERT_TRUE(waitUntil([&] { return p->Parked(); }));
    p->Release();
    ASSERT_TRUE(waitUntil([&] { return nice->load() != kUnset; }));
    EXPECT_EQ(nice->load(), 5);

    ASSERT_TRUE(waitUntil([&] { return p->Parked(); }));
    p->SetPriority(TThreadPriority::tpIdle); // from this thread, to a running one
    nice->store(kUnset);
    p->Release();
    ASSERT_TRUE(waitUntil([&] { return nice->load() != kUnset; }));
    EXPECT_EQ(nice->load(), 19);

    ASSERT_TRUE(waitUntil([&] { return p->Parked(); }));
    p->TerminateAndRelease();
    WaitForThreads();
}
#endif

TEST(HandOff, RunsOnTheServingThreadAndWaits)
{
    auto shared = std::make_shared<Probe::Shared>();
    Probe* p = launch(shared, true);
    p->Release();
    ASSERT_TRUE(waitUntil([] { return MainThreadQueue::instance().pending() == 1; }));
    EXPECT_EQ(shared->handOffsRun, 0);
    EXPECT_FALSE(p->Parked()) << "the worker must wait in the hand-off";
    EXPECT_TRUE(CheckSynchronize());
    ASSERT_TRUE(waitUntil([&] { return p->Parked(); }));
    EXPECT_EQ(shared->handOffsRun, 1);
    EXPECT_FALSE(CheckSynchronize()) << "nothing left to serve";
    p->TerminateAndRelease();
    WaitForThreads();
}

TEST(HandOff, RevokedCallsNeverRunAndReleaseTheirWorker)
{
    auto shared = std::make_shared<Probe::Shared>();
    Probe* p = launch(shared, true);
    p->Release();
    ASSERT_TRUE(waitUntil([] { return MainThreadQueue::instance().pending() == 1; }));
    MainThreadQueue::instance().revoke(&shared); // another owner: untouched
    EXPECT_EQ(MainThreadQueue::instance().pending(), 1u);
    MainThreadQueue::instance().revoke(p);
    ASSERT_TRUE(waitUntil([&] { return shared->revoked == 1 && p->Parked(); }));
    EXPECT_EQ(shared->handOffsRun, 0);
    p->TerminateAndRelease();
    WaitForThreads();
}

TEST(HandOff, ExceptionReachesTheMainThreadAfterTheWorkerIsFree)
{
    std::atomic<bool> workerBack{false};
    std::thread worker([&] {
        MainThreadQueue::instance().synchronize(&workerBack, [] { throw std::runtime_error("handler"); });
        workerBack = true;
    });
    ASSERT_TRUE(waitUntil([] { return MainThreadQueue::instance().pending() == 1; }));
    EXPECT_THROW(CheckSynchronize(), std::runtime_error);
    worker.join();
    EXPECT_TRUE(workerBack);
}

TEST(HandOff, WaitForThreadsServesStragglers)
{
    // A worker still handing off when the program ends must not hang the final join.
    auto shared = std::make_shared<Probe::Shared>();
    Probe* p = launch(shared, true);
    p->TerminateAndRelease();
    WaitForThreads();
    EXPECT_TRUE(shared->destroyed);
}

// The Qt program leaves through exit() when its display goes away, from inside its event loop: the workers
// are still running and main's frame, with the components in it, is never unwound. Each case ends a child
// process that way; the exit must neither wait for a worker nor crash under one.
constexpr int kExitStatus = 7;

[[noreturn]] void leaveThroughExit()
{
#ifndef _WIN32
    // A hang shows as death by SIGALRM instead of as the whole suite's timeout (Windows has no alarm).
    ::alarm(20);
#endif
    std::exit(kExitStatus);
}

[[noreturn]] void exitWithWorkerInHandOff()
{
    launch(std::make_shared<Probe::Shared>(), true)->Release();
    if (!waitUntil([] { return MainThreadQueue::instance().pending() == 1; })) {
        std::abort();
    }
    leaveThroughExit();
}

// Where a child watches: named after its parent, which removes it, since exit() runs no destructor. The
// parent passes the name in the environment, which the child inherits on every system.
constexpr const char* kChildDirectoryVariable = "TERVANE_EXIT_TEST_DIR";

std::filesystem::path childDirectory()
{
    if (const char* named = std::getenv(kChildDirectoryVariable)) {
        return named;
    }
    static std::string assignment =
        std::string(kChildDirectoryVariable) + "=" +
        (std::filesystem::temp_directory_path() / ("tervane-exit-test-" + std::to_string(::getpid()))).string();
    ::putenv(assignment.data());
    return std::getenv(kChildDirectoryVariable);
}

// Without a pending hand-off the worker waits for a completion; with one, it waits for us to serve a read.
[[noreturn]] void exitWhileWatching(bool handOffPending)
{
    const std::filesystem::path dir = childDirectory();
    std::filesystem::create_directories(dir);
    TQuorvel_DiskMonitor monitor(nullptr);
    bool registered = false;
    monitor.SetOnHealth([&](TQuorvel_DiskMonitor*, const HealthFact& fact) {
        registered = registered || std::holds_alternative<RegistrationComplete>(fact);
    });
    monitor.SetDirectory(dir.string());
    monitor.SetActive(true);
    if (!waitUntil([&] { return registered; }, [] { CheckSynchronize(std::chrono::milliseconds(5)); })) {
        std::abort();
    }
    if (handOffPending) {
        std::ofstream(dir / "pending") << "x";
        if (!waitUntil([] { return MainThreadQueue::instance().pending() > 0; })) {
            std::abort();
        }
    }
    leaveThroughExit();
}

struct ExitCase
{
    const char* name;
    void (*leave)();
};

void PrintTo(const ExitCase& c, std::ostream* os)
{
    *os << c.name;
}

class LeavingThroughExit : public ::testing::TestWithParam<ExitCase>
{
};

TEST_P(LeavingThroughExit, EndsWithItsStatus)
{
    // A fresh process for the child: forking this one, with workers of earlier tests about, could copy a
    // lock some other thread holds.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::filesystem::path dir = childDirectory();
    EXPECT_EXIT(GetParam().leave(), ::testing::ExitedWithCode(kExitStatus), "");
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

INSTANTIATE_TEST_SUITE_P(Workers, LeavingThroughExit,
                         ::testing::Values(ExitCase{"WorkerWaitingInAHandOff", [] { exitWithWorkerInHandOff(); }},
                                           ExitCase{"ComponentWaitingForChanges", [] { exitWhileWatching(false); }},
                                           ExitCase{"ComponentWithAReadHandedOff", [] { exitWhileWatching(true); }}),
                         [](const auto& p) { return std::string(p.param.name); });

} // namespace
} // namespace tervane::test
