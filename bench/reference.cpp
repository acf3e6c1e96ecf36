// The textbook's recursive tree; see reference.h. Each function calls
// itself once per level, so a sorted insertion (a chain as deep as the tree
// is large) would overflow the call stack: the benchmarks keep it to random
// orders and to sorted ones of at most 10^4 items.

#include "reference.h"

#include <cstdlib>
#include <cstring>

namespace reference {

int compareInts(const void *a, const void *b)
{
    const int first = *static_cast<const int *>(a);
    const int second = *static_cast<const int *>(b);
    return (first > second) - (first < second);
}

// NOLINTNEXTLINE(misc-no-recursion): the yardstick recurses on purpose
TreeNode *addToTree(TreeNode *root, const void *data, std::size_t dataSize, CompareFctType compareFct, int *isDuplicate)
{
    if (root != nullptr) {
        const int order = compareFct(data, root->data);
        if (order < 0) {
            root->left = reference::addToTree(root->left, data, dataSize, compareFct, isDuplicate);
        } else if (order > 0) {
            root->right = reference::addToTree(root->right, data, dataSize, compareFct, isDuplicate);
        } else if (isDuplicate != nullptr) {
            *isDuplicate = 1;
        }
        return root;
    }
    auto *leaf = static_cast<TreeNode *>(std::malloc(sizeof(TreeNode)));
    void *copy = leaf == nullptr ? nullptr : std::malloc(dataSize);
    if (copy == nullptr) {
        std::free(leaf);
        return nullptr;
    }
    *leaf = TreeNode{std::memcpy(copy, data, dataSize), nullptr, nullptr};
    if (isDuplicate != nullptr) {
        *isDuplicate = 0;
    }
    return leaf;
}

// NOLINTNEXTLINE(misc-no-recursion): the yardstick recurses on purpose
void clearTree(TreeNode *root)
{
    if (root != nullptr) {
        reference::clearTree(root->left);
        reference::clearTree(root->right);
        std::free(root->data);
        std::free(root);
    }
}

// NOLINTNEXTLINE(misc-no-recursion): the yardstick recurses on purpose
unsigned int treeSize(const TreeNode *root)
{
    return root == nullptr ? 0 : reference::treeSize(root->left) + reference::treeSize(root->right) + 1;
}

void rotatingClearTree(TreeNode *root)
{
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

unsigned int threadedTreeSize(const TreeNode *root)
{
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

} // namespace reference
