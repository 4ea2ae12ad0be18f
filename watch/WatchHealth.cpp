// SPDX-License-Identifier: MIT
#include "watch/WatchHealth.h"

#include <cctype>
#include <vector>

namespace tervane {

namespace {

// Combines several lambdas into one visitor, so std::visit calls the lambda whose parameter
// matches the alternative the HealthFact holds. Each visit below gives every alternative its own
// lambda, so a new alternative in HealthFact will not compile until each visit handles it.
template <class... Fs> struct Overloaded : Fs...
{
    using Fs::operator()...;
};
// The deduction guide lets Overloaded{...} take its base types from the lambdas passed in, so no
// template arguments are written.
template <class... Fs> Overloaded(Fs...) -> Overloaded<Fs...>;

// Only a count of exactly 1 takes the singular: counted(1, "time", "times") is "1 time", but a
// count of 0 gives "0 times".
std::string counted(std::uint64_t count, std::string_view one, std::string_view many)
{
    return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

// 12400 as "12,400": folder counts run into the millions.
std::string grouped(std::uint64_t count)
{
    std::string digits = std::to_string(count);
    // Commas go in from the right, so the positions still to come stay valid. 12400 has 5 digits,
    // so `at` starts at 2, giving "12,400", then drops to -1 and stops. 1234567 gives "1234,567",
    // then "1,234,567". The index is signed, so strings of up to three digits start at or below 0
    // and stay as they are.
    for (auto at = static_cast<std::ptrdiff_t>(digits.size()) - 3; at > 0; at -= 3) {
        digits.insert(static_cast<std::size_t>(at), 1, ',');
    }
    return digits;
}

std::string quoted(std::string_view text)
{
    return "\"" + std::string(text) + "\"";
}

// The phrases both front ends use; each is written here once.

std::string lostPhrase(std::uint64_t times)
{
    // The phrases start lower case: describeHealth puts "warning: " before them and healthSummary
    // capitalises them.
    return "changes were lost: the kernel's event queue overflowed (" + counted(times, "time", "times") + " so far)";
}

std::string rescannedPhrase(std::uint64_t folders)
{
    return "the folders were scanned again after the lost changes: " + counted(folders, "folder", "folders") +
           " watched";
}

// At least: the walk does not go below a folder it could not watch, so folders there are not counted.
std::string unwatchedPhrase(std::uint64_t folders, std::string_view limit)
{
    // The verb is part of the word counted picks, so it agrees with the count: "at least 1 folder
    // is not watched", "at least 3 folders are not watched".
    return "at least " + counted(folders, "folder is", "folders are") + " not watched: the limit " +
           std::string(limit) + " was reached; changes there are not seen";
}

std::string unreadablePhrase(std::uint64_t folders, std::string_view reason)
{
    return counted(folders, "folder", "folders") + " could not be read (" + std::string(reason) +
           "); changes there are not seen";
}

std::string gonePhrase(std::string_view directory)
{
    // With an empty directory the name and its leading space are dropped. healthSummary relies on
    // this, because WatchHealth stores no directory.
    const std::string name = directory.empty() ? std::string() : " " + quoted(directory);
    return "the watched directory" + name + " is gone (removed or moved away)";
}

std::string failedPhrase(std::string_view reason)
{
    return "the watch stopped: " + std::string(reason);
}

// Which kernel facility watches, where the system has a choice.
std::string withPhrase(std::string_view backend)
{
    // An empty backend adds nothing, so the line ends at the folder count instead of a bare "
    // with".
    return backend.empty() ? std::string() : " with " + std::string(backend);
}

constexpr std::string_view kNoNotifyKind = "no notification kind selected";

std::string capitalised(std::string text)
{
    if (!text.empty()) {
        // The char is cast to unsigned char first, because std::toupper on a negative char value
        // is undefined. Only the first byte is changed.
        text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    }
    return text;
}

} // namespace

void WatchHealth::apply(const HealthFact& fact)
{
    // Folder counts and loss counts in a fact are running totals, so they overwrite the stored
    // values rather than add to them. Only RescanComplete increments a counter (rescans).
    // RegistrationProgress, RegistrationComplete and RescanComplete all set foldersRegistered. No
    // fact sets `started`.
    std::visit(Overloaded{
                   [this](const RegistrationProgress& f) { foldersRegistered = f.folders; },
                   [this](const RegistrationComplete& f) {
                       foldersRegistered = f.folders;
                       registrationComplete = true;
                       backend = f.backend;
                   },
                   [this](const ChangesLost& f) { changesLost = f.times; },
                   [this](const RescanComplete& f) {
                       foldersRegistered = f.folders;
                       ++rescans;
                   },
                   [this](const FoldersUnwatched& f) {
                       foldersUnwatched = f.folders;
                       limit = f.limit;
                   },
                   [this](const FoldersUnreadable& f) {
                       foldersUnreadable = f.folders;
                       unreadableReason = f.reason;
                   },
                   [this](const DirectoryGone&) { directoryGone = true; },
                   [this](const WatchFailed& f) { failure = f.reason; },
                   [this](const Stalled& f) { stall = f; },
               },
               fact);
}

HealthWeight weightOf(const HealthFact& fact)
{
    // A new fact type needs a weight here too; End is used for the facts after which nothing more
    // will be seen.
    return std::visit(Overloaded{
                          [](const RegistrationProgress&) { return HealthWeight::Progress; },
                          [](const RegistrationComplete&) { return HealthWeight::Notice; },
                          [](const ChangesLost&) { return HealthWeight::Warning; },
                          [](const RescanComplete&) { return HealthWeight::Notice; },
                          [](const FoldersUnwatched&) { return HealthWeight::Warning; },
                          [](const FoldersUnreadable&) { return HealthWeight::Warning; },
                          [](const DirectoryGone&) { return HealthWeight::End; },
                          [](const WatchFailed&) { return HealthWeight::End; },
                          [](const Stalled&) { return HealthWeight::End; },
                      },
                      fact);
}

std::string describeHealth(const HealthFact& fact, std::string_view directory, bool watchSubtree)
{
    return std::visit(
        Overloaded{
            [](const RegistrationProgress&) { return std::string(); },
            [&](const RegistrationComplete& f) {
                // A count of 0 folders leaves out the parenthesis. Without watchSubtree the count
                // is never shown. "/srv" watched with its subtree, 214 folders and inotify gives
                // `watching "/srv" and the folders below it (214 folders) with inotify`.
                const std::string folders =
                    f.folders == 0 ? std::string() : " (" + counted(f.folders, "folder", "folders") + ")";
                return (watchSubtree ? "watching " + quoted(directory) + " and the folders below it" + folders
                                     : "watching " + quoted(directory) + " (not the folders below it)") +
                       withPhrase(f.backend);
            },
            [](const ChangesLost& f) { return "warning: " + lostPhrase(f.times); },
            [](const RescanComplete& f) { return rescannedPhrase(f.folders); },
            [](const FoldersUnwatched& f) { return "warning: " + unwatchedPhrase(f.folders, f.limit); },
            [](const FoldersUnreadable& f) { return "warning: " + unreadablePhrase(f.folders, f.reason); },
            [&](const DirectoryGone&) { return gonePhrase(directory); },
            [](const WatchFailed& f) { return failedPhrase(f.reason); },
            [&](const Stalled& f) {
                // For NoNotifyKind the fixed phrase replaces the system's reason.
                return "cannot watch " + quoted(directory) + ": " +
                       (f.step == StallStep::NoNotifyKind ? std::string(kNoNotifyKind) : f.reason);
            },
        },
        fact);
}

std::string healthSummary(const WatchHealth& health)
{
    // A stall returns its line alone, so no lost or unwatched parts are added after it. CannotOpen
    // wraps the reason in a phrase. NoPort and ReadRefused break out of the switch and show the
    // bare reason.
    if (health.stall) {
        switch (health.stall->step) {
        case StallStep::NoNotifyKind:
            return "Not watching: " + std::string(kNoNotifyKind);
        case StallStep::CannotOpen:
            return "Not watching: cannot open the directory (" + health.stall->reason + ")";
        case StallStep::NoPort:
        case StallStep::ReadRefused:
            break;
        }
        return "Not watching: " + health.stall->reason;
    }
    std::vector<std::string> parts;
    // Exactly one of these branches runs, in this order of precedence: gone, failed, not started,
    // registering, registered. A watch that has not started gets no state part.
    if (health.directoryGone) {
        parts.push_back("Not watching: " + gonePhrase({}));
    } else if (health.failure) {
        parts.push_back("Not watching: " + failedPhrase(*health.failure));
    } else if (!health.started) {
        // Off, or the component was not asked: nothing to say about how far it has come.
    } else if (!health.registrationComplete) {
        // A big tree takes a while to walk; say so from the start, so a quiet log is not taken for a dead one.
        parts.push_back(health.foldersRegistered == 0
                            ? std::string("Watching: registering folders")
                            : "Watching: " + grouped(health.foldersRegistered) +
                                  (health.foldersRegistered == 1 ? " folder" : " folders") + " so far");
    } else {
        // A registration that completed with 0 folders comes from a facility that covers a whole
        // file system, so it reads "Watching every folder".
        parts.push_back((health.foldersRegistered == 0 ? std::string("Watching every folder")
                                                       : "Watching " + grouped(health.foldersRegistered) +
                                                             (health.foldersRegistered == 1 ? " folder" : " folders")) +
                        withPhrase(health.backend));
    }
    if (health.changesLost > 0) {
        // Rescans are mentioned only as a tail to the lost-changes part; rescans with no losses
        // add nothing.
        parts.push_back(capitalised(lostPhrase(health.changesLost)) +
                        (health.rescans > 0 ? ", then the folders were scanned again" : ""));
    }
    if (health.foldersUnwatched > 0) {
        parts.push_back(capitalised(unwatchedPhrase(health.foldersUnwatched, health.limit)));
    }
    if (health.foldersUnreadable > 0) {
        parts.push_back(capitalised(unreadablePhrase(health.foldersUnreadable, health.unreadableReason)));
    }
    // Parts are joined with "; ", with no separator before the first. A watch that has not started
    // and missed nothing yields an empty string.
    std::string text;
    for (const std::string& part : parts) {
        text += (text.empty() ? "" : "; ") + part;
    }
    return text;
}

} // namespace tervane
