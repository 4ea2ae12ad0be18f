// SPDX-License-Identifier: MIT
// The details our own properties window shows: stat() of the entry, its owner's and group's names, and
// where a symbolic link points.
#include "platform/Platform.h"
#include "platform/linux/FileDescriptor.h"
#include "platform/linux/LongPath.h"

#include <cerrno>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tervane::platform {

namespace {

EntryDetails::Type typeOf(mode_t mode)
{
    using Type = EntryDetails::Type;
    if (S_ISREG(mode)) {
        return Type::File;
    }
    if (S_ISDIR(mode)) {
        return Type::Directory;
    }
    if (S_ISLNK(mode)) {
        return Type::SymbolicLink;
    }
    if (S_ISFIFO(mode)) {
        return Type::NamedPipe;
    }
    if (S_ISSOCK(mode)) {
        return Type::Socket;
    }
    if (S_ISCHR(mode)) {
        return Type::CharacterDevice;
    }
    if (S_ISBLK(mode)) {
        return Type::BlockDevice;
    }
    return Type::Other;
}

std::chrono::sys_seconds secondsOf(const struct timespec& time)
{
    return std::chrono::sys_seconds(std::chrono::seconds(time.tv_sec));
}

// getpwuid and getgrgid share static buffers; the _r forms do not, and tell us when ours is too small.
template <typename Record, typename Id, typename Lookup> std::string nameOf(Id id, Lookup lookup, char* Record::*field)
{
    std::vector<char> buffer(1024);
    Record record{};
    Record* found = nullptr;
    int error = 0;
    while ((error = lookup(id, &record, buffer.data(), buffer.size(), &found)) == ERANGE && buffer.size() < 1 << 20) {
        buffer.resize(buffer.size() * 2);
    }
    return error == 0 && found != nullptr ? std::string(record.*field) : std::string();
}

} // namespace

bool GetEntryDetails(std::string_view path, EntryDetails& details, std::error_code* ec)
{
    const auto fail = [ec](int error) {
        if (ec != nullptr) {
            *ec = std::error_code(error, std::generic_category());
        }
        return false;
    };
    if (path.empty()) {
        return fail(ENOENT);
    }
    const std::string fullPath(path);
    struct stat info = {};
    if (const int error = lstatLongPath(fullPath, info)) {
        return fail(error);
    }

    EntryDetails found;
    found.type = typeOf(info.st_mode);
    found.size = S_ISDIR(info.st_mode) ? 0 : static_cast<std::uint64_t>(info.st_size);
    found.modified = secondsOf(info.st_mtim);
    found.accessed = secondsOf(info.st_atim);
    found.changed = secondsOf(info.st_ctim);
    found.permissions = info.st_mode & 07777;
    found.ownerId = info.st_uid;
    found.groupId = info.st_gid;
    found.ownerName = nameOf<passwd>(info.st_uid, ::getpwuid_r, &passwd::pw_name);
    found.groupName = nameOf<group>(info.st_gid, ::getgrgid_r, &group::gr_name);
    if (S_ISLNK(info.st_mode)) {
        std::vector<char> target(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 255) + 1);
        // Read through the link itself, so a link deeper than a path can name has its target too.
        const FileDescriptor link(openLongPath(fullPath, O_PATH | O_NOFOLLOW | O_CLOEXEC));
        const ssize_t length = link.valid() ? ::readlinkat(link.get(), "", target.data(), target.size()) : -1;
        if (length >= 0) {
            found.linkTarget.assign(target.data(), static_cast<std::size_t>(length));
        }
    }
    details = std::move(found);
    if (ec != nullptr) {
        ec->clear();
    }
    return true;
}

} // namespace tervane::platform
