// SPDX-License-Identifier: MIT
#pragma once
// Twnd_rv_Main: the program's only working window, as widgets and bindings. It shows the change log as a
// list, a colour legend and an event counter, and carries the menus; what its handlers do is the
// presenter's, which owns the watch component DiskMon and the log. The window runs the creation sequence
// (branding record, platform check, first activation) and answers the presenter as its MainView.
// Main thread only.

#include "log/LogRow.h"
#include "present/MainPresenter.h"
#include "present/MainView.h"
#include "watch/Vasko_DiskMonitor.h"

#include <QMainWindow>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QFrame;
class QLabel;
class QMenu;
class QMenuBar;
class QModelIndex;
class QStatusBar;
class QStyleOptionViewItem;
class QTableView;

namespace tervane {

class FindBar;
class LogModel;

class Twnd_rv_Main : public QMainWindow, private MainView
{
    Q_OBJECT

public:
    /// Seams for what tests cannot provoke on a real machine.
    struct Hooks
    {
        /// Whether the platform can watch directories; by default, whether the kernel facility works.
        std::function<bool()> platformCheck;
        /// The stored directory; by default the platform's ("/" on Linux). Tests watch a scratch folder
        /// instead of crawling the whole file system for every window they make.
        std::string directory;
        /// The branding file read by loadBranding; by default the one beside the executable.
        std::string brandingFile;
        /// The folder browser: returns the chosen directory, or nothing when cancelled. By default a
        /// modal directory dialog; tests answer it here.
        std::function<std::optional<std::string>(QWidget* owner, const QString& title, const std::string& initial)>
            browseForFolder;
        /// The save dialog: returns the chosen path and the index of the chosen name filter, or nothing when
        /// cancelled. By default a modal file dialog; tests answer it here.
        std::function<std::optional<SaveFileAnswer>(QWidget* owner, const QString& title, const QStringList& filters)>
            saveFileName;
    };

    explicit Twnd_rv_Main(QWidget* parent = nullptr, Hooks hooks = {});
    ~Twnd_rv_Main() override;
    Twnd_rv_Main(const Twnd_rv_Main&) = delete;
    Twnd_rv_Main& operator=(const Twnd_rv_Main&) = delete;

    /// The one watch component; created with the window, destroyed with it.
    [[nodiscard]] TQuorvel_DiskMonitor* DiskMon() const { return &FPresenter->DiskMon(); }
    [[nodiscard]] LogModel* logModel() const { return FLog; }

    // Creation (runs once, at the end of the constructor).
    void FormCreate();
    void loadBranding();

    // The event log.
    void DiskMonChange(TQuorvel_DiskMonitor* Sender, TWatchAction Action, const std::string& FileName);

    // Live state.
    void ListAdvancedCustomDrawItem(QStyleOptionViewItem& option, const QModelIndex& Item) const;
    void ApplicationEventsIdle();
    void PopupMenuPopup();

    // Commands.
    void mmActiveClick(QObject* Sender);
    void mmSetdirectoryClick(QObject* Sender);
    void Clearlog1Click(QObject* Sender);
    void mmSaveLogClick(QObject* Sender);
    void cmProps(QObject* Sender);
    void cmOpenFolder(QObject* Sender);
    void cmCopy(QObject* Sender);
    void cmFind(QObject* Sender);
    void cmFindNext(QObject* Sender);
    void cmFindPrevious(QObject* Sender);
    void mmExitClick(QObject* Sender);
    void mmWSClick(QObject* Sender);
    void cmAction(QObject* Sender);
    void cmNotify(QObject* Sender);
    void HelpContent1Click(QObject* Sender);
    void HowTosTutorialVideos1Click(QObject* Sender);
    void HomePage1Click(QObject* Sender);
    void MoreFreeTools1Click(QObject* Sender);
    void CheckforUpdates1Click(QObject* Sender);
    void ContactTechnicalSupport1Click(QObject* Sender);
    void About1Click(QObject* Sender);

