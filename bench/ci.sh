#!/usr/bin/env bash
# Keeps the benchmarks building and running: builds the bench preset and runs
# every benchmark once, at its smallest size (10^3) and with a minimal time.
# Nothing here looks at a time; the run fails only if the build fails, the
# program fails, or a benchmark reports an error (such as a contender that
# found the wrong duplicate). Needs the Debian package libbenchmark-dev.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset bench
cmake --build --preset bench

log=$(mktemp)
errors=$(mktemp)
trap 'rm -f "$log" "$errors"' EXIT
# Google Benchmark 1.7 takes --benchmark_min_time in seconds, without a unit.
# Debian's build of it warns that it "was built as DEBUG" at every start;
# bench/RESULTS.md says what that means, so it is left out here.
status=0
./build/bench/duplicateBench --benchmark_min_time=0.01 --benchmark_filter='/1000$' 2>"$errors" | tee "$log" ||
    status=$?
grep -v -F 'Library was built as DEBUG' "$errors" >&2 || :
if ((status != 0)); then
    echo "bench/ci.sh: duplicateBench failed with status $status" >&2
    exit 1
fi
if grep -q 'ERROR OCCURRED' "$log"; then
    echo "bench/ci.sh: a benchmark reported an error" >&2
    exit 1
fi
printf '3\n0\n' | ./build/bench/minimalGame >/dev/null
printf '3\n0\n' | ./build/bench/designFloor Messung >/dev/null
