#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs a test program with the desktop's accessibility bus on, as a screen reader's desktop has it: a
# private session bus, the AT-SPI bus on it, and an X server of its own (Qt's bridge to the bus comes with
# its X11 platform), with Qt told to talk to the bus whether or not a reader has asked.
# Usage: accessibility_bus.sh PROGRAM [ARGS...]
set -uo pipefail
if [[ -z "${TERVANE_A11Y_INNER:-}" ]]; then
    TERVANE_A11Y_INNER=1 exec dbus-run-session -- bash "$(dirname "$0")/../support/own-display.sh" bash "$0" "$@"
fi
/usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
launcher=$!
trap 'kill "$launcher" 2>/dev/null' EXIT
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_QPA_PLATFORM=xcb
"$@"
