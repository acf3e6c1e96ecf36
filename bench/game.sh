#!/usr/bin/env bash
# The whole game as the player starts it, against minimalGame, the same
# console traffic without the library: 1000 numbers, a wrong guess (0 is
# never a puzzle value) and a full highscore list to read and show. Then,
# in callgrind instructions at 1000 numbers and at 3, against designFloor,
# what the design requires of one game and nothing else, built alike.
#
#   wall time        hyperfine (many runs, shell start-up subtracted)
#   instructions     valgrind --tool=callgrind (they repeat from run to run;
#                    the game's vary a little with the second's draw)
#   heap             valgrind memcheck's "total heap usage", and the malloc
#                    calls of each caller from the callgrind profile
#   resident size    /usr/bin/time -v, "Maximum resident set size"
#   write calls      strace, when it is installed: one flush per prompt and
#                    one for the number line, none per value
#
# Needs hyperfine and valgrind; builds the bench preset first. Results go to
# standard output, the raw files to the directory given as $1 (default: a
# temporary one that is removed).
set -euo pipefail
cd "$(dirname "$0")/.."

for tool in hyperfine valgrind callgrind_annotate /usr/bin/time; do
    command -v "$tool" >/dev/null || { echo "game.sh: $tool is missing" >&2; exit 1; }
done

cmake --preset bench >/dev/null
cmake --build --preset bench >/dev/null
game=$PWD/build/bench/duplicateGame
minimal=$PWD/build/bench/minimalGame
designFloor=$PWD/build/bench/designFloor

if [[ $# -ge 1 ]]; then
    out=$(mkdir -p "$1" && cd "$1" && pwd)
else
    out=$(mktemp -d)
    trap 'rm -rf "$out"' EXIT
fi
cd "$out"
rm -f highscores.txt highscores.txt.lock highscores.txt.tmp

# Fills the list with correct games of 3 numbers. A wrong guess tells the
# right value, and within the same second the game draws the same numbers
# again (it seeds from time()), so the next start can answer it; a start that
# lands in the next second simply tries again.
listSize=10
played=0
while ((played < listSize + 2)); do
    answer=$(printf '3\n0\n' | "$game" probe 2>/dev/null | sed -n 's/.*Richtig waere \([0-9]*\) gewesen.*/\1/p')
    if printf '3\n%s\n' "$answer" | "$game" "Spieler $played" 2>/dev/null | grep -q 'Sie haben'; then
        played=$((played + 1))
    fi
done
printf '1000\n0\n' >input.txt
cp highscores.txt highscores.before 2>/dev/null || : >highscores.before

echo "== one game, as shown =="
"$game" Messung <input.txt | cut -c1-100
echo

echo "== wall time (hyperfine) =="
hyperfine --warmup 10 --runs 300 --time-unit millisecond \
    --export-markdown hyperfine.md --export-json hyperfine.json \
    -n duplicateGame "'$game' Messung < input.txt" \
    -n minimalGame "'$minimal' < input.txt"
echo

# A wrong guess leaves the list as it was; check that the runs did not grow
# or shrink it.
cmp -s highscores.before highscores.txt || echo "note: highscores.txt changed during the runs"

collected() { sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$1"; }
heapUsage() { sed -n 's/.*total heap usage: \(.*\)$/\1/p' "$1"; }

echo "== instructions (callgrind) =="
for program in game minimal; do
    if [[ $program == game ]]; then command=("$game" Messung); else command=("$minimal"); fi
    valgrind --tool=callgrind --callgrind-out-file="$program.callgrind" \
        "${command[@]}" <input.txt >/dev/null 2>"$program.callgrind.log"
    valgrind --tool=memcheck --leak-check=no \
        "${command[@]}" <input.txt >/dev/null 2>"$program.memcheck.log"
    /usr/bin/time -v "${command[@]}" <input.txt >/dev/null 2>"$program.time.log"
done
gameInstructions=$(collected game.callgrind.log)
minimalInstructions=$(collected minimal.callgrind.log)
printf '%-14s %12s instructions\n' duplicateGame "$gameInstructions" minimalGame "$minimalInstructions"
awk -v g="$gameInstructions" -v m="$minimalInstructions" 'BEGIN { printf "ratio          %12.2f\n", g / m }'
echo
echo "-- duplicateGame, inclusive instructions of its main steps --"
callgrind_annotate --inclusive=yes game.callgrind 2>/dev/null |
    grep -E ':(main|_dl_start|createNumbers|addToTree|clearTree|getDuplicate|qsort|printf|newlocale|[a-zA-Z]*Highscores?|memset[a-z_0-9]*)[ (]' |
    cut -c1-110 || :
echo

# Both in a UTF-8 locale, as players run them: both set LC_CTYPE from it;
# and in a zone with daylight saving, as both convert every date to it.
echo "== against the design's floor (callgrind, TZ=Europe/Berlin LC_ALL=C.UTF-8) =="
instructions() { TZ=Europe/Berlin LC_ALL=C.UTF-8 valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
    sed -n 's/.*Collected : \([0-9]*\).*/\1/p'; }
# Both seed their draws from the clock, so one run wanders by about a
# percent at 1000 numbers: the median of 5 runs of each.
medianOf5() {
    local program=$1 i
    for i in 1 2 3 4 5; do
        instructions "$program" Messung <floor-input.txt
    done | sort -n | sed -n 3p
}
for count in 1000 3; do
    printf '%s\n0\n' "$count" >floor-input.txt
    gameCount=$(medianOf5 "$game")
    floorCount=$(medianOf5 "$designFloor")
    awk -v n="$count" -v g="$gameCount" -v f="$floorCount" \
        'BEGIN { printf "%4d numbers: duplicateGame %9d, designFloor %9d, ratio %.3f\n", n, g, f, g / f }'
done
echo

echo "== heap (memcheck) and resident size (time -v) =="
for program in game minimal; do
    printf '%-8s heap: %s\n' "$program" "$(heapUsage "$program.memcheck.log")"
    printf '%-8s %s\n' "$program" "$(grep 'Maximum resident set size' "$program.time.log" | sed 's/^[[:space:]]*//')"
done
echo
echo "-- duplicateGame, heap blocks and bytes by function (memcheck xtree) --"
valgrind --tool=memcheck --xtree-memory=full --xtree-memory-file=game.xtmemory \
    "$game" Messung <input.txt >/dev/null 2>/dev/null
callgrind_annotate --inclusive=yes --threshold=100 --sort=totBk game.xtmemory 2>/dev/null |
    grep -E 'PROGRAM TOTALS|:(main|createNumbers|addToTree|getDuplicate|qsort_r|_IO_file_doallocate|newlocale|[a-zA-Z:]*Highscores?|[a-zA-Z:]*displayWidth|[a-zA-Z:]*readListFile|UnknownFn\?\?\?)([ (]|$)' |
    sed -E 's/\( *[0-9.]+%\)//g' |
    awk '{ name = $7; for (i = 8; i <= NF; ++i) name = name " " $i; printf "%7s blocks %11s bytes  %s\n", $4, $3, name }' |
    cut -c1-110 || :
echo

if command -v strace >/dev/null; then
    echo "== write calls (strace) =="
    for program in game minimal; do
        if [[ $program == game ]]; then command=("$game" Messung); else command=("$minimal"); fi
        strace -f -e trace=write -o "$program.strace" "${command[@]}" <input.txt >/dev/null
        printf '%-8s %s write calls\n' "$program" "$(grep -c 'write(1,' "$program.strace")"
    done
fi
