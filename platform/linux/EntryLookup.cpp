// SPDX-License-Identifier: MIT
// The file-system search the event log makes for one entry, and the attribute and identity queries built
// on the same description. A search handle holds nothing: the entry is described when the search opens.
#include "platform/Platform.h"
#include "platform/linux/ConsoleObjects.h"
#include "platform/linux/FileAttributes.h"
#include "platform/linux/FileDescriptor.h"
#include "platform/linux/HandleTable.h"
#include "platform/linux/LongPath.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <string>
#include <sys/sysmacros.h>

namespace tervane::platform {

namespace {

class FindObject final : public KernelObject
{
public:
    void close() noexcept override {}
};

void setError(std::error_code* ec, int error)
{
    if (ec != nullptr) {
        *ec = error == 0 ? std::error_code{} : std::error_code(error, std::generic_category());
    }
}

std::string_view lastPart(std::string_view path)
{
    const std::size_t split = path.rfind('/');
    return split == std::string_view::npos ? path : path.substr(split + 1);
}

// 0, or the errno of a path lstat cannot describe.
int describe(std::string_view fileName, struct stat& info)
{
    // An empty name would otherwise name nothing for a different reason on every system.
    if (fileName.empty()) {
        return ENOENT;
    }
    return lstatLongPath(std::string(fileName), info);
}

BY_HANDLE_FILE_INFORMATION informationOf(const struct stat& info, std::string_view name)
{
    BY_HANDLE_FILE_INFORMATION information;
    information.dwFileAttributes = attributesOf(info, name);
    information.ftLastAccessTime = fileTimeOf(info.st_atim);
    information.ftLastWriteTime = fileTimeOf(info.st_mtim);
    // The kernel's own device numbers have 12 bits of major and 20 of minor: they fit the serial number whole.
    information.dwVolumeSerialNumber =
        static_cast<DWORD>((::major(info.st_dev) & 0xFFFu) << 20 | (::minor(info.st_dev) & 0xFFFFFu));
    const auto size = S_ISDIR(info.st_mode) ? 0 : static_cast<std::uint64_t>(info.st_size);
    information.nFileSizeHigh = static_cast<DWORD>(size >> 32);
    information.nFileSizeLow = static_cast<DWORD>(size & 0xFFFFFFFFu);
    information.nNumberOfLinks = static_cast<DWORD>(info.st_nlink);
    const auto index = static_cast<std::uint64_t>(info.st_ino);
    information.nFileIndexHigh = static_cast<DWORD>(index >> 32);
    information.nFileIndexLow = static_cast<DWORD>(index & 0xFFFFFFFFu);
    return information;
}

} // namespace

HANDLE FindFirstFileA(std::string_view fileName, WIN32_FIND_DATAA& findData, std::error_code* ec)
{
    struct stat info = {};
    if (const int error = describe(fileName, info)) {
        setError(ec, error);
        return INVALID_HANDLE_VALUE;
    }
    const std::string_view name = lastPart(fileName);
    if (name.size() >= sizeof findData.cFileName) {
        setError(ec, ENAMETOOLONG);
        return INVALID_HANDLE_VALUE;
    }
    HANDLE search = INVALID_HANDLE_VALUE;
    try {
        search = HandleTable::instance().insert(std::make_shared<FindObject>());
    } catch (const std::bad_alloc&) {
        setError(ec, ENOMEM);
        return INVALID_HANDLE_VALUE;
    }

    WIN32_FIND_DATAA data;
    data.dwFileAttributes = attributesOf(info, name);
    data.ftLastAccessTime = fileTimeOf(info.st_atim);
    data.ftLastWriteTime = fileTimeOf(info.st_mtim);
    // A directory's st_size is its file system's business (a block count, an entry count); Windows says 0.
    const auto size = S_ISDIR(info.st_mode) ? 0 : static_cast<std::uint64_t>(info.st_size);
    data.nFileSizeHigh = static_cast<DWORD>(size >> 32);
    data.nFileSizeLow = static_cast<DWORD>(size & 0xFFFFFFFFu);
    if (S_ISLNK(info.st_mode)) {
        data.dwReserved0 = IO_REPARSE_TAG_SYMLINK;
    }
    std::memcpy(data.cFileName, name.data(), name.size());
    findData = data;
    setError(ec, 0);
    return search;
}

bool FindClose(HANDLE findFile)
{
    if (!HandleTable::instance().findAs<FindObject>(findFile)) {
        return false;
    }
    return CloseHandle(findFile);
}

DWORD GetFileAttributesA(std::string_view fileName, std::error_code* ec)
{
    struct stat info = {};
    if (const int error = describe(fileName, info)) {
        setError(ec, error);
        return INVALID_FILE_ATTRIBUTES;
    }
    DWORD attributes = attributesOf(info, lastPart(fileName));
    // A Windows link to a directory is itself a directory link and says so; a Linux link is untyped, so
    // where it leads decides. Callers asking "is this a directory" then get the answer Windows gives.
    if (S_ISLNK(info.st_mode)) {
        struct stat target = {};
        const FileDescriptor led(openLongPath(std::string(fileName), O_PATH | O_CLOEXEC));
        if (led.valid() && ::fstat(led.get(), &target) == 0 && S_ISDIR(target.st_mode)) {
            attributes |= FILE_ATTRIBUTE_DIRECTORY;
        }
    }
    setError(ec, 0);
    return attributes;
}

bool GetFileInformationByHandle(HANDLE file, BY_HANDLE_FILE_INFORMATION& information, std::error_code* ec)
{
    const auto object = HandleTable::instance().findAs<FileObject>(file);
    struct stat info = {};
    if (!object || object->fd() < 0) {
        setError(ec, EBADF);
        return false;
    }
    if (::fstat(object->fd(), &info) != 0) {
        setError(ec, errno);
        return false;
    }
    // No name: an open file may have several, or none left.
    information = informationOf(info, {});
    setError(ec, 0);
    return true;
}

bool GetFileInformationByPath(std::string_view fileName, BY_HANDLE_FILE_INFORMATION& information, std::error_code* ec)
{
    struct stat info = {};
    if (const int error = describe(fileName, info)) {
        setError(ec, error);
        return false;
    }
    information = informationOf(info, lastPart(fileName));
    setError(ec, 0);
    return true;
}

} // namespace tervane::platform
