// SPDX-License-Identifier: MIT
// Directory watching on the real calls. They pass straight through; what this file adds is what the Win32
// shape has no words for: that the watch is ready, and why it ended. Windows says both in its own way (the
// first read is accepted; a read completes with an error, or with 0 bytes, once the directory is gone), and
// the handle's notices turn that into the layer's WatchNotice, queued as Platform.h describes.
#include "platform/Platform.h"
#include "platform/win32/HandleCounts.h"
#include "platform/win32/Win32Api.h"
#include "platform/win32/Win32Errors.h"

#include <mutex>
#include <unordered_map>
#include <unordered_set>

namespace tervane::platform {

using win32::native;
using win32::ours;
using win32::setError;

namespace {

/// The facility's name in the ready notice: on Windows there is one, and it has no walk to count.
constexpr std::string_view kFacility = "ReadDirectoryChangesW";

/// What we keep of a directory handle: where it was opened (to tell a gone directory from a failed read),
/// the port and key its completions carry, the read outstanding, and the notices not yet taken.
struct DirectoryWatch
{
    std::string path;
    ::BY_HANDLE_FILE_INFORMATION identity{};
    ::HANDLE port = nullptr;
    ULONG_PTR key = 0;
    OVERLAPPED* overlapped = nullptr;
    bool started = false;
    bool ended = false;
    std::vector<WatchNotice> due;
};

/// Every directory handle of the process. Never destroyed: a worker may still ask while the process exits.
class DirectoryWatches
{
public:
    static DirectoryWatches& instance()
    {
        static auto* watches = new DirectoryWatches; // NOLINT(cppcoreguidelines-owning-memory): outlives threads
        return *watches;
    }

    std::mutex mutex;
    std::unordered_map<HANDLE, DirectoryWatch> byHandle;
    std::unordered_set<HANDLE> ports; ///< made by CreateIoCompletionPort, for the handle counts

    DirectoryWatch* find(HANDLE directory)
    {
        const auto found = byHandle.find(directory);
        return found == byHandle.end() ? nullptr : &found->second;
    }

