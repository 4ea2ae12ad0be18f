// SPDX-License-Identifier: MIT
#pragma once
// Every modal box of ours goes through here, so tests can answer them through a seam instead of a real
// modal loop. Main thread only.

#include "present/ModalBox.h"

#include <QString>

#include <functional>

class QWidget;

namespace tervane {

struct BoxRequest
{
    QWidget* parent;
    QString caption;
    QString text;
    BoxIcon icon;
    BoxButtons buttons;
};

using MessageBoxHandler = std::function<BoxResult(const BoxRequest&)>;

/// Shows a modal box (or asks the installed handler) and returns the answer.
BoxResult showMessageBox(QWidget* parent, const QString& caption, const QString& text, BoxIcon icon,
                         BoxButtons buttons = BoxButtons::Ok);
/// The same for a box the presenter asks for.
BoxResult showMessageBox(QWidget* parent, const ModalBox& box);

/// Installs a handler that answers every box instead of showing it; an empty handler restores real boxes.
void setMessageBoxHandler(MessageBoxHandler handler);

} // namespace tervane
