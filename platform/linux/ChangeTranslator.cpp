// SPDX-License-Identifier: MIT
#include "platform/linux/ChangeTranslator.h"

#include "platform/linux/EventMapping.h"
#include "platform/linux/NameCodec.h"

#include <algorithm>
#include <sys/inotify.h>
#include <utility>

namespace tervane::platform {

ChangeTranslator::ChangeTranslator(Settings settings, int rootWd) : m_settings(std::move(settings))
{
    m_tree.addRoot(rootWd);
    if (m_settings.subtree) {
        m_work.push_back({-1, {}, false, 0});
    } else {
        m_crawled = true;
    }
}

RegistrationProgress ChangeTranslator::progress() const
{
    return {m_tree.size(), m_unwatched, m_limitHit, m_crawled, m_unreadable, m_unreadableError};
}

std::optional<RegistrationRequest> ChangeTranslator::nextRegistration()
{
    while (!m_work.empty()) {
        WorkItem item = std::move(m_work.front());
        m_work.pop_front();
        if (item.parentWd < 0) {
            if (m_tree.root() == nullptr) {
                continue;
            }
            m_registering.push_back(std::move(item));
            return RegistrationRequest{-1, {}, {}};
        }
        if (item.drains == m_drains) {
            // Found by a listing since the kernel queue last read empty. If the directory was made after
            // its parent's watch, its creation event is in that queue, and only the event tells that what
            // it holds is new: read the queue first.
            m_work.push_front(std::move(item));
            return std::nullopt;
        }
        const WatchTree::Node* parent = m_tree.find(item.parentWd);
        if (parent == nullptr || (!item.rescan && m_tree.child(*parent, item.name) != nullptr) || isRegistering(item)) {
            continue; // gone meanwhile, or queued twice (listing and event both saw it)
        }
        RegistrationRequest request{item.parentWd, m_tree.path(*parent), item.name};
        const WorkItem& handedOut = m_registering.emplace_back(std::move(item));
        m_inFlight.insert({handedOut.parentWd, handedOut.name});
        return request;
    }
    if (m_registering.empty()) { // otherwise the outstanding ones may still find more
        noteIdle();
    }
    return std::nullopt;
}

bool ChangeTranslator::isRegistering(const WorkItem& item) const
{
    return m_inFlight.contains({item.parentWd, item.name});
}

std::optional<std::string> ChangeTranslator::pathOf(int wd) const
{
    const WatchTree::Node* node = m_tree.find(wd);
    return node != nullptr ? std::optional(m_tree.path(*node)) : std::nullopt;
}

void ChangeTranslator::completeRegistration(const RegistrationResult& result)
{
    if (m_registering.empty()) {
        return;
    }
    if (m_registering.front().parentWd >= 0) {
        m_inFlight.erase({m_registering.front().parentWd, m_registering.front().name});
    }
    const WorkItem item = std::move(m_registering.front());
    m_registering.pop_front();
    adopt(item, result);
    if (m_work.empty() && m_registering.empty()) {
        noteIdle();
    }
}

void ChangeTranslator::noteIdle()
{
    m_crawled = true;
    if (m_rescanning) {
        m_rescanning = false;
        m_rescanDone = m_tree.size();
    }
}

void ChangeTranslator::startRescan()
{
    m_rescanWanted = false;
    if (m_tree.root() == nullptr) {
        return;
    }
    m_rescanning = true;
    m_work.push_back({-1, {}, false, m_drains, true});
}

void ChangeTranslator::adopt(const WorkItem& item, const RegistrationResult& result)
{
    if (item.parentWd < 0) {
        if (result.outcome == RegistrationOutcome::Registered && m_tree.root() != nullptr) {
            if (item.rescan) {
                relist(result.entries, *m_tree.root());
            } else {
                list(result.entries, *m_tree.root(), false);
            }
        }
        return;
    }
    if (item.rescan) {
        WatchTree::Node* parent = m_tree.find(item.parentWd);
        if (result.outcome == RegistrationOutcome::Registered && parent != nullptr) {
            WatchTree::Node* known = m_tree.child(*parent, item.name);
            if (known != nullptr && known->wd == result.wd) {
                relist(result.entries, *known);
            } else {
                adoptFound(item, result, *parent);
            }
        }
        return; // a folder left unwatched or unread was counted when the walk first met it
    }
    // The crawl and a creation event may both have queued this directory; whichever comes first registers it.
    const bool report = m_announced.erase({item.parentWd, item.name}) != 0 || item.report;
    if (result.outcome == RegistrationOutcome::WatchLimit) {
        ++m_unwatched;
        m_limitHit = true;
        return;
    }
    if (result.outcome == RegistrationOutcome::Unreadable) {
        ++m_unreadable;
        m_unreadableError = result.error;
        return;
    }
    WatchTree::Node* parent = m_tree.find(item.parentWd);
    if (result.outcome != RegistrationOutcome::Registered || parent == nullptr) {
        return;
    }
    std::vector<int> dropped;
    WatchTree::Node* node = m_tree.add(result.wd, *parent, item.name, dropped);
    releaseWatches(dropped);
    if (node != nullptr) {
        list(result.entries, *node, report);
    }
}

void ChangeTranslator::list(const std::vector<ListedEntry>& entries, WatchTree::Node& node, bool report)
{
    const bool reportFiles = report && reportsName(m_settings.filter, false);
    const bool reportDirectories = report && reportsName(m_settings.filter, true);
    if (report) {
        m_listedSinceDrain.push_back(node.wd);
    }
    for (const ListedEntry& entry : entries) {
        if (report) {
            // The creation event for this entry may still be queued; it must not be reported twice.
            node.noteSynthesized(entry.name);
            if (entry.isDirectory ? reportDirectories : reportFiles) {
                emit(FILE_ACTION_ADDED, node, entry.name);
            }
        }
        if (entry.isDirectory && m_settings.subtree) {
            m_work.push_back({node.wd, entry.name, report, m_drains});
        }
    }
    // Room for the folders queued now, in one go rather than by doubling as they come.
    m_tree.expect(m_tree.size() + m_work.size());
}

void ChangeTranslator::relist(const std::vector<ListedEntry>& entries, WatchTree::Node& node)
{
    std::set<std::string_view, std::less<>> present;
    for (const ListedEntry& entry : entries) {
        if (entry.isDirectory) {
            present.insert(entry.name);
            m_work.push_back({node.wd, entry.name, false, m_drains, true});
        }
    }
    std::vector<WatchTree::Node*> gone;
    for (const auto& [name, child] : node.children) {
        if (present.count(name) == 0) {
            gone.push_back(child);
        }
    }
    for (WatchTree::Node* child : gone) {
        dropSubtree(*child); // removed or moved away while changes were lost
    }
}

void ChangeTranslator::adoptFound(const WorkItem& item, const RegistrationResult& result, WatchTree::Node& parent)
{
    // A creation event read since may have reported the folder already; what it holds is new either way.
    const bool announced = m_announced.erase({item.parentWd, item.name}) != 0;
    std::vector<int> dropped;
    WatchTree::Node* node = m_tree.add(result.wd, parent, item.name, dropped);
    releaseWatches(dropped);
    if (node == nullptr) {
        return;
    }
    if (!announced && reportsName(m_settings.filter, true)) {
        emit(FILE_ACTION_ADDED, parent, item.name);
    }
    list(result.entries, *node, true);
}

void ChangeTranslator::handle(const InotifyEvent& event)
{
    if ((event.mask & IN_Q_OVERFLOW) != 0) {
        Slot lost;
        lost.lost = true;
        m_slots.push_back(std::move(lost));
        // Folders made while changes were lost are not watched yet; only a walk finds them.
        m_rescanWanted = m_settings.subtree;
        return;
    }
    WatchTree::Node* node = m_gone ? nullptr : m_tree.find(event.wd);
    if (node == nullptr) {
        return; // a watch we already let go
    }
    if (node == m_tree.root() && (event.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT | IN_IGNORED)) != 0) {
        m_gone = true;
        return;
    }
    if ((event.mask & IN_IGNORED) != 0) {
        dropSubtree(*node, true);
        return;
    }
    if (event.name.empty()) {
        return; // events about a directory itself also reach its parent, with a name
    }
    const std::string name(event.name);
    const bool isDirectory = (event.mask & IN_ISDIR) != 0;
    if ((event.mask & IN_CREATE) != 0) {
        onCreate(*node, name, isDirectory);
    } else if ((event.mask & IN_DELETE) != 0) {
        onDelete(*node, name, isDirectory);
    } else if ((event.mask & IN_MOVED_FROM) != 0) {
        onMovedFrom(*node, name, isDirectory, event.cookie);
    } else if ((event.mask & IN_MOVED_TO) != 0) {
        onMovedTo(*node, name, isDirectory, event.cookie);
    } else if (isDirectory && (event.mask & (IN_ACCESS | IN_ATTRIB)) == IN_ACCESS) {
        return; // reading a directory, our own crawl included, is never a change
    } else if (modificationAction(m_settings.filter, event.mask) != 0 ||
               (mayMoveLastAccess(m_settings.filter, event.mask) && m_settings.lastAccessMoved &&
                m_settings.lastAccessMoved(m_tree.childPath(*node, name)))) {
        emit(FILE_ACTION_MODIFIED, *node, name);
    }
}