    // Form components, named as their objectName.
    QMenuBar* MainMenu = nullptr;
    QMenu* File1 = nullptr;
    QAction* mmActive = nullptr;
    QAction* N1 = nullptr;
    QAction* mmSetdirectory = nullptr;
    QAction* Clearlog1 = nullptr;
    QAction* mmSaveLog = nullptr;
    QAction* N3 = nullptr;
    QAction* mmProps = nullptr;
    QAction* N2 = nullptr;
    QAction* mmExit = nullptr;
    QMenu* Filter1 = nullptr;
    QAction* mmWS = nullptr;
    QAction* N4 = nullptr;
    QMenu* Actions1 = nullptr;
    QAction* Add1 = nullptr;
    QAction* Remove1 = nullptr;
    QAction* Modify1 = nullptr;
    QAction* RenameOld1 = nullptr;
    QAction* RenameNew1 = nullptr;
    QMenu* Notifications1 = nullptr;
    QAction* Filename1 = nullptr;
    QAction* Directoryname1 = nullptr;
    QAction* Attributes1 = nullptr;
    QAction* Size1 = nullptr;
    QAction* Lastwrite1 = nullptr;
    QAction* Lastaccess1 = nullptr;
    QAction* Creation1 = nullptr;
    QAction* Security1 = nullptr;
    QMenu* Help1 = nullptr;
    QAction* HelpContent1 = nullptr;
    QAction* HowTosTutorialVideos1 = nullptr;
    QAction* N5 = nullptr;
    QAction* HomePage1 = nullptr;
    QAction* MoreFreeTools1 = nullptr;
    QAction* N6 = nullptr;
    QAction* CheckforUpdates1 = nullptr;
    QAction* ContactTechnicalSupport1 = nullptr;
    QAction* N7 = nullptr;
    QAction* About1 = nullptr;
    QMenu* PopupMenu = nullptr;
    QAction* pmProps = nullptr;
    QAction* pmOpenFolder = nullptr;
    QAction* acCopy = nullptr;         ///< the list's Ctrl+C; in no menu
    QAction* acFind = nullptr;         ///< Ctrl+F: opens the find bar
    QAction* acFindNext = nullptr;     ///< F3
    QAction* acFindPrevious = nullptr; ///< Shift+F3
    FindBar* FFindBar = nullptr;
    QTableView* List = nullptr;
    QFrame* Panel1 = nullptr;
    QFrame* Panel2 = nullptr;
    QFrame* Panel3 = nullptr;
    QFrame* Panel4 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QStatusBar* sb = nullptr;
    QLabel* FStatusPanel = nullptr; ///< the status bar's one panel
    QLabel* FWatchHealth = nullptr; ///< healthSummary of the watch; hidden while the watch is off
    QLabel* FShowing = nullptr;     ///< "Showing N of M" while the list is narrowed

    /// The modal directory dialog used when no browser hook is installed.
    static std::optional<std::string> showFolderBrowser(QWidget* owner, const QString& title,
                                                        const std::string& initial);
    /// The modal save dialog used when no save hook is installed.
    static std::optional<SaveFileAnswer> showSaveDialog(QWidget* owner, const QString& title,
                                                        const QStringList& filters);

protected:
    void showEvent(QShowEvent* event) override;

private:
    using Handler = void (Twnd_rv_Main::*)(QObject*);
    /// `menu` is a menu, or a widget whose own shortcut the item is.
    QAction* addItem(QWidget* menu, const char* name, std::string_view caption, Handler handler, bool autoCheck = false,
                     bool checked = false, int tag = 0);
    QAction* addSeparator(QMenu* menu, const char* name);
    QMenu* addMenu(QWidget* parentMenu, const char* name, const char* caption);
    void createMenus();
    void createList();
    void createLegend();
    void createStatusBar();
    void createFindBar();
    /// Selects the next row the find bar's query matches, from the selected row on, and says whether
    /// there was one.
    void findRow(bool forward, bool inclusive);
    void narrowList();
    void searchFinished();
    void refreshShowing();
    /// Selects and shows a store row; false when the list does not show it.
    bool selectStoreRow(std::size_t storeIndex);

    // MainView: what the presenter asks of the toolkit.
    BoxResult showModalBox(const ModalBox& box) override;
    std::optional<std::string> browseForFolder(std::string_view title, std::string_view initial) override;
    std::optional<SaveFileAnswer> askSaveFileName(std::string_view title,
                                                  const std::vector<std::string>& filters) override;
    bool runInSlices(std::string_view text, const std::function<SliceProgress()>& slice) override;
    void showAboutBox() override;
    void showFileProperties(std::string_view path, std::string_view process) override;
    void closeWindow() override;
    void setCaption(std::string_view caption) override;
    void setEventCount(std::string_view text) override;
    void setWatchHealth(std::string_view text, bool troubled) override;
    void logRowAdded() override;
    void logAboutToBeCleared() override;
    void logCleared() override;
    void showProcessColumn(bool shown) override;
    [[nodiscard]] std::optional<std::size_t> selectedRow() const override;
    [[nodiscard]] std::vector<std::size_t> rowsToSave() const override;
    SliceProgress prepareRowsToSave() override;

    Hooks FHooks;
    std::unique_ptr<MainPresenter> FPresenter;
    LogModel* FLog = nullptr;
    bool FShownOnce = false;
    // The sequence number (0 is the oldest row) of the row to select again once narrowing has found it.
    std::optional<std::size_t> FReselect;
};

} // namespace tervane
