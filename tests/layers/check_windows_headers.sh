#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Win32 headers belong to the Windows backend (platform/win32) and the native window (win32/) alone:
# every other layer reaches Windows through the platform layer, as it reaches Linux. The native window itself
# keeps to the user-interface API (windows, menus, controls, dialogs, the message loop): the kernel's and the
# shell's calls, COM included, are made by the platform layer (platform/Shell.h, platform/WindowKernel.h,
# platform/Platform.h).
# Usage: check_windows_headers.sh SOURCE_DIR
set -uo pipefail
cd "$1" || exit 2
include='^[[:space:]]*#[[:space:]]*include[[:space:]]*<'
sources=(--include='*.h' --include='*.cpp' --include='*.rc')
status=0

found=$(grep -rIlE "${sources[@]}" "$include(windows|winbase|winuser|shlobj|shellapi|commctrl|objbase|ole2)\\.h>" \
    base platform watch log present ui cli app tools 2>/dev/null | grep -v '^platform/win32/')
if [[ -n $found ]]; then
    echo "Win32 headers outside platform/win32 and win32/:"
    echo "$found"
    status=1
fi

found=$(grep -rInE "${sources[@]}" "$include(shlobj|shellapi|shlwapi|shobjidl|objbase|combaseapi|ole2)\\.h>" \
    win32 2>/dev/null)
if [[ -n $found ]]; then
    echo "Shell or COM headers in the native window (the platform layer makes those calls):"
    echo "$found"
    status=1
fi

# A call is the name followed by "(", unless it is the platform layer's own (platform::Name) or a member of
# something else; lines that are only a comment do not count.
calls='ShellExecute(Ex)?[AW]?|SHBrowseForFolder[AW]?|SHGetPathFromIDList[AW]?|SHGetMalloc|SetErrorMode'
calls+='|CoInitialize(Ex)?|CoUninitialize|GetFileAttributes(Ex)?[AW]?'
calls+='|GetModuleHandle(Ex)?[AW]?|GetStartupInfo[AW]?|Global(Alloc|ReAlloc|Lock|Unlock|Free)'
calls+='|MultiByteToWideChar'
found=$(grep -rInP "${sources[@]}" "^(?![[:space:]]*//).*(?<!platform::)(?<![\\w.>])($calls)[[:space:]]*\\(" \
    base watch log present ui cli app tools win32 2>/dev/null)
if [[ -n $found ]]; then
    echo "Kernel or shell calls made outside the platform layer:"
    echo "$found"
    status=1
fi

((status == 0)) && echo "ok   Win32 headers only in platform/win32 and win32/, kernel, shell and COM calls only in platform/win32"
exit $status
