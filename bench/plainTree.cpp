// The textbook tree: recursion for insertion, release and counting, and the
// in-order iterator on a linked stack; see plain.h.

#include "plain.h"

#include <cstdlib>
#include <cstring>

namespace plain {

// NOLINTNEXTLINE(misc-no-recursion): the textbook baseline recurses on purpose
TreeNode *addToTree(TreeNode *root, const void *data, std::size_t dataSize, CompareFctType compareFct, int *isDuplicate)
{
    // An empty link marks the new item's place; the calling level's assignment to root->left or
    // root->right hooks the returned leaf in.
    if (root == nullptr) {
        auto *leaf = static_cast<TreeNode *>(std::malloc(sizeof(TreeNode)));
        if (leaf == nullptr) {
            return nullptr;
        }
        leaf->data = std::malloc(dataSize);
        if (leaf->data == nullptr) {
            // With the half-built leaf freed and null returned, the parent's link stays empty and
            // isDuplicate unwritten.
            std::free(leaf);
            return nullptr;
        }
        std::memcpy(leaf->data, data, dataSize);
        leaf->left = nullptr;
        leaf->right = nullptr;
        if (isDuplicate != nullptr) {
            *isDuplicate = 0;
        }
        return leaf;
    }
    const int order = compareFct(data, root->data);
    if (order < 0) {
        root->left = plain::addToTree(root->left, data, dataSize, compareFct, isDuplicate);
    } else if (order > 0) {
        root->right = plain::addToTree(root->right, data, dataSize, compareFct, isDuplicate);
    } else if (isDuplicate != nullptr) {
        *isDuplicate = 1;
    }
    return root;
}

// NOLINTNEXTLINE(misc-no-recursion): the textbook baseline recurses on purpose
void clearTree(TreeNode *root)
{
    if (root == nullptr) {
        return;
    }
    // Both subtrees go first, because the links to them are lost once root is freed.
    plain::clearTree(root->left);
    plain::clearTree(root->right);
    std::free(root->data);
    std::free(root);
}

// NOLINTNEXTLINE(misc-no-recursion): the textbook baseline recurses on purpose
unsigned int treeSize(const TreeNode *root)
{
    return root == nullptr ? 0 : 1 + plain::treeSize(root->left) + plain::treeSize(root->right);
}

namespace {

// Nodes whose own item is still due, the next one on top. All calls share it, so only one walk can
// run at a time, and the tree must outlive that walk.
StackNode *pending = nullptr;

void pushLeftSpine(TreeNode *node)
{
    for (; node != nullptr; node = node->left) {
        pending = plain::push(pending, node);
    }
}

} // namespace

void *nextTreeData(TreeNode *root)
{
    if (root != nullptr) {
        // An abandoned walk leaves entries here; popping them frees the stack's nodes, not the
        // tree's.
        while (pending != nullptr) {
            pending = plain::pop(pending);
        }
        pushLeftSpine(root);
    }
    if (pending == nullptr) {
        return nullptr;
    }
    auto *due = static_cast<TreeNode *>(pending->data);
    pending = plain::pop(pending);
    // For 2 with children 1 and 3, the first call stacks 2 and 1 and returns 1; later calls return
    // 2, stacking 3, then 3, then null.
    pushLeftSpine(due->right);
    return due->data;
}

} // namespace plain
