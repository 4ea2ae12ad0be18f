// SPDX-License-Identifier: MIT
#pragma once
// The six help links of the branding record, as the Help menu and the About box open them. Main thread
// only (opening a link runs a busy section).

#include <cstdint>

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

/// Hands the link's field of GlobalVars to OpenLink as it is, an empty one included; nothing is reported.
void openHelpLink(HelpLink link);

} // namespace tervane
