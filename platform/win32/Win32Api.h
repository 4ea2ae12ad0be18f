// SPDX-License-Identifier: MIT
#pragma once
// The real Win32 declarations, for this backend's sources only. <windows.h> defines much of the platform
// vocabulary (INFINITE, MAX_PATH, INVALID_HANDLE_VALUE, FILE_ACTION_ADDED, ...) as macros, so it comes after
// our own headers, and the few of our values needed afterwards are captured here first. Our records have
// Win32's layout, checked below, so they cross the boundary by bit copies and pointer casts.

#include "platform/Platform.h"

#include <bit>
#include <cstddef>

namespace tervane::platform::win32 {

inline constexpr HANDLE kInvalidHandle = INVALID_HANDLE_VALUE;

} // namespace tervane::platform::win32

#include <windows.h>

namespace tervane::platform::win32 {

static_assert(sizeof(DWORD) == sizeof(::DWORD) && sizeof(HANDLE) == sizeof(::HANDLE));
static_assert(sizeof(OVERLAPPED) == sizeof(::OVERLAPPED));
static_assert(offsetof(OVERLAPPED, Internal) == offsetof(::OVERLAPPED, Internal));
static_assert(offsetof(OVERLAPPED, InternalHigh) == offsetof(::OVERLAPPED, InternalHigh));
static_assert(offsetof(OVERLAPPED, hEvent) == offsetof(::OVERLAPPED, hEvent));
static_assert(sizeof(FILETIME) == sizeof(::FILETIME) && sizeof(SYSTEMTIME) == sizeof(::SYSTEMTIME));
static_assert(sizeof(WIN32_FIND_DATAA) == sizeof(::WIN32_FIND_DATAA));
static_assert(offsetof(WIN32_FIND_DATAA, cFileName) == offsetof(::WIN32_FIND_DATAA, cFileName));
static_assert(sizeof(BY_HANDLE_FILE_INFORMATION) == sizeof(::BY_HANDLE_FILE_INFORMATION));
static_assert(offsetof(BY_HANDLE_FILE_INFORMATION, nFileIndexLow) ==
              offsetof(::BY_HANDLE_FILE_INFORMATION, nFileIndexLow));

[[nodiscard]] inline ::HANDLE native(HANDLE handle) noexcept
{
    // Ours is the kernel's value held as an integer, so that the layers above never see <windows.h>.
    return reinterpret_cast<::HANDLE>(handle); // NOLINT(performance-no-int-to-ptr)
}

[[nodiscard]] inline HANDLE ours(::HANDLE handle) noexcept
{
    return reinterpret_cast<HANDLE>(handle);
}

/// INVALID_HANDLE_VALUE as Win32 types it. The macro itself cannot be used inside our namespace, where its
/// HANDLE would be ours.
inline const ::HANDLE kNoHandle = native(kInvalidHandle);

/// The Win32 kernel's OVERLAPPED behind ours: the kernel writes the read's status and byte count into it.
[[nodiscard]] inline ::OVERLAPPED* native(OVERLAPPED* overlapped) noexcept
{
    return reinterpret_cast<::OVERLAPPED*>(overlapped);
}

[[nodiscard]] inline OVERLAPPED* ours(::OVERLAPPED* overlapped) noexcept
{
    return reinterpret_cast<OVERLAPPED*>(overlapped);
}

} // namespace tervane::platform::win32
