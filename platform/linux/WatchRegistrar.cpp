// SPDX-License-Identifier: MIT
#include "platform/linux/WatchRegistrar.h"

#include "platform/linux/DirectoryListing.h"
#include "platform/linux/LongPath.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sched.h>
#include <string_view>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <utility>

namespace tervane::platform {

namespace {

std::string descriptorPath(int fd)
{
    return "/proc/self/fd/" + std::to_string(fd);
}

void listInto(int fd, bool fillsEveryRead, RegistrationResult& result)
{
    listDirectory(
        fd,
        [&](std::string_view name, bool isDirectory) {
            result.entries.push_back({std::string(name), isDirectory});
            return true;
        },
        fillsEveryRead);
}

} // namespace

void WatchRegistrar::crawlFinished()
{
    m_parent = {};
    m_root.reset();
    if (std::exchange(m_awayFromRoot, false)) {
        // A working directory holds its directory as an open descriptor does.
        [[maybe_unused]] const int moved = ::chdir("/");
    }
}

int WatchRegistrar::addWatch(int fd)
{
    // inotify takes a path only. Through /proc/self/fd the kernel walks four components, one of them a magic
    // link, which costs more than the rest of the watch; from the directory itself the path is ".". The
    // working directory is the process's, so the registering thread takes one of its own first (our paths
    // are all absolute). A folder we may read but not search cannot be entered: it goes the long way.
    if (m_ownDirectory == OwnDirectory::Unknown) {
        m_ownDirectory = ::unshare(CLONE_FS) == 0 ? OwnDirectory::Yes : OwnDirectory::No;
    }
    if (m_ownDirectory == OwnDirectory::Yes && ::fchdir(fd) == 0) {
        m_awayFromRoot = true;
        return ::inotify_add_watch(m_settings.inotifyFd, ".", m_settings.mask);
    }
    return ::inotify_add_watch(m_settings.inotifyFd, descriptorPath(fd).c_str(), m_settings.mask);
}

int WatchRegistrar::openOnMount(int dirFd, const char* name, int flags)
{
    open_how how{};
    how.flags = static_cast<std::uint64_t>(flags);
    how.resolve = RESOLVE_NO_XDEV;
    return static_cast<int>(::syscall(SYS_openat2, dirFd, name, &how, sizeof how));
}

int WatchRegistrar::rootDescriptor()
{
    if (m_beneath == Beneath::No) {
        return -1;
    }
    if (!m_root.valid()) {
        open_how how{};
        how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
        m_root.reset(static_cast<int>(::syscall(SYS_openat2, AT_FDCWD, m_settings.rootPath.c_str(), &how, sizeof how)));
        if (m_beneath == Beneath::Unknown) {
            // Missing from an old kernel, or refused by a seccomp filter that does not know it.
            m_beneath = m_root.valid() || (errno != ENOSYS && errno != EPERM) ? Beneath::Yes : Beneath::No;
        }
        struct stat st
        {
        };
        if (m_root.valid() && (::fstat(m_root.get(), &st) != 0 || st.st_dev != m_settings.rootDevice)) {
            m_root.reset(); // the path leads elsewhere now: every directory is checked on its own
        }
    }
    return m_root.get();
}

const WatchRegistrar::Parent& WatchRegistrar::parent(const RegistrationRequest& request)
{
    // Siblings sit next to each other in the queue, so one cached parent saves walking the whole path
    // for nearly every directory. A descriptor also follows its directory through renames.
    if (m_parent.wd == request.parentWd && m_parent.fd.valid()) {
        return m_parent;
    }
    constexpr int kFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    m_parent.wd = request.parentWd;
    m_parent.onRootMount = false;
    if (const int root = rootDescriptor(); root >= 0) {
        m_parent.fd.reset(openOnMount(root, request.parentPath.empty() ? "." : request.parentPath.c_str(), kFlags));
        m_parent.onRootMount = m_parent.fd.valid();
    }
    if (!m_parent.fd.valid()) {
        // A tree may be deeper than one path can name; its folders are watched all the same.
        const std::string absolute = m_settings.rootPath + '/' + request.parentPath;
        m_parent.fd.reset(openLongPath(absolute, kFlags));
    }
    return m_parent;
}

RegistrationResult WatchRegistrar::registerDirectory(const RegistrationRequest& request)
{
    RegistrationResult result;
    if (request.parentWd < 0) {
        const FileDescriptor fd(::open(m_settings.rootPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (fd.valid()) {
            result.outcome = RegistrationOutcome::Registered;
            listInto(fd.get(), m_settings.fillsEveryRead, result);
        }
        return result;
    }
    // Opening first and watching the open directory through /proc ties the watch to exactly what we list,
    // even if the path is renamed under us; O_NOFOLLOW keeps symbolic links out of the tree.
    constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
    const Parent& from = parent(request);
    // Opened without crossing a mount from a parent on the root's mount, a directory is on the root's file
    // system; only a mount point (another file system, or a bind mount of this one) needs a look at its device.
    FileDescriptor fd(from.onRootMount ? openOnMount(from.fd.get(), request.name.c_str(), kFlags) : -1);
    const bool onRootMount = fd.valid();
    if (!onRootMount && (!from.onRootMount || errno == EXDEV)) {
        fd.reset(::openat(from.fd.get(), request.name.c_str(), kFlags));
    }
    if (!fd.valid()) {
        // Removed meanwhile or a symbolic link is nothing to watch; a folder we may not read is a blind spot.
        if (errno == EACCES || errno == EPERM) {
            result.outcome = RegistrationOutcome::Unreadable;
            result.error = errno;
        }
        return result;
    }
    if (!onRootMount) {
        struct stat st
        {
        };
        if (::fstat(fd.get(), &st) != 0) {
            return result;
        }
        if (st.st_dev != m_settings.rootDevice) {
            result.outcome = RegistrationOutcome::OtherFileSystem;
            return result;
        }
    }
    result.wd = addWatch(fd.get());
    if (result.wd < 0) {
        if (errno == ENOSPC) {
            result.outcome = RegistrationOutcome::WatchLimit;
        }
        return result;
    }
    result.outcome = RegistrationOutcome::Registered;
    listInto(fd.get(), m_settings.fillsEveryRead, result);
    return result;
}

void WatchRegistrar::unwatch(const std::vector<int>& wds)
{
    for (const int wd : wds) {
        ::inotify_rm_watch(m_settings.inotifyFd, wd);
    }
}

} // namespace tervane::platform
