// SPDX-License-Identifier: MIT
#include "ui/Application.h"

#include "base/ErrorText.h"
#include "ui/MessageBoxes.h"
#include "watch/MainThreadQueue.h"

#include <QApplication>
#include <QMetaObject>
#include <QPointer>

#include <cstdlib>

namespace tervane {

namespace {

QString& title()
{
    static QString t;
    return t;
}

void serveHandOffs()
{
    try {
        CheckSynchronize();
    } catch (const std::exception& e) {
        reportHandlerError(QApplication::activeWindow(), e);
    } catch (...) {
        reportHandlerError(QApplication::activeWindow(), QStringLiteral("Unknown error"));
    }
}

} // namespace

const QString& ApplicationTitle()
{
    return title();
}

void SetApplicationTitle(const QString& t)
{
    title() = t;
}

void InstallHandOffWaker()
{
    // Qt ends the process through exit() when the display goes away, from inside the event loop. The
    // workers keep running while exit tears Qt's statics down, so the waker goes first: once it is removed
    // no worker calls into Qt again, and a hand-off queued after that simply never returns.
    [[maybe_unused]] static const bool removedAtExit = [] { return std::atexit([] { RemoveHandOffWaker(); }) == 0; }();
    // Called on a worker thread: posting is thread-safe, and the posted call runs on the main thread in
    // whatever event loop is running there, a modal box's included.
    MainThreadQueue::instance().setWaker([] {
        if (QCoreApplication* app = QCoreApplication::instance()) {
            QMetaObject::invokeMethod(app, &serveHandOffs, Qt::QueuedConnection);
        }
    });
}

void RemoveHandOffWaker()
{
    MainThreadQueue::instance().setWaker({});
}

void reportHandlerError(QWidget* parent, const std::exception& error)
{
    reportHandlerError(parent, QString::fromLocal8Bit(error.what()));
}

void reportHandlerError(QWidget* parent, const QString& message)
{
    const std::string text = WithFullStop(message.toLocal8Bit().toStdString());
    showMessageBox(parent, ApplicationTitle(), QString::fromLocal8Bit(text.c_str()), BoxIcon::Stop);
}

} // namespace tervane
