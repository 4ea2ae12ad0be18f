// SPDX-License-Identifier: MIT
#pragma once
// Turns a subtree's inotify events and directory listings into change records: keeps the registered
// directories, pairs renames by cookie, asks for new and moved-in directories to be registered (reporting
// what their listings hold) and hands out the initial tree one directory at a time so the caller can drain
// the kernel queue in between. Makes no system calls: the backend feeds it and carries out its requests
// (WatchRegistrar). Backend thread only.

#include "platform/Win32Types.h"
#include "platform/linux/ChangeQueue.h"
#include "platform/linux/ChangeRecord.h"
#include "platform/linux/Registration.h"
#include "platform/linux/WatchTree.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace tervane::platform {

/// One inotify event, as the kernel's `inotify_event` carries it (mask bits are the kernel's IN_*).
struct InotifyEvent
{
    int wd = -1;
    std::uint32_t mask = 0;
    std::uint32_t cookie = 0;
    std::string_view name; ///< empty for an event about the watched directory itself
};

class ChangeTranslator
{
public:
    struct Settings
    {
        DWORD filter = 0;
        bool subtree = false;
        /// Whether the last-access time of the entry at a path below the root really moved (AccessTimes);
        /// without it, no read or time change counts as a last-access change.
        std::function<bool(std::string_view)> lastAccessMoved;
    };

    /// `rootWd` is the root's watch, which the caller has made already.
    ChangeTranslator(Settings settings, int rootWd);

    [[nodiscard]] bool hasWork() const { return !m_work.empty(); }
    /// The next directory to register; nothing when none is waiting (the crawl is then complete) or when the
    /// next one waits for the kernel queue to be read empty first (hasWork() still holds). Several may be
    /// handed out before the first is completed.
    std::optional<RegistrationRequest> nextRegistration();
    /// What came of the oldest request nextRegistration handed out and this has not been told of yet; no
    /// event may come in between.
    void completeRegistration(const RegistrationResult& result);

    void handle(const InotifyEvent& event);
    /// Renames whose other half has not come yet: each one's cookie and the directory the entry left,
    /// relative to the watched directory ("" for the watched directory itself).
    void pendingMoves(std::vector<std::pair<std::uint32_t, std::string>>& out) const;
    /// The kernel queue was read empty: a rename whose other half has not come is a move out of the tree.
    void endOfDrain();

    /// Appends the records that are final (not waiting for the other half of a rename) to `out`, up to the
    /// next kernel queue overflow; true if it stopped there: the records before it go out before the loss is
    /// told, and the caller takes the rest afterwards.
    bool takeRecords(std::vector<ChangeRecord>& out);
    /// Appends the watches of directories that left the tree; the kernel should drop them before the next
    /// registration, since watching an inode again would otherwise hand back the old descriptor.
    void takeReleasedWatches(std::vector<int>& out);
    [[nodiscard]] bool gone() const { return m_gone; }
    /// Where the folder watched by `wd` is now, relative to the watched directory; nothing if it is not in the
    /// tree.
    [[nodiscard]] std::optional<std::string> pathOf(int wd) const;

    /// The kernel lost changes since the last rescan began, so folders made meanwhile may be unwatched; the
    /// caller starts one when it sees fit. However many losses there were, one rescan covers them.
    [[nodiscard]] bool rescanWanted() const { return m_rescanWanted && !m_rescanning; }
    /// Walks the whole tree again through nextRegistration: folders not known are registered and reported
    /// with what they hold, known ones are only listed (their files cannot be told apart from old ones), and
    /// folders gone are dropped.
    void startRescan();
    /// Once per rescan, when it has ended: how many folders are watched.
    std::optional<std::uint64_t> takeRescanDone() { return std::exchange(m_rescanDone, std::nullopt); }
    [[nodiscard]] RegistrationProgress progress() const;

private:
    struct WorkItem
    {
        int parentWd; ///< -1 for the root, whose watch already exists
        std::string name;
        bool report;          ///< report the entries found: the directory is new to the tree
        std::uint64_t drains; ///< how many times the kernel queue had read empty when this was queued
        bool rescan = false;  ///< part of a rescan: the directory may be known already
    };
    /// A record in output order; a rename's slot is held open until its other half arrives.
    struct Slot
    {
        DWORD action = 0; ///< 0: nothing to report
        bool pending = false;
        std::string path;
        std::string newPath;
        /// For a change inside a directory whose rename is pending: where it happened, to name it once the
        /// directory's fate is known (renamed within the tree: new path; moved out: not reported).
        int heldWd = -1;
        std::string heldName;
        bool lost = false; ///< not a change: the kernel lost changes here
    };
    struct PendingMove
    {
        std::size_t slot;
        int parentWd;
        std::string name;
        bool isDirectory;
        int movingWd = -1;      ///< the directory's own watch, if it is registered
        bool announced = false; ///< a directory not registered yet that is known to be new
        std::vector<std::size_t> held;
    };

