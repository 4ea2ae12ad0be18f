// SPDX-License-Identifier: MIT
#pragma once
// What a window says when an entry's properties cannot be shown because the entry cannot be read: the same
// words in every window, whichever toolkit shows the box. Pure functions: any thread.

#include <string>
#include <string_view>
#include <system_error>

namespace tervane {

/// "Cannot find ..." when `path` (or a folder on its way) is gone, else why it cannot be read; the name
/// shown as the user reads it.
[[nodiscard]] std::string entryPropertiesFailureText(std::string_view path, const std::error_code& ec);

} // namespace tervane
