// SPDX-License-Identifier: MIT
#include "log/LineFormat.h"

#include "base/Utf8.h"
#include "base/VisibleText.h"
#include "log/Schema.h"

#include <cstdint>

namespace tervane {

namespace {

// Written before the newline of every coloured line, so the kind's colour never carries over to
// the next one.
constexpr std::string_view kColorReset = "\x1b[0m";
// RFC 4180 ends every record so, whatever the system's own line end.
constexpr std::string_view kCsvLineEnd = "\r\n";

} // namespace

std::string_view kindName(EntryKind kind)
{
    return kindSchema(kind).jsonName;
}

// A 24-bit foreground colour escape: a kind coloured 255, 128, 0 gives "\x1b[38;2;255;128;0m".
std::string kindColorEscape(EntryKind kind)
{
    const Rgb c = kindSchema(kind).colour;
    return "\x1b[38;2;" + std::to_string(c.red) + ';' + std::to_string(c.green) + ';' + std::to_string(c.blue) + 'm';
}

// Cells come in the schema's column order, a tab before every column but Timestamp's; each cell
// passes through appendVisibleText, and the line ends in one newline.
std::string textLine(const LogRowView& row, bool colour)
{
    std::string line;
    line.reserve(160);
    if (colour) {
        line += kindColorEscape(row.kind);
    }
    for (const ColumnSchema& column : kColumnSchema) {
        if (column.column != LogColumn::Timestamp) {
            line += '\t';
        }
        appendVisibleText(line, row.cell(column.column));
    }
    if (colour) {
        // Before the newline, so a line cut off by the reader never leaves the terminal coloured.
        line += kColorReset;
    }
    line += '\n';
    return line;
}

std::string jsonLine(const LogRowView& row)
{
    std::string line;
    line.reserve(256);
    appendJsonLine(line, row);
    return line;
}

// One JSON object per line: the columns' keys in schema order, then "kind" with the kind's JSON
// name, then a newline.
void appendJsonLine(std::string& out, const LogRowView& row)
{
    out += '{';
    for (const ColumnSchema& column : kColumnSchema) {
        // The comma goes before every key but Timestamp's, which is the same rule textLine uses
        // for its tabs.
        out += column.column != LogColumn::Timestamp ? ",\"" : "\"";
        out += column.jsonKey;
        out += "\":";
        appendJsonString(out, row.cell(column.column));
    }
    out += ",\"kind\":";
    appendJsonString(out, kindName(row.kind));
    out += "}\n";
}

void appendJsonString(std::string& out, std::string_view bytes)
{
    out += '"';
    while (!bytes.empty()) {
        const auto byte = static_cast<unsigned char>(bytes.front());
        const std::size_t length = utf8SequenceLength(bytes);
        if (length == 0) {
            appendHexEscape(out, "\\udc", byte, 2);
            bytes.remove_prefix(1);
            continue;
        }
        if (length == 1) {
            switch (byte) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (byte < 0x20) {
                    appendHexEscape(out, "\\u", byte, 4);
                } else {
                    out += static_cast<char>(byte);
                }
            }
        } else {
            // A valid multibyte sequence is copied whole, unescaped.
            out.append(bytes.substr(0, length));
        }
        bytes.remove_prefix(length);
    }
    out += '"';
}

void appendCsvField(std::string& out, std::string_view field)
{
    // Quoted only when the field holds a comma, quote, CR or LF; inside, each quote is doubled, so
    // a"b becomes "a""b".
    if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
        out += field;
        return;
    }
    out += '"';
    for (const char c : field) {
        if (c == '"') {
            out += '"';
        }
        out += c;
    }
    out += '"';
}

// The header uses the column captions under the same comma rule, ending in CRLF like each record.
void appendCsvHeader(std::string& out)
{
    for (const ColumnSchema& column : kColumnSchema) {
        if (column.column != LogColumn::Timestamp) {
            out += ',';
        }
        appendCsvField(out, column.caption);
    }
    out += kCsvLineEnd;
}

void appendCsvRecord(std::string& out, const LogRowView& row)
{
    for (const ColumnSchema& column : kColumnSchema) {
        if (column.column != LogColumn::Timestamp) {
            out += ',';
        }
        appendCsvField(out, row.cell(column.column));
    }
    out += kCsvLineEnd;
}

} // namespace tervane
