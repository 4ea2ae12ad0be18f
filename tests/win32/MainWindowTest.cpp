// SPDX-License-Identifier: MIT
// The native window in this process, read back with the platform's own calls: the menus' captions with
// their access keys and check marks, the context menu, the list view, the legend and the status bar, over
// a real watch on a scratch folder of the prefix. Wine keeps menus in the process that owns them, so only a
// test inside it can read them. The test thread is the window's main thread and pumps its messages.

#include "log/Schema.h"
#include "present/AccessKeys.h"
#include "present/Branding.h"
#include "tests/support/TempDir.h"
#include "tests/support/Wait.h"
#include "watch/TThread.h"
#include "win32/Application.h"
#include "win32/CommandIds.h"
#include "win32/Main.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <iterator>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

// After every header of ours (see win32/Handles.h), and before the system headers that build on it.
#include <windows.h>
// The rest of the platform's headers.
#include <commctrl.h>

namespace tervane {
namespace {

namespace fs = std::filesystem;
using namespace win32;

// ---------------------------------------------------------------------------------------------------------
// The program's start-up, once per process: its branding file and icon copied into a folder of their own
// as they lie beside the program, the title and icon read from them, COM, the common controls and the
// hand-off waker. The workers are joined before the process ends, as the program's are.

/// Where the program's branding file lies for this run.
std::string& brandingFile()
{
    static std::string file;
    return file;
}

class ProgramEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        m_folder = std::make_unique<test::TempDir>();
        brandingFile() = (m_folder->path() / "zezeruda.dll").string();
        const std::string icon = (m_folder->path() / "icon.ico").string();
        fs::copy_file(TERVANE_BUILT_BRANDING_FILE, brandingFile());
        fs::copy_file(TERVANE_BUILT_ICON_FILE, icon);
        SetApplicationTitle(ReadBrandingTitle(brandingFile()));
        loadApplicationIcon(icon);
        m_com = std::make_unique<ComApartment>();
        initCommonControls();
        InstallHandOffWaker();
    }
    void TearDown() override
    {
        RemoveHandOffWaker();
        WaitForThreads();
        m_com.reset();
        m_folder.reset();
    }

private:
    std::unique_ptr<test::TempDir> m_folder;
    std::unique_ptr<ComApartment> m_com;
};

[[maybe_unused]] const auto* const kProgram = ::testing::AddGlobalTestEnvironment(new ProgramEnvironment);

