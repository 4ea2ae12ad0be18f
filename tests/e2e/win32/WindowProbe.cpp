// SPDX-License-Identifier: MIT
// Reads and drives the native window from outside, through its own controls, as the end-to-end script
// asks: the caption, the list view's rows and the status bar's text (read with the controls' messages into
// memory lent in the window's process), the menu commands (as a click sends them), message boxes and the
// folder browser. Each wait polls the condition until it holds or the deadline passes; then it says what
// it saw instead and fails.
//
//   probe wait-caption TEXT          the main window exists with this caption
//   probe command NAME               runs a menu command as its click does (set-directory, clear-log, exit)
//   probe box-text CAPTION           waits for a message box and prints its text
//   probe box-press CAPTION ok|yes|no
//   probe browse-select PATH         waits for the folder browser and selects PATH in it
//   probe browse-ok
//   probe save-as PATH               waits for the save dialog, enters PATH and confirms
//   probe about-text                 waits for the About box and prints its caption and texts, one a line
//   probe about-ok                   presses the About box's OK button
//   probe wait-popup                 waits until a menu is open
//   probe rows                       prints every row, cells separated by tabs
//   probe wait-row COLUMN=TEXT...    waits for a row with these cells (column numbers) and prints it
//   probe wait-count N               waits until the list holds N rows
//   probe wait-status TEXT           waits until the status bar's first panel reads TEXT
//   probe wait-gone                  waits until the main window has gone
//   probe no-window                  succeeds when there is no main window now

#include "win32/CommandIds.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// Before the system headers that build on it.
#include <windows.h>
// The controls and the folder browser.
#include <commctrl.h>
#include <shlobj.h>

