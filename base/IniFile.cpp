// SPDX-License-Identifier: MIT
#include "base/IniFile.h"

namespace tervane {

namespace {

bool isBlank(char c)
{
    // Every byte at or below 0x20 counts as blank, control characters included, so a tab or a
    // stray CR around a name or value is trimmed away too.
    return static_cast<unsigned char>(c) <= 0x20;
}

std::string_view trim(std::string_view s)
{
    while (!s.empty() && isBlank(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && isBlank(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

// The names were compared by the ANSI code page's upper-casing. Our 8-bit strings are UTF-8, where only
// ASCII letters have a single-byte upper case, so folding ASCII is the faithful equivalent.
std::string upperCase(std::string_view s)
{
    std::string result(s);
    for (char& c : result) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return result;
}

} // namespace

IniFile::IniFile(const std::vector<std::string>& lines)
{
    setLines(lines);
}

void IniFile::setLines(const std::vector<std::string>& lines)
{
    // Clearing first makes a second call replace what was read rather than merge with it.
    m_sections.clear();
    // Stays null until the first section header, so key lines above any header are dropped.
    Section* current = nullptr;
    for (const std::string& raw : lines) {
        const std::string_view line = trim(raw);
        // A ';' counts as a comment only as the first byte after trimming; one later in a line
        // stays part of the value.
        if (line.empty() || line.front() == ';') {
            continue;
        }
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            // A repeated section starts afresh, so only its last occurrence is seen.
            current = &m_sections[upperCase(trim(line.substr(1, line.size() - 2)))];
            current->clear();
            continue;
        }
        // Only the first '=' splits, so "a=b=c" stores key "A" with value "b=c".
        const std::size_t equals = line.find('=');
        if (current == nullptr || equals == std::string_view::npos) {
            continue;
        }
        (*current)[upperCase(trim(line.substr(0, equals)))] = std::string(trim(line.substr(equals + 1)));
    }
}

std::string IniFile::readString(std::string_view section, std::string_view key, std::string_view defaultValue) const
{
    // Looked up through the same upper-casing as when stored, so "Main" and "MAIN" find the same
    // section.
    const auto s = m_sections.find(upperCase(section));
    if (s == m_sections.end()) {
        return std::string(defaultValue);
    }
    const auto k = s->second.find(upperCase(key));
    return k == s->second.end() ? std::string(defaultValue) : k->second;
}

std::vector<std::string> splitLines(std::string_view text)
{
    // Bytes after the first NUL are ignored, and find's npos makes substr keep the whole text when
    // there is none.
    text = text.substr(0, text.find('\0'));
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            lines.emplace_back(text.substr(start));
            break;
        }
        lines.emplace_back(text.substr(start, end - start));
        start = end + 1;
        // Swallows the LF of a CR LF pair, so "a\r\n\nb" gives "a", "", "b"; a break at the very
        // end adds no empty last line.
        if (text[end] == '\r' && start < text.size() && text[start] == '\n') {
            ++start;
        }
    }
    return lines;
}

} // namespace tervane
