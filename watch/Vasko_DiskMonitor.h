// SPDX-License-Identifier: MIT
#pragma once
// TQuorvel_DiskMonitor watches one directory (optionally its subtree) and raises OnChange on the main
// thread for every change the platform reports there, and OnHealth for what else the watch has to say
// (watch/WatchHealth.h). TWatchThread is its worker: it waits for completed reads, hands each one to the
// main thread synchronously, then re-arms the read; it parks while the component is inactive.
//
// Threads: construction, destruction, every property and ProcessNotifications belong to the main thread.
// The worker touches the component only through the shared gate (see WatchGate), so a worker that wakes
// late never reads a handle of an ended activation, never clears the buffer under a newer read and never
// touches a destroyed component.

#include "platform/Platform.h"
#include "platform/UniqueHandle.h"
#include "watch/TComponent.h"
#include "watch/TThread.h"
#include "watch/WatchHealth.h"
#include "watch/WatchTypes.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tervane {

inline constexpr platform::DWORD kNotificationBufferSize = 4097;

/// The lock and liveness flag shared by a component and its worker; it outlives whichever ends last.
struct WatchGate
{
    std::mutex mutex;
    bool alive = true;
};

class TWatchThread : public TThread
{
public:
    TWatchThread(class TQuorvel_DiskMonitor* DiskMonitor, std::shared_ptr<WatchGate> gate);

protected:
    void Execute() override;

private:
    /// Clears the buffer and issues the next read, unless the activation that produced the completion
    /// has ended meanwhile. Returns false when the worker should park instead.
    bool rearm(platform::ULONG_PTR generation);
    /// Whether the activation that produced a completion is still the component's.
    [[nodiscard]] bool stillCurrent(platform::ULONG_PTR generation) const;

    TQuorvel_DiskMonitor* FDiskMonitor;
    std::shared_ptr<WatchGate> m_gate;
};

class TQuorvel_DiskMonitor : public TComponent
{
public:
    explicit TQuorvel_DiskMonitor(TComponent* AOwner);
    ~TQuorvel_DiskMonitor() override;

    [[nodiscard]] bool Active() const { return FActive; }
    void SetActive(bool Value);

    [[nodiscard]] const std::string& Directory() const { return FDirectory; }
    void SetDirectory(std::string_view Value);

    [[nodiscard]] bool WatchSubtree() const { return FWatchSubtree; }
    void SetWatchSubtree(bool Value);

    [[nodiscard]] TWatchFilterSet WatchFilter() const { return FWatchFilter; }
    void SetWatchFilter(TWatchFilterSet Value);

    [[nodiscard]] TWatchActionSet WatchAction() const { return FWatchAction; }
    void SetWatchAction(TWatchActionSet Value);

    [[nodiscard]] const std::string& UserComment() const { return FUserComment; }
    void SetUserComment(std::string_view Value) { FUserComment = Value; }

    [[nodiscard]] const TEventChange& OnChange() const { return FOnChange; }
    void SetOnChange(TEventChange Value) { FOnChange = std::move(Value); }

    /// Raised on the main thread for every health fact, in order with OnChange; see watch/WatchHealth.h.
    [[nodiscard]] const HealthEvent& OnHealth() const { return FOnHealth; }
    void SetOnHealth(HealthEvent Value) { FOnHealth = std::move(Value); }

    /// Who made the change OnChange is raising now, where the platform knows it; empty (ID 0) otherwise and
    /// outside OnChange. The event's signature stays as it is: a handler asks its Sender.
    [[nodiscard]] const platform::ChangeProcess& changeProcess() const { return FChangeProcess; }

    /// The facts of the current activation so far; empty while inactive.
    [[nodiscard]] const WatchHealth& Health() const { return FHealth; }

    /// Decodes the records of the completed read in FNotificationBuffer and raises OnChange for each.
    /// Run by the worker's hand-off on the main thread.
    void ProcessNotifications();

    /// The FILE_NOTIFY_CHANGE_* mask a filter set asks for.
    static platform::DWORD NotifyFilterFor(TWatchFilterSet filter);

private:
    friend class TWatchThread;
    // What only a test can need and no public member should offer: filling the buffer as a completed read
    // would, and whether the worker is parked. Defined in tests/ alone.
    friend struct DiskMonitorTestAccess;

    void checkInactive() const;
    /// Returns the stall of an activation that gave up, to be raised once the gate is let go.
    std::optional<Stalled> activate();
    void deactivate();
    /// The health facts of one hand-off of `generation`: lost changes (a read completed with 0 bytes),
    /// then the platform's notices that are due.
    void reportHealth(platform::ULONG_PTR generation, bool readCompleted, platform::DWORD bytes);
    void raiseHealth(const HealthFact& fact);
    /// Raises OnChange for one change the platform reported, if its action is asked for, with `process` as
    /// changeProcess() while it runs.
    void raiseChange(platform::DWORD code, std::string name, const platform::ChangeProcess& process);

    TWatchFilterSet FWatchFilter = TWatchFilterSet::all();
    TWatchActionSet FWatchAction = TWatchActionSet::all();
    std::string FDirectory;
    TWatchThread* FWatchThread = nullptr; // owned by the thread registry; see TThread
    TEventChange FOnChange;
    HealthEvent FOnHealth;
    bool FActive = false;
    bool FWatchSubtree = true;
    platform::UniqueHandle FCompletionPort{0};
    platform::OVERLAPPED FOverlapped{};
    platform::OVERLAPPED* FPOverlapped = nullptr;
    platform::DWORD FBytesReturned = 0;
    alignas(4) unsigned char FNotificationBuffer[kNotificationBufferSize]{};
    platform::UniqueHandle FDirHandle{platform::INVALID_HANDLE_VALUE};
    platform::DWORD FNotifyFilter = 0;
    std::string FUserComment;

    // Our additions: the gate shared with the worker, and the current activation's completion key, new at
    // each deactivation and unique in the process, which tells one activation's completions from any
    // other's (guarded by the gate; written on the main thread only).
    std::shared_ptr<WatchGate> FGate;
    platform::ULONG_PTR FGeneration = 0;
    WatchHealth FHealth;
    // Who made each change: read beside the buffer for each completed read (the records keep their Win32
    // shape), and the one OnChange is raising now.
    std::vector<platform::ChangeProcess> FProcesses;
    platform::ChangeProcess FChangeProcess;
};

} // namespace tervane
