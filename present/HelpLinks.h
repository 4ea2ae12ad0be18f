// SPDX-License-Identifier: MIT
#pragma once
// The six help links of the branding record, as the Help menu and the About box open them. Main thread
// only (opening a link runs a busy section).

#include <cstdint>
#include <string>
#include <string_view>

namespace tervane {

enum class HelpLink : std::uint8_t
{
    Content,
    HowTosTutorialVideos,
    HomePage,
    MoreFreeTools,
    CheckForUpdates,
    Support,
};

/// Hands the link's field of GlobalVars to OpenLink, an empty one included, as helpLinkTarget places it
/// for the running program; nothing is reported.
void openHelpLink(HelpLink link);

/// Where a help link leads for a program whose folder is `programFolder`: a link with a scheme
/// ("https:", "file:") or an absolute path as it is, any other ("help/index.html") below the program's
/// folder, so a moved or copied program folder opens the pages that came with it. "" stays "", and
/// without a folder a link is left as it is.
std::string helpLinkTarget(std::string_view link, std::string_view programFolder);

} // namespace tervane
