#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Start-up through the real executable: the caption from a good branding file, and the ways start-up fails
# (branding file or icon missing or a link to an endless device, icon header not an icon), answered as a
# user would; and a copied program folder opens the help pages that came with it.
# Usage: startup.sh BIN_DIR
source "$(dirname "$0")/lib.sh"
e2e_ensure_display "$@"
bin=$1
scramble=$bin/tervane-scramble

# A good branding file and stray arguments: the program ignores the arguments and shows "Demo - [/]".
dir=$(e2e_scratch "$bin")
e2e_branding "$scramble" "$dir/zezeruda.dll" "[SYSTEM]" "Name=Demo"
"$dir/tervane" --bogus-argument extra >"$dir/out" 2>&1 &
pid=$!
win=$(e2e_find_window '^Demo - \[/\]$')
if [[ -n "$win" ]]; then
    pass "caption Demo - [/]"
    e2e_press "$win" alt+F4
    e2e_wait_exit "$pid"
    [[ $E2E_STATUS == 0 ]] && pass "closing the window exits 0" || fail "exit status $E2E_STATUS after close"
else
    fail "no window captioned 'Demo - [/]' (windows: $(xdotool search --name . getwindowname %@ 2>/dev/null | tr '\n' '|'))"
    kill "$pid" 2>/dev/null
fi
rm -rf "$dir"

# A copy of the program folder opens its own help pages: F1 hands the desktop the page beside the copy
# (a stand-in xdg-open on the PATH records what it is given).
dir=$(e2e_scratch "$bin")
cp -r "$bin/help" "$dir/"
mkdir "$dir/fakebin"
cat >"$dir/fakebin/xdg-open" <<EOF
#!/bin/sh
printf '%s\n' "\$1" >>"$dir/opened"
EOF
chmod +x "$dir/fakebin/xdg-open"
PATH="$dir/fakebin:$PATH" "$dir/tervane" >"$dir/out" 2>&1 &
pid=$!
win=$(e2e_find_window ' - \[/\]$')
if [[ -n "$win" ]]; then
    e2e_press "$win" F1
    if e2e_until 20 test -s "$dir/opened"; then
        opened=$(head -n 1 "$dir/opened")
        [[ $opened == "file://$dir/help/index.html" ]] && pass "F1 opens the copy's own help page" ||
            fail "F1 opened '$opened'"
    else
        fail "F1 opened nothing: $(cat "$dir/out")"
    fi
    e2e_press "$win" alt+F4
    e2e_wait_exit "$pid"
else
    fail "no main window in the copied folder"
    kill "$pid" 2>/dev/null
fi
rm -rf "$dir"

# expect_startup_error CASE FILE-TO-BREAK HOW EXPECTED-MESSAGE
expect_startup_error() {
    local name=$1 file=$2 how=$3 expected=$4
    local d
    d=$(e2e_scratch "$bin")
    case $how in
    remove) rm -f "$d/$file" ;;
    badheader) printf '\0\0\2\0\1\0' >"$d/$file" ;;
    /dev/*) ln -sf "$how" "$d/$file" ;;
    esac
    local expanded=${expected//@DIR@/$d}
    "$d/tervane" >"$d/out" 2>&1 &
    local p=$!
    local box
    box=$(e2e_find_window '^Application Error$')
    if [[ -z "$box" ]]; then
        fail "$name: no 'Application Error' box"
        kill "$p" 2>/dev/null
    else
        e2e_press "$box" Return
        e2e_wait_exit "$p"
        [[ $E2E_STATUS == 1 ]] && pass "$name: exit 1" || fail "$name: exit status $E2E_STATUS"
    fi
    if grep -qF -- "$expanded" "$d/out"; then
        pass "$name: message"
    else
        fail "$name: expected '$expanded' in: $(cat "$d/out")"
    fi
    if xdotool search --name ' - \[' >/dev/null 2>&1; then
        fail "$name: a main window appeared"
    fi
    rm -rf "$d"
}

expect_startup_error "branding missing" zezeruda.dll remove 'Cannot open file "@DIR@/zezeruda.dll". No such file or directory.'
expect_startup_error "icon missing" icon.ico remove 'Cannot open file "@DIR@/icon.ico". No such file or directory.'
expect_startup_error "icon header" icon.ico badheader 'Icon image is not valid.'
expect_startup_error "branding a link to /dev/zero" zezeruda.dll /dev/zero \
    'Cannot open file "@DIR@/zezeruda.dll". Not a regular file.'
expect_startup_error "icon a link to /dev/urandom" icon.ico /dev/urandom \
    'Cannot open file "@DIR@/icon.ico". Not a regular file.'

e2e_finish
