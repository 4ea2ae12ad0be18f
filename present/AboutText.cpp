// SPDX-License-Identifier: MIT
#include "present/AboutText.h"

#include "present/FormatText.h"

namespace tervane {

AboutTexts aboutDesignTexts()
{
    // 2026 is the year the program was first published; the last year is filled in when the box opens.
    return {"About %s", "%s", "Version %s", "Copyright \xC2\xA9 2026-%d %s", "%s"};
}

AboutTexts fillAboutTexts(const AboutTexts& design, std::string_view title, const TGlobalVars& record, int year)
{
    return {
        formatText(design.caption, {title}),
        std::string(title),
        formatText(design.version, {record.Version}),
        formatText(design.copyright, {year, record.Copyright}),
        record.HelpHomePageLink,
    };
}

} // namespace tervane
