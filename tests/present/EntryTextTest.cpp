// SPDX-License-Identifier: MIT
// What a window says when an entry's properties cannot be shown: gone, or unreadable for a reason of its own.

#include "present/EntryText.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <system_error>

namespace tervane {
namespace {

struct FailureCase
{
    const char* name;
    std::errc error;
    const char* path;
    const char* starts; ///< the text begins with this
    friend std::ostream& operator<<(std::ostream& os, const FailureCase& c) { return os << c.name; }
};

class EntryPropertiesFailure : public ::testing::TestWithParam<FailureCase>
{
};

TEST_P(EntryPropertiesFailure, NamesTheEntryAndWhy)
{
    const std::string text = entryPropertiesFailureText(GetParam().path, std::make_error_code(GetParam().error));
    EXPECT_TRUE(text.starts_with(GetParam().starts)) << text;
    EXPECT_TRUE(text.ends_with(".")) << text;
    EXPECT_EQ(text.find('\n'), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(
    Errors, EntryPropertiesFailure,
    ::testing::Values(
        FailureCase{"Gone", std::errc::no_such_file_or_directory, "d/gone.txt",
                    "Cannot find \"d/gone.txt\". It may have been moved, renamed or removed."},
        FailureCase{"FolderOnTheWayIsAFile", std::errc::not_a_directory, "f/x", "Cannot find \"f/x\"."},
        FailureCase{"Refused", std::errc::permission_denied, "secret", "Cannot read the properties of \"secret\": "},
        // A control character in a name is shown escaped, not obeyed.
        FailureCase{"ControlCharacterShown", std::errc::no_such_file_or_directory, "a\nb", "Cannot find \"a"}),
    [](const ::testing::TestParamInfo<FailureCase>& c) { return std::string(c.param.name); });

} // namespace
} // namespace tervane
