// SPDX-License-Identifier: MIT
#include "ui/AccessibleCellTrim.h"

#include <QAbstractItemView>
#include <QAccessible>

namespace tervane {

AccessibleCellTrim::AccessibleCellTrim(QAbstractItemView* view) : QObject(view), m_view(view)
{
    // Before the view's own handling of the insertion, which is what renumbers the cells.
    connect(view->model(), &QAbstractItemModel::rowsAboutToBeInserted, this,
            &AccessibleCellTrim::rowsAboutToBeInserted);
}

void AccessibleCellTrim::rowsAboutToBeInserted(const QModelIndex& parent, int /*first*/, int /*last*/)
{
    // Nothing is held while no assistive technology listens.
    if (!QAccessible::isActive() || parent.isValid()) {
        return;
    }
    // A table's accessible interface drops its cells on a reset; nothing else of it changes, and the
    // insertion itself is announced as usual right after.
    QAccessibleTableModelChangeEvent reset(m_view, QAccessibleTableModelChangeEvent::ModelReset);
    QAccessible::updateAccessibility(&reset);
}

} // namespace tervane
