// SPDX-License-Identifier: MIT
// Saving a big log from the real window (offscreen): how long File > Save log as... takes in each format,
// how long the event loop waited at most meanwhile, and how many changes were logged while it ran.
// Not a test: run it by hand and compare. Usage: tervane_logsave_bench [ROWS] [OUTPUT_FOLDER]

#include "BenchClock.h"
#include "ui/Application.h"
#include "ui/LogModel.h"
#include "ui/Main.h"
#include "ui/MessageBoxes.h"
#include "watch/TThread.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace {

using namespace tervane::bench;
namespace fs = std::filesystem;

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    const long rows = argc > 1 ? std::atol(argv[1]) : 1000000;
    const QTemporaryDir watched(QStringLiteral("/dev/shm/tervane-bench-XXXXXX"));
    const QTemporaryDir output(argc > 2 ? QString::fromLocal8Bit(argv[2]) + QStringLiteral("/tervane-save-XXXXXX")
                                        : QDir::tempPath() + QStringLiteral("/tervane-save-XXXXXX"));
    if (!watched.isValid() || !output.isValid()) {
        std::fprintf(stderr, "cannot make the scratch folders\n");
        return 1;
    }

    fs::path target;
    tervane::Twnd_rv_Main::Hooks hooks;
    hooks.directory = watched.path().toStdString();
    hooks.saveFileName = [&target](QWidget*, const QString&, const QStringList&) {
        return std::optional(tervane::SaveFileAnswer{target.string(), 0});
    };
    tervane::setMessageBoxHandler([](const tervane::BoxRequest& box) {
        std::fprintf(stderr, "box: %s\n", box.text.toLocal8Bit().constData());
        return tervane::BoxResult::Ok;
    });
    // As the program does: hand-offs are served by whichever event loop runs, the save's included.
    tervane::InstallHandOffWaker();
    auto window = std::make_unique<tervane::Twnd_rv_Main>(nullptr, hooks);
    window->show();

    // Rows as DiskMon hands them over, with names of a build tree's length.
    const auto fillStart = Clock::now();
    for (long n = 0; n < rows; ++n) {
        window->DiskMonChange(window->DiskMon(), tervane::TWatchAction::waModify,
                              "build/src/module-" + std::to_string(n % 97) + "/object-" + std::to_string(n) + ".o");
        if (n % 1000 == 999) {
            QApplication::processEvents();
        }
    }
    QApplication::processEvents();
    std::printf("rows                               %ld (made in %.1f s)\n", rows, secondsSince(fillStart));

    for (const char* extension : {"csv", "jsonl"}) {
        target = fs::path(output.path().toStdString()) / (std::string("log.") + extension);
        // Changes keep coming while the save runs, one every millisecond or so.
        std::atomic<bool> saving{true};
        std::thread writer([&] {
            for (int n = 0; saving; ++n) {
                std::ofstream(watched.filePath(QStringLiteral("live-%1").arg(n)).toStdString()) << n;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        // A timer that should fire every 5 ms: its longest gap is the longest the window went unserved.
        QElapsedTimer sinceTick;
        qint64 longestGapMs = 0;
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        QObject::connect(&ticker, &QTimer::timeout,
                         [&] { longestGapMs = std::max(longestGapMs, sinceTick.restart()); });
        const std::size_t rowsBefore = window->logModel()->totalRows();
        sinceTick.start();
        ticker.start(5);
        const auto start = Clock::now();
        window->findChild<QAction*>(QStringLiteral("mmSaveLog"))->trigger();
        const double seconds = secondsSince(start);
        ticker.stop();
        saving = false;
        writer.join();
        const std::size_t arrived = window->logModel()->totalRows() - rowsBefore;
        std::error_code ec;
        const auto bytes = fs::file_size(target, ec);
        std::printf("save as %-5s (s)                  %.2f   %.0f MiB, longest event-loop wait %lld ms, "
                    "%zu rows logged meanwhile\n",
                    extension, seconds, static_cast<double>(ec ? 0 : bytes) / (1024.0 * 1024.0),
                    static_cast<long long>(longestGapMs), arrived);
        fs::remove(target, ec);
    }
    window.reset();
    tervane::RemoveHandOffWaker();
    tervane::WaitForThreads();
    return 0;
}