    /// The same directory is handed out already and not completed yet.
    [[nodiscard]] bool isRegistering(const WorkItem& item) const;
    /// Takes a registered directory into the tree and its listing into the records.
    void adopt(const WorkItem& item, const RegistrationResult& result);
    void onCreate(WatchTree::Node& parent, const std::string& name, bool isDirectory);
    void onDelete(WatchTree::Node& parent, const std::string& name, bool isDirectory);
    void onMovedFrom(WatchTree::Node& parent, const std::string& name, bool isDirectory, std::uint32_t cookie);
    void onMovedTo(WatchTree::Node& parent, const std::string& name, bool isDirectory, std::uint32_t cookie);

    void list(const std::vector<ListedEntry>& entries, WatchTree::Node& node, bool report);
    /// A rescan's listing of a known directory: drops the folders gone from it and rescans the rest.
    void relist(const std::vector<ListedEntry>& entries, WatchTree::Node& node);
    /// A rescanned directory the tree did not know: made while changes were lost.
    void adoptFound(const WorkItem& item, const RegistrationResult& result, WatchTree::Node& parent);
    /// Nothing is queued or outstanding any more: the crawl, or a rescan, has ended.
    void noteIdle();
    void emit(DWORD action, const WatchTree::Node& parent, std::string_view name);
    void settleHeld(const PendingMove& move, bool renamed);
    void queueDirectory(const WatchTree::Node& parent, std::string name, bool report);
    /// `kernelDropped`: the kernel has let go of the node's own watch already.
    void dropSubtree(WatchTree::Node& node, bool kernelDropped = false);
    void releaseWatches(const std::vector<int>& wds);
    Slot& slot(std::size_t index) { return m_slots[index - m_slotBase]; }

    const Settings m_settings;
    WatchTree m_tree;
    std::deque<WorkItem> m_work;
    std::deque<WorkItem> m_registering; ///< handed out by nextRegistration, not yet completed, oldest first
    /// Which directories m_registering holds, by parent watch and name (views of its items, which a deque
    /// keeps in place): a whole crawl asks, once per directory, whether one is handed out already.
    struct InFlight
    {
        int parentWd;
        std::string_view name;
        bool operator==(const InFlight&) const = default;
    };
    struct InFlightHash
    {
        /// FNV-1a: folder names are short, and a general string hash costs more than the rest of the look-up.
        std::size_t operator()(const InFlight& key) const noexcept
        {
            std::uint64_t hash = 0xcbf29ce484222325U ^ static_cast<std::uint32_t>(key.parentWd);
            for (const char c : key.name) {
                hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3U;
            }
            return static_cast<std::size_t>(hash);
        }
    };
    std::unordered_set<InFlight, InFlightHash> m_inFlight;
    std::deque<Slot> m_slots;
    std::size_t m_slotBase = 0;
    std::unordered_map<std::uint32_t, PendingMove> m_moves;
    std::unordered_map<int, std::uint32_t> m_movingDirectories; ///< wd -> cookie of its pending rename
    std::vector<int> m_listedSinceDrain;
    std::uint64_t m_drains = 0;
    /// Directories known to be new (a creation event came) that are not registered yet, by parent watch;
    /// whichever queued item registers one reports what it holds.
    std::set<std::pair<int, std::string>, std::less<>> m_announced;
    std::vector<int> m_released;
    std::uint64_t m_unwatched = 0;
    std::uint64_t m_unreadable = 0;
    int m_unreadableError = 0;
    bool m_limitHit = false;
    bool m_crawled = false;
    bool m_gone = false;
    bool m_rescanWanted = false;
    bool m_rescanning = false;
    std::optional<std::uint64_t> m_rescanDone;
};

} // namespace tervane::platform
