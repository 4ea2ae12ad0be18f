// SPDX-License-Identifier: MIT
#include "win32/ShellServices.h"

#include "base/UtilFuncs.h"
#include "platform/Platform.h"
#include "platform/Shell.h"
#include "platform/WindowKernel.h"
#include "win32/Application.h"

#include <cstdint>
#include <cstring>

namespace tervane {

namespace {

// The shell's values, taken before <windows.h> defines some of the same names as macros.
constexpr int kShowNormal = platform::SW_SHOWNORMAL;
constexpr int kShow = platform::SW_SHOW;
constexpr platform::DWORD kInvokeItemList = platform::SEE_MASK_INVOKEIDLIST;
constexpr platform::DWORD kFileSystemFoldersOnly = platform::BIF_RETURNONLYFSDIRS;
constexpr platform::DWORD kFailCriticalErrors = platform::SEM_FAILCRITICALERRORS;

} // namespace

} // namespace tervane

// After every header of ours (see win32/Handles.h), and before the system headers that build on it.
#include <windows.h>
// The rest of the platform's user-interface headers; the shell's calls are the platform layer's.
#include <commdlg.h>

namespace tervane {

namespace {

platform::HWND shellOwner(HWND window)
{
    return reinterpret_cast<platform::HWND>(window);
}

bool namesDirectory(std::string_view path)
{
    if (path.empty()) {
        return false;
    }
    const platform::DWORD attributes = platform::GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

BOOL CALLBACK disableWindow(HWND window, LPARAM list)
{
    if (IsWindowVisible(window) != FALSE && IsWindowEnabled(window) != FALSE) {
        EnableWindow(window, FALSE);
        asPointer<std::vector<HWND>*>(list)->push_back(window);
    }
    return TRUE;
}

/// For the folder browser's lifetime: every other top-level window of the thread disabled, as the browser's
/// owner is the hidden window rather than any of them, and no system box for a drive without a medium.
class BrowserModality
{
public:
    BrowserModality() : m_previousMode(platform::SetErrorMode(kFailCriticalErrors))
    {
        EnumThreadWindows(platform::GetCurrentThreadId(), &disableWindow, reinterpret_cast<LPARAM>(&m_disabled));
    }
    ~BrowserModality()
    {
        platform::SetErrorMode(m_previousMode);
        for (HWND window : m_disabled) {
            EnableWindow(window, TRUE);
        }
    }
    BrowserModality(const BrowserModality&) = delete;
    BrowserModality& operator=(const BrowserModality&) = delete;
    BrowserModality(BrowserModality&&) = delete;
    BrowserModality& operator=(BrowserModality&&) = delete;

private:
    platform::DWORD m_previousMode;
    std::vector<HWND> m_disabled;
};

} // namespace

void installShellServices()
{
    setCursorSink({[] { SetCursor(LoadCursorA(nullptr, IDC_WAIT)); },
                   [] {
                       // Each window's own cursor again, at the next mouse move or now.
                       POINT at;
                       GetCursorPos(&at);
                       SetCursorPos(at.x, at.y);
                   }});
    // The result is not examined: a link the shell cannot open leaves OpenLink's caller carrying on.
    setLinkOpener([](std::string_view link) { platform::ShellExecuteA(0, "Open", link, kShowNormal); });
}

std::optional<std::string> runFolderBrowser(std::string_view title, std::string_view initial)
{
    const std::string_view start = namesDirectory(initial) ? initial : std::string_view();
    const BrowserModality modality;
    return platform::SHBrowseForFolderA(shellOwner(applicationWindow()), title, kFileSystemFoldersOnly, start);
}

std::optional<SaveFileAnswer> runSaveDialog(HWND owner, std::string_view title, const std::vector<std::string>& filters)
{
    // "Description (*.ext)" becomes the dialog's pair "Description (*.ext)\0*.ext\0".
    std::string spec;
    std::string defaultExtension;
    for (const std::string& filter : filters) {
        const std::size_t open = filter.rfind('(');
        const std::size_t close = filter.rfind(')');
        std::string pattern = open != std::string::npos && close != std::string::npos && close > open
                                  ? filter.substr(open + 1, close - open - 1)
                                  : std::string("*.*");
        for (char& c : pattern) {
            if (c == ' ') {
                c = ';';
            }
        }
        if (defaultExtension.empty() && pattern.size() > 2 && pattern.compare(0, 2, "*.") == 0) {
            defaultExtension =
                pattern.substr(2, pattern.find(';') == std::string::npos ? std::string::npos : pattern.find(';') - 2);
        }
        spec += filter;
        spec += '\0';
        spec += pattern;
        spec += '\0';
    }
    spec += '\0';
    std::string fileName(MAX_PATH * 4, '\0');
    const std::string caption(title);
    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner;
    ofn.lpstrFilter = spec.c_str();
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = fileName.data();
    ofn.nMaxFile = static_cast<DWORD>(fileName.size());
    ofn.lpstrTitle = caption.c_str();
    ofn.lpstrDefExt = defaultExtension.empty() ? nullptr : defaultExtension.c_str();
    ofn.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
    if (GetSaveFileNameA(&ofn) == FALSE) {
        return std::nullopt;
    }
    return SaveFileAnswer{std::string(fileName.c_str()), ofn.nFilterIndex == 0 ? 0 : ofn.nFilterIndex - 1};
}

bool ShowFileProperties(HWND owner, std::string_view fileName)
{
    const std::string file(fileName);
    platform::SHELLEXECUTEINFOA info;
    info.fMask = kInvokeItemList; // without SEE_MASK_FLAG_NO_UI: the shell reports its own failures
    info.hwnd = shellOwner(owner);
    info.lpVerb = "properties";
    info.lpFile = file.c_str();
    info.nShow = kShow;
    return platform::ShellExecuteExA(info);
}

void copyTextToClipboard(HWND owner, std::string_view text)
{
    if (OpenClipboard(owner) == FALSE) {
        return;
    }
    EmptyClipboard();
    if (const platform::HGLOBAL memory = platform::GlobalAlloc(GMEM_MOVEABLE, text.size() + 1)) {
        if (auto* bytes = static_cast<char*>(platform::GlobalLock(memory))) {
            std::memcpy(bytes, text.data(), text.size());
            bytes[text.size()] = '\0';
            platform::GlobalUnlock(memory);
        }
        // The clipboard owns the block once it takes it.
        if (SetClipboardData(CF_TEXT, asPointer<HANDLE>(memory)) == nullptr) {
            platform::GlobalFree(memory);
        }
    }
    CloseClipboard();
}

} // namespace tervane
