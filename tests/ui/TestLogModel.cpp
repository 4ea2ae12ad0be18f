// SPDX-License-Identifier: MIT
#include "ui/LogModel.h"
#include "ui/TopRowAnchor.h"

#include <QAbstractItemModelTester>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QTreeView>

#include <string>

using tervane::EntryKind;
using tervane::LogColumn;
using tervane::LogModel;
using tervane::LogRow;

namespace {

LogRow row(const std::string& name, EntryKind kind = EntryKind::File)
{
    LogRow r;
    r.timestamp = "2024-03-01 00.59.58";
    r.action = kind == EntryKind::Removed ? "Remove" : "Add";
    r.name = name;
    r.location = "/watched/";
    r.kind = kind;
    if (kind != EntryKind::Removed) {
        r.size = kind == EntryKind::Folder ? "Folder" : "12";
        r.modified = "2021-06-15 10.20.30";
        r.attrs = kind == EntryKind::Folder ? "0x10" : "0x20";
    }
    return r;
}

// A store and the model over it, fed the way the presenter feeds them.
struct Log
{
    // The store is declared before the model because the model is built over it; with the two
    // members swapped the model would be handed a store that is not yet constructed.
    tervane::LogStore store;
    LogModel model{store};

    // Appending to the store alone leaves the row unannounced; rowAppended lets the model count it
    // as pending, so views see it only after flush or the model's timer.
    void add(const LogRow& r)
    {
        store.append(r);
        model.rowAppended();
    }
    // beginClear comes before the store empties and endClear after, so the model can drop its
    // pending rows and tell views of the reset around the change itself.
    void clear()
    {
        model.beginClear();
        store.clear();
        model.endClear();
    }
};

// Reads the display text of the Name column at view row r, which counts from the newest announced
// row, not from the start of the store.
QString nameAt(const LogModel& model, int r)
{
    return model.index(r, static_cast<int>(LogColumn::Name)).data().toString();
}

} // namespace

class TestLogModel : public QObject
{
    Q_OBJECT

private slots:
    void staysConsistentWhileRowsAreAddedAndCleared();
    void processColumnComesAndGoesAsOneColumn();
    void showsNewestFirst();
    void announcesABurstAsOneInsertOnTheTimer();
    void clearDropsPendingRows();
    void foregroundByKind_data();
    void foregroundByKind();
    void headers_data();
    void headers();
    void textCrossesAsLocal8Bit();
    void hiddenCharactersAreShownEscaped_data();
    void hiddenCharactersAreShownEscaped();
    void rowsArrivingAboveKeepTheReadersPlace_data();
    void rowsArrivingAboveKeepTheReadersPlace();
    void narrowingStaysConsistentWhileRowsArrive();
};

// The tester checks the model's invariants on every signal it sends. Fifty flushed rows are
// followed by twenty left to the model's timer, then a clear, then a single row flushed by hand.
void TestLogModel::staysConsistentWhileRowsAreAddedAndCleared()
{
    Log log;
    LogModel& model = log.model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);

    for (int i = 0; i < 50; ++i) {
        // The cast cycles through the kinds whose underlying values are 0, 1 and 2, so colour and
        // kind data are exercised for more than one kind.
        log.add(row("a" + std::to_string(i), static_cast<EntryKind>(i % 3)));
    }
    model.flush();
    for (int i = 0; i < 20; ++i) {
        log.add(row("b" + std::to_string(i)));
    }
    // The last twenty rows are never flushed by hand; QTRY_COMPARE spins the event loop until the
    // model's timer announces them, failing after its timeout.
    QTRY_COMPARE(model.rowCount(), 70);
    log.clear();
    QCOMPARE(model.rowCount(), 0);
    log.add(row("c"));
    model.flush();
    QCOMPARE(model.rowCount(), 1);
}

// The eighth column is added and taken away whole, and told to views once each time.
void TestLogModel::processColumnComesAndGoesAsOneColumn()
{
    Log log;
    LogModel& model = log.model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    LogRow named = row("x");
    named.process = "4321 touch";
    log.add(named);
    model.flush();
    QSignalSpy inserted(&model, &QAbstractItemModel::columnsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::columnsRemoved);
    QCOMPARE(model.columnCount(), 7);
    // Asking twice for the column must insert it once: the spy below expects a single
    // columnsInserted.
    model.showProcessColumn(true);
    model.showProcessColumn(true);
    QCOMPARE(model.columnCount(), 8);
    QCOMPARE(inserted.size(), 1);
    // The Process column is appended as index 7, after the seven fixed columns.
    QCOMPARE(model.headerData(7, Qt::Horizontal).toString(), QStringLiteral("Process"));
    QCOMPARE(model.index(0, 7).data().toString(), QStringLiteral("4321 touch"));
    model.showProcessColumn(false);
    QCOMPARE(model.columnCount(), 7);
    QCOMPARE(removed.size(), 1);
}

