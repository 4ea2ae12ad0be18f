// SPDX-License-Identifier: MIT
// Looking entries up and reading small files, on the real calls.
#include "platform/FileTime.h"
#include "platform/Platform.h"
#include "platform/win32/Win32Api.h"
#include "platform/win32/Win32Errors.h"

#include <array>

namespace tervane::platform {

using win32::native;
using win32::ours;
using win32::setError;

namespace {

std::chrono::sys_seconds clockTime(const ::FILETIME& time)
{
    // Re-bases the tick count by kFileTimeUnixEpoch before it becomes a sys_seconds offset;
    // integer division truncates toward zero, so two and a half seconds' worth of ticks after that
    // point gives 2 seconds and the same amount before it gives -2, not -3.
    const auto ticks = static_cast<std::int64_t>(fileTimeTicks(std::bit_cast<FILETIME>(time))) - kFileTimeUnixEpoch;
    return std::chrono::sys_seconds(std::chrono::seconds(ticks / kFileTimeTicksPerSecond));
}

} // namespace

// The name is copied into a std::string because a string_view need not end in a NUL. On failure
// findData is left untouched and kInvalidHandle comes back; any other handle returned must be
// ended with FindClose.
HANDLE FindFirstFileA(std::string_view fileName, WIN32_FIND_DATAA& findData, std::error_code* ec)
{
    const std::string name(fileName);
    ::WIN32_FIND_DATAA found{};
    const ::HANDLE search = ::FindFirstFileA(name.c_str(), &found);
    if (search == win32::kNoHandle) {
        setError(ec, win32::lastError());
        return win32::kInvalidHandle;
    }
    findData = std::bit_cast<WIN32_FIND_DATAA>(found);
    setError(ec, {});
    return ours(search);
}

bool FindClose(HANDLE findFile)
{
    return ::FindClose(native(findFile)) != FALSE;
}

// Returns the raw attribute mask. INVALID_FILE_ATTRIBUTES doubles as the failure mark, and only
// then is ec set to the last error; otherwise ec is cleared.
DWORD GetFileAttributesA(std::string_view fileName, std::error_code* ec)
{
    const std::string name(fileName);
    const ::DWORD attributes = ::GetFileAttributesA(name.c_str());
    setError(ec, attributes == INVALID_FILE_ATTRIBUTES ? win32::lastError() : std::error_code());
    return attributes;
}

bool GetFileInformationByHandle(HANDLE file, BY_HANDLE_FILE_INFORMATION& information, std::error_code* ec)
{
    ::BY_HANDLE_FILE_INFORMATION found{};
    if (::GetFileInformationByHandle(native(file), &found) == FALSE) {
        setError(ec, win32::lastError());
        return false;
    }
    information = std::bit_cast<BY_HANDLE_FILE_INFORMATION>(found);
    setError(ec, {});
    return true;
}

bool GetFileInformationByPath(std::string_view fileName, BY_HANDLE_FILE_INFORMATION& information, std::error_code* ec)
{
    const std::string name(fileName);
    // Opens with no access rights, which is enough to query metadata, and shares every mode so
    // other openers are not blocked. Backup semantics let a directory be opened, and opening the
    // reparse point itself reports on the link rather than its target.
    const ::HANDLE file =
        ::CreateFileA(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == win32::kNoHandle) {
        setError(ec, win32::lastError());
        return false;
    }
    // The inner call sets ec. The handle is closed whatever that call returned.
    const bool ok = GetFileInformationByHandle(ours(file), information, ec);
    ::CloseHandle(file);
    return ok;
}

// contents is replaced only on success, so after any failure the caller's string keeps its old
// value.
bool ReadWholeFile(std::string_view fileName, DWORD shareMode, std::string& contents, std::error_code* ec)
{
    const std::string name(fileName);
    // A directory cannot be opened for reading at all; say what it is rather than "access denied".
    const ::DWORD attributes = ::GetFileAttributesA(name.c_str());
    // A failed attribute lookup falls through, and CreateFileA then reports the real error, such
    // as file not found.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        setError(ec, std::make_error_code(std::errc::is_a_directory));
        return false;
    }
    const ::HANDLE file =
        ::CreateFileA(name.c_str(), GENERIC_READ, shareMode, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == win32::kNoHandle) {
        setError(ec, win32::lastError());
        return false;
    }
    // Every exit after the open goes through fail, so the handle is closed on each error path.
    const auto fail = [&](std::error_code error) {
        ::CloseHandle(file);
        setError(ec, error);
        return false;
    };
    // A device or a pipe has no end to read to.
    if (::GetFileType(file) != FILE_TYPE_DISK) {
        return fail(std::make_error_code(std::errc::not_supported));
    }
    ::LARGE_INTEGER size{};
    if (::GetFileSizeEx(file, &size) == FALSE) {
        return fail(win32::lastError());
    }
    // This is checked before the reserve, so the reservation never exceeds kWholeFileLimit.
    if (static_cast<std::uint64_t>(size.QuadPart) > kWholeFileLimit) {
        return fail(std::make_error_code(std::errc::file_too_large));
    }
    std::string content;
    content.reserve(static_cast<std::size_t>(size.QuadPart));
    std::array<char, 4096> buffer{};
    // Reads in 4096-byte chunks until ReadFile reports zero bytes, which on this synchronous
    // handle means end of file. The size read above only sizes the reservation.
    for (;;) {
        ::DWORD read = 0;
        if (::ReadFile(file, buffer.data(), static_cast<::DWORD>(buffer.size()), &read, nullptr) == FALSE) {
            return fail(win32::lastError());
        }
        if (read == 0) {
            break;
        }
        // A file that grows while it is read is held to the same bound.
        if (content.size() + read > kWholeFileLimit) {
            return fail(std::make_error_code(std::errc::file_too_large));
        }
        content.append(buffer.data(), read);
    }
    ::CloseHandle(file);
    contents = std::move(content);
    setError(ec, {});
    return true;
}

bool GetEntryDetails(std::string_view path, EntryDetails& details, std::error_code* ec)
{
    // Windows shows its own property sheet for an entry; this is what the Win32 calls say, for a front end
    // that draws its own: no POSIX owner or mode bits exist here.
    const std::string name(path);
    ::WIN32_FILE_ATTRIBUTE_DATA data{};
    if (::GetFileAttributesExA(name.c_str(), GetFileExInfoStandard, &data) == FALSE) {
        setError(ec, win32::lastError());
        return false;
    }
    EntryDetails found;
    // A reparse point is reported as a symbolic link even when it also carries the directory bit,
    // because this test comes first.
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        found.type = EntryDetails::Type::SymbolicLink;
    } else if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        found.type = EntryDetails::Type::Directory;
    } else {
        found.type = EntryDetails::Type::File;
        // The size is filled in only for plain files. For example, a high part of 1 and a low part
        // of 16 give 4294967312 bytes.
        found.size = std::uint64_t{data.nFileSizeHigh} << 32 | data.nFileSizeLow;
    }
    found.modified = clockTime(data.ftLastWriteTime);
    found.accessed = clockTime(data.ftLastAccessTime);
    // No separate status-change time is read here, so changed repeats the last write time.
    found.changed = found.modified;
    details = std::move(found);
    setError(ec, {});
    return true;
}

} // namespace tervane::platform
