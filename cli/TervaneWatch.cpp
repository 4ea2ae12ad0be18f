// SPDX-License-Identifier: MIT
// tervane-watch: the log window's rows on a terminal or into a pipe, for SSH sessions, scripts and
// machines without a display. The entry only parses the command line and runs one watch session.

#include "base/VisibleText.h"
#include "cli/Options.h"
#include "cli/Output.h"
#include "cli/WatchSession.h"
#include "platform/Platform.h"
#include "watch/TThread.h"

#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace {

// Before the session starts nothing needs stopping, so these writes may simply wait.
std::error_code writeTo(tervane::platform::DWORD stdHandle, std::string_view text)
{
    tervane::cli::Output output(tervane::platform::GetStdHandle(stdHandle), 0, true);
    output.write(text);
    return output.state() == tervane::cli::Output::State::Failed ? output.error() : std::error_code();
}

} // namespace

int main(int argc, char* argv[])
{
    using namespace tervane::cli;
    using tervane::platform::STD_ERROR_HANDLE;
    using tervane::platform::STD_OUTPUT_HANDLE;
    // Messages name the program as it was called, as other command-line tools do.
    std::string_view called = argc > 0 ? argv[0] : "tervane-watch";
    if (const std::size_t slash = called.rfind('/'); slash != std::string_view::npos) {
        called.remove_prefix(slash + 1);
    }
    const std::string program = tervane::visibleText(called);

    const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    const ParsedCommandLine parsed = parseCommandLine(args);
    if (!parsed.error.empty()) {
        writeTo(STD_ERROR_HANDLE, program + ": " + tervane::visibleText(parsed.error) + "\n" + usageHint(program));
        return kExitCannotStart;
    }
    if (parsed.options.help || parsed.options.version) {
        const std::string text = parsed.options.help ? usageText(program) : versionText(program);
        if (const std::error_code ec = writeTo(STD_OUTPUT_HANDLE, text)) {
            writeTo(STD_ERROR_HANDLE,
                    program + ": cannot write the output: " + tervane::platform::SystemErrorText(ec) + "\n");
            return kExitWatchEnded;
        }
        return 0;
    }

    int status = kExitStopped;
    {
        WatchSession session(parsed.options, program);
        status = session.run();
    }
    tervane::WaitForThreads();
    return status;
}
