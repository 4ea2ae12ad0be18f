// SPDX-License-Identifier: MIT
#pragma once
// The one UTF-8 decoder: what counts as a well-formed sequence (RFC 3629: no overlong forms, no surrogate
// code points, nothing above U+10FFFF). The file-name codec and the companion's escaping both rest on it,
// so a name is "valid text" in exactly the same cases everywhere. Pure function; any thread.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tervane {

/// Length of the well-formed sequence at the start of `s`, or 0 when `s` is empty or does not start with
/// one. Stores the code point when `codePoint` is given and a sequence was found.
std::size_t utf8SequenceLength(std::string_view s, char32_t* codePoint = nullptr);

/// `s` in UTF-16 (code points above U+FFFF as surrogate pairs), or nothing unless all of it is well-formed.
std::optional<std::u16string> utf8ToUtf16(std::string_view s);

} // namespace tervane
