// SPDX-License-Identifier: MIT
// The Windows program's entry: title from the branding file, the application icon, COM for the main
// thread, the main window on the platform's own controls, the message loop. It takes no arguments. The
// Win32 calls themselves are the native window layer's.

#include "app/IconFile.h"
#include "base/ErrorText.h"
#include "platform/Platform.h"
#include "present/Branding.h"
#include "watch/TThread.h"
#include "win32/Application.h"
#include "win32/Main.h"
#include "win32/ShellServices.h"

#include <typeinfo>

namespace {

using namespace tervane;

int reportStartupError(const std::exception& error)
{
    std::string module = platform::ExecutablePath();
    module = module.substr(module.find_last_of("\\:/") + 1);
    const std::string text = ApplicationErrorText(platform::TypeName(typeid(error)), module,
                                                  static_cast<const void*>(&typeid(error)), error.what());
    showBox(nullptr, {"Application Error", text, BoxIcon::Stop, BoxButtons::Ok}, true);
    return 1;
}

} // namespace

// A window program (-mwindows) whose entry is main all the same: the runtime calls it for either subsystem.
int main()
{
    int exitCode = 0;
    try {
        SetApplicationTitle(ReadBrandingTitle(GetBrandingFileName()));
        const std::string icon = iconFileName();
        CheckIconFile(icon);
        loadApplicationIcon(icon);
        const ComApartment com;
        initCommonControls();
        InstallHandOffWaker();
        installShellServices();
        {
            Twnd_rv_Main wnd_rv_Main;
            exitCode = wnd_rv_Main.run(startupShowCommand());
        }
        RemoveHandOffWaker();
        WaitForThreads();
    } catch (const std::exception& error) {
        exitCode = reportStartupError(error);
    }
    return exitCode;
}
