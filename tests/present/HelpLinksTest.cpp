// SPDX-License-Identifier: MIT
// Where a help link of the branding file leads: below the program's folder unless it says otherwise.

#include "present/HelpLinks.h"

#include <gtest/gtest.h>

#include <string>

namespace tervane {
namespace {

// One link: the text from the branding file, the program's folder, and where the link is expected
// to lead.
struct TargetCase
{
    const char* name;
    std::string link;
    std::string folder;
    std::string target;
};

class HelpLinkTarget : public ::testing::TestWithParam<TargetCase>
{
};

TEST_P(HelpLinkTarget, PlacesTheLink)
{
    // A relative link is joined to the folder, with a delimiter added when the folder lacks one. A
    // link with a scheme or an absolute path comes back untouched, and so does any link when the
    // folder is empty.
    EXPECT_EQ(helpLinkTarget(GetParam().link, GetParam().folder), GetParam().target);
}

#ifdef _WIN32
// These cases show that a scheme is recognised by a colon after a letter-led run, which may
// include '-', '+' and '.'. A colon after a slash does not count, and neither does a run led by a
// digit: "help/a:b.html" and "1x:y" are both joined. The relative link keeps its own forward
// slashes after the backslash-ended folder.
INSTANTIATE_TEST_SUITE_P(
    Cases, HelpLinkTarget,
    ::testing::Values(
        TargetCase{"RelativeBelowTheProgram", "help/index.html", "c:\\copy\\", "c:\\copy\\help/index.html"},
        TargetCase{"FolderWithoutDelimiter", "help/index.html", "c:\\copy", "c:\\copy\\help/index.html"},
        TargetCase{"WebAddressAsItIs", "https://example.org/a?b#c", "c:\\copy\\", "https://example.org/a?b#c"},
        TargetCase{"PlainHttp", "http://example.org/", "c:\\copy\\", "http://example.org/"},
        TargetCase{"FileUrlAsItIs", "file:///usr/share/doc/x.html", "c:\\copy\\", "file:///usr/share/doc/x.html"},
        TargetCase{"SchemeWithPlusAndDot", "view-source+x.y:z", "c:\\copy\\", "view-source+x.y:z"},
        TargetCase{"AbsolutePathAsItIs", "\\doc\\x.html", "c:\\copy\\", "\\doc\\x.html"},
        TargetCase{"DrivePathAsItIs", "d:\\doc\\x.html", "c:\\copy\\", "d:\\doc\\x.html"},
        TargetCase{"ColonAfterASlashIsNoScheme", "help/a:b.html", "c:\\copy\\", "c:\\copy\\help/a:b.html"},
        TargetCase{"LeadingDigitIsNoScheme", "1x:y", "c:\\copy\\", "c:\\copy\\1x:y"},
        TargetCase{"EmptyStaysEmpty", "", "c:\\copy\\", ""},
        TargetCase{"NoFolderLeavesTheLink", "help/index.html", "", "help/index.html"}),
    [](const ::testing::TestParamInfo<TargetCase>& param) { return std::string(param.param.name); });
#else
// The same rules with POSIX paths: a folder without a final '/' gets one, and an empty link stays
// empty.
INSTANTIATE_TEST_SUITE_P(
    Cases, HelpLinkTarget,
    ::testing::Values(
        TargetCase{"RelativeBelowTheProgram", "help/index.html", "/opt/copy/", "/opt/copy/help/index.html"},
        TargetCase{"FolderWithoutDelimiter", "help/index.html", "/opt/copy", "/opt/copy/help/index.html"},
        TargetCase{"WebAddressAsItIs", "https://example.org/a?b#c", "/opt/copy/", "https://example.org/a?b#c"},
        TargetCase{"PlainHttp", "http://example.org/", "/opt/copy/", "http://example.org/"},
        TargetCase{"FileUrlAsItIs", "file:///usr/share/doc/x.html", "/opt/copy/", "file:///usr/share/doc/x.html"},
        TargetCase{"SchemeWithPlusAndDot", "view-source+x.y:z", "/opt/copy/", "view-source+x.y:z"},
        TargetCase{"AbsolutePathAsItIs", "/usr/share/doc/x.html", "/opt/copy/", "/usr/share/doc/x.html"},
        TargetCase{"ColonAfterASlashIsNoScheme", "help/a:b.html", "/opt/copy/", "/opt/copy/help/a:b.html"},
        TargetCase{"LeadingDigitIsNoScheme", "1x:y", "/opt/copy/", "/opt/copy/1x:y"},
        TargetCase{"EmptyStaysEmpty", "", "/opt/copy/", ""},
        TargetCase{"NoFolderLeavesTheLink", "help/index.html", "", "help/index.html"}),
    [](const ::testing::TestParamInfo<TargetCase>& param) { return std::string(param.param.name); });
#endif

} // namespace
} // namespace tervane
