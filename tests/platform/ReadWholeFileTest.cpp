// SPDX-License-Identifier: MIT
// Reading a start-up file whole: what is read, and what is refused at once instead of read without end.
#include "platform/Platform.h"
#include "tests/platform/WatchHarness.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sys/stat.h>

namespace tervane::platform {
namespace {

using test::LabelOf;
using test::TempDir;

struct WholeFileCase
{
    const char* label;
    // Builds the entry to read inside the temp dir and returns its path.
    std::function<std::filesystem::path(const TempDir&)> make;
    std::uint64_t size;  ///< of what is read; checked when no error is expected
    const char* refusal; ///< the system's or our text; empty when the file is read
};

void PrintTo(const WholeFileCase& c, std::ostream* os)
{
    *os << c.label;
}

// A file of `size` bytes that takes no room: tmpfs and every usual file system keep the holes sparse.
auto sparseFile(std::uint64_t size)
{
    // d.write with no text creates an empty file, which resize_file then extends to size without
    // writing any data.
    return [size](const TempDir& d) {
        const std::filesystem::path p = d.write("big");
        std::filesystem::resize_file(p, size);
        return p;
    };
}

auto linkTo(const char* target)
{
    return [target](const TempDir& d) {
        // Every link the table makes carries this same name inside the temp dir.
        const std::filesystem::path p = d.path() / "zezeruda.dll";
        std::filesystem::create_symlink(target, p);
        return p;
    };
}

class WholeFile : public ::testing::TestWithParam<WholeFileCase>
{
};

TEST_P(WholeFile, IsReadOrRefusedAtOnce)
{
    const TempDir dir;
    const std::string path = GetParam().make(dir).string();
    // A sentinel that a refused read must leave in place, showing that nothing partial is stored.
    std::string contents = "untouched";
    std::error_code ec;
    const bool read = ReadWholeFile(path, FILE_SHARE_READ, contents, &ec);
    // An empty refusal text marks a row that must be read.
    if (*GetParam().refusal == '\0') {
        ASSERT_TRUE(read) << SystemErrorText(ec);
        EXPECT_EQ(contents.size(), GetParam().size);
    } else {
        EXPECT_FALSE(read);
        // The refusal is compared as the text SystemErrorText gives for ec, so the table can list
        // readable messages.
        EXPECT_EQ(SystemErrorText(ec), GetParam().refusal);
        EXPECT_EQ(contents, "untouched");
    }
}

// AtTheLimit must read exactly kWholeFileLimit bytes, while one byte more is refused as "File too
// large". Links are followed, so a link to a device is judged by the device, and a dangling link
// reports its missing target.
INSTANTIATE_TEST_SUITE_P(
    Files, WholeFile,
    ::testing::Values(WholeFileCase{"SmallFile", [](const TempDir& d) { return d.write("f", "[SYSTEM]"); }, 8, ""},
                      WholeFileCase{"LinkToSmallFile",
                                    [](const TempDir& d) {
                                        d.write("f", "abc");
                                        // Builds the link factory and applies it at once, so the
                                        // link holds the relative name "f" and leads to the file
                                        // beside it.
                                        return linkTo("f")(d);
                                    },
                                    3, ""},
                      WholeFileCase{"Empty", [](const TempDir& d) { return d.write("f"); }, 0, ""},
                      WholeFileCase{"AtTheLimit", sparseFile(kWholeFileLimit), kWholeFileLimit, ""},
                      WholeFileCase{"OverTheLimit", sparseFile(kWholeFileLimit + 1), 0, "File too large"},
                      WholeFileCase{"LinkToDevZero", linkTo("/dev/zero"), 0, "Not a regular file"},
                      WholeFileCase{"LinkToDevUrandom", linkTo("/dev/urandom"), 0, "Not a regular file"},
                      WholeFileCase{"Fifo",
                                    [](const TempDir& d) {
                                        const std::filesystem::path p = d.path() / "fifo";
                                        // EXPECT rather than ASSERT, because an ASSERT returns
                                        // void and this lambda must return a path.
                                        EXPECT_EQ(::mkfifo(p.c_str(), 0600), 0);
                                        return p;
                                    },
                                    0, "Not a regular file"},
                      WholeFileCase{"Directory", [](const TempDir& d) { return d.mkdir("dir"); }, 0, "Is a directory"},
                      WholeFileCase{"Missing", [](const TempDir& d) { return d.path() / "gone"; }, 0,
                                    "No such file or directory"},
                      WholeFileCase{"DanglingLink", linkTo("gone"), 0, "No such file or directory"}),
    LabelOf{});

} // namespace
} // namespace tervane::platform
