// SPDX-License-Identifier: MIT
#pragma once
// The thread behind one directory handle's watch when the process may mark a whole file system: one fanotify
// mark covers the watched directory's file system at once, so there is nothing to crawl and no watch limit.
// Events name the directory they happened in by its file handle; the thread resolves each handle to a path
// (cached) and keeps only what lies in the watched tree. Created and destroyed by the owning DirectoryObject;
// the destructor stops and joins it.

#include "platform/Win32Types.h"
#include "platform/linux/ChangeQueue.h"
#include "platform/linux/FileDescriptor.h"
#include "platform/linux/ProcessNames.h"
#include "platform/linux/ReaderThread.h"
#include "platform/linux/WatchBackend.h"

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <unordered_set>
#include <vector>

struct fanotify_event_metadata;

namespace tervane::platform {

class AccessTimes;
class PathGuard;

class FanotifyBackend final : public WatchBackend
{
public:
    /// Whether this process may watch with a file-system mark that reports names and whole renames; ec says
    /// why not (EPERM without CAP_SYS_ADMIN, EINVAL on a kernel without FAN_RENAME).
    static bool available(std::error_code& ec);

    /// Marks the file system of the directory at the absolute `rootPath`; changes made once this returns are
    /// seen. `givenPath` is the way the caller named it; once that no longer leads there, the watch ends.
    static std::unique_ptr<FanotifyBackend> start(const std::string& rootPath, const std::string& givenPath,
                                                  DWORD filter, bool subtree, ChangeQueue& sink, std::error_code& ec);
    FanotifyBackend(const FanotifyBackend&) = delete;
    FanotifyBackend& operator=(const FanotifyBackend&) = delete;
    ~FanotifyBackend() override;

private:
    struct Parts
    {
        FileDescriptor fanotify;
        FileDescriptor epoll;
        FileDescriptor wake;
        FileDescriptor mount; ///< the watched directory: file handles are opened relative to its mount
        std::unique_ptr<PathGuard> guard;
        std::unique_ptr<AccessTimes> accessTimes;
        std::string rootKey; ///< the watched directory's own file handle, as events carry it
    };
    /// A record in output order. One whose directory could not be resolved yet waits for a later event of
    /// the same read to name it (the directory was removed or renamed before we looked).
    struct Slot
    {
        DWORD action = 0;
        std::string path;       ///< relative to the watched directory, once known
        std::string waitingFor; ///< the directory's file handle while unknown
        std::string name;       ///< the entry's name inside that directory
        bool lost = false;      ///< not a change: the kernel lost changes here
        ChangeProcess process{};
    };

    FanotifyBackend(Parts parts, std::string rootPath, const std::string& givenPath, DWORD filter, bool subtree,
                    ChangeQueue& sink);
    /// Whether removing or renaming `name` may have changed where the path the caller gave leads.
    [[nodiscard]] bool onTheWay(std::string_view name) const;

    void loop();
    /// Reads the fanotify descriptor until it is empty (or stop is asked).
    void drain();
    /// Names the process of each event in one read, in order, and closes the pidfds the events bring.
    void nameProcesses(const char* data, std::size_t length);
    void handle(const fanotify_event_metadata& event, const char* data, std::size_t length);
    void onEntry(std::uint64_t mask, const std::string& directoryKey, const void* handle, std::string_view name);
    void onRename(std::uint64_t mask, const std::string& fromKey, const void* fromHandle, std::string_view fromName,
                  const std::string& toKey, const void* toHandle, std::string_view toName,
                  const std::string& targetKey);
    /// The absolute path of the directory with this file handle, or nothing when it is gone.
    std::optional<std::string> resolve(const std::string& key, const void* handle);
    /// `absolute` relative to the watched directory ("" for itself), or nothing when outside what is watched.
    [[nodiscard]] std::optional<std::string> relativeDirectory(const std::string& absolute) const;
    /// Paths below `from` in the cache now lie below `to` (a directory was renamed).
    void moveCached(const std::string& from, const std::string& to);
    /// Forgets every cached path but the watched directory's, which is known even once it is gone.
    void clearCache();
    void add(DWORD action, const std::string& directory, std::string_view name);
    /// Reports what a directory that came into the tree holds, parents first.
    void listArrived(const std::string& relative);
    void publish(bool endOfDrain);

    FileDescriptor m_fanotify;
    FileDescriptor m_epoll;
    FileDescriptor m_mount;
    std::unique_ptr<PathGuard> m_guard;
    std::unique_ptr<AccessTimes> m_accessTimes;
    const std::string m_rootPath;
    const DWORD m_filter;
    const bool m_subtree;
    std::unordered_map<std::string, std::string> m_paths; ///< file handle -> absolute path of a directory
    const std::string m_rootKey;
    std::deque<Slot> m_slots;
    ProcessNames m_processNames;
    std::vector<ChangeProcess> m_eventProcesses; ///< of the events of the current read, in order
    ChangeProcess m_process;                     ///< of the event being handled
    std::unordered_set<std::string> m_wayNames;  ///< the names on the path the caller gave
    bool m_checkWay = false;                     ///< a name on that path was removed or renamed: look the path up again
    ChangeQueue& m_sink;
    ReaderThread m_reader; ///< last: joined before the members its loop uses go
};

} // namespace tervane::platform
