// SPDX-License-Identifier: MIT
#pragma once
// The command identifiers of the native window's menu items, as WM_COMMAND carries them. Shared with the
// end-to-end probe, which runs commands the way a click on the item does. Constants; any thread.

namespace tervane::win32 {

enum CommandId : unsigned
{
    kCmdActive = 100,
    kCmdSetDirectory,
    kCmdClearLog,
    kCmdSaveLog,
    kCmdProps,
    kCmdExit,
    kCmdWatchSubtree,
    kCmdActionFirst = 200, ///< plus the TWatchAction ordinal
    kCmdNotifyFirst = 300, ///< plus the TWatchFilter ordinal
    kCmdHelpContent = 400,
    kCmdHowTos,
    kCmdHomePage,
    kCmdMoreFreeTools,
    kCmdCheckForUpdates,
    kCmdSupport,
    kCmdAbout,
    kCmdPopupProps = 500,
    kCmdPopupOpenFolder,
    kCmdCopy,
};

/// The window classes the probe looks for.
inline constexpr const char* kMainWindowClass = "Twnd_rv_Main";
inline constexpr const char* kAboutWindowClass = "TFormAbout";

/// Child control identifiers.
enum ControlId : int
{
    kIdList = 10,
    kIdStatusBar = 11,
    kIdLegend = 12,
};

} // namespace tervane::win32
