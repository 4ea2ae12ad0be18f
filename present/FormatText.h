// SPDX-License-Identifier: MIT
#pragma once
// The formats the windows fill in ("%s - [%s]", "Event count: %d", the About box's design texts), with
// the one rule they share. A pure function: any thread.

#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

namespace tervane {

using FormatArg = std::variant<std::string_view, long long>;

/// One pass over `format`: "%s" and "%d" take the next argument (a string, or a number in decimal), "%%"
/// is a percent sign; a specifier with no argument left stays as written. Nothing an argument brings in
/// is looked at again, so a "%" in a title or a directory is shown as it is.
[[nodiscard]] std::string formatText(std::string_view format, std::initializer_list<FormatArg> args);

} // namespace tervane
