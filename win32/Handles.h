// SPDX-License-Identifier: MIT
#pragma once
// The Win32 handle types the native window's headers name, declared as <windows.h> declares them. That
// header defines much of the platform layer's vocabulary (INFINITE, MAX_PATH, INVALID_HANDLE_VALUE, ...) as
// macros, so our headers leave it out and each source includes it after every header of ours.

// NOLINTBEGIN(readability-identifier-naming): the platform's own names.
struct HWND__;
struct HMENU__;
struct HICON__;
struct HFONT__;
struct HACCEL__;
struct tagNMLVCUSTOMDRAW;
using HWND = HWND__*;
using HMENU = HMENU__*;
using HICON = HICON__*;
using HFONT = HFONT__*;
using HACCEL = HACCEL__*;
// NOLINTEND(readability-identifier-naming)
