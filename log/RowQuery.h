// SPDX-License-Identifier: MIT
#pragma once
// What the find bar asks of the log: rows whose Name or Location contains a text, ignoring case, among the
// chosen actions and entry kinds. Toolkit-free, so either window finds rows the same way. A RowMatcher is
// a value; any thread may use one on a store it may read.

#include "log/LogRow.h"
#include "log/LogStore.h"
#include "watch/WatchTypes.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tervane {

using EntryKindSet = ByteSet<EntryKind, 3>;

struct RowQuery
{
    std::string text; ///< empty matches every row
    TWatchActionSet actions = TWatchActionSet::all();
    EntryKindSet kinds = EntryKindSet::all();

    /// Whether some action or kind is left out: the query then narrows by more than its text.
    [[nodiscard]] bool restrictsKinds() const
    {
        return actions != TWatchActionSet::all() || kinds != EntryKindSet::all();
    }
    bool operator==(const RowQuery&) const = default;
};

class RowMatcher
{
public:
    explicit RowMatcher(RowQuery query);

    [[nodiscard]] const RowQuery& query() const { return m_query; }
    /// `viewIndex` as LogStore counts it (0 is the newest row).
    [[nodiscard]] bool matches(const LogStore& store, std::size_t viewIndex) const;
    [[nodiscard]] bool matchesText(std::string_view name, std::string_view location) const;

private:
    [[nodiscard]] bool contains(std::string_view haystack) const;

    RowQuery m_query;
    std::string m_needle;         // the text, case-folded
    mutable std::string m_folded; // reused, so matching a million rows allocates nothing per row
};

/// The action whose log text `text` is, if any.
[[nodiscard]] std::optional<TWatchAction> actionOfText(std::string_view text);

/// Appends `text` with its letters in one case, so that texts differing only in case compare equal:
/// ASCII, Latin-1, Latin Extended-A, Greek and Cyrillic capitals become small letters; other code points
/// and bytes that are not UTF-8 pass unchanged.
void appendFoldedCase(std::string& out, std::string_view text);

/// The next row after `fromViewIndex` (or from the newest when there is none) that matches, going towards
/// older rows (`forward`) or newer ones, wrapping round at the ends; nothing when no row matches.
/// `inclusive` lets the starting row itself count, as typing a longer text does.
[[nodiscard]] std::optional<std::size_t> findRow(const LogStore& store, const RowMatcher& matcher,
                                                 std::optional<std::size_t> fromViewIndex, bool forward,
                                                 bool inclusive);

} // namespace tervane
