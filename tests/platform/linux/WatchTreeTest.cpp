// SPDX-License-Identifier: MIT
// The tree's paths follow renames and removals at once, although the last one walked is kept.

#include "platform/linux/WatchTree.h"

#include <gtest/gtest.h>

#include <vector>

namespace tervane::test {

using platform::WatchTree;

TEST(WatchTree, PathsFollowRenamesMovesAndRemovals)
{
    WatchTree tree;
    WatchTree::Node& root = tree.addRoot(1);
    std::vector<int> dropped;
    WatchTree::Node* a = tree.add(2, root, "a", dropped);
    WatchTree::Node* b = tree.add(3, *a, "b", dropped);
    WatchTree::Node* other = tree.add(4, root, "other", dropped);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(tree.path(*b), "a/b");

    tree.move(*a, root, "renamed", dropped);
    EXPECT_EQ(tree.path(*b), "renamed/b");
    tree.move(*b, *other, "moved", dropped);
    EXPECT_EQ(tree.path(*b), "other/moved");

    // A node made after a removal may take the freed one's place in memory.
    tree.remove(*b, dropped);
    WatchTree::Node* again = tree.add(5, root, "again", dropped);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(tree.path(*again), "again");
    EXPECT_EQ(tree.childPath(*again, "x"), "again/x");
    EXPECT_EQ(dropped, std::vector<int>{3});
}

} // namespace tervane::test
