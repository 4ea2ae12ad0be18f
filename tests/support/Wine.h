// SPDX-License-Identifier: MIT
#pragma once
// Wine's ReadDirectoryChangesW is built on inotify and has faults real Windows does not. A test that meets one
// skips under Wine, naming the fault, and runs everywhere else: never loosened for every system.
// Tests that include this link the platform layer's internals.

#ifdef _WIN32
#include "platform/win32/Wine.h"
#endif

namespace tervane::test {

// Wine 8.0's faults, as the tests that meet them name them.
inline constexpr const char* kWineSkipsFoldersPresentAtStart =
    "Wine does not watch below folders that exist when the watch starts";
inline constexpr const char* kWineMissesFilesInNewFolders = "Wine often misses files made right after their folder";
inline constexpr const char* kWineIgnoresInsideOfFoldersMovedIn =
    "Wine reports a folder moved in, never what is inside it";
inline constexpr const char* kWineKeepsOldNamesBelowRenamedFolders =
    "Wine reports changes below a renamed folder under its old name";
inline constexpr const char* kWineNeverEndsARemovedWatch =
    "Wine never completes the read of a watched directory that is removed (Windows completes it with an error)";

inline bool underWine()
{
#ifdef _WIN32
    return platform::runningUnderWine();
#else
    return false;
#endif
}

} // namespace tervane::test
