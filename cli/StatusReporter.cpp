// SPDX-License-Identifier: MIT
#include "cli/StatusReporter.h"

#include <utility>

namespace tervane::cli {

StatusReporter::StatusReporter(std::string directory, bool watchSubtree, bool quiet)
    : m_directory(std::move(directory)), m_watchSubtree(watchSubtree), m_quiet(quiet)
{}

StatusReporter::Report StatusReporter::tell(const HealthFact& fact) const
{
    Report report;
    const HealthWeight weight = weightOf(fact);
    report.watchEnded = weight == HealthWeight::End;
    // Progress would scroll a terminal full of counts; a script waits for the ready line instead.
    if (weight == HealthWeight::Progress || (weight == HealthWeight::Notice && m_quiet)) {
        return report;
    }
    report.message = describeHealth(fact, m_directory, m_watchSubtree);
    return report;
}

} // namespace tervane::cli