// Rows come back newest first: three appended as first, second and third read back as third,
// second and first from view row 0.
void TestLogModel::showsNewestFirst()
{
    Log log;
    LogModel& model = log.model;
    log.add(row("first"));
    log.add(row("second"));
    log.add(row("third"));
    model.flush();
    QCOMPARE(nameAt(model, 0), QString("third"));
    QCOMPARE(nameAt(model, 1), QString("second"));
    QCOMPARE(nameAt(model, 2), QString("first"));
    QCOMPARE(model.storeRow(2), std::size_t{2});

    // A row not yet announced must not shift what views already show, and an announced row still
    // names its own place in the store.
    log.add(row("fourth"));
    // totalRows counts every row in the store, while rowCount counts only those announced; here 4
    // against 3, so view row 0 is still "third" until the flush.
    QCOMPARE(model.totalRows(), std::size_t{4});
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(nameAt(model, 0), QString("third"));
    QCOMPARE(model.storeRow(0), std::size_t{1});
    QCOMPARE(log.store.cell(model.storeRow(2), LogColumn::Name), std::string_view("first"));
    model.flush();
    QCOMPARE(nameAt(model, 0), QString("fourth"));
    QCOMPARE(nameAt(model, 3), QString("first"));
}

// A thousand appends send no rowsInserted at once. The timer then announces all of them as one
// insert, whose arguments are parent, first and last, so 0 and 999 here.
void TestLogModel::announcesABurstAsOneInsertOnTheTimer()
{
    Log log;
    LogModel& model = log.model;
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    for (int i = 0; i < 1000; ++i) {
        log.add(row(std::to_string(i)));
    }
    QCOMPARE(model.totalRows(), std::size_t{1000});
    QCOMPARE(inserted.count(), 0);

    QTRY_COMPARE(inserted.count(), 1);
    QCOMPARE(inserted.at(0).at(1).toInt(), 0);
    QCOMPARE(inserted.at(0).at(2).toInt(), 999);
    QCOMPARE(model.rowCount(), 1000);
}

// "pending" is in the store but not announced when the clear comes; one modelReset follows.
void TestLogModel::clearDropsPendingRows()
{
    Log log;
    LogModel& model = log.model;
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    log.add(row("shown"));
    model.flush();
    log.add(row("pending"));
    log.clear();
    QCOMPARE(reset.count(), 1);
    QCOMPARE(model.totalRows(), std::size_t{0});
    // The flush after the clear must not announce the dropped row. The only rowsInserted is the
    // one from "shown", and no rows remain.
    model.flush();
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(model.rowCount(), 0);
}

void TestLogModel::foregroundByKind_data()
{
    QTest::addColumn<EntryKind>("kind");
    QTest::addColumn<QColor>("colour");
    QTest::newRow("folder green") << EntryKind::Folder << QColor(0, 128, 0);
    QTest::newRow("file blue") << EntryKind::File << QColor(0, 0, 255);
    QTest::newRow("removed red") << EntryKind::Removed << QColor(255, 0, 0);
}

// Every column of a row takes its kind's colour, not just the Name cell. kKindRole and kindAt give
// the kind itself, as an int and as the enum.
void TestLogModel::foregroundByKind()
{
    QFETCH(EntryKind, kind);
    QFETCH(QColor, colour);
    Log log;
    LogModel& model = log.model;
    log.add(row("x", kind));
    model.flush();
    for (int c = 0; c < model.columnCount(); ++c) {
        QCOMPARE(model.index(0, c).data(Qt::ForegroundRole).value<QColor>(), colour);
    }
    QCOMPARE(model.index(0, 0).data(LogModel::kKindRole).toInt(), static_cast<int>(kind));
    QCOMPARE(model.kindAt(0), kind);
}

void TestLogModel::headers_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("right");
    QTest::newRow("timestamp") << 0 << "Timestamp" << false;
    QTest::newRow("action") << 1 << "Action" << false;
    QTest::newRow("name") << 2 << "Name" << false;
    QTest::newRow("location") << 3 << "Location" << false;
    QTest::newRow("size") << 4 << "Size [B]" << true;
    QTest::newRow("modified") << 5 << "Modified" << false;
    QTest::newRow("attrs") << 6 << "Attrs" << true;
}

// Only Size and Attrs are right-aligned. Seven columns are expected because the Process column is
// off unless showProcessColumn turns it on.
void TestLogModel::headers()
{
    QFETCH(int, column);
    QFETCH(QString, caption);
    QFETCH(bool, right);
    Log log;
    LogModel& model = log.model;
    log.add(row("x"));
    model.flush();
    QCOMPARE(model.columnCount(), 7);
    QCOMPARE(model.headerData(column, Qt::Horizontal).toString(), caption);
    const auto alignment = model.index(0, column).data(Qt::TextAlignmentRole).value<Qt::Alignment>();
    QCOMPARE(bool(alignment & Qt::AlignRight), right);
}

