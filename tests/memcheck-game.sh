#!/usr/bin/env bash
# Plays the game under valgrind memcheck: a correct guess, a wrong guess and
# end of input. Any memory error or leak fails the run.
# Usage: memcheck-game.sh path/to/duplicateGame
set -euo pipefail
game=$(realpath "$1")
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"

memcheck=(valgrind -q --error-exitcode=99 --leak-check=full --show-leak-kinds=all
          --errors-for-leak-kinds=all --log-fd=9)

fail() { echo "memcheck-game: $*" >&2; cat "$dir/valgrind.log" >&2; exit 1; }

# Correct guess: read the number line, answer with its duplicate.
coproc GAME { "${memcheck[@]}" "$game" Valerie 9>"$dir/valgrind.log" 2>&1; }
pid=$GAME_PID # bash forgets it once the coprocess ends
echo 20 >&"${GAME[1]}"
IFS= read -r line <&"${GAME[0]}"           # the count prompt and the number line
numbers=${line#*Numbers:}
duplicate=$(tr -s ' ' '\n' <<<"$numbers" | sed '/^$/d' | sort -n | uniq -d)
echo "$duplicate" >&"${GAME[1]}"
input=${GAME[1]}
exec {input}>&-
output=$(cat <&"${GAME[0]}")
wait "$pid" || fail "correct guess: status $?"
grep -q 'Sie haben die korrekte Zahl' <<<"$output" || fail "correct guess not recognised: $output"

# Wrong guess.
printf '5\n0\n' | "${memcheck[@]}" "$game" Walter 9>"$dir/valgrind.log" >/dev/null 2>&1 \
    || fail "wrong guess: status $?"

# End of input at the guess prompt: the game's own status is 2.
status=0
printf '5\n' | "${memcheck[@]}" "$game" Eve 9>"$dir/valgrind.log" >/dev/null 2>&1 || status=$?
[[ $status -eq 2 ]] || fail "end of input: status $status"
echo "memcheck-game: clean"
