// SPDX-License-Identifier: MIT
#include "win32/ShellServices.h"

#include "base/UtilFuncs.h"
#include "win32/Application.h"

#include <cstring>

// After every header of ours (see win32/Handles.h), and before the system headers that build on it.
#include <windows.h>
// The rest of the platform's headers.
#include <commdlg.h>
#include <shellapi.h>
#include <shlobj.h>

namespace tervane {

namespace {

bool namesDirectory(const std::string& path)
{
    if (path.empty()) {
        return false;
    }
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

int CALLBACK browseCallback(HWND window, UINT message, LPARAM /*lParam*/, LPARAM data)
{
    if (message == BFFM_INITIALIZED) {
        SendMessageA(window, BFFM_SETSELECTIONA, TRUE, data);
    }
    return 0;
}

BOOL CALLBACK disableWindow(HWND window, LPARAM list)
{
    if (IsWindowVisible(window) != FALSE && IsWindowEnabled(window) != FALSE) {
        EnableWindow(window, FALSE);
        reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
    }
    return TRUE;
}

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
    setLinkOpener([](std::string_view link) {
        const std::string target(link);
        ShellExecuteA(nullptr, "Open", target.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    });
}

std::optional<std::string> BrowseForFolder(std::string_view title, std::string_view initial)
{
    std::string start(initial);
    if (!namesDirectory(start)) {
        start.clear();
    }
    IMalloc* allocator = nullptr;
    if (FAILED(SHGetMalloc(&allocator)) || allocator == nullptr) {
        return std::nullopt;
    }
    auto* displayName = static_cast<char*>(allocator->Alloc(MAX_PATH));
    if (displayName == nullptr) {
        allocator->Release();
        return std::nullopt;
    }
    const std::string caption(title);
    BROWSEINFOA info{};
    info.hwndOwner = ApplicationWindow();
    info.pidlRoot = nullptr;
    info.pszDisplayName = displayName;
    info.lpszTitle = caption.c_str();
    info.ulFlags = BIF_RETURNONLYFSDIRS;
    if (!start.empty()) {
        info.lpfn = &browseCallback;
        info.lParam = reinterpret_cast<LPARAM>(start.c_str());
    }
    // A drive without a medium raises no system box while it is browsed.
    std::vector<HWND> disabled;
    EnumThreadWindows(GetCurrentThreadId(), &disableWindow, reinterpret_cast<LPARAM>(&disabled));
    const UINT previousMode = SetErrorMode(SEM_FAILCRITICALERRORS);
    LPITEMIDLIST chosen = SHBrowseForFolderA(&info);
    SetErrorMode(previousMode);
    for (HWND window : disabled) {
        EnableWindow(window, TRUE);
    }
    std::optional<std::string> result;
    if (chosen != nullptr) {
        if (SHGetPathFromIDListA(chosen, displayName) != FALSE) {
            result = std::string(displayName);
        }
        allocator->Free(chosen);
    }
    allocator->Free(displayName);
    allocator->Release();
    return result;
}

std::optional<SaveFileAnswer> AskSaveFileName(HWND owner, std::string_view title,
                                              const std::vector<std::string>& filters)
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
    SHELLEXECUTEINFOA info{};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_INVOKEIDLIST; // the shell reports its own failures
    info.hwnd = owner;
    info.lpVerb = "properties";
    info.lpFile = file.c_str();
    info.nShow = SW_SHOW;
    return ShellExecuteExA(&info) != FALSE;
}

void copyTextToClipboard(HWND owner, std::string_view text)
{
    if (OpenClipboard(owner) == FALSE) {
        return;
    }
    EmptyClipboard();
    if (HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1)) {
        auto* bytes = static_cast<char*>(GlobalLock(memory));
        std::memcpy(bytes, text.data(), text.size());
        bytes[text.size()] = '\0';
        GlobalUnlock(memory);
        if (SetClipboardData(CF_TEXT, memory) == nullptr) {
            GlobalFree(memory);
        }
    }
    CloseClipboard();
}

} // namespace tervane
