// SPDX-License-Identifier: MIT
#pragma once
// MainPresenter: everything the main window does that is not drawing, for whichever toolkit draws it. It
// owns the watch component DiskMon and the log, runs every command (the stop-change-restart sequence and
// its error handling included), makes the caption, the event count and the health line, and decides what
// the idle refresh shows; the window draws, forwards its handlers here and answers through MainView.
// Main thread only.

#include "log/LogStore.h"
#include "present/HelpLinks.h"
#include "present/LogSave.h"
#include "present/MainView.h"
#include "watch/Vasko_DiskMonitor.h"

#include <optional>
#include <string>
#include <string_view>

namespace tervane {

class MainPresenter
{
public:
    /// What the idle refresh sets: "Active" checked, "Entry properties..." enabled, "Watch Subtree" checked.
    struct IdleState
    {
        bool active = false;
        bool entryProperties = false;
        bool watchSubtree = false;
        bool operator==(const IdleState&) const = default;
    };

    /// Gives DiskMon its stored settings: inactive, on `directory`, subtree, every notification kind and
    /// every action. OnChange is the window's to bind: its own named handler passes each change to
    /// logChange. `title` is the application title.
    MainPresenter(MainView& view, std::string_view title, std::string_view directory);
    MainPresenter(const MainPresenter&) = delete;
    MainPresenter& operator=(const MainPresenter&) = delete;
    ~MainPresenter() = default;

    [[nodiscard]] TQuorvel_DiskMonitor& DiskMon() { return m_diskMon; }
    [[nodiscard]] const TQuorvel_DiskMonitor& DiskMon() const { return m_diskMon; }
    /// The log, newest row first; the view shows it.
    [[nodiscard]] const LogStore& log() const { return m_log; }

    /// The creation's first activation: switches the watch on and names the directory in the caption.
    /// Unguarded: a failure here is the creation's, reported by the window.
    void start();

    /// One change event of DiskMon becomes the newest log row, and the event count follows. `process` made it,
    /// as DiskMon's changeProcess() tells it; the first row that names a process shows the Process column.
    void logChange(TWatchAction action, std::string_view fileName, const platform::ChangeProcess& process = {});

    /// "%s - [%s]": the application title and the watched directory.
    [[nodiscard]] std::string caption() const;
    /// "Event count: %d" with the number of rows in the log.
    [[nodiscard]] std::string eventCountText() const;
    /// "Showing %d of %d": how many rows a narrowed list shows, of all the rows in the log.
    [[nodiscard]] std::string showingText(std::size_t shown) const;
    /// A row is selected and its entry kind is not Removed.
    [[nodiscard]] bool entryPropertiesAvailable() const;
    [[nodiscard]] IdleState idleState() const;
    /// Whether the Process column shows: once a row in the log names a process (a watch that cannot tell
    /// leaves it hidden, and the list as it always was).
    [[nodiscard]] bool processColumnShown() const { return m_processShown; }
    /// The selected row's cells as the list shows them, in column order and separated by tabs (a tab
    /// in a cell is shown escaped, so it cannot pose as a separator); nothing when no row is selected.
    [[nodiscard]] std::optional<std::string> selectedRowText() const;
    /// A row is selected and the folder it was logged in is a folder now.
    [[nodiscard]] bool containingFolderAvailable() const;

    // The commands. Only switching the watch on is guarded (an Exception is shown and leaves the watch
    // off); anything else that throws travels on to the window, which reports it as a handler error.
    void toggleActive();
    void setDirectory();
    /// `subtree`, `included`: the sender item's check mark, already toggled by its click.
    void setWatchSubtree(bool subtree);
    void setAction(TWatchAction action, bool included);
    void setNotification(TWatchFilter filter, bool included);
    /// Refused while a save runs: the save reads the rows where they lie.
    void clearLog();
    /// Asks for a file and writes the view's rowsToSave() to it, newest first, in slices under a progress
    /// indication. A failure is shown with its reason and leaves whatever had the chosen name as it was.
    void saveLog();
    void showEntryProperties();
    /// Hands the selected row's folder to the desktop, as links are; nothing when it is not available.
    void openContainingFolder();
    void exit();
    void openHelp(HelpLink link);
    void showAbout();

private:
    /// Shows the health of the watch in words when they changed: on each fact and after each change of
    /// Active.
    void refreshWatchHealth();

    template <typename Change> void restartWith(Change&& change);
    void guardedSetActive(bool value);
    void saveRows(const SaveTarget& target);

    MainView& m_view;
    std::string m_title;
    LogStore m_log;
    std::string m_watchHealth;
    bool m_saving = false;
    bool m_processShown = false;
    // Last, so it goes first: once it is destroyed no change or hand-off can reach the members above.
    TQuorvel_DiskMonitor m_diskMon{nullptr};
};

} // namespace tervane
