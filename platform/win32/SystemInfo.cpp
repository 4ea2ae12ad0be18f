// SPDX-License-Identifier: MIT
// Times, threads and facts about the running system, on the real calls.
#include "base/PathDelimiter.h"
#include "platform/Platform.h"
#include "platform/win32/Wine.h"

#include "platform/win32/Win32Api.h"
#include "platform/win32/Win32Errors.h"

#include <cstdlib>
#include <cxxabi.h>
#include <memory>

namespace tervane::platform {

using win32::native;
using win32::ours;
using win32::setError;

// Each time helper bit-copies our record into Win32's, whose layouts Win32Api.h checks. It writes
// the output only when the call succeeds, so the output is left untouched on failure.
bool FileTimeToLocalFileTime(const FILETIME& fileTime, FILETIME& localFileTime)
{
    const auto utc = std::bit_cast<::FILETIME>(fileTime);
    ::FILETIME local{};
    if (::FileTimeToLocalFileTime(&utc, &local) == FALSE) {
        return false;
    }
    localFileTime = std::bit_cast<FILETIME>(local);
    return true;
}

bool FileTimeToDosDateTime(const FILETIME& fileTime, WORD& fatDate, WORD& fatTime)
{
    const auto time = std::bit_cast<::FILETIME>(fileTime);
    return ::FileTimeToDosDateTime(&time, &fatDate, &fatTime) != FALSE;
}

bool FileTimeToSystemTime(const FILETIME& fileTime, SYSTEMTIME& systemTime)
{
    const auto time = std::bit_cast<::FILETIME>(fileTime);
    ::SYSTEMTIME fields{};
    if (::FileTimeToSystemTime(&time, &fields) == FALSE) {
        return false;
    }
    systemTime = std::bit_cast<SYSTEMTIME>(fields);
    return true;
}

bool SystemTimeToFileTime(const SYSTEMTIME& systemTime, FILETIME& fileTime)
{
    const auto fields = std::bit_cast<::SYSTEMTIME>(systemTime);
    ::FILETIME time{};
    if (::SystemTimeToFileTime(&fields, &time) == FALSE) {
        return false;
    }
    fileTime = std::bit_cast<FILETIME>(time);
    return true;
}

// Only the current time zone is supported. Any non-null timeZone fails at once, and null makes
// Win32 use the zone now in effect.
bool SystemTimeToTzSpecificLocalTime(const TIME_ZONE_INFORMATION* timeZone, const SYSTEMTIME& universalTime,
                                     SYSTEMTIME& localTime)
{
    if (timeZone != nullptr) {
        return false;
    }
    const auto universal = std::bit_cast<::SYSTEMTIME>(universalTime);
    ::SYSTEMTIME local{};
    if (::SystemTimeToTzSpecificLocalTime(nullptr, &universal, &local) == FALSE) {
        return false;
    }
    localTime = std::bit_cast<SYSTEMTIME>(local);
    return true;
}

void GetLocalTime(SYSTEMTIME& localTime)
{
    ::SYSTEMTIME now{};
    ::GetLocalTime(&now);
    localTime = std::bit_cast<SYSTEMTIME>(now);
}

DWORD GetCurrentThreadId()
{
    return ::GetCurrentThreadId();
}

HANDLE OpenThread(DWORD desiredAccess, bool inheritHandle, DWORD threadId, std::error_code* ec)
{
    // OpenThread signals failure with null rather than INVALID_HANDLE_VALUE, so null is the test.
    // A null handle is still returned, converted by ours.
    const ::HANDLE thread = ::OpenThread(desiredAccess, inheritHandle ? TRUE : FALSE, threadId);
    setError(ec, thread == nullptr ? win32::lastError() : std::error_code());
    return ours(thread);
}

bool SetThreadPriority(HANDLE thread, int priority, std::error_code* ec)
{
    const bool ok = ::SetThreadPriority(native(thread), priority) != FALSE;
    setError(ec, ok ? std::error_code() : win32::lastError());
    return ok;
}

// A fixed root on drive C, not looked up from the system.
std::string_view DefaultDirectory()
{
    return "c:\\";
}

char PathDelimiter()
{
    return kPathDelimiter;
}

// Trims the trailing full stop, spaces and line breaks from the message, as win32Text does, so
// "Access is denied.\r\n" becomes "Access is denied".
std::string SystemErrorText(const std::error_code& ec)
{
    std::string text = ec.message();
    while (!text.empty() && (text.back() == '.' || text.back() == ' ' || text.back() == '\r' || text.back() == '\n')) {
        text.pop_back();
    }
    return text;
}

std::string ExecutablePath()
{
    // Starts with MAX_PATH characters. A length of zero means the call failed, and an empty string
    // is returned.
    std::string path(MAX_PATH, '\0');
    for (;;) {
        const ::DWORD length = ::GetModuleFileNameA(nullptr, path.data(), static_cast<::DWORD>(path.size()));
        if (length == 0) {
            return {};
        }
        // A name that filled the buffer may have been cut short: try again with room to spare.
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

std::string TypeName(const std::type_info& type)
{
    const char* mangled = type.name();
    int status = 0;
    // __cxa_demangle allocates with malloc, hence free as the deleter. A status of 0 means the
    // demangling succeeded; otherwise the mangled name is returned as it is.
    const std::unique_ptr<char, decltype(&std::free)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                                &std::free);
    return status == 0 && demangled ? std::string(demangled.get()) : std::string(mangled);
}

bool runningUnderWine()
{
    // Wine's ntdll says which Wine it is; Windows' has no such export.
    static const bool wine = ::GetProcAddress(::GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr;
    return wine;
}

} // namespace tervane::platform
