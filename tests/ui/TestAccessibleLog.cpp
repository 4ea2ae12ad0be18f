// SPDX-License-Identifier: MIT
// The real window with the desktop's accessibility bus on (run by accessibility_bus.sh: a private session
// bus, the AT-SPI bus on it, an X server): a burst of changes after a screen reader has read the whole
// log is shown, and what the accessibility layer is given per burst does not grow with the rows.

#include "tests/support/TempDir.h"
#include "ui/Application.h"
#include "ui/LogModel.h"
#include "ui/Main.h"
#include "ui/MessageBoxes.h"
#include "watch/TThread.h"

#include <QAbstractEventDispatcher>
#include <QAccessible>
#include <QLabel>
#include <QTableView>
#include <QtTest>

#include <string>
#include <vector>

using namespace tervane;

namespace {

// Changes handed over per turn of the event loop, as one notification buffer brings them.
constexpr int kPerHandOff = 100;
constexpr int kBurst = 10000;
constexpr int kNameColumn = 2;

// What the accessibility layer was told while it was installed: the platform's bridge to the bus is
// set aside meanwhile, and put back after.
class HeardEvents
{
public:
    HeardEvents() { QAccessible::installUpdateHandler(&HeardEvents::record); }
    HeardEvents(const HeardEvents&) = delete;
    HeardEvents& operator=(const HeardEvents&) = delete;
    ~HeardEvents()
    {
        QAccessible::installUpdateHandler(nullptr);
        heard().clear();
    }

    [[nodiscard]] static int count(const QObject* about, QAccessible::Event type)
    {
        return static_cast<int>(std::count_if(heard().begin(), heard().end(),
                                              [&](const auto& e) { return e.first == about && e.second == type; }));
    }

private:
    static std::vector<std::pair<const QObject*, QAccessible::Event>>& heard()
    {
        static std::vector<std::pair<const QObject*, QAccessible::Event>> events;
        return events;
    }
    static void record(QAccessibleEvent* event) { heard().emplace_back(event->object(), event->type()); }
};

} // namespace

class TestAccessibleLog : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<test::TempDir> m_dir;
    std::unique_ptr<Twnd_rv_Main> m_window;
    int m_made = 0;

    Twnd_rv_Main& window() { return *m_window; }
    QAccessibleTableInterface* table()
    {
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(window().List);
        return list != nullptr ? list->tableInterface() : nullptr;
    }

    // Hands `n` changes to the window as the watch does, the event loop turning between buffers.
    void handOver(int n)
    {
        for (int i = 0; i < n; ++i) {
            window().DiskMonChange(window().DiskMon(), TWatchAction::waAdd, "entry-" + std::to_string(m_made++));
            if (i % kPerHandOff == kPerHandOff - 1) {
                QCoreApplication::processEvents();
            }
        }
        window().logModel()->flush();
        QCoreApplication::processEvents();
    }
    // Runs the window's event loop until it waits for more work, as it does between hand-offs.
    static void untilIdle()
    {
        QEventLoop loop;
        QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, &loop,
                         &QEventLoop::quit);
        loop.exec();
    }
    QString newestName() const { return QStringLiteral("entry-%1").arg(m_made - 1); }

private slots:
    void initTestCase()
    {
        setMessageBoxHandler([](const BoxRequest&) { return BoxResult::Ok; });
        SetApplicationTitle(QStringLiteral("Demo"));
    }
    void init()
    {
        m_made = 0;
        m_dir = std::make_unique<test::TempDir>();
        Twnd_rv_Main::Hooks hooks;
        hooks.directory = m_dir->str();
        m_window = std::make_unique<Twnd_rv_Main>(nullptr, hooks);
        window().show();
        QVERIFY(QTest::qWaitForWindowExposed(&window()));
        // The bridge turns accessibility on once it has reached the bus.
        QTRY_VERIFY2_WITH_TIMEOUT(QAccessible::isActive(), "no accessibility bus: run under accessibility_bus.sh",
                                  10000);
        QVERIFY(table() != nullptr);
    }
    void cleanup()
    {
        m_window.reset();
        m_dir.reset();
        WaitForThreads();
    }
    void cleanupTestCase() { setMessageBoxHandler({}); }

    // A reader has asked for every cell of the log; Qt would keep each and renumber them all at every
    // arrival above. They are let go instead, and the new rows read right.
    void burstAfterTheWholeLogWasRead()
    {
        handOver(2000);
        std::vector<QAccessible::Id> read;
        for (int r = 0; r < table()->rowCount(); ++r) {
            for (int c = 0; c < table()->columnCount(); ++c) {
                QAccessibleInterface* cell = table()->cellAt(r, c);
                QVERIFY(cell != nullptr);
                read.push_back(QAccessible::uniqueId(cell));
            }
        }
        QCOMPARE(read.size(), std::size_t{2000} * 7);

        handOver(kBurst);
        const auto kept = std::count_if(read.begin(), read.end(),
                                        [](QAccessible::Id id) { return QAccessible::accessibleInterface(id); });
        QCOMPARE(kept, 0);
        QCOMPARE(table()->rowCount(), 2000 + kBurst);
        QCOMPARE(table()->cellAt(0, kNameColumn)->text(QAccessible::Name), newestName());
        QCOMPARE(table()->cellAt(2000 + kBurst - 1, kNameColumn)->text(QAccessible::Name), QStringLiteral("entry-0"));
    }

    // A burst is announced a batch at a time, not once per row: the list's insertions as they are shown,
    // the count in the status bar when the window waits for more.
    void burstIsAnnouncedPerBatch()
    {
        QSignalSpy shown(window().logModel(), &QAbstractItemModel::rowsInserted);
        const QString counted = QStringLiteral("Event count: %1").arg(kBurst);
        const auto countHeard = [&] {
            return QAccessible::queryAccessibleInterface(window().FStatusPanel)->text(QAccessible::Name);
        };
        const HeardEvents heard;
        handOver(kBurst);
        QCOMPARE(window().FStatusPanel->text(), counted);
        untilIdle();
        QCOMPARE(countHeard(), counted);
        const int batches = static_cast<int>(shown.count());
        const int handOffs = kBurst / kPerHandOff;
        QVERIFY2(batches >= 1 && batches <= handOffs, qPrintable(QString::number(batches)));
        const int names = HeardEvents::count(window().FStatusPanel, QAccessible::NameChanged);
        QVERIFY2(names >= 1 && names <= handOffs + 1, qPrintable(QString::number(names)));
        const int tableChanges = HeardEvents::count(window().List, QAccessible::TableModelChanged);
        QVERIFY2(tableChanges <= 2 * batches, qPrintable(QString::number(tableChanges)));
    }
};

QTEST_MAIN(TestAccessibleLog)
#include "TestAccessibleLog.moc"
