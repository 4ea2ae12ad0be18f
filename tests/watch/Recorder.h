// SPDX-License-Identifier: MIT
#pragma once
// Collects the change events and health facts of a component, each fact with the number of rows before
// it; the test thread plays the main thread and serves hand-offs while it waits.

#include "base/PathDelimiter.h"
#include "tests/support/Backends.h"
#include "tests/support/Wait.h"
#include "watch/MainThreadQueue.h"
#include "watch/Vasko_DiskMonitor.h"

#include <algorithm>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace tervane::test {

using Event = std::pair<TWatchAction, std::string>;

inline const char* actionName(TWatchAction a)
{
    constexpr const char* names[] = {"Add", "Remove", "Modify", "RenameOld", "RenameNew"};
    return names[static_cast<int>(a)];
}

struct Recorder
{
    struct Fact
    {
        std::size_t rowsBefore;
        HealthFact fact;
    };
    std::vector<Event> events;
    std::vector<platform::ChangeProcess> processes; ///< who made each of `events`, as the Sender told it
    std::vector<Fact> facts;

    void attach(TQuorvel_DiskMonitor& monitor)
    {
        // Names are kept as the tests write them, parts joined by "/", whatever the system's delimiter.
        monitor.SetOnChange([this](TQuorvel_DiskMonitor* sender, TWatchAction action, std::string name) {
            std::replace(name.begin(), name.end(), kPathDelimiter, '/');
            events.emplace_back(action, name);
            processes.push_back(sender->changeProcess());
        });
        monitor.SetOnHealth([this](TQuorvel_DiskMonitor*, const HealthFact& fact) {
            facts.push_back({events.size(), fact});
        });
    }

    /// The first fact of kind `T`, or nullptr.
    template <typename T> [[nodiscard]] const Fact* first() const
    {
        const auto it =
            std::find_if(facts.begin(), facts.end(), [](const Fact& f) { return std::holds_alternative<T>(f.fact); });
        return it == facts.end() ? nullptr : &*it;
    }
    template <typename T> bool waitForFact()
    {
        return pumpUntil([&] { return first<T>() != nullptr; });
    }

    [[nodiscard]] bool has(TWatchAction action, const std::string& name) const
    {
        return std::find(events.begin(), events.end(), Event{action, name}) != events.end();
    }
    [[nodiscard]] std::size_t count(TWatchAction action, const std::string& name) const
    {
        return static_cast<std::size_t>(std::count(events.begin(), events.end(), Event{action, name}));
    }

    /// Serves hand-offs until `done` holds; false (with the events seen) on the safety deadline.
    bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds deadline = kDefaultDeadline)
    {
        return waitUntil(
            done, [] { CheckSynchronize(std::chrono::milliseconds(10)); }, deadline);
    }
    bool waitFor(TWatchAction action, const std::string& name)
    {
        return pumpUntil([&] { return has(action, name); });
    }
    /// Serves hand-offs for a short while, for checks that something does NOT arrive.
    void settle(std::chrono::milliseconds span = std::chrono::milliseconds(300))
    {
        pumpUntil([] { return false; }, span);
    }

    [[nodiscard]] std::string dump() const
    {
        std::ostringstream out;
        out << events.size() << " events:";
        for (std::size_t i = 0; i < events.size() && i < 40; ++i) {
            out << " [" << actionName(events[i].first) << ' ' << events[i].second << ']';
        }
        out << "; " << facts.size() << " facts:";
        for (const Fact& f : facts) {
            out << " [after " << f.rowsBefore << ": " << describeHealth(f.fact, "DIR", true) << ']';
        }
        return out.str();
    }
};

} // namespace tervane::test
