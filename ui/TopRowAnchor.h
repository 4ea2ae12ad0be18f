// SPDX-License-Identifier: MIT
#pragma once
// Keeps a list view's place while rows arrive above it: when rows are inserted at the top of the model and
// the view is scrolled away from the top, the row the user sees first stays first. At the top the view is
// left alone, so it keeps showing the newest rows. Main thread only.

#include <QObject>
#include <QPersistentModelIndex>

class QAbstractItemView;
class QModelIndex;

namespace tervane {

class TopRowAnchor : public QObject
{
    Q_OBJECT

public:
    /// Follows the model `view` shows now; a model set later is not followed. Owned by `view`.
    explicit TopRowAnchor(QAbstractItemView* view);

private:
    void rowsAboutToBeInserted(const QModelIndex& parent, int first, int last);
    void rowsInserted(const QModelIndex& parent, int first, int last);

    QAbstractItemView* m_view;
    // The first visible row, and how far its top sat above the viewport (scrolling by pixels only).
    QPersistentModelIndex m_topRow;
    int m_topOffset = 0;
};

} // namespace tervane
