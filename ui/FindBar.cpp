// SPDX-License-Identifier: MIT
#include "ui/FindBar.h"

#include "log/Schema.h"
#include "ui/Text.h"

#include <QAction>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>

namespace tervane {

namespace {

// InstantPopup opens the menu on a press of the button itself, with no separate arrow part.
QToolButton* menuButton(QWidget* parent, const char* name, const QString& caption, QMenu* menu)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setText(caption);
    button->setMenu(menu);
    button->setPopupMode(QToolButton::InstantPopup);
    button->setFocusPolicy(Qt::StrongFocus); // reachable with Tab, opened with Space
    return button;
}

// Every item starts checked, so a new bar leaves no action or kind out; the tag stored in the
// action's data is what checkedSet reads back as the enum value.
QAction* addCheck(QMenu* menu, std::string_view caption, int tag)
{
    QAction* action = menu->addAction(toQt(caption));
    action->setCheckable(true);
    action->setChecked(true);
    action->setData(tag);
    return action;
}

/// The checked items' tags as a set; a menu button's caption says when some are left out.
template <typename Set, typename Element> Set checkedSet(const QMenu* menu)
{
    // Built up from an empty set through with(), so unchecked items are simply absent.
    Set set;
    for (const QAction* action : menu->actions()) {
        if (action->isChecked()) {
            set = set.with(static_cast<Element>(action->data().toInt()));
        }
    }
    return set;
}

} // namespace

// The bar is built hidden, and narrowingQuery gives nothing while it stays hidden.
FindBar::FindBar(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("FindBar"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);

    auto* label = new QLabel(QStringLiteral("Find:"), this);
    label->setTextFormat(Qt::PlainText);
    FindText = new QLineEdit(this);
    FindText->setObjectName(QStringLiteral("FindText"));
    FindText->setClearButtonEnabled(true);
    label->setBuddy(FindText);
    // textEdited fires for the user's edits only, not for setText; the text narrows the list only
    // while the toggle is on, so only then does an edit change narrowing.
    connect(FindText, &QLineEdit::textEdited, this, [this] {
        emit textEdited();
        if (ShowOnlyMatching->isChecked()) {
            emit narrowingChanged();
        }
    });

    ShowOnlyMatching = new QCheckBox(QStringLiteral("Show &only matching rows"), this);
    ShowOnlyMatching->setObjectName(QStringLiteral("ShowOnlyMatching"));
    // Toggling decides whether the text takes part in narrowing, so either way what the list shows
    // can change.
    connect(ShowOnlyMatching, &QCheckBox::toggled, this, &FindBar::narrowingChanged);

    m_actions = new QMenu(this);
    m_actions->setObjectName(QStringLiteral("FindActions"));
    // One checked item per schema entry, tagged with its enum value.
    for (const ActionSchema& action : kActionSchema) {
        addCheck(m_actions, action.text, static_cast<int>(action.action));
    }
    m_kinds = new QMenu(this);
    m_kinds->setObjectName(QStringLiteral("FindKinds"));
    for (const KindSchema& kind : kKindSchema) {
        addCheck(m_kinds, kind.legend, static_cast<int>(kind.kind));
    }
    ActionsButton = menuButton(this, "ActionsButton", QStringLiteral("&Actions"), m_actions);
    KindsButton = menuButton(this, "KindsButton", QStringLiteral("&Kinds"), m_kinds);
    for (QMenu* menu : {m_actions, m_kinds}) {
        // triggered comes after the item's check state has flipped, so findQuery already sees the
        // new choice; both captions are recomputed whichever menu changed.
        connect(menu, &QMenu::triggered, this, [this] {
            // A star marks a button whose menu leaves something out.
            ActionsButton->setText(findQuery().actions == TWatchActionSet::all() ? QStringLiteral("&Actions")
                                                                                 : QStringLiteral("&Actions *"));
            KindsButton->setText(findQuery().kinds == EntryKindSet::all() ? QStringLiteral("&Kinds")
                                                                          : QStringLiteral("&Kinds *"));
            emit narrowingChanged();
        });
    }

    NotFound = new QLabel(QStringLiteral("No matching row"), this);
    NotFound->setTextFormat(Qt::PlainText);
    NotFound->setObjectName(QStringLiteral("NotFound"));
    NotFound->setVisible(false);

    CloseButton = new QToolButton(this);
    CloseButton->setObjectName(QStringLiteral("CloseFind"));
    CloseButton->setText(QStringLiteral("Close"));
    CloseButton->setToolTip(QStringLiteral("Close (Esc)"));
    // Does what Esc does: hide, then tell the window.
    connect(CloseButton, &QToolButton::clicked, this, [this] {
        hide();
        emit closed();
    });

    layout->addWidget(label);
    layout->addWidget(FindText, 1);
    layout->addWidget(ShowOnlyMatching);
    layout->addWidget(ActionsButton);
    layout->addWidget(KindsButton);
    layout->addWidget(NotFound);
    layout->addWidget(CloseButton);
    setVisible(false);
}

RowQuery FindBar::findQuery() const
{
    // Unlike narrowingQuery, this ignores the toggle and whether the bar is shown.
    return RowQuery{fromQt(FindText->text()), checkedSet<TWatchActionSet, TWatchAction>(m_actions),
                    checkedSet<EntryKindSet, EntryKind>(m_kinds)};
}

std::optional<RowQuery> FindBar::narrowingQuery() const
{
    // A hidden bar narrows nothing, whatever text and choices it still holds.
    if (isHidden()) {
        return std::nullopt;
    }
    RowQuery query = findQuery();
    // With the toggle off, the text still finds rows but no longer narrows; only the action and
    // kind choices can.
    if (!ShowOnlyMatching->isChecked()) {
        query.text.clear();
    }
    // Empty text and no restriction as restrictsKinds reports it would keep every row, so no query
    // is given.
    if (query.text.empty() && !query.restrictsKinds()) {
        return std::nullopt;
    }
    return query;
}

void FindBar::open()
{
    setVisible(true);
    // Selecting all makes the first keystroke replace the last search text.
    FindText->setFocus(Qt::ShortcutFocusReason);
    FindText->selectAll();
}

void FindBar::setFound(bool found)
{
    NotFound->setVisible(!found);
}

void FindBar::keyPressEvent(QKeyEvent* event)
{
    // Handled here for any modifiers, the same as the Close button.
    if (event->key() == Qt::Key_Escape) {
        hide();
        emit closed();
        return;
    }
    QFrame::keyPressEvent(event);
}

} // namespace tervane
