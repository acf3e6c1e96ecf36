#!/usr/bin/env bash
# The manual page's recipe for a list shared by a group, run as the page
# shows it: the recipe "share" as recipe.sh reads it from the page's source,
# with its first three lines (the directory, the group, the members) set to
# the test's own. Two new members then play the real game in that
# directory, and each sees the other's entry; an outsider cannot read the
# list. Every user and group made here is removed again, whatever happens.
#
# Usage: sharedListRecipe.sh <page source> <game>. Needs root (useradd);
# anyone else gets status 77, which CTest counts as skipped.
set -euo pipefail

page=$1
game=$2

if ((EUID != 0)); then
    echo "skipped: needs root, to add users and groups"
    exit 77
fi
for tool in useradd userdel groupadd groupdel usermod setpriv; do
    if ! command -v "$tool" >/dev/null; then
        echo "skipped: no $tool"
        exit 77
    fi
done

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

recipe=$(bash "$(dirname "$0")/recipe.sh" "$page" share) || fail "the page's recipe cannot be read"
mapfile -t lines <<<"$recipe"
[[ ${lines[0]} == dir=* && ${lines[1]} == group=* && ${lines[2]} == members=* ]] ||
    fail "the recipe does not begin with dir=, group= and members=: $recipe"

# Names of this run only: a user or group of the machine is never touched.
tag=$$$(printf '%04x' $((RANDOM % 65536)))
group=dgshare$tag
member1=dgone$tag
member2=dgtwo$tag
outsider=dgout$tag
made_users=()
game_pid=
tmp=$(mktemp -d)
cleanup() {
    local user
    # A game still running would keep its user from being removed.
    if [[ -n $game_pid ]]; then
        kill -KILL "$game_pid" 2>/dev/null || true
        wait "$game_pid" 2>/dev/null || true
    fi
    for user in "${made_users[@]}"; do
        userdel "$user" >/dev/null 2>&1 || true
        # useradd -U made a group of the same name; userdel removes it
        # where the system is set up so (USERGROUPS_ENAB), else here.
        if getent group "$user" >/dev/null; then groupdel "$user" >/dev/null 2>&1 || true; fi
    done
    if getent group "$group" >/dev/null; then groupdel "$group" >/dev/null 2>&1 || true; fi
    rm -rf "$tmp"
}
trap cleanup EXIT

# The members must reach the game and the directory: mktemp -d gives 0700.
chmod 755 "$tmp"
mkdir "$tmp/bin"
install -m 755 "$game" "$tmp/bin/duplicateGame"
game=$tmp/bin/duplicateGame
dir=$tmp/games/duplicate

for user in "$member1" "$member2" "$outsider"; do
    # Recorded first, so that a useradd that fails halfway is undone too.
    made_users+=("$user")
    useradd -M -U -s /bin/sh "$user"
done

{
    printf "dir='%s'\ngroup='%s'\nmembers='%s'\n" "$dir" "$group" "$member1 $member2"
    printf '%s\n' "${lines[@]:3}"
} >"$tmp/recipe.sh"
sh -eu "$tmp/recipe.sh" || fail "the recipe failed:"$'\n'"$(cat "$tmp/recipe.sh")"

# as USER COMMAND...: runs COMMAND as USER with the groups that a login of
# USER would have now.
as() {
    local user=$1
    shift
    setpriv --reuid="$user" --regid="$user" --init-groups -- "$@"
}

# play USER: one game of USER's in the shared directory, with the right
# answer: the value that occurs twice on the "Numbers:" line. Leaves the
# output in $tmp/out and fails unless the game ended with status 0, said
# nothing on standard error and showed USER's entry as the new one.
play() {
    local user=$1 line value twice=
    coproc GAME { cd "$dir" && exec setpriv --reuid="$user" --regid="$user" --init-groups -- \
        "$game" "$user" 2>"$tmp/err"; }
    local in=${GAME[1]} out=${GAME[0]}
    # shellcheck disable=SC2153 # GAME_PID is set by coproc
    game_pid=$GAME_PID
    printf '3\n' >&"$in"
    IFS= read -r -t 20 line <&"$out" || fail "$user: no numbers"
    [[ $line == *Numbers:* ]] || fail "$user: no \"Numbers:\" line: $line"
    declare -A seen=()
    for value in ${line#*Numbers:}; do
        [[ -n ${seen[$value]:-} ]] && twice=$value
        seen[$value]=1
    done
    [[ -n $twice ]] || fail "$user: no value twice in: $line"
    printf '%s\n' "$twice" >&"$in"
    exec {in}>&-
    timeout 20 cat <&"$out" >"$tmp/out" || fail "$user: the game does not end"
    local status=0
    wait "$game_pid" || status=$?
    game_pid=
    ((status == 0)) || fail "$user: status $status: $(cat "$tmp/out" "$tmp/err")"
    [[ ! -s $tmp/err ]] || fail "$user: said on standard error: $(cat "$tmp/err")"
    grep -q 'Sie haben die korrekte Zahl' "$tmp/out" || fail "$user: not right: $(cat "$tmp/out")"
    grep -q "  $user <- neu\$" "$tmp/out" || fail "$user: entry not saved: $(cat "$tmp/out")"
}

# shows OTHER: the last game's table holds an entry of OTHER's.
shows() {
    grep -q "  $1\$" "$tmp/out" || fail "the table lacks $1's entry: $(cat "$tmp/out")"
}

play "$member1"
play "$member2"
shows "$member1"
play "$member1"
shows "$member2"

# The saves kept the list the group's.
[[ $(stat -c '%G %a' "$dir/highscores.txt") == "$group 660" ]] ||
    fail "the list is not the group's, mode 660: $(stat -c '%U %G %a' "$dir/highscores.txt")"

if as "$outsider" cat "$dir/highscores.txt" >/dev/null 2>&1; then
    fail "$outsider, no member, can read the list"
fi
echo "the recipe shares the list between $member1 and $member2, not with $outsider"
