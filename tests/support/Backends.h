// SPDX-License-Identifier: MIT
#pragma once
// Runs a table against each kernel facility a watch may be built on. Tests that are not run per facility
// watch with inotify, whose walk and limits they describe; a facility this process may not use (fanotify
// without CAP_SYS_ADMIN) skips its cases with the reason.

#include "platform/Platform.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <system_error>
#include <tuple>

namespace tervane::platform {

/// How a failing expectation shows who made a change.
inline void PrintTo(const ChangeProcess& process, std::ostream* out)
{
    *out << process.id << " \"" << process.command << '"';
}

} // namespace tervane::platform

namespace tervane::test {

#ifdef _WIN32
// Windows has one facility, the system's own.
inline const platform::ChangeBackend kEachBackend[] = {platform::ChangeBackend::Automatic};
#else
inline const platform::ChangeBackend kEachBackend[] = {platform::ChangeBackend::Inotify,
                                                       platform::ChangeBackend::Fanotify};
#endif

/// Whether the facility walks the subtree and counts the folders it watches, as inotify does. A file-system
/// mark and Windows' own watch cover the subtree at once and walk nothing.
inline bool walksFolders(platform::ChangeBackend backend)
{
    return backend == platform::ChangeBackend::Inotify;
}

/// The facility's name as the watch's ready notice gives it.
inline std::string facilityName(platform::ChangeBackend backend)
{
#ifdef _WIN32
    static_cast<void>(backend);
    return "ReadDirectoryChangesW";
#else
    return std::string(platform::ChangeBackendName(backend));
#endif
}

/// Chooses `backend` for the watches started from now on; the reason it cannot be used here, or "".
inline std::string useBackend(platform::ChangeBackend backend)
{
    std::error_code ec;
    if (!platform::ChangeBackendAvailable(backend, &ec)) {
        return std::string(platform::ChangeBackendName(backend)) + " cannot be used here: " + ec.message();
    }
    platform::SetChangeBackend(backend);
    return {};
}

class InotifyByDefault : public ::testing::Environment
{
public:
    void SetUp() override { platform::SetChangeBackend(platform::ChangeBackend::Inotify); }
};

inline const auto* const kInotifyByDefault = ::testing::AddGlobalTestEnvironment(new InotifyByDefault);

/// A table of `Case` run on each facility: TEST_P bodies read their row from param().
template <typename Case>
class OnEachBackend : public ::testing::TestWithParam<std::tuple<platform::ChangeBackend, Case>>
{
protected:
    void SetUp() override
    {
        if (const std::string why = useBackend(backend()); !why.empty()) {
            GTEST_SKIP() << why;
        }
    }
    void TearDown() override { platform::SetChangeBackend(platform::ChangeBackend::Inotify); }
    [[nodiscard]] platform::ChangeBackend backend() const { return std::get<0>(this->GetParam()); }
    [[nodiscard]] const Case& param() const { return std::get<1>(this->GetParam()); }
};

/// Names OnEachBackend cases "<facility>_<label>", after the row's `label` field.
struct BackendAndLabel
{
    template <typename Param> std::string operator()(const ::testing::TestParamInfo<Param>& info) const
    {
        const std::string_view facility = platform::ChangeBackendName(std::get<0>(info.param));
        return std::string(facility.empty() ? "system" : facility) + "_" + std::get<1>(info.param).label;
    }
};

} // namespace tervane::test
