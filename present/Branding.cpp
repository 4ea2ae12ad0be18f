// SPDX-License-Identifier: MIT
#include "present/Branding.h"

#include "base/Exception.h"
#include "base/IniFile.h"
#include "base/UtilFuncs.h"
#include "platform/Platform.h"

#include <array>
#include <utility>

namespace tervane {

namespace {

// Each line is unscrambled on its own before the INI parse, so line breaks pass through unchanged.
// A read failure leaves here as the Exception from readFileBytes.
IniFile loadBranding(const std::string& fileName)
{
    std::vector<std::string> lines = splitLines(readFileBytes(fileName));
    for (std::string& line : lines) {
        line = UnscrambleLine(line);
    }
    return IniFile(lines);
}

// The keys in the order they are read. "HelpContectLink" is the spelling branding files carry.
const std::array<std::pair<const char*, std::string TGlobalVars::*>, 8> kRecordKeys = {{
    {"Version", &TGlobalVars::Version},
    {"Copyright", &TGlobalVars::Copyright},
    {"HelpContectLink", &TGlobalVars::HelpContentLink},
    {"HelpHowTosTutorialVideosLink", &TGlobalVars::HelpHowTosTutorialVideosLink},
    {"HelpHomePageLink", &TGlobalVars::HelpHomePageLink},
    {"HelpMoreFreeToolsLink", &TGlobalVars::HelpMoreFreeToolsLink},
    {"HelpCheckForUpdatesLink", &TGlobalVars::HelpCheckForUpdatesLink},
    {"HelpSupportLink", &TGlobalVars::HelpSupportLink},
}};

} // namespace

std::string readFileBytes(std::string_view fileName)
{
    std::string content;
    std::error_code ec;
    // Others may read the file meanwhile but not write it, as the branding read asks.
    if (!platform::ReadWholeFile(fileName, platform::FILE_SHARE_READ, content, &ec)) {
        // The message carries the path as given, followed by the text for the error code that
        // ReadWholeFile filled in.
        throw Exception("Cannot open file \"" + std::string(fileName) + "\". " + platform::SystemErrorText(ec));
    }
    return content;
}

std::string GetBrandingFileName()
{
    // Resolves the branding file beside the executable path the platform reports.
    return GetBrandingFileName(platform::ExecutablePath());
}

std::string iconFileName()
{
    // Resolves the icon beside the executable path the platform reports.
    return iconFileName(platform::ExecutablePath());
}

std::string ReadBrandingTitle(const std::string& fileName)
{
    // The file is read again on each call. A missing "Name" key gives "".
    return loadBranding(fileName).readString(kBrandingSection, "Name", "");
}

void ReadBrandingRecord(const std::string& fileName, TGlobalVars& record)
{
    // The whole file is read and parsed before the loop. A read failure therefore throws before
    // any field of `record` is assigned.
    const IniFile ini = loadBranding(fileName);
    for (const auto& [key, field] : kRecordKeys) {
        // Every listed field is overwritten, so a key missing from the file clears whatever value
        // the field held before.
        record.*field = ini.readString(kBrandingSection, key, "");
    }
}

} // namespace tervane
