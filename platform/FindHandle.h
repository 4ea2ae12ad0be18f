// SPDX-License-Identifier: MIT
#pragma once
// Move-only owner of a search handle from FindFirstFileA, closed with FindClose on every path. Owned by
// one thread at a time.

#include "platform/Platform.h"

#include <utility>

namespace tervane::platform {

class FindHandle
{
public:
    FindHandle() noexcept = default;
    explicit FindHandle(HANDLE handle) noexcept : m_handle(handle) {}
    FindHandle(FindHandle&& other) noexcept : m_handle(std::exchange(other.m_handle, INVALID_HANDLE_VALUE)) {}
    FindHandle& operator=(FindHandle&& other) noexcept
    {
        if (this != &other) {
            reset(std::exchange(other.m_handle, INVALID_HANDLE_VALUE));
        }
        return *this;
    }
    FindHandle(const FindHandle&) = delete;
    FindHandle& operator=(const FindHandle&) = delete;
    ~FindHandle() { reset(); }

    [[nodiscard]] HANDLE get() const noexcept { return m_handle; }
    [[nodiscard]] bool valid() const noexcept { return m_handle != INVALID_HANDLE_VALUE; }

    void reset(HANDLE handle = INVALID_HANDLE_VALUE) noexcept
    {
        if (valid()) {
            FindClose(m_handle);
        }
        m_handle = handle;
    }

private:
    HANDLE m_handle = INVALID_HANDLE_VALUE;
};

} // namespace tervane::platform
