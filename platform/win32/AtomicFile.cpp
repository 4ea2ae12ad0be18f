// SPDX-License-Identifier: MIT
// A file replaced whole on Windows: a hidden temporary file beside the target, flushed, then moved over it
// with MoveFileExA, which replaces the target in one step on the same volume.
#include "platform/AtomicFile.h"

#include "platform/win32/Win32Api.h"
#include "platform/win32/Win32Errors.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <random>
#include <string>
#include <utility>

namespace tervane::platform {

// A null state means nothing is open. `file` becomes kNoHandle once commit has closed it, so
// discard does not close it twice.
struct AtomicFile::State
{
    ::HANDLE file = win32::kNoHandle;
    std::string target;
    std::string temporary;
};

AtomicFile::AtomicFile() = default;
AtomicFile::AtomicFile(AtomicFile&&) noexcept = default;

AtomicFile& AtomicFile::operator=(AtomicFile&& other) noexcept
{
    if (this != &other) {
        // The pending file of this object is deleted before the other's is taken over, rather than
        // left on disk.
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
    // Opening again drops any file left pending by an earlier open.
    discard();
    const std::string target(path);
    // Either separator splits the path, and `folder` keeps the separator. Example: "C:\d\f.txt"
    // gives folder "C:\d\" and name "f.txt".
    const std::size_t slash = target.find_last_of("\\/");
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    // A path ending in a separator, or in "." or "..", names a directory.
    if (name.empty() || name == "." || name == "..") {
        ec = std::make_error_code(std::errc::is_a_directory);
        return false;
    }
    // Refused now rather than by the move after the whole file was written.
    const ::DWORD attributes = ::GetFileAttributesA(target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        ec = std::make_error_code(std::errc::is_a_directory);
        return false;
    }
    std::random_device random;
    std::uniform_int_distribution<unsigned long> digits(0, 0xFFFFFFFFUL);
    // CREATE_NEW fails with ERROR_FILE_EXISTS when the random name is taken, and the loop tries
    // another; any other error stops at once. For "f.txt" the name is ".f.txt.", then eight hex
    // digits, then ".tmp".
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::array<char, 16> suffix{};
        std::snprintf(suffix.data(), suffix.size(), ".%08lx", digits(random));
        std::string temporary = folder;
        temporary.append(".").append(name).append(suffix.data()).append(".tmp");
        const ::HANDLE file =
            ::CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr);
        if (file == win32::kNoHandle) {
            if (::GetLastError() == ERROR_FILE_EXISTS) {
                continue;
            }
            ec = win32::lastError();
            return false;
        }
        m_state = std::make_unique<State>(State{file, target, std::move(temporary)});
        ec.clear();
        return true;
    }
    // Reached only after all 100 names were already taken.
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
        ::DWORD done = 0;
        // Each part is capped at 2^30 bytes so its length fits a DWORD; a partial write resumes
        // after the bytes done.
        const auto part = static_cast<::DWORD>(std::min<std::size_t>(bytes.size(), 1U << 30));
        if (::WriteFile(m_state->file, bytes.data(), part, &done, nullptr) == FALSE) {
            ec = win32::lastError();
            return false;
        }
        bytes.remove_prefix(done);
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
    // The handle is closed whether or not the flush worked, since the move needs it closed.
    bool ok = ::FlushFileBuffers(m_state->file) != FALSE;
    ec = ok ? std::error_code() : win32::lastError();
    ::CloseHandle(m_state->file);
    m_state->file = win32::kNoHandle;
    if (ok) {
        // The new file was hidden while it was written; the target keeps no attribute of ours.
        ::SetFileAttributesA(m_state->temporary.c_str(), FILE_ATTRIBUTE_NORMAL);
        // With MOVEFILE_WRITE_THROUGH the call returns only after the move has been flushed to
        // disk.
        ok = ::MoveFileExA(m_state->temporary.c_str(), m_state->target.c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
        if (!ok) {
            ec = win32::lastError();
        }
    }
    // After the move the temporary name no longer exists, so the state is dropped without a
    // delete. On failure discard deletes the temporary file, and the target is left as it was.
    if (ok) {
        m_state.reset();
        return true;
    }
    discard();
    return false;
}

void AtomicFile::discard() noexcept
{
    if (!m_state) {
        return;
    }
    // Noexcept: failures to close or delete are ignored.
    if (m_state->file != win32::kNoHandle) {
        ::CloseHandle(m_state->file);
    }
    ::DeleteFileA(m_state->temporary.c_str());
    m_state.reset();
}

} // namespace tervane::platform
