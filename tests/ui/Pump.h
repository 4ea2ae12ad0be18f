// SPDX-License-Identifier: MIT
#pragma once
// Turns a window test's event loop, serving the watch's hand-offs as the program's own loop does, until a
// condition holds or the deadline passes. Main thread only.

#include "watch/MainThreadQueue.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <chrono>
#include <functional>

namespace tervane::test {

inline bool pumpUntil(const std::function<bool()>& done, int ms = 10000)
{
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        CheckSynchronize(std::chrono::milliseconds(5));
        QCoreApplication::processEvents();
    }
    return true;
}

} // namespace tervane::test
