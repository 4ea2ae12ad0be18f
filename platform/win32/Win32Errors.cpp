// SPDX-License-Identifier: MIT
// Win32 error codes with the system's text. GCC 12's std::system_category on Windows knows neither the text
// nor the portable meaning of these codes, hence a category of our own.
#include "platform/win32/Win32Errors.h"

#include "platform/win32/Win32Api.h"

#include <array>

namespace tervane::platform::win32 {

namespace {

// Both message and default_error_condition treat the code as a GetLastError value, cast back from
// the int that the error_code stores.
class Win32Category final : public std::error_category
{
public:
    [[nodiscard]] const char* name() const noexcept override { return "win32"; }
    [[nodiscard]] std::string message(int code) const override { return win32Text(static_cast<unsigned long>(code)); }
    // Maps the codes that have a portable meaning onto std::errc, so comparing such an error_code
    // with std::errc::no_such_file_or_directory holds for ERROR_PATH_NOT_FOUND as well as
    // ERROR_FILE_NOT_FOUND.
    [[nodiscard]] std::error_condition default_error_condition(int code) const noexcept override
    {
        switch (static_cast<unsigned long>(code)) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_PATHNAME:
        case ERROR_INVALID_NAME:
            return std::errc::no_such_file_or_directory;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            return std::errc::permission_denied;
        case ERROR_DIRECTORY:
            return std::errc::not_a_directory;
        case ERROR_INVALID_HANDLE:
            return std::errc::bad_file_descriptor;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
            return std::errc::not_enough_memory;
        case ERROR_BROKEN_PIPE:
        case ERROR_NO_DATA:
            return std::errc::broken_pipe;
        case ERROR_INVALID_PARAMETER:
        case ERROR_INVALID_FUNCTION:
            return std::errc::invalid_argument;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return std::errc::file_exists;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return std::errc::no_space_on_device;
        case ERROR_NOT_SUPPORTED:
            return std::errc::not_supported;
        case ERROR_DIR_NOT_EMPTY:
            return std::errc::directory_not_empty;
        case ERROR_FILENAME_EXCED_RANGE:
            return std::errc::filename_too_long;
        case ERROR_WRITE_PROTECT:
            return std::errc::read_only_file_system;
        case ERROR_OPERATION_ABORTED:
            return std::errc::operation_canceled;
        default:
            // Any other code stays in this category and compares equal only to the same Win32
            // code.
            return {code, *this};
        }
    }
};

} // namespace

const std::error_category& win32Category() noexcept
{
    // There is a single instance because categories compare by address, so every error_code must
    // point at this one object. A function-local static is initialised once, even when first calls
    // run concurrently.
    static const Win32Category category;
    return category;
}

std::error_code win32Error(unsigned long code) noexcept
{
    return {static_cast<int>(code), win32Category()};
}

std::error_code lastError() noexcept
{
    // Must be called before any other call that could overwrite the thread's last error.
    return win32Error(::GetLastError());
}

void setError(std::error_code* ec, std::error_code value) noexcept
{
    if (ec != nullptr) {
        *ec = value;
    }
}

std::string win32Text(unsigned long code)
{
    std::array<char, 512> buffer{};
    const ::DWORD length = ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                                            0, buffer.data(), static_cast<::DWORD>(buffer.size()), nullptr);
    // A failed lookup returns a length of 0, which leaves text empty, so the fallback below names
    // the number instead, as in "Windows error 1234".
    std::string text(buffer.data(), length);
    // Strips trailing '.', ' ', CR and LF in any order, so "The system cannot find the file
    // specified.\r\n" loses its last three characters.
    while (!text.empty() && (text.back() == '.' || text.back() == ' ' || text.back() == '\r' || text.back() == '\n')) {
        text.pop_back();
    }
    return text.empty() ? "Windows error " + std::to_string(code) : text;
}

} // namespace tervane::platform::win32
