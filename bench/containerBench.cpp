// The stack and the tree against the standard containers, and the tree's
// insertion, release and count against the textbook's recursive forms
// (reference.h), which the library avoids so that any depth is safe.
//
// Each benchmark reports items_per_second and per_item (the inverse: time per
// pushed-and-popped pointer, per added, found, visited or released item).

#include "bintree.h"
#include "reference.h"
#include "stack.h"
#include "workload.h"

#include <benchmark/benchmark.h>

#include <iterator>
#include <set>
#include <stack>
#include <vector>

namespace {

// ---------------------------------------------------------------- stack --

// n pushes onto the empty stack, then n pops down to empty again.
void stackPushPop(benchmark::State &state)
{
    const std::int64_t n = state.range(0);
    std::vector<int> items(static_cast<std::size_t>(n));
    for (auto _ : state) {
        StackNode *stack = nullptr;
        for (int &item : items) {
            stack = push(stack, &item);
            benchmark::DoNotOptimize(stack);
        }
        while (stack != nullptr) {
            stack = pop(stack);
            benchmark::DoNotOptimize(stack);
        }
    }
    workload::countItems(state, n);
}

// The same with a std::vector<void*> that starts empty each time, so its
// growth (about log2 n reallocations) is part of the cost.
void vectorPushPop(benchmark::State &state)
{
    const std::int64_t n = state.range(0);
    std::vector<int> items(static_cast<std::size_t>(n));
    for (auto _ : state) {
        std::vector<void *> stack;
        for (int &item : items) {
            stack.push_back(&item);
            benchmark::ClobberMemory();
        }
        while (!stack.empty()) {
            benchmark::DoNotOptimize(stack.back());
            stack.pop_back();
            benchmark::ClobberMemory();
        }
    }
    workload::countItems(state, n);
}

// std::stack over its default std::deque: blocks of 512 bytes, 64 pointers.
void stdStackPushPop(benchmark::State &state)
{
    const std::int64_t n = state.range(0);
    std::vector<int> items(static_cast<std::size_t>(n));
    for (auto _ : state) {
        std::stack<void *> stack;
        for (int &item : items) {
            stack.push(&item);
            benchmark::ClobberMemory();
        }
        while (!stack.empty()) {
            benchmark::DoNotOptimize(stack.top());
            stack.pop();
            benchmark::ClobberMemory();
        }
    }
    workload::countItems(state, n);
}

// ----------------------------------------------------------------- tree --

// The library's tree, its earlier release and count, and the recursive tree
// behind one interface, so that each benchmark body is written once.
struct LibraryTree {
    static TreeNode *add(TreeNode *root, const int &key, int *isDuplicate)
    {
        return ::addToTree(root, &key, sizeof key, reference::compareInts, isDuplicate);
    }
    static void clear(TreeNode *root) { ::clearTree(root); }
    static unsigned int size(const TreeNode *root) { return ::treeSize(root); }
};
struct EarlierTree {
    static TreeNode *add(TreeNode *root, const int &key, int *isDuplicate)
    {
        return LibraryTree::add(root, key, isDuplicate);
    }
    static void clear(TreeNode *root) { reference::rotatingClearTree(root); }
    static unsigned int size(const TreeNode *root) { return reference::threadedTreeSize(root); }
};
struct RecursiveTree {
    static TreeNode *add(TreeNode *root, const int &key, int *isDuplicate)
    {
        return reference::addToTree(root, &key, sizeof key, reference::compareInts, isDuplicate);
    }
    static void clear(TreeNode *root) { reference::clearTree(root); }
    static unsigned int size(const TreeNode *root) { return reference::treeSize(root); }
};

template <class Tree> TreeNode *buildTree(const std::vector<int> &keys)
{
    TreeNode *root = nullptr;
    for (const int &key : keys) {
        root = Tree::add(root, key, nullptr);
    }
    return root;
}

std::set<int> buildSet(const std::vector<int> &keys)
{
    return std::set<int>(keys.begin(), keys.end());
}

// Adds n new items to each of batch empty trees per iteration; the trees are
// cleared outside the timing.
template <class Tree> void treeAdd(benchmark::State &state, const std::vector<int> &keys, std::int64_t batch)
{
    const auto n = static_cast<std::int64_t>(keys.size());
    std::vector<TreeNode *> roots(static_cast<std::size_t>(batch));
    for (auto _ : state) {
        for (TreeNode *&root : roots) {
            root = nullptr;
            for (const int &key : keys) {
                int isDuplicate = -1;
                root = Tree::add(root, key, &isDuplicate);
                benchmark::DoNotOptimize(isDuplicate);
            }
        }
        state.PauseTiming();
        for (TreeNode *root : roots) {
            Tree::clear(root);
        }
        state.ResumeTiming();
    }
    workload::countItems(state, n * static_cast<std::int64_t>(roots.size()));
}

void setInsert(benchmark::State &state, const std::vector<int> &keys, std::int64_t batch)
{
    const auto n = static_cast<std::int64_t>(keys.size());
    std::vector<std::set<int>> sets(static_cast<std::size_t>(batch));
    for (auto _ : state) {
        for (std::set<int> &set : sets) {
            for (const int key : keys) {
                benchmark::DoNotOptimize(set.insert(key).second);
            }
        }
        state.PauseTiming();
        for (std::set<int> &set : sets) {
            set.clear();
        }
        state.ResumeTiming();
    }
    workload::countItems(state, n * static_cast<std::int64_t>(sets.size()));
}

// A sorted build takes milliseconds already at 10^3 items, so one tree per
// iteration hides the pause well enough.
template <class Tree> void treeAddRandom(benchmark::State &state)
{
    treeAdd<Tree>(state, workload::shuffledKeys(state.range(0)), workload::batchFor(state.range(0)));
}
template <class Tree> void treeAddSorted(benchmark::State &state)
{
    treeAdd<Tree>(state, workload::ascendingKeys(state.range(0)), 1);
}
void setInsertRandom(benchmark::State &state)
{
    setInsert(state, workload::shuffledKeys(state.range(0)), workload::batchFor(state.range(0)));
}
void setInsertSorted(benchmark::State &state)
{
    setInsert(state, workload::ascendingKeys(state.range(0)), 1);
}

// Offers every stored item once more, in another random order: the search
// alone, which must report the duplicate and allocate nothing.
template <class Tree> void treeAddPresent(benchmark::State &state)
{
    const std::int64_t n = state.range(0);
    TreeNode *root = buildTree<Tree>(workload::shuffledKeys(n));
    const std::vector<int> probes = workload::shuffledKeys(n, 7);
    for (auto _ : state) {
        int found = 0;
        for (const int &key : probes) {
            int isDuplicate = 0;
            root = Tree::add(root, key, &isDuplicate);
            found += isDuplicate;
        }
        benchmark::DoNotOptimize(found);
    }
    Tree::clear(root);
    workload::countItems(state, n);
}

void setInsertPresent(benchmark::State &state)
{
    const std::int64_t n = state.range(0);
    std::set<int> set = buildSet(workload::shuffledKeys(n));
    const std::vector<int> probes = workload::shuffledKeys(n, 7);
    for (auto _ : state) {
        int added = 0;
        for (const int key : probes) {
            added += set.insert(key).second ? 1 : 0;
        }
        benchmark::DoNotOptimize(added);
    }
    workload::countItems(state, n);
}

// Releases whole trees, built outside the timing.
template <class Tree> void treeClear(benchmark::State &state)
{
    const std::int64_t n = state.range(0);
    const std::vector<int> keys = workload::shuffledKeys(n);
    std::vector<TreeNode *> roots(static_cast<std::size_t>(workload::batchFor(n)));
    for (auto _ : state) {
        state.PauseTiming();
        for (TreeNode *&root : roots) {
            root = buildTree<Tree>(keys);
        }
        state.ResumeTiming();
        for (TreeNode *root : roots) {
            Tree::clear(root);
        }
        benchmark::ClobberMemory();
    }
    workload::countItems(state, n * static_cast<std::int64_t>(roots.size()));
}

void setDestroy(benchmark::State &state)
{
    const std::int64_t n = state.range(0);
    const std::vector<int> keys = workload::shuffledKeys(n);
    const auto batch = static_cast<std::size_t>(workload::batchFor(n));
    std::vector<std::set<int>> sets;
    for (auto _ : state) {
        state.PauseTiming();
        for (std::size_t i = 0; i < batch; ++i) {
            sets.push_back(buildSet(keys));
        }
        state.ResumeTiming();
        sets.clear();
        benchmark::ClobberMemory();
    }
    workload::countItems(state, n * static_cast<std::int64_t>(batch));
}

// One complete in-order walk, summing the items so that each is loaded.
void treeWalk(benchmark::State &state)
{
    const std::int64_t n = state.range(0);
    TreeNode *root = buildTree<LibraryTree>(workload::shuffledKeys(n));
    for (auto _ : state) {
        long long sum = 0;
        for (void *item = nextTreeData(root); item != nullptr; item = nextTreeData(nullptr)) {
            sum += *static_cast<const int *>(item);
        }
        benchmark::DoNotOptimize(sum);
    }
    LibraryTree::clear(root);
    workload::countItems(state, n);
}

void setWalk(benchmark::State &state)
{
    const std::int64_t n = state.range(0);
    const std::set<int> set = buildSet(workload::shuffledKeys(n));
    for (auto _ : state) {
        long long sum = 0;
        for (const int key : set) {
            sum += key;
        }
        benchmark::DoNotOptimize(sum);
    }
    workload::countItems(state, n);
}

// Counting the nodes; std::set keeps its size, so std::distance stands in as
// the walk that counts.
template <class Tree> void treeCount(benchmark::State &state)
{
    const std::int64_t n = state.range(0);
    TreeNode *root = buildTree<LibraryTree>(workload::shuffledKeys(n));
    for (auto _ : state) {
        benchmark::DoNotOptimize(Tree::size(root));
        benchmark::ClobberMemory();
    }
    LibraryTree::clear(root);
    workload::countItems(state, n);
}

void setCount(benchmark::State &state)
{
    const std::int64_t n = state.range(0);
    const std::set<int> set = buildSet(workload::shuffledKeys(n));
    for (auto _ : state) {
        benchmark::DoNotOptimize(std::distance(set.begin(), set.end()));
    }
    workload::countItems(state, n);
}

void atAllSizes(benchmark::internal::Benchmark *benchmark)
{
    for (const std::int64_t n : workload::sizes) {
        benchmark->Arg(n);
    }
}

// Sorted input costs n^2 / 2 comparisons in a tree without balancing; 10^5
// would already take seconds per tree.
void atSortedSizes(benchmark::internal::Benchmark *benchmark)
{
    benchmark->Arg(1'000)->Arg(10'000)->Unit(benchmark::kMicrosecond);
}

} // namespace

