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
    int parentDescriptor(const RegistrationRequest& request);
    /// Watches the open directory `fd`.
    int addWatch(int fd);

    const Settings m_settings;
    struct
    {
        int wd = -1;
        FileDescriptor fd;
    } m_parent; ///< the directory whose entries are being registered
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
