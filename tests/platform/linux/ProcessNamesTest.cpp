// SPDX-License-Identifier: MIT
// Naming the process behind a fanotify event from the ID and pidfd the event brings, with real processes: a
// process that has ended is told by its ID alone, so an ID handed on never lends the newcomer's name.
#include "platform/linux/ProcessNames.h"

#include "tests/support/Backends.h"
#include "tests/support/ChildProcess.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/syscall.h>
#include <unistd.h>

namespace tervane::test {
namespace {

using platform::ChangeProcess;
using platform::ProcessNames;

constexpr const char* kName = "tervane-named";

/// A pidfd of `pid`, closed with the object; -1 where the kernel has none to give.
class Pidfd
{
public:
    explicit Pidfd(pid_t pid) : m_fd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0U))) {}
    Pidfd(const Pidfd&) = delete;
    Pidfd& operator=(const Pidfd&) = delete;
    ~Pidfd()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    [[nodiscard]] int get() const { return m_fd; }

private:
    int m_fd;
};

struct NameCase
{
    const char* label;
    bool reapedFirst; ///< the process ended and was reaped before it was asked for
    bool withPidfd;   ///< the event brought a pidfd (the kernel gives none for a process already gone)
    bool named;
};

class Names : public ::testing::TestWithParam<NameCase>
{
};

TEST_P(Names, OnlyAProcessStillThereIsNamed)
{
    const NameCase& c = GetParam();
    ChildProcess child(kName, [] {});
    ASSERT_GT(child.pid(), 0);
    const Pidfd pidfd(child.pid());
    ASSERT_GE(pidfd.get(), 0);
    if (c.reapedFirst) {
        child.finish();
    }
    ProcessNames names;
    const auto id = static_cast<std::uint32_t>(child.pid());
    EXPECT_EQ(names.name(id, c.withPidfd ? pidfd.get() : -1), (ChangeProcess{id, c.named ? kName : ""}));
}

INSTANTIATE_TEST_SUITE_P(Cases, Names,
                         ::testing::Values(NameCase{"Running", false, true, true},
                                           NameCase{"EndedAndReaped", true, true, false},
                                           NameCase{"NoPidfdFromTheKernel", false, false, false}),
                         [](const auto& param) { return std::string(param.param.label); });

TEST(ProcessNamesTest, ProcessOutsideOurNamespaceHasNoId)
{
    ProcessNames names;
    EXPECT_EQ(names.name(0, -1), ChangeProcess{});
}

// A name is kept for one read only: one that ended since is told by its ID at the next.
TEST(ProcessNamesTest, NameIsAskedForAgainAtEachRead)
{
    ChildProcess child(kName, [] {});
    ASSERT_GT(child.pid(), 0);
    const Pidfd pidfd(child.pid());
    const auto id = static_cast<std::uint32_t>(child.pid());
    ProcessNames names;
    ASSERT_EQ(names.name(id, pidfd.get()).command, kName);
    child.finish();
    EXPECT_EQ(names.name(id, pidfd.get()).command, kName) << "the same read: the process was there when it began";
    names.nextRead();
    EXPECT_EQ(names.name(id, pidfd.get()), (ChangeProcess{id, ""}));
}

} // namespace
} // namespace tervane::test