BENCHMARK(stackPushPop)->Name("stack.pushPop/library")->Apply(atAllSizes);
BENCHMARK(vectorPushPop)->Name("stack.pushPop/std::vector")->Apply(atAllSizes);
BENCHMARK(stdStackPushPop)->Name("stack.pushPop/std::stack")->Apply(atAllSizes);

BENCHMARK(treeAddRandom<LibraryTree>)->Name("tree.addRandom/library")->Apply(atAllSizes);
BENCHMARK(treeAddRandom<RecursiveTree>)->Name("tree.addRandom/recursive")->Apply(atAllSizes);
BENCHMARK(setInsertRandom)->Name("tree.addRandom/std::set")->Apply(atAllSizes);

BENCHMARK(treeAddPresent<LibraryTree>)->Name("tree.addPresent/library")->Apply(atAllSizes);
BENCHMARK(treeAddPresent<RecursiveTree>)->Name("tree.addPresent/recursive")->Apply(atAllSizes);
BENCHMARK(setInsertPresent)->Name("tree.addPresent/std::set")->Apply(atAllSizes);

BENCHMARK(treeWalk)->Name("tree.walk/library")->Apply(atAllSizes);
BENCHMARK(setWalk)->Name("tree.walk/std::set")->Apply(atAllSizes);

