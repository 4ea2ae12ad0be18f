// SPDX-License-Identifier: MIT
#pragma once
// What a native Windows window needs of the kernel besides its files and watches, in Win32's shape: the
// program's own module (which window classes belong to), how the program was asked to show its first window,
// and movable memory to hand the clipboard. Only the Windows backend has them: on Linux the Qt window gets
// these from Qt. Main thread only.

#include "platform/Win32Types.h"

#include <cstddef>
#include <cstdint>

namespace tervane::platform {

/// A loaded module; opaque here, as HANDLE is. 0 for none.
using HMODULE = std::uintptr_t;
/// A global memory block; opaque here. 0 for none.
using HGLOBAL = std::uintptr_t;

/// The module `moduleName` names, or the program's own for nullptr; 0 (and no error kept) if none is loaded.
HMODULE GetModuleHandleA(const char* moduleName);

// STARTUPINFOA::dwFlags
inline constexpr DWORD STARTF_USESHOWWINDOW = 0x00000001;

/// How the program was started: the fields of Win32's record that are read here.
struct STARTUPINFOA
{
    DWORD dwFlags = 0;    ///< STARTF_*
    WORD wShowWindow = 0; ///< SW_*, where dwFlags has STARTF_USESHOWWINDOW
};

/// Fills `info` as the program's starter gave it.
void GetStartupInfoA(STARTUPINFOA& info);

// GlobalAlloc
inline constexpr DWORD GMEM_MOVEABLE = 0x0002;

/// A block of `bytes` bytes with `flags` (GMEM_*); 0 when memory ran out.
HGLOBAL GlobalAlloc(DWORD flags, std::size_t bytes);
/// The block's bytes, until GlobalUnlock; nullptr for a block that has gone.
void* GlobalLock(HGLOBAL memory);
/// Ends a GlobalLock; false once the block is not locked any more (Win32's answer to the last unlock too).
bool GlobalUnlock(HGLOBAL memory);
/// Frees a block nobody took over; 0 on success, the block again on failure.
HGLOBAL GlobalFree(HGLOBAL memory);

} // namespace tervane::platform
