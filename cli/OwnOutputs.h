// SPDX-License-Identifier: MIT
#pragma once
// The companion's own output files inside the watched tree, so that the changes its own writes make are not
// reported: each line written into the tree would otherwise be a change that makes the next line. A file is
// known by its identity (volume and file index), not by its name, so a rename does not lose it. Main thread.

#include "platform/Platform.h"
#include "watch/WatchTypes.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tervane::cli {

class OwnOutputs
{
public:
    /// `outputs` are open handles, looked at once, now; those that are not regular files on the watched
    /// directory's file system can never be changed inside the tree and are left out.
    OwnOutputs(std::string_view directory, const std::vector<platform::HANDLE>& outputs);

    /// True when none of the outputs can show up in the tree: then no change needs a look-up.
    [[nodiscard]] bool empty() const { return m_files.empty(); }

    /// Whether a change, passed in the order the changes come, is one of the outputs changing. Looks the
    /// entry up (once) unless the name alone decides.
    bool isOwnChange(TWatchAction action, std::string_view fileName);

private:
    struct OwnFile
    {
        platform::HANDLE handle = 0;
        platform::DWORD volume = 0;
        std::uint64_t index = 0;
        std::string lastName; ///< the name the file's latest change came under; empty until one came
    };

    [[nodiscard]] bool detached(const OwnFile& file) const;

    std::string m_directory; ///< ends in the path delimiter
    std::vector<OwnFile> m_files;
    std::optional<std::size_t> m_renamedAway; ///< the file whose Rename (Old) came last, until its Rename (New)
};

} // namespace tervane::cli
