// SPDX-License-Identifier: MIT
#pragma once
// The event log as a Qt table model over the presenter's LogStore, newest row first. Rows are in the store
// at once but shown to views in batches on a short timer, so a burst of changes costs one repaint, not
// one per row. Main thread only.

#include "log/LogRow.h"
#include "log/LogStore.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QTimer>

#include <cstddef>

namespace tervane {

class LogModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    /// The row's EntryKind as an int.
    static constexpr int kKindRole = Qt::UserRole + 1;
    /// How long added rows may wait before views hear of them.
    static constexpr int kFlushDelayMs = 20;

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
    /// Around emptying the store: before it, while it still holds its rows, and after it.
    void beginClear();
    void endClear();

    /// The store index (0 is the newest row) of an announced row.
    [[nodiscard]] std::size_t storeRow(int row) const { return static_cast<std::size_t>(row) + m_pending; }
    /// Kind of an announced row.
    [[nodiscard]] EntryKind kindAt(int row) const;
    [[nodiscard]] const LogStore& store() const { return m_store; }

    /// The text colour of rows of this kind; the legend's swatches use the same.
    [[nodiscard]] static QColor kindColor(EntryKind kind);

private:
    // Rows added since the last flush sit above the announced ones in the store.
    const LogStore& m_store;
    std::size_t m_pending = 0;
    QTimer m_flushTimer;
};

} // namespace tervane
