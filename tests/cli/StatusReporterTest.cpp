// SPDX-License-Identifier: MIT
// Which facts the companion tells, and which end it; the words themselves are watch health's.

#include "cli/StatusReporter.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

namespace tervane::cli {
namespace {

// One fact, the quiet setting, the message expected (nullopt when nothing should be said) and
// whether the fact ends the watch.
struct TellCase
{
    const char* name;
    HealthFact fact;
    bool quiet;
    std::optional<std::string> message;
    bool ended;
};

void PrintTo(const TellCase& c, std::ostream* out)
{
    *out << c.name;
}

class StatusReporterTest : public ::testing::TestWithParam<TellCase>
{
};

TEST_P(StatusReporterTest, TellsTheFactItShould)
{
    const TellCase& c = GetParam();
    // "/w" is the directory the messages name, and the second argument is true in every case.
    const StatusReporter reporter("/w", true, c.quiet);
    const StatusReporter::Report report = reporter.tell(c.fact);
    EXPECT_EQ(report.message, c.message);
    EXPECT_EQ(report.watchEnded, c.ended);
}

// The count in the message comes from the fact: ChangesLost{1} gives "1 time so far".
const std::string kLost = "warning: changes were lost: the kernel's event queue overflowed (1 time so far)";

// Quiet drops the ready message but keeps warnings and every fact that ends the watch; progress is
// never told, quiet or not.
INSTANTIATE_TEST_SUITE_P(
    Cases, StatusReporterTest,
    ::testing::Values(TellCase{"ProgressNever", RegistrationProgress{7}, false, std::nullopt, false},
                      TellCase{"Ready", RegistrationComplete{3}, false,
                               "watching \"/w\" and the folders below it (3 folders)", false},
                      TellCase{"QuietSaysNotReady", RegistrationComplete{3}, true, std::nullopt, false},
                      TellCase{"QuietStillWarns", ChangesLost{1}, true, kLost, false},
                      TellCase{"GoneEnds", DirectoryGone{}, true,
                               "the watched directory \"/w\" is gone (removed or moved away)", true},
                      TellCase{"FailureEnds", WatchFailed{"read inotify: Bad address"}, false,
                               "the watch stopped: read inotify: Bad address", true},
                      TellCase{"StallEnds", Stalled{StallStep::CannotOpen, "Not a directory"}, true,
                               "cannot watch \"/w\": Not a directory", true}),
    [](const auto& p) { return std::string(p.param.name); });

} // namespace
} // namespace tervane::cli
