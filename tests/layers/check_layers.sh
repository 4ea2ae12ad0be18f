#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds each layer probe: layer_ok_* must build, layer_bad_* must fail because its header is not found.
set -uo pipefail
cmake=$1 build=$2
shift 2
failures=0
for probe in "$@"; do
    output=$("$cmake" --build "$build" --target "$probe" 2>&1)
    status=$?
    case $probe in
    layer_ok_*)
        if ((status != 0)); then
            echo "FAIL $probe: a downward include did not build"
            echo "$output" | tail -20
            failures=$((failures + 1))
        else
            echo "ok   $probe builds"
        fi
        ;;
    layer_bad_*)
        if ((status == 0)); then
            echo "FAIL $probe: a wrong-way include built"
            failures=$((failures + 1))
        elif ! grep -q 'No such file or directory' <<<"$output"; then
            echo "FAIL $probe: failed, but not for want of the header"
            echo "$output" | tail -20
            failures=$((failures + 1))
        else
            echo "ok   $probe refused"
        fi
        ;;
    esac
done
exit $((failures > 0))
