// SPDX-License-Identifier: MIT
#pragma once
// The shell's services a native Windows window relies on, in Win32's shape: opening a link or a document, an
// entry's property sheet, the folder browser, the process error mode and COM for the calling thread. Only the
// Windows backend has them: on Linux the Qt window asks the desktop itself (QDesktopServices, the file
// manager over D-Bus, QFileDialog). Main thread only, with COM initialised on it (ComApartment).

#include "platform/Win32Types.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace tervane::platform {

/// A window of the user-interface layer, as the shell takes it for an owner; opaque here. 0 for none.
using HWND = std::uintptr_t;

// ShellExecuteA, SHELLEXECUTEINFOA::nShow
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_SHOW = 5;

// SHELLEXECUTEINFOA::fMask
inline constexpr DWORD SEE_MASK_INVOKEIDLIST = 0x0000000C;

// SHBrowseForFolderA
inline constexpr DWORD BIF_RETURNONLYFSDIRS = 0x0001;

// SetErrorMode
inline constexpr DWORD SEM_FAILCRITICALERRORS = 0x0001;

/// Asks the shell to carry out `operation` ("Open") on `file` (a link, a document, a program) with no
/// parameters and no working directory. The shell hands it to the handler of its kind and returns; false (and
/// sets ec) when it could not, for an empty name, a scheme without a handler or a missing file.
bool ShellExecuteA(HWND window, std::string_view operation, std::string_view file, int showCommand,
                   std::error_code* ec = nullptr);

/// What ShellExecuteExA is asked to do: the fields of Win32's record that are given here. The rest (the
/// item list, the class, the hot key, the icon) stay zero, and cbSize is filled in by the call.
struct SHELLEXECUTEINFOA
{
    DWORD fMask = 0; ///< SEE_MASK_*
    HWND hwnd = 0;   ///< the owner of whatever the shell shows
    const char* lpVerb = nullptr;
    const char* lpFile = nullptr;
    const char* lpParameters = nullptr;
    const char* lpDirectory = nullptr;
    int nShow = 0; ///< SW_*
};

/// Carries out `info`, as ShellExecuteExA does: with SEE_MASK_INVOKEIDLIST and the verb "properties", the
/// entry's property sheet (the shell's own window, which nothing here tracks). False (and sets ec) when the
/// shell refused; unless the mask says otherwise, it has then told the user why itself.
bool ShellExecuteExA(const SHELLEXECUTEINFOA& info, std::error_code* ec = nullptr);

/// The shell's folder browser, modal, owned by the top-level window `owner`, headed `title`, its tree starting
/// at the desktop, with `flags` (BIF_*) and a display-name buffer of MAX_PATH characters. Unless
/// `initialFolder` is empty, the browser's callback selects it when the browser has opened (BFFM_INITIALIZED,
/// then BFFM_SETSELECTIONA). Returns the chosen folder's file-system path (SHGetPathFromIDListA), or nothing
/// when the browser was cancelled, the choice has no such path or the shell's allocator is unavailable.
std::optional<std::string> SHBrowseForFolderA(HWND owner, std::string_view title, DWORD flags,
                                              std::string_view initialFolder);

/// Sets which errors the system reports with boxes of its own for this process (SEM_*); returns the mode
/// that was in force before.
DWORD SetErrorMode(DWORD mode);

/// COM for the calling thread, as a single-threaded apartment (CoInitialize), for the object's lifetime; it
/// is uninitialised again (CoUninitialize) only when its initialisation succeeded. The thread that made it
/// destroys it.
class ComApartment
{
public:
    ComApartment();
    ~ComApartment();
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;
    ComApartment(ComApartment&&) = delete;
    ComApartment& operator=(ComApartment&&) = delete;

    /// Whether COM is initialised on this thread by this object (also when it already was).
    [[nodiscard]] bool initialised() const noexcept { return m_initialised; }

private:
    bool m_initialised;
};

} // namespace tervane::platform
