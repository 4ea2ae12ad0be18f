// SPDX-License-Identifier: MIT
#include "base/Utf8.h"

namespace tervane {

std::size_t utf8SequenceLength(std::string_view s, char32_t* codePoint)
{
    if (s.empty()) {
        return 0;
    }
    const auto byte = [&s](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) {
        if (codePoint != nullptr) {
            *codePoint = lead;
        }
        return 1;
    }
    std::size_t length = 0;
    // The second byte's range closes the overlong forms (E0, F0), the surrogates (ED) and the code points
    // above U+10FFFF (F4).
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    // C0 and C1 would only start overlong forms, and 80 to BF or F5 to FF can never lead, so all
    // of these fall through to 0.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    // The length is checked before byte(1) is read, so a sequence cut short at the end of `s`
    // returns 0 without reading past it.
    if (length > s.size() || byte(1) < low || byte(1) > high) {
        return 0;
    }
    for (std::size_t k = 2; k < length; ++k) {
        if ((byte(k) & 0xC0) != 0x80) {
            return 0;
        }
    }
    if (codePoint != nullptr) {
        // The mask keeps the lead's payload bits: for "é" (C3 A9), 0xC3 & 0x1F is 0x03, and (0x03
        // << 6) | 0x29 gives 0xE9.
        char32_t cp = lead & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) {
            cp = (cp << 6) | (byte(k) & 0x3F);
        }
        *codePoint = cp;
    }
    return length;
}

std::optional<std::u16string> utf8ToUtf16(std::string_view s)
{
    std::u16string out;
    // Each sequence yields no more UTF-16 units than it has bytes, so this reservation is always
    // enough.
    out.reserve(s.size());
    while (!s.empty()) {
        char32_t cp = 0;
        const std::size_t length = utf8SequenceLength(s, &cp);
        // A single ill-formed sequence anywhere discards the whole result; nothing is replaced or
        // skipped.
        if (length == 0) {
            return std::nullopt;
        }
        if (cp > 0xFFFF) {
            // For U+1F600 this leaves 0xF600, giving the high half D83D and the low half DE00.
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        s.remove_prefix(length);
    }
    return out;
}

} // namespace tervane
