// SPDX-License-Identifier: MIT
#pragma once
// Tells a command-line user the watch's health facts as they come, in the words every front end uses
// (watch/WatchHealth.h): that the watch is set up, lost changes, folders left unwatched, a watched
// directory that is gone, a watch that failed or never started. Plain data in, text out; one thread at a time.

#include "watch/WatchHealth.h"

#include <optional>
#include <string>

namespace tervane::cli {

class StatusReporter
{
public:
    StatusReporter(std::string directory, bool watchSubtree, bool quiet);

    struct Report
    {
        std::optional<std::string> message; ///< a line for stderr, without the program name
        bool watchEnded = false;            ///< nothing more will come: the program should end
    };

    [[nodiscard]] Report tell(const HealthFact& fact) const;

private:
    std::string m_directory;
    bool m_watchSubtree;
    bool m_quiet;
};

} // namespace tervane::cli
