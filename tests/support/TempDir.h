// SPDX-License-Identifier: MIT
#pragma once
// A unique scratch directory per test, removed with everything in it at the end. File storms belong on
// tmpfs, so the default root is /dev/shm where it exists (on Linux; on Windows the user's temporary folder).

#include <filesystem>
#include <string>
#include <string_view>

namespace tervane::test {

/// Asks TempDir for a file system of the directory's own: see below.
struct OwnFileSystem
{
};

class TempDir
{
public:
    explicit TempDir(std::string_view root = {});
    /// The directory on a tmpfs mounted for it alone (Linux, with CAP_SYS_ADMIN, as fanotify needs), so a
    /// watch on a whole file system sees this test's changes and no other test's; elsewhere an ordinary one.
    explicit TempDir(OwnFileSystem);
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir();

    [[nodiscard]] const std::filesystem::path& path() const { return m_path; }
    /// The path as a string with no trailing separator.
    [[nodiscard]] std::string str() const { return m_path.string(); }
    /// Creates (or truncates) a file below the directory with the given content and returns its path.
    std::filesystem::path write(std::string_view relative, std::string_view content = {}) const;
    std::filesystem::path mkdir(std::string_view relative) const;

private:
    std::filesystem::path m_path;
    std::filesystem::path m_mount; ///< where its own tmpfs is mounted, holding m_path; empty when none
};

/// Creates an empty file as fast as the system allows (the bursts make thousands), on every system.
void createEmptyFile(const std::string& path);

/// Number of open file descriptors of this process.
int openDescriptorCount();
/// Number of threads of this process.
int threadCount();

/// Whether the two counts above describe only our own threads and descriptors: ThreadSanitizer runs
/// threads of its own, so under it they do not, and neither on Windows, whose thread pool starts and ends
/// threads of the process as it likes (and which has no /proc to count them in).
#if defined(__SANITIZE_THREAD__) || defined(_WIN32)
inline constexpr bool kProcessCountsAreOurs = false;
#else
inline constexpr bool kProcessCountsAreOurs = true;
#endif

} // namespace tervane::test
