// SPDX-License-Identifier: MIT
#pragma once
// The bar under the log that finds rows and narrows the list to them: a text looked for in Name and
// Location, a "Show only matching rows" toggle, and menus that leave actions and entry kinds out. It only
// says what the user asks for; the window finds and narrows. Esc closes it. Main thread only.

#include "log/RowQuery.h"

#include <QFrame>

#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QToolButton;

namespace tervane {

class FindBar : public QFrame
{
    Q_OBJECT

public:
    explicit FindBar(QWidget* parent = nullptr);

    /// The rows that finding stops at: the text among the chosen actions and kinds.
    [[nodiscard]] RowQuery findQuery() const;
    /// The rows the list shows while the bar is open: the matching rows when the toggle is on, the chosen
    /// actions and kinds in any case; nothing when that is every row.
    [[nodiscard]] std::optional<RowQuery> narrowingQuery() const;

    /// Shows the bar with the text selected, ready to type over.
    void open();
    /// Says whether the last search found a row.
    void setFound(bool found);

    QLineEdit* FindText = nullptr;
    QCheckBox* ShowOnlyMatching = nullptr;
    QToolButton* ActionsButton = nullptr;
    QToolButton* KindsButton = nullptr;
    QLabel* NotFound = nullptr;
    QToolButton* CloseButton = nullptr;

signals:
    /// The text was edited: find from the current row on, that row included.
    void textEdited();
    /// What the list should show changed.
    void narrowingChanged();
    void closed();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QMenu* m_actions = nullptr;
    QMenu* m_kinds = nullptr;
};

} // namespace tervane
