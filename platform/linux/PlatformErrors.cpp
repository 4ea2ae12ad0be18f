// SPDX-License-Identifier: MIT
#include "platform/linux/PlatformErrors.h"

#include <string>

namespace tervane::platform {

namespace {

// Gives the text for PlatformError values; each kernel limit's text names the sysctl setting to
// raise.
class PlatformCategory final : public std::error_category
{
public:
    [[nodiscard]] const char* name() const noexcept override { return "tervane.platform"; }
    [[nodiscard]] std::string message(int value) const override
    {
        // A value outside the enum falls out of the switch to the generic text below.
        switch (static_cast<PlatformError>(value)) {
        case PlatformError::WatchLimit:
            return "Too many watched directories (raise fs.inotify.max_user_watches)";
        case PlatformError::InstanceLimit:
            return "Too many directory watches open (raise fs.inotify.max_user_instances)";
        case PlatformError::BackendFailed:
            return "The directory watch stopped unexpectedly";
        case PlatformError::NotRegularFile:
            return "Not a regular file";
        }
        return "Unknown platform error";
    }
};

} // namespace

// Every code from makeError refers to this one object, and error_code equality compares categories
// by address, so codes made on any thread compare equal.
const std::error_category& platformCategory()
{
    // Never destroyed, so an error a thread makes while the process leaves through exit() still has a text.
    static const PlatformCategory& category = *new PlatformCategory;
    return category;
}

// makeError(PlatformError::WatchLimit) holds 1 in this category, whose message names
// fs.inotify.max_user_watches.
std::error_code makeError(PlatformError error)
{
    return {static_cast<int>(error), platformCategory()};
}

} // namespace tervane::platform
