// SPDX-License-Identifier: MIT
// The Windows program's entry: title from the branding file, the application icon, COM for the main
// thread, the main window on the platform's own controls, the message loop. It takes no arguments.

#include "app/IconFile.h"
#include "base/ErrorText.h"
#include "base/Exception.h"
#include "platform/Platform.h"
#include "present/Branding.h"
#include "watch/TThread.h"
#include "win32/Application.h"
#include "win32/Main.h"
#include "win32/ShellServices.h"

#include <typeinfo>

// After every header of ours (see win32/Handles.h), and before the system headers that build on it.
#include <windows.h>
// The rest of the platform's headers.
#include <commctrl.h>
#include <objbase.h>

namespace {

using namespace tervane;

HICON loadApplicationIcon(const std::string& fileName)
{
    CheckIconFile(fileName);
    auto* icon =
        static_cast<HICON>(LoadImageA(nullptr, fileName.c_str(), IMAGE_ICON, 0, 0, LR_LOADFROMFILE | LR_DEFAULTSIZE));
    if (icon == nullptr) {
        throw Exception("Icon image is not valid");
    }
    return icon;
}

int reportStartupError(const std::exception& error)
{
    std::string module = platform::ExecutablePath();
    module = module.substr(module.find_last_of("\\:/") + 1);
    const std::string text = ApplicationErrorText(platform::TypeName(typeid(error)), module,
                                                  static_cast<const void*>(&typeid(error)), error.what());
    ShowBox(nullptr, {"Application Error", text, BoxIcon::Stop, BoxButtons::Ok}, true);
    return 1;
}

// COM stays initialised until the end, provided its initialisation succeeded.
class ComApartment
{
public:
    ComApartment() : m_initialised(SUCCEEDED(CoInitialize(nullptr))) {}
    ~ComApartment()
    {
        if (m_initialised) {
            CoUninitialize();
        }
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

private:
    bool m_initialised;
};

} // namespace

int WINAPI WinMain(HINSTANCE /*instance*/, HINSTANCE /*previous*/, LPSTR /*commandLine*/, int showCommand)
{
    int exitCode = 0;
    try {
        SetApplicationTitle(ReadBrandingTitle(GetBrandingFileName()));
        SetApplicationIcon(loadApplicationIcon(iconFileName()));
        SendMessageA(ApplicationWindow(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(ApplicationIcon()));
        const ComApartment com;
        const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES};
        InitCommonControlsEx(&controls);
        InstallHandOffWaker();
        installShellServices();
        {
            Twnd_rv_Main wnd_rv_Main;
            exitCode = wnd_rv_Main.run(showCommand);
        }
        RemoveHandOffWaker();
        WaitForThreads();
    } catch (const std::exception& error) {
        exitCode = reportStartupError(error);
    }
    return exitCode;
}
