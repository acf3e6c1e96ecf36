#!/usr/bin/env bash
# The library for 32 bits (as on i386 and armhf, where size_t has 32 bits),
# under AddressSanitizer, against tests/wide_count_check.c: counts whose byte
# size wraps there must be refused, not allocated short. Needs g++-multilib.
# Builds into build/m32; the preset builds are 64-bit only.
set -euo pipefail
cd "$(dirname "$0")/.."

out=build/m32
mkdir -p "$out"
flags=(-m32 -g -fsanitize=address -fno-omit-frame-pointer -Wall -Wextra -Wpedantic -Werror -Iinclude)
objects=()
for source in src/*.cpp; do
    object=$out/$(basename "$source" .cpp).o
    g++ -std=c++20 "${flags[@]}" -c "$source" -o "$object"
    objects+=("$object")
done
# Linked as C, without the C++ runtime, as the library's C callers link it.
gcc -std=c11 "${flags[@]}" tests/wide_count_check.c "${objects[@]}" -o "$out/wideCountCheck"
"$out/wideCountCheck"
