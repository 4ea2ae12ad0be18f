// SPDX-License-Identifier: MIT
#include "present/HelpLinks.h"

#include "base/UtilFuncs.h"
#include "base/globals.h"

#include <string_view>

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

} // namespace

void openHelpLink(HelpLink link)
{
    OpenLink(helpLinkText(link));
}

} // namespace tervane
