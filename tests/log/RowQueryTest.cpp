// SPDX-License-Identifier: MIT
#include "log/RowQuery.h"

#include "log/NarrowedRows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tervane {
namespace {

using enum TWatchAction;

// Only these cells are set by fill; the others keep their defaults.
struct Entry
{
    TWatchAction action;
    const char* name;
    const char* location;
    EntryKind kind;
};

/// Appends oldest first, so the last entry is the store's newest row (view index 0).
void fill(LogStore& store, const std::vector<Entry>& entries)
{
    for (const Entry& e : entries) {
        LogRow row;
        row.action = actionText(e.action);
        row.name = e.name;
        row.location = e.location;
        row.kind = e.kind;
        store.append(row);
    }
}

struct TextCase
{
    const char* text;
    const char* name;
    const char* location;
    bool matches;
};

class TextMatching : public ::testing::TestWithParam<TextCase>
{
};

TEST_P(TextMatching, NameOrLocationContainsTheTextIgnoringCase)
{
    const TextCase& c = GetParam();
    // Text matches when it occurs in the name or in the location, ignoring the case of non-ASCII
    // letters too. "ann/x" does not match although location plus name reads "/home/ann/x", so the
    // two are not searched as one text. Bytes that are not UTF-8 compare exactly: \xff is found in
    // "A\xff", but "a\xff" is not found in "A\xfe".
    EXPECT_EQ(RowMatcher(RowQuery{c.text}).matchesText(c.name, c.location), c.matches)
        << '"' << c.text << "\" in " << c.location << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    RowQuery, TextMatching,
    ::testing::Values(TextCase{"", "any", "/", true}, TextCase{"report", "Q3 REPORT.txt", "/home/", true},
                      TextCase{"HOME/A", "x", "/home/ann/", true}, TextCase{"ann/x", "x", "/home/ann/", false},
                      TextCase{"äpfel", "ÄPFEL.txt", "/", true}, TextCase{"ΣΟΦΙΑ", "σοφια", "/", true},
                      TextCase{"москва", "МОСКВА", "/", true}, TextCase{"łódź", "ŁÓDŹ", "/", true},
                      // A name that is not UTF-8 is matched byte for byte.
                      TextCase{"\xff", "A\xff", "/", true}, TextCase{"a\xff", "A\xfe", "/", false}));

TEST(RowQuery, ActionsAndKindsNarrowBesideTheText)
{
    LogStore store;
    // Newest first, index 0 is the renamed folder b, 1 the removed a.txt and 2 the added a.txt.
    fill(store, {{waAdd, "a.txt", "/d/", EntryKind::File},
                 {waRemove, "a.txt", "/d/", EntryKind::Removed},
                 {waRenameNew, "b", "/d/", EntryKind::Folder}});
    // One digit per row in newest-first store order: 1 for a match, 0 for none.
    const auto matching = [&](const RowQuery& query) {
        const RowMatcher matcher(query);
        std::string found;
        for (std::size_t i = 0; i < store.size(); ++i) {
            found += matcher.matches(store, i) ? '1' : '0';
        }
        return found; // newest first
    };
    // A default query matches all rows and text "a.txt" leaves out b.
    EXPECT_EQ(matching({}), "111");
    EXPECT_EQ(matching({"a.txt"}), "011");
    // The action set {Add, RenameNew} drops the removal.
    EXPECT_EQ(matching({"", {waAdd, waRenameNew}}), "101");
    // Upper-case text with only the Removed kind matches just the removal.
    EXPECT_EQ(matching({"A.TXT", TWatchActionSet::all(), {EntryKind::Removed}}), "010");
    // An empty action set matches nothing; it does not stand for all actions.
    EXPECT_EQ(matching({"", {}}), "000");
}

TEST(RowQuery, FindGoesEitherWayFromTheSelectionAndWrapsRound)
{
    LogStore store;
    // View indexes, newest first: 0 hit, 1 miss, 2 hit, 3 miss.
    fill(store, {{waAdd, "miss", "/", EntryKind::File},
                 {waAdd, "hit", "/", EntryKind::File},
                 {waAdd, "miss", "/", EntryKind::File},
                 {waAdd, "hit", "/", EntryKind::File}});
    // Only text is given, and the default actions and kinds take in these added files.
    const RowMatcher hit(RowQuery{"hit"});
    struct Step
    {
        std::optional<std::size_t> from;
        bool forward;
        bool inclusive;
        std::optional<std::size_t> found;
    };
    // With no selection both directions return 0. Exclusive searches skip the start: forward from
    // 0 gives 2, forward from 2 wraps to 0, back from 0 wraps to 2. Inclusive searches return the
    // start when it matches (2 from 2), else the next hit that way: 1 forward gives 2, 3 back
    // gives 2.
    for (const Step& s : {Step{std::nullopt, true, false, 0U}, Step{std::nullopt, false, false, 0U},
                          Step{0U, true, false, 2U}, Step{2U, true, false, 0U}, Step{0U, false, false, 2U},
                          Step{2U, true, true, 2U}, Step{1U, true, true, 2U}, Step{3U, false, true, 2U}}) {
        EXPECT_EQ(findRow(store, hit, s.from, s.forward, s.inclusive), s.found)
            << "from " << s.from.value_or(99) << (s.forward ? " forward" : " back") << (s.inclusive ? " incl" : "");
    }
    // The only match is found again from itself; no match is nothing, not a loop.
    const RowMatcher only(RowQuery{"hit", TWatchActionSet::all(), EntryKindSet::all()});
    LogStore one;
    fill(one, {{waAdd, "hit", "/", EntryKind::File}});
    // An exclusive search from the only match wraps round to it again.
    EXPECT_EQ(findRow(one, only, 0U, true, false), 0U);
    EXPECT_EQ(findRow(store, RowMatcher(RowQuery{"none"}), 1U, true, false), std::nullopt);
    // An empty store yields nothing even with an inclusive search.
    EXPECT_EQ(findRow(LogStore{}, hit, std::nullopt, true, true), std::nullopt);
}

TEST(NarrowedRows, FindsSliceBySliceWhileNewRowsArrive)
{
    LogStore store;
    std::vector<Entry> entries;
    for (int n = 0; n < 10; ++n) {
        entries.push_back({waAdd, n % 2 == 0 ? "even" : "odd", "/", EntryKind::File});
    }
    // Sequence n holds "even" for even n, so newest-first index i is sequence 9 - i.
    fill(store, entries); // sequence n holds "even" for even n
    NarrowedRows rows;
    // The search starts at the newest row; four rows are taken in the first slice, sequences 9 to
    // 6, of which 8 and 6 match.
    rows.restart(store, RowQuery{"even"});
    // Rows arriving in the middle of the search lead the rows; the search goes on below where it was.
    EXPECT_EQ(rows.searchSome(store, 4), 2U) << "sequences 9, 8, 7, 6";
    fill(store, {{waAdd, "even", "/", EntryKind::File}});
    // rowAppended returns true for a new row that matches; the odd row after it returns false and
    // is not taken in.
    EXPECT_TRUE(rows.rowAppended(store));
    fill(store, {{waAdd, "odd", "/", EntryKind::File}});
    EXPECT_FALSE(rows.rowAppended(store));
    // One-row slices go on below where the search stopped until searching() turns false.
    while (rows.searching()) {
        rows.searchSome(store, 1);
    }
    // Matches: 10 (new), then 8, 6, 4, 2, 0.
    std::vector<std::size_t> sequences;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        // storeRow gives a newest-first store index; size - 1 - index turns it back into a
        // sequence, e.g. with 12 rows index 1 is sequence 10.
        sequences.push_back(store.size() - 1 - rows.storeRow(store, r));
    }
    EXPECT_EQ(sequences, (std::vector<std::size_t>{10, 8, 6, 4, 2, 0}));
    for (std::size_t r = 0; r < rows.size(); ++r) {
        // rowOf must map each store index back to the narrowed row it came from.
        EXPECT_EQ(rows.rowOf(store, rows.storeRow(store, r)), r);
    }
    // Index 0 is now sequence 11, an odd row, so it has no narrowed row.
    EXPECT_EQ(rows.rowOf(store, 0), std::nullopt) << "the newest row is odd";
    // clear empties the rows and stops the search.
    rows.clear();
    EXPECT_EQ(rows.size(), 0U);
    EXPECT_FALSE(rows.searching());
}

} // namespace
} // namespace tervane
