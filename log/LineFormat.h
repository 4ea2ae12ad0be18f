// SPDX-License-Identifier: MIT
#pragma once
// Turns a log row into one line of text: the companion's tab-separated cells (optionally coloured like the
// window's legend), its JSON object, or a CSV record. The companion prints these lines and the window saves
// them, so a saved log reads exactly as the companion's output. Plain functions: any thread may call them.

#include "log/LogRow.h"

#include <string>
#include <string_view>

namespace tervane {

/// "folder", "file" or "removed": the JSON "kind" value.
std::string_view kindName(EntryKind kind);

/// The ANSI truecolor escape of the window's legend colour for this kind.
std::string kindColorEscape(EntryKind kind);

/// The cells separated by tabs, ending in a newline; the Process cell is last, empty where no process is known. Control
/// and invisible format characters in a cell (a name may hold a tab, a newline or a right-to-left override) are written
/// as C escapes, as appendVisibleText does, so one change stays one line and cannot drive the terminal or pose as
/// another.
std::string textLine(const LogRowView& row, bool colour);

/// One JSON object with the cells and "kind", ending in a newline.
std::string jsonLine(const LogRowView& row);
/// The same, appended to `out`.
void appendJsonLine(std::string& out, const LogRowView& row);

/// Appends `bytes` as a quoted JSON string. Valid UTF-8 passes through; each byte that is not part of a
/// valid sequence becomes the escape of the lone surrogate U+DC00 + byte (the scheme Python calls
/// "surrogateescape"), so a file name that is not UTF-8 can still be recovered exactly.
void appendJsonString(std::string& out, std::string_view bytes);

/// Appends the RFC 4180 header record: the column captions, comma-separated, ending in CR LF.
void appendCsvHeader(std::string& out);
/// Appends the row's cells as one RFC 4180 record ending in CR LF. The bytes are kept as they are (a
/// name that is not UTF-8 stays as the file system holds it); a cell holding a comma, a quote, CR or LF is
/// quoted, its quotes doubled.
void appendCsvRecord(std::string& out, const LogRowView& row);
/// Appends one CSV field, quoted only when it must be.
void appendCsvField(std::string& out, std::string_view field);

} // namespace tervane
