// SPDX-License-Identifier: MIT
#pragma once
// Keeps what the accessibility layer holds for a list's cells from growing with the log. Qt keeps an
// accessible object, with a persistent model index, for every cell a screen reader has ever read, and
// renumbers all of them whenever rows are inserted above; read a few thousand rows and every arrival
// stalls the window. Before rows arrive, the cells read so far are let go, as at a model
// reset: cell objects name positions, which the arrival shifts anyway, and readers ask again. Main thread only.

#include <QObject>

class QAbstractItemView;
class QModelIndex;

namespace tervane {

class AccessibleCellTrim : public QObject
{
    Q_OBJECT

public:
    /// Follows the model `view` shows now; a model set later is not followed. Owned by `view`.
    explicit AccessibleCellTrim(QAbstractItemView* view);

private:
    void rowsAboutToBeInserted(const QModelIndex& parent, int first, int last);

    QAbstractItemView* m_view;
};

} // namespace tervane
