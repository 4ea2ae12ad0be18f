// SPDX-License-Identifier: MIT
#include "win32/Application.h"

#include "base/ErrorText.h"
#include "base/Exception.h"
#include "platform/WindowKernel.h"
#include "watch/MainThreadQueue.h"

#include <stdexcept>

// After every header of ours (see win32/Handles.h), and before the system headers that build on it.
#include <windows.h>
// The rest of the platform's headers.
#include <commctrl.h>

namespace tervane {

namespace {

constexpr UINT kServeHandOffs = WM_APP + 1;
constexpr const char* kApplicationClass = "TApplication";

std::string& title()
{
    static std::string t;
    return t;
}

HICON& icon()
{
    static HICON i = nullptr;
    return i;
}

void serveHandOffs()
{
    // Each queued call posts its own message, so one service per message serves them all, between
    // whatever else the loop has to do.
    runHandler(GetActiveWindow(), [] { CheckSynchronize(); });
}

LRESULT CALLBACK applicationProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kServeHandOffs) {
        serveHandOffs();
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

} // namespace

const std::string& ApplicationTitle()
{
    return title();
}

void SetApplicationTitle(std::string_view t)
{
    title() = std::string(t);
    if (HWND window = applicationWindow()) {
        SetWindowTextA(window, title().c_str());
    }
}

HICON applicationIcon()
{
    return icon();
}

void loadApplicationIcon(const std::string& fileName)
{
    auto* loaded =
        static_cast<HICON>(LoadImageA(nullptr, fileName.c_str(), IMAGE_ICON, 0, 0, LR_LOADFROMFILE | LR_DEFAULTSIZE));
    if (loaded == nullptr) {
        throw Exception("Icon image is not valid");
    }
    icon() = loaded;
    SendMessageA(applicationWindow(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(loaded));
}

void initCommonControls()
{
    const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);
}

int startupShowCommand()
{
    platform::STARTUPINFOA startup;
    platform::GetStartupInfoA(startup);
    return (startup.dwFlags & STARTF_USESHOWWINDOW) != 0 ? startup.wShowWindow : SW_SHOWDEFAULT;
}

HINSTANCE programInstance()
{
    return asPointer<HINSTANCE>(platform::GetModuleHandleA(nullptr));
}

HWND applicationWindow()
{
    static const HWND window = [] {
        WNDCLASSA cls{};
        cls.lpfnWndProc = &applicationProc;
        cls.hInstance = programInstance();
        cls.lpszClassName = kApplicationClass;
        RegisterClassA(&cls);
        // A real top-level window that is never shown: modal loops dispatch to it, which a message-only
        // window would also get, but the folder browser wants a top-level owner.
        return CreateWindowExA(0, kApplicationClass, title().c_str(), WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                               programInstance(), nullptr);
    }();
    return window;
}

void InstallHandOffWaker()
{
    const HWND window = applicationWindow();
    // Called on a worker thread: PostMessage is thread-safe, and whichever loop runs on the main thread
    // dispatches the message to the hidden window.
    MainThreadQueue::instance().setWaker([window] { PostMessageA(window, kServeHandOffs, 0, 0); });
}

void RemoveHandOffWaker()
{
    MainThreadQueue::instance().setWaker({});
}

int runMessageLoop(const std::function<void()>& onIdle, HWND acceleratorWindow, HACCEL accelerators)
{
    MSG msg{};
    for (;;) {
        if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            // The queue has run empty: refresh, then sleep until something arrives.
            runHandler(acceleratorWindow, onIdle);
            if (!PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
                WaitMessage();
            }
            continue;
        }
        if (msg.message == WM_QUIT) {
            return static_cast<int>(msg.wParam);
        }
        if (accelerators != nullptr && acceleratorWindow != nullptr &&
            TranslateAcceleratorA(acceleratorWindow, accelerators, &msg) != 0) {
            continue;
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

BoxResult showBox(HWND owner, const ModalBox& box, bool taskModal)
{
    UINT type = taskModal ? MB_TASKMODAL : MB_APPLMODAL;
    switch (box.icon) {
    case BoxIcon::Stop:
        type |= MB_ICONSTOP;
        break;
    case BoxIcon::Warning:
        type |= MB_ICONWARNING;
        break;
    case BoxIcon::Question:
        type |= MB_ICONQUESTION;
        break;
    case BoxIcon::Information:
        type |= MB_ICONINFORMATION;
        break;
    }
    type |= box.buttons == BoxButtons::YesNo ? MB_YESNO : MB_OK;
    const int answer = MessageBoxA(taskModal ? nullptr : owner, box.text.c_str(), box.caption.c_str(), type);
    switch (answer) {
    case IDYES:
        return BoxResult::Yes;
    case IDNO:
        return BoxResult::No;
    case IDOK:
        return BoxResult::Ok;
    default:
        // A Yes/No box closed any other way counts as No.
        return box.buttons == BoxButtons::YesNo ? BoxResult::No : BoxResult::Cancel;
    }
}

void reportHandlerError(HWND owner, const std::exception& error)
{
    showBox(owner, {ApplicationTitle(), WithFullStop(error.what()), BoxIcon::Stop, BoxButtons::Ok});
}

void runHandler(HWND owner, const std::function<void()>& handler)
{
    try {
        handler();
    } catch (const std::exception& e) {
        reportHandlerError(owner, e);
    } catch (...) {
        reportHandlerError(owner, std::runtime_error("Unknown error"));
    }
}

} // namespace tervane
