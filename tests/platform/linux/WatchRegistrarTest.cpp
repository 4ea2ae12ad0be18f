// SPDX-License-Identifier: MIT
// The registrar on the real kernel: a folder with subfolders stays without reads until the registrar moves on
// from it as a parent, and a widening that finds the folder's watch gone says so instead of passing the new
// watch it made for the old one.

#include "platform/linux/WatchRegistrar.h"

#include "platform/linux/FileDescriptor.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sys/inotify.h>
#include <sys/stat.h>

namespace tervane::test {
namespace {

using platform::FileDescriptor;
using platform::RegistrationOutcome;
using platform::RegistrationRequest;
using platform::WatchRegistrar;

constexpr std::uint32_t kMask = IN_ONLYDIR | IN_CREATE | IN_DELETE | IN_MOVE | IN_ACCESS;

class Registrar : public ::testing::TestWithParam<bool>
{
protected:
    TempDir m_tmp;
    FileDescriptor m_inotify{::inotify_init1(IN_CLOEXEC)};
    int m_rootWd = ::inotify_add_watch(m_inotify.get(), m_tmp.str().c_str(), kMask);

    WatchRegistrar::Settings settings() const
    {
        struct stat st
        {
        };
        ::stat(m_tmp.str().c_str(), &st);
        return {m_inotify.get(), m_tmp.str(), st.st_dev, kMask, false};
    }
};

// The parameter: whether the folder's watch is let go before the registrar moves on from it.
TEST_P(Registrar, WidensAParentWhenMovingOnAndTellsAWatchMadeAnew)
{
    const bool letGo = GetParam();
    m_tmp.mkdir("p/c");
    m_tmp.mkdir("q");
    WatchRegistrar registrar(settings());

    const auto parent = registrar.registerDirectory({m_rootWd, "", "p"});
    ASSERT_EQ(parent.outcome, RegistrationOutcome::Registered);
    EXPECT_TRUE(parent.quiet) << "a folder with a subfolder waits for its subfolders' listings";
    const auto child = registrar.registerDirectory({parent.wd, "p", "c"});
    ASSERT_EQ(child.outcome, RegistrationOutcome::Registered);
    EXPECT_FALSE(child.quiet) << "a folder without subfolders is widened at once";

    if (letGo) {
        ::inotify_rm_watch(m_inotify.get(), parent.wd);
    }
    const auto sibling = registrar.registerDirectory({m_rootWd, "", "q"}); // moves on from "p"
    registrar.crawlFinished();
    ASSERT_EQ(sibling.outcome, RegistrationOutcome::Registered);
    if (letGo) {
        EXPECT_TRUE(sibling.widened.empty());
        ASSERT_EQ(sibling.strays.size(), 1U);
        EXPECT_NE(sibling.strays[0], parent.wd);
    } else {
        EXPECT_EQ(sibling.widened, std::vector<int>{parent.wd});
        EXPECT_TRUE(sibling.strays.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Parent, Registrar, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& p) { return p.param ? "LetGo" : "Kept"; });

} // namespace
} // namespace tervane::test
