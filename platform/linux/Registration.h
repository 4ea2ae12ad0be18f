// SPDX-License-Identifier: MIT
#pragma once
// What the change translator and the watch registrar say to each other: which directory to watch and
// list, and what came of it. Plain data; any thread.

#include <cstdint>
#include <string>
#include <vector>

namespace tervane::platform {

/// A directory the translator wants watched and listed.
struct RegistrationRequest
{
    int parentWd = -1;      ///< -1 for the root, whose watch already exists: it is only listed
    std::string parentPath; ///< relative to the root, "" for the root itself
    std::string name;       ///< the directory's name in its parent; "" for the root
};

/// One entry of a directory listing.
struct ListedEntry
{
    std::string name;
    bool isDirectory = false; ///< a real directory; a symbolic link to one is not
};

enum class RegistrationOutcome : std::uint8_t
{
    Registered,      ///< watched (the root: opened) and listed
    Unavailable,     ///< removed meanwhile or a symbolic link: nothing to watch
    Unreadable,      ///< there, but we may not read it (`error` says why): changes there are not seen
    OtherFileSystem, ///< a mount point inside the tree; a watch stays on its own file system
    WatchLimit,      ///< the kernel refused another watch (fs.inotify.max_user_watches)
};

struct RegistrationResult
{
    RegistrationOutcome outcome = RegistrationOutcome::Unavailable;
    int wd = -1;   ///< the new watch; unused for the root
    int error = 0; ///< errno, for an Unreadable directory
    std::vector<ListedEntry> entries;
    /// The watch leaves reads out until the subfolders are listed (see WatchRegistrar): its owner widens it
    /// unless a later result names it in `widened`.
    bool quiet = false;
    std::vector<int> widened; ///< quiet watches of other folders that this registration widened
    /// Watches a widening made anew because the folder's own was gone meanwhile: the owner removes those it
    /// does not know.
    std::vector<int> strays;
};

} // namespace tervane::platform
