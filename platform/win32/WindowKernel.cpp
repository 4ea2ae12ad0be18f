// SPDX-License-Identifier: MIT
// The module, start-up and global-memory calls of a native window, on the real calls.
#include "platform/WindowKernel.h"

#include "platform/win32/Win32Api.h"

namespace tervane::platform {

HMODULE GetModuleHandleA(const char* moduleName)
{
    return reinterpret_cast<HMODULE>(::GetModuleHandleA(moduleName));
}

void GetStartupInfoA(STARTUPINFOA& info)
{
    ::STARTUPINFOA native{};
    native.cb = sizeof native;
    ::GetStartupInfoA(&native);
    info.dwFlags = native.dwFlags;
    info.wShowWindow = native.wShowWindow;
}

HGLOBAL GlobalAlloc(DWORD flags, std::size_t bytes)
{
    return reinterpret_cast<HGLOBAL>(::GlobalAlloc(flags, bytes));
}

namespace {

[[nodiscard]] ::HGLOBAL nativeMemory(HGLOBAL memory) noexcept
{
    // The block's handle, held as an integer here as HANDLE is.
    return reinterpret_cast<::HGLOBAL>(memory); // NOLINT(performance-no-int-to-ptr)
}

} // namespace

void* GlobalLock(HGLOBAL memory)
{
    return ::GlobalLock(nativeMemory(memory));
}

bool GlobalUnlock(HGLOBAL memory)
{
    return ::GlobalUnlock(nativeMemory(memory)) != FALSE;
}

HGLOBAL GlobalFree(HGLOBAL memory)
{
    return reinterpret_cast<HGLOBAL>(::GlobalFree(nativeMemory(memory)));
}

} // namespace tervane::platform
