// SPDX-License-Identifier: MIT
#pragma once
// A child process of the test that makes changes under a name of its own and then stays until the test lets
// it go, so its ID names it and nobody else while the test looks. Forked from a process with threads, the
// child runs only async-signal-safe calls: `act` must keep to them (open, close, rename, ...). Test thread.

#include <csignal>
#include <fcntl.h>
#include <functional>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tervane::test {

class ChildProcess
{
public:
    /// `name` is at most 15 bytes: the kernel keeps no more of a command name.
    ChildProcess(const char* name, const std::function<void()>& act)
    {
        int gate[2] = {-1, -1};
        int done[2] = {-1, -1};
        if (::pipe2(gate, O_CLOEXEC) != 0 || ::pipe2(done, O_CLOEXEC) != 0) {
            return;
        }
        m_pid = ::fork();
        char byte = 0;
        if (m_pid == 0) {
            ::close(gate[1]);
            ::close(done[0]);
            ::prctl(PR_SET_NAME, name, 0, 0, 0);
            act();
            [[maybe_unused]] const auto written = ::write(done[1], &byte, 1);
            // Returns at end of file, once the test closes its end.
            [[maybe_unused]] const auto n = ::read(gate[0], &byte, 1);
            ::_exit(0);
        }
        ::close(gate[0]);
        ::close(done[1]);
        m_gate = gate[1];
        // The changes are made, under the child's name, once the constructor returns.
        [[maybe_unused]] const auto n = ::read(done[0], &byte, 1);
        ::close(done[0]);
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess() { finish(); }

    [[nodiscard]] pid_t pid() const { return m_pid; }

    /// Lets the child end and reaps it: from here on its ID may be given to another process. pid() stays.
    void finish()
    {
        if (m_gate >= 0) {
            ::close(m_gate);
            m_gate = -1;
        }
        if (m_pid > 0 && !m_reaped) {
            int status = 0;
            ::waitpid(m_pid, &status, 0);
            m_reaped = true;
        }
    }

private:
    pid_t m_pid = -1;
    int m_gate = -1;
    bool m_reaped = false;
};

} // namespace tervane::test
