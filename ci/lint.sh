#!/usr/bin/env bash
# Lint: fails on a formatting difference (clang-format 14, .clang-format), a
# clang-tidy finding in the project's own sources (.clang-tidy, through the
# compile databases of the dev and bench presets), a cppcheck warning, and a
# warning about the manual page. Changes nothing; run it from anywhere.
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
step() {
    echo "== $1"
}

mapfile -t sources < <(find src include game tests bench fuzz examples \
    -type f \( -name '*.c' -o -name '*.cpp' -o -name '*.h' \) 2>/dev/null | sort)

step "clang-format (${#sources[@]} files)"
if ! "$clang_format" --dry-run --Werror "${sources[@]}"; then
    failed+=(clang-format)
fi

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
report=$(mktemp)
trap 'rm -f "$report"' EXIT
for database in "${databases[@]}"; do
    step "clang-tidy on $database/compile_commands.json"
    status=0
    "$run_clang_tidy" -clang-tidy-binary "$(command -v "$clang_tidy")" -p "$database" -quiet \
        -header-filter="$headers" "^$root/(src|game|tests|bench)/" >"$report" 2>&1 || status=$?
    # Leave out the per-file command lines and counts of suppressed warnings.
    sed 's/\x1b\[[0-9;]*m//g' "$report" |
        grep -v -E -e '^[0-9]+ warnings? generated\.$' -e '^Suppressed [0-9]+ warnings' \
            -e '^Use -header-filter=' -e '^(/[^ ]*/)?clang-tidy(-[0-9]+)? ' -e '^$' || true
    if ((status != 0)); then
        failed+=("clang-tidy ($database)")
    fi
done
step "clang-tidy on examples/words.c"
if ! "$clang_tidy" -quiet -header-filter="$headers" examples/words.c -- -std=c11 -Iinclude; then
    failed+=("clang-tidy (examples)")
fi

cppcheck_args=(--enable=warning,performance,portability --error-exitcode=1 --inline-suppr
    --library=googletest --library=posix --suppress=missingIncludeSystem --quiet)
for database in "${databases[@]}"; do
    step "cppcheck on $database/compile_commands.json"
    if ! cppcheck "${cppcheck_args[@]}" --project="$database/compile_commands.json"; then
        failed+=("cppcheck ($database)")
    fi
done
step "cppcheck on examples/words.c"
if ! cppcheck "${cppcheck_args[@]}" --std=c11 -Iinclude examples/words.c; then
    failed+=("cppcheck (examples)")
fi

step "manual page"
warnings=$(groff -ww -man -z doc/duplicateGame.6 2>&1)
if command -v mandoc >/dev/null; then
    warnings+=$(mandoc -T lint -W warning doc/duplicateGame.6 2>&1)
fi
if [[ -n $warnings ]]; then
    echo "$warnings"
    failed+=("manual page")
fi

if ((${#failed[@]})); then
    echo "lint: failed: ${failed[*]}" >&2
    exit 1
fi
echo "lint: clean"
