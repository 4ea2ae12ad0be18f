#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Every way the window is ended from outside ends the process: losing its X server (Qt leaves through
# exit(), with the workers still busy on the changes under "/") and each stop signal. The process must be
# gone within a generous bound, with the expected status, and leave no process or window behind.
# Usage: exit.sh BIN_DIR
source "$(dirname "$0")/lib.sh"
bin=$1
limit=10 # seconds: a contract against hanging, not a measure of speed

app=$(e2e_scratch "$bin")
cleanup() {
    [[ -n "${pid:-}" ]] && kill -9 "$pid" 2>/dev/null
    [[ -n "${churner:-}" ]] && kill "$churner" 2>/dev/null
    [[ -n "${E2E_XVFB:-}" ]] && kill "$E2E_XVFB" 2>/dev/null
    rm -rf "$app" "${churn:-}"
}
trap cleanup EXIT

# Changes the window sees while it ends: a folder on the file system of "/", which it watches, so its
# worker is handing reads over when the display goes. Without one the crawl of "/" still keeps it busy.
churn=
for candidate in "$bin/.." /tmp /var/tmp "${HOME:-/nonexistent}"; do
    if [[ -d $candidate && -w $candidate && $(stat -c %d "$candidate") == $(stat -c %d /) ]]; then
        churn=$(mktemp -d "$candidate/tervane-e2e-churn-XXXXXX")
        break
    fi
done
churner=
[[ -n $churn ]] || echo "note: no writable folder on the file system of /; only the crawl keeps the window busy"

# start_window: a fresh X server and the window on it, with default signal handling whatever we inherited
# (a background job of a script ignores SIGINT)
start_window() {
    e2e_own_display "$app/xvfb" || return 1
    env --default-signal "$app/tervane" >"$app/out" 2>&1 &
    pid=$!
    e2e_find_window '^Tervane - \[/\]$' >/dev/null
}

left_behind() {
    pgrep -f "$app/tervane" >/dev/null
}

if [[ -n $churn ]]; then
    (while :; do
        touch "$churn/a" "$churn/b"
        mv "$churn/a" "$churn/c"
        rm -f "$churn/b" "$churn/c"
    done) &
    churner=$!
fi
for round in 1 2 3; do
    what="display lost ($round)"
    if ! start_window; then
        fail "$what: no main window on $DISPLAY; it said: $(cat "$app/out"); the X server said: $(cat "$app/xvfb")"
        kill -9 "$pid" "$E2E_XVFB" 2>/dev/null
        continue
    fi
    kill "$E2E_XVFB"
    wait "$E2E_XVFB" 2>/dev/null
    E2E_XVFB=
    e2e_wait_exit "$pid" "$limit"
    pid=
    if ((E2E_STATUS == 124)); then
        fail "$what: still running ${limit}s after its X server died"
    elif ((E2E_STATUS == 0 || E2E_STATUS > 127)); then
        fail "$what: expected an ordinary non-zero exit, got status $E2E_STATUS; it said: $(cat "$app/out")"
    else
        pass "$what: ended with status $E2E_STATUS"
    fi
    left_behind && fail "$what: a process is left behind"
done

[[ -n $churner ]] && kill "$churner" && wait "$churner" 2>/dev/null
churner=

# SIGNAL STATUS: the shell's status for a process the signal ended
for row in "TERM 143" "HUP 129" "INT 130"; do
    read -r signal expected <<<"$row"
    if ! start_window; then
        fail "SIG$signal: no main window on $DISPLAY; it said: $(cat "$app/out"); the X server said: $(cat "$app/xvfb")"
        kill -9 "$pid" "$E2E_XVFB" 2>/dev/null
        continue
    fi
    kill -s "$signal" "$pid"
    e2e_wait_exit "$pid" "$limit"
    pid=
    if ((E2E_STATUS == expected)); then
        pass "SIG$signal: ended with status $expected"
    else
        fail "SIG$signal: expected status $expected, got $E2E_STATUS"
    fi
    left_behind && fail "SIG$signal: a process is left behind"
    xdotool search --name '^Tervane' >/dev/null 2>&1 && fail "SIG$signal: a window is left behind"
    kill "$E2E_XVFB" 2>/dev/null
    wait "$E2E_XVFB" 2>/dev/null
    E2E_XVFB=
done

e2e_finish
