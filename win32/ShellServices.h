// SPDX-License-Identifier: MIT
#pragma once
// The shell's side of the native window: links and property sheets through the shell, the folder browser,
// the save dialog, the clipboard, and the busy cursor of the core's busy section. Main thread only, on a
// thread where COM is initialised.

#include "present/MainView.h"
#include "win32/Handles.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tervane {

/// Installs the wait cursor and the shell's link opener into the core's busy section and OpenLink.
void installShellServices();

/// The shell's folder browser, owned by the hidden application window, with `initial` preselected when it
/// names an existing directory; every other top-level window of the application is disabled meanwhile.
/// The chosen folder's path, or nothing when cancelled or when the shell allocator is unavailable.
std::optional<std::string> runFolderBrowser(std::string_view title, std::string_view initial);

/// The save dialog, offering `filters` ("Text (*.csv)" style, the first preselected) and asking before a
/// file is replaced; nothing when cancelled.
std::optional<SaveFileAnswer> runSaveDialog(HWND owner, std::string_view title,
                                            const std::vector<std::string>& filters);

/// Opens the shell's property sheet of `fileName`; false when the shell could not.
bool ShowFileProperties(HWND owner, std::string_view fileName);

/// Puts `text` on the clipboard as plain text.
void copyTextToClipboard(HWND owner, std::string_view text);

} // namespace tervane
