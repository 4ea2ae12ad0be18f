// SPDX-License-Identifier: MIT
// The real main window holding a big log: how fast it fills, what a row costs the whole process, and how
// long scrolling, selecting, the menus and new rows take at that size, with the accessibility bus on and
// off. Not a test: run it by hand (offscreen by default, or on an X server; with an accessibility bus to
// measure screen-reader costs) and compare against the targets it prints. Each measurement is one function.

#include "BenchClock.h"
#include "ui/Application.h"
#include "ui/LogModel.h"
#include "ui/Main.h"
#include "ui/MessageBoxes.h"
#include "watch/MainThreadQueue.h"
#include "watch/TThread.h"

#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

using namespace tervane;

namespace {

using namespace tervane::bench;

// Rows handed over per turn of the event loop; one notification buffer holds roughly this many records.
constexpr int kRowsPerHandOff = 100;
constexpr double kResponseTargetMs = 100.0;

// Runs `step` `times` times and returns the slowest run in milliseconds: what a user waits for at worst.
double slowestMs(int times, const std::function<void()>& step)
{
    double worst = 0;
    for (int n = 0; n < times; ++n) {
        const auto start = Clock::now();
        step();
        worst = std::max(worst, msSince(start));
    }
    return worst;
}

void report(const char* what, double ms)
{
    std::printf("%-44s %9.1f ms  %s\n", what, ms, ms <= kResponseTargetMs ? "" : "(over 100 ms)");
    std::fflush(stdout);
}

class Bench
{
public:
    explicit Bench(const QTemporaryDir& dir)
    {
        Twnd_rv_Main::Hooks hooks;
        hooks.directory = dir.path().toStdString();
        m_window = std::make_unique<Twnd_rv_Main>(nullptr, hooks);
        m_window->show();
        QApplication::processEvents();
        // Rows made from a real entry, as the watch makes them, with names of a realistic length.
        std::ofstream(dir.filePath(QStringLiteral("probe.txt")).toStdString()) << "probe";
    }

    Twnd_rv_Main& window() { return *m_window; }
    QTableView& list() { return *m_window->List; }

    // Hands `rows` changes to the window as the watch does, a buffer at a time, the event loop turning
    // between buffers.
    void addRows(long rows)
    {
        for (long n = 0; n < rows; ++n) {
            const std::string name = "projects/tervane/build/object-" + std::to_string(m_made++) + ".o";
            m_window->DiskMonChange(m_window->DiskMon(), TWatchAction::waModify, n % 2 == 0 ? "probe.txt" : name);
            if (n % kRowsPerHandOff == kRowsPerHandOff - 1) {
                QApplication::processEvents();
            }
        }
        m_window->logModel()->flush();
        QApplication::processEvents();
    }

    // Handles what is queued, then paints the list as the screen would get it.
    void settle()
    {
        QApplication::processEvents();
        list().viewport()->repaint();
    }

    void key(QWidget* target, Qt::Key k)
    {
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, k, Qt::NoModifier);
        QApplication::sendEvent(target, &release);
        settle();
    }

private:
    std::unique_ptr<Twnd_rv_Main> m_window;
    long m_made = 0;
};

// ---------------------------------------------------------------------------------------------------------
// Measurements

void measureFill(Bench& bench, long rows)
{
    const long rssBefore = residentKiB();
    const auto start = Clock::now();
    bench.addRows(rows);
    bench.settle();
    const double seconds = msSince(start) / 1000.0;
    const long rssAfter = residentKiB();
    std::printf("%-44s %9ld\n", "rows", rows);
    std::printf("%-44s %9.0f rows/s\n", "filling the window", static_cast<double>(rows) / seconds);
    std::printf("%-44s %9.1f bytes   target <= 300\n", "process RSS growth per row",
                static_cast<double>(rssAfter - rssBefore) * 1024.0 / static_cast<double>(rows));
    std::fflush(stdout);
}

void measureScrolling(Bench& bench)
{
    QTableView& list = bench.list();
    list.setFocus();
    list.setCurrentIndex(list.model()->index(0, 0));
    bench.settle();
    report("page down (slowest of 20)", slowestMs(20, [&] { bench.key(&list, Qt::Key_PageDown); }));
    report("end", slowestMs(1, [&] { bench.key(&list, Qt::Key_End); }));
    report("home", slowestMs(1, [&] { bench.key(&list, Qt::Key_Home); }));
    QScrollBar* bar = list.verticalScrollBar();
    report("scroll bar dragged to the middle", slowestMs(1, [&] {
               bar->setValue(bar->maximum() / 2);
               bench.settle();
           }));
}

void measureSelecting(Bench& bench)
{
    QTableView& list = bench.list();
    const QRect second = list.visualRect(list.model()->index(1, 0));
    report("selecting a row by click (slowest of 10)", slowestMs(10, [&] {
               QMouseEvent press(QEvent::MouseButtonPress, second.center(),
                                 list.viewport()->mapToGlobal(second.center()), Qt::LeftButton, Qt::LeftButton,
                                 Qt::NoModifier);
               QApplication::sendEvent(list.viewport(), &press);
               QMouseEvent release(QEvent::MouseButtonRelease, second.center(),
                                   list.viewport()->mapToGlobal(second.center()), Qt::LeftButton, Qt::NoButton,
                                   Qt::NoModifier);
               QApplication::sendEvent(list.viewport(), &release);
               bench.settle();
               bench.key(&list, Qt::Key_Down);
           }));
}

