// SPDX-License-Identifier: MIT
#include "ui/TopRowAnchor.h"

#include <QAbstractItemView>
#include <QScrollBar>

namespace tervane {

TopRowAnchor::TopRowAnchor(QAbstractItemView* view) : QObject(view), m_view(view)
{
    const QAbstractItemModel* model = view->model();
    // Connected after the view's own slots: by rowsInserted the view has taken the new rows in.
    connect(model, &QAbstractItemModel::rowsAboutToBeInserted, this, &TopRowAnchor::rowsAboutToBeInserted);
    connect(model, &QAbstractItemModel::rowsInserted, this, &TopRowAnchor::rowsInserted);
}

void TopRowAnchor::rowsAboutToBeInserted(const QModelIndex& parent, int first, int /*last*/)
{
    m_topRow = QPersistentModelIndex();
    const QScrollBar* bar = m_view->verticalScrollBar();
    // Rows inserted below the first visible one do not move it; at the top the view follows the newest.
    if (parent.isValid() || first != 0 || bar->value() == bar->minimum()) {
        return;
    }
    const QModelIndex top = m_view->indexAt(QPoint(0, 0));
    if (top.isValid()) {
        m_topRow = top;
        m_topOffset = m_view->visualRect(top).top();
    }
}

void TopRowAnchor::rowsInserted(const QModelIndex& /*parent*/, int /*first*/, int /*last*/)
{
    if (!m_topRow.isValid()) {
        return;
    }
    // scrollTo lays the view out first, so the scroll range already covers the new rows. It may also
    // bring the row's column into view, which is not ours to change.
    QScrollBar* across = m_view->horizontalScrollBar();
    const int acrossValue = across->value();
    m_view->scrollTo(m_topRow, QAbstractItemView::PositionAtTop);
    across->setValue(acrossValue);
    if (m_view->verticalScrollMode() == QAbstractItemView::ScrollPerPixel) {
        QScrollBar* bar = m_view->verticalScrollBar();
        bar->setValue(bar->value() - m_topOffset);
    }
    m_topRow = QPersistentModelIndex();
}

} // namespace tervane
