// SPDX-License-Identifier: MIT
// The branding file and icon the build puts beside the program.
#include "app/IconFile.h"
#include "base/IniFile.h"
#include "base/UtilFuncs.h"
#include "present/Branding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tervane {
namespace {

// Each line of the built file is unscrambled on its own, so the file is split into lines before
// UnscrambleLine runs; the result must equal the readable file line for line, and
// ReadBrandingTitle must get the title from the built file directly.
TEST(BuiltBranding, UnscramblesToReadableIni)
{
    std::vector<std::string> lines = splitLines(readFileBytes(TERVANE_BUILT_BRANDING_FILE));
    for (std::string& line : lines) {
        line = UnscrambleLine(line);
    }
    EXPECT_EQ(lines, splitLines(readFileBytes(TERVANE_READABLE_BRANDING_FILE)));
    EXPECT_EQ(ReadBrandingTitle(TERVANE_BUILT_BRANDING_FILE), "Tervane");
}

// An icon header is six bytes, and the image count starts at byte 4 in little-endian order, so
// that byte holds the count of 3; the size check first keeps the index in range.
TEST(BuiltIcon, HasIconHeaderAndThreeImages)
{
    EXPECT_NO_THROW(CheckIconFile(TERVANE_BUILT_ICON_FILE));
    const std::string bytes = readFileBytes(TERVANE_BUILT_ICON_FILE);
    ASSERT_GE(bytes.size(), 6U);
    EXPECT_EQ(bytes[4], 3);
}

} // namespace
} // namespace tervane
