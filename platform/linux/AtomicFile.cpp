// SPDX-License-Identifier: MIT
#include "platform/AtomicFile.h"

#include "platform/linux/FileDescriptor.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace tervane::platform {

namespace {

std::error_code lastError()
{
    return {errno, std::generic_category()};
}

// The file the name stands for: a link is followed to the file it leads to, so saving over a link updates
// what it points at and the link stays.
std::string resolvedTarget(const std::string& path)
{
    struct stat info = {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
        return path;
    }
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : path;
}

} // namespace

struct AtomicFile::State
{
    FileDescriptor file;
    std::string target;
    std::string temporary;
};

AtomicFile::AtomicFile() = default;
AtomicFile::AtomicFile(AtomicFile&&) noexcept = default;
AtomicFile& AtomicFile::operator=(AtomicFile&& other) noexcept
{
    if (this != &other) {
        discard();
        m_state = std::move(other.m_state);
    }
    return *this;
}

AtomicFile::~AtomicFile()
{
    discard();
}

bool AtomicFile::isOpen() const noexcept
{
    return m_state != nullptr;
}

bool AtomicFile::open(std::string_view path, std::error_code& ec)
{
    discard();
    const std::string target = resolvedTarget(std::string(path));
    const std::size_t slash = target.rfind('/');
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    if (name.empty() || name == "." || name == "..") {
        ec = std::make_error_code(std::errc::is_a_directory);
        return false;
    }
    // Refused now rather than by the rename after the whole file was written.
    struct stat existing = {};
    const bool exists = ::stat(target.c_str(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode)) {
        ec = std::make_error_code(std::errc::is_a_directory);
        return false;
    }
    // A device or a pipe would be replaced by a plain file, not written to: /dev/null would stop being one.
    if (exists && !S_ISREG(existing.st_mode)) {
        ec = std::make_error_code(std::errc::not_supported);
        return false;
    }

    // A hidden name beside the target: the rename stays on one file system, and a file manager showing the
    // folder meanwhile does not offer the half-written file. The mode lets the umask decide, as for any
    // new file.
    std::random_device random;
    std::uniform_int_distribution<unsigned long> digits(0, 0xFFFFFFFFUL);
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, ".%08lx", digits(random));
        std::string temporary = folder;
        temporary += '.';
        temporary += name;
        temporary += suffix;
        temporary += ".tmp";
        FileDescriptor file(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (!file.valid()) {
            if (errno == EEXIST) {
                continue;
            }
            ec = lastError();
            return false;
        }
        if (exists) {
            // Best effort: a file we may not give those bits (another owner's set-id) keeps ours.
            static_cast<void>(::fchmod(file.get(), existing.st_mode & 07777));
        }
        m_state = std::make_unique<State>(State{std::move(file), target, std::move(temporary)});
        ec.clear();
        return true;
    }
    ec = std::make_error_code(std::errc::file_exists);
    return false;
}

bool AtomicFile::write(std::string_view bytes, std::error_code& ec)
{
    if (!m_state) {
        ec = std::make_error_code(std::errc::bad_file_descriptor);
        return false;
    }
    while (!bytes.empty()) {
        const ssize_t n = ::write(m_state->file.get(), bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            ec = lastError();
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    ec.clear();
    return true;
}

bool AtomicFile::commit(std::error_code& ec)
{
    if (!m_state) {
        ec = std::make_error_code(std::errc::bad_file_descriptor);
        return false;
    }
    // Some file systems report a full disk or a failed device only when the data is flushed or the file
    // closed; after the rename it would be too late to keep the old file.
    if (::fsync(m_state->file.get()) != 0 && errno != EINVAL) {
        ec = lastError();
        discard();
        return false;
    }
    // After close() the descriptor is gone whatever it returns (EINTR included, on Linux).
    if (::close(m_state->file.release()) != 0 && errno != EINTR) {
        ec = lastError();
        discard();
        return false;
    }
    if (::rename(m_state->temporary.c_str(), m_state->target.c_str()) != 0) {
        ec = lastError();
        discard();
        return false;
    }
    m_state.reset();
    ec.clear();
    return true;
}

void AtomicFile::discard() noexcept
{
    if (!m_state) {
        return;
    }
    m_state->file.reset();
    ::unlink(m_state->temporary.c_str());
    m_state.reset();
}

} // namespace tervane::platform
