// SPDX-License-Identifier: MIT
#pragma once
// MainView: what the main window's presenter needs from a toolkit, and nothing more. The Qt window
// implements it, tests implement it with recorded answers. Called on the main thread only.
//
// The modal calls run a nested event loop in a real window, so hand-offs keep being served (and
// change events keep arriving at the presenter) while they are open.

#include "present/ModalBox.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tervane {

/// The save dialog's answer: the path and the index of the name filter chosen.
struct SaveFileAnswer
{
    std::string path;
    std::size_t filter = 0;
};

/// How far work done in slices has come, after each slice.
struct SliceProgress
{
    std::size_t done = 0;
    std::size_t total = 0;
    bool finished = false;
};

class MainView
{
public:
    MainView() = default;
    virtual ~MainView() = default;
    MainView(const MainView&) = delete;
    MainView& operator=(const MainView&) = delete;

    // Asked of the user; each blocks until answered.
    virtual BoxResult showModalBox(const ModalBox& box) = 0;
    /// The folder browser opened on `initial` (nothing preselected when it is not an existing directory);
    /// the chosen directory, or nothing when cancelled.
    virtual std::optional<std::string> browseForFolder(std::string_view title, std::string_view initial) = 0;
    /// The save dialog, offering `filters` (the first preselected) and confirming before a file is replaced;
    /// nothing when cancelled.
    virtual std::optional<SaveFileAnswer> askSaveFileName(std::string_view title,
                                                          const std::vector<std::string>& filters) = 0;
    /// Calls `slice` (a few milliseconds of work each time) from the event loop until it reports finished
    /// or the user cancels, showing `text` and how far the work has come; meanwhile the window takes no
    /// commands, but changes keep arriving and it repaints. True when finished, false when cancelled.
    virtual bool runInSlices(std::string_view text, const std::function<SliceProgress()>& slice) = 0;
    virtual void showAboutBox() = 0;
    /// The property sheet of `path`; whether it opens is the toolkit's business and its own to report.
    /// `process` is the row's Process cell, for a sheet of the window's own that can show it.
    virtual void showFileProperties(std::string_view path, std::string_view process) = 0;
    virtual void closeWindow() = 0;

    // What the window shows of the presenter's state.
    virtual void setCaption(std::string_view caption) = 0;
    virtual void setEventCount(std::string_view text) = 0;
    /// How far the watch has come, why it is not watching, or what it lost; `troubled` when something is
    /// missed, which the window shows as a warning and otherwise as a plain note.
    virtual void setWatchHealth(std::string_view text, bool troubled) = 0;

    // The log lives in the presenter; the view shows it, newest row first.
    virtual void logRowAdded() = 0;         ///< a newest row was appended
    virtual void logAboutToBeCleared() = 0; ///< the log still holds its rows
    virtual void logCleared() = 0;          ///< the log is empty now
    /// Whether the Process column is shown; hidden at first.
    virtual void showProcessColumn(bool shown) = 0;

    /// The selected row as a log index (0 is the newest row), or nothing.
    [[nodiscard]] virtual std::optional<std::size_t> selectedRow() const = 0;
    /// The rows File > Save log as... writes, as ascending sequence numbers (0 is the oldest row in the log).
    [[nodiscard]] virtual std::vector<std::size_t> rowsToSave() const = 0;
    /// A few milliseconds' more work towards rowsToSave(), where the view finds its rows over time (a
    /// narrowed list still searching older rows); the save runs it in slices until it reports finished.
    virtual SliceProgress prepareRowsToSave() { return {.finished = true}; }
};

} // namespace tervane
