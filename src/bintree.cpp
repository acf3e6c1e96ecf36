// The binary search tree and its in-order iterator.
//
// Nothing here recurses: an unbalanced tree fed sorted items becomes a chain
// as deep as it is large, and a call per level would overflow the call stack
// long before the heap runs out.

#include "bintree.h"

#include "stack.h"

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
    // Invariant: root is the top of the part not yet released. A node with a
    // left child is rotated right, which moves one node from the left to the
    // right side; a node without one is released and its right subtree takes
    // its place. Each node is rotated at most once per ancestor it has on the
    // left, so the whole tree goes in linear time without extra memory.
    while (root != nullptr) {
        TreeNode *left = root->left;
        if (left != nullptr) {
            root->left = left->right;
            left->right = root;
            root = left;
        } else {
            TreeNode *right = root->right;
            std::free(root->data);
            std::free(root);
            root = right;
        }
    }
}

unsigned int treeSize(const TreeNode *root)
{
    // Threaded (Morris) walk: before descending into a left subtree, the
    // empty right link of that subtree's last node is pointed back at the
    // node, which is how the walk climbs back without a stack. Each thread
    // is removed on the way back up, so the tree ends as it began. The links
    // are written, so the const only holds between calls.
    auto *node = const_cast<TreeNode *>(root);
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

} // extern "C"
