// Checks of the search tree and its in-order iterator.

#include "alloc_fault.h"
#include "bintree.h"
#include "small_stack.h"

#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <numeric>
#include <random>
#include <string>
#include <sys/mman.h>
#include <type_traits>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

int compareInts(const void *a, const void *b)
{
    const int first = *static_cast<const int *>(a);
    const int second = *static_cast<const int *>(b);
    return (first > second) - (first < second);
}

// Records the stored item of every comparison, to show the path taken.
std::vector<int> comparedWith;
int recordingCompare(const void *a, const void *b)
{
    comparedWith.push_back(*static_cast<const int *>(b));
    return compareInts(a, b);
}

// Only the sign may count.
int exaggeratingCompare(const void *a, const void *b)
{
    return compareInts(a, b) * 42 + (compareInts(a, b) < 0 ? -7 : 0);
}

int itemOf(const TreeNode *node)
{
    return *static_cast<const int *>(node->data);
}

// Every node and every link in preorder, NULL for each missing child.
// Recursion is fine for the small trees it is used on.
void collectLinks(const TreeNode *node, std::vector<const TreeNode *> &out) // NOLINT(misc-no-recursion)
{
    out.push_back(node);
    if (node != nullptr) {
        collectLinks(node->left, out);
        collectLinks(node->right, out);
    }
}

std::vector<const TreeNode *> links(const TreeNode *root)
{
    std::vector<const TreeNode *> out;
    collectLinks(root, out);
    return out;
}

// A tree built by addToTree and cleared when the fixture goes.
class Tree : public testing::Test {
protected:
    ~Tree() override
    {
        // A pending traversal would point into the cleared tree: run it out.
        if (root != nullptr) {
            walk();
        }
        clearTree(root);
    }

    void add(const std::vector<int> &items, int *flag = nullptr)
    {
        for (int item : items) {
            root = addToTree(root, &item, sizeof item, compareInts, flag);
        }
    }

    // The items, by value, that a traversal hands out to its end: a new one
    // of the tree under start, or with start NULL the rest of the pending
    // one. Item is int, or std::string for items that are C strings.
    template <typename Item = int> static std::vector<Item> walk(TreeNode *start)
    {
        std::vector<Item> seen;
        for (void *item = nextTreeData(start); item != nullptr; item = nextTreeData(nullptr)) {
            if constexpr (std::is_same_v<Item, std::string>) {
                seen.emplace_back(static_cast<const char *>(item));
            } else {
                seen.push_back(*static_cast<const Item *>(item));
            }
        }
        return seen;
    }

    // A complete traversal of the fixture's tree.
    std::vector<int> walk() { return walk(root); }

    TreeNode *root = nullptr;
};

TEST_F(Tree, FirstItemBecomesRootWithoutComparisonAndTheSecondNeedsOne)
{
    int flag = -1;
    int item = 10;
    comparedWith.clear();
    root = addToTree(root, &item, sizeof item, recordingCompare, &flag);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(itemOf(root), 10);
    EXPECT_EQ(flag, 0);
    EXPECT_TRUE(comparedWith.empty());
    EXPECT_EQ(root->left, nullptr);
    EXPECT_EQ(root->right, nullptr);

    item = 20;
    root = addToTree(root, &item, sizeof item, recordingCompare, &flag);
    EXPECT_EQ(comparedWith, (std::vector<int>{10}));
}

TEST_F(Tree, ShapeFollowsInsertionOrder)
{
    add({5, 3, 7, 2, 4, 6, 8});
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(itemOf(root), 5);
    EXPECT_EQ(itemOf(root->left), 3);
    EXPECT_EQ(itemOf(root->left->left), 2);
    EXPECT_EQ(itemOf(root->left->right), 4);
    EXPECT_EQ(itemOf(root->right), 7);
    EXPECT_EQ(itemOf(root->right->left), 6);
    EXPECT_EQ(itemOf(root->right->right), 8);
    EXPECT_EQ(treeSize(root), 7u);
}

