// SPDX-License-Identifier: MIT
#include "present/HelpLinks.h"

#include "base/PathDelimiter.h"
#include "base/UtilFuncs.h"
#include "base/globals.h"
#include "platform/Platform.h"

#include <cctype>

namespace tervane {

namespace {

// The field is read at each use: the record is filled while the window is created.
std::string_view helpLinkText(HelpLink link)
{
    switch (link) {
    case HelpLink::Content:
        return GlobalVars.HelpContentLink;
    case HelpLink::HowTosTutorialVideos:
        return GlobalVars.HelpHowTosTutorialVideosLink;
    case HelpLink::HomePage:
        return GlobalVars.HelpHomePageLink;
    case HelpLink::MoreFreeTools:
        return GlobalVars.HelpMoreFreeToolsLink;
    case HelpLink::CheckForUpdates:
        return GlobalVars.HelpCheckForUpdatesLink;
    case HelpLink::Support:
        return GlobalVars.HelpSupportLink;
    }
    return {};
}

// RFC 3986: a letter, then letters, digits, "+", "-" or ".", then ":". A drive letter ("c:") matches too,
// which is right: such a path is absolute as well.
bool hasScheme(std::string_view link)
{
    const std::size_t colon = link.find(':');
    if (colon == std::string_view::npos || colon == 0 || std::isalpha(static_cast<unsigned char>(link[0])) == 0) {
        return false;
    }
    for (const char c : link.substr(0, colon)) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) == 0 && c != '+' && c != '-' && c != '.') {
            return false;
        }
    }
    return true;
}

} // namespace

std::string helpLinkTarget(std::string_view link, std::string_view programFolder)
{
    // Without a folder (the program's path could not be read) the link is left to the working directory.
    if (link.empty() || programFolder.empty() || link.front() == kPathDelimiter || hasScheme(link)) {
        return std::string(link);
    }
    return AddBackslash(programFolder).append(link);
}

void openHelpLink(HelpLink link)
{
    OpenLink(helpLinkTarget(helpLinkText(link), executableDirectory(platform::ExecutablePath())));
}

} // namespace tervane
