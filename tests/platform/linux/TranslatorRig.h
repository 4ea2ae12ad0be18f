// SPDX-License-Identifier: MIT
#pragma once
// Plays the inotify backend around a ChangeTranslator with no kernel: a script of reads, drains, crawls and
// publishes, and a stand-in registrar that answers registrations from listings the script sets. Directories
// are named by the path they were registered under, as the kernel keeps a watch through renames.

#include "platform/linux/ChangeTranslator.h"
#include "platform/linux/NameCodec.h"
#include "tests/platform/WatchHarness.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <sys/inotify.h>
#include <vector>

namespace tervane::test {

using platform::ChangeTranslator;
using platform::ListedEntry;
using platform::RegistrationOutcome;
using platform::RegistrationRequest;
using platform::RegistrationResult;

/// One inotify event; `dir` is the registered path of the directory whose watch reports it.
struct Event
{
    std::string dir;
    std::uint32_t mask = 0;
    std::uint32_t cookie = 0;
    std::string name;
};

namespace ev {
inline Event create(std::string dir, std::string name)
{
    return {std::move(dir), IN_CREATE, 0, std::move(name)};
}
inline Event mkdir(std::string dir, std::string name)
{
    return {std::move(dir), IN_CREATE | IN_ISDIR, 0, std::move(name)};
}
inline Event remove(std::string dir, std::string name)
{
    return {std::move(dir), IN_DELETE, 0, std::move(name)};
}
inline Event rmdir(std::string dir, std::string name)
{
    return {std::move(dir), IN_DELETE | IN_ISDIR, 0, std::move(name)};
}
inline Event modify(std::string dir, std::string name)
{
    return {std::move(dir), IN_MODIFY, 0, std::move(name)};
}
inline Event movedFrom(std::string dir, std::string name, std::uint32_t cookie, bool isDirectory = false)
{
    return {std::move(dir), IN_MOVED_FROM | (isDirectory ? IN_ISDIR : 0U), cookie, std::move(name)};
}
inline Event movedTo(std::string dir, std::string name, std::uint32_t cookie, bool isDirectory = false)
{
    return {std::move(dir), IN_MOVED_TO | (isDirectory ? IN_ISDIR : 0U), cookie, std::move(name)};
}
/// An event about the watched directory itself (IN_IGNORED, IN_DELETE_SELF, ...).
inline Event self(std::string dir, std::uint32_t mask)
{
    return {std::move(dir), mask, 0, {}};
}
inline Event access(std::string dir, std::string name, bool isDirectory = false)
{
    return {std::move(dir), IN_ACCESS | (isDirectory ? IN_ISDIR : 0U), 0, std::move(name)};
}
inline Event attrib(std::string dir, std::string name, bool isDirectory = false)
{
    return {std::move(dir), IN_ATTRIB | (isDirectory ? IN_ISDIR : 0U), 0, std::move(name)};
}
inline Event overflow()
{
    return {{}, IN_Q_OVERFLOW, 0, {}};
}
} // namespace ev

inline ListedEntry file(std::string name)
{
    return {std::move(name), false};
}
inline ListedEntry dir(std::string name)
{
    return {std::move(name), true};
}

struct Step
{
    enum class Kind : std::uint8_t
    {
        Listing, ///< what a listing of `path` shows from now on
        Limit,   ///< registering `path` hits the watch limit
        Read,    ///< one read of the kernel queue returns `events`
        Drained, ///< the kernel queue read empty
        Crawl,   ///< registrations are served until the translator hands out none
        Settle,  ///< crawl and drain until no registration waits
        Publish, ///< records are taken; shows in what was seen as {0, "|"}
    };
    Kind kind;
    std::string path;
    std::vector<ListedEntry> entries;
    std::vector<Event> events;
};

inline Step listing(std::string path, std::vector<ListedEntry> entries)
{
    return {Step::Kind::Listing, std::move(path), std::move(entries), {}};
}
inline Step limit(std::string path)
{
    return {Step::Kind::Limit, std::move(path), {}, {}};
}
inline Step read(std::vector<Event> events)
{
    return {Step::Kind::Read, {}, {}, std::move(events)};
}
inline Step drained()
{
    return {Step::Kind::Drained, {}, {}, {}};
}
inline Step crawl()
{
    return {Step::Kind::Crawl, {}, {}, {}};
}
inline Step settle()
{
    return {Step::Kind::Settle, {}, {}, {}};
}
inline Step publish()
{
    return {Step::Kind::Publish, {}, {}, {}};
}

inline const Change kPublished{0, "|"};
/// Where the kernel lost changes, in the order of what was seen.
inline const Change kLost{0, "lost"};

class TranslatorRig
{
public:
    static constexpr int kRootWd = 1;
    /// What events of a directory that never got a watch carry: the translator knows no such watch.
    static constexpr int kUnwatched = 999999;