TEST_F(Tree, ComparesAlongThePathOnlyWithTheNewItemFirst)
{
    add({5, 3, 7, 2, 4, 6, 8});
    comparedWith.clear();
    int item = 5; // equal to the root: one comparison
    int flag = 0;
    root = addToTree(root, &item, sizeof item, recordingCompare, &flag);
    EXPECT_EQ(comparedWith, (std::vector<int>{5}));
    EXPECT_EQ(flag, 1);
    comparedWith.clear();
    item = 9;
    root = addToTree(root, &item, sizeof item, recordingCompare, &flag);
    EXPECT_EQ(comparedWith, (std::vector<int>{5, 7, 8}));
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(itemOf(root->right->right->right), 9);
}

TEST_F(Tree, DuplicateIsReportedAndAllocatesNothing)
{
    int flag = -1;
    add({42}, &flag);
    EXPECT_EQ(flag, 0);
    TreeNode *const before = root;
    int item = 42;
    {
        allocfault::Watch watch;
        root = addToTree(root, &item, sizeof item, compareInts, &flag);
        EXPECT_EQ(watch.mallocs(), 0);
    }
    EXPECT_EQ(root, before);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(treeSize(root), 1u);
    flag = 7;
    item = 43;
    root = addToTree(root, &item, sizeof item, compareInts, &flag);
    EXPECT_EQ(flag, 0);
}

TEST_F(Tree, SizesAndNullFlag)
{
    EXPECT_EQ(treeSize(nullptr), 0u);
    add({5, 3, 7, 1, 4});
    EXPECT_EQ(treeSize(root), 5u);
    clearTree(root);
    root = nullptr;
    add({8, 3, 10, 1, 6, 14}, nullptr);
    EXPECT_EQ(treeSize(root), 6u);
    clearTree(root);
    root = nullptr;
    EXPECT_EQ(treeSize(root), 0u);
    clearTree(nullptr);
}

TEST_F(Tree, ItemIsCopiedSoOneVariableServesEveryInsertion)
{
    int item = 1;
    root = addToTree(root, &item, sizeof item, compareInts, nullptr);
    item = 2;
    root = addToTree(root, &item, sizeof item, compareInts, nullptr);
    EXPECT_NE(root->data, static_cast<void *>(&item));
    EXPECT_EQ(itemOf(root), 1);
    EXPECT_EQ(itemOf(root->right), 2);
}

TEST_F(Tree, OnlyTheSignOfTheComparisonCounts)
{
    for (int item : {5, 3, 7, 5, 3}) {
        root = addToTree(root, &item, sizeof item, exaggeratingCompare, nullptr);
    }
    EXPECT_EQ(treeSize(root), 3u);
    EXPECT_EQ(itemOf(root->left), 3);
    EXPECT_EQ(itemOf(root->right), 7);
}

TEST_F(Tree, ItemsOfOtherSizesAreCopiedWhole)
{
    const std::string words[] = {"kiwi", "apfel", "zitrone"};
    for (const std::string &word : words) {
        root = addToTree(
            root, word.c_str(), word.size() + 1,
            [](const void *a, const void *b) {
                return std::string(static_cast<const char *>(a)).compare(static_cast<const char *>(b));
            },
            nullptr);
    }
    EXPECT_EQ(walk<std::string>(root), (std::vector<std::string>{"apfel", "kiwi", "zitrone"}));
}

// A failed allocation of the node (0) or of its copy (1) leaves the tree as
// it was, the flag untouched and nothing allocated.
class TreeAllocFailure : public Tree, public testing::WithParamInterface<long> {};

TEST_P(TreeAllocFailure, LeavesTreeAndFlagAlone)
{
    int item = 10;
    int flag = -1;
    {
        allocfault::Watch watch(GetParam());
        EXPECT_EQ(addToTree(nullptr, &item, sizeof item, compareInts, &flag), nullptr);
        EXPECT_TRUE(watch.failed());
        EXPECT_EQ(watch.mallocs() - 1, watch.frees());
    }
    EXPECT_EQ(flag, -1);

    add({5, 3});
    TreeNode *const before = root;
    {
        allocfault::Watch watch(GetParam());
        root = addToTree(root, &item, sizeof item, compareInts, &flag);
        EXPECT_EQ(watch.mallocs() - 1, watch.frees());
    }
    EXPECT_EQ(root, before);
    EXPECT_EQ(root->right, nullptr);
    EXPECT_EQ(flag, -1);
    EXPECT_EQ(treeSize(root), 2u);
}

