// SPDX-License-Identifier: MIT
#include "log/NarrowedRows.h"

#include <algorithm>
#include <functional>
#include <utility>

namespace tervane {

NarrowedRows::NarrowedRows(RowQuery query) : m_matcher(std::move(query)) {}

void NarrowedRows::restart(const LogStore& store, RowQuery query)
{
    m_matcher = RowMatcher(std::move(query));
    m_older.clear();
    m_newer.clear();
    // Every sequence number below the store's size is still to search, newest first.
    m_unsearched = store.size();
}

std::size_t NarrowedRows::searchSome(const LogStore& store, std::size_t budget)
{
    const std::size_t before = m_older.size();
    for (; m_unsearched != 0 && budget != 0; --budget) {
        // The search counts down from the highest unsearched number, so m_older stays in
        // descending order.
        const std::size_t sequence = --m_unsearched;
        if (m_matcher.matches(store, store.size() - 1 - sequence)) {
            m_older.push_back(static_cast<std::uint32_t>(sequence));
        }
    }
    return m_older.size() - before;
}

bool NarrowedRows::rowAppended(const LogStore& store)
{
    // This must be called once for each append, before the next one: view index 0 is then the row
    // just added.
    if (!m_matcher.matches(store, 0)) {
        return false;
    }
    // The newest row's sequence number is size() - 1, so m_newer grows in ascending order.
    m_newer.push_back(static_cast<std::uint32_t>(store.size() - 1));
    return true;
}

void NarrowedRows::clear()
{
    m_older.clear();
    m_newer.clear();
    m_unsearched = 0;
}

std::size_t NarrowedRows::storeRow(const LogStore& store, std::size_t row) const
{
    // The appended rows come first, newest first, then the searched ones: with m_newer {20, 25}
    // and m_older {15, 3}, rows 0 to 3 give 25, 20, 15, 3.
    const std::uint32_t sequence =
        row < m_newer.size() ? m_newer[m_newer.size() - 1 - row] : m_older[row - m_newer.size()];
    return store.size() - 1 - sequence;
}

std::optional<std::size_t> NarrowedRows::rowOf(const LogStore& store, std::size_t viewIndex) const
{
    const auto sequence = static_cast<std::uint32_t>(store.size() - 1 - viewIndex);
    if (const auto it = std::lower_bound(m_newer.begin(), m_newer.end(), sequence);
        it != m_newer.end() && *it == sequence) {
        // m_newer is read back to front, so its last element is position 0.
        return static_cast<std::size_t>(m_newer.end() - 1 - it);
    }
    // m_older is descending, so the binary search must use the same greater-than order.
    if (const auto it = std::lower_bound(m_older.begin(), m_older.end(), sequence, std::greater<>());
        it != m_older.end() && *it == sequence) {
        return m_newer.size() + static_cast<std::size_t>(it - m_older.begin());
    }
    return std::nullopt;
}

} // namespace tervane
