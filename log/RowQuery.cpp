// SPDX-License-Identifier: MIT
#include "log/RowQuery.h"

#include "base/Utf8.h"
#include "log/Schema.h"

#include <utility>

namespace tervane {

namespace {

// Simple one-to-one case pairs of the scripts people name files in most; a letter without a pair here
// still matches itself.
char32_t foldCodePoint(char32_t c)
{
    // These capitals have their small forms exactly 0x20 above them, e.g. 0x410 folds to 0x430;
    // 0xD7 and 0x3A2 are left out of the ranges.
    if ((c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0x391 && c <= 0x3AB && c != 0x3A2) ||
        (c >= 0x410 && c <= 0x42F)) {
        return c + 0x20;
    }
    if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177) || (c >= 0x460 && c <= 0x481) ||
        (c >= 0x48A && c <= 0x4BF) || (c >= 0x4D0 && c <= 0x52F)) {
        // In these ranges the pairs alternate, so setting the low bit folds the capital: 0x100
        // becomes 0x101, and 0x101 stays as it is.
        return c | 1U; // capital even, small odd
    }
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E) || (c >= 0x4C1 && c <= 0x4CE)) {
        // Here the capital is odd and the small form the next number up: 0x139 becomes 0x13A.
        return (c & 1U) != 0 ? c + 1 : c; // capital odd, small even
    }
    if (c >= 0x400 && c <= 0x40F) {
        // The small forms of this block lie 0x50 above it: 0x401 folds to 0x451.
        return c + 0x50;
    }
    switch (c) {
    case 0x178:
        return 0xFF;
    case 0x386:
        return 0x3AC;
    case 0x388:
    case 0x389:
    case 0x38A:
        // 0x388 folds to 0x3AD, and likewise for the next two.
        return c + 0x25;
    case 0x38C:
        return 0x3CC;
    case 0x38E:
    case 0x38F:
        // 0x38E folds to 0x3CD, and 0x38F to 0x3CE.
        return c + 0x3F;
    default:
        return c;
    }
}

void appendUtf8(std::string& out, char32_t c)
{
    // The folded code point is re-encoded by its length: 0x430 gives the bytes 0xD0 0xB0.
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

} // namespace

void appendFoldedCase(std::string& out, std::string_view text)
{
    while (!text.empty()) {
        const auto byte = static_cast<unsigned char>(text.front());
        // ASCII takes the fast path, where only A to Z change.
        if (byte < 0x80) {
            out += static_cast<char>(byte >= 'A' && byte <= 'Z' ? byte + ('a' - 'A') : byte);
            text.remove_prefix(1);
            continue;
        }
        char32_t codePoint = 0;
        const std::size_t length = utf8SequenceLength(text, &codePoint);
        // A byte that starts no valid sequence is copied alone, and decoding starts again at the
        // next byte, so names that are not UTF-8 still match byte for byte.
        if (length == 0) {
            out += static_cast<char>(byte); // not UTF-8: matched byte for byte
            text.remove_prefix(1);
            continue;
        }
        const char32_t folded = foldCodePoint(codePoint);
        // A code point with no fold keeps its original bytes instead of being encoded again.
        if (folded == codePoint) {
            out.append(text.substr(0, length));
        } else {
            appendUtf8(out, folded);
        }
        text.remove_prefix(length);
    }
}

std::optional<TWatchAction> actionOfText(std::string_view text)
{
    // The stored Action cell holds the schema's text, so a linear scan of the schema turns it back
    // into an action; unknown text gives nullopt.
    for (const ActionSchema& action : kActionSchema) {
        if (action.text == text) {
            return action.action;
        }
    }
    return std::nullopt;
}

RowMatcher::RowMatcher(RowQuery query) : m_query(std::move(query))
{
    // The needle is folded once here, so each match only has to fold the row's cells.
    appendFoldedCase(m_needle, m_query.text);
}

bool RowMatcher::matches(const LogStore& store, std::size_t viewIndex) const
{
    // The kind check comes first because it reads a single field of the row record.
    if (!m_query.kinds.contains(store.kind(viewIndex))) {
        return false;
    }
    // The action text is parsed only when the action filter actually narrows the rows; a row whose
    // text is not in the schema then fails.
    if (m_query.actions != TWatchActionSet::all()) {
        const std::optional<TWatchAction> action = actionOfText(store.cell(viewIndex, LogColumn::Action));
        if (!action || !m_query.actions.contains(*action)) {
            return false;
        }
    }
    return matchesText(store.cell(viewIndex, LogColumn::Name), store.cell(viewIndex, LogColumn::Location));
}

bool RowMatcher::matchesText(std::string_view name, std::string_view location) const
{
    // An empty needle matches every row that passed the kind and action filters.
    return m_needle.empty() || contains(name) || contains(location);
}

bool RowMatcher::contains(std::string_view haystack) const
{
    // The folded buffer is a member and is reused for every cell, so searching a long log does not
    // allocate a string per row.
    m_folded.clear();
    appendFoldedCase(m_folded, haystack);
    return m_folded.find(m_needle) != std::string::npos;
}

std::optional<std::size_t> findRow(const LogStore& store, const RowMatcher& matcher,
                                   std::optional<std::size_t> fromViewIndex, bool forward, bool inclusive)
{
    const std::size_t rows = store.size();
    if (rows == 0) {
        return std::nullopt;
    }
    // Without a starting row the search begins at the newest row itself, whichever way it goes.
    const std::size_t at = fromViewIndex.value_or(0) % rows;
    const bool firstCounts = inclusive || !fromViewIndex;
    for (std::size_t step = firstCounts ? 0 : 1; step <= rows; ++step) {
        // With 5 rows, going backward from 2, step 1 gives 1. When the start row is excluded, step
        // 5 gives 2, so the start row is tried last.
        const std::size_t index = forward ? (at + step) % rows : (at + rows - step % rows) % rows;
        // When the first row counts, steps 0 to rows - 1 already covered every row, so step ==
        // rows would repeat the start row.
        if (step == rows && firstCounts) {
            break; // every row has been tried
        }
        if (matcher.matches(store, index)) {
            return index;
        }
    }
    return std::nullopt;
}

} // namespace tervane
