// SPDX-License-Identifier: MIT
// Twnd_rv_Main's part in File > Save log as...: the save dialog, the progress dialog that drives the
// presenter's save a slice at a time from the event loop, and the choice of rows. The save itself is the
// presenter's.
#include "ui/LogModel.h"
#include "ui/Main.h"
#include "ui/Text.h"

#include <QEventLoop>
#include <QFileDialog>
#include <QMetaObject>
#include <QProgressDialog>
#include <QRegularExpression>

#include <algorithm>
#include <numeric>

namespace tervane {

namespace {

// The progress bar's range: fine enough for a million rows, small enough for an int.
constexpr int kProgressSteps = 1000;

// "csv" of "CSV (*.csv)".
QString extensionOfFilter(const QString& filter)
{
    static const QRegularExpression pattern(QStringLiteral(R"(\*\.(\w+))"));
    return pattern.match(filter).captured(1);
}

} // namespace

void Twnd_rv_Main::mmSaveLogClick(QObject* /*Sender*/)
{
    FPresenter->saveLog();
}

std::optional<SaveFileAnswer> Twnd_rv_Main::showSaveDialog(QWidget* owner, const QString& title,
                                                           const QStringList& filters)
{
    QFileDialog dialog(owner, title);
    dialog.setObjectName(QStringLiteral("SaveLogDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // As for the folder browser: Qt's own dialog runs a nested event loop of ours, so rows keep arriving.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setNameFilters(filters);
    // The dialog adds the chosen filter's extension to a bare name itself, so that it asks before
    // replacing the file that name will really be.
    dialog.setDefaultSuffix(extensionOfFilter(filters.value(0)));
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                     [&dialog](const QString& filter) { dialog.setDefaultSuffix(extensionOfFilter(filter)); });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    const qsizetype filter = filters.indexOf(dialog.selectedNameFilter());
    return SaveFileAnswer{fromQt(dialog.selectedFiles().constFirst()),
                          filter < 0 ? 0 : static_cast<std::size_t>(filter)};
}

std::optional<SaveFileAnswer> Twnd_rv_Main::askSaveFileName(std::string_view title,
                                                            const std::vector<std::string>& filters)
{
    QStringList offered;
    for (const std::string& filter : filters) {
        offered << toQt(filter);
    }
    return FHooks.saveFileName(this, toQt(title), offered);
}

bool Twnd_rv_Main::runInSlices(std::string_view text, const std::function<SliceProgress()>& slice)
{
    // Work that ends within its first slice shows no dialog at all.
    SliceProgress progress = slice();
    if (progress.finished) {
        return true;
    }
    // Window-modal: no command (Clear log above all) runs under the work, while hand-offs, repaints and the
    // rest of the desktop carry on.
    QProgressDialog dialog(toQt(text), QStringLiteral("Cancel"), 0, kProgressSteps, this);
    dialog.setObjectName(QStringLiteral("SaveProgress"));
    dialog.setWindowModality(Qt::WindowModal);
    dialog.setMinimumDuration(0);
    dialog.setAutoClose(false);
    dialog.setAutoReset(false);
    const auto show = [&dialog](const SliceProgress& p) {
        dialog.setValue(p.total == 0 ? kProgressSteps
                                     : static_cast<int>(static_cast<double>(p.done) / static_cast<double>(p.total) *
                                                        kProgressSteps));
    };

    QEventLoop loop;
    bool finished = false;
    // Each slice is posted behind whatever the loop already holds (input, repaints, hand-offs), so the
    // window gets a turn between any two slices without a timer.
    std::function<void()> next = [&] {
        if (dialog.wasCanceled()) {
            loop.quit();
            return;
        }
        progress = slice();
        if (progress.finished) {
            finished = true;
            loop.quit();
            return;
        }
        show(progress);
        QMetaObject::invokeMethod(&dialog, next, Qt::QueuedConnection);
    };
    connect(&dialog, &QProgressDialog::canceled, &loop, &QEventLoop::quit);
    dialog.show();
    show(progress);
    QMetaObject::invokeMethod(&dialog, next, Qt::QueuedConnection);
    loop.exec();
    return finished;
}

SliceProgress Twnd_rv_Main::prepareRowsToSave()
{
    FLog->searchSlice();
    const std::size_t total = FLog->totalRows();
    return {.done = total - std::min(FLog->unsearchedRows(), total), .total = total, .finished = !FLog->searching()};
}

std::vector<std::size_t> Twnd_rv_Main::rowsToSave() const
{
    const std::size_t total = FPresenter->log().size();
    if (!FLog->narrowed()) {
        // Every row of the log, oldest first.
        std::vector<std::size_t> rows(total);
        std::iota(rows.begin(), rows.end(), std::size_t{0});
        return rows;
    }
    // The rows the narrowed list shows, every match found (prepareRowsToSave() went through the older
    // rows): the save is of what the user asked to see.
    FLog->finishSearch();
    std::vector<std::size_t> rows;
    rows.reserve(static_cast<std::size_t>(FLog->rowCount()));
    for (int row = FLog->rowCount() - 1; row >= 0; --row) {
        rows.push_back(total - 1 - FLog->storeRow(row));
    }
    return rows;
}

} // namespace tervane
