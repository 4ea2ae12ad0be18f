// SPDX-License-Identifier: MIT
#include "present/MainPresenter.h"

#include "base/Exception.h"
#include "base/UtilFuncs.h"
#include "base/VisibleText.h"
#include "log/LogRow.h"
#include "platform/Platform.h"
#include "present/FormatText.h"
#include "present/LogSave.h"
#include "watch/WatchHealth.h"

namespace tervane {

namespace {

constexpr std::string_view kCaptionFormat = "%s - [%s]";
constexpr std::string_view kEventCountFormat = "Event count: %d";
constexpr std::string_view kShowingFormat = "Showing %d of %d";
constexpr std::string_view kBrowseTitle = "Select directory to watch";
constexpr std::string_view kSaveTitle = "Save log as";
constexpr std::string_view kSaveProgressText = "Saving the log...";

ModalBox errorBox(std::string_view message)
{
    return {"Error", std::string(message), BoxIcon::Stop, BoxButtons::Ok};
}

ModalBox clearLogQuestion()
{
    return {"Confirm", "Clear log?", BoxIcon::Question, BoxButtons::YesNo};
}

} // namespace

MainPresenter::MainPresenter(MainView& view, std::string_view title, std::string_view directory)
    : m_view(view), m_title(title)
{
    m_diskMon.SetName("DiskMon");
    // The stored settings, in published order: Active first and false, so applying them opens nothing.
    m_diskMon.SetActive(false);
    m_diskMon.SetDirectory(directory);
    m_diskMon.SetWatchSubtree(true);
    m_diskMon.SetWatchFilter(TWatchFilterSet::all());
    m_diskMon.SetWatchAction(TWatchActionSet::all());
    // The facts arrive as they happen, a stall from inside SetActive(true) included; nobody polls.
    m_diskMon.SetOnHealth([this](TQuorvel_DiskMonitor*, const HealthFact&) { refreshWatchHealth(); });
}

void MainPresenter::start()
{
    m_diskMon.SetActive(true);
    m_view.setCaption(caption());
    refreshWatchHealth();
}

void MainPresenter::logChange(TWatchAction action, std::string_view fileName, const platform::ChangeProcess& process)
{
    m_log.append(makeLogRow(m_diskMon.Directory(), action, fileName, process));
    if (process.id != 0 && !m_processShown) {
        m_processShown = true;
        m_view.showProcessColumn(true);
    }
    m_view.logRowAdded();
    m_view.setEventCount(eventCountText());
}

std::string MainPresenter::caption() const
{
    return formatText(kCaptionFormat, {m_title, m_diskMon.Directory()});
}

std::string MainPresenter::eventCountText() const
{
    return formatText(kEventCountFormat, {static_cast<long long>(m_log.size())});
}

std::string MainPresenter::showingText(std::size_t shown) const
{
    return formatText(kShowingFormat, {static_cast<long long>(shown), static_cast<long long>(m_log.size())});
}

bool MainPresenter::entryPropertiesAvailable() const
{
    const auto row = m_view.selectedRow();
    return row && *row < m_log.size() && m_log.kind(*row) != EntryKind::Removed;
}

std::optional<std::string> MainPresenter::selectedRowText() const
{
    const auto row = m_view.selectedRow();
    if (!row || *row >= m_log.size()) {
        return std::nullopt;
    }
    std::string text;
    const int columns = m_processShown ? kLogColumnCount : static_cast<int>(LogColumn::Process);
    for (int c = 0; c < columns; ++c) {
        if (c != 0) {
            text += '\t';
        }
        appendVisibleText(text, m_log.cell(*row, static_cast<LogColumn>(c)));
    }
    return text;
}

bool MainPresenter::containingFolderAvailable() const
{
    const auto row = m_view.selectedRow();
    if (!row || *row >= m_log.size()) {
        return false;
    }
    // Asked at each popup: the folder may have gone, or come back, since the row was made.
    const platform::DWORD attributes = platform::GetFileAttributesA(m_log.cell(*row, LogColumn::Location));
    return attributes != platform::INVALID_FILE_ATTRIBUTES && (attributes & platform::FILE_ATTRIBUTE_DIRECTORY) != 0;
}

MainPresenter::IdleState MainPresenter::idleState() const
{
    // Runs at every idle: three reads and a look at the selection, nothing more.
    return {m_diskMon.Active(), entryPropertiesAvailable(), m_diskMon.WatchSubtree()};
}

void MainPresenter::guardedSetActive(bool value)
{
    try {
        m_diskMon.SetActive(value);
    } catch (const Exception& e) {
        m_view.showModalBox(errorBox(e.what()));
        m_diskMon.SetActive(false);
    }
    // A change of Active empties Health() without a fact: whoever changed it says so.
    refreshWatchHealth();
}

// Stop, change, restart: no setting is ever written while the component is active. Only the restart is
// guarded; a failure to stop or to write leaves the watch stopped and travels on.
template <typename Change> void MainPresenter::restartWith(Change&& change)
{
    const bool wasActive = m_diskMon.Active();
    m_diskMon.SetActive(false);
    change();
    guardedSetActive(wasActive);
}

void MainPresenter::toggleActive()
{
    guardedSetActive(!m_diskMon.Active());
}

void MainPresenter::setDirectory()
{
    // Remembered before the browser opens; the old directory stays watched while it is open.
    const bool wasActive = m_diskMon.Active();
    const std::string initial = m_diskMon.Directory();
    const auto chosen = m_view.browseForFolder(kBrowseTitle, initial);
    if (!chosen) {
        return;
    }
    m_diskMon.SetActive(false);
    m_diskMon.SetDirectory(*chosen);
    // Before the restart, so the caption names the new directory whether or not it starts.
    m_view.setCaption(caption());
    guardedSetActive(wasActive);
}

void MainPresenter::setWatchSubtree(bool subtree)
{
    restartWith([&] { m_diskMon.SetWatchSubtree(subtree); });
}

void MainPresenter::setAction(TWatchAction action, bool included)
{
    // From the component's set and the one element: the other items' marks are not read.
    const TWatchActionSet current = m_diskMon.WatchAction();
    const TWatchActionSet next = included ? current.with(action) : current.without(action);
    restartWith([&] { m_diskMon.SetWatchAction(next); });
}

void MainPresenter::setNotification(TWatchFilter filter, bool included)
{
    const TWatchFilterSet current = m_diskMon.WatchFilter();
    const TWatchFilterSet next = included ? current.with(filter) : current.without(filter);
    restartWith([&] { m_diskMon.SetWatchFilter(next); });
}

void MainPresenter::clearLog()
{
    if (m_saving) {
        return;
    }
    // Rows keep arriving while the question is open; a Yes removes them with the rest.
    if (m_view.showModalBox(clearLogQuestion()) != BoxResult::Yes) {
        return;
    }
    m_view.logAboutToBeCleared();
    m_log.clear();
    m_view.logCleared();
    if (m_processShown) {
        m_processShown = false;
        m_view.showProcessColumn(false);
    }
    m_view.setEventCount(eventCountText());
}

void MainPresenter::saveLog()
{
    // The window takes no commands while a save runs; this holds for any window.
    if (m_saving) {
        return;
    }
    std::vector<std::string> filters;
    filters.reserve(kSaveFilters.size());
    for (const SaveFilter& f : kSaveFilters) {
        filters.emplace_back(f.filter);
    }
    const std::optional<SaveFileAnswer> answer = m_view.askSaveFileName(kSaveTitle, filters);
    if (!answer) {
        return;
    }
    const SaveTarget target = saveTargetFor(answer->path, answer->filter);
    m_saving = true;
    try {
        saveRows(target);
    } catch (...) {
        m_saving = false;
        throw;
    }
    m_saving = false;
}

void MainPresenter::saveRows(const SaveTarget& target)
{
    // Finding the rows may take a while in a long narrowed log: it runs under the progress too, so the
    // window keeps taking changes and the user may cancel.
    if (!m_view.runInSlices(kSaveProgressText, [this] { return m_view.prepareRowsToSave(); })) {
        return;
    }
    LogSaveJob job(m_log, m_view.rowsToSave(), target);
    if (!job.open()) {
        m_view.showModalBox(errorBox(saveErrorText(target.path, job.error())));
        return;
    }
    const bool finished = m_view.runInSlices(kSaveProgressText, [&job] { return job.runSlice(); });
    // Cancelled: the job's file goes with it, and the chosen name keeps what it had.
    if (finished && !job.commit()) {
        m_view.showModalBox(errorBox(saveErrorText(target.path, job.error())));
    }
}

void MainPresenter::showEntryProperties()
{
    // A double click reaches here with no menu state in between: this test is the only guard.
    if (!entryPropertiesAvailable()) {
        return;
    }
    const std::size_t row = *m_view.selectedRow();
    std::string path(m_log.cell(row, LogColumn::Location));
    path += m_log.cell(row, LogColumn::Name);
    // A copy: the sheet may run a loop in which the log is cleared.
    const std::string process(m_log.cell(row, LogColumn::Process));
    m_view.showFileProperties(path, process);
}

void MainPresenter::openContainingFolder()
{
    if (!containingFolderAvailable()) {
        return;
    }
    // A copy: the opener may run a loop in which the log is cleared.
    const std::string folder(m_log.cell(*m_view.selectedRow(), LogColumn::Location));
    OpenLink(folder);
}

void MainPresenter::exit()
{
    m_view.closeWindow();
}

void MainPresenter::openHelp(HelpLink link)
{
    openHelpLink(link);
}

void MainPresenter::showAbout()
{
    m_view.showAboutBox();
}

void MainPresenter::refreshWatchHealth()
{
    const WatchHealth& health = m_diskMon.Health();
    std::string text = healthSummary(health);
    if (text != m_watchHealth) {
        m_watchHealth = std::move(text);
        m_view.setWatchHealth(m_watchHealth, health.troubled());
    }
}

} // namespace tervane
