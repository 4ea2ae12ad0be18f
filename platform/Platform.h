// SPDX-License-Identifier: MIT
#pragma once
// Our stand-in for the platform services the layers above rely on. The shape is Win32's, so a Windows
// backend passes straight through to the real calls; the Linux backend (platform/linux) builds the same
// behaviour on inotify and POSIX. Every function is safe to call from any thread.

#include "platform/Win32Types.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>
#include <typeinfo>

namespace tervane::platform {

/// Opens an existing directory for change reads without locking anybody out of it.
/// Returns INVALID_HANDLE_VALUE (and sets ec) for a missing path, a non-directory, no access or "".
HANDLE CreateFileA(std::string_view fileName, DWORD desiredAccess, DWORD shareMode, DWORD creationDisposition,
                   DWORD flagsAndAttributes, std::error_code* ec = nullptr);

/// Creates a new completion port bound to `fileHandle`; every completed read of that handle is queued on
/// it carrying `completionKey`. Only a new port is supported (existingPort must be 0). Returns 0 on failure.
HANDLE CreateIoCompletionPort(HANDLE fileHandle, HANDLE existingPort, ULONG_PTR completionKey,
                              DWORD numberOfConcurrentThreads, std::error_code* ec = nullptr);

/// Issues one asynchronous read of change records into `buffer`. Once a change matching `notifyFilter`
/// is available, the buffer is filled with FILE_NOTIFY_INFORMATION records (as many as fit; the rest wait
/// for the next read) and one completion carrying `overlapped` is queued on the handle's port. A completion
/// with 0 bytes means changes were lost (overflow). The first read on a handle starts the watch with its
/// filter and subtree flag. Returns false when the read cannot be issued (filter 0, closed handle,
/// a read already pending, the watched directory gone).
/// `bytesReturned` is accepted for the Win32 shape and left untouched, as for any overlapped read.
bool ReadDirectoryChangesW(HANDLE directory, void* buffer, DWORD bufferLength, bool watchSubtree, DWORD notifyFilter,
                           DWORD* bytesReturned, OVERLAPPED* overlapped, std::error_code* ec = nullptr);

/// Blocks until a completion is queued on `port` (or `milliseconds` pass; INFINITE waits for ever).
/// Stores the completion's OVERLAPPED pointer, or nullptr for a posted completion without one and for a
/// failed wait (closed or unknown port). Returns false when the wait failed or timed out.
bool GetQueuedCompletionStatus(HANDLE port, DWORD* bytesTransferred, ULONG_PTR* completionKey, OVERLAPPED** overlapped,
                               DWORD milliseconds);

/// Queues a completion on `port`, waking one waiter.
bool PostQueuedCompletionStatus(HANDLE port, DWORD bytesTransferred, ULONG_PTR completionKey, OVERLAPPED* overlapped);

/// Releases a handle. Closing a port wakes its waiters with a failed wait; closing a directory handle ends
/// its outstanding read (queued on its port, if that is still open, as an aborted read with 0 bytes).
/// Safe while another thread waits on the handle.
bool CloseHandle(HANDLE handle);

/// Converts a UTF-16 name from a change record into the 8-bit form file names take on this system.
/// On Linux this is the exact byte string of the entry: undecodable bytes travel through the records as
/// lone surrogates U+DC80..U+DCFF and come back as the original bytes.
std::string WideCharToMultiByte(std::u16string_view wide);

/// The inverse of WideCharToMultiByte: bytes of a file name to the UTF-16 form used in change records.
std::u16string MultiByteToWideChar(std::string_view bytes);

/// What a front end may want to show about a watch that the Win32 shape has no words for.
/// Fields only grow; everything is a snapshot.
struct WatchStatus
{
    std::uint64_t overflows = 0;            ///< reads completed with 0 bytes because changes were lost
    std::uint64_t watchedDirectories = 0;   ///< directories currently registered with the kernel
    std::uint64_t unwatchedDirectories = 0; ///< directories skipped because a kernel limit was reached
    std::string limitName;                  ///< the limit that was hit, e.g. "fs.inotify.max_user_watches"
    bool registrationComplete = false;      ///< the initial walk of the subtree has finished
    bool directoryGone = false;             ///< the watched directory was removed or moved away
    std::string failure;                    ///< why the watch stopped on its own error, if it did
};

/// Snapshot of a directory handle's watch. Returns false for an unknown or closed handle.
bool GetWatchStatus(HANDLE directory, WatchStatus& status);

/// Looks up the one entry `fileName` names and describes it in `findData`. Returns the search handle, to be
/// closed with FindClose, or INVALID_HANDLE_VALUE (and sets ec) when there is no such entry.
/// On Linux the name is taken literally ("*" and "?" are ordinary characters in names there), and a final
/// symbolic link is described, not followed; the attribute bits stand in for Windows' as
/// platform/linux/FileAttributes.h sets out, cFileName is the last part of the path, and ftCreationTime
/// stays 0, as stat() does not say when an entry was made.
HANDLE FindFirstFileA(std::string_view fileName, WIN32_FIND_DATAA& findData, std::error_code* ec = nullptr);

/// Closes a handle FindFirstFileA returned. False for anything else.
bool FindClose(HANDLE findFile);

/// The attribute bits of the entry `fileName` names, or INVALID_FILE_ATTRIBUTES (and sets ec) when there is
/// no such entry. The bits are FindFirstFileA's, except that on Linux a symbolic link that leads to a
/// directory also has FILE_ATTRIBUTE_DIRECTORY, as a Windows directory link does: "does this path name a
/// directory" gets the same answer on both systems, while FindFirstFileA describes the link alone.
DWORD GetFileAttributesA(std::string_view fileName, std::error_code* ec = nullptr);

/// Shifts a UTC file time by the offset from UTC in force now, giving the local file time. As on Windows,
/// the offset at the moment of the call applies, also to a time in the other half of the year (daylight
/// saving). False when the result does not fit a FILETIME.
bool FileTimeToLocalFileTime(const FILETIME& fileTime, FILETIME& localFileTime);

/// Packs a file time into the MS-DOS date and time fields (two-second steps). False, leaving both
/// untouched, for times before 1980-01-01 or after 2107-12-31 23:59:59, which the form cannot hold.
bool FileTimeToDosDateTime(const FILETIME& fileTime, WORD& fatDate, WORD& fatTime);

/// The calendar fields of a file time. False for ticks at or above 0x8000000000000000.
bool FileTimeToSystemTime(const FILETIME& fileTime, SYSTEMTIME& systemTime);

/// The file time of calendar fields (wDayOfWeek is ignored). False for fields that name no time between the
/// years 1601 and 30827.
bool SystemTimeToFileTime(const SYSTEMTIME& systemTime, FILETIME& fileTime);

/// Converts a UTC time to the local time of the zone in force, with the offset that applies at that
/// time. Only the zone in force is supported (timeZone must be nullptr).
bool SystemTimeToTzSpecificLocalTime(const TIME_ZONE_INFORMATION* timeZone, const SYSTEMTIME& universalTime,
                                     SYSTEMTIME& localTime);

/// The current local date and time.
void GetLocalTime(SYSTEMTIME& localTime);

/// The id of the calling thread, unique among the threads running now.
DWORD GetCurrentThreadId();

/// Opens a handle to a running thread of this process, to be closed with CloseHandle. Returns 0 (and sets
/// ec) for an id that names none. On Linux an id may be reused once its thread has ended, so close the
/// handle on that thread before it ends.
HANDLE OpenThread(DWORD desiredAccess, bool inheritHandle, DWORD threadId, std::error_code* ec = nullptr);

/// Sets a thread's scheduling priority to one of the THREAD_PRIORITY_* levels. False (and sets ec) for
/// another value, a closed handle, or a raise the process has no privilege for, which leaves the thread
/// where it was. On Linux the levels are nice values from 19 (idle) to -20 (time critical).
bool SetThreadPriority(HANDLE thread, int priority, std::error_code* ec = nullptr);

/// What our own properties window shows about an entry where no file manager offers a property sheet;
/// the Win32 shape leaves all of it to the shell's. A final symbolic link is described, not followed.
struct EntryDetails
{
    enum class Type : std::uint8_t
    {
        File,
        Directory,
        SymbolicLink,
        NamedPipe,
        Socket,
        CharacterDevice,
        BlockDevice,
        Other,
    };
    Type type = Type::Other;
    std::uint64_t size = 0; ///< in bytes; 0 for a directory
    std::chrono::sys_seconds modified{};
    std::chrono::sys_seconds accessed{};
    std::chrono::sys_seconds changed{}; ///< when the entry's metadata last changed
    std::uint32_t permissions = 0;      ///< the POSIX mode bits 07777: set-id, sticky, owner, group, others
    std::uint32_t ownerId = 0;
    std::uint32_t groupId = 0;
    std::string ownerName; ///< empty where the id has no name
    std::string groupName;
    std::string linkTarget; ///< what a symbolic link points to, as stored; empty otherwise
};

/// Looks the entry up; false (and sets ec) when there is none or it cannot be read.
bool GetEntryDetails(std::string_view path, EntryDetails& details, std::error_code* ec = nullptr);

/// The directory the window watches first: "/" on Linux, "c:\" on Windows.
std::string_view DefaultDirectory();

/// The separator between path parts in names reported by ReadDirectoryChangesW and in full paths.
char PathDelimiter();

/// Whether the kernel's change-notification facility can be used by this process.
bool ChangeNotificationAvailable(std::error_code* ec = nullptr);

/// The system's text for an error, without trailing blanks or full stops.
std::string SystemErrorText(const std::error_code& ec);

/// Full path of the running executable, symbolic links resolved.
std::string ExecutablePath();

/// Reads the whole of a small file, opened for reading with CreateFileA's `shareMode` (which others may
/// read, write or delete it meanwhile). Fails, setting ec, for a missing or unreadable path and for a
/// directory; a FIFO or device planted at the path never blocks the caller.
bool ReadWholeFile(std::string_view fileName, DWORD shareMode, std::string& contents, std::error_code* ec = nullptr);

/// A readable name of a type, e.g. "tervane::Exception" for the exception type, as error reports show it.
std::string TypeName(const std::type_info& type);

} // namespace tervane::platform
