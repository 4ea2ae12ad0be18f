// SPDX-License-Identifier: MIT
#include "base/VisibleText.h"

#include "base/PathDelimiter.h"
#include "base/Utf8.h"

#include <array>
#include <cstdio>
#include <utility>

namespace tervane {

namespace {

// Ranges of code points above ASCII that show nothing of themselves yet change what is shown. Joiners
// (U+200C, U+200D) stay out: they shape the letters of scripts that need them.
constexpr std::array<std::pair<char32_t, char32_t>, 10> kHidden{{
    {0x0080, 0x009F}, // C1 controls
    {0x061C, 0x061C}, // Arabic letter mark
    {0x200B, 0x200B}, // zero-width space
    {0x200E, 0x200F}, // left-to-right and right-to-left marks
    {0x2028, 0x2029}, // line and paragraph separators
    {0x202A, 0x202E}, // embeddings, pop and overrides
    {0x2060, 0x2064}, // word joiner and invisible operators
    {0x2066, 0x206F}, // isolates and the deprecated format characters
    {0xFEFF, 0xFEFF}, // zero-width no-break space (byte order mark)
    {0xFFF9, 0xFFFB}, // interlinear annotation marks
}};

bool hidden(char32_t codePoint)
{
    for (const auto& [first, last] : kHidden) {
        if (codePoint >= first && codePoint <= last) {
            return true;
        }
    }
    return false;
}

} // namespace

void appendHexEscape(std::string& out, const char* prefix, unsigned value, int digits)
{
    std::array<char, 16> text{};
    std::snprintf(text.data(), text.size(), "%s%0*x", prefix, digits, value);
    out += text.data();
}

void appendVisibleText(std::string& out, std::string_view text)
{
    while (!text.empty()) {
        const auto byte = static_cast<unsigned char>(text.front());
        if (byte < 0x80) {
            if (byte == '\\' && kPathDelimiter != '\\') {
                out += "\\\\"; // the escape character itself, so two names never show alike
            } else if (byte == '\t') {
                out += "\\t";
            } else if (byte == '\n') {
                out += "\\n";
            } else if (byte == '\r') {
                out += "\\r";
            } else if (byte < 0x20 || byte == 0x7F) {
                appendHexEscape(out, "\\x", byte, 2);
            } else {
                out += text.front();
            }
            text.remove_prefix(1);
            continue;
        }
        char32_t codePoint = 0;
        const std::size_t length = utf8SequenceLength(text, &codePoint);
        if (length == 0) {
            // Not UTF-8: the reader's own decoding shows it (the window as a replacement character), except a
            // C1 control, which an 8-bit terminal would obey.
            if (byte < 0xA0) {
                appendHexEscape(out, "\\x", byte, 2);
            } else {
                out += text.front();
            }
            text.remove_prefix(1);
            continue;
        }
        if (hidden(codePoint)) {
            appendHexEscape(out, "\\u", static_cast<unsigned>(codePoint), 4);
        } else {
            out.append(text.substr(0, length));
        }
        text.remove_prefix(length);
    }
}

std::string visibleText(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    appendVisibleText(out, text);
    return out;
}

} // namespace tervane
