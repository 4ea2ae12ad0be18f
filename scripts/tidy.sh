#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# clang-tidy over every program source of a configured build tree (its compile_commands.json), with the
# checks and naming rules of .clang-tidy; any finding fails. In a tree cross-compiled for Windows (the windows
# preset) it looks at the sources only that build compiles (the Windows backend, the native window, the
# Windows entry): the rest is the same code the Linux tree has.
# Usage: tidy.sh BUILD_DIR
set -uo pipefail
cd "$(dirname "$0")/.."
build=$1
sources="$PWD/(base|platform|watch|log|present|ui|cli|app)/.*\\.cpp\$"
extra=()
compiler=$(grep -m1 -oE '"command": "[^ "]+' "$build/compile_commands.json" | cut -d'"' -f4)
target=$("$compiler" -dumpmachine 2>/dev/null)
if [[ $target == *mingw32* ]]; then
    sources="$PWD/(platform/win32|win32)/.*\\.cpp\$|$PWD/app/TervaneWindows\\.cpp\$"
    # Clang parses for the compiler's target, but does not find the C++ library of Debian's mingw-w64 GCC by
    # itself (it lives under a "12-posix" version folder): the compiler names its folders.
    extra+=("-extra-arg-before=--target=$target")
    while read -r dir; do
        extra+=("-extra-arg=-isystem$dir")
    done < <("$compiler" -E -x c++ - -v </dev/null 2>&1 | sed -n '/search starts here:/,/End of search list/p' |
        grep '/include/c++')
fi
status=0
run-clang-tidy -quiet -p "$build" -j "$(nproc)" "${extra[@]}" "$sources" >"$build/tidy.log" 2>&1 || status=$?
# Each finding once, with the line it points at, without the terminal colours.
sed -E 's/\x1b\[[0-9;]*m//g' "$build/tidy.log" | grep -E -A2 ': (error|warning): ' | awk '!seen[$0]++' | head -300
((status == 0)) && echo "clang-tidy: no findings" || echo "clang-tidy: findings above (full log: $build/tidy.log)"
exit $status
