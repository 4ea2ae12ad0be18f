// SPDX-License-Identifier: MIT
// SetConsoleCtrlHandler on Linux: the stop signals are blocked and read from a signalfd by one thread of
// ours, which also notices a standard output whose reader has gone, and calls the handlers as Windows
// calls them, on a thread of their own. The thread runs while a handler is installed.
#include "platform/Platform.h"
#include "platform/linux/FileDescriptor.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tervane::platform {

namespace {

sigset_t stopSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    return set;
}

DWORD ctrlTypeOf(int signo)
{
    switch (signo) {
    case SIGINT:
        return CTRL_C_EVENT;
    case SIGHUP:
        return CTRL_CLOSE_EVENT;
    default:
        return CTRL_SHUTDOWN_EVENT;
    }
}

class ConsoleControl
{
public:
    // Never destroyed: a program that leaves through exit() with a handler installed still has the thread
    // reading the signals, and it must not outlive the descriptors and handlers it uses.
    static ConsoleControl& instance()
    {
        static ConsoleControl& control = *new ConsoleControl;
        return control;
    }
    ~ConsoleControl() = delete;
    ConsoleControl(const ConsoleControl&) = delete;
    ConsoleControl& operator=(const ConsoleControl&) = delete;

    bool add(PHANDLER_ROUTINE handler)
    {
        std::lock_guard lock(m_mutex);
        if (!m_thread.joinable() && !start()) {
            return false;
        }
        m_handlers.push_back(handler);
        return true;
    }

    bool remove(PHANDLER_ROUTINE handler)
    {
        std::thread ending;
        {
            std::lock_guard lock(m_mutex);
            const auto it = std::find(m_handlers.rbegin(), m_handlers.rend(), handler);
            if (it == m_handlers.rend()) {
                return false;
            }
            m_handlers.erase(std::next(it).base());
            if (m_handlers.empty() && m_thread.joinable()) {
                const std::uint64_t one = 1;
                [[maybe_unused]] const ssize_t n = ::write(m_stop.get(), &one, sizeof one);
                ending = std::move(m_thread);
            }
        }
        // Outside the lock: the thread may be calling a handler, which takes it.
        if (ending.joinable()) {
            ending.join();
        }
        return true;
    }

private:
    ConsoleControl() = default;

    bool start()
    {
        const sigset_t set = stopSignals();
        // Blocked here, so the thread below and every thread the caller starts later inherit the mask.
        if (::pthread_sigmask(SIG_BLOCK, &set, nullptr) != 0) {
            return false;
        }
        if (!m_signals.valid()) {
            m_signals.reset(::signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC));
        }
        if (!m_stop.valid()) {
            m_stop.reset(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
        }
        if (!m_signals.valid() || !m_stop.valid()) {
            return false;
        }
        std::uint64_t stale = 0;
        [[maybe_unused]] const ssize_t n = ::read(m_stop.get(), &stale, sizeof stale);
        const DWORD outputType = GetFileType(GetStdHandle(STD_OUTPUT_HANDLE));
        const bool watchOutput = outputType == FILE_TYPE_PIPE || outputType == FILE_TYPE_CHAR;
        m_thread = std::thread([this, watchOutput] { run(watchOutput); });
        return true;
    }

    void run(bool watchOutput) noexcept
    {
        for (;;) {
            // No events asked of the output: a pipe reports POLLERR once its reader is gone, a terminal
            // POLLHUP when it hangs up, so an idle program still ends at once.
            std::array<pollfd, 3> fds{
                {{m_stop.get(), POLLIN, 0}, {m_signals.get(), POLLIN, 0}, {watchOutput ? STDOUT_FILENO : -1, 0, 0}}};
            if (::poll(fds.data(), fds.size(), -1) < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return;
            }
            if (fds[0].revents != 0) {
                return;
            }
            if ((fds[1].revents & POLLIN) != 0) {
                signalfd_siginfo info{};
                if (::read(m_signals.get(), &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
                    dispatch(ctrlTypeOf(static_cast<int>(info.ssi_signo)), static_cast<int>(info.ssi_signo));
                }
            }
            if (fds[2].revents != 0) {
                watchOutput = false; // told once; the descriptor stays in that state
                if ((fds[2].revents & (POLLERR | POLLHUP)) != 0) {
                    dispatch(CTRL_CLOSE_EVENT, 0);
                }
            }
        }
    }

    void dispatch(DWORD ctrlType, int signo)
    {
        std::vector<PHANDLER_ROUTINE> handlers;
        {
            std::lock_guard lock(m_mutex);
            handlers.assign(m_handlers.rbegin(), m_handlers.rend());
        }
        for (PHANDLER_ROUTINE handler : handlers) {
            if (handler(ctrlType)) {
                return;
            }
        }
        if (signo != 0) {
            // Nobody handled it: end as the signal would have ended us.
            std::signal(signo, SIG_DFL);
            sigset_t one;
            sigemptyset(&one);
            sigaddset(&one, signo);
            ::pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
            ::raise(signo);
        }
    }

    std::mutex m_mutex;
    std::vector<PHANDLER_ROUTINE> m_handlers;
    FileDescriptor m_signals;
    FileDescriptor m_stop;
    std::thread m_thread;
};

} // namespace

bool SetConsoleCtrlHandler(PHANDLER_ROUTINE handler, bool add)
{
    if (handler == nullptr) {
        return false;
    }
    return add ? ConsoleControl::instance().add(handler) : ConsoleControl::instance().remove(handler);
}

} // namespace tervane::platform