/// Dispatches what the thread's queue holds, as the message loop does. The quit message a destroyed
/// window posts ends nothing here: the next test's window lives on the same thread.
void pumpMessages()
{
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE) != FALSE) {
        if (msg.message == WM_QUIT) {
            continue;
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

/// Pumps until `done` holds, sleeping only until the next message (the watch's hand-offs arrive as messages).
bool pumpUntil(const std::function<bool()>& done)
{
    return test::waitUntil(done, [] {
        pumpMessages();
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    });
}

// ---------------------------------------------------------------------------------------------------------
// Menus as the platform holds them

struct MenuEntry
{
    std::string text; ///< "-" for a separator
    UINT state = 0;

    [[nodiscard]] bool checked() const { return (state & MFS_CHECKED) != 0; }
    [[nodiscard]] bool enabled() const { return (state & MFS_DISABLED) == 0; }
};

std::vector<MenuEntry> readMenu(HMENU menu)
{
    std::vector<MenuEntry> entries;
    const int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        std::string text(256, '\0');
        MENUITEMINFOA info{};
        info.cbSize = sizeof info;
        info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_STRING;
        info.dwTypeData = text.data();
        info.cch = static_cast<UINT>(text.size());
        if (GetMenuItemInfoA(menu, static_cast<UINT>(i), TRUE, &info) == FALSE) {
            ADD_FAILURE() << "item " << i << " of the menu cannot be read";
            continue;
        }
        MenuEntry entry;
        entry.text = (info.fType & MFT_SEPARATOR) != 0 ? std::string("-") : std::string(text.c_str());
        entry.state = info.fState;
        entries.push_back(entry);
    }
    return entries;
}

/// The submenu reached from the window's menu bar through the item positions of `path`.
HMENU menuAt(HWND window, const std::vector<int>& path)
{
    HMENU menu = GetMenu(window);
    for (const int position : path) {
        menu = menu == nullptr ? nullptr : GetSubMenu(menu, position);
    }
    return menu;
}

/// The captions a menu built from `plain` shows: access keys as the automatic rule assigns them among the
/// menu's own items, with each shortcut (after a tab) left out of the choice and kept after the caption.
std::vector<std::string> keyedCaptions(const std::vector<std::string>& plain)
{
    std::vector<std::string> bare;
    for (const std::string& caption : plain) {
        bare.push_back(caption.substr(0, caption.find('\t')));
    }
    std::vector<std::string> keyed = withAccessKeys(bare);
    for (std::size_t i = 0; i < plain.size(); ++i) {
        const std::size_t tab = plain[i].find('\t');
        if (tab != std::string::npos) {
            keyed[i] += plain[i].substr(tab);
        }
    }
    return keyed;
}

std::vector<std::string> texts(const std::vector<MenuEntry>& entries)
{
    std::vector<std::string> result;
    for (const MenuEntry& entry : entries) {
        result.push_back(entry.text);
    }
    return result;
}

/// The context menu as its owner sees it when it opens (after the window has prepared it), closed again as
/// soon as its loop waits for the user.
struct OpenedPopup
{
    bool opened = false;
    std::vector<MenuEntry> entries;
};

OpenedPopup* g_popup = nullptr;
WNDPROC g_windowProc = nullptr;

LRESULT CALLBACK watchPopups(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITMENUPOPUP && g_popup != nullptr) {
        g_popup->opened = true;
        g_popup->entries = readMenu(reinterpret_cast<HMENU>(wParam));
    } else if (message == WM_ENTERIDLE && wParam == MSGF_MENU) {
        EndMenu();
    }
    return CallWindowProcA(g_windowProc, window, message, wParam, lParam);
}

/// Asks the list for its context menu as the keyboard's menu key does, and reads the menu that opens.
OpenedPopup openContextMenu(HWND window, HWND list)
{
    OpenedPopup popup;
    g_popup = &popup;
    g_windowProc =
        reinterpret_cast<WNDPROC>(SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&watchPopups)));
    SendMessageA(window, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(list), -1);
    SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_windowProc));
    g_popup = nullptr;
    return popup;
}

// ---------------------------------------------------------------------------------------------------------
// The list and the screen

std::string cellText(HWND list, int row, LogColumn column)
{
    std::string text(512, '\0');
    ListView_GetItemText(list, row, static_cast<int>(column), text.data(), static_cast<int>(text.size()));
    return text.c_str();
}

/// The row the list shows with this action and name, or -1.
int findRow(HWND list, std::string_view action, std::string_view name)
{
    const int count = ListView_GetItemCount(list);
    for (int row = 0; row < count; ++row) {
        if (cellText(list, row, LogColumn::Action) == action && cellText(list, row, LogColumn::Name) == name) {
            return row;
        }
    }
    return -1;
}

COLORREF colourOf(EntryKind kind)
{
    const Rgb c = kindSchema(kind).colour;
    return RGB(c.red, c.green, c.blue);
}

/// Every colour the window shows inside `r` (client coordinates), read from the screen.
std::set<COLORREF> coloursIn(HWND window, const RECT& r)
{
    std::set<COLORREF> colours;
    HDC dc = GetDC(window);
    for (LONG y = r.top; y < r.bottom; ++y) {
        for (LONG x = r.left; x < r.right; ++x) {
            colours.insert(GetPixel(dc, x, y));
        }
    }
    ReleaseDC(window, dc);
    return colours;
}

std::string className(HWND window)
{
    std::string name(256, '\0');
    GetClassNameA(window, name.data(), static_cast<int>(name.size()));
    return name.c_str();
}

std::string windowText(HWND window)
{
    std::string text(256, '\0');
    GetWindowTextA(window, text.data(), static_cast<int>(text.size()));
    return text.c_str();
}

/// The rows of a folder, a file, and a file made and removed again.
struct Rows
{
    int folder;
    int file;
    int removed;
};

/// Answers every message box the thread shows while it lives, as a user pressing OK would, and keeps what
/// each one said.
class BoxAnswerer
{
public:
    struct Box
    {
        std::string caption;
        std::string text;
    };

