// SPDX-License-Identifier: MIT
#pragma once
// The registered directories of one watch: inotify watch descriptor to place in the tree. Paths are not
// stored but walked up from the node, so renaming a directory renames its whole subtree at once.
// Backend thread only.

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tervane::platform {

class WatchTree
{
public:
    struct Node
    {
        int wd = -1;
        Node* parent = nullptr;
        std::string name;
        /// Keyed by a view of the child's own name, which stays put while the child is in the map.
        std::map<std::string_view, Node*> children;
        /// Entries reported from this directory's listing whose creation event may still be on its way. Only
        /// a directory new to the tree reports its listing, so most never carry a set.
        std::unique_ptr<std::unordered_set<std::string>> synthesized;

        void noteSynthesized(std::string_view entry);
        /// True if `entry` had been noted.
        bool forgetSynthesized(const std::string& entry);
    };

    Node& addRoot(int wd);
    /// Adds `name` below `parent`; an older node under that name is dropped and its watches put in `dropped`.
    /// Returns nullptr if `wd` is already registered.
    Node* add(int wd, Node& parent, std::string name, std::vector<int>& dropped);
    void move(Node& node, Node& newParent, std::string newName, std::vector<int>& dropped);
    /// Drops `node` and everything below it, appending their watch descriptors to `dropped`.
    void remove(Node& node, std::vector<int>& dropped);

    /// About `count` nodes are coming: makes room for them at once. Each growth of the map walks every node,
    /// which on a walk of a big tree costs more than all the look-ups.
    void expect(std::size_t count);

    [[nodiscard]] Node* find(int wd) const;
    [[nodiscard]] Node* child(const Node& parent, std::string_view name) const;
    [[nodiscard]] Node* root() const { return m_root; }
    [[nodiscard]] std::size_t size() const { return m_nodes.size(); }

    /// Path relative to the root ("" for the root itself).
    [[nodiscard]] std::string path(const Node& node) const;
    [[nodiscard]] std::string childPath(const Node& parent, std::string_view name) const;

private:
    void detach(Node& node);

    /// The last path walked: siblings ask for their parent's one after another. Any move or removal may
    /// change or free what it names.
    mutable const Node* m_pathOf = nullptr;
    mutable std::string m_path;
    /// The nodes live in the map's own entries, which stay put as it grows: one allocation per directory.
    std::unordered_map<int, Node> m_nodes;
    Node* m_root = nullptr;
};

} // namespace tervane::platform
