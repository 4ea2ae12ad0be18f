// SPDX-License-Identifier: MIT
#include "cli/LineFormat.h"

#include "base/Utf8.h"
#include "log/Schema.h"

#include <array>
#include <cstdint>
#include <cstdio>

namespace tervane::cli {

namespace {

// SGR 0: clears the colour set by kindColorEscape and any other attribute.
constexpr std::string_view kColorReset = "\x1b[0m";

// Formats `value` in lowercase hex, zero-padded to `digits`. For example, prefix "\x", value 0x1B
// and 2 digits give \x1b. The prefixes and widths used here fit in the 16 chars with the
// terminator.
void appendHex(std::string& out, const char* prefix, unsigned value, int digits)
{
    std::array<char, 16> text{};
    std::snprintf(text.data(), text.size(), "%s%0*x", prefix, digits, value);
    out += text.data();
}

// C0 and C1 controls and DEL. A C1 control drives a terminal both as UTF-8 (U+009B is CSI) and, on an 8-bit
// terminal, as a lone byte 0x9B, so it is escaped in either form.
bool isControl(char32_t codePoint)
{
    // Below 0x20 is C0, 0x7F is DEL, and 0x80 to 0x9F is C1. From 0xA0 up a code point prints as
    // it is.
    return codePoint < 0x20 || (codePoint >= 0x7F && codePoint < 0xA0);
}

} // namespace

// Works one UTF-8 sequence at a time, so a multi-byte character is tested as one code point but
// escaped byte by byte when it is a control. U+009B, encoded C2 9B, becomes \xc2\x9b, while a lone
// byte 0x9B becomes \x9b.
void appendEscapedText(std::string& out, std::string_view text)
{
    while (!text.empty()) {
        char32_t codePoint = 0;
        std::size_t length = utf8SequenceLength(text, &codePoint);
        if (length == 0) {
            length = 1; // not UTF-8: the byte alone, which may still be a C1 control
            codePoint = static_cast<unsigned char>(text.front());
        }
        // The bytes are kept before advancing so the default case can copy or escape exactly what
        // was read.
        const std::string_view sequence = text.substr(0, length);
        text.remove_prefix(length);
        switch (codePoint) {
        case '\\':
            out += "\\\\"; // the escape character itself, so two names never print alike
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            if (isControl(codePoint)) {
                for (const char byte : sequence) {
                    appendHex(out, "\\x", static_cast<unsigned char>(byte), 2);
                }
            } else {
                out += sequence;
            }
        }
    }
}

// Reserves the input's size, the least the output can be, since escaping only lengthens text.
std::string escapedText(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    appendEscapedText(out, text);
    return out;
}

std::string_view kindName(EntryKind kind)
{
    return kindSchema(kind).jsonName;
}

// The 38;2 form sets the foreground from three decimal components. For example, red 255, green 128
// and blue 0 give ESC[38;2;255;128;0m.
std::string kindColorEscape(EntryKind kind)
{
    const Rgb c = kindSchema(kind).colour;
    return "\x1b[38;2;" + std::to_string(c.red) + ';' + std::to_string(c.green) + ';' + std::to_string(c.blue) + 'm';
}

std::string textLine(const LogRow& row, bool colour)
{
    std::string line;
    line.reserve(160);
    if (colour) {
        line += kindColorEscape(row.kind);
    }
    // Every cell except the Timestamp one is preceded by a tab, so tabs fall between cells. With
    // Timestamp first in the schema, no tab leads the line.
    for (const ColumnSchema& column : kColumnSchema) {
        if (column.column != LogColumn::Timestamp) {
            line += '\t';
        }
        appendEscapedText(line, row.cell(column.column));
    }
    if (colour) {
        // Before the newline, so a line cut off by the reader never leaves the terminal coloured.
        line += kColorReset;
    }
    line += '\n';
    return line;
}

std::string jsonLine(const LogRow& row)
{
    std::string line;
    line.reserve(256);
    line += '{';
    // The comma goes before every key but the Timestamp one, matching the tab rule of textLine.
    // "kind" is appended last, after all schema columns.
    for (const ColumnSchema& column : kColumnSchema) {
        line += column.column != LogColumn::Timestamp ? ",\"" : "\"";
        line += column.jsonKey;
        line += "\":";
        appendJsonString(line, row.cell(column.column));
    }
    line += ",\"kind\":";
    appendJsonString(line, kindName(row.kind));
    line += "}\n";
    return line;
}

void appendJsonString(std::string& out, std::string_view bytes)
{
    out += '"';
    while (!bytes.empty()) {
        const auto byte = static_cast<unsigned char>(bytes.front());
        const std::size_t length = utf8SequenceLength(bytes);
        if (length == 0) {
            appendHex(out, "\\udc", byte, 2);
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
                    appendHex(out, "\\u", byte, 4);
                } else {
                    out += static_cast<char>(byte);
                }
            }
        } else {
            // A valid multi-byte sequence needs no JSON escaping and is copied whole.
            out.append(bytes.substr(0, length));
        }
        bytes.remove_prefix(length);
    }
    out += '"';
}

} // namespace tervane::cli
