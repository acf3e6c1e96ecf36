// plain.h - the textbook version of the library's design, the yardstick for
// what the library's own code costs: the same linked nodes, the same malloc'd
// blocks per item, the same function-pointer comparison, but written the
// way a first course writes it, with recursion and no care for deep trees.
//
// Stack, tree and puzzle each live in a translation unit of their own, as the
// library's modules do, so that neither side gets inlined into the other's
// loops or into the benchmark loops.
#pragma once

#include "bintree.h"
#include "stack.h"

#include <cstddef>

namespace plain {

// One malloc'd node per push, released by pop.
StackNode *push(StackNode *stack, void *data);
StackNode *pop(StackNode *stack);

// Recursive descent, a malloc'd node and a malloc'd copy per new item.
TreeNode *addToTree(TreeNode *root, const void *data, std::size_t dataSize, CompareFctType compareFct,
                    int *isDuplicate);

// Recursive post-order release of nodes and copies.
void clearTree(TreeNode *root);

// Recursive count.
unsigned int treeSize(const TreeNode *root);

// In-order iterator on an explicit linked stack of plain::push nodes, with
// the same calling convention as nextTreeData: the root starts a walk, NULL
// continues it.
void *nextTreeData(TreeNode *root);

// The puzzle operations on the plain tree: rand() draws offered to the tree
// until len - 1 distinct values are in, one copied and swapped in; and the
// duplicate found by copy, qsort and a linear scan.
unsigned int *createNumbers(unsigned int len);
unsigned int getDuplicate(const unsigned int *numbers, unsigned int len);

// Ascending order of two ints, the comparison both trees are given.
int compareInts(const void *a, const void *b);

} // namespace plain
