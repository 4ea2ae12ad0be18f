// SPDX-License-Identifier: MIT
#include "base/ErrorText.h"

#include <cstdio>

namespace tervane {

std::string ApplicationErrorText(std::string_view typeName, std::string_view moduleName, const void* address,
                                 std::string_view message)
{
    char addressText[2 * sizeof(void*) + 3];
    std::snprintf(addressText, sizeof addressText, "%p", address);
    std::string text = "Exception ";
    text.append(typeName).append(" in module ").append(moduleName).append(" at ").append(addressText);
    text.append(".\r\n").append(message);
    if (message.empty() || message.back() != '.') {
        text.push_back('.');
    }
    text.append("\r\n");
    return text;
}

std::string WithFullStop(std::string_view message)
{
    std::string text(message);
    // Compared as unsigned bytes, so any non-ASCII last byte also gets its full stop.
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') {
        text.push_back('.');
    }
    return text;
}

} // namespace tervane
