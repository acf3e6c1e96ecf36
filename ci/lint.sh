#!/usr/bin/env bash
# Lint: fails on a formatting difference (clang-format 14, .clang-format), a
# clang-tidy finding in the project's own sources (.clang-tidy, through the
# compile databases of the dev and bench presets), a cppcheck warning, and a
# warning about the manual pages, English and German, as CMake writes them
# (build/dev). Prints only what is wrong. Changes no source; run it from
# anywhere.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD

tool() {
    local name
    for name in "$1-14" "$1"; do
        if command -v "$name" >/dev/null; then
            echo "$name"
            return
        fi
    done
    echo "lint: $1 is not installed" >&2
    exit 1
}
clang_format=$(tool clang-format)
clang_tidy=$(tool clang-tidy)
run_clang_tidy=$(tool run-clang-tidy)

failed=()
# check NAME COMMAND...: runs COMMAND and prints its output, under NAME, only
# when it has something to say: a finding, or a failure. The compilers'
# counts ("502 warnings generated.", almost all of them in system headers
# and suppressed), run-clang-tidy's command lines and blank lines are noise.
check() {
    local name=$1 status=0 output
    shift
    output=$("$@" 2>&1) || status=$?
    output=$(sed 's/\x1b\[[0-9;]*m//g' <<<"$output" |
        grep -v -E -e '^[0-9]+ (warnings?|errors?)( and [0-9]+ errors?)? generated\.$' \
            -e '^Suppressed [0-9]+ warnings' -e '^Use -header-filter=' \
            -e '^(/[^ ]*/)?clang-tidy(-[0-9]+)? ' -e '^$' || true)
    if [[ -n $output ]] || ((status != 0)); then
        echo "== $name"
        [[ -n $output ]] && echo "$output"
    fi
    if ((status != 0)); then
        failed+=("$name")
    fi
}

mapfile -t sources < <(find src include game tests bench fuzz examples \
    -type f \( -name '*.c' -o -name '*.cpp' -o -name '*.h' \) 2>/dev/null | sort)

check clang-format "$clang_format" --dry-run --Werror "${sources[@]}"

# Configuring is enough: clang-tidy and cppcheck read the compile commands.
# The benchmarks need Google Benchmark; without it they are left out.
databases=()
for preset in dev bench; do
    log=$(mktemp)
    if cmake --preset "$preset" >"$log" 2>&1; then
        databases+=("build/$preset")
    elif [[ $preset == dev ]]; then
        cat "$log" >&2
        echo "lint: the dev preset does not configure" >&2
        exit 1
    else
        echo "lint: the $preset preset does not configure, so its sources are not linted:"
        tail -n 5 "$log"
    fi
    rm -f "$log"
done

headers="^$root/(include|src|game|tests|bench|fuzz)/"
for database in "${databases[@]}"; do
    check "clang-tidy ($database)" "$run_clang_tidy" -clang-tidy-binary "$(command -v "$clang_tidy")" \
        -p "$database" -quiet -header-filter="$headers" "^$root/(src|game|tests|bench)/"
done
check "clang-tidy (examples/words.c)" "$clang_tidy" -quiet -header-filter="$headers" examples/words.c -- \
    -std=c11 -Iinclude

cppcheck_args=(--enable=warning,performance,portability --error-exitcode=1 --inline-suppr
    --library=googletest --library=posix --suppress=missingIncludeSystem --quiet)
for database in "${databases[@]}"; do
    check "cppcheck ($database)" cppcheck "${cppcheck_args[@]}" --project="$database/compile_commands.json"
done
check "cppcheck (examples/words.c)" cppcheck "${cppcheck_args[@]}" --std=c11 -Iinclude examples/words.c

# The pages as CMake writes them, date and version filled in
# (configure_file). The German one is UTF-8, which groff reads only through
# preconv (-k); mandoc finds the encoding itself.
manpage_warnings() {
    grep -n -E '@[A-Za-z_]+@' "$1" | sed 's/^/not filled in: /'
    groff -k -ww -man -z "$1" 2>&1
    if command -v mandoc >/dev/null; then
        mandoc -T lint -W warning "$1" 2>&1
    fi
}
check_manpage() {
    local warnings
    warnings=$(manpage_warnings "$1")
    [[ -z $warnings ]] || { echo "$warnings"; return 1; }
}
for manpage in build/dev/duplicateGame.6 build/dev/de/duplicateGame.6; do
    check "manual page ($manpage)" check_manpage "$manpage"
done

if ((${#failed[@]})); then
    echo "lint: failed: ${failed[*]}" >&2
    exit 1
fi
echo "lint: clean"
