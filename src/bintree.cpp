// The binary search tree and its in-order iterator.
//
// Nothing here recurses: an unbalanced tree fed sorted items becomes a chain
// as deep as it is large, and a call per level would overflow the call stack
// long before the heap runs out.

#include "bintree.h"

#include "stack.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// Tree nodes that the pending traversal has reached and not yet returned,
// deepest on top; NULL when no traversal is pending.
StackNode *iteratorStack = nullptr;

// A leaf holding its own copy of the item, or NULL with nothing allocated.
TreeNode *makeLeaf(const void *data, size_t dataSize)
{
    auto *leaf = static_cast<TreeNode *>(std::malloc(sizeof(TreeNode)));
    if (leaf == nullptr) {
        return nullptr;
    }
    leaf->data = std::malloc(dataSize);
    if (leaf->data == nullptr) {
        std::free(leaf);
        return nullptr;
    }
    if (dataSize > 0) {
        std::memcpy(leaf->data, data, dataSize);
    }
    leaf->left = nullptr;
    leaf->right = nullptr;
    return leaf;
}

// Pushes node, its left child, that child's left child and so on. Returns
// false if a stack node could not be allocated.
bool pushLeftSpine(TreeNode *node)
{
    for (; node != nullptr; node = node->left) {
        StackNode *grown = push(iteratorStack, node);
        if (grown == iteratorStack) {
            return false;
        }
        iteratorStack = grown;
    }
    return true;
}

void abandonTraversal()
{
    clearStack(iteratorStack);
    iteratorStack = nullptr;
}

bool isLeaf(const TreeNode *node)
{
    return node != nullptr && node->left == nullptr && node->right == nullptr;
}

// The subtrees that treeSize has still to count, last in first out. The
// first ones fit in the caller's frame; beyond them the entries move to a
// malloc'd block that doubles whenever it is full. Once such a block cannot
// be had, push refuses every further entry without asking again.
class PendingSubtrees {
    using Entry = const TreeNode *;

public:
    PendingSubtrees() = default;
    ~PendingSubtrees()
    {
        if (entries != local.data()) {
            std::free(entries);
        }
    }
    PendingSubtrees(const PendingSubtrees &) = delete;
    PendingSubtrees &operator=(const PendingSubtrees &) = delete;

    // False, with nothing changed, when there is no room for one more.
    bool push(const TreeNode *subtree)
    {
        if (size == capacity && !grow()) {
            return false;
        }
        entries[size++] = subtree;
        return true;
    }

    // The subtree pushed last, or NULL when none is left.
    const TreeNode *pop() { return size == 0 ? nullptr : entries[--size]; }

private:
    bool grow()
    {
        // capacity is 64 times a power of two, so this doubling is the first
        // to overflow, if any does.
        const std::size_t larger = capacity * 2;
        if (growthFailed || larger > SIZE_MAX / sizeof(Entry)) {
            growthFailed = true;
            return false;
        }
        auto *block = static_cast<Entry *>(std::malloc(larger * sizeof(Entry)));
        if (block == nullptr) {
            growthFailed = true;
            return false;
        }
        std::memcpy(static_cast<void *>(block), static_cast<const void *>(entries), size * sizeof(Entry));
        if (entries != local.data()) {
            std::free(entries);
        }
        entries = block;
        capacity = larger;
        return true;
    }

    std::array<Entry, 64> local{};
    Entry *entries = local.data();
    std::size_t capacity = local.size();
    std::size_t size = 0;
    bool growthFailed = false;
};

// Counts a subtree without memory of its own, for when the stack above
// cannot grow: a threaded (Morris) walk. Before it descends into a left
// subtree, it points the empty right link of that subtree's last node back at
// the node, which is how it climbs back; each thread is removed on the way
// back up, so the subtree ends as it began, but its links are written.
unsigned int threadedCount(TreeNode *node)
{
    unsigned int count = 0;
    while (node != nullptr) {
        if (node->left == nullptr) {
            ++count;
            node = node->right;
            continue;
        }
        TreeNode *before = node->left;
        while (before->right != nullptr && before->right != node) {
            before = before->right;
        }
        if (before->right == nullptr) {
            before->right = node;
            node = node->left;
        } else {
            before->right = nullptr;
            ++count;
            node = node->right;
        }
    }
    return count;
}

} // namespace

