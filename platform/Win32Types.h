// SPDX-License-Identifier: MIT
#pragma once
// The Win32-shaped vocabulary of the platform layer: handles, the OVERLAPPED record, the change-record layout,
// the file-search and time records, and the constants the layers above pass. On Windows these alias the real
// definitions' values; on Linux they are our own and mean exactly what Win32 documents.

#include <cstddef>
#include <cstdint>

namespace tervane::platform {

using DWORD = std::uint32_t;
using WORD = std::uint16_t;
using ULONG_PTR = std::uintptr_t;

/// Opaque kernel-object handle. As on Win32, a closed handle's value may be handed out again, so a stale copy
/// can reach a newer object: what a completion belongs to is told by its key and OVERLAPPED, not by the value.
using HANDLE = std::uintptr_t;
inline constexpr HANDLE INVALID_HANDLE_VALUE = ~HANDLE{0};
inline constexpr DWORD INFINITE = 0xFFFFFFFFu;
inline constexpr DWORD MAX_PATH = 260;

/// Win32's OVERLAPPED record. Its address identifies the read it was passed to, and completions carry that
/// address back. The Linux backend never writes into it; on Windows the kernel keeps the read's status there.
struct OVERLAPPED
{
    ULONG_PTR Internal = 0;
    ULONG_PTR InternalHigh = 0;
    DWORD Offset = 0;
    DWORD OffsetHigh = 0;
    HANDLE hEvent = 0;
};

/// One change record as Win32 lays it out; records sit back to back on DWORD boundaries.
struct FILE_NOTIFY_INFORMATION
{
    DWORD NextEntryOffset;
    DWORD Action;
    DWORD FileNameLength; ///< in bytes, not characters
    char16_t FileName[1]; ///< FileNameLength bytes of UTF-16, no terminating NUL
};
static_assert(offsetof(FILE_NOTIFY_INFORMATION, NextEntryOffset) == 0);
static_assert(offsetof(FILE_NOTIFY_INFORMATION, Action) == 4);
static_assert(offsetof(FILE_NOTIFY_INFORMATION, FileNameLength) == 8);
static_assert(offsetof(FILE_NOTIFY_INFORMATION, FileName) == 12);
static_assert(alignof(FILE_NOTIFY_INFORMATION) == 4);

/// A point in time as 100-nanosecond ticks since 1601-01-01 00:00 UTC (or local time, after
/// FileTimeToLocalFileTime), split into two halves as Win32 keeps it.
struct FILETIME
{
    DWORD dwLowDateTime = 0;
    DWORD dwHighDateTime = 0;
};

/// A calendar date and time of day, in UTC or local time depending on the call that filled it.
struct SYSTEMTIME
{
    WORD wYear = 0;
    WORD wMonth = 0;     ///< 1 (January) to 12
    WORD wDayOfWeek = 0; ///< 0 (Sunday) to 6
    WORD wDay = 0;
    WORD wHour = 0;
    WORD wMinute = 0;
    WORD wSecond = 0;
    WORD wMilliseconds = 0;
};

/// Win32's time-zone record; only ever passed as nullptr here, which stands for the zone in force.
struct TIME_ZONE_INFORMATION;

/// What FindFirstFileA reports about the entry it found.
struct WIN32_FIND_DATAA
{
    DWORD dwFileAttributes = 0;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh = 0;
    DWORD nFileSizeLow = 0;
    DWORD dwReserved0 = 0; ///< the reparse tag, for a reparse point
    DWORD dwReserved1 = 0;
    char cFileName[MAX_PATH] = {};
    char cAlternateFileName[14] = {};
};
static_assert(offsetof(WIN32_FIND_DATAA, ftLastWriteTime) == 20);
static_assert(offsetof(WIN32_FIND_DATAA, cFileName) == 44);
static_assert(sizeof(WIN32_FIND_DATAA) == 320);

/// What GetFileInformationByHandle reports about an open file. The volume serial number and the file
/// index together identify the file itself, whatever it is called and however often it is renamed.
struct BY_HANDLE_FILE_INFORMATION
{
    DWORD dwFileAttributes = 0;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD dwVolumeSerialNumber = 0;
    DWORD nFileSizeHigh = 0;
    DWORD nFileSizeLow = 0;
    DWORD nNumberOfLinks = 0; ///< 0 once the last name of a file still open is gone
    DWORD nFileIndexHigh = 0;
    DWORD nFileIndexLow = 0;
};
static_assert(offsetof(BY_HANDLE_FILE_INFORMATION, dwVolumeSerialNumber) == 28);
static_assert(offsetof(BY_HANDLE_FILE_INFORMATION, nFileIndexLow) == 48);
static_assert(sizeof(BY_HANDLE_FILE_INFORMATION) == 52);

// File attributes (WIN32_FIND_DATAA::dwFileAttributes, GetFileAttributesA)
inline constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x00000001;
inline constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x00000002;
inline constexpr DWORD FILE_ATTRIBUTE_SYSTEM = 0x00000004;
inline constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x00000010;
inline constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x00000020;
inline constexpr DWORD FILE_ATTRIBUTE_SPARSE_FILE = 0x00000200;
inline constexpr DWORD FILE_ATTRIBUTE_REPARSE_POINT = 0x00000400;
inline constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;
inline constexpr DWORD IO_REPARSE_TAG_SYMLINK = 0xA000000Cu;

// OpenThread and SetThreadPriority
inline constexpr DWORD THREAD_SET_INFORMATION = 0x0020;
inline constexpr int THREAD_PRIORITY_IDLE = -15;
inline constexpr int THREAD_PRIORITY_LOWEST = -2;
inline constexpr int THREAD_PRIORITY_BELOW_NORMAL = -1;
inline constexpr int THREAD_PRIORITY_NORMAL = 0;
inline constexpr int THREAD_PRIORITY_ABOVE_NORMAL = 1;
inline constexpr int THREAD_PRIORITY_HIGHEST = 2;
inline constexpr int THREAD_PRIORITY_TIME_CRITICAL = 15;

// CreateFileA
inline constexpr DWORD FILE_LIST_DIRECTORY = 0x0001;
inline constexpr DWORD FILE_SHARE_READ = 0x0001;
inline constexpr DWORD FILE_SHARE_WRITE = 0x0002;
inline constexpr DWORD FILE_SHARE_DELETE = 0x0004;
inline constexpr DWORD OPEN_EXISTING = 3;
inline constexpr DWORD FILE_FLAG_BACKUP_SEMANTICS = 0x02000000;
inline constexpr DWORD FILE_FLAG_OVERLAPPED = 0x40000000;

// ReadDirectoryChangesW notify filter
inline constexpr DWORD FILE_NOTIFY_CHANGE_FILE_NAME = 0x001;
inline constexpr DWORD FILE_NOTIFY_CHANGE_DIR_NAME = 0x002;
inline constexpr DWORD FILE_NOTIFY_CHANGE_ATTRIBUTES = 0x004;
inline constexpr DWORD FILE_NOTIFY_CHANGE_SIZE = 0x008;
inline constexpr DWORD FILE_NOTIFY_CHANGE_LAST_WRITE = 0x010;
inline constexpr DWORD FILE_NOTIFY_CHANGE_LAST_ACCESS = 0x020;
inline constexpr DWORD FILE_NOTIFY_CHANGE_CREATION = 0x040;
inline constexpr DWORD FILE_NOTIFY_CHANGE_SECURITY = 0x100;

// FILE_NOTIFY_INFORMATION::Action
inline constexpr DWORD FILE_ACTION_ADDED = 1;
inline constexpr DWORD FILE_ACTION_REMOVED = 2;
inline constexpr DWORD FILE_ACTION_MODIFIED = 3;
inline constexpr DWORD FILE_ACTION_RENAMED_OLD_NAME = 4;
inline constexpr DWORD FILE_ACTION_RENAMED_NEW_NAME = 5;

// GetStdHandle
inline constexpr DWORD STD_INPUT_HANDLE = static_cast<DWORD>(-10);
inline constexpr DWORD STD_OUTPUT_HANDLE = static_cast<DWORD>(-11);
inline constexpr DWORD STD_ERROR_HANDLE = static_cast<DWORD>(-12);

// GetFileType
inline constexpr DWORD FILE_TYPE_UNKNOWN = 0x0000;
inline constexpr DWORD FILE_TYPE_DISK = 0x0001;
inline constexpr DWORD FILE_TYPE_CHAR = 0x0002;
inline constexpr DWORD FILE_TYPE_PIPE = 0x0003;

// GetConsoleMode, for an output handle
inline constexpr DWORD ENABLE_PROCESSED_OUTPUT = 0x0001;
inline constexpr DWORD ENABLE_WRAP_AT_EOL_OUTPUT = 0x0002;

// WaitForMultipleObjects
inline constexpr DWORD WAIT_OBJECT_0 = 0x00000000;
inline constexpr DWORD WAIT_TIMEOUT = 0x00000102;
inline constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;

// SetConsoleCtrlHandler: the control signals a handler receives
inline constexpr DWORD CTRL_C_EVENT = 0;
inline constexpr DWORD CTRL_BREAK_EVENT = 1;
inline constexpr DWORD CTRL_CLOSE_EVENT = 2;
inline constexpr DWORD CTRL_LOGOFF_EVENT = 5;
inline constexpr DWORD CTRL_SHUTDOWN_EVENT = 6;

/// A console control handler: returns true when it has handled the signal.
using PHANDLER_ROUTINE = bool (*)(DWORD CtrlType);

} // namespace tervane::platform
