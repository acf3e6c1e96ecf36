/* bintree.h - an unbalanced binary search tree of opaque items that detects
 * duplicates, with an in-order iterator.
 *
 * A tree is the pointer to its root node; NULL is the empty tree. Each node
 * owns a heap copy of its item, so callers may pass short-lived variables.
 * Every block comes from malloc and is released with free by clearTree.
 * No operation recurses: trees of any shape, sorted chains included, are
 * safe however deep they grow. Usable from C and C++. */
#ifndef DUPLICATE_BINTREE_H
#define DUPLICATE_BINTREE_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Orders two items: negative, 0 or positive as the first orders before,
 * equal to or after the second. Only the sign is looked at. The tree passes
 * the item being added first and the stored one second. */
typedef int (*CompareFctType)(const void *, const void *);

typedef struct node {
    void *data;         /* the node's own copy of its item */
    struct node *left;  /* items that compared less, NULL if none */
    struct node *right; /* items that compared greater, NULL if none */
} TreeNode;

/* Adds a copy of the dataSize bytes at data unless an item comparing equal
 * is stored, and returns the root after the call (root itself unless the
 * tree was empty). If isDuplicate is not NULL it is set to 1 when an equal
 * item was found, 0 when the item was added. If an allocation fails nothing
 * is added, nothing stays allocated and *isDuplicate is left as it was; an
 * empty tree then stays NULL. */
TreeNode *addToTree(TreeNode *root, const void *data, size_t dataSize, CompareFctType compareFct, int *isDuplicate);

/* In-order iterator. A non-NULL root starts a new traversal of that tree
 * (abandoning any pending one) and returns its least item; NULL returns the
 * next item of the pending traversal. Returns NULL when no item is left.
 * The results are the tree's own copies, valid until the tree is cleared.
 * There is one traversal at a time in the whole program.
 * If a stack node cannot be allocated, the traversal is abandoned and the
 * call returns NULL, as at its end: what was returned until then is always
 * the gap-free ascending start of the tree. */
void *nextTreeData(TreeNode *root);

/* Releases every node and its copy: both subtrees of a node before its copy,
 * the copy before the node. Allocates nothing, so it cannot fail. The
 * caller's root becomes dangling and must be set to NULL. A pending
 * traversal of this tree must then not be continued with NULL. */
void clearTree(TreeNode *root);

/* Counts the nodes; cannot fail. It needs at most one pointer per level of
 * the tree (a chain needs none): the first 64 in its own frame, the rest in
 * a malloc'd block at most twice as large as they need, released before it
 * returns. It reads the tree only, so the tree may lie in read-only memory,
 * except when that block cannot be had: then it writes some of the tree's
 * links to count the rest, and restores them before it returns. */
unsigned int treeSize(const TreeNode *root);

#ifdef __cplusplus
}
#endif

#endif
