// SPDX-License-Identifier: MIT
// The words of watch health: each fact as the companion tells it, each state as the window's status line
// shows it, and the state the facts add up to.

#include "watch/WatchHealth.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace tervane {
namespace {

// The kernel setting named as the limit in each FoldersUnwatched case; both the line and the
// summary quote it word for word, so it must match the expected text below.
constexpr const char* kLimit = "fs.inotify.max_user_watches";

// One row of the line table: a fact, whether the watch covers the subtree, the exact line
// describeHealth must give for the directory "/w", and the weight weightOf must give.
struct LineCase
{
    // Becomes the test's name through the generator at the end of the instantiation, so it may
    // hold only letters, digits and underscores.
    const char* name;
    HealthFact fact;
    // Only the RegistrationComplete cases change with it; every other case passes true.
    bool subtree;
    // Empty where the fact earns no line, as for progress.
    std::string line;
    HealthWeight weight;
};

// GoogleTest prints a failing parameter through this, so a failure names the case rather than
// dumping the struct's raw bytes.
void PrintTo(const LineCase& c, std::ostream* out)
{
    *out << c.name;
}

class HealthLine : public ::testing::TestWithParam<LineCase>
{
};

TEST_P(HealthLine, SaysTheFactInOneLine)
{
    const LineCase& c = GetParam();
    // The directory is fixed at "/w" so every expected line can quote it literally.
    EXPECT_EQ(describeHealth(c.fact, "/w", c.subtree), c.line);
    // Every case that stops the watch (gone, failed, stalled) expects End; losses and unwatched or
    // unreadable folders expect Warning.
    EXPECT_EQ(weightOf(c.fact), c.weight);
}

// The cases pin the wording rules: a count of 1 takes the singular, a count of 0 with a facility
// drops the folder count, a facility adds "with <name>", a lost count is the total so far, and
// Stalled passes its system text through except for NoNotifyKind.
INSTANTIATE_TEST_SUITE_P(
    Facts, HealthLine,
    ::testing::Values(
        LineCase{"ProgressIsNotWorthALine", RegistrationProgress{40}, true, "", HealthWeight::Progress},
        LineCase{"ReadyWithTheFolderCount", RegistrationComplete{3}, true,
                 "watching \"/w\" and the folders below it (3 folders)", HealthWeight::Notice},
        LineCase{"ReadyWithOneFolder", RegistrationComplete{1}, true,
                 "watching \"/w\" and the folders below it (1 folder)", HealthWeight::Notice},
        LineCase{"ReadyWithoutSubtree", RegistrationComplete{1}, false, "watching \"/w\" (not the folders below it)",
                 HealthWeight::Notice},
        LineCase{"ReadySaysTheFacility", RegistrationComplete{3, "inotify"}, true,
                 "watching \"/w\" and the folders below it (3 folders) with inotify", HealthWeight::Notice},
        LineCase{"ReadyWithAMarkCountsNoFolders", RegistrationComplete{0, "fanotify"}, true,
                 "watching \"/w\" and the folders below it with fanotify", HealthWeight::Notice},
        LineCase{"ReadyWithAMarkWithoutSubtree", RegistrationComplete{1, "fanotify"}, false,
                 "watching \"/w\" (not the folders below it) with fanotify", HealthWeight::Notice},
        LineCase{"LostOnce", ChangesLost{1}, true,
                 "warning: changes were lost: the kernel's event queue overflowed (1 time so far)",
                 HealthWeight::Warning},
        LineCase{"LostAgain", ChangesLost{2}, true,
                 "warning: changes were lost: the kernel's event queue overflowed (2 times so far)",
                 HealthWeight::Warning},
        LineCase{"Rescanned", RescanComplete{5}, true,
                 "the folders were scanned again after the lost changes: 5 folders watched", HealthWeight::Notice},
        LineCase{
            "OneFolderUnwatched", FoldersUnwatched{1, kLimit}, true,
            "warning: at least 1 folder is not watched: the limit fs.inotify.max_user_watches was reached; changes "
            "there are not seen",
            HealthWeight::Warning},
        LineCase{
            "FoldersUnwatched", FoldersUnwatched{7, kLimit}, true,
            "warning: at least 7 folders are not watched: the limit fs.inotify.max_user_watches was reached; changes "
            "there are not seen",
            HealthWeight::Warning},
        LineCase{"FoldersUnreadable", FoldersUnreadable{2, "Permission denied"}, true,
                 "warning: 2 folders could not be read (Permission denied); changes there are not seen",
                 HealthWeight::Warning},
        LineCase{"Gone", DirectoryGone{}, true, "the watched directory \"/w\" is gone (removed or moved away)",
                 HealthWeight::End},
        LineCase{"Failed", WatchFailed{"read inotify: Bad address"}, true,
                 "the watch stopped: read inotify: Bad address", HealthWeight::End},
        LineCase{"CannotOpen", Stalled{StallStep::CannotOpen, "No such file or directory"}, true,
                 "cannot watch \"/w\": No such file or directory", HealthWeight::End},
        LineCase{"NoPort", Stalled{StallStep::NoPort, "Too many open files"}, true,
                 "cannot watch \"/w\": Too many open files", HealthWeight::End},
        LineCase{"ReadRefused", Stalled{StallStep::ReadRefused, "Invalid argument"}, true,
                 "cannot watch \"/w\": Invalid argument", HealthWeight::End},
        // The system's text for an empty filter says nothing a user can act on; the step does.
        LineCase{"NoNotifyKind", Stalled{StallStep::NoNotifyKind, "Invalid argument"}, true,
                 "cannot watch \"/w\": no notification kind selected", HealthWeight::End}),
    [](const auto& p) { return std::string(p.param.name); });

// A sequence of facts, applied in order to one state, and the status line that state must show.
struct SummaryCase
{
    const char* name;
    std::vector<HealthFact> facts;
    std::string summary;
};

void PrintTo(const SummaryCase& c, std::ostream* out)
{
    *out << c.name;
}

class HealthSummary : public ::testing::TestWithParam<SummaryCase>
{
};

// A default WatchHealth has not been started, so its summary is empty.
TEST(HealthSummaryOff, SaysNothingForAWatchThatIsOff)
{
    EXPECT_EQ(healthSummary(WatchHealth{}), "");
}

TEST_P(HealthSummary, ShowsWhatTheFactsAddUpTo)
{
    // A fresh state for each case, so no fact carries over between parameters.
    WatchHealth health;
    health.started = true; // as the component does when an activation gets as far as watching
    for (const HealthFact& fact : GetParam().facts) {
        health.apply(fact);
    }
    EXPECT_EQ(healthSummary(health), GetParam().summary);
}

// Numbers are grouped by thousands (1234567 shows as 1,234,567) and each sentence after the first
// starts with a capital. A rescan replaces the count (3 becomes 4) and appends "then the folders
// were scanned again". The lost-changes sentence comes before the unwatched one although it is
// applied after it, and an end keeps earlier losses. For CannotOpen and NoPort the summary's words
// differ from the line's.
INSTANTIATE_TEST_SUITE_P(
    States, HealthSummary,
    ::testing::Values(
        SummaryCase{"JustStarted", {}, "Watching: registering folders"},
        SummaryCase{
            "Registering", {RegistrationProgress{10}, RegistrationProgress{12400}}, "Watching: 12,400 folders so far"},
        SummaryCase{"AllWell", {RegistrationProgress{10}, RegistrationComplete{1234567}}, "Watching 1,234,567 folders"},
        SummaryCase{"OneFolder", {RegistrationComplete{1}}, "Watching 1 folder"},
        SummaryCase{"SaysTheFacility", {RegistrationComplete{3, "inotify"}}, "Watching 3 folders with inotify"},
        SummaryCase{"AMarkCoversEveryFolder",
                    {RegistrationComplete{0, "fanotify"}, ChangesLost{1}},
                    "Watching every folder with fanotify; Changes were lost: the kernel's event queue overflowed (1 "
                    "time so far)"},
        SummaryCase{"LostTwice",
                    {RegistrationComplete{3}, ChangesLost{1}, ChangesLost{2}},
                    "Watching 3 folders; Changes were lost: the kernel's event queue overflowed (2 times so far)"},
        SummaryCase{"Unreadable",
                    {RegistrationComplete{3}, FoldersUnreadable{1, "Permission denied"}},
                    "Watching 3 folders; 1 folder could not be read (Permission denied); changes there are not seen"},
        SummaryCase{"LostThenRescanned",
                    {RegistrationComplete{3}, ChangesLost{1}, RescanComplete{4}},
                    "Watching 4 folders; Changes were lost: the kernel's event queue overflowed (1 time so far), "
                    "then the folders were scanned again"},
        SummaryCase{"LimitAndLoss",
                    {RegistrationComplete{4}, FoldersUnwatched{7, kLimit}, ChangesLost{1}},
                    "Watching 4 folders; Changes were lost: the kernel's event queue overflowed (1 time so far); At "
                    "least 7 folders are not watched: the limit fs.inotify.max_user_watches was reached; changes "
                    "there are not seen"},
        SummaryCase{"GoneKeepsWhatWasLost",
                    {RegistrationComplete{3}, ChangesLost{1}, DirectoryGone{}},
                    "Not watching: the watched directory is gone (removed or moved away); Changes were lost: the "
                    "kernel's event queue overflowed (1 time so far)"},
        SummaryCase{"GoneWhileRegistering",
                    {RegistrationProgress{90}, DirectoryGone{}},
                    "Not watching: the watched directory is gone (removed or moved away)"},
        SummaryCase{"Failed",
                    {WatchFailed{"epoll_wait: Bad file descriptor"}},
                    "Not watching: the watch stopped: epoll_wait: Bad file descriptor"},
        SummaryCase{"CannotOpen",
                    {Stalled{StallStep::CannotOpen, "Permission denied"}},
                    "Not watching: cannot open the directory (Permission denied)"},
        SummaryCase{"NoNotifyKind",
                    {Stalled{StallStep::NoNotifyKind, "Invalid argument"}},
                    "Not watching: no notification kind selected"},
        SummaryCase{
            "NoPort", {Stalled{StallStep::NoPort, "Too many open files"}}, "Not watching: Too many open files"}),
    [](const auto& p) { return std::string(p.param.name); });

// Reads the fields of one WatchHealth after each fact, to show what each kind of fact changes.
TEST(WatchHealthState, FoldsFactsIntoWhatIsTrueNow)
{
    WatchHealth health;
    // A fresh state counts as registering before any fact arrives.
    EXPECT_TRUE(health.registering());
    health.apply(RegistrationProgress{5});
    // Progress stores its count as the folders registered so far.
    EXPECT_EQ(health.foldersRegistered, 5U);
    health.apply(RegistrationComplete{9});
    // Completion alone ends registering; nothing else is needed for it.
    EXPECT_FALSE(health.registering());
    health.apply(FoldersUnwatched{2, kLimit});
    health.apply(FoldersUnwatched{3, kLimit}); // a total, not an increment
    EXPECT_EQ(health.foldersUnwatched, 3U);
    // The limit's name is kept beside the count, for the warning to quote.
    EXPECT_EQ(health.limit, kLimit);
    EXPECT_FALSE(health.ended());
    // A failure ends the watch and keeps its reason text.
    health.apply(WatchFailed{"why"});
    EXPECT_TRUE(health.ended());
    EXPECT_EQ(health.failure, "why");

    // A second state, never marked started, so a stall is checked on its own.
    WatchHealth stalled;
    stalled.apply(Stalled{StallStep::NoPort, "x"});
    EXPECT_TRUE(stalled.ended());
    // A stall ends the watch and also ends registering, though no RegistrationComplete came.
    EXPECT_FALSE(stalled.registering());
}

} // namespace
} // namespace tervane
