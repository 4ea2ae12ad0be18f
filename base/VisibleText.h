// SPDX-License-Identifier: MIT
#pragma once
// How a name is shown where a reader must be able to tell it from every other: characters that are
// invisible, break the line or reorder the text around them are written as C escapes, so a name holding
// a newline, a delete or a right-to-left override cannot pose as another. Both front ends show names
// through it. Pure functions; any thread.

#include <string>
#include <string_view>

namespace tervane {

/// Appends `text` with "\t", "\n" and "\r" for those characters, "\xNN" for the other C0 controls, DEL
/// and a byte of a C1 control that is not UTF-8, "\uNNNN" for the C1 controls and the invisible format
/// characters: bidirectional marks, embeddings, overrides and isolates, the line and paragraph separators,
/// zero-width space, word joiner and byte order mark; and "\\" for a backslash where it is not the path
/// delimiter (there a name cannot hold one), so that no two names show alike. Everything else, other bytes
/// that are not UTF-8 included, passes through unchanged.
void appendVisibleText(std::string& out, std::string_view text);

/// Appends `prefix` and `value` in at least `digits` lower-case hex digits ("\x1b", "\u202e"): the escapes
/// of the text forms.
void appendHexEscape(std::string& out, const char* prefix, unsigned value, int digits);

/// The same as appendVisibleText, as a new string.
[[nodiscard]] std::string visibleText(std::string_view text);

} // namespace tervane
