// The puzzle numbers: createNumbers against a partial Fisher-Yates draw,
// getDuplicate against std::sort + std::adjacent_find and a bitmap scan, and
// the game's start (make 1000 numbers, print the line) as the player sees it.

#include "numbers.h"
#include "workload.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <numeric>
#include <utility>
#include <vector>

namespace {

struct Puzzle {
    std::vector<unsigned int> numbers;
    unsigned int duplicate = 0;
};

// The floor for making a puzzle: len - 1 distinct values out of 1..2*len by
// a partial Fisher-Yates shuffle of the whole range, then one of them copied
// to the last slot and swapped to a random place. It draws from rand() like
// createNumbers, reseeded the same way, so the difference between the two is
// the search tree and its 2 blocks per value against one flat array.
Puzzle drawByFisherYates(unsigned int len, unsigned int seed)
{
    std::srand(seed);
    const unsigned int range = 2 * len;
    std::vector<unsigned int> pool(range);
    std::iota(pool.begin(), pool.end(), 1u);
    Puzzle puzzle;
    puzzle.numbers.resize(len);
    for (unsigned int i = 0; i + 1 < len; ++i) {
        const unsigned int pick = i + static_cast<unsigned int>(std::rand()) % (range - i);
        std::swap(pool[i], pool[pick]);
        puzzle.numbers[i] = pool[i];
    }
    const unsigned int copied = static_cast<unsigned int>(std::rand()) % (len - 1);
    const unsigned int place = static_cast<unsigned int>(std::rand()) % len;
    puzzle.duplicate = puzzle.numbers[copied];
    puzzle.numbers[len - 1] = puzzle.numbers[place];
    puzzle.numbers[place] = puzzle.duplicate;
    return puzzle;
}

// ------------------------------------------------------------- creation --

void createLibrary(benchmark::State &state)
{
    const auto len = static_cast<unsigned int>(state.range(0));
    for (auto _ : state) {
        unsigned int *numbers = createNumbers(len);
        benchmark::DoNotOptimize(numbers);
        std::free(numbers);
    }
    workload::countItems(state, state.range(0));
}

void createFisherYates(benchmark::State &state)
{
    const auto len = static_cast<unsigned int>(state.range(0));
    for (auto _ : state) {
        Puzzle puzzle = drawByFisherYates(len, static_cast<unsigned int>(std::time(nullptr)));
        benchmark::DoNotOptimize(puzzle.numbers.data());
    }
    workload::countItems(state, state.range(0));
}

// --------------------------------------------------------- what is shown --

// The game's number line, written the way its showNumbers writes it: one
// printf per value into the stream's buffer, one flush at the end. /dev/null
// stands in for the console, so this is the formatting and the write calls,
// not the terminal's drawing.
void printNumberLine(std::FILE *out, const unsigned int *numbers, unsigned int len)
{
    std::fputs("Numbers:", out);
    for (std::uint32_t i = 0; i < len; ++i) {
        std::fprintf(out, " %5d", static_cast<int>(numbers[i]));
    }
    std::fputs("\n", out);
    std::fflush(out);
}

void showLine(benchmark::State &state)
{
    const auto len = static_cast<unsigned int>(state.range(0));
    std::FILE *console = std::fopen("/dev/null", "w");
    if (console == nullptr) {
        state.SkipWithError("cannot open /dev/null");
        return;
    }
    const Puzzle puzzle = drawByFisherYates(len, 1);
    for (auto _ : state) {
        printNumberLine(console, puzzle.numbers.data(), len);
    }
    std::fclose(console);
    workload::countItems(state, state.range(0));
}

// What the player waits for between the count and the numbers.
void createAndShow(benchmark::State &state)
{
    const auto len = static_cast<unsigned int>(state.range(0));
    std::FILE *console = std::fopen("/dev/null", "w");
    if (console == nullptr) {
        state.SkipWithError("cannot open /dev/null");
        return;
    }
    for (auto _ : state) {
        unsigned int *numbers = createNumbers(len);
        printNumberLine(console, numbers, len);
        std::free(numbers);
    }
    std::fclose(console);
    workload::countItems(state, state.range(0));
}

// --------------------------------------------------- finding the duplicate --

// Every contender is checked against the value the draw put in twice before
// it is timed; a wrong answer ends that benchmark with an error.
template <class Find> void findDuplicate(benchmark::State &state, Find find)
{
    const auto len = static_cast<unsigned int>(state.range(0));
    const Puzzle puzzle = drawByFisherYates(len, 2);
    if (find(puzzle.numbers) != puzzle.duplicate) {
        state.SkipWithError("wrong duplicate");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(find(puzzle.numbers));
    }
    workload::countItems(state, state.range(0));
}

void duplicateLibrary(benchmark::State &state)
{
    findDuplicate(state, [](const std::vector<unsigned int> &numbers) {
        return getDuplicate(numbers.data(), static_cast<unsigned int>(numbers.size()));
    });
}

// The same design on the standard algorithms: a copy, an introsort with the
// comparison inlined, and the first equal neighbours.
void duplicateSort(benchmark::State &state)
{
    findDuplicate(state, [](const std::vector<unsigned int> &numbers) {
        std::vector<unsigned int> sorted(numbers);
        std::sort(sorted.begin(), sorted.end());
        const auto pair = std::adjacent_find(sorted.begin(), sorted.end());
        return pair == sorted.end() ? 0U : *pair;
    });
}

// The floor for values up to 2*len: one bit per possible value and one pass.
// It stops at the first value seen twice, which is the smallest repeated one
// because a puzzle holds exactly one.
void duplicateBitmap(benchmark::State &state)
{
    findDuplicate(state, [](const std::vector<unsigned int> &numbers) {
        std::vector<bool> seen(2 * numbers.size() + 1);
        for (const unsigned int value : numbers) {
            if (seen[value]) {
                return value;
            }
            seen[value] = true;
        }
        return 0U;
    });
}

void atAllSizes(benchmark::internal::Benchmark *benchmark)
{
    for (const std::int64_t n : workload::sizes) {
        benchmark->Arg(n);
    }
    benchmark->Unit(benchmark::kMicrosecond);
}

} // namespace

BENCHMARK(createLibrary)->Name("puzzle.create/library")->Apply(atAllSizes);
BENCHMARK(createFisherYates)->Name("puzzle.create/fisherYates")->Apply(atAllSizes);

BENCHMARK(showLine)->Name("puzzle.showLine")->Arg(1'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(createAndShow)->Name("puzzle.createAndShow/library")->Arg(1'000)->Unit(benchmark::kMicrosecond);

BENCHMARK(duplicateLibrary)->Name("puzzle.duplicate/library")->Apply(atAllSizes);
BENCHMARK(duplicateSort)->Name("puzzle.duplicate/std::sort+adjacent_find")->Apply(atAllSizes);
BENCHMARK(duplicateBitmap)->Name("puzzle.duplicate/bitmap")->Apply(atAllSizes);
