// SPDX-License-Identifier: MIT
#pragma once
// Turns a log row into one line of the companion's output: the tab-separated cells (optionally coloured
// like the window's legend) or a JSON object. Plain functions: any thread may call them.

#include "log/LogRow.h"

#include <string>
#include <string_view>

namespace tervane::cli {

/// "folder", "file" or "removed": the JSON "kind" value.
std::string_view kindName(EntryKind kind);

/// The ANSI truecolor escape of the window's legend colour for this kind.
std::string kindColorEscape(EntryKind kind);

/// The seven cells separated by tabs, ending in a newline, each escaped as appendEscapedText does.
std::string textLine(const LogRow& row, bool colour);

/// Appends `text` with C escapes for the backslash, tab, newline and carriage return and `\xNN` for each byte
/// of another C0 or C1 control or DEL (a name may hold any of them), so that one change stays one line, no
/// text can drive the terminal and two different texts never print alike. Other bytes, valid UTF-8 or not,
/// are written as they are.
void appendEscapedText(std::string& out, std::string_view text);

/// The same, as a new string: for messages that quote a name.
std::string escapedText(std::string_view text);

/// One JSON object with the seven cells and "kind", ending in a newline.
std::string jsonLine(const LogRow& row);

/// Appends `bytes` as a quoted JSON string. Valid UTF-8 passes through; each byte that is not part of a
/// valid sequence becomes the escape of the lone surrogate U+DC00 + byte (the scheme Python calls
/// "surrogateescape"), so a file name that is not UTF-8 can still be recovered exactly.
void appendJsonString(std::string& out, std::string_view bytes);

} // namespace tervane::cli
