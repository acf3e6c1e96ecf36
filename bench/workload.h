// workload.h - inputs shared by the benchmarks: fixed-seed random orders, so
// that every run and every contender sees the same items in the same order;
// and the counters every benchmark reports.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <random>
#include <vector>

namespace workload {

// The sizes measured wherever a benchmark makes sense at all three.
inline constexpr std::int64_t sizes[] = {1'000, 100'000, 1'000'000};

// The distinct ints 1 to n in a random order, the same for every call.
inline std::vector<int> shuffledKeys(std::int64_t n, std::uint32_t seed = 20240601)
{
    std::vector<int> keys(static_cast<std::size_t>(n));
    std::iota(keys.begin(), keys.end(), 1);
    std::mt19937 generator(seed);
    std::shuffle(keys.begin(), keys.end(), generator);
    return keys;
}

// The distinct ints 1 to n in ascending order: the worst case of a tree
// without balancing, which turns it into a chain of right links.
inline std::vector<int> ascendingKeys(std::int64_t n)
{
    std::vector<int> keys(static_cast<std::size_t>(n));
    std::iota(keys.begin(), keys.end(), 1);
    return keys;
}

// How many containers of n items one timed iteration handles, so that the
// PauseTiming/ResumeTiming pair around setup or teardown (each a clock read
// of real and CPU time) is spread over about 10^5 items at least.
inline std::int64_t batchFor(std::int64_t n)
{
    return std::max<std::int64_t>(1, 100'000 / n);
}

// Reports items_per_second and per_item, its inverse (the time per item),
// for a benchmark that handles itemsPerIteration items per iteration.
inline void countItems(benchmark::State &state, std::int64_t itemsPerIteration)
{
    state.SetItemsProcessed(state.iterations() * itemsPerIteration);
    state.counters["per_item"] = benchmark::Counter(static_cast<double>(itemsPerIteration),
                                                    benchmark::Counter::kIsIterationInvariantRate |
                                                        benchmark::Counter::kInvert);
}

} // namespace workload
