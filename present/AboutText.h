// SPDX-License-Identifier: MIT
#pragma once
// The About box's texts: the design texts its controls carry, and how they are filled in from the running
// system when the box is created. Pure functions of their arguments: any thread.

#include "base/globals.h"

#include <string>
#include <string_view>

namespace tervane {

/// The texts of the box that depend on the running system, one per control (the caption is the box's).
struct AboutTexts
{
    std::string caption;
    std::string appName;
    std::string version;
    std::string copyright;
    std::string web;
};

/// The design texts: each is a format that filling the box uses on itself.
[[nodiscard]] AboutTexts aboutDesignTexts();

/// The fixed copyright-protection paragraph under the copyright line.
inline constexpr std::string_view kAboutWarning =
    "Warning: this program is protected by copyright law. You may use, copy, change and pass it on only "
    "under the terms of the MIT License that comes with it; copying or distributing it in any other way "
    "infringes the rights of its authors.";

/// `design` filled in: the caption with the title, the name as the title, the version and the link from
/// the branding record, the copyright line with `year` (the current local year) and the holder.
[[nodiscard]] AboutTexts fillAboutTexts(const AboutTexts& design, std::string_view title, const TGlobalVars& record,
                                        int year);

} // namespace tervane
