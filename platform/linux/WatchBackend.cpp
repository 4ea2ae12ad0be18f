// SPDX-License-Identifier: MIT
#include "platform/linux/WatchBackend.h"

#include "platform/linux/FanotifyBackend.h"
#include "platform/linux/InotifyBackend.h"

#include <atomic>

namespace tervane::platform {

namespace {

std::atomic<ChangeBackend>& chosenBackend()
{
    static std::atomic<ChangeBackend> chosen{ChangeBackend::Automatic};
    return chosen;
}

} // namespace

void SetChangeBackend(ChangeBackend backend)
{
    chosenBackend().store(backend);
}

bool ChangeBackendAvailable(ChangeBackend backend, std::error_code* ec)
{
    std::error_code error;
    const bool available = backend != ChangeBackend::Fanotify || FanotifyBackend::available(error);
    if (ec != nullptr) {
        *ec = error;
    }
    return available;
}

std::unique_ptr<WatchBackend> startWatchBackend(const std::string& rootPath, const std::string& givenPath, DWORD filter,
                                                bool subtree, ChangeQueue& sink, std::error_code& ec)
{
    const ChangeBackend chosen = chosenBackend().load();
    if (chosen == ChangeBackend::Fanotify) {
        return FanotifyBackend::start(rootPath, givenPath, filter, subtree, sink, ec);
    }
    // Tried per activation: the privilege, the kernel and the directory's file system decide, and a file
    // system that cannot be marked (or has no file handles) still has inotify.
    if (chosen == ChangeBackend::Automatic) {
        std::error_code refused;
        if (FanotifyBackend::available(refused)) {
            if (auto backend = FanotifyBackend::start(rootPath, givenPath, filter, subtree, sink, refused)) {
                return backend;
            }
        }
    }
    return InotifyBackend::start(rootPath, givenPath, filter, subtree, sink, ec);
}

} // namespace tervane::platform
