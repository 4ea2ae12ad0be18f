// SPDX-License-Identifier: MIT
#include "ui/AccessKeys.h"

#include "present/AccessKeys.h"
#include "ui/Text.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include <string>
#include <vector>

namespace tervane {

namespace {

// Separators are skipped, and the captions and their actions are kept in two parallel lists, so
// the caption at position i always belongs to targets[i].
void applyTo(const QList<QAction*>& actions)
{
    std::vector<std::string> captions;
    std::vector<QAction*> targets;
    for (QAction* a : actions) {
        if (a->isSeparator()) {
            continue;
        }
        targets.push_back(a);
        captions.push_back(fromQt(a->text()));
    }
    // keyed is read at every index of targets, so withAccessKeys must give back one caption per
    // caption it was given.
    const std::vector<std::string> keyed = withAccessKeys(captions);
    for (std::size_t i = 0; i < targets.size(); ++i) {
        targets[i]->setText(toQt(keyed[i]));
    }
}

} // namespace

// Only this menu's own items are keyed; a submenu's items get keys only by a call on that submenu.
void assignAccessKeys(QMenu* menu)
{
    applyTo(menu->actions());
}

void assignAccessKeys(QMenuBar* bar)
{
    applyTo(bar->actions());
}

} // namespace tervane
