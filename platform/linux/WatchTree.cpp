// SPDX-License-Identifier: MIT
#include "platform/linux/WatchTree.h"

#include <algorithm>

namespace tervane::platform {

// The set is made on the first note only; noting an entry twice keeps it once.
void WatchTree::Node::noteSynthesized(std::string_view entry)
{
    if (!synthesized) {
        synthesized = std::make_unique<std::unordered_set<std::string>>();
    }
    synthesized->emplace(entry);
}

bool WatchTree::Node::forgetSynthesized(const std::string& entry)
{
    // False when no set was ever made; an emptied set stays allocated until the node goes.
    return synthesized && synthesized->erase(entry) != 0;
}

WatchTree::Node& WatchTree::addRoot(int wd)
{
    // insert_or_assign puts a fresh node in place of any node already under `wd`, so the cached
    // path may name a node that is gone.
    m_pathOf = nullptr;
    m_root = &m_nodes.insert_or_assign(wd, Node{}).first->second;
    m_root->wd = wd;
    return *m_root;
}

void WatchTree::expect(std::size_t count)
{
    // Only ever grows: asked for less than it holds, the map would shrink, walking every node as well.
    if (static_cast<float>(count) > static_cast<float>(m_nodes.bucket_count()) * m_nodes.max_load_factor()) {
        m_nodes.reserve(count);
    }
}

WatchTree::Node* WatchTree::add(int wd, Node& parent, std::string name, std::vector<int>& dropped)
{
    // A duplicate `wd` is refused before the parent is touched, so no older child is dropped for
    // it.
    if (m_nodes.count(wd) != 0) {
        return nullptr;
    }
    if (Node* old = child(parent, name)) {
        remove(*old, dropped);
    }
    // The name is moved into the node before its view is taken, so the children key points at the
    // string the node keeps.
    Node* raw = &m_nodes.try_emplace(wd).first->second;
    raw->wd = wd;
    raw->parent = &parent;
    raw->name = std::move(name);
    parent.children.emplace(std::string_view(raw->name), raw);
    return raw;
}

void WatchTree::move(Node& node, Node& newParent, std::string newName, std::vector<int>& dropped)
{
    m_pathOf = nullptr;
    // Renaming a node onto its own place must not remove the node itself.
    if (Node* old = child(newParent, newName); old != nullptr && old != &node) {
        remove(*old, dropped);
    }
    // Detached before the rename: detach finds the parent's entry by the old name.
    detach(node);
    node.parent = &newParent;
    node.name = std::move(newName);
    newParent.children.emplace(std::string_view(node.name), &node);
}

void WatchTree::remove(Node& node, std::vector<int>& dropped)
{
    m_pathOf = nullptr;
    detach(node);
    // An explicit stack rather than recursion, so a deep tree cannot exhaust the call stack. Each
    // node's children are taken before its map entry is erased, which destroys its children map.
    std::vector<Node*> pending{&node};
    while (!pending.empty()) {
        Node* current = pending.back();
        pending.pop_back();
        for (const auto& [name, descendant] : current->children) {
            pending.push_back(descendant);
        }
        dropped.push_back(current->wd);
        // Removing the root leaves root() returning nullptr until addRoot.
        if (current == m_root) {
            m_root = nullptr;
        }
        m_nodes.erase(current->wd);
    }
}

WatchTree::Node* WatchTree::find(int wd) const
{
    const auto it = m_nodes.find(wd);
    // Finding changes nothing; what is done with the node found is the caller's (shallow const).
    return it == m_nodes.end() ? nullptr : const_cast<Node*>(&it->second);
}

WatchTree::Node* WatchTree::child(const Node& parent, std::string_view name) const
{
    const auto it = parent.children.find(name);
    return it == parent.children.end() ? nullptr : it->second;
}

std::string WatchTree::path(const Node& node) const
{
    if (&node == m_pathOf) {
        return m_path;
    }
    std::vector<const std::string*> parts;
    // The walk stops at the node without a parent, so the root's name never appears. Example:
    // root/a/b collects b, then a, and reverses them into "a/b".
    for (const Node* at = &node; at != nullptr && at->parent != nullptr; at = at->parent) {
        parts.push_back(&at->name);
    }
    std::string out;
    std::reverse(parts.begin(), parts.end());
    for (const std::string* part : parts) {
        if (!out.empty()) {
            out.push_back('/');
        }
        out += *part;
    }
    // Only the last path is kept: siblings asking one after another through childPath hit it.
    m_pathOf = &node;
    m_path = out;
    return out;
}

std::string WatchTree::childPath(const Node& parent, std::string_view name) const
{
    std::string out = path(parent);
    // Below the root the parent's path is "", so a child "x" becomes "x" with no leading slash.
    if (!out.empty()) {
        out.push_back('/');
    }
    out += name;
    return out;
}

void WatchTree::detach(Node& node)
{
    if (node.parent != nullptr) {
        const auto it = node.parent->children.find(node.name);
        // Only an entry that points at this very node is erased.
        if (it != node.parent->children.end() && it->second == &node) {
            node.parent->children.erase(it);
        }
        node.parent = nullptr;
    }
}

} // namespace tervane::platform
