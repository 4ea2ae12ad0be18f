#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Finding, narrowing and saving through the real executable, by keyboard: Ctrl+F opens the find bar,
# typing selects a matching row, "Show only matching rows" narrows the list and the status bar says how
# many it shows, Ctrl+S saves what the list shows as CSV, Esc shows every row again. What the window shows is read back through the accessibility bus;
# screenshots are kept under the build folder (e2e-screenshots/find_save).
# Usage: find_save.sh BIN_DIR
export E2E_ACCESSIBLE=1
source "$(dirname "$0")/lib.sh"
e2e_ensure_display "$@"
bin=$1
e2e_read_back_setup find_save "$bin"
saved=$(mktemp -d /tmp/tervane-e2e-saved-XXXXXX)
cleanup() {
    [[ -n "${pid:-}" ]] && kill "$pid" 2>/dev/null
    rm -rf "$app" "$watched" "$saved"
}
trap 'cleanup; kill "${E2E_HELPERS[@]}" 2>/dev/null' EXIT

status() { "${atspi[@]}" "$pid" status; }
# Only what the reader printed counts: it may end with an error when the tree changes under its walk.
has_status() { grep -qx "$1" <<<"$(status 2>/dev/null)"; }
# The count's panel is blank until the first row; the watch's health line shows from the start.
status_is_readable() { [[ -n $(status 2>/dev/null) ]]; }
row_count_is() { [[ $(rows | wc -l) == "$1" ]]; }
window_is_open() { xdotool search --name "$1" >/dev/null 2>&1; }
give_up() {
    fail "$1"
    e2e_shot "$shots" failure
    echo "status: $(status 2>&1 | tr '\n' '|')"
    e2e_finish
}

"$app/tervane" >"$app/out" 2>&1 &
pid=$!
win=$(e2e_find_window '^Tervane - \[/\]$')
[[ -n "$win" ]] || give_up "no main window"
e2e_until 20 status_is_readable || give_up "the status bar cannot be read"

# Watch the scratch folder, then start from an empty log.
e2e_press "$win" alt+f
sleep 0.2
xdotool key --clearmodifiers s
browser=$(e2e_find_window '^Select directory to watch$') || give_up "no folder browser"
# Typed only once the browser has the focus, or its first keys go astray.
xdotool windowactivate --sync "$browser" 2>/dev/null || xdotool windowfocus --sync "$browser"
sleep 0.5
xdotool type --delay 10 "$watched"
xdotool key Return
e2e_until 20 window_is_open "^Tervane - \\[$watched\\]\$" || give_up "the watch did not move to $watched"
e2e_press "$win" alt+f
sleep 0.2
xdotool key --clearmodifiers c
e2e_find_window '^Confirm$' >/dev/null || give_up "no Confirm box"
xdotool key Return
e2e_until 20 has_status "Event count: 0" || give_up "the log was not cleared: $(status | head -n 1)"

mkdir "$watched/report-one" "$watched/notes" "$watched/REPORT-two"
e2e_until 20 has_status "Event count: 3" || give_up "three folders not logged: $(status | head -n 1)"
e2e_shot "$shots" 01-logged

# Ctrl+F, type: the find bar finds; Alt+O shows only the matching rows.
e2e_press "$win" ctrl+f
sleep 0.3
xdotool type --delay 20 "report"
sleep 0.3
xdotool key --clearmodifiers alt+o
if e2e_until 20 row_count_is 2; then
    pass "narrowed to the two matching rows"
else
    fail "rows shown: $(rows | cut -f 3 | tr '\n' ' ')"
fi
names=$(rows | cut -f 3 | tr '\n' ' ')
[[ $names == "REPORT-two report-one " ]] && pass "matching rows, newest first" || fail "rows: $names"
e2e_until 20 has_status "Showing 2 of 3" && pass "the status bar says what it shows" ||
    fail "status: $(status | tr '\n' '|')"
e2e_shot "$shots" 02-narrowed

# A new matching row joins the narrowed list; another is only counted.
mkdir "$watched/report-three" "$watched/other"
e2e_until 20 has_status "Showing 3 of 5" && pass "new rows are narrowed as they come" ||
    fail "status: $(status | tr '\n' '|')"
[[ $(rows 1 | cut -f 3) == "report-three" ]] && pass "the new match leads" || fail "top row: $(rows 1)"

# Ctrl+S saves the narrowed list; a bare name gets the CSV filter's extension.
e2e_press "$win" ctrl+s
dialog=$(e2e_find_window '^Save log as$') || give_up "no save dialog"
xdotool windowactivate --sync "$dialog" 2>/dev/null || xdotool windowfocus --sync "$dialog"
sleep 0.5
xdotool type --delay 10 "$saved/narrowed"
xdotool key Return
if e2e_until 20 test -s "$saved/narrowed.csv"; then
    pass "saved as narrowed.csv"
    header=$(head -n 1 "$saved/narrowed.csv" | tr -d '\r')
    [[ $header == "Timestamp,Action,Name,Location,Size [B],Modified,Attrs,Process" ]] && pass "the header row" ||
        fail "header: $header"
    names=$(tail -n +2 "$saved/narrowed.csv" | cut -d, -f 3 | tr '\r\n' '  ' | tr -s ' ')
    [[ $names == "report-three REPORT-two report-one " ]] && pass "the shown rows, newest first" ||
        fail "saved rows: $names"
else
    give_up "nothing saved: $(ls -a "$saved" | tr '\n' ' ')"
fi
e2e_shot "$shots" 03-saved

# Esc closes the bar: every row again.
xdotool key --clearmodifiers Escape
e2e_until 20 row_count_is 5 && pass "Esc shows every row again" || fail "rows after Esc: $(rows | wc -l)"
grep -q "^Showing" <<<"$(status 2>/dev/null)" && fail "the count of shown rows stays after Esc" || pass "no narrowing left"
e2e_shot "$shots" 04-closed

kill "$pid"
e2e_wait_exit "$pid"
pid=
e2e_finish