namespace {

using namespace tervane::win32;

constexpr auto kDeadline = std::chrono::seconds(60);
constexpr int kColumns = 7;

// Polls `condition` until it holds; false when the deadline passed first.
bool waitFor(const std::function<bool()>& condition)
{
    const auto end = std::chrono::steady_clock::now() + kDeadline;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

std::string windowText(HWND window)
{
    char text[1024] = {};
    GetWindowTextA(window, text, sizeof text);
    return text;
}

HWND mainWindow()
{
    return FindWindowA(kMainWindowClass, nullptr);
}

// Memory in the window's process, where the controls write what they are asked for.
class RemoteBuffer
{
public:
    explicit RemoteBuffer(HWND window)
    {
        DWORD pid = 0;
        GetWindowThreadProcessId(window, &pid);
        m_process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
        if (m_process != nullptr) {
            m_address = VirtualAllocEx(m_process, nullptr, kSize, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
        }
    }
    ~RemoteBuffer()
    {
        if (m_address != nullptr) {
            VirtualFreeEx(m_process, m_address, 0, MEM_RELEASE);
        }
        if (m_process != nullptr) {
            CloseHandle(m_process);
        }
    }
    RemoteBuffer(const RemoteBuffer&) = delete;
    RemoteBuffer& operator=(const RemoteBuffer&) = delete;

    [[nodiscard]] bool valid() const { return m_address != nullptr; }
    [[nodiscard]] char* at(std::size_t offset) const { return static_cast<char*>(m_address) + offset; }
    void write(std::size_t offset, const void* bytes, std::size_t size) const
    {
        WriteProcessMemory(m_process, at(offset), bytes, size, nullptr);
    }
    [[nodiscard]] std::string readString(std::size_t offset) const
    {
        std::vector<char> bytes(kSize - offset + 1, '\0');
        ReadProcessMemory(m_process, at(offset), bytes.data(), kSize - offset, nullptr);
        return bytes.data();
    }

    static constexpr std::size_t kSize = 8192;
    static constexpr std::size_t kTextOffset = 512;

private:
    HANDLE m_process = nullptr;
    void* m_address = nullptr;
};

HWND listOf(HWND main)
{
    return GetDlgItem(main, kIdList);
}

std::vector<std::vector<std::string>> readRows(HWND main)
{
    std::vector<std::vector<std::string>> rows;
    const HWND list = listOf(main);
    RemoteBuffer remote(list);
    if (list == nullptr || !remote.valid()) {
        return rows;
    }
    const int count = static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
    for (int row = 0; row < count; ++row) {
        std::vector<std::string> cells;
        for (int column = 0; column < kColumns; ++column) {
            LVITEMA item{};
            item.mask = LVIF_TEXT;
            item.iItem = row;
            item.iSubItem = column;
            item.pszText = remote.at(RemoteBuffer::kTextOffset);
            item.cchTextMax = static_cast<int>(RemoteBuffer::kSize - RemoteBuffer::kTextOffset);
            remote.write(0, &item, sizeof item);
            const char nothing = '\0';
            remote.write(RemoteBuffer::kTextOffset, &nothing, 1);
            SendMessageA(list, LVM_GETITEMTEXTA, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(remote.at(0)));
            cells.push_back(remote.readString(RemoteBuffer::kTextOffset));
        }
        rows.push_back(std::move(cells));
    }
    return rows;
}

std::string statusText(HWND main)
{
    const HWND bar = GetDlgItem(main, kIdStatusBar);
    RemoteBuffer remote(bar);
    if (bar == nullptr || !remote.valid()) {
        return {};
    }
    const char nothing = '\0';
    remote.write(0, &nothing, 1);
    SendMessageA(bar, SB_GETTEXTA, 0, reinterpret_cast<LPARAM>(remote.at(0)));
    return remote.readString(0);
}

void printRow(const std::vector<std::string>& cells)
{
    std::string line;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        line += (i == 0 ? "" : "\t") + cells[i];
    }
    std::printf("%s\n", line.c_str());
}

// A dialog of this process's session with `caption` (any caption when empty) holding a child of
// `childClass` (any when empty).
HWND findDialog(const std::string& caption, const char* childClass)
{
    struct Search
    {
        const std::string* caption;
        const char* childClass;
        HWND found;
    } search{&caption, childClass, nullptr};
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            auto& s = *reinterpret_cast<Search*>(data);
            char cls[64] = {};
            GetClassNameA(window, cls, sizeof cls);
            if (std::strcmp(cls, "#32770") != 0 || IsWindowVisible(window) == FALSE) {
                return TRUE;
            }
            if (!s.caption->empty() && windowText(window) != *s.caption) {
                return TRUE;
            }
            if (s.childClass != nullptr && FindWindowExA(window, nullptr, s.childClass, nullptr) == nullptr) {
                return TRUE;
            }
            s.found = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

std::string boxText(HWND box)
{
    // The message is the box's longest static text; the icon is a static without text.
    std::string longest;
    for (HWND child = FindWindowExA(box, nullptr, "Static", nullptr); child != nullptr;
         child = FindWindowExA(box, child, "Static", nullptr)) {
        const std::string text = windowText(child);
        if (text.size() > longest.size()) {
            longest = text;
        }
    }
    return longest;
}

// Presses the dialog's button until the dialog has gone: a box that is still being set up when the first
// press arrives may not take it.
bool pressUntilGone(HWND dialog, int id)
{
    const auto end = std::chrono::steady_clock::now() + kDeadline;
    while (IsWindow(dialog) != FALSE) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
        for (int i = 0; i < 20 && IsWindow(dialog) != FALSE; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    return true;
}

int fail(const std::string& what)
{
    std::fprintf(stderr, "probe: %s\n", what.c_str());
    return 1;
}

int run(const std::vector<std::string>& args)
{
    if (args.empty()) {
        return fail("no command");
    }
    const std::string& command = args[0];
    const auto arg = [&](std::size_t i) { return i < args.size() ? args[i] : std::string(); };

    if (command == "wait-caption") {
        std::string seen;
        const bool ok = waitFor([&] {
            const HWND main = mainWindow();
            seen = main == nullptr ? "(no window)" : windowText(main);
            return main != nullptr && IsWindowVisible(main) != FALSE && seen == arg(1);
        });
        return ok ? 0 : fail("caption is \"" + seen + "\", not \"" + arg(1) + "\"");
    }
    if (command == "command") {
        const HWND main = mainWindow();
        if (main == nullptr) {
            return fail("no main window");
        }
        const std::pair<const char*, unsigned> commands[] = {{"set-directory", kCmdSetDirectory},
                                                             {"clear-log", kCmdClearLog},
                                                             {"save-log", kCmdSaveLog},
                                                             {"exit", kCmdExit},
                                                             {"active", kCmdActive},
                                                             {"about", kCmdAbout}};
        for (const auto& [name, id] : commands) {
            if (arg(1) == name) {
                PostMessageA(main, WM_COMMAND, MAKEWPARAM(id, 0), 0);
                return 0;
            }
        }
        return fail("unknown menu command " + arg(1));
    }
    if (command == "box-text" || command == "box-press") {
        HWND box = nullptr;
        if (!waitFor([&] { return (box = findDialog(arg(1), nullptr)) != nullptr; })) {
            return fail("no box \"" + arg(1) + "\"");
        }
        if (command == "box-text") {
            std::printf("%s\n", boxText(box).c_str());
            return 0;
        }
        const std::string button = arg(2);
        const int id = button == "yes" ? IDYES : button == "no" ? IDNO : IDOK;
        return pressUntilGone(box, id) ? 0 : fail("the box \"" + arg(1) + "\" stays open");
    }
    if (command == "browse-select" || command == "browse-ok") {
        HWND browser = nullptr;
        if (!waitFor([&] { return (browser = findDialog({}, WC_TREEVIEWA)) != nullptr; })) {
            return fail("no folder browser");
        }
        if (command == "browse-ok") {
            return pressUntilGone(browser, IDOK) ? 0 : fail("the folder browser stays open");
        }
        RemoteBuffer remote(browser);
        const std::string path = arg(1);
        remote.write(0, path.c_str(), path.size() + 1);
        SendMessageA(browser, BFFM_SETSELECTIONA, TRUE, reinterpret_cast<LPARAM>(remote.at(0)));
        return 0;
    }
    if (command == "save-as") {
        HWND dialog = nullptr;
        if (!waitFor([&] { return (dialog = findDialog("Save log as", nullptr)) != nullptr; })) {
            return fail("no save dialog");
        }
        // The file name box is the dialog's one edit, wherever it is nested.
        HWND name = nullptr;
        EnumChildWindows(
            dialog,
            [](HWND child, LPARAM found) -> BOOL {
                char cls[16] = {};
                GetClassNameA(child, cls, sizeof cls);
                if (_stricmp(cls, "Edit") != 0 || IsWindowVisible(child) == FALSE) {
                    return TRUE;
                }
                *reinterpret_cast<HWND*>(found) = child;
                return FALSE;
            },
            reinterpret_cast<LPARAM>(&name));
        if (name == nullptr) {
            return fail("the save dialog has no file name box");
        }
        SendMessageA(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(arg(1).c_str()));
        return pressUntilGone(dialog, IDOK) ? 0 : fail("the save dialog stays open");
    }
    if (command == "about-text" || command == "about-ok") {
        HWND about = nullptr;
        if (!waitFor([&] {
                about = FindWindowA(kAboutWindowClass, nullptr);
                return about != nullptr && IsWindowVisible(about) != FALSE;
            })) {
            return fail("no About box");
        }
        if (command == "about-ok") {
            // The box is hidden when its loop ends and destroyed by the command that showed it.
            PostMessageA(about, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
            return waitFor([&] { return IsWindow(about) == FALSE; }) ? 0 : fail("the About box stays open");
        }
        std::printf("%s\n", windowText(about).c_str());
        for (HWND child = FindWindowExA(about, nullptr, "Static", nullptr); child != nullptr;
             child = FindWindowExA(about, child, "Static", nullptr)) {
            if (const std::string text = windowText(child); !text.empty()) {
                std::printf("%s\n", text.c_str());
            }
        }
        return 0;
    }
    if (command == "wait-popup") {
        return waitFor([] {
            const HWND popup = FindWindowA("#32768", nullptr);
            return popup != nullptr && IsWindowVisible(popup) != FALSE;
        })
                   ? 0
                   : fail("no menu opened");
    }
    if (command == "rows") {
        for (const auto& row : readRows(mainWindow())) {
            printRow(row);
        }
        return 0;
    }
    if (command == "wait-row") {
        std::vector<std::pair<int, std::string>> wanted;
        for (std::size_t i = 1; i < args.size(); ++i) {
            const std::size_t eq = args[i].find('=');
            wanted.emplace_back(std::atoi(args[i].substr(0, eq).c_str()), args[i].substr(eq + 1));
        }
        std::vector<std::string> match;
        const bool ok = waitFor([&] {
            for (const auto& row : readRows(mainWindow())) {
                bool all = true;
                for (const auto& [column, text] : wanted) {
                    all = all && column < kColumns && row[static_cast<std::size_t>(column)] == text;
                }
                if (all) {
                    match = row;
                    return true;
                }
            }
            return false;
        });
        if (!ok) {
            for (const auto& row : readRows(mainWindow())) {
                printRow(row);
            }
            return fail("no such row among those above");
        }
        printRow(match);
        return 0;
    }
    if (command == "wait-count") {
        long count = -1;
        const bool ok = waitFor([&] {
            const HWND list = listOf(mainWindow());
            count = list == nullptr ? -1 : static_cast<long>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
            return count == std::atol(arg(1).c_str());
        });
        return ok ? 0 : fail("the list holds " + std::to_string(count) + " rows");
    }
    if (command == "wait-status") {
        std::string seen;
        const bool ok = waitFor([&] { return (seen = statusText(mainWindow())) == arg(1); });
        return ok ? 0 : fail("the status bar reads \"" + seen + "\"");
    }
    if (command == "status") {
        std::printf("%s\n", statusText(mainWindow()).c_str());
        return 0;
    }
    if (command == "no-window") {
        return mainWindow() == nullptr ? 0 : fail("there is a main window");
    }
    if (command == "wait-gone") {
        return waitFor([] { return mainWindow() == nullptr; }) ? 0 : fail("the main window is still there");
    }
    return fail("unknown command " + command);
}

} // namespace

int main(int argc, char* argv[])
{
    std::vector<std::string> args(argv + 1, argv + argc);
    return run(args);
}
