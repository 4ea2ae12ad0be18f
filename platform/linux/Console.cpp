// SPDX-License-Identifier: MIT
// The console calls: standard handles, event objects and the waits on them, writing that a stop can
// abandon, and the control handlers (ConsoleControl.cpp).
#include "platform/Platform.h"
#include "platform/linux/ConsoleObjects.h"
#include "platform/linux/HandleTable.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdint>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tervane::platform {

namespace {

void setError(std::error_code* ec, std::error_code value)
{
    if (ec != nullptr) {
        *ec = value;
    }
}

std::error_code lastError()
{
    return {errno, std::generic_category()};
}

int descriptorOf(HANDLE file)
{
    const auto object = HandleTable::instance().findAs<FileObject>(file);
    return object ? object->fd() : -1;
}

int pollTimeout(std::chrono::steady_clock::time_point deadline, DWORD milliseconds)
{
    if (milliseconds == INFINITE) {
        return -1;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return static_cast<int>(std::max<std::int64_t>(0, left.count()));
}

// Which of the descriptors 0-2 the process was started without. Written before main, only read afterwards.
std::array<bool, 3> g_startedWithout{};

// A closed descriptor 0-2 would be the next number anything of ours opens (the signal reader, an event),
// which would then receive what is written to "standard output", and be closed by a caller who closes
// it. Held on /dev/null from before main, when no thread of ours runs yet to take the number first.
[[maybe_unused]] const bool g_standardDescriptorsHeld = [] {
    for (int fd = 0; fd < 3; ++fd) {
        if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) {
            continue;
        }
        g_startedWithout[static_cast<std::size_t>(fd)] = true;
        // Every lower number is open by now, so this takes `fd` itself. No O_CLOEXEC: a program we start
        // should find its standard descriptors open too.
        const int held = ::open("/dev/null", O_RDWR); // NOLINT(android-cloexec-open)
        if (held >= 0 && held != fd) {
            ::dup2(held, fd);
            ::close(held);
        }
    }
    return true;
}();

/// Keeps the SIGPIPE of a write to a pipe without a reader from reaching the process, whatever its
/// disposition: blocked on this thread for the write, and a pending one the write raised taken back.
class QuietPipe
{
public:
    QuietPipe()
    {
        sigemptyset(&m_set);
        sigaddset(&m_set, SIGPIPE);
        ::pthread_sigmask(SIG_BLOCK, &m_set, &m_old);
        sigset_t pending;
        sigemptyset(&pending);
        m_wasPending = ::sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
    }
    QuietPipe(const QuietPipe&) = delete;
    QuietPipe& operator=(const QuietPipe&) = delete;
    ~QuietPipe() { ::pthread_sigmask(SIG_SETMASK, &m_old, nullptr); }

    /// After a write failed with EPIPE: its signal is ours to discard, not one somebody else sent.
    void discardRaised()
    {
        if (!m_wasPending) {
            const timespec now{};
            while (::sigtimedwait(&m_set, nullptr, &now) < 0 && errno == EINTR) {
            }
        }
    }

private:
    sigset_t m_set{};
    sigset_t m_old{};
    bool m_wasPending = false;
};

} // namespace

bool EventObject::set() const
{
    const std::uint64_t one = 1;
    return ::write(m_fd.get(), &one, sizeof one) == static_cast<ssize_t>(sizeof one) || errno == EAGAIN;
}

bool EventObject::reset() const
{
    std::uint64_t count = 0;
    return ::read(m_fd.get(), &count, sizeof count) == static_cast<ssize_t>(sizeof count);
}

HANDLE GetStdHandle(DWORD stdHandle)
{
    // Made once, on first use; they name descriptors the process had before we came and outlive us.
    static const std::array<HANDLE, 3> handles = [] {
        std::array<HANDLE, 3> made{};
        for (int fd = 0; fd < 3; ++fd) {
            const auto index = static_cast<std::size_t>(fd);
            made[index] =
                g_startedWithout[index] ? 0 : HandleTable::instance().insert(std::make_shared<FileObject>(fd, false));
        }
        return made;
    }();
    switch (stdHandle) {
    case STD_INPUT_HANDLE:
        return handles[0];
    case STD_OUTPUT_HANDLE:
        return handles[1];
    case STD_ERROR_HANDLE:
        return handles[2];
    default:
        return INVALID_HANDLE_VALUE;
    }
}

DWORD GetFileType(HANDLE file)
{
    struct stat st
    {
    };
    const int fd = descriptorOf(file);
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        return FILE_TYPE_UNKNOWN;
    }
    if (S_ISREG(st.st_mode)) {
        return FILE_TYPE_DISK;
    }
    if (S_ISCHR(st.st_mode)) {
        return FILE_TYPE_CHAR;
    }
    if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) {
        return FILE_TYPE_PIPE;
    }
    return FILE_TYPE_UNKNOWN;
}

