// SPDX-License-Identifier: MIT
// Thread handles and priorities. Linux gives every thread its own nice value, addressed by the thread's
// id; a handle holds that id and stops using it once closed, so a later thread given the same id is
// never touched through it.
#include "platform/Platform.h"
#include "platform/linux/HandleTable.h"

#include <cerrno>
#include <mutex>
#include <new>
#include <optional>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tervane::platform {

namespace {

class ThreadObject final : public KernelObject
{
public:
    explicit ThreadObject(pid_t id) : m_id(id) {}

    void close() noexcept override
    {
        const std::lock_guard lock(m_mutex);
        m_closed = true;
    }

    // Under the lock, so the thread cannot be closed (and its id handed on) between the check and the call.
    std::error_code setNice(int nice)
    {
        const std::lock_guard lock(m_mutex);
        if (m_closed) {
            return std::make_error_code(std::errc::bad_file_descriptor);
        }
        if (::setpriority(PRIO_PROCESS, static_cast<id_t>(m_id), nice) != 0) {
            return {errno, std::generic_category()};
        }
        return {};
    }

private:
    std::mutex m_mutex;
    pid_t m_id;
    bool m_closed = false;
};

// Spaced as evenly over the nice range as the seven levels allow; normal is the default, 0.
std::optional<int> niceFor(int priority)
{
    switch (priority) {
    case THREAD_PRIORITY_IDLE:
        return 19;
    case THREAD_PRIORITY_LOWEST:
        return 10;
    case THREAD_PRIORITY_BELOW_NORMAL:
        return 5;
    case THREAD_PRIORITY_NORMAL:
        return 0;
    case THREAD_PRIORITY_ABOVE_NORMAL:
        return -5;
    case THREAD_PRIORITY_HIGHEST:
        return -10;
    case THREAD_PRIORITY_TIME_CRITICAL:
        return -20;
    default:
        return std::nullopt;
    }
}

void setError(std::error_code* ec, std::error_code value)
{
    if (ec != nullptr) {
        *ec = value;
    }
}

} // namespace

DWORD GetCurrentThreadId()
{
    return static_cast<DWORD>(::gettid());
}

HANDLE OpenThread(DWORD /*desiredAccess*/, bool /*inheritHandle*/, DWORD threadId, std::error_code* ec)
{
    const auto id = static_cast<pid_t>(threadId);
    // Signal 0 only asks whether the thread exists in this process.
    if (id <= 0 || ::syscall(SYS_tgkill, ::getpid(), id, 0) != 0) {
        setError(ec, std::make_error_code(std::errc::no_such_process));
        return 0;
    }
    try {
        setError(ec, {});
        return HandleTable::instance().insert(std::make_shared<ThreadObject>(id));
    } catch (const std::bad_alloc&) {
        setError(ec, std::make_error_code(std::errc::not_enough_memory));
        return 0;
    }
}

bool SetThreadPriority(HANDLE thread, int priority, std::error_code* ec)
{
    const auto nice = niceFor(priority);
    if (!nice) {
        setError(ec, std::make_error_code(std::errc::invalid_argument));
        return false;
    }
    const auto object = HandleTable::instance().findAs<ThreadObject>(thread);
    if (!object) {
        setError(ec, std::make_error_code(std::errc::bad_file_descriptor));
        return false;
    }
    const std::error_code error = object->setNice(*nice);
    setError(ec, error);
    return !error;
}

} // namespace tervane::platform