    explicit TranslatorRig(DWORD filter = kAllChanges, bool subtree = true)
        : translator(
              ChangeTranslator::Settings{
                  filter, subtree, [this](std::string_view path) { return accessMoved.count(std::string(path)) != 0; }},
              kRootWd)
    {
        m_wds[""] = kRootWd;
    }

    void run(const std::vector<Step>& steps)
    {
        for (const Step& step : steps) {
            play(step);
        }
    }

    void play(const Step& step)
    {
        switch (step.kind) {
        case Step::Kind::Listing:
            m_listings[step.path] = step.entries;
            break;
        case Step::Kind::Limit:
            m_limited.insert(step.path);
            break;
        case Step::Kind::Read:
            for (const Event& event : step.events) {
                const int wd = (event.mask & IN_Q_OVERFLOW) != 0 ? -1 : wdOf(event.dir);
                translator.handle({wd, event.mask, event.cookie, event.name});
            }
            release();
            break;
        case Step::Kind::Drained:
            translator.endOfDrain();
            release();
            break;
        case Step::Kind::Crawl:
            serveRegistrations();
            break;
        case Step::Kind::Settle:
            for (int rounds = 0; translator.hasWork() && rounds < 100; ++rounds) {
                serveRegistrations();
                translator.endOfDrain();
                release();
            }
            break;
        case Step::Kind::Publish:
            take();
            seen.push_back(kPublished);
            break;
        }
    }

    /// Takes what is final; what was seen so far.
    const std::vector<Change>& take()
    {
        for (bool lost = true; lost;) {
            std::vector<platform::ChangeRecord> records;
            lost = translator.takeRecords(records);
            for (const auto& record : records) {
                seen.push_back({record.action, platform::decodeName(record.name)});
            }
            if (lost) {
                seen.push_back(kLost);
            }
        }
        return seen;
    }

    [[nodiscard]] int wdOf(const std::string& path) const
    {
        const auto it = m_wds.find(path);
        return it == m_wds.end() ? kUnwatched : it->second;
    }

    ChangeTranslator translator;
    /// Entries whose last-access time the stand-in for the file system says has moved, by path.
    std::set<std::string> accessMoved;
    std::vector<Change> seen;
    std::vector<std::string> registered; ///< in the order the watches were made
    std::vector<std::string> released;   ///< watches the translator let go, by registered path

private:
    /// As the backend does: every request that is ready is made before the first is adopted.
    void serveRegistrations()
    {
        for (;;) {
            std::vector<RegistrationResult> batch;
            while (const auto request = translator.nextRegistration()) {
                batch.push_back(answer(*request));
            }
            if (batch.empty()) {
                return;
            }
            for (const RegistrationResult& result : batch) {
                translator.completeRegistration(result);
                release();
            }
        }
    }

    RegistrationResult answer(const RegistrationRequest& request)
    {
        RegistrationResult result;
        const std::string path = request.parentWd < 0         ? std::string()
                                 : request.parentPath.empty() ? request.name
                                                              : request.parentPath + '/' + request.name;
        if (m_limited.count(path) != 0) {
            result.outcome = RegistrationOutcome::WatchLimit;
            return result;
        }
        const auto it = m_listings.find(path);
        if (it == m_listings.end() && request.parentWd >= 0) {
            return result; // nothing there (any more)
        }
        result.outcome = RegistrationOutcome::Registered;
        if (it != m_listings.end()) {
            result.entries = it->second;
        }
        // As the kernel does, watching a directory that is watched already hands back its watch.
        if (const auto known = m_wds.find(path);
            request.parentWd >= 0 && known != m_wds.end() && m_live.count(known->second) != 0) {
            result.wd = known->second;
            return result;
        }
        if (request.parentWd >= 0) {
            m_live.insert(result.wd = ++m_lastWd);
            m_wds[path] = result.wd;
            m_paths[result.wd] = path;
            registered.push_back(path);
        }
        return result;
    }

    void release()
    {
        std::vector<int> wds;
        translator.takeReleasedWatches(wds);
        for (const int wd : wds) {
            m_live.erase(wd);
            const auto it = m_paths.find(wd);
            released.push_back(it == m_paths.end() ? "?" + std::to_string(wd) : it->second);
        }
    }

    std::map<std::string, std::vector<ListedEntry>> m_listings;
    std::set<std::string> m_limited;
    std::map<std::string, int> m_wds;
    std::map<int, std::string> m_paths{{kRootWd, ""}};
    std::set<int> m_live; ///< watches made and not let go
    int m_lastWd = kRootWd;
};

} // namespace tervane::test
