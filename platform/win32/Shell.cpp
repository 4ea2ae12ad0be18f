// SPDX-License-Identifier: MIT
// The shell's services on the real calls: ShellExecuteA, ShellExecuteExA, the folder browser, the error mode
// and COM.
#include "platform/Shell.h"

#include "platform/win32/Win32Api.h"
#include "platform/win32/Win32Errors.h"

#include <memory>
#include <type_traits>

// The shell's and COM's headers, which build on <windows.h> (Win32Api.h).
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>

namespace tervane::platform {

using win32::setError;

namespace {

[[nodiscard]] ::HWND nativeWindow(HWND window) noexcept
{
    // The user-interface layer's window handle, held as an integer here as HANDLE is.
    return reinterpret_cast<::HWND>(window); // NOLINT(performance-no-int-to-ptr)
}

/// The failure of a shell call: its last error, or `code` where the shell left none.
std::error_code shellError(unsigned long code)
{
    const std::error_code error = win32::lastError();
    return error ? error : win32::win32Error(code);
}

int CALLBACK selectInitialFolder(::HWND browser, UINT message, LPARAM /*lParam*/, LPARAM folder)
{
    // The tree exists only once the browser has opened: the folder can be selected from then on.
    if (message == BFFM_INITIALIZED) {
        ::SendMessageA(browser, BFFM_SETSELECTIONA, TRUE, folder);
    }
    return 0;
}

} // namespace

bool ShellExecuteA(HWND window, std::string_view operation, std::string_view file, int showCommand, std::error_code* ec)
{
    const std::string verb(operation);
    const std::string target(file);
    ::SetLastError(ERROR_SUCCESS);
    // Not an instance at all: a number, which is an error code up to 32.
    const auto result = reinterpret_cast<INT_PTR>(
        ::ShellExecuteA(nativeWindow(window), verb.c_str(), target.c_str(), nullptr, nullptr, showCommand));
    const bool ok = result > 32;
    setError(ec, ok ? std::error_code() : shellError(static_cast<unsigned long>(result)));
    return ok;
}

bool ShellExecuteExA(const SHELLEXECUTEINFOA& info, std::error_code* ec)
{
    ::SHELLEXECUTEINFOA request{};
    request.cbSize = sizeof request;
    request.fMask = info.fMask;
    request.hwnd = nativeWindow(info.hwnd);
    request.lpVerb = info.lpVerb;
    request.lpFile = info.lpFile;
    request.lpParameters = info.lpParameters;
    request.lpDirectory = info.lpDirectory;
    request.nShow = info.nShow;
    ::SetLastError(ERROR_SUCCESS);
    const bool ok = ::ShellExecuteExA(&request) != FALSE;
    // On failure hInstApp holds the shell's own error number, as ShellExecuteA returns it.
    setError(ec, ok ? std::error_code()
                    : shellError(static_cast<unsigned long>(reinterpret_cast<INT_PTR>(request.hInstApp))));
    return ok;
}

std::optional<std::string> SHBrowseForFolderA(HWND owner, std::string_view title, DWORD flags,
                                              std::string_view initialFolder)
{
    ::IMalloc* allocator = nullptr;
    if (FAILED(::SHGetMalloc(&allocator)) || allocator == nullptr) {
        return std::nullopt;
    }
    // Every block the shell hands over, and the allocator itself, go back to it, in the reverse order.
    const auto release = [](::IMalloc* shell) { shell->Release(); };
    const std::unique_ptr<::IMalloc, decltype(release)> shellAllocator(allocator, release);
    const auto freeBlock = [allocator](void* block) { allocator->Free(block); };
    const std::unique_ptr<char, decltype(freeBlock)> displayName(static_cast<char*>(allocator->Alloc(MAX_PATH)),
                                                                 freeBlock);
    if (!displayName) {
        return std::nullopt;
    }
    const std::string caption(title);
    const std::string initial(initialFolder);
    ::BROWSEINFOA info{};
    info.hwndOwner = nativeWindow(owner);
    info.pidlRoot = nullptr;
    info.pszDisplayName = displayName.get();
    info.lpszTitle = caption.c_str();
    info.ulFlags = flags;
    if (!initial.empty()) {
        info.lpfn = &selectInitialFolder;
        info.lParam = reinterpret_cast<LPARAM>(initial.c_str());
    }
    const std::unique_ptr<std::remove_pointer_t<LPITEMIDLIST>, decltype(freeBlock)> chosen(::SHBrowseForFolderA(&info),
                                                                                           freeBlock);
    if (!chosen || ::SHGetPathFromIDListA(chosen.get(), displayName.get()) == FALSE) {
        return std::nullopt;
    }
    return std::string(displayName.get());
}

DWORD SetErrorMode(DWORD mode)
{
    return ::SetErrorMode(mode);
}

ComApartment::ComApartment() : m_initialised(SUCCEEDED(::CoInitialize(nullptr))) {}

ComApartment::~ComApartment()
{
    if (m_initialised) {
        ::CoUninitialize();
    }
}

} // namespace tervane::platform
