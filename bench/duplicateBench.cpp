// duplicateBench - the library's containers and puzzle operations against the
// standard library and against a textbook version of the same design.
//
// The benchmarks live in containerBench.cpp and puzzleBench.cpp; the plain
// yardstick in plainStack.cpp, plainTree.cpp and plainNumbers.cpp. Nothing here asserts a time: the figures are read
// and recorded in RESULTS.md.

#include <benchmark/benchmark.h>

BENCHMARK_MAIN();
