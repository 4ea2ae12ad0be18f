// SPDX-License-Identifier: MIT
// The find bar on the real window: typing finds, F3 and Shift+F3 go on either way, the list narrows to
// matching rows, actions and kinds, and the status bar says how many it shows. Rows come from the window's
// own change handler, with the watch off so nothing else arrives.

#include "base/globals.h"
#include "tests/support/TempDir.h"
#include "ui/Application.h"
#include "ui/FindBar.h"
#include "ui/LogModel.h"
#include "ui/Main.h"
#include "ui/MessageBoxes.h"
#include "watch/TThread.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressDialog>
#include <QTableView>
#include <QToolButton>
#include <QtTest>

#include <fstream>
#include <string>

using namespace tervane;

class TestFind : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<test::TempDir> m_dir;
    std::unique_ptr<Twnd_rv_Main> m_window;
    std::string m_saved; // where the save dialog answers to save, as JSON lines

    Twnd_rv_Main& w() { return *m_window; }
    LogModel& log() { return *w().logModel(); }
    FindBar& bar() { return *w().FFindBar; }

    void change(TWatchAction action, const std::string& name) { w().DiskMonChange(w().DiskMon(), action, name); }
    /// The Name cells of the rows the list shows, top first.
    QStringList shownNames()
    {
        log().finishSearch();
        QStringList names;
        for (int r = 0; r < log().rowCount(); ++r) {
            names << log().data(log().index(r, 2)).toString();
        }
        return names;
    }
    QString selectedName()
    {
        const QModelIndexList rows = w().List->selectionModel()->selectedRows(2);
        return rows.isEmpty() ? QString() : rows.first().data().toString();
    }
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(key), modifiers);
    }
    void idle() { QCoreApplication::processEvents(); }
    QString showing() { return w().FShowing->isVisible() ? w().FShowing->text() : QString(); }
    void pick(QToolButton* button, const QString& caption)
    {
        for (QAction* action : button->menu()->actions()) {
            if (action->text() == caption) {
                action->trigger();
                return;
            }
        }
        QFAIL(qPrintable("no item " + caption));
    }

