// SPDX-License-Identifier: MIT
#pragma once
// The one thread of a watch backend: it runs the backend's loop, and an exception that ends the loop is
// reported as the watch failing. Destroying it stops the loop: it sets the stop flag, wakes the loop through
// the eventfd that the loop waits on beside its own descriptors, and joins. A backend declares it last, so
// the thread is joined before anything its loop uses goes. Created and destroyed by the backend's owner.

#include "platform/linux/ChangeQueue.h"
#include "platform/linux/FileDescriptor.h"

#include <atomic>
#include <functional>
#include <thread>

namespace tervane::platform {

class ReaderThread
{
public:
    ReaderThread(FileDescriptor wake, ChangeQueue& sink) : m_wake(std::move(wake)), m_sink(sink) {}
    ReaderThread(const ReaderThread&) = delete;
    ReaderThread& operator=(const ReaderThread&) = delete;
    ~ReaderThread();

    /// Runs `loop` on the thread until it returns.
    void start(std::function<void()> loop);
    /// Whether the loop should return: asked on the thread between pieces of work.
    [[nodiscard]] bool stopping() const { return m_stop.load(); }
    /// The eventfd that becomes readable when the loop should return.
    [[nodiscard]] int wake() const { return m_wake.get(); }

private:
    FileDescriptor m_wake;
    ChangeQueue& m_sink;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace tervane::platform
