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

if [[ -z ${TERVANE_WINDOW_INNER:-} ]]; then
    TERVANE_WINDOW_INNER=1 TERVANE_SCREEN=1024x768x24 exec bash "$(dirname "$0")/../support/own-display.sh" \
        bash "$0" "$@"
fi

export WINEPREFIX=${TERVANE_WINE_GUI_PREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/tervane/wine-gui}
# The prefix's server goes with the display.
trap 'wineserver -k >/dev/null 2>&1' EXIT

# A server left from a run on another display would keep that display's desktop.
wineserver -k >/dev/null 2>&1
# The server, the prefix's services and its desktop start here, holding none of the test's output open.
bash "$runner" --server start
bash "$runner" "$@"
