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
#include <vector>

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
/// a read already pending, a watch that has ended; see GetWatchNotices).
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

/// The process that made a change, where the facility watching says so. On Linux fanotify tells it and
/// inotify does not.
struct ChangeProcess
{
    std::uint32_t id = 0; ///< 0: not known
    /// The command name (a few bytes, not necessarily text); empty when the process had ended before it could
    /// be asked, so that an ID the system has given to another process since never lends it that one's name.
    std::string command;
    bool operator==(const ChangeProcess&) const = default;
};

/// What a directory handle's watch has to say that the Win32 shape has no words for. Lost changes are not
/// among them: a read that completes with 0 bytes says that, in its place among the records.
struct WatchNotice
{
    enum class Kind : std::uint8_t
    {
        RegistrationProgress, ///< the subtree is being walked; `directories` registered so far
        /// The walk has ended; `directories` are watched, the directory included (0 when one mark covers the
        /// whole file system), and `detail` names the facility (ChangeBackendName).
        RegistrationComplete,
        DirectoriesUnwatched,  ///< `directories` in all are not watched: the kernel limit `detail` was reached
        DirectoriesUnreadable, ///< `directories` in all could not be read, the last for the reason `detail`
        DirectoryGone,         ///< the watched directory was removed or moved away; the watch has ended
        WatchFailed,           ///< the watch stopped on its own error, `detail` says which; it has ended
        RescanComplete,        ///< after lost changes the tree was walked again; `directories` are watched
        /// A change whose record would not fit the read's buffer (a very long path): `action` (FILE_ACTION_*)
        /// on the entry named `detail`, in the 8-bit form WideCharToMultiByte gives. It stands in the stream
        /// where its record would have: the records after it wait until it has been taken.
        OversizedChange,
    };
    Kind kind = Kind::RegistrationProgress;
    std::uint64_t directories = 0;
    std::string detail;
    DWORD action = 0;
    ChangeProcess process{}; ///< OversizedChange: who made the change, as GetChangeProcesses tells it
    bool operator==(const WatchNotice&) const = default;
};

/// Which kernel facility a directory handle's watch is built on, where the system has more than one. On Linux,
/// fanotify marks the watched directory's whole file system at once (no walk, no watch limit) but needs
/// CAP_SYS_ADMIN; inotify watches folder by folder and needs no privilege.
enum class ChangeBackend : std::uint8_t
{
    Automatic, ///< fanotify where the process may use it, otherwise inotify
    Inotify,
    Fanotify,
};

/// Chooses the facility for the watches that start from now on (a handle's first read starts its watch).
/// Automatic until set. A watch that was asked for a facility that cannot be used here is refused.
void SetChangeBackend(ChangeBackend backend);

/// Whether a watch started now with `backend` could use it; false (and sets ec) when the facility is missing
/// or the process lacks the privilege. Automatic always can.
bool ChangeBackendAvailable(ChangeBackend backend, std::error_code* ec = nullptr);

/// The facility's own name ("inotify", "fanotify"), as front ends say which one watches; "" for Automatic.
constexpr std::string_view ChangeBackendName(ChangeBackend backend)
{
    switch (backend) {
    case ChangeBackend::Inotify:
        return "inotify";
    case ChangeBackend::Fanotify:
        return "fanotify";
    case ChangeBackend::Automatic:
        break;
    }
    return "";
}

/// Moves the notices of a directory handle's watch that are due into `notices` (appended, oldest first).
/// A notice is due once every change record that came before it has been read, so taking the notices right
/// after handling a completed read puts them in order with its records. When a notice falls due while no
/// record waits, the handle wakes its port with a completion that carries its completion key but no
/// OVERLAPPED; the outstanding read stays pending. Progress is told at most a few times a second.
/// After DirectoryGone or WatchFailed has been taken, reads are refused. False for an unknown handle.
bool GetWatchNotices(HANDLE directory, std::vector<WatchNotice>& notices);

/// Who made each change of the read that completed last on `directory`: `processes` is replaced by one entry
/// per record in the buffer, in the records' order, or left empty when the watch's facility does not know
/// (or the read told of lost changes). What it says holds until the next read is issued, so taking it while
/// handling a completed read, before reading again, lines it up with that read's records. False for an
/// unknown handle. The Win32 shape has no such thing; a Windows backend leaves the list empty.
bool GetChangeProcesses(HANDLE directory, std::vector<ChangeProcess>& processes);

// The console: what a command-line front end needs of its standard handles and its stop signals.

/// The process's standard input, output or error (STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE);
/// INVALID_HANDLE_VALUE for another value. The handle is the process's own: it need not be closed.
/// As on Windows, a process started without one of them gets 0 (NULL) for it, and writes to that fail.
/// On Linux that is a descriptor 0-2 that was closed at start; before main it is opened on /dev/null, so
/// that no descriptor of ours takes its number and receives what is meant for a standard handle.
HANDLE GetStdHandle(DWORD stdHandle);

