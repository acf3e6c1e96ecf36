// reference.h - the textbook's recursive tree, the yardstick for the three
// operations where the library deliberately does not recurse: insertion
// (a loop down a link pointer), release (link reversal) and counting (an
// explicit stack of pending subtrees). The same malloc'd node and malloc'd copy per item and the
// same function-pointer comparison as the library, so that what differs is
// the recursion. Everything else is measured against the standard library.
//
// A translation unit of its own, as the library's tree is, so that neither
// side is inlined into the other's loops or into the benchmark loops.
#pragma once

#include "bintree.h"

#include <cstddef>

namespace reference {

// One call per level; a new item gets a malloc'd node and a malloc'd copy.
TreeNode *addToTree(TreeNode *root, const void *data, std::size_t dataSize, CompareFctType compareFct,
                    int *isDuplicate);

// Post-order: both subtrees, then the copy, then the node.
void clearTree(TreeNode *root);

// Left subtree plus right subtree plus one; reads only.
unsigned int treeSize(const TreeNode *root);

// The library's earlier forms, neither recursive nor allocating, for
// comparison: the release by right rotations, which frees the nodes in
// ascending order (each before its right subtree), and the count by a
// threaded (Morris) walk, which points empty right links back up and
// restores them, so it writes into the tree it counts.
void rotatingClearTree(TreeNode *root);
unsigned int threadedTreeSize(const TreeNode *root);

// Ascending order of two ints, the comparison both trees are given.
int compareInts(const void *a, const void *b);

} // namespace reference
