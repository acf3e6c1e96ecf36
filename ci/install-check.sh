#!/usr/bin/env bash
# Installs a release build into a fresh prefix and uses it as a consumer
# would: the example C program must configure with find_package, build, run
# and print what examples/words.expected says, and so must the same program
# built with pkg-config's flags. Also checks that the prefix holds the game
# and its manual page in English and German, none of the check programs,
# and that the static library defines no global symbol beyond the functions
# its headers declare: every other one (a C++ helper, an inline template)
# could clash with a name in the caller's program. Last, the uninstall
# target must say in one line that nothing is installed, and succeed, in a
# build that never installed, and must undo an install into a prefix whose
# name holds a blank.
set -euo pipefail
cd "$(dirname "$0")/.."

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

cmake --preset release
cmake --build --preset release
cmake --install build/release --prefix "$prefix"

cmake -S examples -B "$work/words" -G Ninja \
    -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_C_FLAGS="-Wall -Wextra -Wpedantic" \
    -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
cmake --build "$work/words"
"$work/words/words" pear apple fig apple plum >"$work/words.out"
diff -u examples/words.expected "$work/words.out"

failed=0
fail() {
    echo "install-check: $*" >&2
    failed=1
}

[[ -x $prefix/bin/duplicateGame ]] || fail "bin/duplicateGame is missing"
programs=$(ls "$prefix/bin")
[[ $programs == duplicateGame ]] || fail "bin holds more than the game: $(echo $programs)"
for mandir in man6 de/man6; do
    manpage=$(find "$prefix/share/man/$mandir" -name 'duplicateGame.6*' 2>/dev/null)
    [[ -n $manpage ]] || fail "share/man/$mandir/duplicateGame.6 is missing"
done
[[ -f $prefix/share/doc/duplicateGame/LICENSE ]] || fail "share/doc/duplicateGame/LICENSE is missing"
for header in stack.h bintree.h numbers.h; do
    [[ -f $prefix/include/duplicateGame/$header ]] || fail "include/duplicateGame/$header is missing"
done
# nm -P: "name type value size", after one "archive[member]:" line per member.
interface=$'addToTree\nclearStack\nclearTree\ncreateNumbers\ngetDuplicate\nnextTreeData\npop\npush\ntop\ntreeSize'
library=$(find "$prefix" -name libduplicate.a -print -quit)
if [[ -z $library ]]; then
    fail "libduplicate.a is missing"
else
    exported=$(nm -g --defined-only -P "$library" | awk 'NF >= 2 { print $1 }' | sort)
    if [[ $exported != "$interface" ]]; then
        fail "libduplicate.a defines other global symbols than its interface:
$(diff <(echo "$interface") <(echo "$exported") | grep '^[<>]')"
    fi
fi
# By hand, as stack.h tells a caller: the library after the objects that
# call it, linked by the C compiler.
if [[ -n $library ]]; then
    cc -std=c11 -Wall -Wextra -Wpedantic -Werror -I"$prefix/include/duplicateGame" \
        -o "$work/words-by-hand" examples/words.c -L"$(dirname "$library")" -lduplicate
    "$work/words-by-hand" pear apple fig apple plum | diff -u examples/words.expected - ||
        fail "words, linked by hand, prints something else"
fi
# With pkg-config, as C programmers build against a library: the .pc file
# lies beside the CMake package, in the library's directory.
if [[ -n $library ]]; then
    pcdir=$(dirname "$library")/pkgconfig
    if [[ ! -f $pcdir/duplicateGame.pc ]]; then
        fail "duplicateGame.pc is missing from $pcdir"
    elif [[ ! -d $(dirname "$library")/cmake/DuplicateGame ]]; then
        fail "duplicateGame.pc is not beside the CMake package"
    elif ! flags=$(PKG_CONFIG_PATH=$pcdir pkg-config --cflags --libs 'duplicateGame >= 1'); then
        fail "pkg-config does not take duplicateGame.pc"
    else
        # shellcheck disable=SC2086 # the flags are words, as in any Makefile
        cc -std=c11 -Wall -Wextra -Wpedantic -Werror -o "$work/words-pkg-config" examples/words.c $flags &&
            "$work/words-pkg-config" pear apple fig apple plum | diff -u examples/words.expected - ||
            fail "words, built with pkg-config's flags ($flags), does not build or prints something else"
    fi
fi
for check in numbersCheck stackCheck bintreeCheck contractCheck gameTest cCaller; do
    found=$(find "$prefix" -name "$check*")
    [[ -z $found ]] || fail "a check program was installed: $found"
done

# Uninstalling from a build that never installed: one line, no error.
# Ninja's status line ("[1/1] cd ... -P uninstall.cmake") is not the
# script's.
fresh=$work/never-installed
cmake --preset release -B "$fresh" >/dev/null
status=0
said=$(cmake --build "$fresh" --target uninstall 2>&1) || status=$?
said=$(grep -v -E '^\[[0-9]+/[0-9]+\] ' <<<"$said" || :)
expected="-- Nothing to uninstall: nothing from this build is installed (cmake --install has written no $fresh/install_manifest.txt)."
if ((status != 0)) || [[ $said != "$expected" ]]; then
    fail "the uninstall before any install ended with status $status and said
$said
instead of the one line
$expected"
fi

# Uninstalling, from a prefix with a blank (and brackets) in its name: the
# one command removes every file, then the project's own directories that
# are left empty, and none of the prefix's own. A file of the user's keeps
# its directory.
spaced="$work/my [games] prefix"
cmake --install build/release --prefix "$spaced" >/dev/null
echo "notes" >"$spaced/share/doc/duplicateGame/my-notes.txt"
cmake --build build/release --target uninstall >/dev/null
left=$(cd "$spaced" && find . -mindepth 1 | sort)
expected=$'./bin
./include
./lib
./lib/cmake
./lib/pkgconfig
./share
./share/doc
./share/doc/duplicateGame
./share/doc/duplicateGame/my-notes.txt
./share/man
./share/man/de
./share/man/de/man6
./share/man/man6'
if [[ $left != "$expected" ]]; then
    fail "after the uninstall the prefix holds
$left
but should hold exactly
$expected"
fi
# Without the file of the user's, its directory goes too.
cmake --install build/release --prefix "$spaced" >/dev/null
rm "$spaced/share/doc/duplicateGame/my-notes.txt"
cmake --build build/release --target uninstall >/dev/null
[[ ! -e $spaced/share/doc/duplicateGame ]] || fail "share/doc/duplicateGame stays after the uninstall"
[[ -d $spaced/share/doc ]] || fail "the uninstall removed share/doc, a directory of the prefix"

if ((failed)); then
    exit 1
fi
echo "install-check: the installed package works and uninstalls cleanly"
