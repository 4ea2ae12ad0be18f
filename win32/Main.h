// SPDX-License-Identifier: MIT
#pragma once
// Twnd_rv_Main: the program's only working window on the platform's own controls: the menu bar and the
// list's context menu, the log list in report view, the colour legend and the status bar. What its handlers
// do is the presenter's, which owns the watch component DiskMon and the log; the window runs the creation
// sequence (branding record, platform check, first activation) and answers the presenter as its MainView.
// Main thread only.

#include "present/MainPresenter.h"
#include "present/MainView.h"
#include "watch/Vasko_DiskMonitor.h"
#include "win32/Handles.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tervane {

class Twnd_rv_Main : private MainView
{
public:
    /// Seams for what an end-to-end run cannot provoke on a real machine.
    struct Hooks
    {
        /// Whether the platform can watch directories; by default, whether the kernel facility works.
        std::function<bool()> platformCheck;
        /// The stored directory; by default the platform's ("c:\" on Windows).
        std::string directory;
        /// The branding file read by loadBranding; by default the one beside the executable.
        std::string brandingFile;
    };

    /// Creates the window and its children and runs FormCreate; the window is not shown yet.
    explicit Twnd_rv_Main(Hooks hooks = {});
    ~Twnd_rv_Main() override;
    Twnd_rv_Main(const Twnd_rv_Main&) = delete;
    Twnd_rv_Main& operator=(const Twnd_rv_Main&) = delete;

    /// Shows the window with the show command the process was started with and runs the message loop
    /// until the window closes or the application is asked to quit; returns the exit code.
    int run(int showCommand);

    [[nodiscard]] HWND handle() const { return FHandle; }
    [[nodiscard]] TQuorvel_DiskMonitor* DiskMon() const { return &FPresenter->DiskMon(); }

    // Creation (runs once, inside the window's creation).
    void FormCreate();
    void loadBranding();

    // The event log.
    void DiskMonChange(TQuorvel_DiskMonitor* Sender, TWatchAction Action, const std::string& FileName);

    // Live state.
    void ListAdvancedCustomDrawItem(tagNMLVCUSTOMDRAW& draw) const;
    void ApplicationEventsIdle();
    void PopupMenuPopup();

    // Commands: each reads what only the toolkit knows (a check mark, a tag) and hands on to the presenter.
    using Handler = void (Twnd_rv_Main::*)(unsigned Sender);
    void mmActiveClick(unsigned Sender);
    void mmSetdirectoryClick(unsigned Sender);
    void Clearlog1Click(unsigned Sender);
    void mmSaveLogClick(unsigned Sender);
    void cmProps(unsigned Sender);
    void cmOpenFolder(unsigned Sender);
    void cmCopy(unsigned Sender);
    void mmExitClick(unsigned Sender);
    void mmWSClick(unsigned Sender);
    void cmAction(unsigned Sender);
    void cmNotify(unsigned Sender);
    void HelpContent1Click(unsigned Sender);
    void HowTosTutorialVideos1Click(unsigned Sender);
    void HomePage1Click(unsigned Sender);
    void MoreFreeTools1Click(unsigned Sender);
    void CheckforUpdates1Click(unsigned Sender);
    void ContactTechnicalSupport1Click(unsigned Sender);
    void About1Click(unsigned Sender);

    // Form components.
    HMENU MainMenu = nullptr;
    HMENU File1 = nullptr;
    HMENU Filter1 = nullptr;
    HMENU Actions1 = nullptr;
    HMENU Notifications1 = nullptr;
    HMENU Help1 = nullptr;
    HMENU PopupMenu = nullptr;
    HWND List = nullptr;
    HWND Panel1 = nullptr;
    HWND Panel2 = nullptr;
    HWND Panel3 = nullptr;
    HWND Panel4 = nullptr;
    HWND Label1 = nullptr;
    HWND Label2 = nullptr;
    HWND Label3 = nullptr;
    HWND sb = nullptr;

private:
    /// One menu item: where it is, whether a click toggles its check mark first, its tag, its handler.
    struct MenuItem
    {
        HMENU menu;
        bool autoCheck;
        int tag;
        Handler handler;
    };

    friend struct MainWindowProc;
    std::intptr_t handleMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam);
    std::intptr_t handleNotify(const void* header);
    void createChildren();
    void createMenus();
    void createList();
    void createLegend();
    void createStatusBar();
    void layoutChildren();
    void runCommand(unsigned id);
    void showPopupMenu(std::intptr_t position);
    [[nodiscard]] bool isChecked(unsigned id) const;
    /// Sets the watch's health or a save's progress, whichever `note` is; the status bar shows the progress
    /// while there is one, else the health, in a panel beside the count.
    void setStatusNote(std::string& note, std::string_view text);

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
    /// Windows never names the process behind a change: the list keeps its seven columns.
    void showProcessColumn(bool /*shown*/) override {}
    [[nodiscard]] std::optional<std::size_t> selectedRow() const override;
    [[nodiscard]] std::vector<std::size_t> rowsToSave() const override;

    Hooks FHooks;
    std::unique_ptr<MainPresenter> FPresenter;
    HWND FHandle = nullptr;
    HFONT FFont = nullptr;
    HACCEL FAccelerators = nullptr;
    std::map<unsigned, MenuItem> FItems;
    std::string FHealth;
    std::string FProgress;
    std::string FCellText; // the text a list cell lends the control until it asks again
};

} // namespace tervane