    BoxAnswerer() : m_hook(SetWindowsHookExA(WH_CBT, &onWindowEvent, nullptr, GetCurrentThreadId()))
    {
        s_current = this;
    }
    ~BoxAnswerer()
    {
        UnhookWindowsHookEx(m_hook);
        s_current = nullptr;
    }
    BoxAnswerer(const BoxAnswerer&) = delete;
    BoxAnswerer& operator=(const BoxAnswerer&) = delete;

    [[nodiscard]] const std::vector<Box>& boxes() const { return m_boxes; }

private:
    static LRESULT CALLBACK onWindowEvent(int code, WPARAM wParam, LPARAM lParam)
    {
        const auto window = reinterpret_cast<HWND>(wParam);
        // A message box is a dialog whose text is the static control 0xFFFF; it is filled in before the box
        // is first activated.
        if (code == HCBT_ACTIVATE && className(window) == "#32770" && s_current != nullptr) {
            std::string text(1024, '\0');
            GetDlgItemTextA(window, 0xFFFF, text.data(), static_cast<int>(text.size()));
            s_current->m_boxes.push_back({windowText(window), text.c_str()});
            PostMessageA(window, WM_COMMAND, IDOK, 0);
        }
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }

    static BoxAnswerer* s_current;
    HHOOK m_hook;
    std::vector<Box> m_boxes;
};

BoxAnswerer* BoxAnswerer::s_current = nullptr;

// ---------------------------------------------------------------------------------------------------------
// The fixture: the program's main window on a scratch folder, its first idle refresh done.

class NativeWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_dir = std::make_unique<test::TempDir>();
        m_window = std::make_unique<Twnd_rv_Main>(hooks());
        ASSERT_NE(handle(), nullptr);
        idle();
    }
    void TearDown() override
    {
        m_window.reset();
        pumpMessages();
        m_dir.reset();
    }

    /// The program's own, but for the scratch folder it watches and the branding file it reads.
    Twnd_rv_Main::Hooks hooks() const
    {
        Twnd_rv_Main::Hooks result;
        result.directory = m_dir->str();
        result.brandingFile = brandingFile();
        return result;
    }
    Twnd_rv_Main& window() { return *m_window; }
    HWND handle() { return m_window->handle(); }
    HWND list() { return GetDlgItem(handle(), kIdList); }
    HWND statusBar() { return GetDlgItem(handle(), kIdStatusBar); }

    /// On screen, painted. Only where a test reads the screen: under Wine with no window manager, a window
    /// that was shown takes two seconds to go.
    void showOnScreen()
    {
        ShowWindow(handle(), SW_SHOW);
        UpdateWindow(handle());
    }
    /// What the message loop does each time the queue runs empty.
    void idle()
    {
        pumpMessages();
        window().ApplicationEventsIdle();
    }
    /// A click on a menu item, as the menu sends it.
    void click(UINT id)
    {
        SendMessageA(handle(), WM_COMMAND, MAKEWPARAM(id, 0), 0);
        idle();
    }

    /// Waits for the row the change makes; its index, or -1.
    int waitForRow(std::string_view action, std::string_view name)
    {
        int row = -1;
        pumpUntil([&] { return (row = findRow(list(), action, name)) >= 0; });
        return row;
    }
    Rows makeRowsOfEveryKind()
    {
        fs::create_directory(m_dir->path() / "sub");
        EXPECT_GE(waitForRow("Add", "sub"), 0);
        m_dir->write("file.txt");
        EXPECT_GE(waitForRow("Add", "file.txt"), 0);
        m_dir->write("gone.txt");
        EXPECT_GE(waitForRow("Add", "gone.txt"), 0);
        fs::remove(m_dir->path() / "gone.txt");
        EXPECT_GE(waitForRow("Remove", "gone.txt"), 0);
        // Rows move down as newer ones arrive: asked once the log is still.
        return {findRow(list(), "Add", "sub"), findRow(list(), "Add", "file.txt"),
                findRow(list(), "Remove", "gone.txt")};
    }
    void select(int row)
    {
        ListView_SetItemState(list(), -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
        if (row >= 0) {
            ListView_SetItemState(list(), row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        }
    }

    std::unique_ptr<test::TempDir> m_dir;
    std::unique_ptr<Twnd_rv_Main> m_window;
};

// ---------------------------------------------------------------------------------------------------------
// Captions and access keys of every menu

struct MenuCase
{
    const char* name;
    std::vector<int> path; ///< item positions from the menu bar
    std::vector<std::string> captions;
    friend std::ostream& operator<<(std::ostream& os, const MenuCase& c) { return os << c.name; }
};

std::vector<std::string> actionCaptions()
{
    std::vector<std::string> captions;
    for (const ActionSchema& a : kActionSchema) {
        captions.emplace_back(a.text);
    }
    return captions;
}

std::vector<std::string> notifyCaptions()
{
    std::vector<std::string> captions;
    for (const NotifySchema& n : kNotifySchema) {
        captions.emplace_back(n.caption);
    }
    return captions;
}

class MenuCaptions : public NativeWindow, public ::testing::WithParamInterface<MenuCase>
{
};

TEST_P(MenuCaptions, CarryTheAutomaticAccessKeys)
{
    const HMENU menu = menuAt(handle(), GetParam().path);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(texts(readMenu(menu)), keyedCaptions(GetParam().captions));
}

INSTANTIATE_TEST_SUITE_P(Native, MenuCaptions,
                         ::testing::Values(MenuCase{"Bar", {}, {"File", "Filter", "Help"}},
                                           MenuCase{"File",
                                                    {0},
                                                    {"Active", "-", "Set directory...", "Clear log",
                                                     "Save log as...\tCtrl+S", "-", "Entry properties...", "-",
                                                     "Exit"}},
                                           MenuCase{"Filter", {1}, {"Watch Subtree", "-", "Actions", "Notifications"}},
                                           MenuCase{"Actions", {1, 2}, actionCaptions()},
                                           MenuCase{"Notifications", {1, 3}, notifyCaptions()},
                                           MenuCase{"Help",
                                                    {2},
                                                    {"Help Content\tF1", "How Tos && Tutorial Videos...", "-",
                                                     "Home Page...", "More Free Tools...", "-", "Check for Updates...",
                                                     "Contact Technical Support...", "-", "About..."}}),
                         [](const ::testing::TestParamInfo<MenuCase>& c) { return std::string(c.param.name); });

TEST_F(NativeWindow, ContextMenuCarriesTheAutomaticAccessKeysAndNoCheckMarks)
{
    const OpenedPopup popup = openContextMenu(handle(), list());
    ASSERT_TRUE(popup.opened) << "no context menu opened";
    EXPECT_EQ(texts(popup.entries), keyedCaptions({"Properties...", "Open Containing Folder"}));
    for (const MenuEntry& entry : popup.entries) {
        EXPECT_FALSE(entry.checked()) << entry.text;
    }
}

// ---------------------------------------------------------------------------------------------------------
// Check marks: a click toggles the item's mark, the component follows, the idle refresh agrees

struct CheckCase
{
    std::string name;
    UINT id;
    std::vector<int> path; ///< the menu holding the item
    std::function<bool(const TQuorvel_DiskMonitor&)> setting;
    friend std::ostream& operator<<(std::ostream& os, const CheckCase& c) { return os << c.name; }
};

/// A caption as a test's name: its letters and digits.
std::string testName(std::string_view caption)
{
    std::string name;
    std::copy_if(caption.begin(), caption.end(), std::back_inserter(name),
                 [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
    return name;
}

std::vector<CheckCase> checkCases()
{
    std::vector<CheckCase> cases{
        {"Active", kCmdActive, {0}, [](const TQuorvel_DiskMonitor& d) { return d.Active(); }},
        {"WatchSubtree", kCmdWatchSubtree, {1}, [](const TQuorvel_DiskMonitor& d) { return d.WatchSubtree(); }},
    };
    for (const ActionSchema& a : kActionSchema) {
        const TWatchAction action = a.action;
        cases.push_back({"Action" + testName(a.text),
                         kCmdActionFirst + static_cast<UINT>(action),
                         {1, 2},
                         [action](const TQuorvel_DiskMonitor& d) { return d.WatchAction().contains(action); }});
    }
    for (const NotifySchema& n : kNotifySchema) {
        const TWatchFilter filter = n.filter;
        cases.push_back({"Notify" + testName(n.caption),
                         kCmdNotifyFirst + static_cast<UINT>(filter),
                         {1, 3},
                         [filter](const TQuorvel_DiskMonitor& d) { return d.WatchFilter().contains(filter); }});
    }
    return cases;
}

class CheckMarks : public NativeWindow, public ::testing::WithParamInterface<CheckCase>
{
protected:
    bool checked()
    {
        return (GetMenuState(menuAt(handle(), GetParam().path), GetParam().id, MF_BYCOMMAND) & MF_CHECKED) != 0;
    }
    bool setting() { return GetParam().setting(*window().DiskMon()); }
};

TEST_P(CheckMarks, FollowEachClickAndTheComponent)
{
    // Every one is on once the window is up: the watch runs, over the subtree, for every action and kind.
    ASSERT_TRUE(setting());
    EXPECT_TRUE(checked());
    click(GetParam().id);
    EXPECT_FALSE(setting());
    EXPECT_FALSE(checked());
    click(GetParam().id);
    EXPECT_TRUE(setting());
    EXPECT_TRUE(checked());
}

INSTANTIATE_TEST_SUITE_P(Native, CheckMarks, ::testing::ValuesIn(checkCases()),
                         [](const ::testing::TestParamInfo<CheckCase>& c) { return c.param.name; });

TEST_F(NativeWindow, FirstIdleRefreshChecksActiveAndWatchSubtree)
{
    // A window just made, before its loop first goes idle: the marks are the stored layout's, unchecked.
    m_window.reset();
    pumpMessages();
    m_window = std::make_unique<Twnd_rv_Main>(hooks());
    const auto checked = [this](std::vector<int> path, UINT id) {
        return (GetMenuState(menuAt(handle(), path), id, MF_BYCOMMAND) & MF_CHECKED) != 0;
    };
    EXPECT_FALSE(checked({0}, kCmdActive));
    EXPECT_FALSE(checked({1}, kCmdWatchSubtree));
    idle();
    EXPECT_TRUE(checked({0}, kCmdActive));
    EXPECT_TRUE(checked({1}, kCmdWatchSubtree));
}

// ---------------------------------------------------------------------------------------------------------
// The context menu and "Entry properties..." follow the selected row

struct SelectionCase
{
    const char* name;
    int Rows::*row; ///< nothing selected when null
    bool properties;
    bool containingFolder;
    friend std::ostream& operator<<(std::ostream& os, const SelectionCase& c) { return os << c.name; }
};

class SelectedRow : public NativeWindow, public ::testing::WithParamInterface<SelectionCase>
{
};

TEST_P(SelectedRow, EnablesTheItemsThatApplyToIt)
{
    const Rows rows = makeRowsOfEveryKind();
    select(GetParam().row == nullptr ? -1 : rows.*GetParam().row);
    idle();
    EXPECT_EQ((GetMenuState(menuAt(handle(), {0}), kCmdProps, MF_BYCOMMAND) & MF_GRAYED) == 0, GetParam().properties)
        << "Entry properties...";
    const OpenedPopup popup = openContextMenu(handle(), list());
    ASSERT_TRUE(popup.opened) << "no context menu opened";
    ASSERT_EQ(popup.entries.size(), 2U);
    EXPECT_EQ(popup.entries[0].enabled(), GetParam().properties) << popup.entries[0].text;
    EXPECT_EQ(popup.entries[1].enabled(), GetParam().containingFolder) << popup.entries[1].text;
}

INSTANTIATE_TEST_SUITE_P(Native, SelectedRow,
                         ::testing::Values(SelectionCase{"None", nullptr, false, false},
                                           SelectionCase{"Folder", &Rows::folder, true, true},
                                           SelectionCase{"File", &Rows::file, true, true},
                                           SelectionCase{"Removed", &Rows::removed, false, true}),
                         [](const ::testing::TestParamInfo<SelectionCase>& c) { return std::string(c.param.name); });

// ---------------------------------------------------------------------------------------------------------
// The list, the legend and the status bar

TEST_F(NativeWindow, ListIsAReportWithWholeRowSelectionMovableColumnsAndTheSchemaCaptions)
{
    const auto style = static_cast<DWORD>(GetWindowLongPtrA(list(), GWL_STYLE));
    EXPECT_EQ(style & LVS_TYPEMASK, static_cast<DWORD>(LVS_REPORT));
    EXPECT_NE(style & LVS_SINGLESEL, 0U);
    EXPECT_NE(style & LVS_NOSORTHEADER, 0U) << "a click on a header must not sort";
    EXPECT_EQ(style & LVS_EDITLABELS, 0U) << "rows are read-only";
    EXPECT_EQ(style & LVS_SHOWSELALWAYS, 0U) << "the selection shows only while the list has the focus";
    const DWORD extended = ListView_GetExtendedListViewStyle(list());
    EXPECT_NE(extended & LVS_EX_FULLROWSELECT, 0U);
    EXPECT_NE(extended & LVS_EX_HEADERDRAGDROP, 0U);

    // Windows never names the process, so every column before Process, in the schema's order.
    const auto columns = static_cast<int>(LogColumn::Process);
    EXPECT_EQ(Header_GetItemCount(ListView_GetHeader(list())), columns);
    for (int c = 0; c < columns; ++c) {
        const ColumnSchema& schema = kColumnSchema[static_cast<std::size_t>(c)];
        std::string caption(64, '\0');
        LVCOLUMNA column{};
        column.mask = LVCF_TEXT | LVCF_FMT;
        column.pszText = caption.data();
        column.cchTextMax = static_cast<int>(caption.size());
        ASSERT_TRUE(ListView_GetColumn(list(), c, &column)) << c;
        EXPECT_EQ(std::string(caption.c_str()), schema.caption);
        const bool right = schema.column == LogColumn::Size || schema.column == LogColumn::Attrs;
        EXPECT_EQ(column.fmt & LVCFMT_JUSTIFYMASK, right ? LVCFMT_RIGHT : LVCFMT_LEFT) << schema.caption;
    }
}

TEST_F(NativeWindow, RowsAreDrawnInTheirKindsColours)
{
    const Rows rows = makeRowsOfEveryKind();
    select(-1);
    showOnScreen();
    RedrawWindow(list(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    const std::vector<std::pair<int, EntryKind>> kinds{
        {rows.folder, EntryKind::Folder}, {rows.file, EntryKind::File}, {rows.removed, EntryKind::Removed}};
    for (const auto& [row, kind] : kinds) {
        SCOPED_TRACE(std::string(kindSchema(kind).legend));
        RECT bounds{};
        ASSERT_TRUE(ListView_GetItemRect(list(), row, &bounds, LVIR_BOUNDS));
        const std::set<COLORREF> colours = coloursIn(list(), bounds);
        for (const KindSchema& other : kKindSchema) {
            EXPECT_EQ(colours.count(colourOf(other.kind)), other.kind == kind ? 1U : 0U) << other.legend;
        }
    }
}

TEST_F(NativeWindow, LegendShowsThreeSwatchesInTheKindsColoursEachBesideItsLabel)
{
    const HWND legend = GetDlgItem(handle(), kIdLegend);
    ASSERT_NE(legend, nullptr);
    showOnScreen();
    std::vector<HWND> children;
    for (HWND child = GetWindow(legend, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        children.push_back(child);
    }
    const auto left = [legend](HWND w) {
        RECT r;
        GetWindowRect(w, &r);
        MapWindowPoints(HWND_DESKTOP, legend, reinterpret_cast<POINT*>(&r), 2);
        return r.left;
    };
    std::sort(children.begin(), children.end(), [&](HWND a, HWND b) { return left(a) < left(b); });
    ASSERT_EQ(children.size(), 2 * kKindSchema.size());
    for (std::size_t i = 0; i < kKindSchema.size(); ++i) {
        const KindSchema& kind = kKindSchema[i];
        SCOPED_TRACE(std::string(kind.legend));
        const HWND swatch = children[2 * i];
        const HWND label = children[2 * i + 1];
        EXPECT_EQ(className(label), "Static");
        EXPECT_EQ(windowText(label), kind.legend);
        RECT r;
        GetClientRect(swatch, &r);
        const std::set<COLORREF> centre =
            coloursIn(swatch, {r.right / 2, r.bottom / 2, r.right / 2 + 1, r.bottom / 2 + 1});
        EXPECT_EQ(centre, std::set<COLORREF>{colourOf(kind.kind)});
    }
}

TEST_F(NativeWindow, StatusBarHasASizeGripAndOnePanelOnceTheWatchHasNothingToSay)
{
    const HWND bar = statusBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_NE(GetWindowLongPtrA(bar, GWL_STYLE) & SBARS_SIZEGRIP, 0);
    EXPECT_EQ(windowText(bar), "");
    m_dir->write("file.txt");
    ASSERT_GE(waitForRow("Add", "file.txt"), 0);
    std::string count(64, '\0');
    SendMessageA(bar, SB_GETTEXTA, 0, reinterpret_cast<LPARAM>(count.data()));
    EXPECT_EQ(std::string(count.c_str()), "Event count: " + std::to_string(ListView_GetItemCount(list())));

    // Switched off, the watch has nothing to say: one panel, reaching the right edge.
    click(kCmdActive);
    ASSERT_FALSE(window().DiskMon()->Active());
    int parts[4] = {};
    ASSERT_EQ(SendMessageA(bar, SB_GETPARTS, 4, reinterpret_cast<LPARAM>(parts)), 1);
    EXPECT_EQ(parts[0], -1);
}

} // namespace
} // namespace tervane

namespace tervane {
namespace {

// ---------------------------------------------------------------------------------------------------------
// Copy puts the selected row on the clipboard, as the system's 8-bit text

TEST_F(NativeWindow, CopyPutsTheSelectedRowOnTheClipboard)
{
    m_dir->write("copied.txt");
    const int row = waitForRow("Add", "copied.txt");
    ASSERT_GE(row, 0);
    select(row);
    SetFocus(list());
    click(kCmdCopy);

    ASSERT_NE(OpenClipboard(nullptr), FALSE);
    std::string text;
    if (HANDLE data = GetClipboardData(CF_TEXT)) {
        if (const auto* bytes = static_cast<const char*>(GlobalLock(data))) {
            text = bytes;
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    EXPECT_NE(text.find("copied.txt"), std::string::npos) << text;
}

} // namespace
} // namespace tervane

namespace tervane {
namespace {

// ---------------------------------------------------------------------------------------------------------
// Properties of an entry that has gone since its row was made: our plain box, whichever way it is asked for

struct GoneEntryCase
{
    const char* name;
    UINT command; ///< 0: a double click on the row
    friend std::ostream& operator<<(std::ostream& os, const GoneEntryCase& c) { return os << c.name; }
};

class GoneEntry : public NativeWindow, public ::testing::WithParamInterface<GoneEntryCase>
{
};

TEST_P(GoneEntry, PropertiesSayItCannotBeFound)
{
    const std::string path = m_dir->write("file.txt").string();
    ASSERT_GE(waitForRow("Add", "file.txt"), 0);
    fs::remove(path);
    ASSERT_GE(waitForRow("Remove", "file.txt"), 0);
    const int row = findRow(list(), "Add", "file.txt");
    select(row);
    idle();

    const BoxAnswerer answerer;
    if (GetParam().command != 0) {
        click(GetParam().command);
    } else {
        RECT r{};
        ASSERT_TRUE(ListView_GetItemRect(list(), row, &r, LVIR_LABEL));
        SendMessageA(list(), WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2));
        idle();
    }
    ASSERT_EQ(answerer.boxes().size(), 1U);
    EXPECT_EQ(answerer.boxes()[0].caption, ApplicationTitle());
    EXPECT_TRUE(answerer.boxes()[0].text.starts_with("Cannot find \"" + path + "\".")) << answerer.boxes()[0].text;
}

INSTANTIATE_TEST_SUITE_P(Native, GoneEntry,
                         ::testing::Values(GoneEntryCase{"EntryProperties", kCmdProps},
                                           GoneEntryCase{"ContextMenu", kCmdPopupProps},
                                           GoneEntryCase{"DoubleClick", 0}),
                         [](const ::testing::TestParamInfo<GoneEntryCase>& c) { return std::string(c.param.name); });

} // namespace
} // namespace tervane
