#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs a command under an X server of its own that picks its display number itself (Xvfb -displayfd). xvfb-run
# -a looks for a free number first and starts the server after, so two tests starting at once could pick the
# same one, and one of them would find its display gone.
# Usage: own-display.sh COMMAND [ARGS...]; TERVANE_SCREEN sets the screen (1280x1024x24 by default).
set -uo pipefail
numfile=$(mktemp)
Xvfb -displayfd 3 -nolisten tcp -screen 0 "${TERVANE_SCREEN:-1280x1024x24}" 3>"$numfile" >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; rm -f "$numfile"' EXIT
# The server writes its number once it listens.
for _ in $(seq 400); do
    [[ -s $numfile ]] && break
    kill -0 "$xvfb" 2>/dev/null || break
    sleep 0.05
done
if [[ ! -s $numfile ]]; then
    echo "own-display.sh: the X server did not start" >&2
    exit 1
fi
DISPLAY=":$(head -n 1 "$numfile")" "$@"
status=$?
exit "$status"
