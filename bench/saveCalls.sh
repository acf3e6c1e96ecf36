#!/usr/bin/env bash
# Counts the system calls of one qualifying save, as strace sees them: from
# the first call that names the list to the last fsync, for the list's owner
# saving into a list of one entry, and for a first save, where there is no
# list yet. Prints the count of each and the calls in order.
#
#   bash bench/saveCalls.sh [game]     (default: build/release/duplicateGame)
#
# Needs strace. A benchmark, not a test: nothing is checked.
set -euo pipefail
cd "$(dirname "$0")/.."

game=$(realpath "${1:-build/release/duplicateGame}")
command -v strace >/dev/null || { echo "saveCalls.sh: strace is missing" >&2; exit 1; }
[[ -x $game ]] || { echo "saveCalls.sh: no game at $game; build it first" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Plays one right game of 3 numbers in the current directory under strace,
# the trace in $work/trace. A wrong guess tells the right value, and within
# the same second the game draws the same numbers again (it seeds from
# time()); a start that lands in the next second simply tries again.
playTraced() {
    local answer played
    for _ in $(seq 20); do
        answer=$(printf '3\n0\n' | "$game" probe 2>/dev/null | sed -n 's/.*Richtig waere \([0-9]*\) gewesen.*/\1/p')
        played=$(printf '3\n%s\n' "$answer" | strace -qq -o "$work/trace" "$game" Messung 2>/dev/null)
        if [[ $played == *'Sie haben'* ]]; then
            return 0
        fi
    done
    echo "saveCalls.sh: no right answer in 20 tries" >&2
    return 1
}

# The calls from the first that names the list to the last fsync.
saveCalls() {
    awk '!start && /highscores\.txt/ { start = NR } { line[NR] = $0 } /^fsync\(/ { last = NR }
         END { for (i = start; i <= last; ++i) print line[i] }' "$work/trace"
}

report() {
    local label=$1 calls
    calls=$(saveCalls)
    printf '== %s: %d calls\n' "$label" "$(printf '%s\n' "$calls" | wc -l)"
    printf '%s\n' "$calls" | sed -E 's/^([a-z0-9_]+)\(.*/\1/' | paste -sd' '
}

mkdir "$work/owner" "$work/first"

cd "$work/owner"
printf 'duplicateGame highscores 2\n5\t1.000000\t10\t2026-12-31T05:00:00Z\tAlt\n' >highscores.txt
playTraced
report "a save into a list of one entry"

cd "$work/first"
playTraced
report "a first save, no list yet"