// The expected text is built with the same QString::fromLocal8Bit conversion the test name refers
// to, so the comparison holds under the platform's local encoding. The colon passes through
// unchanged.
void TestLogModel::textCrossesAsLocal8Bit()
{
    Log log;
    LogModel& model = log.model;
    log.add(row("caf\xc3\xa9 a:b"));
    model.flush();
    QCOMPARE(nameAt(model, 0), QString::fromLocal8Bit("caf\xc3\xa9 a:b"));
    QCOMPARE(model.index(0, static_cast<int>(LogColumn::Size)).data().toString(), QString("12"));
}

void TestLogModel::hiddenCharactersAreShownEscaped_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("shown");
    QTest::newRow("carriage return") << QByteArray("a\rb") << QStringLiteral("a\\rb");
    QTest::newRow("delete") << QByteArray("a\x7f") << QStringLiteral("a\\x7f");
    QTest::newRow("newline") << QByteArray("first\nsecond") << QStringLiteral("first\\nsecond");
    QTest::newRow("right-to-left override") << QByteArray("\xE2\x80\xAErtl") << QStringLiteral("\\u202ertl");
    QTest::newRow("isolate") << QByteArray("\xE2\x81\xA7x") << QStringLiteral("\\u2067x");
}

void TestLogModel::hiddenCharactersAreShownEscaped()
{
    QFETCH(QByteArray, name);
    QFETCH(QString, shown);
    Log log;
    LogModel& model = log.model;
    LogRow r = row(name.toStdString());
    // The location is built from the same bytes, so escaping is checked in a second column as well
    // as in Name.
    r.location = "/" + name.toStdString() + "/";
    log.add(r);
    model.flush();
    QCOMPARE(nameAt(model, 0), shown);
    QCOMPARE(model.index(0, static_cast<int>(LogColumn::Location)).data().toString(),
             QLatin1Char('/') + shown + QLatin1Char('/'));
    // What commands act on keeps the name's own bytes.
    QCOMPARE(log.store.cell(0, LogColumn::Name), std::string_view(name.constData(), std::size_t(name.size())));
}

// Each view class runs four cases: scrolling by items or by pixels, combined with being scrolled
// down or resting at the top.
void TestLogModel::rowsArrivingAboveKeepTheReadersPlace_data()
{
    QTest::addColumn<bool>("table");
    QTest::addColumn<QAbstractItemView::ScrollMode>("mode");
    QTest::addColumn<bool>("scrolledDown");
    for (const bool table : {false, true}) {
        const char* view = table ? "table" : "tree";
        QTest::addRow("%s by rows, scrolled down", view) << table << QAbstractItemView::ScrollPerItem << true;
        QTest::addRow("%s by pixels, scrolled down mid-row", view)
            << table << QAbstractItemView::ScrollPerPixel << true;
        QTest::addRow("%s by rows, at the top", view) << table << QAbstractItemView::ScrollPerItem << false;
        QTest::addRow("%s by pixels, at the top", view) << table << QAbstractItemView::ScrollPerPixel << false;
    }
}

