// SPDX-License-Identifier: MIT
#pragma once
// The companion's stop: an event that Ctrl-C, SIGTERM, SIGHUP or a reader that went away sets, through
// the console's control handler. Make it before anything starts a thread, so that the signals reach only
// the handler (see SetConsoleCtrlHandler). One at a time; made and ended on the main thread.

#include "platform/Platform.h"
#include "platform/UniqueHandle.h"

namespace tervane::cli {

class StopSignal
{
public:
    StopSignal();
    StopSignal(const StopSignal&) = delete;
    StopSignal& operator=(const StopSignal&) = delete;
    ~StopSignal();

    /// False when the event or the handler could not be set up.
    [[nodiscard]] bool valid() const { return m_event.valid() && m_installed; }
    /// A manual-reset event: once set, it stays set.
    [[nodiscard]] platform::HANDLE event() const { return m_event.get(); }

private:
    platform::UniqueHandle m_event{0};
    bool m_installed = false;
};

} // namespace tervane::cli