BENCHMARK(treeCount<LibraryTree>)->Name("tree.size/library")->Apply(atAllSizes);
BENCHMARK(treeCount<RecursiveTree>)->Name("tree.size/recursive")->Apply(atAllSizes);
BENCHMARK(treeCount<EarlierTree>)->Name("tree.size/threaded")->Apply(atAllSizes);
BENCHMARK(setCount)->Name("tree.size/std::distance(set)")->Apply(atAllSizes);

BENCHMARK(treeClear<LibraryTree>)->Name("tree.clear/library")->Apply(atAllSizes);
BENCHMARK(treeClear<RecursiveTree>)->Name("tree.clear/recursive")->Apply(atAllSizes);
BENCHMARK(treeClear<EarlierTree>)->Name("tree.clear/rotating")->Apply(atAllSizes);
BENCHMARK(setDestroy)->Name("tree.clear/~std::set")->Apply(atAllSizes);

BENCHMARK(treeAddSorted<LibraryTree>)->Name("tree.addSorted/library")->Apply(atSortedSizes);
BENCHMARK(treeAddSorted<RecursiveTree>)->Name("tree.addSorted/recursive")->Apply(atSortedSizes);
BENCHMARK(setInsertSorted)->Name("tree.addSorted/std::set")->Apply(atSortedSizes);
