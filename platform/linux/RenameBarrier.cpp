// SPDX-License-Identifier: MIT
#include "platform/linux/RenameBarrier.h"

#include "platform/linux/FileDescriptor.h"
#include "platform/linux/LongPath.h"

#include <array>
#include <dirent.h>
#include <fcntl.h>

namespace tervane::platform {

void waitForRenamesOutOf(const std::string& path)
{
    const FileDescriptor directory(openLongPath(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!directory.valid()) {
        return;
    }
    // One small read is enough: the lock is taken before any entry is read.
    alignas(dirent64) std::array<char, 256> entries;
    [[maybe_unused]] const auto read = ::getdents64(directory.get(), entries.data(), entries.size());
}

} // namespace tervane::platform
