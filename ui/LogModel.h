// SPDX-License-Identifier: MIT
#pragma once
// The event log as a Qt table model over the presenter's LogStore, newest row first. Rows are in the store
// at once but shown to views in batches on a short timer, so a burst of changes costs one repaint, not
// one per row. Narrowed, it shows only the rows matching a query; in a long log they are found a slice at a
// time between other events, so new rows and input are never held up by the search. Main thread only.

#include "log/LogRow.h"
#include "log/LogStore.h"
#include "log/NarrowedRows.h"
#include "log/RowQuery.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QTimer>

#include <cstddef>
#include <optional>

namespace tervane {

class LogModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    /// The row's EntryKind as an int.
    static constexpr int kKindRole = Qt::UserRole + 1;
    /// How long added rows may wait before views hear of them.
    static constexpr int kFlushDelayMs = 20;
    /// Rows searched per turn of the event loop while narrowing: a few milliseconds' work.
    static constexpr std::size_t kSearchSlice = 50'000;

    /// Shows `store`, which must outlive the model and grow only as the model is told below.
    explicit LogModel(const LogStore& store, QObject* parent = nullptr);

    /// Rows views have been told about; rows added since the last flush are not counted yet.
    [[nodiscard]] int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    [[nodiscard]] int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation,
                                      int role = Qt::DisplayRole) const override;

    /// The store has one more newest row; views see it at the next flush.
    void rowAppended();
    /// Every row stored, announced or not.
    [[nodiscard]] std::size_t totalRows() const { return m_store.size(); }
    /// Announces all rows added since the last flush to the views now.
    void flush();
    /// Adds the Process column, last, or takes it away again. Without it views (screen readers included) see
    /// the list as a watch that cannot tell who made a change would show it.
    void showProcessColumn(bool shown);
    /// Around emptying the store: before it, while it still holds its rows, and after it.
    void beginClear();
    void endClear();

    /// Shows only the rows that match `query` from now on, or every row again when there is none.
    void narrow(const std::optional<RowQuery>& query);
    [[nodiscard]] bool narrowed() const { return m_narrowing; }
    /// The query the rows are narrowed by, while they are.
    [[nodiscard]] const RowQuery* narrowingQuery() const;
    /// Rows matching so far while narrowed (announced or not); every row otherwise.
    [[nodiscard]] std::size_t matchingRows() const;
    /// Whether a narrowing search is still going through older rows.
    [[nodiscard]] bool searching() const { return m_narrowing && m_narrowed.searching(); }
    /// Searches one more slice of older rows now, ahead of the search's own turns.
    void searchSlice();
    /// How many older rows the narrowing search has still to go through.
    [[nodiscard]] std::size_t unsearchedRows() const { return m_narrowing ? m_narrowed.unsearched() : 0; }
    /// Completes the narrowing search at once and announces everything.
    void finishSearch();

    /// The store index (0 is the newest row) of an announced row.
    [[nodiscard]] std::size_t storeRow(int row) const;
    /// The announced row showing a store index, if one does.
    [[nodiscard]] std::optional<int> rowOfStoreRow(std::size_t storeIndex) const;
    /// Kind of an announced row.
    [[nodiscard]] EntryKind kindAt(int row) const;
    [[nodiscard]] const LogStore& store() const { return m_store; }

    /// The text colour of rows of this kind; the legend's swatches use the same.
    [[nodiscard]] static QColor kindColor(EntryKind kind);

signals:
    /// The narrowing search has gone through every row.
    void searchFinished();

private:
    // Rows added since the last flush sit above the announced ones in the store.
    const LogStore& m_store;
    int m_columns = static_cast<int>(LogColumn::Process);
    std::size_t m_pending = 0;
    // Rows the last search slice found, in the moment before views hear of them.
    std::size_t m_found = 0;
    QTimer m_flushTimer;
    bool m_narrowing = false;
    NarrowedRows m_narrowed;
    QTimer m_searchTimer;
};

} // namespace tervane
