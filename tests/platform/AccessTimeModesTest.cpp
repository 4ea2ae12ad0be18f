// SPDX-License-Identifier: MIT
// Reads and last-access changes on tmpfs mounted with each of the kernel's atime modes: a read is a
// last-access change only when the mount let it move the time. Mounts need a private mount namespace, which
// ctest gives this binary where it can (unshare -m); elsewhere the cases are skipped.
#include "tests/platform/WatchHarness.h"
#include "tests/support/TempDir.h"
#include "tests/support/Wait.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <vector>

namespace tervane::test {
namespace {

namespace fs = std::filesystem;

void write(const fs::path& path)
{
    std::ofstream(path) << "x";
}
void read(const fs::path& path)
{
    std::string s;
    std::ifstream(path) >> s;
}
void setAccessTime(const fs::path& path)
{
    const timespec times[2] = {{0, UTIME_NOW}, {0, UTIME_OMIT}};
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}
/// Returns once the clock that stamps access times has moved past the entry's, so that whatever the watch
/// sees next happened after it started.
void settled(const fs::path& path)
{
    struct stat st
    {
    };
    ::stat(path.c_str(), &st);
    timespec now{};
    do {
        ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    } while (now.tv_sec == st.st_atim.tv_sec && now.tv_nsec <= st.st_atim.tv_nsec);
}

struct ModeCase
{
    const char* label;
    unsigned long mountFlag; ///< MS_STRICTATIME, MS_RELATIME or MS_NOATIME
    DWORD filter;
    std::function<void(const fs::path&)> before;
    std::function<void(const fs::path&)> act;
    std::vector<Change> expected;
};

void PrintTo(const ModeCase& c, std::ostream* out)
{
    *out << c.label;
}

class AccessTimeModes : public OnEachBackend<ModeCase>
{
protected:
    void SetUp() override
    {
        OnEachBackend<ModeCase>::SetUp();
        if (IsSkipped()) {
            return;
        }
        if (std::getenv("TERVANE_PRIVATE_MOUNTS") == nullptr) {
            GTEST_SKIP() << "needs a private mount namespace to mount tmpfs (run through ctest as root)";
        }
        if (::mount("tmpfs", m_mount.c_str(), "tmpfs", param().mountFlag, "size=1m") != 0) {
            GTEST_SKIP() << "cannot mount tmpfs here: " << std::strerror(errno);
        }
        m_mounted = true;
    }
    void TearDown() override
    {
        if (m_mounted) {
            ::umount(m_mount.c_str());
        }
    }

    TempDir m_tmp;
    fs::path m_mount = m_tmp.mkdir("m");
    bool m_mounted = false;
};

TEST_P(AccessTimeModes, ReportExactlyTheTimesThatMoved)
{
    const ModeCase& c = param();
    c.before(m_mount);
    Watcher watcher(m_mount.string(), c.filter | FILE_NOTIFY_CHANGE_FILE_NAME);
    ASSERT_TRUE(watcher.armed);
    ASSERT_TRUE(waitUntil([&] { return watcher.status().registrationComplete; }));
    c.act(m_mount);
    EXPECT_EQ(watcher.collectUntilMarker(m_mount.string()), c.expected);
}

constexpr DWORD kLastAccess = FILE_NOTIFY_CHANGE_LAST_ACCESS;
const std::vector<Change> kNothing;
const std::vector<Change> kAccessOfA{{FILE_ACTION_MODIFIED, "a"}};

const auto written = [](const fs::path& m) {
    write(m / "a");
    settled(m / "a");
};
// Read in a later tick than the write: relatime moves the time of a read only while it is not past the
// last change.
const auto writtenAndRead = [](const fs::path& m) {
    write(m / "a");
    settled(m / "a");
    read(m / "a");
    settled(m / "a");
};
const auto readA = [](const fs::path& m) { read(m / "a"); };

INSTANTIATE_TEST_SUITE_P(
    Mounts, AccessTimeModes,
    ::testing::Combine(
        ::testing::ValuesIn(kEachBackend),
        ::testing::Values(
            ModeCase{"RelatimeFirstReadAfterAWrite", MS_RELATIME, kLastAccess, written, readA, kAccessOfA},
            ModeCase{"RelatimeReadAgain", MS_RELATIME, kLastAccess, writtenAndRead, readA, kNothing},
            ModeCase{"RelatimeReadAgainWithEveryKind", MS_RELATIME, kAllChanges, writtenAndRead,
                     [](const fs::path& m) {
                         for (int i = 0; i < 100; ++i) {
                             read(m / "a");
                         }
                     },
                     kNothing},
            ModeCase{"RelatimeDirectoryListed", MS_RELATIME, kLastAccess,
                     [](const fs::path& m) {
                         fs::create_directory(m / "d");
                         settled(m / "d");
                     },
                     [](const fs::path& m) {
                         for ([[maybe_unused]] const auto& entry : fs::directory_iterator(m / "d")) {
                         }
                     },
                     kNothing},
            ModeCase{"StrictatimeReadAgain", MS_STRICTATIME, kLastAccess, writtenAndRead, readA, kAccessOfA},
            ModeCase{"NoatimeFirstReadAfterAWrite", MS_NOATIME, kLastAccess, written, readA, kNothing},
            ModeCase{"NoatimeTimeSetOutright", MS_NOATIME, kLastAccess, written,
                     [](const fs::path& m) { setAccessTime(m / "a"); }, kAccessOfA},
            ModeCase{"RelatimeTimeSetOutright", MS_RELATIME, kLastAccess, writtenAndRead,
                     [](const fs::path& m) { setAccessTime(m / "a"); }, kAccessOfA})),
    BackendAndLabel{});

} // namespace
} // namespace tervane::test