void ChangeTranslator::onCreate(WatchTree::Node& parent, const std::string& name, bool isDirectory)
{
    if (parent.forgetSynthesized(name)) {
        // Already reported from the listing. It may have listed a file of that name that has gone unseen
        // (no IN_DELETE is asked for when names are not reported): the event is what says it is a directory.
        if (isDirectory && m_settings.subtree) {
            queueDirectory(parent, name, true);
        }
        return;
    }
    if (reportsName(m_settings.filter, isDirectory)) {
        emit(FILE_ACTION_ADDED, parent, name);
    }
    if (isDirectory && m_settings.subtree) {
        queueDirectory(parent, name, true);
    }
}

void ChangeTranslator::onDelete(WatchTree::Node& parent, const std::string& name, bool isDirectory)
{
    parent.forgetSynthesized(name);
    m_announced.erase({parent.wd, name});
    if (reportsName(m_settings.filter, isDirectory)) {
        emit(FILE_ACTION_REMOVED, parent, name);
    }
    if (WatchTree::Node* child = m_tree.child(parent, name); isDirectory && child != nullptr) {
        dropSubtree(*child);
    }
}

void ChangeTranslator::onMovedFrom(WatchTree::Node& parent, const std::string& name, bool isDirectory,
                                   std::uint32_t cookie)
{
    parent.forgetSynthesized(name);
    const std::size_t index = m_slotBase + m_slots.size();
    m_slots.push_back({0, true, m_tree.childPath(parent, name), {}, -1, {}});
    PendingMove& move = m_moves[cookie];
    move = PendingMove{index, parent.wd, name, isDirectory, -1, m_announced.erase({parent.wd, name}) != 0, {}};
    if (const WatchTree::Node* moving = m_tree.child(parent, name); isDirectory && moving != nullptr) {
        move.movingWd = moving->wd;
        m_movingDirectories[moving->wd] = cookie;
    }
}

