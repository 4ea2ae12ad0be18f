// SPDX-License-Identifier: MIT
#pragma once
// What a directory handle's watch runs on: a thread that fills the handle's ChangeQueue from one kernel
// facility. The one factory picks the facility for each watch from the process's setting (SetChangeBackend).
// Created and destroyed by the owning DirectoryObject; destroying it stops and joins its thread.

#include "platform/Platform.h"
#include "platform/linux/ChangeQueue.h"

#include <memory>
#include <string>
#include <system_error>

namespace tervane::platform {

class WatchBackend
{
public:
    WatchBackend() = default;
    WatchBackend(const WatchBackend&) = delete;
    WatchBackend& operator=(const WatchBackend&) = delete;
    virtual ~WatchBackend() = default;
};

/// Starts the watch of the directory at the absolute `rootPath` (`givenPath`: as the caller named it) on the
/// facility the process's setting asks for: with Automatic, fanotify where it may be used, else inotify.
std::unique_ptr<WatchBackend> startWatchBackend(const std::string& rootPath, const std::string& givenPath, DWORD filter,
                                                bool subtree, ChangeQueue& sink, std::error_code& ec);

} // namespace tervane::platform
