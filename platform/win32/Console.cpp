// SPDX-License-Identifier: MIT
// The console on the real calls: standard handles, writes, events and control signals.
#include "platform/Platform.h"
#include "platform/win32/Win32Api.h"
#include "platform/win32/Win32Errors.h"

#include <algorithm>
#include <mutex>

namespace tervane::platform {

using win32::native;
using win32::ours;
using win32::setError;

namespace {

/// Our handlers, newest last. One native handler serves them all, because ours return bool and Win32's
/// BOOL under its own calling convention. Never destroyed: a signal may arrive while the process exits.
struct CtrlHandlers
{
    std::mutex mutex;
    std::vector<PHANDLER_ROUTINE> handlers;

    static CtrlHandlers& instance()
    {
        static auto* handlers = new CtrlHandlers; // NOLINT(cppcoreguidelines-owning-memory): outlives threads
        return *handlers;
    }
};

BOOL WINAPI dispatchCtrl(::DWORD ctrlType)
{
    std::vector<PHANDLER_ROUTINE> newestFirst;
    {
        auto& all = CtrlHandlers::instance();
        const std::lock_guard lock(all.mutex);
        newestFirst.assign(all.handlers.rbegin(), all.handlers.rend());
    }
    for (const PHANDLER_ROUTINE handler : newestFirst) {
        if (handler(ctrlType)) {
            return TRUE;
        }
    }
    return FALSE;
}

bool signalled(HANDLE event)
{
    return event != 0 && ::WaitForSingleObject(native(event), 0) == WAIT_OBJECT_0;
}

} // namespace

HANDLE GetStdHandle(DWORD stdHandle)
{
    if (stdHandle != STD_INPUT_HANDLE && stdHandle != STD_OUTPUT_HANDLE && stdHandle != STD_ERROR_HANDLE) {
        return win32::kInvalidHandle;
    }
    return ours(::GetStdHandle(stdHandle));
}

DWORD GetFileType(HANDLE file)
{
    return ::GetFileType(native(file));
}

bool GetConsoleMode(HANDLE console, DWORD* mode)
{
    ::DWORD value = 0;
    if (::GetConsoleMode(native(console), &value) == FALSE) {
        return false;
    }
    if (mode != nullptr) {
        *mode = value;
    }
    return true;
}

bool WriteFile(HANDLE file, const void* buffer, DWORD length, DWORD* written, HANDLE cancelEvent, std::error_code* ec)
{
    // Synchronous writes, as the front end asks. A pipe that takes no more blocks the call inside Windows; the
    // cancel event is looked at between the parts a pipe accepts, which is where Windows gives control back.
    const auto* bytes = static_cast<const char*>(buffer);
    DWORD total = 0;
    const auto finish = [&](bool ok, std::error_code error) {
        if (written != nullptr) {
            *written = total;
        }
        setError(ec, error);
        return ok;
    };
    do {
        if (total > 0 && signalled(cancelEvent)) {
            return finish(true, {});
        }
        ::DWORD done = 0;
        if (::WriteFile(native(file), bytes + total, length - total, &done, nullptr) == FALSE) {
            return finish(false, win32::lastError());
        }
        total += done;
        if (done == 0 && length > 0) {
            return finish(false, std::make_error_code(std::errc::io_error));
        }
    } while (total < length);
    return finish(true, {});
}

HANDLE CreateEventA(const void* eventAttributes, bool manualReset, bool initialState, const char* name)
{
    if (eventAttributes != nullptr || name != nullptr) {
        return 0;
    }
    return ours(::CreateEventA(nullptr, manualReset ? TRUE : FALSE, initialState ? TRUE : FALSE, nullptr));
}

bool SetEvent(HANDLE event)
{
    return ::SetEvent(native(event)) != FALSE;
}

bool ResetEvent(HANDLE event)
{
    return ::ResetEvent(native(event)) != FALSE;
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, bool waitAll, DWORD milliseconds)
{
    if (waitAll || count == 0 || count > MAXIMUM_WAIT_OBJECTS || handles == nullptr) {
        return WAIT_FAILED;
    }
    std::vector<::HANDLE> objects(count);
    std::transform(handles, handles + count, objects.begin(), [](HANDLE handle) { return native(handle); });
    return ::WaitForMultipleObjects(count, objects.data(), FALSE, milliseconds);
}

bool SetConsoleCtrlHandler(PHANDLER_ROUTINE handler, bool add)
{
    if (handler == nullptr) {
        return ::SetConsoleCtrlHandler(nullptr, add ? TRUE : FALSE) != FALSE;
    }
    auto& all = CtrlHandlers::instance();
    const std::lock_guard lock(all.mutex);
    if (add) {
        if (all.handlers.empty() && ::SetConsoleCtrlHandler(dispatchCtrl, TRUE) == FALSE) {
            return false;
        }
        all.handlers.push_back(handler);
        return true;
    }
    const auto found = std::find(all.handlers.rbegin(), all.handlers.rend(), handler);
    if (found == all.handlers.rend()) {
        return false;
    }
    all.handlers.erase(std::next(found).base());
    if (all.handlers.empty()) {
        ::SetConsoleCtrlHandler(dispatchCtrl, FALSE);
    }
    return true;
}

} // namespace tervane::platform
