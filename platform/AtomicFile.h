// SPDX-License-Identifier: MIT
#pragma once
// A file replaced whole or not at all: the bytes go to a new temporary file in the target's folder, which
// takes the target's name only when commit() succeeds. Dropped or failed before that, the temporary file is
// removed and whatever had the name before is untouched, so a full disk never leaves half a file behind.
// Owned by one thread at a time.

#include <memory>
#include <string_view>
#include <system_error>

namespace tervane::platform {

class AtomicFile
{
public:
    AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;
    AtomicFile(AtomicFile&&) noexcept;
    AtomicFile& operator=(AtomicFile&&) noexcept;
    /// Discards what was written unless it was committed.
    ~AtomicFile();

    /// Starts a new file that will replace `path` (a file of that name need not exist; when it does, the new
    /// one gets its permissions, and a symbolic link is written through to the file it leads to). False (and
    /// sets ec) when the folder cannot take a new file (it does not exist, is read-only or refuses us), and
    /// when `path` names a folder or anything else that is not a file (a device, a pipe).
    bool open(std::string_view path, std::error_code& ec);
    /// Appends all of `bytes`; false (and sets ec) when they could not all be written (the disk is full).
    bool write(std::string_view bytes, std::error_code& ec);
    /// Makes sure every byte is on the disk, then gives the new file the target's name. False (and sets ec)
    /// when that failed; the new file is removed and the target kept as it was.
    bool commit(std::error_code& ec);
    /// Removes the new file; the target stays as it was.
    void discard() noexcept;

    [[nodiscard]] bool isOpen() const noexcept;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace tervane::platform
