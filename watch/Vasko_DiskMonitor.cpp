// SPDX-License-Identifier: MIT
#include "watch/Vasko_DiskMonitor.h"

#include "base/Exception.h"

#include <atomic>
#include <cstring>
#include <vector>

namespace tervane {

using namespace platform;

namespace {

constexpr const char* kGuardMessage = "Cannot change property if component is active.";

constexpr DWORD kFilterFlags[8] = {
    FILE_NOTIFY_CHANGE_FILE_NAME, FILE_NOTIFY_CHANGE_DIR_NAME,   FILE_NOTIFY_CHANGE_ATTRIBUTES,
    FILE_NOTIFY_CHANGE_SIZE,      FILE_NOTIFY_CHANGE_LAST_WRITE, FILE_NOTIFY_CHANGE_LAST_ACCESS,
    FILE_NOTIFY_CHANGE_CREATION,  FILE_NOTIFY_CHANGE_SECURITY,
};

TWatchAction actionFor(DWORD code)
{
    switch (code) {
    case FILE_ACTION_REMOVED:
        return TWatchAction::waRemove;
    case FILE_ACTION_MODIFIED:
        return TWatchAction::waModify;
    case FILE_ACTION_RENAMED_OLD_NAME:
        return TWatchAction::waRenameOld;
    case FILE_ACTION_RENAMED_NEW_NAME:
        return TWatchAction::waRenameNew;
    default:
        return TWatchAction::waAdd; // FILE_ACTION_ADDED, 0 and every unknown code
    }
}

// Process-wide, so a completion key names one activation of one component; 0 is the wake-up's key.
ULONG_PTR nextGeneration()
{
    static std::atomic<ULONG_PTR> last{0};
    ULONG_PTR next = last.fetch_add(1, std::memory_order_relaxed) + 1;
    while (next == 0) {
        next = last.fetch_add(1, std::memory_order_relaxed) + 1;
    }
    return next;
}

DWORD readDword(const unsigned char* p)
{
    DWORD v = 0;
    std::memcpy(&v, p, sizeof v);
    return v;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// TWatchThread

TWatchThread::TWatchThread(TQuorvel_DiskMonitor* DiskMonitor, std::shared_ptr<WatchGate> gate)
    : TThread(/*CreateSuspended=*/true), FDiskMonitor(DiskMonitor), m_gate(std::move(gate))
{
    SetFreeOnTerminate(true);
    SetPriority(TThreadPriority::tpTimeCritical);
}

void TWatchThread::Execute()
{
    for (;;) {
        if (Terminated()) {
            return;
        }
        // Take the port anew each round: after a park it belongs to the activation that released us.
        HANDLE port = 0;
        ULONG_PTR waitedFor = 0;
        {
            std::lock_guard lock(m_gate->mutex);
            if (!m_gate->alive) {
                return;
            }
            port = FDiskMonitor->FCompletionPort.get();
            waitedFor = FDiskMonitor->FGeneration;
        }
        OVERLAPPED* overlapped = nullptr;
        DWORD bytes = 0;
        ULONG_PTR key = 0;
        if (port != 0) {
            GetQueuedCompletionStatus(port, &bytes, &key, &overlapped, INFINITE);
        }
        ULONG_PTR current = 0;
        bool mine = false; // our OVERLAPPED: a read of this component, of whichever activation
        {
            std::lock_guard lock(m_gate->mutex);
            if (!m_gate->alive) {
                return;
            }
            FDiskMonitor->FPOverlapped = overlapped;
            current = FDiskMonitor->FGeneration;
            mine = overlapped == &FDiskMonitor->FOverlapped;
        }
        // Without OVERLAPPED but with the component's key, the directory handle has news while its read
        // stays outstanding (GetWatchNotices); the deactivation's wake-up carries no key.
        const bool notices = overlapped == nullptr && key != 0;
        if (overlapped == nullptr && !notices) {
            // The wake-up of a deactivation, or a port that is gone: park until the next activation.
            if (Terminated()) {
                return;
            }
            Park();
            continue;
        }
        if (Terminated()) {
            return;
        }
        // The port's value was taken before the wait, and a closed handle's value comes back: the wait may
        // have served a later activation's port, ours or another owner's. The key and the OVERLAPPED say
        // whose completion this is, never the value.
        if (key != current || !(mine || notices)) {
            if (!mine && waitedFor != current) {
                // Another owner's, from a port that took our ended activation's value: give it back.
                PostQueuedCompletionStatus(port, bytes, key, overlapped);
            }
            continue; // nothing to decode or re-arm; take the current port, if any
        }
        TQuorvel_DiskMonitor* monitor = FDiskMonitor;
        const HandOffResult handed = Synchronize(monitor, [monitor, key, gate = m_gate, notices, bytes] {
            // A deactivation or the destruction may have come first on the main thread (a call queued
            // just after they revoked ours still arrives); then the records belong to a directory that is
            // no longer the component's, and the buffer may hold a newer read.
            if (!gate->alive || monitor->FGeneration != key) {
                return;
            }
            if (!notices) {
                monitor->ProcessNotifications();
            }
            monitor->reportHealth(key, !notices, bytes);
        });
        if (Terminated()) {
            return;
        }
        // After notices the read is still outstanding: wait for it again rather than issue another.
        if (handed == HandOffResult::Revoked || !(notices ? stillCurrent(key) : rearm(key))) {
            Park();
        }
    }
}

bool TWatchThread::stillCurrent(ULONG_PTR generation) const
{
    std::lock_guard lock(m_gate->mutex);
    return m_gate->alive && FDiskMonitor->FGeneration == generation;
}

bool TWatchThread::rearm(ULONG_PTR generation)
{
    std::lock_guard lock(m_gate->mutex);
    TQuorvel_DiskMonitor* m = FDiskMonitor;
    if (!m_gate->alive || m->FGeneration != generation) {
        return false;
    }
    m->FBytesReturned = 0;
    std::memset(m->FNotificationBuffer, 0, sizeof m->FNotificationBuffer);
    // Its result is deliberately not examined: a refused re-arm simply means no further completion,
    // and the next deactivation's wake-up parks us.
    ReadDirectoryChangesW(m->FDirHandle.get(), m->FNotificationBuffer, kNotificationBufferSize, m->FWatchSubtree,
                          m->FNotifyFilter, &m->FBytesReturned, &m->FOverlapped);
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// TQuorvel_DiskMonitor

TQuorvel_DiskMonitor::TQuorvel_DiskMonitor(TComponent* AOwner)
    : TComponent(AOwner), FPOverlapped(&FOverlapped), FGate(std::make_shared<WatchGate>()),
      FGeneration(nextGeneration())
{
    FDirectory = std::string(DefaultDirectory());
    FWatchSubtree = true;
    FWatchFilter = TWatchFilterSet::all();
    FWatchAction = TWatchActionSet::all();
    auto worker = std::make_unique<TWatchThread>(this, FGate);
    FWatchThread = worker.get();
    TThread::Launch(std::move(worker));
    FActive = false;
}

TQuorvel_DiskMonitor::~TQuorvel_DiskMonitor()
{
    SetActive(false);
    // The worker ends only when asked to or when it finds the gate closed, and it frees itself as it
    // ends, so ask first: this is the last time we touch it.
    FWatchThread->TerminateAndRelease();
    FWatchThread = nullptr;
    {
        // From here on a late worker finds the gate closed and never touches this object again.
        std::lock_guard lock(FGate->mutex);
        FGate->alive = false;
    }
    // A worker blocked handing a read to us is let go; it sees the termination and ends.
    MainThreadQueue::instance().revoke(this);
}

void TQuorvel_DiskMonitor::checkInactive() const
{
    if (FActive) {
        throw Exception(kGuardMessage);
    }
}

void TQuorvel_DiskMonitor::SetDirectory(std::string_view Value)
{
    checkInactive();
    FDirectory = Value;
}

void TQuorvel_DiskMonitor::SetWatchSubtree(bool Value)
{
    checkInactive();
    FWatchSubtree = Value;
}

void TQuorvel_DiskMonitor::SetWatchFilter(TWatchFilterSet Value)
{
    checkInactive();
    FWatchFilter = Value;
}

void TQuorvel_DiskMonitor::SetWatchAction(TWatchActionSet Value)
{
    checkInactive();
    FWatchAction = Value;
}

void TQuorvel_DiskMonitor::SetActive(bool Value)
{
    if (Value == FActive) {
        return;
    }
    FActive = Value;
    if (Designing()) {
        return;
    }
    if (!Value) {
        deactivate();
        return;
    }
    // Raised here, outside the gate: a handler may well switch the watch off again.
    if (const std::optional<Stalled> stall = activate()) {
        raiseHealth(*stall);
    }
}

DWORD TQuorvel_DiskMonitor::NotifyFilterFor(TWatchFilterSet filter)
{
    DWORD mask = 0;
    for (unsigned i = 0; i < 8; ++i) {
        if (filter.contains(static_cast<TWatchFilter>(i))) {
            mask |= kFilterFlags[i];
        }
    }
    return mask;
}

std::optional<Stalled> TQuorvel_DiskMonitor::activate()
{
    // The worker is parked (or on its way to its park) and reads none of this until Release below; the
    // gate still covers the writes so a worker finishing an older round sees either all or nothing.
    std::lock_guard lock(FGate->mutex);
    FHealth = {};
    FNotifyFilter = NotifyFilterFor(FWatchFilter);

    std::error_code ec;
    FDirHandle.reset(CreateFileA(FDirectory, FILE_LIST_DIRECTORY,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, &ec));
    if (!FDirHandle.valid()) {
        return Stalled{StallStep::CannotOpen, SystemErrorText(ec)}; // failure exit 1: Active stays true
    }
    FCompletionPort.reset(CreateIoCompletionPort(FDirHandle.get(), 0, FGeneration, 0, &ec));
    if (!FCompletionPort.valid()) {
        return Stalled{StallStep::NoPort, SystemErrorText(ec)}; // failure exit 2
    }
    std::memset(FNotificationBuffer, 0, sizeof FNotificationBuffer);
    if (!ReadDirectoryChangesW(FDirHandle.get(), FNotificationBuffer, kNotificationBufferSize, FWatchSubtree,
                               FNotifyFilter, &FBytesReturned, &FOverlapped, &ec)) {
        // failure exit 3; an empty WatchFilter ends here
        return Stalled{FWatchFilter.empty() ? StallStep::NoNotifyKind : StallStep::ReadRefused, SystemErrorText(ec)};
    }
    FHealth.started = true;
    FWatchThread->Release();
    return std::nullopt;
}

void TQuorvel_DiskMonitor::deactivate()
{
    {
        std::lock_guard lock(FGate->mutex);
        FGeneration = nextGeneration(); // completions of the ended activation are no longer ours
        if (FCompletionPort.valid()) {
            PostQueuedCompletionStatus(FCompletionPort.get(), 0, 0, nullptr);
        }
        FCompletionPort.reset();
        FDirHandle.reset(); // ends the outstanding read; nothing writes the buffer after this
        FHealth = {};
    }
    // A hand-off of the ended activation that the main thread has not served yet never will be.
    MainThreadQueue::instance().revoke(this);
}

void TQuorvel_DiskMonitor::reportHealth(ULONG_PTR generation, bool readCompleted, DWORD bytes)
{
    // Each handler may end the activation (a window that stops watching when its directory is gone); what
    // follows then belongs to a watch that is over.
    const auto current = [&] { return FGeneration == generation; };
    if (readCompleted && bytes == 0 && current()) {
        raiseHealth(ChangesLost{FHealth.changesLost + 1});
    }
    std::vector<WatchNotice> notices;
    if (!current() || !GetWatchNotices(FDirHandle.get(), notices)) {
        return;
    }
    for (const WatchNotice& notice : notices) {
        if (!current()) {
            return;
        }
        switch (notice.kind) {
        case WatchNotice::Kind::RegistrationProgress:
            raiseHealth(RegistrationProgress{notice.directories});
            break;
        case WatchNotice::Kind::RegistrationComplete:
            raiseHealth(RegistrationComplete{notice.directories, notice.detail});
            break;
        case WatchNotice::Kind::DirectoriesUnwatched:
            raiseHealth(FoldersUnwatched{notice.directories, notice.detail});
            break;
        case WatchNotice::Kind::DirectoriesUnreadable:
            raiseHealth(FoldersUnreadable{notice.directories, notice.detail});
            break;
        case WatchNotice::Kind::DirectoryGone:
            raiseHealth(DirectoryGone{});
            break;
        case WatchNotice::Kind::WatchFailed:
            raiseHealth(WatchFailed{notice.detail});
            break;
        case WatchNotice::Kind::RescanComplete:
            raiseHealth(RescanComplete{notice.directories});
            break;
        case WatchNotice::Kind::OversizedChange:
            // A change like any other, only too long for a record: it is reported as its record would be.
            raiseChange(notice.action, notice.detail, notice.process);
            break;
        }
    }
}

void TQuorvel_DiskMonitor::raiseHealth(const HealthFact& fact)
{
    FHealth.apply(fact);
    if (FOnHealth) {
        FOnHealth(this, fact);
    }
}

void TQuorvel_DiskMonitor::raiseChange(DWORD code, std::string name, const ChangeProcess& process)
{
    const TWatchAction action = actionFor(code);
    if (FWatchAction.contains(action) && FOnChange && !name.empty()) {
        FChangeProcess = process;
        // Cleared however the handler ends, so no later reader takes this change's process for its own.
        try {
            FOnChange(this, action, std::move(name));
        } catch (...) {
            FChangeProcess = {};
            throw;
        }
        FChangeProcess = {};
    }
}

void TQuorvel_DiskMonitor::ProcessNotifications()
{
    // Taken before any handler runs: a handler may end the activation, and the list belongs to this read.
    if (!GetChangeProcesses(FDirHandle.get(), FProcesses)) {
        FProcesses.clear();
    }
    static const ChangeProcess kUnknown;
    std::size_t index = 0;
    std::size_t offset = 0;
    constexpr std::size_t kHeader = offsetof(FILE_NOTIFY_INFORMATION, FileName);
    // Each record must fit wholly inside the buffer; a chain that points outside it ends the walk.
    while (offset + kHeader <= kNotificationBufferSize) {
        const unsigned char* record = FNotificationBuffer + offset;
        const DWORD next = readDword(record + offsetof(FILE_NOTIFY_INFORMATION, NextEntryOffset));
        const DWORD code = readDword(record + offsetof(FILE_NOTIFY_INFORMATION, Action));
        const DWORD nameBytes = readDword(record + offsetof(FILE_NOTIFY_INFORMATION, FileNameLength));
        const std::size_t available = kNotificationBufferSize - offset - kHeader;
        const std::size_t units = std::min<std::size_t>(nameBytes, available) / 2;

        std::u16string wide(units, u'\0');
        std::memcpy(wide.data(), record + kHeader, units * 2);
        std::string name = units == 0 ? std::string() : WideCharToMultiByte(wide);

        raiseChange(code, std::move(name), index < FProcesses.size() ? FProcesses[index] : kUnknown);
        ++index;
        if (next == 0) {
            break;
        }
        offset += next;
    }
}

} // namespace tervane