void ChangeTranslator::onMovedTo(WatchTree::Node& parent, const std::string& name, bool isDirectory,
                                 std::uint32_t cookie)
{
    parent.forgetSynthesized(name);
    const bool reported = reportsName(m_settings.filter, isDirectory);
    const auto it = m_moves.find(cookie);
    if (it == m_moves.end()) {
        // Moved in from outside the tree: new to us, contents and all.
        if (reported) {
            emit(FILE_ACTION_ADDED, parent, name);
        }
        if (isDirectory && m_settings.subtree) {
            queueDirectory(parent, name, true);
        }
        return;
    }
    const PendingMove move = std::move(it->second);
    m_moves.erase(it);
    // The pair goes where the rename began, old name first, so it stays in order with its neighbours.
    Slot& pair = slot(move.slot);
    pair.pending = false;
    pair.action = reported ? FILE_ACTION_RENAMED_OLD_NAME : 0;
    pair.newPath = m_tree.childPath(parent, name);
    if (!isDirectory || !m_settings.subtree) {
        settleHeld(move, true);
        return;
    }
    WatchTree::Node* from = m_tree.find(move.parentWd);
    WatchTree::Node* node = from != nullptr ? m_tree.child(*from, move.name) : nullptr;
    if (node == nullptr) {
        // Renamed before we got to register it: register it under its new name.
        queueDirectory(parent, name, m_crawled || move.announced);
        settleHeld(move, true);
        return;
    }
    std::vector<int> dropped;
    m_tree.move(*node, parent, name, dropped);
    releaseWatches(dropped);
    settleHeld(move, true);
}

