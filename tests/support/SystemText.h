// SPDX-License-Identifier: MIT
#pragma once
// The system's own words for an error, where a test expects them in a message. Linux's are fixed; Windows
// words its own (and Wine differently from Windows), so there they are asked of the platform layer.

#include "platform/Platform.h"
#include "tests/support/TempDir.h"

#include <string>
#include <system_error>

namespace tervane::test {

/// What the system says of a file that is not there.
inline std::string missingFileText()
{
#ifdef _WIN32
    const TempDir dir;
    std::string contents;
    std::error_code ec;
    platform::ReadWholeFile(dir.str() + "\\none", 7, contents, &ec);
    return platform::SystemErrorText(ec);
#else
    return "No such file or directory";
#endif
}

} // namespace tervane::test
