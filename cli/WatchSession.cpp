// SPDX-License-Identifier: MIT
#include "cli/WatchSession.h"

#include "base/VisibleText.h"
#include "log/LineFormat.h"
#include "log/LogRow.h"
#include "watch/MainThreadQueue.h"

#include <array>
#include <cstdlib>
#include <filesystem>

namespace tervane::cli {

namespace {

using namespace platform;

bool terminal()
{
    return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), nullptr);
}

bool colourWanted(ColorMode mode, bool json)
{
    if (json || mode == ColorMode::Never) {
        return false; // a JSON line with escapes in it is no longer JSON
    }
    if (mode == ColorMode::Always) {
        return true;
    }
    // Read once at start-up, before any other thread exists.
    const char* noColor = std::getenv("NO_COLOR"); // NOLINT(concurrency-mt-unsafe)
    const char* term = std::getenv("TERM");        // NOLINT(concurrency-mt-unsafe)
    return terminal() && (noColor == nullptr || *noColor == '\0') &&
           (term == nullptr || std::string_view(term) != "dumb");
}

// The window shows the directory a user picked in a dialog, always absolute; so do we, which also keeps
// every Location usable from another working directory.
std::string absoluteDirectory(std::string_view given)
{
    const std::filesystem::path path(given.empty() ? std::string(platform::DefaultDirectory()) : std::string(given));
    std::error_code ec;
    std::string text = std::filesystem::absolute(path, ec).lexically_normal().string();
    if (ec) {
        text = path.string();
    }
    while (text.size() > 1 && text.back() == platform::PathDelimiter()) {
        text.pop_back();
    }
    return text;
}

} // namespace

WatchSession::WatchSession(const Options& options, std::string_view program)
    : m_options(options), m_program(program), m_directory(absoluteDirectory(options.directory)),
      m_colour(colourWanted(options.color, options.json)), m_reporter(m_directory, options.watchSubtree, options.quiet),
      m_wake(CreateEventA(nullptr, false, false, nullptr), 0),
      m_output(GetStdHandle(STD_OUTPUT_HANDLE), m_stop.event(), terminal()),
      m_errors(GetStdHandle(STD_ERROR_HANDLE), m_stop.event(), true),
      m_ownOutputs(m_directory, {GetStdHandle(STD_OUTPUT_HANDLE), GetStdHandle(STD_ERROR_HANDLE)})
{
    // The worker calls this from its own thread; setting an event is thread-safe and never blocks.
    MainThreadQueue::instance().setWaker([event = m_wake.get()] { SetEvent(event); });
}

WatchSession::~WatchSession()
{
    MainThreadQueue::instance().setWaker({});
}

void WatchSession::message(std::string_view text)
{
    // Lines already made come first, so on a terminal a warning appears where it happened.
    m_output.flush();
    // A message may quote a name, which may hold anything a name can.
    m_errors.write(m_program + ": " + visibleText(text) + "\n");
    endIfOutputEnded();
}

void WatchSession::endIfOutputEnded()
{
    const auto failed = [](const Output& output) { return output.state() == Output::State::Failed; };
    const auto closed = [](const Output& output) { return output.state() == Output::State::Closed; };
    if (failed(m_output) || failed(m_errors)) {
        m_end = End::OutputFailed; // over a stop: the status must say that lines were lost
    } else if (m_end == End::None && (closed(m_output) || closed(m_errors))) {
        m_end = End::Stopped;
    }
}

bool WatchSession::start()
{
    if (!m_stop.valid() || !m_wake.valid()) {
        message("cannot set up the main loop");
        return false;
    }
    std::error_code ec;
    if (!platform::ChangeNotificationAvailable(&ec)) {
        message("change notification is not available: " + platform::SystemErrorText(ec));
        return false;
    }
    // Asked for by name, a facility that cannot be used is a watch that cannot start; Automatic always can.
    if (!platform::ChangeBackendAvailable(m_options.backend, &ec)) {
        message(backendRefusal(m_options.backend, platform::SystemErrorText(ec)));
        return false;
    }
    platform::SetChangeBackend(m_options.backend);
    m_monitor.SetDirectory(m_directory);
    m_monitor.SetWatchSubtree(m_options.watchSubtree);
    m_monitor.SetWatchFilter(m_options.notify);
    m_monitor.SetWatchAction(m_options.actions);
    m_monitor.SetOnChange([this](TQuorvel_DiskMonitor*, TWatchAction action, const std::string& fileName) {
        onChange(action, fileName);
    });
    m_monitor.SetOnHealth([this](TQuorvel_DiskMonitor*, const HealthFact& fact) { onHealth(fact); });
    m_monitor.SetActive(true);
    // A watch that cannot start has said why by now, from inside SetActive.
    return !m_monitor.Health().stall;
}

void WatchSession::onChange(TWatchAction action, const std::string& fileName)
{
    if (m_ownOutputs.isOwnChange(action, fileName)) {
        return;
    }
    const LogRow row = makeLogRow(m_directory, action, fileName, m_monitor.changeProcess());
    m_output.write(m_options.json ? jsonLine(row) : textLine(row, m_colour));
}

void WatchSession::onHealth(const HealthFact& fact)
{
    const StatusReporter::Report report = m_reporter.tell(fact);
    if (report.message) {
        message(*report.message);
    }
    if (report.watchEnded) {
        m_end = End::WatchEnded;
    }
}

void WatchSession::whenIdle()
{
    // The queue ran empty: a block-buffered pipe gets its lines now, so `| grep` shows matches promptly.
    m_output.flush();
    endIfOutputEnded();
}

int WatchSession::run()
{
    // An output that takes nothing (a closed standard handle, a full device) would otherwise go unnoticed
    // until the first change, however long a quiet directory keeps it waiting.
    m_output.probe();
    m_errors.probe();
    endIfOutputEnded();
    if (m_end == End::None && !start()) {
        return kExitCannotStart;
    }
    // The stop comes first: a storm of hand-offs must not keep a Ctrl-C waiting.
    const std::array<HANDLE, 2> events{m_stop.event(), m_wake.get()};
    try {
        while (m_end == End::None) {
            DWORD woken = WaitForMultipleObjects(events.size(), events.data(), false, 0);
            if (woken == WAIT_TIMEOUT) {
                whenIdle();
                if (m_end != End::None) {
                    break;
                }
                woken = WaitForMultipleObjects(events.size(), events.data(), false, INFINITE);
            }
            if (woken == WAIT_FAILED) {
                message("the main loop's wait failed");
                m_end = End::WatchEnded;
                break;
            }
            if (woken == WAIT_OBJECT_0) {
                m_end = End::Stopped;
            }
            // A hand-off already queued when the stop came is still served, so its lines are not lost.
            CheckSynchronize();
            endIfOutputEnded();
        }
    } catch (const std::exception& error) {
        message(std::string("stopped by an error: ") + error.what());
        m_end = End::WatchEnded;
    }
    m_monitor.SetActive(false);
    m_output.flush();
    endIfOutputEnded();
    switch (m_end) {
    case End::OutputFailed:
        if (m_output.state() == Output::State::Failed) {
            message("cannot write the output: " + SystemErrorText(m_output.error()));
        } // a standard error that failed cannot say so: the status does
        return kExitWatchEnded;
    case End::WatchEnded:
        return kExitWatchEnded;
    case End::None:
    case End::Stopped:
        break;
    }
    return kExitStopped;
}

} // namespace tervane::cli
