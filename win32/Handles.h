// SPDX-License-Identifier: MIT
#pragma once
// The Win32 handle types the native window's headers name, declared as <windows.h> declares them. That
// header defines much of the platform layer's vocabulary (INFINITE, MAX_PATH, INVALID_HANDLE_VALUE, ...) as
// macros, so our headers leave it out and each source includes it after every header of ours.

#include <cstdint>

// NOLINTBEGIN(readability-identifier-naming,bugprone-reserved-identifier): the platform's own names.
struct HWND__;
struct HMENU__;
struct HICON__;
struct HFONT__;
struct HACCEL__;
struct HINSTANCE__;
struct tagNMLVCUSTOMDRAW;
using HWND = HWND__*;
using HMENU = HMENU__*;
using HICON = HICON__*;
using HFONT = HFONT__*;
using HACCEL = HACCEL__*;
using HINSTANCE = HINSTANCE__*;
// NOLINTEND(readability-identifier-naming,bugprone-reserved-identifier)

namespace tervane {

/// A pointer or a handle that Win32 hands over as an integer: a message parameter, a window's user data, a
/// child window's id where a menu goes, a system colour where a class brush goes.
template <typename Pointer, typename Integer> [[nodiscard]] Pointer asPointer(Integer value) noexcept
{
    // Win32's own convention: the integer was a pointer all along, or is never dereferenced as one.
    return reinterpret_cast<Pointer>(static_cast<std::intptr_t>(value)); // NOLINT(performance-no-int-to-ptr)
}

} // namespace tervane
