// SPDX-License-Identifier: MIT
#pragma once
// One of the companion's standard outputs (its lines, or its messages): whole lines, buffered, written so
// that a reader who stops reading can never keep a signal from ending the program. Main thread only.

#include "platform/Platform.h"

#include <string>
#include <string_view>
#include <system_error>

namespace tervane::cli {

class Output
{
public:
    enum class State
    {
        Open,
        Closed, ///< the reader went away (EPIPE); nothing more can be written, and that is no error
        Failed, ///< a write failed for another reason (error() says why)
    };

    /// `stopEvent` (may be 0) is an event set when the program should stop; a write that would block gives
    /// up once it is. With `lineBuffered`, every line is written at once.
    Output(platform::HANDLE file, platform::HANDLE stopEvent, bool lineBuffered);

    /// Queues one complete line; writes the buffer when line-buffered or when it has grown large.
    void write(std::string_view line);

    /// Asks the file to take a null write, so that one that takes nothing at all is known to have failed
    /// before there is anything to write. Returns false when it is no longer open.
    bool probe();

    /// Writes everything queued. Returns false when it could not (state() or an interrupt says why);
    /// what was not written stays queued.
    bool flush();

    [[nodiscard]] bool pending() const { return !m_buffer.empty(); }
    [[nodiscard]] State state() const { return m_state; }
    [[nodiscard]] const std::error_code& error() const { return m_error; }

private:
    void fail(const std::error_code& ec);

    platform::HANDLE m_file;
    platform::HANDLE m_stopEvent;
    bool m_lineBuffered;
    State m_state = State::Open;
    std::error_code m_error;
    std::string m_buffer;
};

} // namespace tervane::cli