private slots:
    void init()
    {
        SetApplicationTitle(QStringLiteral("Demo"));
        setMessageBoxHandler([](const BoxRequest&) { return BoxResult::Yes; });
        m_dir = std::make_unique<test::TempDir>();
        m_dir->write("alpha.txt");
        m_dir->mkdir("Alpha-dir");
        Twnd_rv_Main::Hooks hooks;
        hooks.directory = m_dir->str();
        hooks.saveFileName = [this](QWidget*, const QString&, const QStringList&) {
            return std::optional<SaveFileAnswer>(SaveFileAnswer{m_saved, 1});
        };
        m_window = std::make_unique<Twnd_rv_Main>(nullptr, hooks);
        w().DiskMon()->SetActive(false);
        w().show();
        QVERIFY(QTest::qWaitForWindowActive(&w()));
        w().List->setFocus();
        // Oldest first: the list shows them the other way round.
        change(TWatchAction::waAdd, "alpha.txt");
        change(TWatchAction::waAdd, "beta");
        change(TWatchAction::waRemove, "ALPHA-gone");
        change(TWatchAction::waModify, "Alpha-dir");
        change(TWatchAction::waAdd, "gamma");
        log().flush();
    }
    void cleanup()
    {
        m_window.reset();
        m_dir.reset();
        setMessageBoxHandler({});
        WaitForThreads();
    }

    void typingFindsAndF3GoesOnEitherWay()
    {
        key(Qt::Key_F, Qt::ControlModifier);
        QVERIFY(bar().isVisible());
        QCOMPARE(QApplication::focusWidget(), bar().FindText);
        QTest::keyClicks(bar().FindText, QStringLiteral("alp"));
        QCOMPARE(selectedName(), QStringLiteral("Alpha-dir")); // the newest match, case ignored
        QVERIFY(bar().NotFound->isHidden());
        key(Qt::Key_F3);
        QCOMPARE(selectedName(), QStringLiteral("ALPHA-gone"));
        key(Qt::Key_F3);
        QCOMPARE(selectedName(), QStringLiteral("alpha.txt"));
        key(Qt::Key_F3);
        QCOMPARE(selectedName(), QStringLiteral("Alpha-dir")); // wraps round to the newest
        key(Qt::Key_F3, Qt::ShiftModifier);
        QCOMPARE(selectedName(), QStringLiteral("alpha.txt")); // and back
        // A longer text keeps the row when it still matches; a text nothing holds says so and keeps it too.
        QTest::keyClicks(bar().FindText, QStringLiteral("ha.t"));
        QCOMPARE(selectedName(), QStringLiteral("alpha.txt"));
        QTest::keyClicks(bar().FindText, QStringLiteral("zz"));
        QVERIFY(bar().NotFound->isVisible());
        QCOMPARE(selectedName(), QStringLiteral("alpha.txt"));
        // The location is searched too: every row is under the scratch folder.
        bar().FindText->clear();
        QTest::keyClicks(bar().FindText, QString::fromStdString(m_dir->path().filename().string()).toUpper());
        QVERIFY(bar().NotFound->isHidden());
        key(Qt::Key_Escape);
        QVERIFY(bar().isHidden());
        QCOMPARE(QApplication::focusWidget(), w().List);
    }

    void narrowingShowsOnlyMatchingRowsAndCountsThem()
    {
        key(Qt::Key_F, Qt::ControlModifier);
        QTest::keyClicks(bar().FindText, QStringLiteral("alpha"));
        QCOMPARE(selectedName(), QStringLiteral("Alpha-dir"));
        QCOMPARE(shownNames().size(), 5); // finding alone narrows nothing
        bar().ShowOnlyMatching->click();
        QCOMPARE(shownNames(), (QStringList{"Alpha-dir", "ALPHA-gone", "alpha.txt"}));
        QCOMPARE(selectedName(), QStringLiteral("Alpha-dir")); // the selection stays on its row
        idle();
        QCOMPARE(showing(), QStringLiteral("Showing 3 of 5"));
        QCOMPARE(w().FStatusPanel->text(), QStringLiteral("Event count: 5"));

        // New rows: a match leads the list, anything else is only counted.
        change(TWatchAction::waAdd, "alpha-new");
        change(TWatchAction::waAdd, "delta");
        log().flush();
        idle();
        QCOMPARE(shownNames(), (QStringList{"alpha-new", "Alpha-dir", "ALPHA-gone", "alpha.txt"}));
        QCOMPARE(showing(), QStringLiteral("Showing 4 of 7"));

        // Kinds and actions narrow as well, with the text or without it.
        pick(bar().KindsButton, QStringLiteral("Removed entry"));
        QCOMPARE(shownNames(), (QStringList{"Alpha-dir", "alpha.txt"}));
        pick(bar().ActionsButton, QStringLiteral("Modify"));
        QCOMPARE(shownNames(), (QStringList{"alpha.txt"}));
        bar().ShowOnlyMatching->click();
        QCOMPARE(shownNames(), (QStringList{"alpha.txt"})); // the only file or folder added that exists
        idle();
        QCOMPARE(showing(), QStringLiteral("Showing 1 of 7"));

        // Closing the bar shows every row again, the selection still on its row.
        w().List->setCurrentIndex(log().index(0, 0));
        key(Qt::Key_Escape);
        idle();
        QCOMPARE(shownNames().size(), 7);
        QCOMPARE(selectedName(), QStringLiteral("alpha.txt"));
        QCOMPARE(showing(), QString());
    }

    void savingANarrowedListSavesWhatItShows()
    {
        key(Qt::Key_F, Qt::ControlModifier);
        QTest::keyClicks(bar().FindText, QStringLiteral("alpha"));
        bar().ShowOnlyMatching->click();
        pick(bar().KindsButton, QStringLiteral("Removed entry"));
        m_saved = (m_dir->path() / "saved.jsonl").string();
        w().mmSaveLog->trigger();
        std::ifstream file(m_saved);
        QStringList names;
        for (std::string line; std::getline(file, line);) {
            const auto at = line.find("\"name\":\"");
            QVERIFY(at != std::string::npos);
            const auto begin = at + 8;
            names << QString::fromStdString(line.substr(begin, line.find('"', begin) - begin));
        }
        QCOMPARE(names, (QStringList{"Alpha-dir", "alpha.txt"}));
    }

    // Saving right after narrowing a long log: the older matches are searched under the save's progress,
    // a slice at a time, so the window keeps its turns, and the file still holds every match.
    void aLongNarrowedSaveSearchesUnderTheProgress()
    {
        const std::size_t rows = 4 * LogModel::kSearchSlice;
        for (std::size_t i = 0; i < rows; ++i) {
            change(TWatchAction::waAdd, (i % 1000 == 0 ? "needle-" : "hay-") + std::to_string(i));
        }
        log().flush();
        key(Qt::Key_F, Qt::ControlModifier);
        QTest::keyClicks(bar().FindText, QStringLiteral("needle"));
        bar().ShowOnlyMatching->click();
        QVERIFY(log().searching());
        bool searchingUnderProgress = false;
        QTimer::singleShot(0, &w(), [&] {
            auto* dialog = w().findChild<QProgressDialog*>(QStringLiteral("SaveProgress"));
            searchingUnderProgress = dialog != nullptr && dialog->isVisible() && log().searching();
        });
        m_saved = (m_dir->path() / "saved.jsonl").string();
        w().mmSaveLog->trigger();
        QVERIFY(searchingUnderProgress);
        std::ifstream file(m_saved);
        std::size_t needles = 0;
        for (std::string line; std::getline(file, line);) {
            needles += line.find("\"name\":\"needle-") != std::string::npos ? 1 : 0;
        }
        QCOMPARE(needles, rows / 1000);
    }

    void clearingANarrowedLogKeepsNarrowing()
    {
        key(Qt::Key_F, Qt::ControlModifier);
        QTest::keyClicks(bar().FindText, QStringLiteral("gamma"));
        bar().ShowOnlyMatching->click();
        QCOMPARE(shownNames(), QStringList{"gamma"});
        w().Clearlog1->trigger();
        QCOMPARE(shownNames(), QStringList());
        change(TWatchAction::waAdd, "beta");
        change(TWatchAction::waAdd, "gamma");
        log().flush();
        QCOMPARE(shownNames(), QStringList{"gamma"});
    }
};

QTEST_MAIN(TestFind)
#include "TestFind.moc"
