#!/usr/bin/env bash
# Builds the Debian package of the game twice, each time as the README says
# (cmake --workflow --preset play, then cpack -G DEB in build/release), in
# two fresh clones of HEAD at paths of different lengths, and fails unless
# the two packages are the same byte for byte, every file in them carries
# the last commit's time and none holds a path of either build. Packed again
# without git, as from a source tarball, its files must carry the release
# date instead, and a SOURCE_DATE_EPOCH of the caller's must win. Then checks
# what the package holds, has lintian check it (any tag at all fails, info
# and pedantic ones too), installs it with dpkg, plays one scripted game
# with the installed program and removes the package again. What is not
# committed is not packaged. As in the README, everything runs as the
# caller but dpkg -i and dpkg -r, which need root: through sudo unless the
# caller is root. Needs git, and the Debian packages dpkg-dev and file,
# with which CPack finds the dependencies (dpkg-shlibdeps on every ELF file
# that `file` recognises), and lintian.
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

# packageIn DIR: the one package in DIR, or a message and status 1.
packageIn() {
    local found=("$1/${package}"_*.deb)
    if ((${#found[@]} != 1)) || [[ ! -f ${found[0]} ]]; then
        echo "deb-check: expected one ${package}_*.deb in $1, found: ${found[*]}" >&2
        return 1
    fi
    echo "${found[0]}"
}
# listing DEB: the package's files and control files with their modes,
# owners, sizes and times (UTC, to the second).
listing() {
    { dpkg-deb --fsys-tarfile "$1" && dpkg-deb --ctrl-tarfile "$1"; } | TZ=UTC0 tar -tv --full-time --ignore-zeros
}
# stamps DEB: the times in the listing, each once.
stamps() {
    listing "$1" | awk '{ print $4, $5 }' | sort -u
}
# expectNoPath DEB PATH: fails when a file of DEB, uncompressed, holds PATH.
expectNoPath() {
    local unpacked=$work/unpacked status=0 leaks
    rm -rf "$unpacked"
    dpkg-deb -R "$1" "$unpacked"
    find "$unpacked" -name '*.gz' -exec gzip -d {} +
    leaks=$(grep -rlF -e "$2" "$unpacked") || status=$?
    if ((status != 1)); then
        echo "deb-check: these files hold the build's path $2 (or grep failed, status $status):" >&2
        echo "$leaks" >&2
        exit 1
    fi
}
# expectStamps DEB TIME WHY: fails unless every file of DEB has TIME.
expectStamps() {
    local found
    found=$(stamps "$1")
    if [[ $found != "$2" ]]; then
        echo "deb-check: $3: the package's files should all have $2, but have" >&2
        echo "$found" >&2
        exit 1
    fi
}

# The package must set its time itself, from the commit.
unset SOURCE_DATE_EPOCH
head=$(git rev-parse HEAD)
commitTime=$(TZ=UTC0 date -d "@$(git log -1 --format=%ct HEAD)" '+%Y-%m-%d %H:%M:%S')
releaseDate=$(sed -n 's/^set(DUPLICATE_RELEASE_DATE \([0-9-]*\))$/\1/p' CMakeLists.txt)
[[ -n $releaseDate ]] || { echo "deb-check: no set(DUPLICATE_RELEASE_DATE ...) in CMakeLists.txt" >&2; exit 1; }
clones=("$work/a" "$work/a-clone-whose-path-is-longer")
debs=()
for clone in "${clones[@]}"; do
    echo "== packaging $head in $clone"
    git clone -q "$PWD" "$clone"
    if [[ $(git -C "$clone" rev-parse HEAD) != "$head" ]]; then
        echo "deb-check: the clone in $clone is not at $head" >&2
        exit 1
    fi
    (cd "$clone" && cmake --workflow --preset play)
    (cd "$clone/build/release" && cpack -G DEB)
    deb=$(packageIn "$clone/build/release")
    expectNoPath "$deb" "$clone"
    debs+=("$deb")
done
if ! cmp "${debs[@]}"; then
    echo "deb-check: the two builds of $head differ; their listings:" >&2
    diff <(listing "${debs[0]}") <(listing "${debs[1]}") >&2 || echo "(the same: the archives' own headers differ)" >&2
    exit 1
fi
echo "deb-check: both builds give the same package"
expectStamps "${debs[0]}" "$commitTime" "built from a clone"

# Without git, the release date; a time of the caller's stays.
mv "${clones[0]}/.git" "$work/git-away"
(cd "${clones[0]}/build/release" && cpack -G DEB -B "$work/without-git" >/dev/null)
deb=$(packageIn "$work/without-git")
expectStamps "$deb" "$releaseDate 00:00:00" "built without git"
(cd "${clones[0]}/build/release" && SOURCE_DATE_EPOCH=86400 cpack -G DEB -B "$work/caller-time" >/dev/null)
deb=$(packageIn "$work/caller-time")
expectStamps "$deb" "1970-01-02 00:00:00" "built with SOURCE_DATE_EPOCH=86400"

deb=${debs[0]}

echo "== $(basename "$deb")"
dpkg-deb -c "$deb"
dpkg-deb -f "$deb" Package Version Section Depends

# Exactly the game, its English and German page, copyright and changelog,
# nothing of the library or the checks.
files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $NF }' | sort)
expected=$'./usr/games/duplicateGame
./usr/share/doc/duplicategame/changelog.gz
./usr/share/doc/duplicategame/copyright
./usr/share/man/de/man6/duplicateGame.6.gz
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
# A system told to leave out manual pages (dpkg path-exclude) may lack them.
for page in /usr/share/man/man6/duplicateGame.6.gz /usr/share/man/de/man6/duplicateGame.6.gz; do
    if [[ ! -f $page ]]; then
        echo "deb-check: the manual page $page was not installed" >&2
        exit 1
    fi
done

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
