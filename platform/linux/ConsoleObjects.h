// SPDX-License-Identifier: MIT
#pragma once
// What the console calls' HANDLEs name: a file descriptor the process already has (its standard handles,
// or one a test hands in), and an event object on an eventfd. A descriptor is closed only when the object
// goes, never by close(), so a thread still waiting on it is never left polling a reused number. Any thread.

#include "platform/linux/FileDescriptor.h"
#include "platform/linux/KernelObject.h"

namespace tervane::platform {

class FileObject final : public KernelObject
{
public:
    /// With `owned`, the descriptor is closed when the object goes; a standard handle's never is.
    FileObject(int fd, bool owned) : m_fd(fd), m_owned(owned) {}
    ~FileObject() override
    {
        if (m_owned && m_fd >= 0) {
            ::close(m_fd);
        }
    }
    FileObject(const FileObject&) = delete;
    FileObject& operator=(const FileObject&) = delete;
    [[nodiscard]] int fd() const { return m_fd; }
    void close() noexcept override {}

private:
    int m_fd;
    bool m_owned;
};

class EventObject final : public KernelObject
{
public:
    EventObject(FileDescriptor fd, bool manualReset) : m_fd(std::move(fd)), m_manualReset(manualReset) {}
    [[nodiscard]] int fd() const { return m_fd.get(); }
    [[nodiscard]] bool manualReset() const { return m_manualReset; }
    [[nodiscard]] bool set() const;
    /// Clears the event; true if it was signalled.
    [[nodiscard]] bool reset() const;
    void close() noexcept override {}

private:
    FileDescriptor m_fd;
    bool m_manualReset;
};

} // namespace tervane::platform
