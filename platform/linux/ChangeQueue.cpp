// SPDX-License-Identifier: MIT
#include "platform/linux/ChangeQueue.h"

#include "platform/linux/NameCodec.h"
#include "platform/linux/PlatformErrors.h"

#include <algorithm>

namespace tervane::platform {

namespace {

constexpr const char* kWatchLimitName = "fs.inotify.max_user_watches";
// A walk of a large tree registers thousands of directories a second; a reader is woken for its progress no
// more often than this, and a walk that ends sooner is never told as progress at all.
constexpr std::chrono::milliseconds kProgressInterval{250};

std::error_code errc(std::errc code)
{
    return std::make_error_code(code);
}

} // namespace

std::error_code ChangeQueue::bindPort(const std::shared_ptr<CompletionPort>& port, ULONG_PTR key)
{
    std::lock_guard lock(m_mutex);
    if (m_closed) {
        return errc(std::errc::bad_file_descriptor);
    }
    if (m_bound && !m_port.expired()) {
        return errc(std::errc::invalid_argument);
    }
    m_port = port;
    m_key = key;
    m_bound = true;
    return {};
}

std::error_code ChangeQueue::beginRead(void* buffer, DWORD length, OVERLAPPED* overlapped)
{
    std::lock_guard lock(m_mutex);
    if (m_closed) {
        return errc(std::errc::bad_file_descriptor);
    }
    if (m_endTaken) {
        return m_status.directoryGone ? errc(std::errc::no_such_file_or_directory)
                                      : makeError(PlatformError::BackendFailed);
    }
    if (buffer == nullptr || !m_bound) {
        return errc(std::errc::invalid_argument);
    }
    if (m_pending) {
        return errc(std::errc::device_or_resource_busy);
    }
    m_pending = PendingRead{buffer, length, overlapped};
    completePendingLocked();
    return {};
}

void ChangeQueue::cancelRead()
{
    std::lock_guard lock(m_mutex);
    m_pending.reset();
}

void ChangeQueue::close() noexcept
{
    std::lock_guard lock(m_mutex);
    if (m_pending) {
        if (auto port = m_port.lock()) {
            port->post({0, m_key, m_pending->overlapped});
        }
        m_pending.reset();
    }
    m_closed = true;
    m_records.clear();
    m_notices.clear();
    m_lastProcesses.clear();
}

WatchStatus ChangeQueue::status() const
{
    std::lock_guard lock(m_mutex);
    return m_status;
}

void ChangeQueue::takeNotices(std::vector<WatchNotice>& out)
{
    std::lock_guard lock(m_mutex);
    while (!m_notices.empty() && m_notices.front().after <= m_recordsTaken) {
        const WatchNotice::Kind kind = m_notices.front().notice.kind;
        m_endTaken = m_endTaken || kind == WatchNotice::Kind::DirectoryGone || kind == WatchNotice::Kind::WatchFailed;
        out.push_back(std::move(m_notices.front().notice));
        m_notices.pop_front();
    }
    m_wakePosted = false;
    // Records held back behind an in-stream notice may go now.
    completePendingLocked();
}

void ChangeQueue::lastReadProcesses(std::vector<ChangeProcess>& out) const
{
    std::lock_guard lock(m_mutex);
    out = m_lastProcesses;
}

void ChangeQueue::deliver(std::vector<ChangeRecord>& records, const RegistrationProgress& progress)
{
    std::lock_guard lock(m_mutex);
    m_status.watchedDirectories = progress.watchedDirectories;
    m_status.unwatchedDirectories = progress.unwatchedDirectories;
    m_status.registrationComplete = progress.complete;
    m_status.backend = progress.backend;
    if (progress.watchLimitHit) {
        m_status.limitName = kWatchLimitName;
    }
    if (m_closed) {
        return;
    }
    for (auto& record : records) {
        if (m_records.size() >= m_capacity) {
            // Nobody has read for a very long time; what follows is lost, which the reader is told after
            // what came before.
            markOverflowLocked();
            break;
        }
        m_records.push_back(std::move(record));
        ++m_recordsQueued;
    }
    // After the records: the counts were taken once the directories that gave them were listed.
    noticeRegistrationLocked(progress);
    completePendingLocked();
}

void ChangeQueue::noticeRegistrationLocked(const RegistrationProgress& progress)
{
    const auto now = std::chrono::steady_clock::now();
    if (!m_lastProgress) {
        m_lastProgress = now;
    }
    if (!progress.complete) {
        if (progress.watchedDirectories != m_progressNoticed && now - *m_lastProgress >= kProgressInterval) {
            m_lastProgress = now;
            m_progressNoticed = progress.watchedDirectories;
            noticeLocked({WatchNotice::Kind::RegistrationProgress, progress.watchedDirectories, {}});
        }
        return;
    }
    if (!m_completeNoticed) {
        m_completeNoticed = true;
        noticeLocked({WatchNotice::Kind::RegistrationComplete, progress.watchedDirectories,
                      std::string(ChangeBackendName(progress.backend))});
    }
    // Directories the walk could not read or watch are told with its end, then again whenever more are left out.
    if (progress.unreadableDirectories > m_unreadableNoticed) {
        m_unreadableNoticed = progress.unreadableDirectories;
        noticeLocked({WatchNotice::Kind::DirectoriesUnreadable, progress.unreadableDirectories,
                      std::generic_category().message(progress.unreadableError)});
    }
    if (progress.unwatchedDirectories > m_unwatchedNoticed) {
        m_unwatchedNoticed = progress.unwatchedDirectories;
        noticeLocked({WatchNotice::Kind::DirectoriesUnwatched, progress.unwatchedDirectories,
                      m_status.limitName.empty() ? kWatchLimitName : m_status.limitName});
    }
}

void ChangeQueue::noticeLocked(WatchNotice notice)
{
    // A count that has not been taken yet is brought up to date rather than told twice.
    const bool counts = notice.kind == WatchNotice::Kind::RegistrationProgress ||
                        notice.kind == WatchNotice::Kind::DirectoriesUnwatched ||
                        notice.kind == WatchNotice::Kind::DirectoriesUnreadable;
    // So is progress that the end of the walk overtakes.
    const bool overtakes = notice.kind == WatchNotice::Kind::RegistrationComplete && !m_notices.empty() &&
                           m_notices.back().notice.kind == WatchNotice::Kind::RegistrationProgress;
    if ((counts || overtakes) && !m_notices.empty() && (overtakes || m_notices.back().notice.kind == notice.kind)) {
        m_notices.back().notice = std::move(notice);
    } else {
        m_notices.push_back({m_recordsQueued, std::move(notice)});
    }
    wakeForNoticesLocked();
}

void ChangeQueue::wakeForNoticesLocked()
{
    // A notice behind records rides with the read that takes them; one with none before it needs a wake-up.
    const bool recordsGoFirst = !m_records.empty() && recordsBeforeMarkLocked() > 0;
    const bool lossGoesFirst = !m_lostAt.empty() && m_lostAt.front() <= m_recordsTaken;
    if (m_bound && !m_wakePosted && !recordsGoFirst && !lossGoesFirst && noticeDueLocked()) {
        if (auto port = m_port.lock()) {
            m_wakePosted = port->post({0, m_key, nullptr});
        }
    }
}

bool ChangeQueue::noticeDueLocked() const
{
    return !m_notices.empty() && m_notices.front().after <= m_recordsTaken;
}

std::size_t ChangeQueue::recordsBeforeMarkLocked() const
{
    std::uint64_t mark = m_recordsTaken + m_records.size();
    if (!m_lostAt.empty()) {
        mark = std::min(mark, m_lostAt.front());
    }
    for (const QueuedNotice& queued : m_notices) {
        if (queued.notice.kind == WatchNotice::Kind::OversizedChange) {
            mark = std::min(mark, queued.after);
            break;
        }
    }
    return mark > m_recordsTaken ? static_cast<std::size_t>(mark - m_recordsTaken) : 0;
}

void ChangeQueue::divertOversizedLocked()
{
    ChangeRecord record = std::move(m_records.front());
    m_records.pop_front();
    // Due at once, after every notice that came before the record and before any that came after it.
    const std::uint64_t at = m_recordsTaken++;
    auto place = std::find_if(m_notices.begin(), m_notices.end(), [at](const QueuedNotice& q) { return q.after > at; });
    WatchNotice notice{WatchNotice::Kind::OversizedChange, 0, decodeName(record.name)};
    notice.action = record.action;
    notice.process = std::move(record.process);
    m_notices.insert(place, {at, std::move(notice)});
}

void ChangeQueue::markOverflow()
{
    std::lock_guard lock(m_mutex);
    markOverflowLocked();
    completePendingLocked();
}

void ChangeQueue::markRescanned(std::uint64_t directories)
{
    std::lock_guard lock(m_mutex);
    m_status.watchedDirectories = directories;
    noticeLocked({WatchNotice::Kind::RescanComplete, directories, {}});
}

void ChangeQueue::markOverflowLocked()
{
    // Losses with nothing between them are one gap.
    if (m_lostAt.empty() || m_lostAt.back() != m_recordsQueued) {
        m_lostAt.push_back(m_recordsQueued);
    }
}

void ChangeQueue::markGone()
{
    std::lock_guard lock(m_mutex);
    if (m_ended || m_closed) {
        return;
    }
    m_ended = true;
    m_status.directoryGone = true;
    noticeLocked({WatchNotice::Kind::DirectoryGone, 0, {}});
}

void ChangeQueue::markFailed(const std::string& reason)
{
    std::lock_guard lock(m_mutex);
    if (m_ended || m_closed) {
        return;
    }
    m_ended = true;
    m_status.failure = reason;
    noticeLocked({WatchNotice::Kind::WatchFailed, 0, reason});
}

void ChangeQueue::completePendingLocked()
{
    if (!m_pending || m_closed) {
        return;
    }
    // A record longer than the whole buffer could never be handed out as one; it goes as a notice instead.
    while (!m_records.empty() && recordsBeforeMarkLocked() > 0 && recordSize(m_records.front()) > m_pending->length) {
        divertOversizedLocked();
    }
    DWORD bytes = 0;
    if (!m_lostAt.empty() && m_lostAt.front() <= m_recordsTaken) {
        // Everything before the loss has been read: the reader hears of it now, and what came after it follows.
        m_lostAt.pop_front();
        ++m_status.overflows;
        m_lastProcesses.clear();
    } else if (const std::size_t count = recordsBeforeMarkLocked(); count > 0) {
        const std::size_t before = m_records.size();
        m_lastProcesses.clear();
        bytes = writeRecords(m_records, m_pending->buffer, m_pending->length, count, &m_lastProcesses);
        m_recordsTaken += before - m_records.size();
        // A facility that names no process costs its reader nothing to ask.
        if (std::all_of(m_lastProcesses.begin(), m_lastProcesses.end(),
                        [](const ChangeProcess& process) { return process.id == 0; })) {
            m_lastProcesses.clear();
        }
    } else {
        wakeForNoticesLocked();
        return;
    }
    const Completion completion{bytes, m_key, m_pending->overlapped};
    m_pending.reset();
    if (auto port = m_port.lock()) {
        port->post(completion);
    }
}

} // namespace tervane::platform
