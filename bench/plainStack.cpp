// The textbook stack; see plain.h. A translation unit of its own, as the
// library's stack is, so that the iterator calls it out of line in both.

#include "plain.h"

#include <cstdlib>

namespace plain {

StackNode *push(StackNode *stack, void *data)
{
    auto *fresh = static_cast<StackNode *>(std::malloc(sizeof(StackNode)));
    if (fresh == nullptr) {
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

} // namespace plain
