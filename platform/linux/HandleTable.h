// SPDX-License-Identifier: MIT
#pragma once
// The process-wide map from HANDLE values to kernel objects. Values come from a counter, but nobody may
// rely on that: Win32 hands a closed handle's value out again, and so can this table (see the seams below).
// Lookups hand out shared ownership, which keeps an object alive for the length of a call even if another
// thread closes its handle meanwhile. Any thread.

#include "platform/Win32Types.h"
#include "platform/linux/KernelObject.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace tervane::platform {

class HandleTable
{
public:
    static HandleTable& instance();

    HANDLE insert(std::shared_ptr<KernelObject> object);
    [[nodiscard]] std::shared_ptr<KernelObject> find(HANDLE handle) const;
    /// Removes the entry and returns the object, or nullptr if the value names nothing.
    std::shared_ptr<KernelObject> remove(HANDLE handle);

    template <typename T> [[nodiscard]] std::shared_ptr<T> findAs(HANDLE handle) const
    {
        return std::dynamic_pointer_cast<T>(find(handle));
    }

    // Seams for the platform-internal tests, which prove that callers cope with values coming back.
    /// While on, insert() hands out closed values again, the most recently closed first, as Win32 tends to.
    void setRecycling(bool recycle);
    /// Runs `hook` with every value about to be looked up, on the looking thread and outside the table's
    /// lock, so a test can act between a caller taking a value and the table resolving it. Empty removes it.
    void setLookupHook(std::function<void(HANDLE)> hook);

    /// How many open handles name a `T`: the layer's own accounting, which its tests compare.
    template <typename T> [[nodiscard]] std::size_t countOf() const
    {
        std::lock_guard lock(m_mutex);
        std::size_t count = 0;
        for (const auto& entry : m_objects) {
            count += dynamic_cast<const T*>(entry.second.get()) != nullptr ? 1 : 0;
        }
        return count;
    }

private:
    mutable std::mutex m_mutex;
    HANDLE m_next = 4; // Win32 handle values are multiples of four; 0 stays "no port"
    std::unordered_map<HANDLE, std::shared_ptr<KernelObject>> m_objects;
    bool m_recycling = false;
    std::vector<HANDLE> m_closed;      ///< values to hand out again while recycling
    std::atomic<bool> m_hooked{false}; ///< spares every lookup the lock when no hook is set
    std::shared_ptr<const std::function<void(HANDLE)>> m_lookupHook;
};

} // namespace tervane::platform
