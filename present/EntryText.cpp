// SPDX-License-Identifier: MIT
#include "present/EntryText.h"

#include "base/VisibleText.h"
#include "platform/Platform.h"

namespace tervane {

// The path is passed through visibleText before it is quoted in either message.
std::string entryPropertiesFailureText(std::string_view path, const std::error_code& ec)
{
    const std::string name = visibleText(path);
    // not_a_directory covers a folder on the path that has been replaced by a file. It is reported
    // the same way as a missing entry.
    if (ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory) {
        return "Cannot find \"" + name + "\". It may have been moved, renamed or removed.";
    }
    return "Cannot read the properties of \"" + name + "\": " + platform::SystemErrorText(ec) + ".";
}

} // namespace tervane
