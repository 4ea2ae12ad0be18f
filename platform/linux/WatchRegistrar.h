// SPDX-License-Identifier: MIT
#pragma once
// The system calls behind a ChangeTranslator's requests: opens and lists the directories it asks for,
// keeps other file systems out, adds their inotify watches and removes the ones it lets go. One thread per
// registrar, always the same: the first watch gives that thread a working directory of its own.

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

    explicit WatchRegistrar(Settings settings) : m_settings(std::move(settings)) {}

    RegistrationResult registerDirectory(const RegistrationRequest& request);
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
    const Parent& parent(const RegistrationRequest& request);
    /// The root, opened once per crawl and checked to be on its file system; -1 where it cannot be used.
    int rootDescriptor();
    /// Opens `name` below `dirFd` as openat does, failing with EXDEV where that crosses a mount point.
    static int openOnMount(int dirFd, const char* name, int flags);
    /// Watches the open directory `fd`.
    int addWatch(int fd);

    const Settings m_settings;
    Parent m_parent; ///< the directory whose entries are being registered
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
};

} // namespace tervane::platform