bool GetConsoleMode(HANDLE console, DWORD* mode)
{
    const int fd = descriptorOf(console);
    if (fd < 0 || ::isatty(fd) != 1) {
        return false;
    }
    if (mode != nullptr) {
        *mode = ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT;
    }
    return true;
}

bool WriteFile(HANDLE file, const void* buffer, DWORD length, DWORD* written, HANDLE cancelEvent, std::error_code* ec)
{
    DWORD done = 0;
    const auto finish = [&](bool ok, std::error_code error) {
        if (written != nullptr) {
            *written = done;
        }
        setError(ec, error);
        return ok;
    };
    const int fd = descriptorOf(file);
    if (fd < 0) {
        return finish(false, std::make_error_code(std::errc::bad_file_descriptor));
    }
    std::shared_ptr<EventObject> cancel;
    if (cancelEvent != 0) {
        cancel = HandleTable::instance().findAs<EventObject>(cancelEvent);
        if (!cancel) {
            return finish(false, std::make_error_code(std::errc::bad_file_descriptor));
        }
    }
    struct stat st
    {
    };
    const bool mayBlock = ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode);
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    if (length == 0) {
        // The kernel asks the file as a real write would (a full device refuses), and nothing can block.
        QuietPipe quiet;
        static const char nothing = 0;
        if (::write(fd, &nothing, 0) < 0 && errno != EINTR && errno != EAGAIN) {
            const std::error_code error = lastError();
            if (error == std::errc::broken_pipe) {
                quiet.discardRaised();
            }
            return finish(false, error);
        }
        return finish(true, {});
    }
    while (done < length) {
        std::size_t chunk = length - done;
        if (mayBlock) {
            // A blocking write to a reader who has stopped reading would also hold off the stop that is meant
            // to end the caller: wait for room or the cancel, and then write no more than a pipe takes whole.
            std::array<pollfd, 2> fds{{{fd, POLLOUT, 0}, {cancel ? cancel->fd() : -1, POLLIN, 0}}};
            if (::poll(fds.data(), cancel ? 2 : 1, -1) < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return finish(false, lastError());
            }
            if (fds[0].revents == 0) {
                return finish(true, {}); // cancelled while the reader makes no room
            }
            chunk = std::min<std::size_t>(chunk, PIPE_BUF);
        }
        // As on Windows, a reader that went away is an error of the write, not a signal that ends the process.
        QuietPipe quiet;
        const ssize_t n = ::write(fd, bytes + done, chunk);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) {
                continue;
            }
            const std::error_code error = lastError();
            if (error == std::errc::broken_pipe) {
                quiet.discardRaised();
            }
            return finish(false, error);
        }
        done += static_cast<DWORD>(n);
    }
    return finish(true, {});
}

HANDLE CreateEventA(const void* eventAttributes, bool manualReset, bool initialState, const char* name)
{
    if (eventAttributes != nullptr || name != nullptr) {
        return 0;
    }
    FileDescriptor fd(::eventfd(initialState ? 1 : 0, EFD_NONBLOCK | EFD_CLOEXEC));
    if (!fd.valid()) {
        return 0;
    }
    return HandleTable::instance().insert(std::make_shared<EventObject>(std::move(fd), manualReset));
}

bool SetEvent(HANDLE event)
{
    const auto object = HandleTable::instance().findAs<EventObject>(event);
    return object && object->set();
}

bool ResetEvent(HANDLE event)
{
    const auto object = HandleTable::instance().findAs<EventObject>(event);
    if (!object) {
        return false;
    }
    (void)object->reset(); // whether it was signalled does not matter here
    return true;
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, bool waitAll, DWORD milliseconds)
{
    if (waitAll || count == 0 || handles == nullptr) {
        return WAIT_FAILED;
    }
    std::vector<std::shared_ptr<EventObject>> events;
    std::vector<pollfd> fds;
    for (DWORD i = 0; i < count; ++i) {
        auto event = HandleTable::instance().findAs<EventObject>(handles[i]);
        if (!event) {
            return WAIT_FAILED;
        }
        fds.push_back({event->fd(), POLLIN, 0});
        events.push_back(std::move(event));
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        const int ready = ::poll(fds.data(), fds.size(), pollTimeout(deadline, milliseconds));
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            return WAIT_FAILED;
        }
        if (ready == 0) {
            return WAIT_TIMEOUT;
        }
        for (DWORD i = 0; i < count; ++i) {
            if ((fds[i].revents & POLLIN) == 0) {
                continue;
            }
            // Another waiter may have taken an auto-reset event between the poll and now; then wait on.
            if (events[i]->manualReset() || events[i]->reset()) {
                return WAIT_OBJECT_0 + i;
            }
        }
    }
}

} // namespace tervane::platform
