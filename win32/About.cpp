// SPDX-License-Identifier: MIT
#include "win32/About.h"

#include "base/Utf8.h"
#include "base/globals.h"
#include "platform/Platform.h"
#include "present/AboutText.h"
#include "present/BoxPlacement.h"
#include "present/HelpLinks.h"
#include "win32/Application.h"
#include "win32/CommandIds.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

// After every header of ours (see win32/Handles.h), and before the system headers that build on it.
#include <windows.h>

namespace tervane {

namespace {

// The client area the controls are laid out in. The constructor grows it to the outer frame with
// AdjustWindowRectEx for kStyle and kExStyle, so the fixed control positions stay inside it
// whatever the caption and border sizes are.
constexpr int kClientWidth = 382;
constexpr int kClientHeight = 218;
// Child id of the home-page label. handleMessage matches it in WM_COMMAND together with
// STN_CLICKED, which the label only sends because makeLabel gives it SS_NOTIFY.
constexpr int kIdWeb = 20;
constexpr DWORD kStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
constexpr DWORD kExStyle = WS_EX_DLGMODALFRAME;

// The height is passed negated so CreateFontA takes it as the character height in pixels, not the
// cell height; tahoma(11, ...) asks for glyphs 11 pixels tall. The caller owns the returned font
// and deletes it with DeleteObject.
HFONT tahoma(int height, int weight, bool underline, DWORD charset)
{
    return CreateFontA(-height, 0, 0, 0, weight, FALSE, underline ? TRUE : FALSE, FALSE, charset, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, "Tahoma");
}

// The design texts are UTF-8 (the copyright sign); the branding values are the system's 8-bit text. Text
// that is valid UTF-8 is shown as such, anything else in the ANSI code page.
void setText(HWND control, const std::string& text)
{
    // utf8ToUtf16 gives nothing for bytes that are not valid UTF-8; those go unchanged to the ANSI
    // setter.
    const std::optional<std::u16string> wide = utf8ToUtf16(text);
    if (!wide) {
        SetWindowTextA(control, text.c_str());
        return;
    }
    // Copies each 16-bit unit into a wchar_t, which is 16 bits on Windows, so surrogate pairs pass
    // through unit for unit.
    const std::wstring converted(wide->begin(), wide->end());
    SetWindowTextW(control, converted.c_str());
}

// Creates a zero-sized static; its text is set later and fitText then gives it its size. The id
// stays 0 unless the label must report clicks, and SS_NOPREFIX shows an ampersand in a branding
// value as itself.
HWND makeLabel(HWND parent, int left, int top, HFONT font, int id = 0, DWORD extra = 0)
{
    HWND label = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX | extra, left, top, 0,
                                 0, parent, asPointer<HMENU>(id), programInstance(), nullptr);
    // The label does not own the font; TFormAbout keeps it until its destructor, which destroys
    // the window first.
    SendMessageA(label, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return label;
}

// A label that fits its text takes the size of its text; `width` > 0 wraps it to that width instead.
void fitText(HWND label, HFONT font, int width = 0)
{
    // Reads the text back as UTF-16, so whichever setter setText used, the text is measured as it
    // is shown.
    const int length = GetWindowTextLengthW(label);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    GetWindowTextW(label, text.data(), length + 1);
    HDC dc = GetDC(label);
    HGDIOBJ old = SelectObject(dc, font);
    // DT_CALCRECT only measures. With DT_WORDBREAK the right edge stays at `width` and the bottom
    // grows with the wrapped lines; with DT_SINGLELINE the right edge becomes the text's width. A
    // warning that wraps to three lines at 353 gets about three line heights and is 353 wide.
    RECT r{0, 0, width, 0};
    DrawTextW(dc, text.c_str(), length, &r,
              DT_CALCRECT | DT_NOPREFIX | (width > 0 ? static_cast<UINT>(DT_WORDBREAK) : DT_SINGLELINE));
    // The DC's former font goes back before the DC is released.
    SelectObject(dc, old);
    ReleaseDC(label, dc);
    SetWindowPos(label, nullptr, 0, 0, width > 0 ? width : r.right, r.bottom, SWP_NOMOVE | SWP_NOZORDER);
}

} // namespace

// The window procedure: the window's own messages, and through them every handler.
struct AboutWindowProc
{
    // Static, so its address can be the class's window procedure; as a friend of TFormAbout it
    // reaches FHandle and handleMessage.
    static LRESULT CALLBACK call(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
};

TFormAbout::TFormAbout(HWND Owner) : FOwner(Owner)
{
    // Registration runs once per process through the function-local static's initialiser; every
    // later box reuses the class.
    static const bool registered = [] {
        WNDCLASSEXA cls{};
        cls.cbSize = sizeof cls;
        cls.lpfnWndProc = &AboutWindowProc::call;
        cls.hInstance = programInstance();
        cls.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        // A system colour plus one where a brush goes is the Win32 convention for a class
        // background in that colour.
        cls.hbrBackground = asPointer<HBRUSH>(COLOR_BTNFACE + 1);
        cls.lpszClassName = win32::kAboutWindowClass;
        return RegisterClassExA(&cls) != 0;
    }();
    (void)registered;
    // The box owns all three fonts. The title is asked for in the ANSI character set, the others
    // in the default one.
    FFont = tahoma(11, FW_NORMAL, false, DEFAULT_CHARSET);
    FTitleFont = tahoma(12, FW_BOLD, false, ANSI_CHARSET);
    FLinkFont = tahoma(11, FW_NORMAL, true, DEFAULT_CHARSET);
    RECT frame{0, 0, kClientWidth, kClientHeight};
    AdjustWindowRectEx(&frame, kStyle, FALSE, kExStyle);
    // `this` is the creation parameter. AboutWindowProc stores it at WM_NCCREATE and sets FHandle,
    // so FHandle is set when this call returns, which the children made below need as their
    // parent. Without WS_VISIBLE the box stays hidden until showModal.
    CreateWindowExA(kExStyle, win32::kAboutWindowClass, "", kStyle, 0, 0, frame.right - frame.left,
                    frame.bottom - frame.top, FOwner, nullptr, programInstance(), this);
    const HINSTANCE instance = programInstance();
    // The icon itself is put in by FormCreate with STM_SETICON.
    ImageIcon = CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE | SS_ICON | SS_REALSIZEIMAGE, 16, 8, 33, 33,
                                FHandle, nullptr, instance, nullptr);
    LabelAppName = makeLabel(FHandle, 66, 8, FTitleFont);
    LabelVersion = makeLabel(FHandle, 66, 26, FFont);
    LabelCopyRight = makeLabel(FHandle, 16, 72, FFont);
    // Underlined font and SS_NOTIFY: clicks arrive as STN_CLICKED, and handleMessage colours the
    // label blue and gives it a hand cursor.
    LabelWeb = makeLabel(FHandle, 16, 192, FLinkFont, kIdWeb, SS_NOTIFY);
    // IDOK as the child id: a click and Enter, which IsDialogMessageA turns into the default
    // button's command, both arrive as WM_COMMAND with IDOK.
    ButtonOK = CreateWindowExA(0, "BUTTON", "OK", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 288, 184, 81,
                               23, FHandle, asPointer<HMENU>(IDOK), instance, nullptr);
    SendMessageA(ButtonOK, WM_SETFONT, reinterpret_cast<WPARAM>(FFont), FALSE);
    LabelWarning = makeLabel(FHandle, 16, 104, FFont);
    // FormCreate fills and sizes the controls, so it runs only after all of them exist.
    FormCreate();
}

// The window goes before the fonts, so no control is left holding a deleted font. DestroyWindow
// leads to WM_NCDESTROY, which clears FHandle.
TFormAbout::~TFormAbout()
{
    if (FHandle != nullptr) {
        DestroyWindow(FHandle);
    }
    DeleteObject(FFont);
    DeleteObject(FTitleFont);
    DeleteObject(FLinkFont);
}

void TFormAbout::FormCreate()
{
    // Only the current local year goes into fillAboutTexts.
    platform::SYSTEMTIME today{};
    platform::GetLocalTime(today);
    const AboutTexts texts = fillAboutTexts(aboutDesignTexts(), ApplicationTitle(), GlobalVars, today.wYear);
    SetWindowTextA(FHandle, texts.caption.c_str());
    SendMessageA(ImageIcon, STM_SETICON, reinterpret_cast<WPARAM>(applicationIcon()), 0);
    SetWindowTextA(LabelAppName, texts.appName.c_str());
    SetWindowTextA(LabelWeb, texts.web.c_str());
    SetWindowTextA(LabelVersion, texts.version.c_str());
    setText(LabelCopyRight, texts.copyright);
    setText(LabelWarning, std::string(kAboutWarning));
    // Sizing comes after the texts, because fitText measures the text the label holds. The warning
    // wraps at 353 pixels: from its left edge at 16 it reaches 369, the OK button's right edge
    // (288 + 81) in the 382-pixel client area.
    fitText(LabelAppName, FTitleFont);
    fitText(LabelWeb, FLinkFont);
    fitText(LabelVersion, FFont);
    fitText(LabelCopyRight, FFont);
    fitText(LabelWarning, FFont, 353);
}

void TFormAbout::ButtonOKClick()
{
    // Any non-zero result ends showModal's loop once the current message has been handled.
    FModalResult = mrOk;
}

void TFormAbout::LabelWebClick()
{
    // Read at the click, as the Home Page command does; the box stays open.
    openHelpLink(HelpLink::HomePage);
}

// Collects each monitor's rectangle, the primary one and the active window other than the box, and
// leaves the choice of position to aboutBoxPosition; the box is moved without being resized or
// activated.
void TFormAbout::place()
{
    RECT box;
    GetWindowRect(FHandle, &box);
    std::vector<ScreenRect> monitors;
    // The primary screen at the origin is the fallback when no enumerated monitor carries
    // MONITORINFOF_PRIMARY.
    ScreenRect primary{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    // Both out-pointers travel in one struct through EnumDisplayMonitors' single LPARAM; the
    // lambda captures nothing, so it converts to the callback's function pointer.
    struct Screens
    {
        std::vector<ScreenRect>* monitors;
        ScreenRect* primary;
    } screens{&monitors, &primary};
    EnumDisplayMonitors(
        nullptr, nullptr,
        [](HMONITOR monitor, HDC, LPRECT, LPARAM data) -> BOOL {
            auto& s = *asPointer<Screens*>(data);
            MONITORINFO info{};
            info.cbSize = sizeof info;
            if (GetMonitorInfoA(monitor, &info) != FALSE) {
                const RECT& r = info.rcMonitor;
                // Edges become origin and size: {1920, 0, 3840, 1080} becomes {1920, 0, 1920,
                // 1080}.
                s.monitors->push_back({r.left, r.top, r.right - r.left, r.bottom - r.top});
                if ((info.dwFlags & MONITORINFOF_PRIMARY) != 0) {
                    *s.primary = s.monitors->back();
                }
            }
            // TRUE keeps the enumeration going; a monitor whose information cannot be read is left
            // out.
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&screens));
    std::optional<ScreenRect> active;
    // The box itself is excluded, so only another window, such as the owner, can be the active
    // window passed on.
    if (const HWND window = GetActiveWindow(); window != nullptr && window != FHandle) {
        RECT r;
        GetWindowRect(window, &r);
        active = ScreenRect{r.left, r.top, r.right - r.left, r.bottom - r.top};
    }
    const ScreenPoint at = aboutBoxPosition(box.right - box.left, box.bottom - box.top, primary, monitors, active);
    SetWindowPos(FHandle, nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

int TFormAbout::showModal()
{
    // The box is placed while still hidden, so it first appears where it belongs.
    place();
    // Every other window of the application is disabled while the box is open.
    const bool ownerWasEnabled = FOwner != nullptr && EnableWindow(FOwner, FALSE) == FALSE;
    ShowWindow(FHandle, SW_SHOW);
    SetFocus(ButtonOK);
    // The result is reset, so a second showModal on the same box runs its loop again.
    FModalResult = 0;
    MSG msg{};
    while (FModalResult == 0) {
        // GetMessageA returns 0 for WM_QUIT and -1 on failure; either ends the box as cancelled.
        if (GetMessageA(&msg, nullptr, 0, 0) <= 0) {
            PostQuitMessage(static_cast<int>(msg.wParam)); // the outer loop ends as it was asked to
            FModalResult = mrCancel;
            break;
        }
        // IsDialogMessageA handles Tab and Enter for the box's own controls. Every message it does
        // not take, including those for the hidden application window, is dispatched as usual.
        if (IsDialogMessageA(FHandle, &msg) == FALSE) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
    // The owner is enabled again before the box is hidden, so hiding the box can return activation
    // to the owner.
    if (ownerWasEnabled) {
        EnableWindow(FOwner, TRUE);
    }
    ShowWindow(FHandle, SW_HIDE);
    return FModalResult;
}

LRESULT CALLBACK AboutWindowProc::call(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // WM_NCCREATE is the first message that carries the creation parameter; storing the pointer
    // here lets every later message reach the object. Any message before it finds no user data and
    // goes to DefWindowProcA.
    if (message == WM_NCCREATE) {
        auto* self = static_cast<TFormAbout*>(asPointer<CREATESTRUCTA*>(lParam)->lpCreateParams);
        self->FHandle = window;
        SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = asPointer<TFormAbout*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (self == nullptr) {
        return DefWindowProcA(window, message, wParam, lParam);
    }
    LRESULT result = 0;
    // runHandler turns an exception from a handler into an error box and leaves the result 0, so
    // no exception leaves the system's callback.
    runHandler(window, [&] { result = self->handleMessage(message, wParam, lParam); });
    return result;
}

std::intptr_t TFormAbout::handleMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam)
{
    switch (message) {
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            ButtonOKClick(); // the button, or Enter
        } else if (LOWORD(wParam) == kIdWeb && HIWORD(wParam) == STN_CLICKED) {
            LabelWebClick();
        }
        return 0; // Esc (IDCANCEL) does nothing: the box has no cancel button
    case WM_CLOSE:
        FModalResult = mrCancel; // the close box or Alt+F4
        return 0;
    // Only the link label gets blue text on the button-face colour; other statics fall through to
    // DefWindowProcA.
    case WM_CTLCOLORSTATIC:
        if (asPointer<HWND>(lParam) == LabelWeb) {
            HDC dc = asPointer<HDC>(wParam);
            SetTextColor(dc, RGB(0, 0, 255));
            SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
            // A system colour brush belongs to the system and is not deleted.
            return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
        }
        break;
    case WM_SETCURSOR:
        // For WM_SETCURSOR, wParam is the window under the cursor. Returning TRUE stops the class
        // arrow from replacing the hand.
        if (asPointer<HWND>(wParam) == LabelWeb) {
            SetCursor(LoadCursorA(nullptr, IDC_HAND));
            return TRUE;
        }
        break;
    // The last message the window gets: the user data is cleared so anything after it takes the
    // null path, and the null FHandle keeps the destructor from destroying the window a second
    // time.
    case WM_NCDESTROY: {
        const HWND window = FHandle;
        FHandle = nullptr;
        SetWindowLongPtrA(window, GWLP_USERDATA, 0);
        return DefWindowProcA(window, message, wParam, lParam);
    }
    default:
        break;
    }
    // Only in this method's own cases does a message not reach DefWindowProcA.
    return DefWindowProcA(FHandle, message, wParam, lParam);
}

void ShowAboutBox(HWND owner)
{
    // Destroyed when the command ends, also when showing it throws.
    const auto box = std::make_unique<TFormAbout>(owner);
    // The modal result is not used; the box's unique_ptr destroys the window and its fonts when
    // this function returns.
    box->showModal();
}

} // namespace tervane
