// SPDX-License-Identifier: MIT
#pragma once
// A modal message box as the presenter asks for it: the caption, the text, the icon and the buttons,
// toolkit-free, so each window shows it its own way and tests can answer it. Plain values: any thread.

#include <string>

namespace tervane {

enum class BoxIcon
{
    Stop,
    Warning,
    Question,
    Information,
};

enum class BoxButtons
{
    Ok,
    YesNo, ///< Yes is the default; Esc and the close box answer No
};

/// The button that closed the box, numbered as the platform's dialog results are.
enum class BoxResult
{
    Ok = 1,
    Cancel = 2,
    Yes = 6,
    No = 7,
};

struct ModalBox
{
    std::string caption;
    std::string text;
    BoxIcon icon = BoxIcon::Information;
    BoxButtons buttons = BoxButtons::Ok;
};

} // namespace tervane
