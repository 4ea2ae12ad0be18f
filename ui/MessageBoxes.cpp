// SPDX-License-Identifier: MIT
#include "ui/MessageBoxes.h"

#include "ui/Text.h"

#include <QMessageBox>

namespace tervane {

namespace {

// Holds the installed handler in a function-local static, so it exists on first use and stays
// empty until setMessageBoxHandler fills it.
MessageBoxHandler& handler()
{
    static MessageBoxHandler h;
    return h;
}

QMessageBox::Icon qtIcon(BoxIcon icon)
{
    switch (icon) {
    case BoxIcon::Stop:
        return QMessageBox::Critical;
    case BoxIcon::Warning:
        return QMessageBox::Warning;
    case BoxIcon::Question:
        return QMessageBox::Question;
    case BoxIcon::Information:
        return QMessageBox::Information;
    }
    // Reached only by a value outside the four named icons, which then shows no icon.
    return QMessageBox::NoIcon;
}

} // namespace

BoxResult showMessageBox(QWidget* parent, const QString& caption, const QString& text, BoxIcon icon, BoxButtons buttons)
{
    // An installed handler answers in place of the box, so no dialog is built or shown.
    if (handler()) {
        return handler()(BoxRequest{parent, caption, text, icon, buttons});
    }
    QMessageBox box(qtIcon(icon), caption, text, QMessageBox::NoButton, parent);
    // Our texts carry names, paths and branding values: "<img src=...>" in one is shown, never loaded.
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(parent != nullptr ? Qt::WindowModal : Qt::ApplicationModal);
    // Escape or closing the box yields something other than Yes, which maps to No.
    if (buttons == BoxButtons::YesNo) {
        box.addButton(QMessageBox::Yes);
        box.addButton(QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
        box.setEscapeButton(QMessageBox::No);
        return box.exec() == QMessageBox::Yes ? BoxResult::Yes : BoxResult::No;
    }
    // Any other button set gets a single OK, and the result is Ok however the box closes.
    box.addButton(QMessageBox::Ok);
    box.exec();
    return BoxResult::Ok;
}

BoxResult showMessageBox(QWidget* parent, const ModalBox& box)
{
    return showMessageBox(parent, toQt(box.caption), toQt(box.text), box.icon, box.buttons);
}

void setMessageBoxHandler(MessageBoxHandler h)
{
    // An empty function tests false in showMessageBox, which brings back real boxes.
    handler() = std::move(h);
}

} // namespace tervane
