// SPDX-License-Identifier: MIT
#include "tests/support/TempDir.h"

#include <cstdio>
#include <fstream>
#ifdef __linux__
#include <sys/mount.h>
#endif
#include <random>
#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;

namespace tervane::test {

TempDir::TempDir(std::string_view root)
{
#ifdef _WIN32
    // Under Wine "/dev/shm" would resolve through drive Z: to Linux's tmpfs; the tests watch the prefix's own
    // folders, as a Windows program's would be.
    const bool shm = false;
#else
    const bool shm = fs::is_directory("/dev/shm");
#endif
    fs::path base = root.empty() ? (shm ? fs::path("/dev/shm") : fs::temp_directory_path()) : fs::path(root);
    // create_directory makes the name ours only if nobody had it, as mkdtemp would, on every system.
    std::random_device random;
    std::uniform_int_distribution<unsigned> digit(0, 35);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = "tervane-test-";
        for (int i = 0; i < 6; ++i) {
            const unsigned d = digit(random);
            name += static_cast<char>(d < 10 ? '0' + d : 'a' + d - 10);
        }
        std::error_code ec;
        if (fs::create_directory(base / name, ec)) {
            m_path = base / name;
            return;
        }
        if (ec) {
            throw std::system_error(ec, "cannot make a directory in " + base.string());
        }
    }
    throw std::runtime_error("no free name for a directory in " + base.string());
}

TempDir::TempDir(OwnFileSystem) : TempDir()
{
#ifdef __linux__
    // The directory itself goes below the mount point, so a test may remove or rename it.
    if (::mount("tervane-test", m_path.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=256m,mode=0700") == 0) {
        m_mount = m_path;
        m_path = m_mount / "dir";
        fs::create_directory(m_path);
    }
#endif
}

TempDir::~TempDir()
{
    std::error_code ec;
    // Tests may leave directories without permissions behind; give them back before removing.
    for (auto it = fs::recursive_directory_iterator(m_path, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_directory(ec) && !it->is_symlink(ec)) {
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
        }
    }
    fs::permissions(m_path, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(m_path, ec);
#ifdef __linux__
    if (!m_mount.empty()) {
        ::umount2(m_mount.c_str(), MNT_DETACH);
        fs::remove(m_mount, ec);
    }
#endif
}

fs::path TempDir::write(std::string_view relative, std::string_view content) const
{
    fs::path p = m_path / fs::path(std::string(relative));
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + p.string());
    }
    return p;
}

fs::path TempDir::mkdir(std::string_view relative) const
{
    fs::path p = m_path / fs::path(std::string(relative));
    fs::create_directories(p);
    return p;
}

void createEmptyFile(const std::string& path)
{
    if (std::FILE* file = std::fopen(path.c_str(), "wb")) {
        std::fclose(file);
    }
}

int openDescriptorCount()
{
    int n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/fd")) {
        ++n;
    }
    return n;
}

int threadCount()
{
    int n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/task")) {
        ++n;
    }
    return n;
}

} // namespace tervane::test
