#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# tervane.exe end to end under Wine, on an X server of its own: the start-up errors and their exit codes,
# the first caption, a change in a folder chosen with the folder browser as a row with the right cells,
# Clear log asking and clearing, and Exit ending with status 0. The window is read back through its own
# controls by the probe; a screenshot of each step is kept in SHOTS.
# Usage: window.sh BIN-DIR PROBE.EXE SHOTS
set -uo pipefail
bin=$1 probe=$2 shots=$3
mkdir -p "$shots"
rm -f "$shots"/*.png "$shots/wine.log"

# A prefix of its own: its wineserver and desktop belong to this display, and it is stopped at the end.
export WINEPREFIX=${TERVANE_WINE_WINDOW_PREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/tervane/wine-window}
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wine=/usr/lib/wine/wine64
[[ -x $wine ]] || wine=$(command -v wine64 || command -v wine)

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
pass() { echo "ok: $*"; }

fb=$(mktemp -d)
numfile=$fb/display
Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 -fbdir "$fb" 3>"$numfile" >/dev/null 2>&1 &
xvfb=$!
stage=$(mktemp -d)
cleanup() {
    wineserver -k >/dev/null 2>&1
    kill "$xvfb" 2>/dev/null
    rm -rf "$fb" "$stage"
}
trap cleanup EXIT
for _ in $(seq 100); do
    [[ -s $numfile ]] && break
    sleep 0.1
done
[[ -s $numfile ]] || {
    echo "FAIL: no X server"
    exit 1
}
export DISPLAY=":$(head -n 1 "$numfile")"

wineserver -k >/dev/null 2>&1
if [[ ! -f $WINEPREFIX/system.reg ]]; then
    mkdir -p "$WINEPREFIX"
    "$wine" wineboot --init >/dev/null 2>&1 </dev/null
    wineserver -w
fi
# The prefix's services and desktop start here, with nothing of this script's output to hold on to.
"$wine" "$probe" no-window >/dev/null 2>&1 </dev/null

# Xvfb's own frame buffer: it shows Wine's popup menus, which a capture through X draws black.
shot() { convert "xwd:$fb/Xvfb_screen0" "$shots/$1.png" 2>/dev/null || echo "(no screenshot $1)"; }
# Through a file, not a pipe: a Wine process may start the prefix's services and desktop, which inherit its
# output and would hold a pipe open for as long as they live.
run_probe() {
    local out status
    out=$(mktemp -p "$stage")
    "$wine" "$probe" "$@" >"$out" 2>&1 </dev/null
    status=$?
    tr -d '\r' <"$out"
    return "$status"
}

# stage NAME: a copy of the program with its branding file and icon, changed per case.
stage() {
    local dir=$stage/$1
    mkdir -p "$dir"
    cp "$bin/tervane.exe" "$bin/zezeruda.dll" "$bin/icon.ico" "$dir/"
    echo "$dir"
}

# ---- Start-up errors: an "Application Error" box naming the failure, then exit code 1.
# startup_error CASE EXPECTED-TEXT
startup_error() {
    local name=$1 expected=$2 dir text status
    dir=$(stage "$name")
    case $name in
    no-branding) rm "$dir/zezeruda.dll" ;;
    no-icon) rm "$dir/icon.ico" ;;
    bad-icon-header) printf '\0\0\5\0\1\0' >"$dir/icon.ico" ;;
    esac
    timeout 300 "$wine" "$dir/tervane.exe" >>"$shots/wine.log" 2>&1 </dev/null &
    local pid=$!
    text=$(run_probe box-text "Application Error")
    shot "startup-$name"
    run_probe no-window || fail "start-up with $name made the main window"
    run_probe box-press "Application Error" ok >/dev/null
    wait "$pid"
    status=$?
    if [[ $text == *"${expected//DIR/$(winpath "$dir")}"* && $status == 1 ]]; then
        pass "start-up with $name: the box says so, exit code 1"
    else
        fail "start-up with $name: box said \"$text\", exit code $status"
    fi
}
# The Windows name of a Linux path, on Wine's drive Z:.
winpath() { printf 'Z:%s' "${1//\//\\}"; }
startup_error no-branding 'Cannot open file "DIR\zezeruda.dll". '
startup_error no-icon 'Cannot open file "DIR\icon.ico". '
startup_error bad-icon-header 'Icon image is not valid.'

# ---- A normal run.
dir=$(stage normal)
watched=$WINEPREFIX/drive_c/tervane-e2e
rm -rf "$watched"
mkdir -p "$watched"
timeout 600 "$wine" "$dir/tervane.exe" >>"$shots/wine.log" 2>&1 </dev/null &
pid=$!

if run_probe wait-caption 'Tervane - [c:\]'; then
    pass 'starts with the caption "Tervane - [c:\]"'
else
    fail "no caption \"Tervane - [c:\\]\""
fi
shot 1-started
# Wine keeps a menu in its own process, out of the probe's reach: the open menus are looked at, not read.
# With no window manager the window sits where it was created, centred on the 1024 x 768 screen.
command -v xdotool >/dev/null || echo "(no xdotool: no screenshots of the open menus)"
for menu in $(command -v xdotool >/dev/null && echo 115:File 152:Filter); do
    xdotool mousemove "${menu%%:*}" 158 click 1
    run_probe wait-popup || fail "the ${menu#*:} menu did not open"
    shot "1-menu-${menu#*:}"
    xdotool key Escape Escape # the menu, then the menu bar
done

# The folder browser chooses the folder; the caption names it.
run_probe command set-directory
run_probe browse-select 'C:\tervane-e2e'
shot 2-folder-browser
# The browser's own loop serves the watch: the old directory keeps being logged while it is open.
printf 'z' >"$watched/while-browsing.txt"
if run_probe wait-row '1=Add' '2=while-browsing.txt' >/dev/null; then
    pass "changes keep arriving while the folder browser is open"
else
    fail "no row arrived while the folder browser was open"
fi
run_probe browse-ok
if run_probe wait-caption 'Tervane - [C:\tervane-e2e]'; then
    pass "the folder browser's choice is watched and named in the caption"
else
    fail "the caption does not name the chosen folder"
fi

# A file made from Linux appears as a blue "Add" row with its cells.
printf 'hello' >"$watched/note.txt"
touch -d '2026-01-02 03:04:05' "$watched/note.txt"
if row=$(run_probe wait-row '1=Add' '2=note.txt'); then
    IFS=$'\t' read -r stamp action name location size modified attrs <<<"$row"
    [[ $stamp =~ ^[0-9]{4}-[0-9]{2}-[0-9]{2}\ [0-9]{2}\.[0-9]{2}\.[0-9]{2}$ ]] || fail "timestamp \"$stamp\""
    [[ $location == 'C:\tervane-e2e\' ]] || fail "location \"$location\""
    [[ $size =~ ^[0-9]+$ ]] || fail "size \"$size\""
    [[ $modified =~ ^[0-9]{4}-[0-9]{2}-[0-9]{2}\ [0-9]{2}\.[0-9]{2}\.[0-9]{2}$ ]] || fail "modified \"$modified\""
    [[ $attrs =~ ^0x[0-9A-F]+$ ]] || fail "attrs \"$attrs\""
    pass "a new file is a row: $action | $name | $location | $size | $modified | $attrs"
else
    fail "no row for the new file: $row"
fi
# A folder is a "Folder" row.
mkdir "$watched/sub"
if row=$(run_probe wait-row '1=Add' '2=sub' '4=Folder'); then
    pass "a new folder is a Folder row: ${row//$'\t'/ | }"
else
    fail "no Folder row for the new folder: $row"
fi
# A rename gives both halves; a removal gives a row with no details.
mv "$watched/note.txt" "$watched/renamed.txt"
if run_probe wait-row '1=Rename (Old)' '2=note.txt' >/dev/null && run_probe wait-row '1=Rename (New)' '2=renamed.txt' >/dev/null; then
    pass "a rename gives its old and its new name"
else
    fail "no rows for both halves of the rename"
fi
rm "$watched/renamed.txt"
if row=$(run_probe wait-row '1=Remove' '2=renamed.txt' '4=' '5=' '6='); then
    pass "a removal is a row without size, time or attributes"
else
    fail "no detail-less row for the removal: $row"
fi
count=$(run_probe rows | wc -l)
if run_probe wait-status "Event count: $count"; then
    pass "the status bar counts $count rows"
else
    fail "the status bar does not count $count rows"
fi
shot 3-rows

# Save log as... writes the rows through the platform's save dialog.
saved=$WINEPREFIX/drive_c/tervane-e2e-out/log.csv
rm -rf "$(dirname "$saved")"
mkdir -p "$(dirname "$saved")"
run_probe command save-log
run_probe save-as 'C:\tervane-e2e-out\log.csv'
for _ in $(seq 600); do
    grep -q renamed.txt "$saved" 2>/dev/null && break
    sleep 0.1
done
if grep -q renamed.txt "$saved" 2>/dev/null && [[ $(grep -c 'note.txt' "$saved") -ge 2 ]]; then
    pass "Save log as... writes the rows"
else
    fail "the saved log lacks the rows: $(head -c 300 "$saved" 2>/dev/null)"
fi

# Clear log asks first, and Yes empties the list and the count.
run_probe command clear-log
question=$(run_probe box-text Confirm)
shot 4-clear-log-question
[[ $question == 'Clear log?' ]] && pass 'Clear log asks "Clear log?"' || fail "Clear log asked \"$question\""
# The question's own loop serves the watch: changes keep arriving while it is open.
printf 'x' >"$watched/while-asked.txt"
if run_probe wait-row '1=Add' '2=while-asked.txt' >/dev/null; then
    pass "changes keep arriving while the question is open"
else
    fail "no row arrived while the question was open"
fi
run_probe box-press Confirm yes
if run_probe wait-count 0 && run_probe wait-status 'Event count: 0'; then
    pass "Yes clears the log and the count"
else
    fail "the log was not cleared"
fi
shot 5-cleared

# The About box: its texts filled in from the branding record, and the log keeps growing while it is open.
run_probe command about
about=$(run_probe about-text)
shot 6-about
year=$(date +%Y)
if [[ $about == *"About Tervane"* && $about == *"Version "[0-9]* && $about == *"$year the Tervane developers"* ]]; then
    pass "the About box names the program, its version and the copyright holder"
else
    fail "the About box shows: ${about//$'\n'/ | }"
fi
printf 'y' >"$watched/while-about.txt"
if run_probe wait-row '1=Add' '2=while-about.txt' >/dev/null; then
    pass "changes keep arriving while the About box is open"
else
    fail "no row arrived while the About box was open"
fi
run_probe about-ok

# Exit ends the program with status 0.
run_probe command exit
wait "$pid"
status=$?
[[ $status == 0 ]] && pass "Exit ends with status 0" || fail "Exit ended with status $status"

echo "screenshots in $shots"
exit $((failures > 0))
