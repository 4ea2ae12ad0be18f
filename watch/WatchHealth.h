// SPDX-License-Identifier: MIT
#pragma once
// Watch health: what a running watch has to say that its change events and its Active flag cannot, as
// plain facts, the state they add up to, and the one place that puts them into words.
//
// How a front end uses it: assign TQuorvel_DiskMonitor::SetOnHealth. The component raises OnHealth on the
// main thread, in order with OnChange (a fact raised after a row happened after that row's change), and a
// stall from inside SetActive(true) itself. Print describeHealth(fact, ...) for each fact (the companion's
// lines), or show healthSummary(monitor.Health()) whenever a fact arrives and after changing Active (the
// window's status label). Health() starts empty at every activation and is empty while inactive; that reset
// raises nothing, because the front end that changed Active knows. Nobody polls or reads the buffer.
//
// Plain values and pure functions: any thread, though the component's facts belong to the main thread.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace tervane {

/// The walk of the subtree goes on; `folders` are registered so far. Raised at most a few times a second.
struct RegistrationProgress
{
    std::uint64_t folders = 0;
    bool operator==(const RegistrationProgress&) const = default;
};

/// The walk has ended: from now on changes are seen in all `folders` watched (the directory included), by the
/// kernel facility `backend` ("inotify", "fanotify"; empty where there is no choice). A facility that covers a
/// whole file system at once walks nothing and counts 0 folders.
struct RegistrationComplete
{
    std::uint64_t folders = 0;
    std::string backend{};
    bool operator==(const RegistrationComplete&) const = default;
};

/// Changes were lost because more happened than could be held; the watch goes on. `times` counts this
/// activation's losses so far.
struct ChangesLost
{
    std::uint64_t times = 0;
    bool operator==(const ChangesLost&) const = default;
};

/// After lost changes the tree was walked again: folders made meanwhile are watched now, `folders` in all.
struct RescanComplete
{
    std::uint64_t folders = 0;
    bool operator==(const RescanComplete&) const = default;
};

/// `folders` folders in all are not watched, because the system limit `limit` (the setting to raise,
/// e.g. "fs.inotify.max_user_watches") was reached. Told when the walk ends and again when it grows.
struct FoldersUnwatched
{
    std::uint64_t folders = 0;
    std::string limit;
    bool operator==(const FoldersUnwatched&) const = default;
};

/// `folders` folders in all could not be read (the last for `reason`, e.g. "Permission denied"), so
/// neither they nor what lies below them are watched. Told when the walk ends and again when it grows.
struct FoldersUnreadable
{
    std::uint64_t folders = 0;
    std::string reason;
    bool operator==(const FoldersUnreadable&) const = default;
};

/// The watched directory was removed or moved away; the watch has ended (Active still reads true).
struct DirectoryGone
{
    bool operator==(const DirectoryGone&) const = default;
};

/// The watch stopped on an error of its own; `reason` says which. The watch has ended.
struct WatchFailed
{
    std::string reason;
    bool operator==(const WatchFailed&) const = default;
};

/// The step at which an activation gave up, leaving a component that reads Active but watches nothing.
enum class StallStep : std::uint8_t
{
    CannotOpen,   ///< the directory could not be opened
    NoPort,       ///< no completion queue could be made
    ReadRefused,  ///< the first read was refused
    NoNotifyKind, ///< the first read was refused because WatchFilter is empty
};

/// Active reads true but nothing is watched; `reason` is the system's text for the failing step.
struct Stalled
{
    StallStep step = StallStep::CannotOpen;
    std::string reason;
    bool operator==(const Stalled&) const = default;
};

/// One health fact.
using HealthFact = std::variant<RegistrationProgress, RegistrationComplete, ChangesLost, RescanComplete,
                                FoldersUnwatched, FoldersUnreadable, DirectoryGone, WatchFailed, Stalled>;

class TQuorvel_DiskMonitor;

/// The health event: Sender is always the component.
using HealthEvent = std::function<void(TQuorvel_DiskMonitor* Sender, const HealthFact& Fact)>;

/// What the facts of one activation add up to: what a status line shows now.
struct WatchHealth
{
    bool started = false;                ///< the activation began watching (the component says so; no fact raises it)
    std::uint64_t foldersRegistered = 0; ///< so far while registering; all watched once complete
    bool registrationComplete = false;
    std::string backend;                ///< the facility that watches, once registration is complete
    std::uint64_t changesLost = 0;      ///< times
    std::uint64_t rescans = 0;          ///< walks after lost changes that have ended
    std::uint64_t foldersUnwatched = 0; ///< because `limit` was reached
    std::string limit;
    std::uint64_t foldersUnreadable = 0; ///< the last for `unreadableReason`
    std::string unreadableReason;
    bool directoryGone = false;
    std::optional<std::string> failure; ///< why the watch stopped, once it did
    std::optional<Stalled> stall;

    /// Folds one more fact in.
    void apply(const HealthFact& fact);
    /// Nothing more will be seen: the directory is gone, the watch failed or it never started.
    [[nodiscard]] bool ended() const { return directoryGone || failure || stall; }
    /// Something is or was missed: the watch ended, changes were lost, or folders are not watched or not read.
    [[nodiscard]] bool troubled() const
    {
        return ended() || changesLost > 0 || foldersUnwatched > 0 || foldersUnreadable > 0;
    }
    /// The walk has not ended (nor has the watch): changes deep in the subtree may not be seen yet.
    [[nodiscard]] bool registering() const { return !registrationComplete && !ended(); }

    bool operator==(const WatchHealth&) const = default;
};

/// How a fact weighs for a front end that tells facts one by one.
enum class HealthWeight : std::uint8_t
{
    Progress, ///< a passing state; a line is not worth it
    Notice,   ///< the watch is set up (a quiet front end says nothing)
    Warning,  ///< something is missed, the watch goes on
    End,      ///< the watch has ended or never started
};

[[nodiscard]] HealthWeight weightOf(const HealthFact& fact);

/// One line about `fact` for a watch of `directory` (and its subtree, with `watchSubtree`), e.g.
/// `watching "/srv" and the folders below it (214 folders) with inotify`; empty for a fact not worth a line.
[[nodiscard]] std::string describeHealth(const HealthFact& fact, std::string_view directory, bool watchSubtree);

/// What a status line shows for `health`: how far the watch has come ("Watching: 12,400 folders so far", then
/// "Watching 102,551 folders with inotify" or "Watching every folder with fanotify") or why it is not
/// watching, then what is missed, e.g. "Changes were lost: ... (2 times so far)", in the same words as
/// describeHealth where both say the same thing; joined by "; ".
/// Empty for a watch that is off (Health() is then empty).
[[nodiscard]] std::string healthSummary(const WatchHealth& health);

} // namespace tervane
