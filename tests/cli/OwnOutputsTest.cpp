// SPDX-License-Identifier: MIT
// Which changes are the companion's own output changing, on real files: each case changes the tree as a
// user might while the output is open in it, then passes the changes the watch would report, in order.
#include "cli/OwnOutputs.h"

#include "platform/UniqueHandle.h"
#include "platform/linux/ConsoleObjects.h"
#include "platform/linux/HandleTable.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <array>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace tervane::cli {
namespace {

using test::TempDir;
namespace fs = std::filesystem;

// The true flag makes the table entry own the descriptor, unlike the standard-handle case in
// OutputTest, so the descriptor goes away with the handle.
platform::UniqueHandle fileHandle(int fd)
{
    return platform::UniqueHandle(
        platform::HandleTable::instance().insert(std::make_shared<platform::FileObject>(fd, true)), 0);
}

// One step: an optional change to the files, then the event the watch would report for it and
// whether OwnOutputs should count that event as the output's own.
struct Step
{
    std::function<void(const TempDir& watched, const TempDir& outside)> change; ///< may be empty
    TWatchAction action;
    // The name is relative to the watched directory and may include a subfolder, as in
    // "sub/new.txt".
    std::string name;
    bool own;
};

// The steps run in order against one OwnOutputs, so earlier steps set up the state that later ones
// are judged in.
struct OwnCase
{
    const char* label;
    std::vector<Step> steps;
};

// Lets gtest print the case's label, rather than its raw bytes, when a case fails.
void PrintTo(const OwnCase& c, std::ostream* os)
{
    *os << c.label;
}

class OwnOutputsTest : public ::testing::TestWithParam<OwnCase>
{
};

constexpr auto kAdd = TWatchAction::waAdd;
constexpr auto kRemove = TWatchAction::waRemove;
constexpr auto kModify = TWatchAction::waModify;
constexpr auto kOld = TWatchAction::waRenameOld;
constexpr auto kNew = TWatchAction::waRenameNew;

// Both names are inside the watched directory; the second TempDir is ignored.
auto renameTo(const std::string& from, const std::string& to)
{
    return [from, to](const TempDir& d, const TempDir&) { fs::rename(d.path() / from, d.path() / to); };
}

auto removal(const std::string& name)
{
    return [name](const TempDir& d, const TempDir&) { fs::remove(d.path() / name); };
}

auto creation(const std::string& name)
{
    // Writes a fresh file under the name. It is a new file, not a link to the output, so its
    // events are someone else's.
    return [name](const TempDir& d, const TempDir&) { d.write(name, "someone else's"); };
}

// The output is "out.txt" in the watched directory, beside "other.txt".
TEST_P(OwnOutputsTest, KnowsTheOutputWhateverItIsCalled)
{
    const TempDir watched;
    const TempDir outside; // on the same file system
    watched.write("other.txt", "x");
    // The output is opened append-only, the way a shell redirection into the tree would open it.
    const platform::UniqueHandle output =
        fileHandle(::open(watched.write("out.txt").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC));
    OwnOutputs own(watched.str(), {output.get()});
    // Without this check, a run in which the output was left out would make every "own" step fail
    // for the wrong reason.
    ASSERT_FALSE(own.empty());
    for (std::size_t i = 0; i < GetParam().steps.size(); ++i) {
        const Step& step = GetParam().steps[i];
        if (step.change) {
            step.change(watched, outside);
        }
        // The question is asked after the change has been made, so isOwnChange must judge by the
        // files as they are now, not by the event's name alone.
        EXPECT_EQ(own.isOwnChange(step.action, step.name), step.own) << "step " << i << ": " << step.name;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OwnOutputsTest,
    ::testing::Values(
        OwnCase{"OnlyTheOutput",
                {{nullptr, kModify, "out.txt", true},
                 {nullptr, kModify, "other.txt", false},
                 {creation("new.txt"), kAdd, "new.txt", false},
                 {removal("new.txt"), kRemove, "new.txt", false}}},
        OwnCase{"Renamed",
                {{nullptr, kModify, "out.txt", true},
                 {renameTo("out.txt", "new.txt"), kOld, "out.txt", true},
                 {nullptr, kNew, "new.txt", true},
                 {nullptr, kModify, "new.txt", true},
                 {renameTo("other.txt", "b.txt"), kOld, "other.txt", false},
                 {nullptr, kNew, "b.txt", false}}},
        // The changes are looked at after the fact: the names may have moved on meanwhile.
        OwnCase{"RenamedTwiceBeforeItsChangesAreSeen",
                {{nullptr, kModify, "out.txt", true},
                 {[](const TempDir& d, const TempDir&) {
                      // All three moves happen before any of their events is asked about, so when
                      // those events are checked, "sub/new.txt" no longer exists and the output
                      // can only be found as last.txt.
                      d.mkdir("sub");
                      fs::rename(d.path() / "out.txt", d.path() / "sub/new.txt");
                      fs::rename(d.path() / "sub/new.txt", d.path() / "last.txt");
                  },
                  kModify, "out.txt", true},
                 {nullptr, kOld, "out.txt", true},
                 {nullptr, kNew, "sub/new.txt", true},
                 {nullptr, kOld, "sub/new.txt", true},
                 {nullptr, kNew, "last.txt", true},
                 {nullptr, kModify, "last.txt", true}}},
        OwnCase{"HardLinkNamesIt",
                {{[](const TempDir& d, const TempDir&) { fs::create_hard_link(d.path() / "out.txt", d.path() / "a"); },
                  kAdd, "a", true}}},
        // Writes to a file without a name are still reported under the name it had.
        OwnCase{"Removed",
                {{nullptr, kModify, "out.txt", true},
                 {removal("out.txt"), kRemove, "out.txt", true},
                 {nullptr, kModify, "out.txt", true},
                 {creation("out.txt"), kAdd, "out.txt", false},
                 {nullptr, kModify, "out.txt", true}}},
        OwnCase{"MovedOutOfTheTreeAndTheNameReused",
                {{nullptr, kModify, "out.txt", true},
                 {[](const TempDir& d, const TempDir& o) { fs::rename(d.path() / "out.txt", o.path() / "out.txt"); },
                  kRemove, "out.txt", true},
                 {creation("out.txt"), kAdd, "out.txt", false},
                 {nullptr, kModify, "out.txt", false},
                 {removal("out.txt"), kRemove, "out.txt", false}}}),
    [](const auto& p) { return std::string(p.param.label); });

// Only a regular file on the watched directory's file system can change inside the tree.
TEST(OwnOutputsTest, LeavesOutOutputsThatCannotBeInTheTree)
{
    // A pipe end, /dev/null and handle 0 cannot be regular files in the tree, so OwnOutputs keeps
    // none of them.
    const TempDir watched;
    std::array<int, 2> pipe{};
    ASSERT_EQ(::pipe2(pipe.data(), O_CLOEXEC), 0);
    // The read end is held only so that it closes when the test ends.
    const platform::UniqueHandle reader = fileHandle(pipe[0]);
    const platform::UniqueHandle writer = fileHandle(pipe[1]);
    const platform::UniqueHandle terminalLike = fileHandle(::open("/dev/null", O_WRONLY | O_CLOEXEC));
    const OwnOutputs own(watched.str(), {writer.get(), terminalLike.get(), 0});
    EXPECT_TRUE(own.empty());
}

} // namespace
} // namespace tervane::cli
