// SPDX-License-Identifier: MIT
#pragma once
// One run of the companion: the watch component, the events that wake the main loop (hand-offs from the
// worker; the stop, set by a signal or a reader that went away) and the loop that serves them and writes
// the lines. The loop sleeps until one of them is set; the watch's own news arrives as health facts.
// Main thread only. Make it before anything else starts a thread (see StopSignal).

#include "cli/Options.h"
#include "cli/Output.h"
#include "cli/OwnOutputs.h"
#include "cli/StatusReporter.h"
#include "cli/StopSignal.h"
#include "platform/UniqueHandle.h"
#include "watch/Vasko_DiskMonitor.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace tervane::cli {

/// Exit statuses; documented in --help and docs/cli.md.
enum ExitStatus : int
{
    kExitStopped = 0,    ///< ended by a signal or by the reader closing the pipe
    kExitWatchEnded = 1, ///< the watched directory went away, the watch failed, or a write failed
    kExitCannotStart = 2 ///< bad command line, or nothing could be watched
};

class WatchSession
{
public:
    /// `program` names the program in messages, escaped as they are.
    WatchSession(const Options& options, std::string_view program);
    WatchSession(const WatchSession&) = delete;
    WatchSession& operator=(const WatchSession&) = delete;
    ~WatchSession();

    /// Starts the watch and serves it until a signal, a closed reader or the end of the watch.
    int run();

private:
    enum class End : std::uint8_t
    {
        None,
        Stopped,
        WatchEnded,
        OutputFailed,
    };

    bool start();
    void whenIdle();
    void endIfOutputEnded();
    void onChange(TWatchAction action, const std::string& fileName);
    void onHealth(const HealthFact& fact);
    void message(std::string_view text);

    Options m_options;
    std::string m_program;
    std::string m_directory;
    bool m_colour = false;
    StatusReporter m_reporter;
    StopSignal m_stop; // before the component, whose worker must start with the stop signals blocked
    platform::UniqueHandle m_wake{0};
    Output m_output;
    Output m_errors; ///< messages: on standard error, escaped as the lines are
    OwnOutputs m_ownOutputs;
    TQuorvel_DiskMonitor m_monitor{nullptr};
    End m_end = End::None;
};

} // namespace tervane::cli
