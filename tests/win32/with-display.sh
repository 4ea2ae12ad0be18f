#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs a window test of this build under Wine, on an X server of its own and in a prefix of its own: Wine's
# desktop takes the display of whichever program starts it, so a window test cannot share the prefix the
# console tests start programs in. The prefix's server ends with the run. Listing a GoogleTest program's
# cases makes no window and runs as every other test program does.
# Usage: with-display.sh PROGRAM [ARGS...]
set -uo pipefail
runner=$(cd "$(dirname "$0")/../../cmake" && pwd)/wine-run.sh
for arg in "$@"; do
    [[ $arg == --gtest_list_tests ]] && exec bash "$runner" "$@"
done

export WINEPREFIX=${TERVANE_WINE_GUI_PREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/tervane/wine-gui}
scratch=$(mktemp -d)
Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 3>"$scratch/display" >/dev/null 2>&1 &
xvfb=$!
cleanup() {
    wineserver -k >/dev/null 2>&1
    kill "$xvfb" 2>/dev/null
    wait "$xvfb" 2>/dev/null
    rm -rf "$scratch"
}
trap cleanup EXIT
for _ in $(seq 100); do
    [[ -s $scratch/display ]] && break
    kill -0 "$xvfb" 2>/dev/null || break
    sleep 0.1
done
if [[ ! -s $scratch/display ]]; then
    echo "no X server for the window test" >&2
    exit 1
fi
export DISPLAY=":$(head -n 1 "$scratch/display")"

# A server left from a run on another display would keep that display's desktop.
wineserver -k >/dev/null 2>&1
# The server, the prefix's services and its desktop start here, holding none of the test's output open.
bash "$runner" --server start
bash "$runner" "$@"
