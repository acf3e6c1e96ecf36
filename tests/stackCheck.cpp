// Checks of the stack.

#include "alloc_fault.h"
#include "small_stack.h"
#include "stack.h"

#include <cstddef>
#include <cstdlib>
#include <gtest/gtest.h>
#include <initializer_list>
#include <vector>

namespace {

// A node made by hand, the way a caller may hand them to pop and clearStack.
StackNode *handMade(void *data, StackNode *next)
{
    auto *node = static_cast<StackNode *>(std::malloc(sizeof(StackNode)));
    node->data = data;
    node->next = next;
    return node;
}

// Ints on the heap for a stack to point at, kept alive by allocfault: a pop
// or clear that released or changed one fails expectUntouched. With items in
// the caller's frame the same fault would crash in free, or go unseen.
class HeapInts {
public:
    HeapInts(std::initializer_list<int> values) : values(values)
    {
        for (int value : values) {
            auto *item = static_cast<int *>(std::malloc(sizeof(int)));
            *item = value;
            allocfault::keep(item);
            items.push_back(item);
        }
    }
    ~HeapInts()
    {
        for (int *item : items) {
            allocfault::letGo(item);
            std::free(item);
        }
    }
    HeapInts(const HeapInts &) = delete;
    HeapInts &operator=(const HeapInts &) = delete;

    int *operator[](std::size_t i) const { return items.at(i); }

    // Checks that no item went to free and that each still holds its value.
    void expectUntouched() const
    {
        for (std::size_t i = 0; i < items.size(); ++i) {
            EXPECT_FALSE(allocfault::released(items[i])) << "item " << i << " was released";
            EXPECT_EQ(*items[i], values.at(i)) << "item " << i << " was written";
        }
    }

private:
    std::vector<int> values;
    std::vector<int *> items;
};

TEST(Stack, NullDataIsRefusedWithoutAllocating)
{
    HeapInts item{1};
    allocfault::Watch watch;
    EXPECT_EQ(push(nullptr, nullptr), nullptr);
    clearStack(push(nullptr, nullptr));

    StackNode *stack = push(nullptr, item[0]);
    EXPECT_EQ(push(stack, nullptr), stack);
    EXPECT_EQ(stack->data, item[0]);
    EXPECT_EQ(stack->next, nullptr);
    clearStack(stack);
    EXPECT_EQ(watch.mallocs(), 1);
    EXPECT_EQ(watch.frees(), 1);
}

TEST(Stack, PushMakesOneNodeOnTopOfTheOldOne)
{
    HeapInts items{1, 2};
    StackNode *first = push(nullptr, items[0]);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->data, items[0]);
    EXPECT_EQ(first->next, nullptr);

    StackNode *second = push(first, items[1]);
    EXPECT_EQ(second->data, items[1]);
    EXPECT_EQ(second->next, first);
    EXPECT_EQ(first->data, items[0]);
    clearStack(second);
}

TEST(Stack, LastPushedIsOnTop)
{
    HeapInts items{0, 1, 2};
    StackNode *stack = nullptr;
    for (std::size_t i : {2, 1, 0}) {
        stack = push(stack, items[i]);
    }
    ASSERT_NE(stack, nullptr);
    EXPECT_EQ(top(stack), items[0]);
    ASSERT_NE(stack->next, nullptr);
    EXPECT_EQ(stack->next->data, items[1]);
    ASSERT_NE(stack->next->next, nullptr);
    EXPECT_EQ(stack->next->next->data, items[2]);
    EXPECT_EQ(stack->next->next->next, nullptr);

    allocfault::Watch watch;
    stack = pop(stack);
    EXPECT_EQ(top(stack), items[1]);
    items.expectUntouched(); // pop never touches the data
    clearStack(stack);
}

TEST(Stack, PopReleasesTheTopAndReturnsTheNodeBelow)
{
    EXPECT_EQ(pop(nullptr), nullptr);

    HeapInts item{42};
    allocfault::Watch watch;
    EXPECT_EQ(pop(push(nullptr, item[0])), nullptr);
    EXPECT_EQ(watch.frees(), 1);
    item.expectUntouched();
}

TEST(Stack, PopOfTwoLeavesTheFirstPushedAlone)
{
    int items[] = {0, 1};
    StackNode *stack = push(push(nullptr, &items[1]), &items[0]);
    stack = pop(stack);
    ASSERT_NE(stack, nullptr);
    EXPECT_EQ(stack->data, &items[1]);
    EXPECT_EQ(stack->next, nullptr);
    clearStack(stack);
}

TEST(Stack, PopAndClearAcceptHandMadeNodes)
{
    HeapInts items{1, 2, 7};
    StackNode *lower = handMade(items[0], nullptr);
    StackNode *upper = handMade(items[1], lower);
    StackNode *single = handMade(items[2], nullptr);
    allocfault::Watch watch;
    EXPECT_EQ(pop(upper), lower);
    EXPECT_EQ(lower->data, items[0]);
    EXPECT_EQ(lower->next, nullptr);
    clearStack(lower);

    EXPECT_EQ(pop(single), nullptr);
    EXPECT_EQ(watch.frees(), 3) << "the three nodes";
    items.expectUntouched();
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

    HeapInts items{10, 20, 30};
    StackNode *stack = nullptr;
    for (std::size_t i = 0; i < 3; ++i) {
        stack = push(stack, items[i]);
    }
    allocfault::Watch watch;
    clearStack(stack);
    EXPECT_EQ(watch.frees(), 3);
    items.expectUntouched();
}

TEST(Stack, FailedPushKeepsTheStack)
{
    HeapInts items{1, 2};
    StackNode *stack = push(nullptr, items[0]);
    {
        allocfault::Watch watch(0);
        EXPECT_EQ(push(stack, items[1]), stack);
        StackNode *fresh = push(nullptr, items[1]);
        EXPECT_NE(fresh, nullptr) << "only the chosen allocation fails";
        clearStack(fresh);
    }
    {
        allocfault::Watch watch(0);
        EXPECT_EQ(push(nullptr, items[1]), nullptr) << "an empty stack stays empty";
    }
    EXPECT_EQ(top(stack), items[0]);
    EXPECT_EQ(stack->next, nullptr);
    clearStack(stack);
}

// A clear that recursed down the stack would overflow the small call stack.
TEST(Stack, DeepStackIsClearedWithoutRecursion)
{
    HeapInts item{0};
    StackNode *stack = nullptr;
    for (int i = 0; i < chainBeyondSmallStack; ++i) {
        stack = push(stack, item[0]);
    }
    allocfault::Watch watch;
    onSmallStack([stack] { clearStack(stack); });
    EXPECT_EQ(watch.frees(), chainBeyondSmallStack);
}

} // namespace
