// SPDX-License-Identifier: MIT
#include "platform/linux/ReaderThread.h"

#include <cstdint>
#include <exception>
#include <unistd.h>
#include <utility>

namespace tervane::platform {

void ReaderThread::start(std::function<void()> loop)
{
    // Exceptions are caught inside the noexcept body, where one escaping would end the process,
    // and reported through the sink as a failed watch.
    m_thread = std::thread([this, loop = std::move(loop)]() noexcept {
        try {
            loop();
        } catch (const std::exception& error) {
            m_sink.markFailed(error.what());
        } catch (...) {
            m_sink.markFailed("unknown exception");
        }
    });
}

ReaderThread::~ReaderThread()
{
    // A thread never started has nothing to stop or join.
    if (!m_thread.joinable()) {
        return;
    }
    // The flag is set before the eventfd write, so a loop woken by the write sees it.
    m_stop.store(true);
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(m_wake.get(), &one, sizeof one);
    m_thread.join();
}

} // namespace tervane::platform
