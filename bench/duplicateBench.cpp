// duplicateBench - the library's containers and puzzle operations against the
// standard library, and the tree against the textbook's recursive form.
//
// The benchmarks live in containerBench.cpp and puzzleBench.cpp, the
// recursive tree in reference.cpp. Nothing here asserts a time: the figures
// are read and recorded in RESULTS.md.

#include <benchmark/benchmark.h>

BENCHMARK_MAIN();
