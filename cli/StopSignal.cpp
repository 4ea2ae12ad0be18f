// SPDX-License-Identifier: MIT
#include "cli/StopSignal.h"

#include <atomic>

namespace tervane::cli {

namespace {

// The handler is a plain function called on the platform's thread; this is what it reaches.
std::atomic<platform::HANDLE> g_stopEvent{0};

bool onControl(platform::DWORD /*ctrlType*/)
{
    platform::SetEvent(g_stopEvent.load());
    return true;
}

} // namespace

StopSignal::StopSignal() : m_event(platform::CreateEventA(nullptr, true, false, nullptr), 0)
{
    if (m_event.valid()) {
        g_stopEvent.store(m_event.get());
        m_installed = platform::SetConsoleCtrlHandler(&onControl, true);
    }
}

StopSignal::~StopSignal()
{
    if (m_installed) {
        platform::SetConsoleCtrlHandler(&onControl, false); // joins the handler's thread
    }
    g_stopEvent.store(0);
}

} // namespace tervane::cli