    /// The handle whose outstanding read carries `overlapped`.
    std::pair<HANDLE, DirectoryWatch*> reading(const OVERLAPPED* overlapped)
    {
        for (auto& [handle, watch] : byHandle) {
            if (watch.overlapped == overlapped) {
                return {handle, &watch};
            }
        }
        return {0, nullptr};
    }
};

bool sameFile(const ::BY_HANDLE_FILE_INFORMATION& a, const ::BY_HANDLE_FILE_INFORMATION& b)
{
    return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
           a.nFileIndexLow == b.nFileIndexLow;
}

/// Whether the watched directory has been removed or moved away. Windows keeps a removed directory that is
/// still open as "delete pending"; Wine lets it go at once, and then its path no longer leads to it.
bool directoryGone(HANDLE directory, const DirectoryWatch& watch)
{
    ::FILE_STANDARD_INFO standard{};
    if (::GetFileInformationByHandleEx(native(directory), FileStandardInfo, &standard, sizeof standard) != FALSE &&
        standard.DeletePending != FALSE) {
        return true;
    }
    const ::HANDLE again = ::CreateFileA(watch.path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (again == win32::kNoHandle) {
        return true;
    }
    ::BY_HANDLE_FILE_INFORMATION now{};
    const bool same = ::GetFileInformationByHandle(again, &now) != FALSE && sameFile(now, watch.identity);
    ::CloseHandle(again);
    return !same;
}

/// A read that ended because its handle was closed: the owner closed it, nothing to report. Windows says
/// ERROR_OPERATION_ABORTED or ERROR_NOTIFY_CLEANUP, Wine ERROR_HANDLES_CLOSED (mingw's headers lack the last two).
bool closedUnderneath(::DWORD error)
{
    constexpr ::DWORD kHandlesClosed = 676;
    constexpr ::DWORD kNotifyCleanup = 745;
    return error == ERROR_OPERATION_ABORTED || error == kHandlesClosed || error == kNotifyCleanup;
}

/// Queues the notice that ends the watch, for a completed read or a refused re-arm: gone, or failed with
/// the error Windows gave. Called with the lock held.
void endWatch(HANDLE directory, DirectoryWatch& watch, ::DWORD error)
{
    if (directoryGone(directory, watch)) {
        watch.due.push_back({WatchNotice::Kind::DirectoryGone, 0, {}, 0});
    } else {
        watch.due.push_back({WatchNotice::Kind::WatchFailed, 0, win32::win32Text(error), 0});
    }
    watch.ended = true;
}

} // namespace

OpenHandleCounts openHandleCounts()
{
    auto& watches = DirectoryWatches::instance();
    const std::lock_guard lock(watches.mutex);
    return {watches.byHandle.size(), watches.ports.size()};
}

HANDLE CreateFileA(std::string_view fileName, DWORD desiredAccess, DWORD shareMode, DWORD creationDisposition,
                   DWORD flagsAndAttributes, std::error_code* ec)
{
    std::string path(fileName);
    const ::HANDLE handle = ::CreateFileA(path.c_str(), desiredAccess, shareMode, nullptr, creationDisposition,
                                          flagsAndAttributes, nullptr);
    if (handle == win32::kNoHandle) {
        setError(ec, win32::lastError());
        return win32::kInvalidHandle;
    }
    DirectoryWatch watch;
    ::GetFileInformationByHandle(handle, &watch.identity);
    watch.path = std::move(path);
    {
        auto& watches = DirectoryWatches::instance();
        const std::lock_guard lock(watches.mutex);
        watches.byHandle.insert_or_assign(ours(handle), std::move(watch));
    }
    setError(ec, {});
    return ours(handle);
}

HANDLE CreateIoCompletionPort(HANDLE fileHandle, HANDLE existingPort, ULONG_PTR completionKey,
                              DWORD numberOfConcurrentThreads, std::error_code* ec)
{
    const ::HANDLE port =
        ::CreateIoCompletionPort(native(fileHandle), native(existingPort), completionKey, numberOfConcurrentThreads);
    if (port == nullptr) {
        setError(ec, win32::lastError());
        return 0;
    }
    auto& watches = DirectoryWatches::instance();
    const std::lock_guard lock(watches.mutex);
    if (existingPort == 0) {
        watches.ports.insert(ours(port));
    }
    if (DirectoryWatch* watch = watches.find(fileHandle)) {
        watch->port = port;
        watch->key = completionKey;
    }
    setError(ec, {});
    return ours(port);
}

bool ReadDirectoryChangesW(HANDLE directory, void* buffer, DWORD bufferLength, bool watchSubtree, DWORD notifyFilter,
                           DWORD* bytesReturned, OVERLAPPED* overlapped, std::error_code* ec)
{
    auto& watches = DirectoryWatches::instance();
    const std::lock_guard lock(watches.mutex);
    DirectoryWatch* watch = watches.find(directory);
    if (watch != nullptr && watch->ended) {
        setError(ec, win32::win32Error(ERROR_ACCESS_DENIED));
        return false;
    }
    if (watch != nullptr) {
        watch->overlapped = overlapped;
    }
    if (::ReadDirectoryChangesW(native(directory), buffer, bufferLength, watchSubtree ? TRUE : FALSE, notifyFilter,
                                reinterpret_cast<::DWORD*>(bytesReturned), win32::native(overlapped),
                                nullptr) == FALSE) {
        const ::DWORD error = ::GetLastError();
        setError(ec, win32::win32Error(error));
        // A re-arm refused because the directory went (Windows refuses reads of a delete-pending directory):
        // nothing else would ever complete, so say so on the port.
        if (watch != nullptr && watch->started && watch->port != nullptr && !closedUnderneath(error)) {
            endWatch(directory, *watch, error);
            ::PostQueuedCompletionStatus(watch->port, 0, watch->key, nullptr);
        }
        return false;
    }
    if (watch != nullptr && !watch->started) {
        // The first read accepted is the whole set-up: the kernel watches the subtree from here on.
        watch->started = true;
        // Nothing is walked or counted: the whole subtree is watched ("every folder"), or the directory alone.
        watch->due.push_back(
            {WatchNotice::Kind::RegistrationComplete, watchSubtree ? 0U : 1U, std::string(kFacility), 0});
        if (watch->port != nullptr) {
            ::PostQueuedCompletionStatus(watch->port, 0, watch->key, nullptr);
        }
    }
    setError(ec, {});
    return true;
}

bool GetQueuedCompletionStatus(HANDLE port, DWORD* bytesTransferred, ULONG_PTR* completionKey, OVERLAPPED** overlapped,
                               DWORD milliseconds)
{
    ::DWORD bytes = 0;
    ULONG_PTR key = 0;
    ::OVERLAPPED* done = nullptr;
    const BOOL ok = ::GetQueuedCompletionStatus(native(port), &bytes, &key, &done, milliseconds);
    const ::DWORD error = ok != FALSE ? ERROR_SUCCESS : ::GetLastError();
    // An overflow may also arrive as this error rather than as a read of 0 bytes; it is the same loss.
    const bool failed = ok == FALSE && error != ERROR_NOTIFY_ENUM_DIR;
    bool ended = false;
    if (done != nullptr && (ok == FALSE || bytes == 0)) {
        // 0 bytes from a directory still there is a lost batch of changes, and the caller says so. An error,
        // or 0 bytes once the directory is gone, ends the watch: that travels as the handle's notice.
        auto& watches = DirectoryWatches::instance();
        const std::lock_guard lock(watches.mutex);
        auto [handle, watch] = watches.reading(ours(done));
        if (watch != nullptr && !closedUnderneath(error) && (failed || directoryGone(handle, *watch))) {
            endWatch(handle, *watch, error);
            ended = true;
        }
    }
    if (bytesTransferred != nullptr) {
        *bytesTransferred = ended ? 0 : bytes;
    }
    if (completionKey != nullptr) {
        *completionKey = key;
    }
    if (overlapped != nullptr) {
        *overlapped = ended ? nullptr : ours(done);
    }
    return ended || ok != FALSE;
}

bool PostQueuedCompletionStatus(HANDLE port, DWORD bytesTransferred, ULONG_PTR completionKey, OVERLAPPED* overlapped)
{
    return ::PostQueuedCompletionStatus(native(port), bytesTransferred, completionKey, win32::native(overlapped)) !=
           FALSE;
}

bool CloseHandle(HANDLE handle)
{
    {
        // Forgotten before the value can be handed out again.
        auto& watches = DirectoryWatches::instance();
        const std::lock_guard lock(watches.mutex);
        watches.byHandle.erase(handle);
        watches.ports.erase(handle);
    }
    return ::CloseHandle(native(handle)) != FALSE;
}

bool GetWatchNotices(HANDLE directory, std::vector<WatchNotice>& notices)
{
    auto& watches = DirectoryWatches::instance();
    const std::lock_guard lock(watches.mutex);
    DirectoryWatch* watch = watches.find(directory);
    if (watch == nullptr) {
        return false;
    }
    notices.insert(notices.end(), watch->due.begin(), watch->due.end());
    watch->due.clear();
    return true;
}

bool GetChangeProcesses(HANDLE directory, std::vector<ChangeProcess>& processes)
{
    // ReadDirectoryChangesW does not say who made a change.
    auto& watches = DirectoryWatches::instance();
    const std::lock_guard lock(watches.mutex);
    processes.clear();
    return watches.find(directory) != nullptr;
}

std::string WideCharToMultiByte(std::u16string_view wide)
{
    if (wide.empty()) {
        return {};
    }
    const auto* units = reinterpret_cast<const wchar_t*>(wide.data());
    const int count = static_cast<int>(wide.size());
    const int length = ::WideCharToMultiByte(CP_THREAD_ACP, 0, units, count, nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
    if (length > 0) {
        ::WideCharToMultiByte(CP_THREAD_ACP, 0, units, count, bytes.data(), length, nullptr, nullptr);
    }
    return bytes;
}

std::u16string MultiByteToWideChar(std::string_view bytes)
{
    if (bytes.empty()) {
        return {};
    }
    const int count = static_cast<int>(bytes.size());
    const int length = ::MultiByteToWideChar(CP_THREAD_ACP, 0, bytes.data(), count, nullptr, 0);
    std::u16string wide(static_cast<std::size_t>(length > 0 ? length : 0), u'\0');
    if (length > 0) {
        ::MultiByteToWideChar(CP_THREAD_ACP, 0, bytes.data(), count, reinterpret_cast<wchar_t*>(wide.data()), length);
    }
    return wide;
}

void SetChangeBackend(ChangeBackend)
{
    // Windows has one facility; ChangeBackendAvailable refuses the others before a watch would ask.
}

bool ChangeBackendAvailable(ChangeBackend backend, std::error_code* ec)
{
    if (backend == ChangeBackend::Automatic) {
        setError(ec, {});
        return true;
    }
    setError(ec, std::make_error_code(std::errc::not_supported));
    return false;
}

bool ChangeNotificationAvailable(std::error_code* ec)
{
    // ReadDirectoryChangesW exists only on the NT line of Windows; what the system says of itself decides.
    ::OSVERSIONINFOA version{};
    version.dwOSVersionInfoSize = sizeof version;
    if (::GetVersionExA(&version) == FALSE) {
        setError(ec, win32::lastError());
        return false;
    }
    setError(ec, {});
    return version.dwPlatformId == VER_PLATFORM_WIN32_NT;
}

} // namespace tervane::platform