void ChangeTranslator::settleHeld(const PendingMove& move, bool renamed)
{
    m_movingDirectories.erase(move.movingWd);
    for (const std::size_t index : move.held) {
        Slot& held = slot(index);
        held.pending = false;
        const WatchTree::Node* node = renamed ? m_tree.find(held.heldWd) : nullptr;
        if (node != nullptr) {
            held.path = m_tree.childPath(*node, held.heldName);
        } else {
            held.action = 0; // happened outside the tree, after the directory left it
        }
    }
}

void ChangeTranslator::pendingMoves(std::vector<std::pair<std::uint32_t, std::string>>& out) const
{
    for (const auto& [cookie, move] : m_moves) {
        if (const WatchTree::Node* parent = m_tree.find(move.parentWd)) {
            out.emplace_back(cookie, m_tree.path(*parent));
        }
    }
}

void ChangeTranslator::endOfDrain()
{
    for (auto& [cookie, move] : m_moves) {
        Slot& removed = slot(move.slot);
        removed.pending = false;
        removed.action = reportsName(m_settings.filter, move.isDirectory) ? FILE_ACTION_REMOVED : 0;
        WatchTree::Node* parent = m_tree.find(move.parentWd);
        WatchTree::Node* child = parent != nullptr ? m_tree.child(*parent, move.name) : nullptr;
        if (move.isDirectory && child != nullptr) {
            dropSubtree(*child); // moved out: its watches would keep reporting from outside the tree
        }
        settleHeld(move, false);
    }
    m_moves.clear();
    // Every creation event older than these listings has now been read; later ones are new entries.
    for (const int wd : m_listedSinceDrain) {
        if (WatchTree::Node* node = m_tree.find(wd)) {
            node->synthesized.reset();
        }
    }
    m_listedSinceDrain.clear();
    ++m_drains;
}

bool ChangeTranslator::takeRecords(std::vector<ChangeRecord>& out)
{
    while (!m_slots.empty() && !m_slots.front().pending) {
        Slot& next = m_slots.front();
        if (next.lost) {
            m_slots.pop_front();
            ++m_slotBase;
            return true;
        }
        if (next.action != 0) {
            out.push_back({next.action, encodeName(next.path)});
            if (next.action == FILE_ACTION_RENAMED_OLD_NAME) {
                out.push_back({FILE_ACTION_RENAMED_NEW_NAME, encodeName(next.newPath)});
            }
        }
        m_slots.pop_front();
        ++m_slotBase;
    }
    return false;
}

void ChangeTranslator::emit(DWORD action, const WatchTree::Node& parent, std::string_view name)
{
    // Between a directory's IN_MOVED_FROM and its other half, changes below it cannot be named yet.
    for (const WatchTree::Node* at = m_movingDirectories.empty() ? nullptr : &parent; at != nullptr; at = at->parent) {
        if (const auto it = m_movingDirectories.find(at->wd); it != m_movingDirectories.end()) {
            m_moves[it->second].held.push_back(m_slotBase + m_slots.size());
            m_slots.push_back({action, true, {}, {}, parent.wd, std::string(name)});
            return;
        }
    }
    m_slots.push_back({action, false, m_tree.childPath(parent, name), {}, -1, {}});
}

void ChangeTranslator::queueDirectory(const WatchTree::Node& parent, std::string name, bool report)
{
    if (report) {
        m_announced.emplace(parent.wd, name);
    }
    m_work.push_back({parent.wd, std::move(name), report, m_drains});
}

void ChangeTranslator::dropSubtree(WatchTree::Node& node, bool kernelDropped)
{
    const int wd = node.wd;
    std::vector<int> dropped;
    m_tree.remove(node, dropped);
    if (kernelDropped) {
        std::erase(dropped, wd);
    }
    releaseWatches(dropped);
}

void ChangeTranslator::takeReleasedWatches(std::vector<int>& out)
{
    out.insert(out.end(), m_released.begin(), m_released.end());
    m_released.clear();
}

void ChangeTranslator::releaseWatches(const std::vector<int>& wds)
{
    m_released.insert(m_released.end(), wds.begin(), wds.end());
}

} // namespace tervane::platform