INSTANTIATE_TEST_SUITE_P(NodeThenCopy, TreeAllocFailure, testing::Values(0L, 1L));

// The blocks that clearing releases, in order, for nodes given children
// first: each node's copy, then the node.
std::vector<const void *> copyThenNode(const std::vector<const TreeNode *> &nodes)
{
    std::vector<const void *> blocks;
    for (const TreeNode *node : nodes) {
        blocks.push_back(node->data);
        blocks.push_back(node);
    }
    return blocks;
}

TEST_F(Tree, ClearReleasesChildrenBeforeTheirParentAndCopyBeforeNode)
{
    add({5, 3, 7, 2, 4, 6, 8});
    const TreeNode *three = root->left;
    const TreeNode *seven = root->right;
    const std::vector<const void *> order = copyThenNode(
        {three->left, three->right, three, seven->left, seven->right, seven, root});
    allocfault::FreeLog log(order.size() + 1);
    clearTree(root);
    root = nullptr;
    EXPECT_EQ(log.blocks(), order);
}

TEST_F(Tree, SizeLeavesEveryLinkAsItWas)
{
    add({50, 30, 70, 20, 40, 60, 80, 35, 45, 65, 10});
    const std::vector<const TreeNode *> before = links(root);
    EXPECT_EQ(treeSize(root), 11u);
    EXPECT_EQ(links(root), before);
}

