// SPDX-License-Identifier: MIT
#pragma once
// The thread behind one directory handle's watch: it empties the inotify queue into the handle's
// ChangeQueue as fast as the kernel fills it, whatever the reader does, and crawls the subtree in between.
// It sleeps in epoll while nothing changes. Created and destroyed by the owning DirectoryObject; the
// destructor stops and joins it, quickly even mid-crawl.

#include "platform/Win32Types.h"
#include "platform/linux/ChangeQueue.h"
#include "platform/linux/FileDescriptor.h"
#include "platform/linux/ReaderThread.h"
#include "platform/linux/RegistrationCrew.h"
#include "platform/linux/WatchBackend.h"
#include "platform/linux/WatchRegistrar.h"

#include <array>
#include <chrono>
#include <memory>
#include <string>
#include <system_error>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace tervane::platform {

class ChangeTranslator;
class PathGuard;

class InotifyBackend final : public WatchBackend
{
public:
    /// Watches the directory at the absolute `rootPath`. The root itself is watched before this returns, so
    /// no change made afterwards is missed; the subtree follows on the thread.
    /// `givenPath` is the way the caller named it; once that no longer leads there, the watch ends as gone.
    static std::unique_ptr<InotifyBackend> start(const std::string& rootPath, const std::string& givenPath,
                                                 DWORD filter, bool subtree, ChangeQueue& sink, std::error_code& ec);
    InotifyBackend(const InotifyBackend&) = delete;
    InotifyBackend& operator=(const InotifyBackend&) = delete;
    ~InotifyBackend() override;

private:
    InotifyBackend(FileDescriptor inotify, FileDescriptor epoll, FileDescriptor wake, FileDescriptor timer,
                   std::unique_ptr<ChangeTranslator> translator, std::unique_ptr<PathGuard> guard,
                   const WatchRegistrar::Settings& registrar, ChangeQueue& sink);

    void loop();
    /// Registers a few batches of queued directories, each while the one before is taken into the tree.
    void crawl();
    struct Batch;
    /// Takes up to a batch of directories from the translator.
    void gather(Batch& batch);
    /// Takes a registered batch into the tree.
    void adopt(Batch& batch);
    /// Reads the inotify descriptor until it is empty (or stop is asked).
    void drain();
    /// Waits for the other halves of the renames that the translator holds, once per rename; true if it
    /// waited for any, so the queue is worth reading again.
    bool waitForPendingRenames();
    void publish();
    /// Tells a rescan that has ended, and starts the one wanted once the pause after the last has passed.
    void rescanWhenDue();
    void releaseWatches();
    /// Removes watches: the kernel's, and from the batches under way and the quiet ones.
    void letGo(const std::vector<int>& wds);
    /// Removes the watches a widening made that the tree does not know.
    void removeStrays(const std::vector<int>& strays);
    /// Widens the quiet watches the walk did not come back to (see WatchRegistrar), a few tries each.
    void widenQuietFolders();

    FileDescriptor m_inotify;
    FileDescriptor m_epoll;
    FileDescriptor m_timer; ///< ends the pause between rescans
    std::chrono::steady_clock::time_point m_rescanStarted;
    std::chrono::steady_clock::time_point m_rescanAllowed;
    bool m_timerArmed = false;
    std::unique_ptr<ChangeTranslator> m_translator;
    std::unique_ptr<PathGuard> m_guard;
    bool m_checkWay = false; ///< an event on the way to the directory came: look the path up again
    struct Batch
    {
        std::vector<RegistrationRequest> requests;
        std::vector<RegistrationResult> results;
        bool underWay = false;     ///< registering, or registered and not all taken into the tree yet
        std::vector<int> released; ///< watches let go meanwhile
    };
    /// Reused between calls: one being taken into the tree, one registering, one gathered. They outlive the
    /// crew, whose thread may be filling one.
    std::array<Batch, 3> m_batches;
    RegistrationCrew m_crew;
    std::vector<int> m_released; ///< reused between calls
    /// Watches still without reads (see WatchRegistrar), with how many widenings by path have failed.
    std::unordered_map<int, std::uint8_t> m_quiet;
    const std::string m_rootPath;
    std::vector<std::pair<std::uint32_t, std::string>> m_moves; ///< reused between calls
    std::unordered_set<std::uint32_t> m_waitedFor;              ///< renames waited for in this drain
    ChangeQueue& m_sink;
    ReaderThread m_reader; ///< last: joined before the members its loop uses go
};

} // namespace tervane::platform
