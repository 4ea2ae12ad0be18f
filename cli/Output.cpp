// SPDX-License-Identifier: MIT
#include "cli/Output.h"

namespace tervane::cli {

namespace {

// Into pipes the output goes in blocks; past this much it is written even while changes keep coming.
constexpr std::size_t kBlockSize = std::size_t{64} * 1024;

} // namespace

Output::Output(platform::HANDLE file, platform::HANDLE stopEvent, bool lineBuffered)
    : m_file(file), m_stopEvent(stopEvent), m_lineBuffered(lineBuffered)
{
    m_buffer.reserve(kBlockSize + 4096);
}

void Output::write(std::string_view line)
{
    if (m_state != State::Open) {
        return;
    }
    m_buffer += line;
    if (m_lineBuffered || m_buffer.size() >= kBlockSize) {
        flush();
    }
}

bool Output::probe()
{
    if (m_state == State::Open) {
        std::error_code ec;
        if (!platform::WriteFile(m_file, nullptr, 0, nullptr, m_stopEvent, &ec)) {
            fail(ec);
        }
    }
    return m_state == State::Open;
}

void Output::fail(const std::error_code& ec)
{
    m_state = ec == std::errc::broken_pipe ? State::Closed : State::Failed;
    m_error = ec;
    m_buffer.clear();
}

bool Output::flush()
{
    if (m_state != State::Open || m_buffer.empty()) {
        return m_buffer.empty() && m_state == State::Open;
    }
    // A reader who has stopped reading must not keep the stop from ending us: the write gives up on it.
    platform::DWORD written = 0;
    std::error_code ec;
    if (!platform::WriteFile(m_file, m_buffer.data(), static_cast<platform::DWORD>(m_buffer.size()), &written,
                             m_stopEvent, &ec)) {
        fail(ec);
        return false;
    }
    m_buffer.erase(0, written);
    return m_buffer.empty();
}

} // namespace tervane::cli
