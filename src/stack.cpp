// The stack: a singly linked chain of malloc'd nodes, top first.

#include "stack.h"

#include <cstdlib>

extern "C" {

StackNode *push(StackNode *stack, void *data)
{
    if (data == nullptr) {
        return stack;
    }
    auto *fresh = static_cast<StackNode *>(std::malloc(sizeof(StackNode)));
    if (fresh == nullptr) {
        // Returning NULL would drop the caller's hold on every node below;
        // the unchanged top is what tells the caller that nothing was pushed.
        return stack;
    }
    fresh->data = data;
    fresh->next = stack;
    return fresh;
}

StackNode *pop(StackNode *stack)
{
    if (stack == nullptr) {
        return nullptr;
    }
    StackNode *below = stack->next;
    std::free(stack);
    return below;
}

void *top(StackNode *stack)
{
    return stack == nullptr ? nullptr : stack->data;
}

void clearStack(StackNode *stack)
{
    while (stack != nullptr) {
        stack = pop(stack);
    }
}

} // extern "C"
