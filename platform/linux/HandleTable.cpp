// SPDX-License-Identifier: MIT
#include "platform/linux/HandleTable.h"

namespace tervane::platform {

HandleTable& HandleTable::instance()
{
    // Never destroyed: its objects own threads (a watch's reader, its registration crew) that may still be
    // running when the process leaves through exit(), and destroying the table would join or pull the
    // objects from under them, or from under a worker about to look a handle up.
    static HandleTable& table = *new HandleTable;
    return table;
}

HANDLE HandleTable::insert(std::shared_ptr<KernelObject> object)
{
    std::lock_guard lock(m_mutex);
    HANDLE handle = 0;
    if (m_recycling && !m_closed.empty()) {
        handle = m_closed.back();
        m_closed.pop_back();
    } else {
        handle = m_next;
        m_next += 4;
    }
    m_objects.emplace(handle, std::move(object));
    return handle;
}

std::shared_ptr<KernelObject> HandleTable::find(HANDLE handle) const
{
    if (m_hooked.load(std::memory_order_acquire)) {
        std::shared_ptr<const std::function<void(HANDLE)>> hook;
        {
            std::lock_guard lock(m_mutex);
            hook = m_lookupHook;
        }
        if (hook) {
            (*hook)(handle);
        }
    }
    std::lock_guard lock(m_mutex);
    const auto it = m_objects.find(handle);
    return it == m_objects.end() ? nullptr : it->second;
}

std::shared_ptr<KernelObject> HandleTable::remove(HANDLE handle)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_objects.find(handle);
    if (it == m_objects.end()) {
        return nullptr;
    }
    auto object = std::move(it->second);
    m_objects.erase(it);
    if (m_recycling) {
        m_closed.push_back(handle);
    }
    return object;
}

void HandleTable::setRecycling(bool recycle)
{
    std::lock_guard lock(m_mutex);
    m_recycling = recycle;
    m_closed.clear();
}

void HandleTable::setLookupHook(std::function<void(HANDLE)> hook)
{
    std::lock_guard lock(m_mutex);
    m_lookupHook = hook ? std::make_shared<const std::function<void(HANDLE)>>(std::move(hook)) : nullptr;
    m_hooked.store(m_lookupHook != nullptr, std::memory_order_release);
}

} // namespace tervane::platform
