#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# clang-tidy over every program source of a configured build tree (its compile_commands.json), with the
# checks and naming rules of .clang-tidy; any finding fails.
# Usage: tidy.sh BUILD_DIR
set -uo pipefail
cd "$(dirname "$0")/.."
build=$1
sources="$PWD/(base|platform|watch|log|present|ui|cli|app)/.*\\.cpp\$"
status=0
run-clang-tidy -quiet -p "$build" -j "$(nproc)" "$sources" >"$build/tidy.log" 2>&1 || status=$?
# Each finding once, with the line it points at, without the terminal colours.
sed -E 's/\x1b\[[0-9;]*m//g' "$build/tidy.log" | grep -E -A2 ': (error|warning): ' | awk '!seen[$0]++' | head -300
((status == 0)) && echo "clang-tidy: no findings" || echo "clang-tidy: findings above (full log: $build/tidy.log)"
exit $status
