// SPDX-License-Identifier: MIT
#include "win32/Main.h"

#include "base/globals.h"
#include "log/Schema.h"
#include "platform/Platform.h"
#include "present/AccessKeys.h"
#include "present/Branding.h"
#include "present/EntryText.h"
#include "win32/About.h"
#include "win32/Application.h"
#include "win32/CommandIds.h"
#include "win32/ShellServices.h"

#include <algorithm>
#include <array>
#include <numeric>

// After every header of ours (see win32/Handles.h), and before the system headers that build on it.
#include <windows.h>
// The rest of the platform's headers.
#include <commctrl.h>
#include <windowsx.h>

namespace tervane {

namespace {

using namespace win32;

// The layout is made for this outer size and a client area of 825 x 469 under the menu bar.
constexpr int kOuterWidth = 833;
// Outer sizes, not client sizes: the constructor passes them straight to CreateWindowExA.
constexpr int kOuterHeight = 515;
// The legend strip's height; layoutChildren puts it directly above the status bar.
constexpr int kLegendHeight = 25;

// Windows never says which process made a change, so the list has the seven columns before Process.
constexpr int kListColumns = static_cast<int>(LogColumn::Process);
// One width per column in column order. The array's size is the position of LogColumn::Process,
// which ties it to the seven columns shown.
constexpr std::array<int, kListColumns> kColumnWidths{120, 100, 150, 150, 75, 120, 75};
// Class names that registerClasses registers and the legend and swatches are created with.
constexpr const char* kLegendClass = "TPanel";
constexpr const char* kSwatchClass = "TSwatch";

// Packs the log schema's colour for the kind into a COLORREF; the swatches and the row text both
// use it.
COLORREF kindColour(EntryKind kind)
{
    const Rgb c = kindSchema(kind).colour;
    return RGB(c.red, c.green, c.blue);
}

// A swatch: filled with its colour (kept in the window's user data), framed by a one-pixel raised bevel.
LRESULT CALLBACK swatchProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The colour comes from the user data that createLegend stores. The brush is made for each
    // paint and deleted right after.
    if (message == WM_PAINT) {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        RECT r;
        GetClientRect(window, &r);
        HBRUSH fill = CreateSolidBrush(static_cast<COLORREF>(GetWindowLongPtrA(window, GWLP_USERDATA)));
        FillRect(dc, &r, fill);
        DeleteObject(fill);
        // The bevel is drawn over the filled rectangle's outer pixels, after the fill.
        DrawEdge(dc, &r, BDR_RAISEDINNER, BF_RECT);
        EndPaint(window, &paint);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// The body runs only on the first call; the instance and procedure of later calls are not used.
// The legend class has only DefWindowProcA, so it is a plain panel in the button-face colour.
void registerClasses(HINSTANCE instance, WNDPROC mainProc)
{
    static const bool registered = [&] {
        WNDCLASSEXA main{};
        main.cbSize = sizeof main;
        main.style = CS_DBLCLKS;
        main.lpfnWndProc = mainProc;
        main.hInstance = instance;
        // The class icon is read once, at registration, so the application icon must be loaded
        // before the first window is made for the class to carry it.
        main.hIcon = applicationIcon();
        main.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        main.hbrBackground = asPointer<HBRUSH>(COLOR_BTNFACE + 1);
        main.lpszClassName = kMainWindowClass;
        RegisterClassExA(&main);

        WNDCLASSA legend{};
        legend.lpfnWndProc = &DefWindowProcA;
        legend.hInstance = instance;
        legend.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        legend.hbrBackground = asPointer<HBRUSH>(COLOR_BTNFACE + 1);
        legend.lpszClassName = kLegendClass;
        RegisterClassA(&legend);

        WNDCLASSA swatch{};
        swatch.lpfnWndProc = &swatchProc;
        swatch.hInstance = instance;
        swatch.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        // No background brush: swatchProc's WM_PAINT fills the whole client area itself.
        swatch.lpszClassName = kSwatchClass;
        RegisterClassA(&swatch);
        return true;
    }();
    (void)registered;
}

// The caller owns the font; the destructor deletes FFont.
HFONT windowFont()
{
    // "Tahoma", 11 pixels high (8 point at 96 pixels per inch), ANSI character set.
    return CreateFontA(-11, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, "Tahoma");
}

// The single-line extent of ANSI text in `font`, measured on the window's DC; createLegend sizes
// each label with it exactly.
SIZE textSize(HWND window, HFONT font, const std::string& text)
{
    HDC dc = GetDC(window);
    HGDIOBJ old = SelectObject(dc, font);
    SIZE size{};
    GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(window, dc);
    return size;
}

} // namespace

// The window procedure: the window's own messages, and through them every handler.
struct MainWindowProc
{
    static LRESULT CALLBACK call(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
};

// Each hook left empty is given its default, so a caller need only fill in what it replaces.
Twnd_rv_Main::Twnd_rv_Main(Hooks hooks) : FHooks(std::move(hooks))
{
    if (!FHooks.platformCheck) {
        FHooks.platformCheck = [] { return platform::ChangeNotificationAvailable(); };
    }
    if (FHooks.directory.empty()) {
        FHooks.directory = platform::DefaultDirectory();
    }
    if (FHooks.brandingFile.empty()) {
        FHooks.brandingFile = GetBrandingFileName();
    }
    MainView& view = *this;
    // The presenter is made before the window, so view calls can arrive while List or sb is still
    // null; layoutChildren, setStatusNote, logRowAdded and logCleared check for that.
    FPresenter = std::make_unique<MainPresenter>(view, ApplicationTitle(), FHooks.directory);
    // Each reported change is passed on to the presenter through DiskMonChange.
    DiskMon()->SetOnChange([this](TQuorvel_DiskMonitor* sender, TWatchAction action, const std::string& name) {
        DiskMonChange(sender, action, name);
    });

    const HINSTANCE instance = programInstance();
    // Classes, font and menus must exist before CreateWindowExA, because WM_CREATE runs inside it
    // and makes the children with FFont and the menu bar passed here.
    registerClasses(instance, &MainWindowProc::call);
    FFont = windowFont();
    createMenus();
    // Centred on the screen when first shown; nothing is remembered between runs.
    const int left = std::max(0, (GetSystemMetrics(SM_CXSCREEN) - kOuterWidth) / 2);
    const int top = std::max(0, (GetSystemMetrics(SM_CYSCREEN) - kOuterHeight) / 2);
    // WM_CREATE makes the children and runs FormCreate, as the window's creation does.
    CreateWindowExA(0, kMainWindowClass, ApplicationTitle().c_str(), WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, left, top,
                    kOuterWidth, kOuterHeight, nullptr, MainMenu, instance, this);
}

// The window goes first, and its WM_DESTROY and WM_NCDESTROY clear List, sb and FHandle. The menu
// bar is attached to the window and is destroyed with it; PopupMenu is attached to nothing, so it
// is destroyed here.
Twnd_rv_Main::~Twnd_rv_Main()
{
    if (FHandle != nullptr) {
        DestroyWindow(FHandle);
    }
    // The presenter, and with it the watch, goes before the menus it never touches.
    FPresenter.reset();
    if (PopupMenu != nullptr) {
        DestroyMenu(PopupMenu);
    }
    if (FAccelerators != nullptr) {
        DestroyAcceleratorTable(FAccelerators);
    }
    if (FFont != nullptr) {
        DeleteObject(FFont);
    }
}

int Twnd_rv_Main::run(int showCommand)
{
    // Maximised or minimised only when started so; any other command shows the window normally.
    const int show = showCommand == SW_SHOWMAXIMIZED || showCommand == SW_SHOWMINNOACTIVE ? showCommand : SW_SHOW;
    ShowWindow(FHandle, show);
    UpdateWindow(FHandle);
    // The shortcuts are translated for FHandle into WM_COMMAND, and each idle turn refreshes the
    // menu marks through ApplicationEventsIdle.
    return runMessageLoop([this] { ApplicationEventsIdle(); }, FHandle, FAccelerators);
}

// ---------------------------------------------------------------------------------------------------------
// Construction of the form

void Twnd_rv_Main::createMenus()
{
    // One row of the menu table. `menu` points at the member handle so that build can find each
    // menu's own rows by comparing handles.
    struct Item
    {
        HMENU* menu;
        UINT id;
        const char* caption; ///< "-" is a separator
        Handler handler;
        bool autoCheck;
        bool checked;
        int tag;
    };
    // The handles are created before the table is filled, so every *item.menu already reads a real
    // menu.
    MainMenu = CreateMenu();
    File1 = CreatePopupMenu();
    Filter1 = CreatePopupMenu();
    Actions1 = CreatePopupMenu();
    Notifications1 = CreatePopupMenu();
    Help1 = CreatePopupMenu();
    PopupMenu = CreatePopupMenu();

    std::vector<Item> items = {
        {&File1, kCmdActive, "Active", &Twnd_rv_Main::mmActiveClick, true, false, 0},
        {&File1, 0, "-", nullptr, false, false, 0},
        {&File1, kCmdSetDirectory, "Set directory...", &Twnd_rv_Main::mmSetdirectoryClick, false, false, 0},
        {&File1, kCmdClearLog, "Clear log", &Twnd_rv_Main::Clearlog1Click, false, false, 0},
        {&File1, kCmdSaveLog, "Save log as...\tCtrl+S", &Twnd_rv_Main::mmSaveLogClick, false, false, 0},
        {&File1, 0, "-", nullptr, false, false, 0},
        {&File1, kCmdProps, "Entry properties...", &Twnd_rv_Main::cmProps, false, false, 0},
        {&File1, 0, "-", nullptr, false, false, 0},
        {&File1, kCmdExit, "Exit", &Twnd_rv_Main::mmExitClick, false, false, 0},
        {&Filter1, kCmdWatchSubtree, "Watch Subtree", &Twnd_rv_Main::mmWSClick, true, false, 0},
        {&Filter1, 0, "-", nullptr, false, false, 0},
        {&Help1, kCmdHelpContent, "Help Content\tF1", &Twnd_rv_Main::HelpContent1Click, false, false, 0},
        {&Help1, kCmdHowTos, "How Tos && Tutorial Videos...", &Twnd_rv_Main::HowTosTutorialVideos1Click, false, false,
         0},
        {&Help1, 0, "-", nullptr, false, false, 0},
        {&Help1, kCmdHomePage, "Home Page...", &Twnd_rv_Main::HomePage1Click, false, false, 0},
        {&Help1, kCmdMoreFreeTools, "More Free Tools...", &Twnd_rv_Main::MoreFreeTools1Click, false, false, 0},
        {&Help1, 0, "-", nullptr, false, false, 0},
        {&Help1, kCmdCheckForUpdates, "Check for Updates...", &Twnd_rv_Main::CheckforUpdates1Click, false, false, 0},
        {&Help1, kCmdSupport, "Contact Technical Support...", &Twnd_rv_Main::ContactTechnicalSupport1Click, false,
         false, 0},
        {&Help1, 0, "-", nullptr, false, false, 0},
        {&Help1, kCmdAbout, "About...", &Twnd_rv_Main::About1Click, false, false, 0},
        {&PopupMenu, kCmdPopupProps, "Properties...", &Twnd_rv_Main::cmProps, false, false, 0},
        {&PopupMenu, kCmdPopupOpenFolder, "Open Containing Folder", &Twnd_rv_Main::cmOpenFolder, false, false, 0},
    };
    // The action and notification items come from the log's vocabulary, tagged with their ordinals.
    std::vector<Item> filters;
    // An action item's id is kCmdActionFirst plus its ordinal (ordinal 3 gives 203). Each item
    // checks itself on a click and starts checked, and its tag is the ordinal that cmAction reads
    // back.
    for (const ActionSchema& a : kActionSchema) {
        const int tag = static_cast<int>(a.action);
        filters.push_back({&Actions1, kCmdActionFirst + static_cast<UINT>(tag), a.text.data(), &Twnd_rv_Main::cmAction,
                           true, true, tag});
    }
    for (const NotifySchema& n : kNotifySchema) {
        const int tag = static_cast<int>(n.filter);
        filters.push_back({&Notifications1, kCmdNotifyFirst + static_cast<UINT>(tag), n.caption.data(),
                           &Twnd_rv_Main::cmNotify, true, true, tag});
    }
    // Appended after the fixed rows, so Actions1 and Notifications1 hold only these, in schema
    // order.
    items.insert(items.end(), filters.begin(), filters.end());

    // Access keys are assigned as each menu is built, among its own items; a shortcut after a tab is no
    // part of the caption they are chosen from.
    const auto build = [&](HMENU menu, const std::vector<std::pair<HMENU, std::string>>& submenus) {
        // The first pass collects the captions of the menu's own non-separator rows, each cut at
        // the tab, followed by the submenus' captions. withAccessKeys then chooses keys among all
        // of them at once.
        std::vector<const Item*> own;
        std::vector<std::string> captions;
        for (const Item& item : items) {
            if (*item.menu == menu && item.caption != std::string_view("-")) {
                own.push_back(&item);
                const std::string_view caption(item.caption);
                captions.emplace_back(caption.substr(0, caption.find('\t')));
            }
        }
        for (const auto& submenu : submenus) {
            captions.push_back(submenu.second);
        }
        // `next` walks `keyed` in the order the captions were collected: own rows first, then
        // submenus.
        const std::vector<std::string> keyed = withAccessKeys(captions);
        std::size_t next = 0;
        for (const Item& item : items) {
            if (*item.menu != menu) {
                continue;
            }
            if (item.caption == std::string_view("-")) {
                AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
                continue;
            }
            const std::string_view caption(item.caption);
            const std::size_t tab = caption.find('\t');
            // "Save log as...\tCtrl+S" is keyed from "Save log as...", and "\tCtrl+S" is put back
            // after it.
            std::string text = keyed[next++];
            if (tab != std::string_view::npos) {
                text += caption.substr(tab);
            }
            AppendMenuA(menu, MF_STRING | (item.checked ? MF_CHECKED : MF_UNCHECKED), item.id, text.c_str());
            // FItems maps each command id to its menu, auto-check flag, tag and handler;
            // runCommand dispatches through it.
            FItems[item.id] = {menu, item.autoCheck, item.tag, item.handler};
        }
        for (const auto& submenu : submenus) {
            AppendMenuA(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(submenu.first), keyed[next++].c_str());
        }
    };
    // Filter1 gets its own row and separator first, then the two submenus.
    build(File1, {});
    build(Filter1, {{Actions1, "Actions"}, {Notifications1, "Notifications"}});
    build(Actions1, {});
    build(Notifications1, {});
    build(Help1, {});
    build(PopupMenu, {});
    const std::vector<std::string> bar = withAccessKeys({"File", "Filter", "Help"});
    AppendMenuA(MainMenu, MF_POPUP, reinterpret_cast<UINT_PTR>(File1), bar[0].c_str());
    AppendMenuA(MainMenu, MF_POPUP, reinterpret_cast<UINT_PTR>(Filter1), bar[1].c_str());
    AppendMenuA(MainMenu, MF_POPUP, reinterpret_cast<UINT_PTR>(Help1), bar[2].c_str());
    // Ctrl+C has a handler but no menu item; the null menu keeps isChecked false for it.
    FItems[kCmdCopy] = {nullptr, false, 0, &Twnd_rv_Main::cmCopy};

    // F1 from anywhere in the window; Ctrl+S saves; Ctrl+C copies the selected row while the list has
    // the focus.
    std::array<ACCEL, 3> keys{{
        {FVIRTKEY, VK_F1, static_cast<WORD>(kCmdHelpContent)},
        {FVIRTKEY | FCONTROL, 'S', static_cast<WORD>(kCmdSaveLog)},
        {FVIRTKEY | FCONTROL, 'C', static_cast<WORD>(kCmdCopy)},
    }};
    // The table is built from the three entries; the destructor destroys it.
    FAccelerators = CreateAcceleratorTableA(keys.data(), static_cast<int>(keys.size()));
}

// Called from WM_CREATE. The controls are made at zero size, and layoutChildren sizes them to the
// client area.
void Twnd_rv_Main::createChildren()
{
    createList();
    createLegend();
    createStatusBar();
    layoutChildren();
}

// With LVS_OWNERDATA the list holds only a count, set with ListView_SetItemCountEx, and asks for
// each cell with LVN_GETDISPINFOA.
void Twnd_rv_Main::createList()
{
    // A virtual list: the rows live in the presenter's log and the control asks for the cells it shows.
    List = CreateWindowExA(WS_EX_CLIENTEDGE, WC_LISTVIEWA, "",
                           WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_OWNERDATA |
                               LVS_NOSORTHEADER,
                           0, 0, 0, 0, FHandle, asPointer<HMENU>(kIdList), programInstance(), nullptr);
    SendMessageA(List, WM_SETFONT, reinterpret_cast<WPARAM>(FFont), FALSE);
    ListView_SetExtendedListViewStyle(List, LVS_EX_FULLROWSELECT | LVS_EX_HEADERDRAGDROP | LVS_EX_DOUBLEBUFFER);
    for (int c = 0; c < kListColumns; ++c) {
        const ColumnSchema& schema = kColumnSchema[static_cast<std::size_t>(c)];
        std::string caption(schema.caption);
        LVCOLUMNA column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT | LVCF_SUBITEM;
        // Size and Attrs are right-aligned, all other columns left-aligned.
        const bool right = schema.column == LogColumn::Size || schema.column == LogColumn::Attrs;
        column.fmt = right ? LVCFMT_RIGHT : LVCFMT_LEFT;
        column.cx = kColumnWidths[static_cast<std::size_t>(c)];
        // pszText is not const, so the caption is copied into a local string for the call.
        column.pszText = caption.data();
        column.iSubItem = c;
        SendMessageA(List, LVM_INSERTCOLUMNA, static_cast<WPARAM>(c), reinterpret_cast<LPARAM>(&column));
    }
}

void Twnd_rv_Main::createLegend()
{
    const HINSTANCE instance = programInstance();
    // The panel starts zero wide; layoutChildren stretches it across the window.
    Panel1 = CreateWindowExA(0, kLegendClass, " ", WS_CHILD | WS_VISIBLE, 0, 0, 0, kLegendHeight, FHandle,
                             asPointer<HMENU>(kIdLegend), instance, nullptr);
    struct Entry
    {
        HWND* swatch;
        int swatchLeft;
        EntryKind kind;
        HWND* label;
        int labelLeft;
    };
    // Each swatch is 18 pixels wide and its label starts 4 pixels after it: 9 + 18 + 4 = 31, 65 +
    // 18 + 4 = 87, 152 + 18 + 4 = 174.
    const std::array<Entry, 3> entries{{
        {&Panel2, 9, EntryKind::File, &Label1, 31},
        {&Panel3, 65, EntryKind::Folder, &Label2, 87},
        {&Panel4, 152, EntryKind::Removed, &Label3, 174},
    }};
    constexpr int kTop = 6;
    for (const Entry& e : entries) {
        *e.swatch = CreateWindowExA(0, kSwatchClass, " ", WS_CHILD | WS_VISIBLE, e.swatchLeft, kTop, 18, 13, Panel1,
                                    nullptr, instance, nullptr);
        // The colour is stored before the first paint, which reads it back in swatchProc.
        SetWindowLongPtrA(*e.swatch, GWLP_USERDATA, static_cast<LONG_PTR>(kindColour(e.kind)));
        const std::string text(kindSchema(e.kind).legend);
        // Measured in FFont, which the label is then given, so the label fits its text exactly.
        const SIZE size = textSize(Panel1, FFont, text);
        *e.label = CreateWindowExA(0, "STATIC", text.c_str(), WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX,
                                   e.labelLeft, kTop, size.cx, size.cy, Panel1, nullptr, instance, nullptr);
        SendMessageA(*e.label, WM_SETFONT, reinterpret_cast<WPARAM>(FFont), FALSE);
    }
}

// No WM_SETFONT is sent, so the bar keeps its own font.
void Twnd_rv_Main::createStatusBar()
{
    // The system's status-bar font, not the window's; the size grip at its right end.
    sb = CreateWindowExA(0, STATUSCLASSNAMEA, "", WS_CHILD | WS_VISIBLE | SBARS_SIZEGRIP, 0, 0, 0, 0, FHandle,
                         asPointer<HMENU>(kIdStatusBar), programInstance(), nullptr);
}

void Twnd_rv_Main::layoutChildren()
{
    // setStatusNote calls this too, and a note can arrive before the children exist or after
    // WM_DESTROY.
    if (List == nullptr || sb == nullptr) {
        return; // not made yet, or already gone
    }
    RECT client;
    GetClientRect(FHandle, &client);
    // A WM_SIZE to the bar makes it recompute its place and height from its parent; its height is
    // read only after that.
    SendMessageA(sb, WM_SIZE, 0, 0); // the bar places itself at the bottom
    RECT bar;
    GetWindowRect(sb, &bar);
    const int barHeight = bar.bottom - bar.top;
    const int width = client.right;
    // One panel reaching the right edge; while the watch (or a save) has something to say, it gets a panel
    // of its own.
    const std::string& note = FProgress.empty() ? FHealth : FProgress;
    if (note.empty()) {
        const int parts[] = {-1};
        SendMessageA(sb, SB_SETPARTS, 1, reinterpret_cast<LPARAM>(parts));
    } else {
        // With a client width of 825 the count panel ends at 405 and the note fills the rest;
        // below a width of 540 the count keeps 120 pixels.
        const int parts[] = {std::max(120, width - 420), -1};
        SendMessageA(sb, SB_SETPARTS, 2, reinterpret_cast<LPARAM>(parts));
        SendMessageA(sb, SB_SETTEXTA, 1, reinterpret_cast<LPARAM>(note.c_str()));
    }
    // With a client bottom of 469 and a 22-pixel bar the legend's top is 422, and the list fills 0
    // to 422. A very small window clamps it at 0.
    const int legendTop = std::max(0, static_cast<int>(client.bottom) - barHeight - kLegendHeight);
    MoveWindow(Panel1, 0, legendTop, width, kLegendHeight, TRUE);
    MoveWindow(List, 0, 0, width, legendTop, TRUE);
}

// ---------------------------------------------------------------------------------------------------------
// Messages

LRESULT CALLBACK MainWindowProc::call(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Same pattern as the About box: the object pointer is stored at WM_NCCREATE, and messages
    // before it go to DefWindowProcA.
    if (message == WM_NCCREATE) {
        auto* self = static_cast<Twnd_rv_Main*>(asPointer<CREATESTRUCTA*>(lParam)->lpCreateParams);
        self->FHandle = window;
        SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = asPointer<Twnd_rv_Main*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (self == nullptr) {
        return DefWindowProcA(window, message, wParam, lParam);
    }
    LRESULT result = 0;
    bool handled = false;
    runHandler(window, [&] {
        result = self->handleMessage(message, wParam, lParam);
        handled = true;
    });
    // When a handler throws, runHandler reports it and `handled` stays false; the message then
    // counts as processed with result 0 and does not reach DefWindowProcA.
    return handled ? result : 0;
}

std::intptr_t Twnd_rv_Main::handleMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam)
{
    switch (message) {
    // Arrives inside the constructor's CreateWindowExA, after WM_NCCREATE has set FHandle.
    case WM_CREATE:
        SendMessageA(FHandle, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(applicationIcon()));
        SendMessageA(FHandle, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(applicationIcon()));
        createChildren();
        FormCreate();
        return 0;
    case WM_SIZE:
        layoutChildren();
        return 0;
    case WM_SETFOCUS:
        // The focus always moves on to the list, so keys such as Ctrl+C find it focused.
        SetFocus(List);
        return 0;
    case WM_COMMAND:
        // A control's notification carries its handle in lParam and goes on to DefWindowProcA.
        if (lParam == 0) { // a menu item or an accelerator
            runCommand(LOWORD(wParam));
            return 0;
        }
        break;
    case WM_NOTIFY:
        return handleNotify(asPointer<const NMHDR*>(lParam));
    case WM_CONTEXTMENU:
        // Only the list's context menu is handled; elsewhere the default handling applies.
        if (asPointer<HWND>(wParam) == List) {
            showPopupMenu(lParam);
            return 0;
        }
        break;
    case WM_DESTROY:
        // The children go next: nothing draws into them from here on.
        List = nullptr;
        sb = nullptr;
        // The quit ends runMessageLoop, which returns 0.
        PostQuitMessage(0);
        return 0;
    case WM_NCDESTROY: {
        const HWND window = FHandle;
        FHandle = nullptr;
        SetWindowLongPtrA(window, GWLP_USERDATA, 0);
        return DefWindowProcA(window, message, wParam, lParam);
    }
    default:
        break;
    }
    return DefWindowProcA(FHandle, message, wParam, lParam);
}

std::intptr_t Twnd_rv_Main::handleNotify(const void* notification)
{
    const NMHDR& header = *static_cast<const NMHDR*>(notification);
    // Only the list's notifications are answered; any other sender gets 0.
    if (header.hwndFrom != List) {
        return 0;
    }
    switch (header.code) {
    case LVN_GETDISPINFOA: {
        // NMHDR is the first member of NMLVDISPINFOA, so the header is the whole notification. The
        // const is cast off because the list reads the answer out of `item`.
        LVITEMA& item = const_cast<NMLVDISPINFOA&>(reinterpret_cast<const NMLVDISPINFOA&>(header)).item;
        const LogStore& log = FPresenter->log();
        // A row outside the log is answered with nothing.
        if (item.iItem < 0 || static_cast<std::size_t>(item.iItem) >= log.size()) {
            return 0;
        }
        const auto row = static_cast<std::size_t>(item.iItem);
        if ((item.mask & LVIF_TEXT) != 0 && item.pszText != nullptr && item.cchTextMax > 0 && item.iSubItem >= 0 &&
            item.iSubItem < kListColumns) {
            const std::string_view cell = log.cell(row, static_cast<LogColumn>(item.iSubItem));
            // The copy leaves room for the terminator: with cchTextMax 260, a 300-byte cell gives
            // 259 bytes and a '\0'. The bytes are copied as they are.
            const std::size_t n = std::min(cell.size(), static_cast<std::size_t>(item.cchTextMax - 1));
            std::copy_n(cell.data(), n, item.pszText);
            item.pszText[n] = '\0';
        }
        if ((item.mask & LVIF_IMAGE) != 0) {
            item.iImage = static_cast<int>(log.kind(row)); // no image list: the entry kind, drawn as nothing
        }
        return 0;
    }
    case NM_CUSTOMDRAW: {
        auto& draw = const_cast<NMLVCUSTOMDRAW&>(reinterpret_cast<const NMLVCUSTOMDRAW&>(header));
        // At CDDS_PREPAINT the list is asked for per-row notifications; each row then comes back
        // as CDDS_ITEMPREPAINT, where its text colour is set.
        if (draw.nmcd.dwDrawStage == CDDS_PREPAINT) {
            return CDRF_NOTIFYITEMDRAW;
        }
        if (draw.nmcd.dwDrawStage == CDDS_ITEMPREPAINT) {
            ListAdvancedCustomDrawItem(draw);
        }
        return CDRF_DODEFAULT; // the list draws the row itself
    }
    case NM_DBLCLK:
        // A double-click in the list opens the entry's properties; the Sender argument is not
        // used.
        cmProps(0);
        return 0;
    default:
        return 0;
    }
}

// Ids without an entry in FItems are ignored.
void Twnd_rv_Main::runCommand(unsigned id)
{
    const auto found = FItems.find(id);
    if (found == FItems.end()) {
        return;
    }
    const MenuItem& item = found->second;
    // Handlers such as mmWSClick, cmAction and cmNotify read the mark with isChecked after the
    // toggle, so they see the state the click asked for.
    if (item.autoCheck) {
        // A click first toggles the item's own check mark, then runs the command.
        CheckMenuItem(item.menu, id, MF_BYCOMMAND | (isChecked(id) ? MF_UNCHECKED : MF_CHECKED));
    }
    (this->*item.handler)(id);
}

// False for unknown ids and for ids with no menu, such as kCmdCopy.
bool Twnd_rv_Main::isChecked(unsigned id) const
{
    const auto found = FItems.find(id);
    return found != FItems.end() && found->second.menu != nullptr &&
           (GetMenuState(found->second.menu, id, MF_BYCOMMAND) & MF_CHECKED) != 0;
}

void Twnd_rv_Main::showPopupMenu(std::intptr_t position)
{
    // GET_X_LPARAM keeps the sign for monitors left of or above the primary one. From the
    // keyboard, lParam is -1.
    POINT at{GET_X_LPARAM(position), GET_Y_LPARAM(position)};
    if (position == -1) {
        // From the keyboard: under the selected row, or at the list's corner.
        RECT r{};
        const int row = ListView_GetNextItem(List, -1, LVNI_SELECTED);
        // With no selected row, or no rectangle for it, r stays zero and the menu opens at the
        // list's top-left corner.
        if (row < 0 || ListView_GetItemRect(List, row, &r, LVIR_BOUNDS) == FALSE) {
            r = {};
        }
        at = {r.left, r.bottom};
        ClientToScreen(List, &at);
    }
    // The enabled states are refreshed just before the menu opens.
    PopupMenuPopup();
    // Without TPM_RETURNCMD the choice arrives as WM_COMMAND with lParam 0 at FHandle, and
    // runCommand dispatches it.
    TrackPopupMenu(PopupMenu, TPM_LEFTALIGN | TPM_RIGHTBUTTON, at.x, at.y, 0, FHandle, nullptr);
}

// ---------------------------------------------------------------------------------------------------------
// Creation

void Twnd_rv_Main::FormCreate()
{
    // Runs inside WM_CREATE, so an error here leaves a created window whose watch is not started.
    try {
        loadBranding();
        // The default check is platform::ChangeNotificationAvailable.
        if (FHooks.platformCheck()) {
            FPresenter->start();
        } else {
            showBox(FHandle, {"Warning", "This application requires NT platform.", BoxIcon::Warning, BoxButtons::Ok});
            // WM_QUIT is only queued: the window is still made, and runMessageLoop returns 0 when
            // it reaches the quit.
            PostQuitMessage(0);
        }
    } catch (const std::exception& e) {
        // The window is still created and the program runs on; the rest of the creation is skipped.
        reportHandlerError(FHandle, e);
    }
}

void Twnd_rv_Main::loadBranding()
{
    SetWindowTextA(FHandle, ApplicationTitle().c_str());
    // GlobalVars, filled here from the branding file, is what the About box later passes to
    // fillAboutTexts.
    ReadBrandingRecord(FHooks.brandingFile, GlobalVars);
}

// ---------------------------------------------------------------------------------------------------------
// The event log and live state

void Twnd_rv_Main::DiskMonChange(TQuorvel_DiskMonitor* /*Sender*/, TWatchAction Action, const std::string& FileName)
{
    // The sender is not used; the presenter logs the change.
    FPresenter->logChange(Action, FileName);
}

void Twnd_rv_Main::ListAdvancedCustomDrawItem(tagNMLVCUSTOMDRAW& draw) const
{
    const LogStore& log = FPresenter->log();
    // For a list view row, dwItemSpec is the row index, and the same index is the row in the log.
    const std::size_t row = draw.nmcd.dwItemSpec;
    if (row < log.size()) {
        // Caption and every cell alike; font, background and the selection highlight stay the list's.
        draw.clrText = kindColour(log.kind(row));
    }
}

void Twnd_rv_Main::ApplicationEventsIdle()
{
    // Runs each time the message queue runs empty. The marks are taken from the presenter each
    // time, so a change made by any route shows up.
    const MainPresenter::IdleState state = FPresenter->idleState();
    // Setting an item to the state it has changes nothing on screen.
    CheckMenuItem(File1, kCmdActive, MF_BYCOMMAND | (state.active ? MF_CHECKED : MF_UNCHECKED));
    EnableMenuItem(File1, kCmdProps, MF_BYCOMMAND | (state.entryProperties ? MF_ENABLED : MF_GRAYED));
    CheckMenuItem(Filter1, kCmdWatchSubtree, MF_BYCOMMAND | (state.watchSubtree ? MF_CHECKED : MF_UNCHECKED));
}

// Called by showPopupMenu just before the menu opens.
void Twnd_rv_Main::PopupMenuPopup()
{
    EnableMenuItem(PopupMenu, kCmdPopupProps,
                   MF_BYCOMMAND | (FPresenter->entryPropertiesAvailable() ? MF_ENABLED : MF_GRAYED));
    EnableMenuItem(PopupMenu, kCmdPopupOpenFolder,
                   MF_BYCOMMAND | (FPresenter->containingFolderAvailable() ? MF_ENABLED : MF_GRAYED));
}

// ---------------------------------------------------------------------------------------------------------
// Commands

void Twnd_rv_Main::mmActiveClick(unsigned /*Sender*/)
{
    FPresenter->toggleActive();
}

void Twnd_rv_Main::mmSetdirectoryClick(unsigned /*Sender*/)
{
    FPresenter->setDirectory();
}

void Twnd_rv_Main::Clearlog1Click(unsigned /*Sender*/)
{
    FPresenter->clearLog();
}

void Twnd_rv_Main::mmSaveLogClick(unsigned /*Sender*/)
{
    FPresenter->saveLog();
}

void Twnd_rv_Main::cmProps(unsigned /*Sender*/)
{
    FPresenter->showEntryProperties();
}

void Twnd_rv_Main::cmOpenFolder(unsigned /*Sender*/)
{
    FPresenter->openContainingFolder();
}

void Twnd_rv_Main::cmCopy(unsigned /*Sender*/)
{
    // The accelerator fires wherever the focus is in the window.
    if (GetFocus() != List) {
        return; // only the list has a row to copy
    }
    if (const std::optional<std::string> text = FPresenter->selectedRowText()) {
        copyTextToClipboard(FHandle, *text);
    }
}

void Twnd_rv_Main::mmExitClick(unsigned /*Sender*/)
{
    FPresenter->exit();
}

void Twnd_rv_Main::mmWSClick(unsigned Sender)
{
    // Passes the mark that runCommand has just toggled.
    FPresenter->setWatchSubtree(isChecked(Sender));
}

void Twnd_rv_Main::cmAction(unsigned Sender)
{
    // The tag is the action ordinal stored when the menu was built.
    FPresenter->setAction(static_cast<TWatchAction>(FItems.at(Sender).tag), isChecked(Sender));
}

void Twnd_rv_Main::cmNotify(unsigned Sender)
{
    FPresenter->setNotification(static_cast<TWatchFilter>(FItems.at(Sender).tag), isChecked(Sender));
}

void Twnd_rv_Main::HelpContent1Click(unsigned /*Sender*/)
{
    FPresenter->openHelp(HelpLink::Content);
}

void Twnd_rv_Main::HowTosTutorialVideos1Click(unsigned /*Sender*/)
{
    FPresenter->openHelp(HelpLink::HowTosTutorialVideos);
}

void Twnd_rv_Main::HomePage1Click(unsigned /*Sender*/)
{
    FPresenter->openHelp(HelpLink::HomePage);
}

void Twnd_rv_Main::MoreFreeTools1Click(unsigned /*Sender*/)
{
    FPresenter->openHelp(HelpLink::MoreFreeTools);
}

void Twnd_rv_Main::CheckforUpdates1Click(unsigned /*Sender*/)
{
    FPresenter->openHelp(HelpLink::CheckForUpdates);
}

void Twnd_rv_Main::ContactTechnicalSupport1Click(unsigned /*Sender*/)
{
    FPresenter->openHelp(HelpLink::Support);
}

void Twnd_rv_Main::About1Click(unsigned /*Sender*/)
{
    FPresenter->showAbout();
}

// ---------------------------------------------------------------------------------------------------------
// MainView

BoxResult Twnd_rv_Main::showModalBox(const ModalBox& box)
{
    return showBox(FHandle, box);
}

std::optional<std::string> Twnd_rv_Main::browseForFolder(std::string_view title, std::string_view initial)
{
    return runFolderBrowser(title, initial);
}

std::optional<SaveFileAnswer> Twnd_rv_Main::askSaveFileName(std::string_view title,
                                                            const std::vector<std::string>& filters)
{
    return runSaveDialog(FHandle, title, filters);
}

// Calls `slice` until it reports finished, drawing messages after each slice. Returns true when
// the work finished and false when a quit came first.
bool Twnd_rv_Main::runInSlices(std::string_view text, const std::function<SliceProgress()>& slice)
{
    // The window takes no commands meanwhile, but messages keep flowing: changes arrive and it repaints.
    EnableWindow(FHandle, FALSE);
    bool finished = false;
    bool quit = false;
    int quitCode = 0;
    try {
        for (;;) {
            const SliceProgress progress = slice();
            if (progress.finished) {
                finished = true;
                break;
            }
            // done 250 of total 1000 gives 25%; a total of 0 reports 0% instead of dividing by
            // zero.
            const std::size_t percent = progress.total == 0 ? 0 : progress.done * 100 / progress.total;
            setStatusNote(FProgress, std::string(text) + " " + std::to_string(percent) + "%");
            MSG msg;
            while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
                // The WM_QUIT taken here is posted again after the loop, so runMessageLoop still
                // ends.
                if (msg.message == WM_QUIT) {
                    quit = true;
                    quitCode = static_cast<int>(msg.wParam);
                    break;
                }
                TranslateMessage(&msg);
                DispatchMessageA(&msg);
            }
            if (quit) {
                break;
            }
        }
    } catch (...) {
        // On a throw the window is enabled again and the note cleared before the exception goes
        // on.
        EnableWindow(FHandle, TRUE);
        setStatusNote(FProgress, {});
        throw;
    }
    EnableWindow(FHandle, TRUE);
    setStatusNote(FProgress, {});
    if (quit) {
        PostQuitMessage(quitCode); // the outer loop ends as it was asked to
    }
    return finished;
}

void Twnd_rv_Main::showAboutBox()
{
    ShowAboutBox(FHandle);
}

void Twnd_rv_Main::showFileProperties(std::string_view path, std::string_view /*process*/)
{
    // Asked first, as the Qt window does: for an entry that is gone the shell names neither the entry nor
    // the reason (Wine's says "Invalid parameter.").
    platform::EntryDetails details;
    std::error_code ec;
    if (!platform::GetEntryDetails(path, details, &ec)) {
        showBox(FHandle, {ApplicationTitle(), entryPropertiesFailureText(path, ec), BoxIcon::Stop, BoxButtons::Ok});
        return;
    }
    // Its result is not ours to report: the shell says what else went wrong.
    ShowFileProperties(FHandle, path);
}

void Twnd_rv_Main::closeWindow()
{
    SendMessageA(FHandle, WM_CLOSE, 0, 0);
}

void Twnd_rv_Main::setCaption(std::string_view caption)
{
    SetWindowTextA(FHandle, std::string(caption).c_str());
}

void Twnd_rv_Main::setEventCount(std::string_view text)
{
    // The temporary string lives until SendMessageA returns.
    SendMessageA(sb, SB_SETTEXTA, 0, reinterpret_cast<LPARAM>(std::string(text).c_str()));
}

void Twnd_rv_Main::setWatchHealth(std::string_view text, bool /*troubled*/)
{
    // A status bar panel takes no colour of its own; the words say whether something is missed.
    setStatusNote(FHealth, text);
}

// `note` is FProgress or FHealth. layoutChildren shows FProgress when it is set, so a running save
// hides the health note until its progress is cleared.
void Twnd_rv_Main::setStatusNote(std::string& note, std::string_view text)
{
    if (note == text || sb == nullptr) {
        return;
    }
    // The count's panel keeps its text when the panels change.
    const auto length = LOWORD(SendMessageA(sb, SB_GETTEXTLENGTHA, 0, 0));
    // The low word of SB_GETTEXTLENGTHA is the length; one more byte holds the terminator.
    std::string count(length + 1U, '\0');
    SendMessageA(sb, SB_GETTEXTA, 0, reinterpret_cast<LPARAM>(count.data()));
    // The note is stored before layoutChildren, which reads it to choose the panels.
    note = std::string(text);
    layoutChildren();
    SendMessageA(sb, SB_SETTEXTA, 0, reinterpret_cast<LPARAM>(count.c_str()));
}

void Twnd_rv_Main::logRowAdded()
{
    if (List == nullptr || FHandle == nullptr) {
        return;
    }
    // The new row is row 0 and every other moves down one: the selection, the focus and the rows being
    // read move with them.
    const int selected = ListView_GetNextItem(List, -1, LVNI_SELECTED);
    const int focused = ListView_GetNextItem(List, -1, LVNI_FOCUSED);
    const int top = ListView_GetTopIndex(List);
    // LVSICF_NOSCROLL stops the count change from scrolling the list; the selection, focus and
    // view are put back below.
    ListView_SetItemCountEx(List, static_cast<int>(FPresenter->log().size()), LVSICF_NOSCROLL);
    if (selected >= 0) {
        ListView_SetItemState(List, -1, 0, LVIS_SELECTED);
        ListView_SetItemState(List, selected + 1, LVIS_SELECTED, LVIS_SELECTED);
    }
    if (focused >= 0) {
        ListView_SetItemState(List, focused + 1, LVIS_FOCUSED, LVIS_FOCUSED);
    }
    // When the view is not at the top, it is scrolled down one row height so the rows on screen
    // stay in place; at the top, the new row shows.
    if (top > 0) {
        RECT r{};
        if (ListView_GetItemRect(List, 0, &r, LVIR_BOUNDS) != FALSE) {
            ListView_Scroll(List, 0, r.bottom - r.top);
        }
    }
}

// Nothing to do before clearing: the list holds no rows of its own, only a count.
void Twnd_rv_Main::logAboutToBeCleared() {}

void Twnd_rv_Main::logCleared()
{
    if (List != nullptr) {
        ListView_SetItemState(List, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
        // Selection and focus are cleared first, then the count drops to 0.
        ListView_SetItemCountEx(List, 0, 0);
    }
}

std::optional<std::size_t> Twnd_rv_Main::selectedRow() const
{
    if (List == nullptr) {
        return std::nullopt;
    }
    const int row = ListView_GetNextItem(List, -1, LVNI_SELECTED);
    if (row < 0) {
        return std::nullopt;
    }
    // A list index is also the log's row index, since row i of the list shows log row i.
    return static_cast<std::size_t>(row);
}

std::vector<std::size_t> Twnd_rv_Main::rowsToSave() const
{
    // Every row of the log, oldest first.
    std::vector<std::size_t> rows(FPresenter->log().size());
    // Fills the indices 0 to size - 1.
    std::iota(rows.begin(), rows.end(), std::size_t{0});
    return rows;
}

} // namespace tervane
