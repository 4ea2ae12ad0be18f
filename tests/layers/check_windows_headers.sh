#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Win32 headers belong to the Windows backend (platform/win32) and the native window (win32/) alone:
# every other layer reaches Windows through the platform layer, as it reaches Linux.
set -uo pipefail
cd "$1" || exit 2
found=$(grep -rIlE --include='*.h' --include='*.cpp' --include='*.rc' \
    '^[[:space:]]*#[[:space:]]*include[[:space:]]*<(windows|winbase|winuser|shlobj|shellapi|commctrl|objbase|ole2)\.h>' \
    base platform watch log present ui cli app tools 2>/dev/null | grep -v '^platform/win32/')
if [[ -n $found ]]; then
    echo "Win32 headers outside platform/win32 and win32/:"
    echo "$found"
    exit 1
fi
echo "ok   Win32 headers only in platform/win32 and win32/"
