/* stack.h - a generic LIFO stack of untyped data pointers.
 *
 * A stack is nothing but the pointer to its top node; NULL is the empty
 * stack. Every operation takes that pointer by value and returns the new
 * top, which the caller stores:  stack = push(stack, &item);
 *
 * The stack owns its nodes (one malloc'd block each, released with free),
 * never the data they point to. Usable from C and C++.
 *
 * Names: push, pop, top and clearStack are plain global C symbols of the
 * static library libduplicate.a, and the tree's iterator calls them too. A
 * program that links the library must not define any of them itself (nor any
 * other function of stack.h, bintree.h or numbers.h): defining one of them
 * makes the link fail with "multiple definition", and defining all that the
 * tree uses makes the tree call the program's functions without a word. Name
 * the library after the objects that call it, as target_link_libraries does:
 *   cc app.o -L<prefix>/lib -lduplicate */
#ifndef DUPLICATE_STACK_H
#define DUPLICATE_STACK_H

#ifdef __cplusplus
extern "C" {
#endif

typedef struct Node {
    void *data;        /* the item; never read or released by the stack */
    struct Node *next; /* the node below, NULL at the bottom */
} StackNode;

/* Puts data on top and returns the new top. NULL data is refused: the stack
 * comes back unchanged and nothing is allocated. If the node cannot be
 * allocated the stack also comes back unchanged, so a result equal to the
 * argument after pushing non-NULL data means the push failed. */
StackNode *push(StackNode *stack, void *data);

/* Releases the top node (never its data) and returns the node below it,
 * NULL when the stack becomes empty or was empty. The node must come from
 * malloc, as push makes it. */
StackNode *pop(StackNode *stack);

/* Returns the top node's data pointer, NULL for the empty stack. Only reads,
 * so the node may live anywhere. */
void *top(StackNode *stack);

/* Pops every node, top down; the data is not touched. The caller's variable
 * still holds the former top afterwards and must be set to NULL. */
void clearStack(StackNode *stack);

#ifdef __cplusplus
}
#endif

#endif
