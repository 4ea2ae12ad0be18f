// SPDX-License-Identifier: MIT
#pragma once
// The rows of a log that match a query, newest first, kept as the log grows. Finding them in a long log is
// done a slice at a time from the newest row down, so a window can show the first matches at once and take
// new rows between slices. Rows are named by their sequence number (0 is the oldest), which new rows do
// not change. Main thread only, like the store.

#include "log/LogStore.h"
#include "log/RowQuery.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace tervane {

class NarrowedRows
{
public:
    explicit NarrowedRows(RowQuery query = {});

    [[nodiscard]] const RowQuery& query() const { return m_matcher.query(); }
    [[nodiscard]] const RowMatcher& matcher() const { return m_matcher; }
    /// Starts over with `query` on `store`: no rows, all of the store still to search.
    void restart(const LogStore& store, RowQuery query);
    /// Searches up to `budget` more of the older rows; returns how many matched. They follow the rows
    /// already found.
    std::size_t searchSome(const LogStore& store, std::size_t budget);
    [[nodiscard]] bool searching() const { return m_unsearched != 0; }
    /// How many of the older rows are still to search.
    [[nodiscard]] std::size_t unsearched() const { return m_unsearched; }
    /// The store's newest row is new: it leads the rows when it matches. Returns whether it did.
    bool rowAppended(const LogStore& store);
    /// The store was emptied.
    void clear();

    [[nodiscard]] std::size_t size() const { return m_newer.size() + m_older.size(); }
    /// Store view index of the `row`th matching row, newest first.
    [[nodiscard]] std::size_t storeRow(const LogStore& store, std::size_t row) const;
    /// Position among the matching rows of a store view index, if that row is one of them.
    [[nodiscard]] std::optional<std::size_t> rowOf(const LogStore& store, std::size_t viewIndex) const;

private:
    RowMatcher m_matcher;
    // Sequence numbers: those found by searching (descending), and those appended since (ascending).
    std::vector<std::uint32_t> m_older;
    std::vector<std::uint32_t> m_newer;
    std::size_t m_unsearched = 0; // rows below the searched ones, i.e. sequence numbers [0, m_unsearched)
};

} // namespace tervane
