#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# check_windows_headers.sh over small made-up trees, one source each: what it must refuse and what it must let
# through. A rule that matches nothing would pass on the real tree too, so only this shows it catches anything.
# Usage: check_windows_headers_test.sh CHECK_SCRIPT
set -uo pipefail
check=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# expected | file | line
cases=(
    "refused|ui/A.cpp|#include <windows.h>"
    "refused|app/A.cpp|#include <objbase.h>"
    "passes|platform/win32/A.cpp|#include <shlobj.h>"
    "passes|win32/A.cpp|#include <windows.h>"
    "passes|win32/A.cpp|#include <commdlg.h>"
    "refused|win32/A.cpp|#include <shellapi.h>"
    "refused|win32/A.cpp|#include <shlobj.h>"
    "refused|win32/A.h|  #  include <objbase.h>"
    "refused|win32/A.cpp|    ShellExecuteA(nullptr, \"Open\", link, nullptr, nullptr, SW_SHOWNORMAL);"
    "refused|win32/A.cpp|    return ::ShellExecuteExA(&info) != FALSE;"
    "refused|win32/A.cpp|    LPITEMIDLIST chosen = SHBrowseForFolderA(&info);"
    "refused|win32/A.cpp|    if (SHGetPathFromIDListA (chosen, name)) {"
    "refused|win32/A.cpp|    const UINT previous = SetErrorMode(SEM_FAILCRITICALERRORS);"
    "refused|win32/A.cpp|Apartment::Apartment() : m_ok(SUCCEEDED(CoInitialize(nullptr))) {}"
    "refused|win32/A.cpp|        CoUninitialize();"
    "refused|win32/A.cpp|    const DWORD attributes = GetFileAttributesA(path.c_str());"
    "refused|app/A.cpp|    const ComApartment com(CoInitializeEx(nullptr, 0));"
    "passes|win32/A.cpp|    const platform::DWORD attributes = platform::GetFileAttributesA(path);"
    "passes|win32/A.cpp|    return platform::SHBrowseForFolderA(owner, title, kFlags, start);"
    "passes|win32/A.cpp|    // SetErrorMode(SEM_FAILCRITICALERRORS) keeps a drive without a medium quiet."
    "passes|win32/A.cpp|    const DWORD mode = shell.SetErrorMode(0);"
    "passes|platform/win32/A.cpp|    return ::SetErrorMode(mode);"
    "refused|win32/A.cpp|    cls.hInstance = GetModuleHandleA(nullptr);"
    "refused|win32/A.cpp|    if (HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, size)) {"
    "refused|win32/A.cpp|    MultiByteToWideChar(CP_UTF8, 0, text, size, wide, length);"
    "passes|win32/A.cpp|    return asPointer<HINSTANCE>(platform::GetModuleHandleA(nullptr));"
)

failures=0
for entry in "${cases[@]}"; do
    IFS='|' read -r expected file line <<<"$entry"
    tree=$work/tree
    rm -rf "$tree"
    mkdir -p "$tree"/{base,platform/win32,watch,log,present,ui,cli,app,tools,win32}
    printf '%s\n' "$line" >"$tree/$file"
    output=$(bash "$check" "$tree" 2>&1)
    status=$?
    if [[ $expected == refused && $status -eq 0 ]] || [[ $expected == passes && $status -ne 0 ]]; then
        echo "FAIL $file: \"$line\" should be $expected"
        echo "$output"
        failures=$((failures + 1))
    else
        echo "ok   $file: \"$line\" $expected"
    fi
done
exit $((failures > 0))