// Scrolled down, the first visible row stays where it was; at the top the newest row is shown. Either
// way the selection stays on its row and the view is not scrolled sideways.
void TestLogModel::rowsArrivingAboveKeepTheReadersPlace()
{
    QFETCH(bool, table);
    QFETCH(QAbstractItemView::ScrollMode, mode);
    QFETCH(bool, scrolledDown);
    Log log;
    LogModel& model = log.model;
    for (int i = 0; i < 200; ++i) {
        log.add(row("old" + std::to_string(i)));
    }
    model.flush();
    // Both views are built, but only the one the data row picks gets the model and is shown.
    QTreeView tree;
    tree.setUniformRowHeights(true);
    QTableView grid;
    grid.setSelectionBehavior(QAbstractItemView::SelectRows);
    QAbstractItemView& view = table ? static_cast<QAbstractItemView&>(grid) : tree;
    view.setModel(&model);
    view.setVerticalScrollMode(mode);
    // No pointer to the anchor is kept; it is given the view it works on and is the object under
    // test.
    new tervane::TopRowAnchor(&view);
    view.resize(300, 200); // narrower than the columns: a horizontal offset to keep as well
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    if (scrolledDown) {
        view.scrollTo(model.index(100, 0), QAbstractItemView::PositionAtTop);
        // In pixel mode three more pixels scroll the top row partly out of sight. The anchor must
        // then keep that offset within the row, not just which row is on top.
        if (mode == QAbstractItemView::ScrollPerPixel) {
            view.verticalScrollBar()->setValue(view.verticalScrollBar()->value() + 3);
        }
    }
    // The name and pixel top of the first visible row are recorded, and the row two below it is
    // selected, to compare after new rows arrive.
    const QModelIndex top = view.indexAt(QPoint(0, 0));
    const QString topName = nameAt(model, top.row());
    const int topY = view.visualRect(top).top();
    view.setCurrentIndex(model.index(top.row() + 2, 0));
    const QString selectedName = nameAt(model, top.row() + 2);
    view.horizontalScrollBar()->setValue(30); // after selecting, which brings the first column into view
    // A table scrolls sideways by columns, so the bar may stop short of 30.
    const int across = view.horizontalScrollBar()->value();
    QVERIFY(across > 0);

    // The five new rows are all newer than the 200 old ones, so they land above them and shift
    // every view row by five.
    for (int i = 0; i < 5; ++i) {
        log.add(row("new" + std::to_string(i)));
    }
    model.flush();
    // processEvents lets the view and the anchor handle the layout change the flush started before
    // positions are read.
    QCoreApplication::processEvents();

    const QModelIndex nowTop = view.indexAt(QPoint(0, 0));
    // Scrolled down, the same name must sit at the same pixel height. At the top, the view follows
    // the newest row, "new4", the last one added.
    if (scrolledDown) {
        QCOMPARE(nameAt(model, nowTop.row()), topName);
        QCOMPARE(view.visualRect(nowTop).top(), topY);
    } else {
        QCOMPARE(nowTop.row(), 0);
        QCOMPARE(nameAt(model, 0), QString("new4"));
    }
    const QModelIndexList selected = view.selectionModel()->selectedRows();
    QCOMPARE(selected.size(), 1);
    QCOMPARE(nameAt(model, selected.first().row()), selectedName);
    QCOMPARE(view.horizontalScrollBar()->value(), across);
}

QTEST_MAIN(TestLogModel)
#include "TestLogModel.moc"

void TestLogModel::narrowingStaysConsistentWhileRowsArrive()
{
    Log log;
    LogModel& model = log.model;
    // More rows than one search slice, so rows arrive and are announced between slices.
    const int rows = static_cast<int>(LogModel::kSearchSlice) + 10'000;
    for (int i = 0; i < rows; ++i) {
        log.add(row("r" + std::to_string(i)));
    }
    model.flush();
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // The expected list is built straight from the store, matching on the character '7', so it
    // does not depend on the model's own search.
    const auto expected = [&] {
        QStringList names;
        for (std::size_t i = 0; i < log.store.size(); ++i) {
            const std::string_view name = log.store.cell(i, LogColumn::Name);
            if (name.find('7') != std::string_view::npos) {
                // fromLatin1 is enough because every name in this test is plain ASCII.
                names << QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
            }
        }
        return names;
    };
    const auto shown = [&] {
        QStringList names;
        for (int r = 0; r < model.rowCount(); ++r) {
            names << nameAt(model, r);
        }
        return names;
    };

    // Narrowing starts a search that is still running afterwards. Rows appended in the meantime
    // are tested as they arrive: "new-7" leads the list, while "new-8" never shows.
    model.narrow(tervane::RowQuery{"7"});
    QVERIFY(model.searching());
    QVERIFY(model.rowCount() > 0); // the newest matches show at once
    log.add(row("new-7"));
    log.add(row("new-8"));
    model.flush();
    QCOMPARE(nameAt(model, 0), QString("new-7"));
    // QTRY_VERIFY spins the event loop so the remaining slices run until the search ends.
    QTRY_VERIFY(!model.searching());
    log.add(row("newer-7"));
    model.flush();
    QCOMPARE(shown(), expected());
    QCOMPARE(model.matchingRows(), static_cast<std::size_t>(expected().size()));
    // rowOfStoreRow maps a store row to its view row, and gives nullopt for a row the narrowing
    // hides.
    QCOMPARE(model.rowOfStoreRow(0), std::optional<int>(0));
    QCOMPARE(model.rowOfStoreRow(1), std::nullopt); // "new-8"

    // Cleared in the middle of a search: nothing left to search, and narrowing goes on for new rows.
    model.narrow(tervane::RowQuery{"1"});
    QVERIFY(model.searching());
    // Clearing ends the running search at once. The query stays, so of the two later rows only
    // "after-1" shows.
    log.clear();
    QVERIFY(!model.searching());
    log.add(row("after-1"));
    log.add(row("after-2"));
    model.flush();
    QCOMPARE(shown(), QStringList{"after-1"});

    // Narrowing with nullopt lifts the filter, and both rows added after the clear show again.
    model.narrow(std::nullopt);
    QCOMPARE(model.rowCount(), 2);
}
