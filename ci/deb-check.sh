#!/usr/bin/env bash
# Builds the Debian package of the game with CPack, checks what it holds,
# has lintian check it (any tag at all fails, info and pedantic ones too),
# installs it with dpkg, plays one scripted game with the installed program
# and removes the package again. Needs root (or sudo) and the Debian
# packages dpkg-dev and file, with which CPack finds the dependencies
# (dpkg-shlibdeps on every ELF file that `file` recognises), and lintian.
set -euo pipefail
cd "$(dirname "$0")/.."

package=duplicategame
sudo=()
if ((EUID != 0)); then
    sudo=(sudo)
fi

if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    echo "deb-check: $package is installed already; remove it first (dpkg -r $package)" >&2
    exit 1
fi

work=$(mktemp -d)
installed=0
cleanup() {
    if ((installed)); then
        "${sudo[@]}" dpkg -r "$package" >/dev/null
    fi
    rm -rf "$work"
}
trap cleanup EXIT

cmake --preset release
cmake --build --preset release
cpack --config build/release/CPackConfig.cmake -B "$work/package"

debs=("$work"/package/"$package"_*.deb)
if ((${#debs[@]} != 1)) || [[ ! -f ${debs[0]} ]]; then
    echo "deb-check: expected one ${package}_*.deb, found: ${debs[*]}" >&2
    exit 1
fi
deb=${debs[0]}

echo "== $(basename "$deb")"
dpkg-deb -c "$deb"
dpkg-deb -f "$deb" Package Version Section Depends

# Exactly the game, its page, copyright and changelog, nothing of the
# library or the checks.
files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $NF }' | sort)
expected=$'./usr/games/duplicateGame
./usr/share/doc/duplicategame/changelog.gz
./usr/share/doc/duplicategame/copyright
./usr/share/man/man6/duplicateGame.6.gz'
if [[ $files != "$expected" ]]; then
    echo "deb-check: the package holds" >&2
    echo "$files" >&2
    echo "deb-check: but should hold exactly" >&2
    echo "$expected" >&2
    exit 1
fi
[[ $(dpkg-deb -f "$deb" Section) == games ]] || { echo "deb-check: section is not games" >&2; exit 1; }
depends=$(dpkg-deb -f "$deb" Depends)
[[ -n $depends ]] || { echo "deb-check: no Depends from dpkg-shlibdeps" >&2; exit 1; }
# utf8proc is linked shared, as Debian ships it, so that its fixes reach
# the game: dpkg-shlibdeps must have found it.
if ! grep -qE '(^|, )libutf8proc2( |,|$)' <<<"$depends"; then
    echo "deb-check: Depends does not name libutf8proc2: $depends" >&2
    exit 1
fi

# Every tag fails, info and pedantic ones too, and no override may hide one.
# lintian warns on standard error that it runs as root; its tags go to
# standard output. It leaves its ELF databases (mldbm-elf-*) in TMPDIR,
# so it gets the work directory as its own.
lintianStatus=0
tags=$(TMPDIR=$work lintian --display-info --pedantic --no-override "$deb" 2>"$work/lintian.err") || lintianStatus=$?
if [[ -n $tags ]] || ((lintianStatus != 0)); then
    [[ -n $tags ]] && echo "$tags" >&2
    grep -v 'running with root privileges is not recommended' "$work/lintian.err" >&2 || :
    echo "deb-check: lintian tags the package (or failed, status $lintianStatus)" >&2
    exit 1
fi
echo "lintian --display-info --pedantic: no tags"

"${sudo[@]}" dpkg -i "$deb"
installed=1
# A system told to leave out manual pages (dpkg path-exclude) may lack it.
if [[ ! -f /usr/share/man/man6/duplicateGame.6.gz ]]; then
    echo "deb-check: the manual page was not installed" >&2
    exit 1
fi

# One scripted game in a scratch directory: 0 is never a puzzle value, so
# the guess is wrong, and the game must still end with status 0.
mkdir "$work/play"
status=0
(cd "$work/play" && printf '3\n0\n' | /usr/games/duplicateGame deb-check >"$work/play.out" 2>"$work/play.err") || status=$?
cat "$work/play.out"
if ((status != 0)); then
    echo "deb-check: /usr/games/duplicateGame ended with status $status" >&2
    cat "$work/play.err" >&2
    exit 1
fi
for expected_text in 'Numbers:' 'Leider ist 0 nicht korrekt.'; do
    if ! grep -qF "$expected_text" "$work/play.out"; then
        echo "deb-check: the game did not write '$expected_text'" >&2
        exit 1
    fi
done

"${sudo[@]}" dpkg -r "$package"
installed=0
if [[ -e /usr/games/duplicateGame ]]; then
    echo "deb-check: /usr/games/duplicateGame is still there after dpkg -r" >&2
    exit 1
fi
echo "deb-check: the package installs, plays and removes cleanly"