// The count only reads: a tree in a page that cannot be written is counted
// (a write would end the program with SIGSEGV).
TEST_F(Tree, SizeCountsATreeInReadOnlyMemory)
{
    const auto pageSize = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    // cppcheck-suppress invalidFunctionArg ; an anonymous mapping takes the descriptor -1
    void *page = mmap(nullptr, pageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // cppcheck-suppress memleak ; nothing is mapped when the assertion returns
    ASSERT_NE(page, MAP_FAILED);
    int items[] = {5, 3, 7};
    auto *nodes = static_cast<TreeNode *>(page);
    nodes[1] = {&items[1], nullptr, nullptr};
    nodes[2] = {&items[2], nullptr, nullptr};
    nodes[0] = {&items[0], &nodes[1], &nodes[2]};
    ASSERT_EQ(mprotect(page, pageSize, PROT_READ), 0);
    EXPECT_EQ(treeSize(nodes), 3u);
    munmap(page, pageSize);
}

// Catches a count that goes wrong, asks for memory again after a refusal,
// or leaves a link changed when its memory runs out. A left spine of 200
// nodes, each with a right child that has a left child of its own, keeps
// 199 subtrees pending at once, more than fit without memory of its own
// (two blocks, 128 and 256 entries), and each growth fails in turn. The
// links are read node by node, not by walking them: a thread left behind
// would be a cycle.
TEST_F(Tree, SizeWithoutRoomForPendingSubtreesThreadsThem)
{
    std::vector<int> spine;
    std::vector<int> hanging;
    for (int i = 0; i < 200; ++i) {
        spine.push_back(10'000 - 10 * i);
        hanging.push_back(10'000 - 10 * i + 6);
        hanging.push_back(10'000 - 10 * i + 5);
    }
    add(spine);
    add(hanging);
    std::vector<const TreeNode *> nodes;
    for (const TreeNode *node : links(root)) {
        if (node != nullptr) {
            nodes.push_back(node);
        }
    }
    const auto children = [&nodes] {
        std::vector<std::pair<const TreeNode *, const TreeNode *>> out;
        out.reserve(nodes.size());
        for (const TreeNode *node : nodes) {
            out.emplace_back(node->left, node->right);
        }
        return out;
    };
    const auto before = children();
    ASSERT_EQ(before.size(), 600u);
    for (const long failAt : {-1L, 0L, 1L}) {
        allocfault::Watch watch(failAt);
        EXPECT_EQ(treeSize(root), 600u) << "failAt " << failAt;
        // At most two blocks, none asked for after one was refused, and
        // every block that came is freed.
        EXPECT_LE(watch.mallocs(), 2) << "failAt " << failAt;
        EXPECT_TRUE(failAt != 0 || allocfault::Watch::failed()) << "199 pending subtrees need no memory";
        if (allocfault::Watch::failed()) {
            EXPECT_EQ(watch.mallocs(), failAt + 1) << "failAt " << failAt << ": another try after a failure";
        }
        EXPECT_EQ(watch.frees(), watch.mallocs() - (allocfault::Watch::failed() ? 1 : 0)) << "failAt " << failAt;
        EXPECT_TRUE(children() == before) << "failAt " << failAt;
    }
}

// ---- the in-order iterator

// Death tests run before all others, and the threadsafe style starts the
// check program afresh for the statement: no walk has run in that process.
TEST(IteratorAtStartDeathTest, NullGivesNullBeforeAnyWalk)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(nextTreeData(nullptr) == nullptr ? 0 : 1), testing::ExitedWithCode(0), "");
}

TEST_F(Tree, WalkHandsOutTheTreesOwnCopiesInOrder)
{
    add({5, 3, 7, 2, 4, 6, 8});
    EXPECT_EQ(walk(), (std::vector<int>{2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(nextTreeData(nullptr), nullptr) << "after the end";
    EXPECT_EQ(nextTreeData(nullptr), nullptr) << "and again";

    void *item = nextTreeData(root);
    while (item != nullptr && *static_cast<int *>(item) != 5) {
        item = nextTreeData(nullptr);
    }
    EXPECT_EQ(item, root->data);
}

TEST_F(Tree, WalkOfOneNodeAndOfNothing)
{
    EXPECT_EQ(nextTreeData(nullptr), nullptr);
    add({1});
    EXPECT_EQ(nextTreeData(root), root->data);
    EXPECT_EQ(nextTreeData(nullptr), nullptr);
}

TEST_F(Tree, RootRestartsTheWalk)
{
    add({5, 3, 7, 2, 4, 6, 8});
    EXPECT_EQ(*static_cast<int *>(nextTreeData(root)), 2);
    EXPECT_EQ(*static_cast<int *>(nextTreeData(root)), 2) << "same root twice";
    nextTreeData(nullptr);
    nextTreeData(nullptr);
    EXPECT_EQ(walk(), (std::vector<int>{2, 3, 4, 5, 6, 7, 8})) << "after a partial walk";
    EXPECT_EQ(walk(), (std::vector<int>{2, 3, 4, 5, 6, 7, 8})) << "after a complete walk";
}

TEST_F(Tree, AnotherRootSwitchesTreesAndReleasesThePendingStack)
{
    add({5, 3, 7, 2, 4, 6, 8});
    TreeNode *other = nullptr;
    for (int item : {20, 10, 30}) {
        other = addToTree(other, &item, sizeof item, compareInts, nullptr);
    }
    nextTreeData(root); // leaves 3 and 5 pending
    {
        allocfault::Watch watch;
        EXPECT_EQ(*static_cast<int *>(nextTreeData(other)), 10);
        EXPECT_EQ(watch.frees(), 2 + 1) << "the pending nodes and the one just returned";
    }
    EXPECT_EQ(*static_cast<int *>(nextTreeData(nullptr)), 20);
    EXPECT_EQ(*static_cast<int *>(nextTreeData(nullptr)), 30);
    EXPECT_EQ(nextTreeData(nullptr), nullptr);
    clearTree(other);
}

TEST_F(Tree, LeftChainGoesOnTheStackAtOnce)
{
    add({8, 7, 6, 5, 4, 3, 2, 1});
    {
        allocfault::Watch watch;
        EXPECT_EQ(*static_cast<int *>(nextTreeData(root)), 1);
        EXPECT_EQ(watch.mallocs(), 8);
    }
    EXPECT_EQ(walk(nullptr), (std::vector<int>{2, 3, 4, 5, 6, 7, 8}));
}

// Every insertion order gives the sorted items back.
TEST_F(Tree, WalkSortsAnyInsertionOrder)
{
    std::vector<int> ascending(200);
    std::iota(ascending.begin(), ascending.end(), -100);
    std::vector<int> descending(ascending.rbegin(), ascending.rend());
    std::vector<int> zigzag;
    for (std::size_t low = 0, high = ascending.size() - 1; low <= high; ++low, --high) {
        zigzag.push_back(ascending[low]);
        if (low != high) {
            zigzag.push_back(ascending[high]);
        }
    }
    std::vector<int> shuffled = ascending;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));

    const struct {
        const char *order;
        std::vector<int> items;
    } rows[] = {{"ascending", ascending}, {"descending", descending}, {"zigzag", zigzag}, {"random", shuffled}};
    for (const auto &row : rows) {
        clearTree(root);
        root = nullptr;
        add(row.items);
        add(row.items); // every second insertion is a duplicate
        EXPECT_EQ(treeSize(root), ascending.size()) << row.order;
        EXPECT_EQ(walk(), ascending) << row.order;
    }
}

// When a stack node cannot be had, the walk ends early, never with a gap.
TEST_F(Tree, FailedPushEndsTheWalkWithoutAGap)
{
    add({5, 3, 7, 2, 4, 6, 8});
    for (long failAt = 0; failAt < 7; ++failAt) {
        std::vector<int> seen;
        {
            allocfault::Watch watch(failAt);
            seen = walk(); // the vector's own memory comes through operator new, which is not counted
            EXPECT_TRUE(watch.failed()) << "failAt " << failAt;
            EXPECT_EQ(watch.mallocs() - 1, watch.frees()) << "failAt " << failAt;
        }
        const std::vector<int> all{2, 3, 4, 5, 6, 7, 8};
        ASSERT_LT(seen.size(), all.size()) << "failAt " << failAt;
        EXPECT_TRUE(std::equal(seen.begin(), seen.end(), all.begin())) << "failAt " << failAt;
        EXPECT_EQ(nextTreeData(nullptr), nullptr) << "failAt " << failAt;
    }
}

// ---- trees deeper than a small call stack could follow

enum class Chain { Left, Right };

// Links n malloc'd nodes into a chain by hand, in linear time: ascending
// items hang off right links, descending ones off left links.
TreeNode *makeChain(int n, Chain side)
{
    TreeNode *root = nullptr;
    for (int i = 0; i < n; ++i) {
        auto *node = static_cast<TreeNode *>(std::malloc(sizeof(TreeNode)));
        auto *item = static_cast<int *>(std::malloc(sizeof(int)));
        *item = side == Chain::Right ? n - 1 - i : i;
        node->data = item;
        node->left = side == Chain::Left ? root : nullptr;
        node->right = side == Chain::Right ? root : nullptr;
        root = node;
    }
    return root;
}

class DeepChain : public Tree, public testing::WithParamInterface<Chain> {};

// Sizing, extending, walking or clearing that recursed along either link
// would overflow the small stack.
TEST_P(DeepChain, IsSizedExtendedWalkedAndClearedOnASmallStack)
{
    constexpr int depth = chainBeyondSmallStack;
    root = makeChain(depth, GetParam());
    int beyond = GetParam() == Chain::Right ? depth : -1;
    int flag = -1;
    std::size_t sizeBefore = 0;
    std::size_t sizeAfter = 0;
    std::vector<int> seen;
    onSmallStack([&] {
        sizeBefore = treeSize(root);
        root = addToTree(root, &beyond, sizeof beyond, compareInts, &flag);
        sizeAfter = treeSize(root);
        seen = walk();
    });
    EXPECT_EQ(sizeBefore, std::size_t{depth});
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(sizeAfter, std::size_t{depth} + 1);
    std::vector<int> ascending(depth + 1);
    std::iota(ascending.begin(), ascending.end(), GetParam() == Chain::Right ? 0 : -1);
    EXPECT_EQ(seen.size(), std::size_t{depth} + 1);
    EXPECT_TRUE(seen == ascending) << "the items in ascending order"; // not printed: thousands of them

    std::vector<const TreeNode *> deepestFirst;
    for (const TreeNode *node = root; node != nullptr; node = node->left != nullptr ? node->left : node->right) {
        deepestFirst.push_back(node);
    }
    std::reverse(deepestFirst.begin(), deepestFirst.end());
    const std::vector<const void *> order = copyThenNode(deepestFirst);
    allocfault::FreeLog log(order.size() + 1);
    onSmallStack([&] { clearTree(root); });
    root = nullptr;
    EXPECT_TRUE(log.blocks() == order) << "released from the deepest node up, each copy before its node";
}

INSTANTIATE_TEST_SUITE_P(BothSides, DeepChain, testing::Values(Chain::Left, Chain::Right),
                         [](const testing::TestParamInfo<Chain> &info) {
                             return info.param == Chain::Left ? "LeftLinks" : "RightLinks";
                         });

} // namespace