/// FILE_TYPE_DISK for a file, FILE_TYPE_CHAR for a terminal or another character device, FILE_TYPE_PIPE for
/// a pipe or a socket, FILE_TYPE_UNKNOWN for anything else, a closed descriptor included.
DWORD GetFileType(HANDLE file);

/// Whether `console` is a terminal; then `mode` (if not null) receives its output mode.
bool GetConsoleMode(HANDLE console, DWORD* mode);

/// Writes `length` bytes from `buffer` to `file` as a synchronous WriteFile does, waiting while a pipe or
/// terminal takes no more. Where Win32 would take an OVERLAPPED to abandon such a write, this takes
/// `cancelEvent` (0 for none): once it is signalled while the file takes no more, the call returns true
/// with *written short of `length` (the event is looked at, not reset). A pipe whose reader has gone fails
/// with std::errc::broken_pipe and never raises a signal. *written counts what was written either way.
/// A `length` of 0 is a null write: nothing is written, and what it tells depends on the file, as on
/// Windows. On Linux a missing standard handle and a full device (/dev/full) fail it; a pipe takes it
/// even when its reader has gone.
bool WriteFile(HANDLE file, const void* buffer, DWORD length, DWORD* written, HANDLE cancelEvent,
               std::error_code* ec = nullptr);

/// An event object: signalled by SetEvent until a wait takes it (auto-reset) or ResetEvent (manual reset).
/// `eventAttributes` and `name` must be null. Returns 0 on failure. SetEvent never blocks: any thread.
HANDLE CreateEventA(const void* eventAttributes, bool manualReset, bool initialState, const char* name);
bool SetEvent(HANDLE event);
bool ResetEvent(HANDLE event);

/// Waits until one of `count` events is signalled (only `waitAll` false) or `milliseconds` pass (0 only
/// looks; INFINITE waits for ever). Returns WAIT_OBJECT_0 plus the index of the first signalled, which an
/// auto-reset event then no longer is; WAIT_TIMEOUT; or WAIT_FAILED for a handle that is not an event.
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, bool waitAll, DWORD milliseconds);

/// Adds (or removes) a handler of the console's control signals. Handlers run on a thread of this layer,
/// the newest first, until one returns true; when none does, the process ends as the signal would end it.
/// On Linux SIGINT is CTRL_C_EVENT, SIGHUP CTRL_CLOSE_EVENT, SIGTERM CTRL_SHUTDOWN_EVENT; a standard output
/// whose reader has gone (a closed pipe, a hung-up terminal) is CTRL_CLOSE_EVENT too, told once. These
/// signals reach only the handlers once the first is added, but only in threads started afterwards: add it
/// before starting any thread. Removing the last handler stops that thread; the signals stay blocked.
bool SetConsoleCtrlHandler(PHANDLER_ROUTINE handler, bool add);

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

/// Describes an open file: for a console handle (GetStdHandle), what the descriptor names.
/// False (and sets ec) for a handle that names no open file, a standard handle the process lacks included.
bool GetFileInformationByHandle(HANDLE file, BY_HANDLE_FILE_INFORMATION& information, std::error_code* ec = nullptr);

/// What GetFileInformationByHandle would say of the entry `fileName` names, opened as Windows opens an
/// entry only to describe it (no access asked, every sharing mode, FILE_FLAG_BACKUP_SEMANTICS and
/// FILE_FLAG_OPEN_REPARSE_POINT: a directory is described, and a final symbolic link rather than its
/// target). False (and sets ec) when there is no such entry. On Linux ftCreationTime stays 0, as for
/// FindFirstFileA, and the volume serial number is the file system's device number.
bool GetFileInformationByPath(std::string_view fileName, BY_HANDLE_FILE_INFORMATION& information,
                              std::error_code* ec = nullptr);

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

/// Whether the kernel offers the change-notification facility. A facility that is there but whose limits are
/// reached counts as offered: the watch that cannot start says so.
bool ChangeNotificationAvailable(std::error_code* ec = nullptr);

/// The system's text for an error, without trailing blanks or full stops.
std::string SystemErrorText(const std::error_code& ec);

/// Full path of the running executable, symbolic links resolved.
std::string ExecutablePath();

/// The largest file ReadWholeFile reads; the files read whole (branding, icon) are a few kilobytes.
inline constexpr std::uint64_t kWholeFileLimit = std::uint64_t{16} << 20;

/// Reads the whole of a small file, opened for reading with CreateFileA's `shareMode` (which others may
/// read, write or delete it meanwhile). Fails at once, setting ec, for a missing or unreadable path, a
/// directory, anything else that is not a regular file (a device, FIFO or socket, also behind a link),
/// and a file larger than kWholeFileLimit.
bool ReadWholeFile(std::string_view fileName, DWORD shareMode, std::string& contents, std::error_code* ec = nullptr);

/// A readable name of a type, e.g. "tervane::Exception" for the exception type, as error reports show it.
std::string TypeName(const std::type_info& type);

} // namespace tervane::platform
