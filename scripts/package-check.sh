#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian package from a configured build tree, installs it with apt (which must find every
# dependency it declares), checks what a user runs, and removes it again.
# Usage: package-check.sh BUILD_DIR      (as root or with sudo)
set -euo pipefail
build=$(cd "$1" && pwd)
sudo_cmd=()
[[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)

rm -f "$build"/tervane_*.deb
(cd "$build" && cpack -G DEB >"$build/cpack.log" 2>&1) || { cat "$build/cpack.log"; exit 1; }
deb=$(ls "$build"/tervane_*.deb)
echo "built $(basename "$deb")"

"${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$deb" >/dev/null
trap '"${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq tervane >/dev/null' EXIT

failures=0
check() { # description, command...
    local what=$1
    shift
    if "$@" >/dev/null 2>&1; then echo "ok: $what"; else echo "FAIL: $what"; failures=$((failures + 1)); fi
}
check "package is installed" dpkg-query -W -f='${Status}' tervane
check "tervane-watch on the PATH" bash -c '[[ $(tervane-watch --version) == "tervane-watch "* ]]'
check "tervane on the PATH" test -x "$(command -v tervane)"
check "branding file and icon beside the program" test -s /usr/lib/tervane/zezeruda.dll -a -s /usr/lib/tervane/icon.ico
check "desktop entry" bash -c 'ls /usr/share/applications/*.desktop | xargs grep -l "^Exec=tervane"'
scratch=$(mktemp -d /dev/shm/tervane-package-XXXXXX)
check "tervane-watch watches" bash -c "timeout 5 tervane-watch --json '$scratch' 2>&1 >/dev/null | grep -q watching"
rm -rf "$scratch"
# Still running when timeout ends it (status 124): it started and did not fail.
check "tervane starts" bash -c 'QT_QPA_PLATFORM=offscreen timeout 5 tervane; [[ $? == 124 ]]'
exit $((failures > 0))
