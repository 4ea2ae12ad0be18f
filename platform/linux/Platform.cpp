// SPDX-License-Identifier: MIT
// The Win32-shaped entry points, resolved through the handle table to directory and port objects.
#include "platform/Platform.h"

#include "platform/linux/CompletionPort.h"
#include "platform/linux/DirectoryObject.h"
#include "platform/linux/HandleTable.h"
#include "platform/linux/NameCodec.h"
#include "platform/linux/WatchStatus.h"

#include <new>

namespace tervane::platform {

namespace {

// Writes only where the caller passed a place for it; every entry point here accepts a null ec.
void setError(std::error_code* ec, std::error_code value)
{
    if (ec != nullptr) {
        *ec = value;
    }
}

// The error given when findAs does not resolve a handle to the object a call needs.
std::error_code invalidHandle()
{
    return std::make_error_code(std::errc::bad_file_descriptor);
}

} // namespace

// The access, share, creation and flag arguments are ignored; the opened directory object goes
// into the handle table, whose handle is returned, and an allocation failure becomes
// not_enough_memory instead of an exception leaving the call.
HANDLE CreateFileA(std::string_view fileName, DWORD, DWORD, DWORD, DWORD, std::error_code* ec)
{
    try {
        std::error_code error;
        auto directory = DirectoryObject::open(fileName, error);
        if (!directory) {
            setError(ec, error);
            return INVALID_HANDLE_VALUE;
        }
        // Cleared on success, so an error left from an earlier call does not linger.
        setError(ec, {});
        return HandleTable::instance().insert(std::move(directory));
    } catch (const std::bad_alloc&) {
        setError(ec, std::make_error_code(std::errc::not_enough_memory));
        return INVALID_HANDLE_VALUE;
    }
}

// Only a new port can be made: an existing port is refused with invalid_argument and 0. The
// directory is bound to the port with the key before the port enters the table, so a failed bind
// leaves no port handle behind; INVALID_HANDLE_VALUE as the file makes a port bound to nothing.
HANDLE CreateIoCompletionPort(HANDLE fileHandle, HANDLE existingPort, ULONG_PTR completionKey, DWORD,
                              std::error_code* ec)
{
    if (existingPort != 0) {
        setError(ec, std::make_error_code(std::errc::invalid_argument));
        return 0;
    }
    try {
        auto port = std::make_shared<CompletionPort>();
        if (fileHandle != INVALID_HANDLE_VALUE) {
            auto directory = HandleTable::instance().findAs<DirectoryObject>(fileHandle);
            if (!directory) {
                setError(ec, invalidHandle());
                return 0;
            }
            if (const std::error_code error = directory->bindPort(port, completionKey)) {
                setError(ec, error);
                return 0;
            }
        }
        setError(ec, {});
        return HandleTable::instance().insert(std::move(port));
    } catch (const std::bad_alloc&) {
        setError(ec, std::make_error_code(std::errc::not_enough_memory));
        return 0;
    }
}

// The bytes-returned pointer is not used; the call succeeds exactly when DirectoryObject::read
// gives an empty error.
bool ReadDirectoryChangesW(HANDLE directory, void* buffer, DWORD bufferLength, bool watchSubtree, DWORD notifyFilter,
                           DWORD*, OVERLAPPED* overlapped, std::error_code* ec)
{
    auto object = HandleTable::instance().findAs<DirectoryObject>(directory);
    if (!object) {
        setError(ec, invalidHandle());
        return false;
    }
    const std::error_code error = object->read(buffer, bufferLength, watchSubtree, notifyFilter, overlapped);
    setError(ec, error);
    return !error;
}

bool GetQueuedCompletionStatus(HANDLE port, DWORD* bytesTransferred, ULONG_PTR* completionKey, OVERLAPPED** overlapped,
                               DWORD milliseconds)
{
    // Set to null before anything else, so a caller that gets false sees no OVERLAPPED left from
    // before.
    if (overlapped != nullptr) {
        *overlapped = nullptr;
    }
    auto object = HandleTable::instance().findAs<CompletionPort>(port);
    Completion completion;
    // An unknown port and a wait that ends without a completion both return false, with no error
    // reported and the other out-parameters left untouched.
    if (!object || !object->wait(completion, milliseconds)) {
        return false;
    }
    if (bytesTransferred != nullptr) {
        *bytesTransferred = completion.bytes;
    }
    if (completionKey != nullptr) {
        *completionKey = completion.key;
    }
    if (overlapped != nullptr) {
        *overlapped = completion.overlapped;
    }
    return true;
}

// False for an unknown port or when post refuses the completion.
bool PostQueuedCompletionStatus(HANDLE port, DWORD bytesTransferred, ULONG_PTR completionKey, OVERLAPPED* overlapped)
{
    auto object = HandleTable::instance().findAs<CompletionPort>(port);
    return object && object->post({bytesTransferred, completionKey, overlapped});
}

bool CloseHandle(HANDLE handle)
{
    // Taken out of the table before the object is closed; a handle the table does not hold returns
    // false.
    auto object = HandleTable::instance().remove(handle);
    if (!object) {
        return false;
    }
    object->close();
    return true;
}

bool GetWatchStatus(HANDLE directory, WatchStatus& status)
{
    auto object = HandleTable::instance().findAs<DirectoryObject>(directory);
    if (!object) {
        return false;
    }
    status = object->status();
    return true;
}

bool GetWatchNotices(HANDLE directory, std::vector<WatchNotice>& notices)
{
    auto object = HandleTable::instance().findAs<DirectoryObject>(directory);
    if (!object) {
        return false;
    }
    object->takeNotices(notices);
    return true;
}

// Cleared before the lookup, so a bad handle leaves the vector empty, while GetWatchNotices leaves
// its vector as it was.
bool GetChangeProcesses(HANDLE directory, std::vector<ChangeProcess>& processes)
{
    processes.clear();
    auto object = HandleTable::instance().findAs<DirectoryObject>(directory);
    if (!object) {
        return false;
    }
    object->lastReadProcesses(processes);
    return true;
}

// Goes through NameCodec rather than a locale, so bytes that are not UTF-8 survive a round trip as
// escape units.
std::string WideCharToMultiByte(std::u16string_view wide)
{
    return decodeName(wide);
}

std::u16string MultiByteToWideChar(std::string_view bytes)
{
    return encodeName(bytes);
}

} // namespace tervane::platform
