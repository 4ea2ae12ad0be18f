// SPDX-License-Identifier: MIT
#pragma once
// The system calls behind a ChangeTranslator's requests: opens and lists the directories it asks for,
// keeps other file systems out, adds their inotify watches and removes the ones it lets go. One thread per
// registrar, always the same: the first watch gives that thread a working directory of its own.
//
// Where reads are watched, listing a folder is a read, which the kernel queues as an event for the folder's
// own watch and for its parent's: two events per folder, most of the cost of a walk. So a folder is watched
// quietly (without reads) until it and its subfolders are listed, then widened: at once when it has no
// subfolder, otherwise when a registrar moves on from it as a parent, or by its owner (widenAt) for those the
// walk never came back to. A widening may find the folder's watch gone and make a new one: a stray.

#include "platform/linux/FileDescriptor.h"
#include "platform/linux/Registration.h"

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace tervane::platform {

class WatchRegistrar
{
public:
    struct Settings
    {
        int inotifyFd = -1;
        std::string rootPath; ///< absolute
        dev_t rootDevice = 0;
        std::uint32_t mask = 0;      ///< for every directory below the root
        bool fillsEveryRead = false; ///< the file system's listings end at a short read (fillsEveryRead)
    };

    explicit WatchRegistrar(Settings settings);

    RegistrationResult registerDirectory(const RegistrationRequest& request);
    /// Widens the quiet watch of the directory at `path` (relative to the root); returns the watch the kernel
    /// widened, or made where there was none (a stray), or -1 if nothing is there.
    int widenAt(const std::string& path);
    /// Removes watches; fails harmlessly for one the kernel has already dropped.
    void unwatch(const std::vector<int>& wds);
    /// No directory is waiting: lets go of the one kept open between siblings and of the last one watched.
    void crawlFinished();

private:
    struct Parent
    {
        int wd = -1;
        FileDescriptor fd;
        bool onRootMount = false; ///< reached from the root without crossing a mount: on the root's file system
    };
    /// The request's parent, opened; moving on from another one widens that one, telling `result`.
    const Parent& parent(const RegistrationRequest& request, RegistrationResult& result);
    /// Opens the directory at `path` (relative to the root) as O_PATH; `onRootMount` tells how it was reached.
    FileDescriptor openBelowRoot(const std::string& path, bool& onRootMount);
    /// The root, opened once per crawl and checked to be on its file system; -1 where it cannot be used.
    int rootDescriptor();
    /// Opens `name` below `dirFd` as openat does, failing with EXDEV where that crosses a mount point.
    static int openOnMount(int dirFd, const char* name, int flags);
    /// Watches the open directory `fd` with `mask`, or changes its watch's mask.
    /// `inside`: the thread's working directory is `fd`'s directory already (m_inside after the last call).
    int addWatch(int fd, std::uint32_t mask, bool inside = false);
    /// Adds reads to the watch of the open directory `fd`, expected to be `wd`; true if that one was widened.
    bool widen(int fd, int wd, RegistrationResult& result, bool inside = false);

    const Settings m_settings;
    const std::uint32_t m_reads;     ///< IN_ACCESS where reads are watched, else 0: nothing is ever quiet
    const std::uint32_t m_quietMask; ///< the mask without reads
    Parent m_parent;                 ///< the directory whose entries are being registered
    /// Whether the kernel opens without crossing mounts (openat2, Linux 5.6), so that an open tells whether a
    /// directory is on the root's file system without a stat of it; decided at the first root open.
    enum class Beneath : std::uint8_t
    {
        Unknown,
        Yes,
        No,
    } m_beneath = Beneath::Unknown;
    FileDescriptor m_root; ///< the root during a crawl (see rootDescriptor)
    /// Whether the calling thread has a working directory of its own to watch through (see addWatch);
    /// decided at the first watch, on the thread that registers.
    enum class OwnDirectory : std::uint8_t
    {
        Unknown,
        Yes,
        No,
    } m_ownDirectory = OwnDirectory::Unknown;
    bool m_awayFromRoot = false; ///< the thread's working directory is the last directory watched, not "/"
    bool m_inside = false;       ///< the last addWatch went through the working directory
};

} // namespace tervane::platform