extern "C" {

TreeNode *addToTree(TreeNode *root, const void *data, size_t dataSize, CompareFctType compareFct, int *isDuplicate)
{
    // link is the child pointer (or the root variable) that leads to the
    // node under comparison; the new leaf goes into the empty one it ends at.
    TreeNode **link = &root;
    for (TreeNode *node = root; node != nullptr; node = *link) {
        const int order = compareFct(data, node->data);
        if (order < 0) {
            link = &node->left;
        } else if (order > 0) {
            link = &node->right;
        } else {
            if (isDuplicate != nullptr) {
                *isDuplicate = 1;
            }
            return root;
        }
    }
    TreeNode *leaf = makeLeaf(data, dataSize);
    if (leaf == nullptr) {
        return root;
    }
    *link = leaf;
    if (isDuplicate != nullptr) {
        *isDuplicate = 0;
    }
    return root;
}

void *nextTreeData(TreeNode *root)
{
    if (root != nullptr) {
        abandonTraversal();
        if (!pushLeftSpine(root)) {
            abandonTraversal();
            return nullptr;
        }
    }
    if (iteratorStack == nullptr) {
        return nullptr;
    }
    auto *due = static_cast<TreeNode *>(top(iteratorStack));
    iteratorStack = pop(iteratorStack);
    // Everything left on the stack orders after due's right subtree, so that
    // subtree's least node must come next.
    if (!pushLeftSpine(due->right)) {
        // Going on would skip the nodes that did not fit; ending here keeps
        // what the caller has seen a gap-free ascending run.
        abandonTraversal();
        return nullptr;
    }
    return due->data;
}

void clearTree(TreeNode *root)
{
    // Post-order without recursion or memory: the way back is kept in the
    // nodes about to go. back is the deepest node entered and not yet
    // released, and each such node's left link is turned to point at its
    // parent (NULL above the root). Its right link keeps the right subtree
    // while the walk is in the left one, and is NULL once the walk has gone
    // right or when there is no right child: a node whose right link is NULL
    // when the walk comes back to it has no subtree left and goes, its copy
    // first.
    TreeNode *back = nullptr;
    TreeNode *node = root;
    for (;;) {
        while (node != nullptr) {
            TreeNode *next = node->left;
            if (next == nullptr) {
                next = node->right;
                node->right = nullptr;
            }
            node->left = back;
            back = node;
            node = next;
        }
        while (back != nullptr && back->right == nullptr) {
            TreeNode *parent = back->left;
            std::free(back->data);
            std::free(back);
            back = parent;
        }
        if (back == nullptr) {
            return;
        }
        node = back->right;
        back->right = nullptr;
    }
}

unsigned int treeSize(const TreeNode *root)
{
    // Each node passed is counted, and so is a leaf child at once. Of two
    // children that both lead further, the right one waits on the stack
    // while the walk goes left, so the stack holds at most one subtree per
    // level, and a chain needs none.
    PendingSubtrees pending;
    unsigned int count = 0;
    const TreeNode *node = root;
    while (node != nullptr) {
        ++count;
        const TreeNode *left = node->left;
        const TreeNode *right = node->right;
        if (isLeaf(left)) {
            ++count;
            left = nullptr;
        }
        if (isLeaf(right)) {
            ++count;
            right = nullptr;
        }
        if (left != nullptr && right != nullptr) {
            if (!pending.push(right)) {
                count += threadedCount(const_cast<TreeNode *>(right));
            }
            node = left;
        } else if (left != nullptr || right != nullptr) {
            node = left != nullptr ? left : right;
        } else {
            node = pending.pop();
        }
    }
    return count;
}

} // extern "C"