void measureMenus(Bench& bench)
{
    QTableView& list = bench.list();
    Twnd_rv_Main& window = bench.window();
    const QPoint at = list.visualRect(list.model()->index(2, 0)).center();
    report("context menu opened (slowest of 5)", slowestMs(5, [&] {
               QContextMenuEvent event(QContextMenuEvent::Mouse, at, list.viewport()->mapToGlobal(at));
               QApplication::sendEvent(list.viewport(), &event);
               QApplication::processEvents();
               window.PopupMenu->repaint();
               window.PopupMenu->hide();
           }));
    report("File menu opened (slowest of 5)", slowestMs(5, [&] {
               window.File1->popup(window.mapToGlobal(QPoint(0, 0)));
               QApplication::processEvents();
               window.File1->repaint();
               window.File1->hide();
           }));
}

// New rows while the user reads the newest rows, and while the user reads rows further down.
void measureArrival(Bench& bench)
{
    QTableView& list = bench.list();
    const auto perFlush = [&] {
        return slowestMs(20, [&] {
            bench.addRows(kRowsPerHandOff);
            bench.settle();
        });
    };
    list.scrollToTop();
    report("100 new rows shown, at the top (slowest of 20)", perFlush());
    list.verticalScrollBar()->setValue(list.verticalScrollBar()->maximum() / 2);
    report("100 new rows shown, scrolled down (slowest of 20)", perFlush());
    list.scrollToTop();
}

// A burst of changes as one storm delivers them: how long until every row is shown, and how long the
// event loop went without turning meanwhile.
void measureBurst(Bench& bench, const char* what, long changes)
{
    const auto start = Clock::now();
    double longestTurn = 0;
    auto last = Clock::now();
    for (long n = 0; n < changes; n += kRowsPerHandOff) {
        bench.addRows(kRowsPerHandOff);
        longestTurn = std::max(longestTurn, msSince(last));
        last = Clock::now();
    }
    bench.settle();
    std::printf("%-44s %9.1f ms  (longest turn %.1f ms)\n", what, msSince(start), longestTurn);
    std::fflush(stdout);
}

// What a screen reader walking the table does to it: every cell of the top rows asked for, through the
// interface the bus bridge answers from.
void readTopRows(Bench& bench, int rows)
{
    QAccessibleTableInterface* table = QAccessible::queryAccessibleInterface(&bench.list())->tableInterface();
    const auto start = Clock::now();
    int cells = 0;
    for (int r = 0; r < std::min(rows, table->rowCount()); ++r) {
        for (int c = 0; c < table->columnCount(); ++c) {
            cells += table->cellAt(r, c) != nullptr ? 1 : 0;
        }
    }
    std::printf("%-44s %9.1f ms  (%d cells)\n", "a reader reads the top rows' cells", msSince(start), cells);
    std::fflush(stdout);
}

// The same burst with the accessibility bus on, after a reader has read the top 8,000 rows, and with it off.
void measureAccessibleBurst(Bench& bench, long changes)
{
    const std::string burst = std::to_string(changes) + " changes shown, ";
    if (!QAccessible::isActive()) {
        measureBurst(bench, (burst + "accessibility off").c_str(), changes);
        std::printf("(no accessibility bus: run under tests/ui/accessibility_bus.sh to compare)\n");
        return;
    }
    readTopRows(bench, 8000);
    measureBurst(bench, (burst + "accessibility on").c_str(), changes);
    QAccessible::setActive(false);
    measureBurst(bench, (burst + "accessibility off").c_str(), changes);
    QAccessible::setActive(true);
}

// A screen reader's event listener on the bus, if this machine has the Python bindings: it asks for the
// name and role of whatever each event is about, as readers do.
std::unique_ptr<QProcess> startListener()
{
    auto listener = std::make_unique<QProcess>();
    listener->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    listener->start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(TERVANE_BENCH_LISTENER)});
    if (!listener->waitForReadyRead(10000)) {
        std::printf("(no screen reader listening: %s)\n", qPrintable(listener->errorString()));
        return nullptr;
    }
    // The registry tells the bridge of the new listener; let that arrive before anything is measured.
    const auto start = Clock::now();
    while (msSince(start) < 1000) {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    std::printf("a screen reader listens to events\n");
    return listener;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // The offscreen platform says of every menu that it cannot raise it or grab the keyboard.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& message) {
        if (!message.startsWith(QLatin1String("This plugin does not support"))) {
            std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
        }
    });
    QApplication app(argc, argv);
    const long rows = argc > 1 ? std::atol(argv[1]) : 1000000;
    setMessageBoxHandler([](const BoxRequest&) { return BoxResult::Ok; });
    SetApplicationTitle(QStringLiteral("Bench"));
    {
        const QTemporaryDir dir(QStringLiteral("/dev/shm/tervane-bench-XXXXXX"));
        Bench bench(dir);
        // The bridge turns accessibility on once it has reached the bus, if there is one.
        const auto start = Clock::now();
        while (!QAccessible::isActive() && msSince(start) < 3000) {
            QApplication::processEvents(QEventLoop::AllEvents, 50);
        }
        std::printf("platform %s, accessibility %s\n", qPrintable(QGuiApplication::platformName()),
                    QAccessible::isActive() ? "on" : "off");
        const std::unique_ptr<QProcess> listener = QAccessible::isActive() ? startListener() : nullptr;

        measureFill(bench, rows);
        measureScrolling(bench);
        measureSelecting(bench);
        measureMenus(bench);
        measureArrival(bench);
        measureAccessibleBurst(bench, 10000);
        if (listener) {
            listener->terminate();
            listener->waitForFinished();
        }
    }
    WaitForThreads();
    return 0;
}
