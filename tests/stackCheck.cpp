// Checks of the stack.

#include "alloc_fault.h"
#include "stack.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace {

// A node made by hand, the way a caller may hand them to pop and clearStack.
StackNode *handMade(void *data, StackNode *next)
{
    auto *node = static_cast<StackNode *>(std::malloc(sizeof(StackNode)));
    node->data = data;
    node->next = next;
    return node;
}

TEST(Stack, NullDataIsRefusedWithoutAllocating)
{
    allocfault::Watch watch;
    EXPECT_EQ(push(nullptr, nullptr), nullptr);
    clearStack(push(nullptr, nullptr));

    int item = 1;
    StackNode *stack = push(nullptr, &item);
    EXPECT_EQ(push(stack, nullptr), stack);
    EXPECT_EQ(stack->data, &item);
    EXPECT_EQ(stack->next, nullptr);
    clearStack(stack);
    EXPECT_EQ(watch.mallocs(), 1);
    EXPECT_EQ(watch.frees(), 1);
}

TEST(Stack, PushMakesOneNodeOnTopOfTheOldOne)
{
    int a = 1;
    int b = 2;
    StackNode *first = push(nullptr, &a);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->data, &a);
    EXPECT_EQ(first->next, nullptr);

    StackNode *second = push(first, &b);
    EXPECT_EQ(second->data, &b);
    EXPECT_EQ(second->next, first);
    EXPECT_EQ(first->data, &a);
    clearStack(second);
}

TEST(Stack, LastPushedIsOnTop)
{
    int items[] = {0, 1, 2};
    StackNode *stack = nullptr;
    for (int i : {2, 1, 0}) {
        stack = push(stack, &items[i]);
    }
    ASSERT_NE(stack, nullptr);
    EXPECT_EQ(top(stack), &items[0]);
    ASSERT_NE(stack->next, nullptr);
    EXPECT_EQ(stack->next->data, &items[1]);
    ASSERT_NE(stack->next->next, nullptr);
    EXPECT_EQ(stack->next->next->data, &items[2]);
    EXPECT_EQ(stack->next->next->next, nullptr);

    stack = pop(stack);
    EXPECT_EQ(top(stack), &items[1]);
    EXPECT_EQ(items[0], 0) << "pop never touches the data";
    clearStack(stack);
}

TEST(Stack, PopReleasesTheTopAndReturnsTheNodeBelow)
{
    EXPECT_EQ(pop(nullptr), nullptr);

    int item = 42;
    allocfault::Watch watch;
    EXPECT_EQ(pop(push(nullptr, &item)), nullptr);
    EXPECT_EQ(watch.frees(), 1);
    EXPECT_EQ(item, 42);
}

TEST(Stack, PopAndClearAcceptHandMadeNodes)
{
    int one = 1;
    int two = 2;
    int seven = 7;
    StackNode *lower = handMade(&one, nullptr);
    StackNode *upper = handMade(&two, lower);
    EXPECT_EQ(pop(upper), lower);
    EXPECT_EQ(lower->data, &one);
    EXPECT_EQ(lower->next, nullptr);
    clearStack(lower);

    EXPECT_EQ(pop(handMade(&seven, nullptr)), nullptr);
    EXPECT_EQ(seven, 7);
}

TEST(Stack, TopOnlyReads)
{
    EXPECT_EQ(top(nullptr), nullptr);

    int ninetyNine = 99;
    StackNode local{&ninetyNine, nullptr};
    EXPECT_EQ(top(&local), &ninetyNine);
    EXPECT_EQ(local.next, nullptr);

    // A hand-made node may hold NULL data: top cannot tell it from empty.
    StackNode holdsNull{nullptr, nullptr};
    EXPECT_EQ(top(&holdsNull), nullptr);
}

TEST(Stack, ClearReleasesEveryNodeAndNoData)
{
    clearStack(nullptr);

    int items[] = {10, 20, 30};
    StackNode *stack = nullptr;
    for (int &item : items) {
        stack = push(stack, &item);
    }
    StackNode *const formerTop = stack;
    allocfault::Watch watch;
    clearStack(stack);
    EXPECT_EQ(watch.frees(), 3);
    EXPECT_EQ(stack, formerTop) << "the caller's variable is not reset";
    EXPECT_EQ(items[0] + items[1] + items[2], 60);
}

TEST(Stack, FailedPushKeepsTheStack)
{
    int a = 1;
    int b = 2;
    StackNode *stack = push(nullptr, &a);
    {
        allocfault::Watch watch(0);
        EXPECT_EQ(push(stack, &b), stack);
        StackNode *fresh = push(nullptr, &b);
        EXPECT_NE(fresh, nullptr) << "only the chosen allocation fails";
        clearStack(fresh);
    }
    {
        allocfault::Watch watch(0);
        EXPECT_EQ(push(nullptr, &b), nullptr) << "an empty stack stays empty";
    }
    EXPECT_EQ(top(stack), &a);
    EXPECT_EQ(stack->next, nullptr);
    clearStack(stack);
}

TEST(Stack, DeepStackIsClearedWithoutRecursion)
{
    int item = 0;
    StackNode *stack = nullptr;
    for (int i = 0; i < 1'000'000; ++i) {
        stack = push(stack, &item);
    }
    allocfault::Watch watch;
    clearStack(stack);
    EXPECT_EQ(watch.frees(), 1'000'000);
}

} // namespace
