#!/usr/bin/env bash
# Builds the fuzz preset and runs every fuzz target for a bounded time on a
# copy of its seed corpus, so that the committed corpus never changes. Then
# each target reads a few inputs of the size the game reads at most (1 MiB)
# under a tight memory limit. Fails on any crash, sanitizer report, leak,
# timeout or memory blow-up.
#
#     fuzz/run.sh [seconds per target]    (default 20)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-20}
targets=(highscoreListFuzz nameCleanFuzz)
declare -A maxLen=([highscoreListFuzz]=4096 [nameCleanFuzz]=512)

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target "${targets[@]}"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

export ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

for target in "${targets[@]}"; do
    corpus=$work/$target
    mkdir -p "$corpus" "$work/artifacts-$target"
    cp fuzz/corpus/"$target"/* "$corpus"/
    dict=()
    [[ -f fuzz/$target.dict ]] && dict=(-dict="fuzz/$target.dict")
    echo "== $target: ${seconds}s"
    if ! build/fuzz/"$target" "$corpus" "${dict[@]}" \
        -max_total_time="$seconds" -max_len="${maxLen[$target]}" -rss_limit_mb=512 -timeout=10 \
        -print_final_stats=1 -artifact_prefix="$work/artifacts-$target/" >"$work/$target.log" 2>&1; then
        tail -n 60 "$work/$target.log"
        for artifact in "$work/artifacts-$target"/*; do
            [[ -e $artifact ]] && { echo "-- $artifact:"; od -c "$artifact" | head -n 20; }
        done
        echo "fuzz/run.sh: $target failed" >&2
        exit 1
    fi
    grep -E '^(#[0-9]+.*DONE|stat::number_of_executed_units|stat::peak_rss_mb)' "$work/$target.log" || true
done

# Inputs as large as the game takes: files of 1 MiB (all it reads) made of
# tabs, backslashes, line ends, headers, entries with the longest name, or
# half a million unreadable lines of one byte, which the list keeps; and
# names of 128 KiB less one byte (the longest argument Linux passes). A
# single allocation above 16 MiB or 1000 MiB resident (ASan's shadow
# included) fails, and so does a run above 30 s.
header='duplicateGame highscores 2'
# repeat TEXT LENGTH: TEXT again and again, cut at LENGTH bytes.
repeat() {
    local text=$1
    while ((${#text} < $2)); do text=$text$text; done
    printf '%s' "${text:0:$2}"
}
mib=1048576
list=$work/big-highscoreListFuzz
mkdir -p "$list"
repeat $'\t' $mib >"$list/tabs"
repeat '\\' $mib >"$list/backslashes"
repeat $'\n' $mib >"$list/newlines"
repeat "$header"$'\n' $mib >"$list/headers"
repeat $'1000000\t1000000000.000000\t1000\t9999-12-31T23:59:59Z\t'"$(repeat 'W' 64)"$'\n' $mib >"$list/entries"
head -c $mib /dev/urandom >"$list/random"
repeat $'x\n' $mib >"$list/short-lines"
for file in tabs backslashes entries short-lines; do
    { printf '%s\n' "$header"; head -c $((mib - ${#header} - 1)) "$list/$file"; } >"$list/$file-after-header"
done
argMax=131071
names=$work/big-nameCleanFuzz
mkdir -p "$names"
repeat a $argMax >"$names/letters"
repeat $'\e[2J' $argMax >"$names/escape-sequences"
repeat '\\x41' $argMax >"$names/escapes"
repeat $'\xe2\x82\xac' $argMax >"$names/euro-signs"
head -c $argMax /dev/urandom >"$names/random"
for target in "${targets[@]}"; do
    echo "== $target: largest inputs"
    if ! build/fuzz/"$target" -rss_limit_mb=1000 -malloc_limit_mb=16 -timeout=30 "$work/big-$target"/* \
        >"$work/$target-big.log" 2>&1; then
        tail -n 40 "$work/$target-big.log"
        echo "fuzz/run.sh: $target failed on one of its largest inputs" >&2
        exit 1
    fi
    grep -E '^Executed' "$work/$target-big.log"
done
echo "fuzz/run.sh: all targets passed"
