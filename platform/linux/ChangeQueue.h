// SPDX-License-Identifier: MIT
#pragma once
// What one directory handle has to hand out: changes found by its backend thread, the notices about its
// watch in order with them, the read the engine has outstanding, and the port that read completes on. The
// reader's buffer is written only here, under the mutex, so once close() returns nothing touches it again.
// Caller threads and the backend thread.

#include "platform/Platform.h"
#include "platform/linux/ChangeRecord.h"
#include "platform/linux/CompletionPort.h"
#include "platform/linux/WatchStatus.h"

#include <chrono>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace tervane::platform {

/// The backend's view of its crawl, published with each batch of changes.
struct RegistrationProgress
{
    std::uint64_t watchedDirectories = 0;
    std::uint64_t unwatchedDirectories = 0;
    bool watchLimitHit = false;
    bool complete = false;
    std::uint64_t unreadableDirectories = 0; ///< directories the walk met but may not read
    int unreadableError = 0;                 ///< errno of the last of them
    ChangeBackend backend = ChangeBackend::Inotify;
};

class ChangeQueue
{
public:
    explicit ChangeQueue(std::size_t capacity) : m_capacity(capacity) {}

    // Caller threads.
    std::error_code bindPort(const std::shared_ptr<CompletionPort>& port, ULONG_PTR key);
    std::error_code beginRead(void* buffer, DWORD length, OVERLAPPED* overlapped);
    /// Withdraws a read that was armed but whose watch could not be started.
    void cancelRead();
    /// Ends the outstanding read as aborted (0 bytes) and refuses everything after.
    void close() noexcept;
    [[nodiscard]] WatchStatus status() const;
    /// Moves the notices that are due into `out`; see GetWatchNotices.
    void takeNotices(std::vector<WatchNotice>& out);
    /// Who made the changes of the read that completed last; see GetChangeProcesses.
    void lastReadProcesses(std::vector<ChangeProcess>& out) const;

    // Backend thread.
    void deliver(std::vector<ChangeRecord>& records, const RegistrationProgress& progress);
    /// Changes were lost after the records delivered so far; the reader hears it once it has read those.
    void markOverflow();
    /// A walk of the tree after lost changes has ended with `directories` watched.
    void markRescanned(std::uint64_t directories);
    /// The watched directory was removed or moved away: what is queued is still handed out, then the notice
    /// falls due, and once it is taken reads fail.
    void markGone();
    /// Like markGone, for a backend that stopped on an error; `reason` shows in the status.
    void markFailed(const std::string& reason);

private:
    struct PendingRead
    {
        void* buffer;
        DWORD length;
        OVERLAPPED* overlapped;
    };

    struct QueuedNotice
    {
        std::uint64_t after; ///< records ever queued before it
        WatchNotice notice;
    };

    void completePendingLocked();
    void noticeLocked(WatchNotice notice);
    void noticeRegistrationLocked(const RegistrationProgress& progress);
    [[nodiscard]] bool noticeDueLocked() const;
    /// How many of the queued records may go into a read before the next loss or in-stream notice.
    [[nodiscard]] std::size_t recordsBeforeMarkLocked() const;
    /// Turns the front record, too long for any read of `length` bytes, into an in-stream notice.
    void divertOversizedLocked();
    void wakeForNoticesLocked();
    void markOverflowLocked();

    const std::size_t m_capacity;
    mutable std::mutex m_mutex;
    std::deque<ChangeRecord> m_records;
    /// The processes of the records the last completed read took, in their order; empty when none is known.
    std::vector<ChangeProcess> m_lastProcesses;
    std::optional<PendingRead> m_pending;
    std::weak_ptr<CompletionPort> m_port;
    ULONG_PTR m_key = 0;
    bool m_bound = false;
    bool m_closed = false;
    /// Where changes were lost, in records ever queued before the loss; oldest first.
    std::deque<std::uint64_t> m_lostAt;
    bool m_ended = false;
    bool m_endTaken = false; // the notice that the watch ended has been taken: reads are refused
    WatchStatus m_status;

    std::deque<QueuedNotice> m_notices;
    std::uint64_t m_recordsQueued = 0; // ever, so that a notice knows which records came before it
    std::uint64_t m_recordsTaken = 0;  // handed out or dropped
    bool m_wakePosted = false;         // a wake-up for due notices waits on the port
    bool m_completeNoticed = false;
    std::uint64_t m_unwatchedNoticed = 0;
    std::uint64_t m_unreadableNoticed = 0;
    std::uint64_t m_progressNoticed = 0;
    std::optional<std::chrono::steady_clock::time_point> m_lastProgress;
};

} // namespace tervane::platform
