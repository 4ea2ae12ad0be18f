// SPDX-License-Identifier: MIT
#include "platform/linux/WatchRegistrar.h"

#include "platform/linux/DirectoryListing.h"
#include "platform/linux/LongPath.h"

#include <algorithm>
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

constexpr int kBelowRootFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

bool hasSubdirectory(const RegistrationResult& result)
{
    return std::any_of(result.entries.begin(), result.entries.end(),
                       [](const ListedEntry& e) { return e.isDirectory; });
}

} // namespace

WatchRegistrar::WatchRegistrar(Settings settings)
    : m_settings(std::move(settings)), m_reads(m_settings.mask & IN_ACCESS), m_quietMask(m_settings.mask & ~IN_ACCESS)
{}

void WatchRegistrar::crawlFinished()
{
    m_parent = {};
    m_root.reset();
    if (std::exchange(m_awayFromRoot, false)) {
        // A working directory holds its directory as an open descriptor does.
        [[maybe_unused]] const int moved = ::chdir("/");
    }
}

int WatchRegistrar::addWatch(int fd, std::uint32_t mask, bool inside)
{
    // inotify takes a path only. Through /proc/self/fd the kernel walks four components, one of them a magic
    // link, which costs more than the rest of the watch; from the directory itself the path is ".". The
    // working directory is the process's, so the registering thread takes one of its own first (our paths
    // are all absolute). A folder we may read but not search cannot be entered: it goes the long way.
    if (m_ownDirectory == OwnDirectory::Unknown) {
        m_ownDirectory = ::unshare(CLONE_FS) == 0 ? OwnDirectory::Yes : OwnDirectory::No;
    }
    m_inside = m_ownDirectory == OwnDirectory::Yes && (inside || ::fchdir(fd) == 0);
    if (m_inside) {
        m_awayFromRoot = true;
        return ::inotify_add_watch(m_settings.inotifyFd, ".", mask);
    }
    return ::inotify_add_watch(m_settings.inotifyFd, descriptorPath(fd).c_str(), mask);
}

bool WatchRegistrar::widen(int fd, int wd, RegistrationResult& result, bool inside)
{
    // Only adds to a watch that is there; where ours is gone (let go meanwhile), the kernel makes another.
    const int now = addWatch(fd, IN_MASK_ADD | m_reads, inside);
    if (now >= 0 && now != wd) {
        result.strays.push_back(now);
    }
    return now == wd;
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

FileDescriptor WatchRegistrar::openBelowRoot(const std::string& path, bool& onRootMount)
{
    FileDescriptor fd;
    onRootMount = false;
    if (const int root = rootDescriptor(); root >= 0) {
        fd.reset(openOnMount(root, path.empty() ? "." : path.c_str(), kBelowRootFlags));
        onRootMount = fd.valid();
    }
    if (!fd.valid()) {
        // A tree may be deeper than one path can name; its folders are watched all the same.
        fd.reset(openLongPath(m_settings.rootPath + '/' + path, kBelowRootFlags));
    }
    return fd;
}

const WatchRegistrar::Parent& WatchRegistrar::parent(const RegistrationRequest& request, RegistrationResult& result)
{
    // Siblings sit next to each other in the queue, so one cached parent saves walking the whole path
    // for nearly every directory. A descriptor also follows its directory through renames.
    if (m_parent.wd == request.parentWd && m_parent.fd.valid()) {
        return m_parent;
    }
    if (m_reads != 0 && m_parent.fd.valid() && widen(m_parent.fd.get(), m_parent.wd, result)) {
        result.widened.push_back(m_parent.wd); // its subfolders that came our way are listed
    }
    m_parent.wd = request.parentWd;
    m_parent.fd = openBelowRoot(request.parentPath, m_parent.onRootMount);
    return m_parent;
}

int WatchRegistrar::widenAt(const std::string& path)
{
    bool onRootMount = false;
    const FileDescriptor fd = openBelowRoot(path, onRootMount);
    if (!fd.valid()) {
        return -1;
    }
    return addWatch(fd.get(), IN_MASK_ADD | m_reads);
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
    const Parent& from = parent(request, result);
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
    result.wd = addWatch(fd.get(), m_quietMask);
    if (result.wd < 0) {
        if (errno == ENOSPC) {
            result.outcome = RegistrationOutcome::WatchLimit;
        }
        return result;
    }
    result.outcome = RegistrationOutcome::Registered;
    listInto(fd.get(), m_settings.fillsEveryRead, result);
    // A folder without subfolders is read by no listing to come.
    result.quiet = m_reads != 0 && hasSubdirectory(result);
    if (m_reads != 0 && !result.quiet) {
        widen(fd.get(), result.wd, result, m_inside); // the watch was added from inside it, if it could be
    }
    return result;
}

void WatchRegistrar::unwatch(const std::vector<int>& wds)
{
    for (const int wd : wds) {
        ::inotify_rm_watch(m_settings.inotifyFd, wd);
    }
}

} // namespace tervane::platform
