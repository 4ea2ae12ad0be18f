// SPDX-License-Identifier: MIT
// Every menu command on the real window with a real watched scratch directory. Modal boxes and the folder
// browser are answered through our seams; changes made while they are "open" are served the way a nested
// modal loop serves them.

#include "base/globals.h"
#include "tests/support/TempDir.h"
#include "tests/ui/Pump.h"
#include "ui/Application.h"
#include "ui/LogModel.h"
#include "ui/Main.h"
#include "ui/MessageBoxes.h"
#include "ui/ShellServices.h"
#include "watch/MainThreadQueue.h"
#include "watch/TThread.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QStatusBar>
#include <QTableView>
#include <QtTest>

#include <filesystem>

using namespace tervane;
namespace fs = std::filesystem;

// Receives what the desktop would be asked to open.
class LinkCatcher : public QObject
{
    Q_OBJECT
public:
    // URLs in the order the desktop was asked to open them.
    QStringList seen;
public slots:
    // setUrlHandler names this method as "open", so it must stay a slot under that name.
    void open(const QUrl& url) { seen.append(url.toString()); }
};

// Each test gets a new window watching a fresh scratch directory, plus a second directory to move
// the watch to; cleanup takes all of it down.
class TestCommands : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<test::TempDir> m_dir;
    std::unique_ptr<test::TempDir> m_other;
    std::unique_ptr<Twnd_rv_Main> m_window;
    // Every message box request, recorded before it is answered.
    std::vector<BoxRequest> m_boxes;
    // Answer for the current test; init sets it to Ok, and a test may replace it, even with one
    // that changes files and pumps.
    std::function<BoxResult(const BoxRequest&)> m_answer;
    // What the folder browser returns for a given starting directory; nullopt means the user
    // cancelled.
    std::function<std::optional<std::string>(const std::string&)> m_browser;
    // Starting directory of each browser call, one entry per call.
    std::vector<std::string> m_browserInitial;

    Twnd_rv_Main& w() { return *m_window; }
    LogModel& log() { return *w().logModel(); }

    bool pump(const std::function<bool()>& done, int ms = 10000) { return test::pumpUntil(done, ms); }
    // Serves hand-offs for a moment: for checks that something does NOT arrive.
    void settle()
    {
        // The condition never holds, so this always serves hand-offs for the full 300 ms.
        pump([] { return false; }, 300);
    }

    bool logged(const QString& action, const QString& name) { return rowOf(action, name) >= 0; }
    bool waitLogged(const QString& action, const QString& name)
    {
        return pump([&] { return logged(action, name); });
    }
    int rowOf(const QString& action, const QString& name)
    {
        // Flushing first counts rows the model still holds back; column 1 holds the action and
        // column 2 the name, and the first match wins.
        log().flush();
        for (int r = 0; r < log().rowCount(); ++r) {
            if (log().data(log().index(r, 1)).toString() == action &&
                log().data(log().index(r, 2)).toString() == name) {
                return r;
            }
        }
        return -1;
    }
    void selectRow(int row)
    {
        // A negative row clears the selection, as the "no row selected" cases need.
        if (row < 0) {
            w().List->clearSelection();
        } else {
            w().List->setCurrentIndex(log().index(row, 0));
        }
    }
    // Menu items are found by object name.
    QAction* item(const char* name) { return w().findChild<QAction*>(QString::fromLatin1(name)); }
    // A click on a menu item: auto-check items toggle their mark first, as the menu does.
    void click(const char* name) { item(name)->trigger(); }

private slots:
    void initTestCase() { installShellServices(); }

    void init()
    {
        m_boxes.clear();
        m_answer = [](const BoxRequest&) { return BoxResult::Ok; };
        // Each request is recorded and then answered through m_answer, so a test can change the
        // answer without reinstalling the handler.
        setMessageBoxHandler([this](const BoxRequest& r) {
            m_boxes.push_back(r);
            return m_answer(r);
        });
        SetApplicationTitle(QStringLiteral("Demo"));
        m_dir = std::make_unique<test::TempDir>();
        m_other = std::make_unique<test::TempDir>();
        m_browser = [](const std::string&) { return std::nullopt; };
        m_browserInitial.clear();
        Twnd_rv_Main::Hooks hooks;
        hooks.directory = m_dir->str();
        // Only the directory prompt reaches m_browser; any other title is treated as a cancel and
        // not recorded.
        hooks.browseForFolder = [this](QWidget*, const QString& title, const std::string& initial) {
            if (title != QStringLiteral("Select directory to watch")) {
                return std::optional<std::string>();
            }
            m_browserInitial.push_back(initial);
            return m_browser(initial);
        };
        m_window = std::make_unique<Twnd_rv_Main>(nullptr, hooks);
        // The window starts out watching m_dir.
        QVERIFY(w().DiskMon()->Active());
    }
    void cleanup()
    {
        // The window goes before the directories it watches, and WaitForThreads runs last.
        m_window.reset();
        m_dir.reset();
        m_other.reset();
        setMessageBoxHandler({});
        WaitForThreads();
    }

    void activeToggles()
    {
        click("mmActive");
        QVERIFY(!w().DiskMon()->Active());
        m_dir->write("while-off");
        // Proving that a change does not arrive takes a wait of fixed length.
        settle();
        QVERIFY(!logged("Add", "while-off"));
        click("mmActive");
        QVERIFY(w().DiskMon()->Active());
        m_dir->write("while-on");
        QVERIFY(waitLogged("Add", "while-on"));
    }

    void setDirectoryMovesTheWatchAndTheCaption_data()
    {
        QTest::addColumn<bool>("running");
        QTest::addColumn<bool>("same");
        QTest::newRow("running, new directory") << true << false;
        QTest::newRow("running, same directory") << true << true;
        QTest::newRow("stopped, new directory") << false << false;
    }
    void setDirectoryMovesTheWatchAndTheCaption()
    {
        QFETCH(bool, running);
        QFETCH(bool, same);
        // The stopped row turns watching off before setting the directory, and the check below
        // shows it stays off.
        if (!running) {
            click("mmActive");
        }
        const std::string target = same ? m_dir->str() : m_other->str();
        m_browser = [&](const std::string&) { return std::optional<std::string>(target); };
        click("mmSetdirectory");
        // The browser is opened once, on the directory being watched.
        QCOMPARE(m_browserInitial, std::vector<std::string>{m_dir->str()});
        QCOMPARE(w().DiskMon()->Directory(), target);
        QCOMPARE(w().windowTitle(), QStringLiteral("Demo - [%1]").arg(QString::fromStdString(target)));
        QCOMPARE(w().DiskMon()->Active(), running);
        if (running) {
            // In the same-directory row the watch is still on m_dir.
            test::TempDir& watched = same ? *m_dir : *m_other;
            watched.write("in-target");
            QVERIFY(waitLogged("Add", "in-target"));
        }
    }

    // Cancelling changes nothing, and the watch keeps logging while the browser is open.
    void cancelledBrowserNeverInterruptsTheWatch()
    {
        // The change is made and logged while the browser is open, just as a nested modal loop
        // would serve it.
        m_browser = [&](const std::string&) {
            m_dir->write("during-browser");
            pump([&] { return logged("Add", "during-browser"); });
            return std::optional<std::string>();
        };
        const QString caption = w().windowTitle();
        click("mmSetdirectory");
        // No pump is needed here: the row must already have arrived during the browser call.
        QVERIFY(logged("Add", "during-browser"));
        QCOMPARE(w().windowTitle(), caption);
        QCOMPARE(w().DiskMon()->Directory(), m_dir->str());
        QVERIFY(w().DiskMon()->Active());
    }

    // The real folder browser: opened on the current directory when it exists, cancel gives nothing,
    // a confirmed directory comes back as its path. A symbolic link to a directory counts as one.
    void realFolderBrowser_data()
    {
        QTest::addColumn<bool>("initialExists");
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<bool>("viaLinks");
        QTest::newRow("existing, cancelled") << true << false << false;
        QTest::newRow("existing, confirmed") << true << true << false;
        QTest::newRow("missing, confirmed") << false << true << false;
        QTest::newRow("links to directories, confirmed") << true << true << true;
    }
    void realFolderBrowser()
    {
        QFETCH(bool, initialExists);
        QFETCH(bool, confirm);
        QFETCH(bool, viaLinks);
        // The missing path does not exist, so the dialog cannot open on it; the check at openedOn
        // expects a mismatch.
        std::string initial = initialExists ? m_dir->str() : m_dir->str() + "/missing";
        fs::path chosen = m_other->mkdir("chosen");
        const test::TempDir links;
        if (viaLinks) {
            // The links live in a third scratch directory, so both ends exist apart from the
            // links.
            fs::create_directory_symlink(initial, links.path() / "initial");
            fs::create_directory_symlink(chosen, m_other->path() / "chosen-link");
            initial = (links.path() / "initial").string();
            chosen = m_other->path() / "chosen-link";
        }
        QString openedOn;
        QString title;
        // The zero timer fires inside the dialog's modal loop; if no file dialog is active, title
        // stays empty and the title check fails.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr) {
                return;
            }
            openedOn = dialog->directory().absolutePath();
            title = dialog->windowTitle();
            if (confirm) {
                // The dialog moves to m_other and selects only the entry's name, as a user picking
                // it from the list would.
                dialog->setDirectory(QString::fromStdString(m_other->str()));
                dialog->selectFile(QString::fromStdString(chosen.filename().string()));
                QMetaObject::invokeMethod(dialog, "accept");
            } else {
                dialog->reject();
            }
        });
        const auto result = Twnd_rv_Main::showFolderBrowser(&w(), QStringLiteral("Select directory to watch"), initial);
        QCOMPARE(title, QStringLiteral("Select directory to watch"));
        // In the link row the dialog must show the link's own path, not the directory it points
        // to.
        QCOMPARE(openedOn == QString::fromStdString(initial), initialExists);
        QCOMPARE(result.has_value(), confirm);
        if (confirm) {
            // For the link row, chosen now names the link, so the path comes back as the link, not
            // its target.
            QCOMPARE(*result, chosen.string());
        }
    }

    void subtreeUncheckedWhileRunning()
    {
        m_dir->mkdir("sub");
        w().ApplicationEventsIdle(); // as at the first idle: the mark follows WatchSubtree
        click("mmWS");               // the item toggles itself off, then the command restarts without subdirectories
        QVERIFY(!w().DiskMon()->WatchSubtree());
        QVERIFY(w().DiskMon()->Active());
        m_dir->write("sub/deep");
        m_dir->write("top");
        QVERIFY(waitLogged("Add", "top"));
        // "top" arriving proves the watch runs; the wait then gives "deep" time to show up if it
        // ever would.
        settle();
        QVERIFY(!logged("Add", "deep"));
        w().ApplicationEventsIdle();
        // After the next idle the mark shows WatchSubtree is now off.
        QVERIFY(!w().mmWS->isChecked());
    }

    void actionsNarrowTheLog()
    {
        // Each click unticks one action, so all five leave the action set empty.
        for (const char* name : {"Add1", "Remove1", "Modify1", "RenameOld1", "RenameNew1"}) {
            click(name);
        }
        QVERIFY(w().DiskMon()->WatchAction().empty());
        QVERIFY(w().DiskMon()->Active());
        // Unlike an empty filter, an empty action set does not stall the watch; it simply logs
        // nothing.
        QVERIFY(!w().DiskMon()->Health().stall);
        m_dir->write("ignored");
        settle();
        QCOMPARE(log().totalRows(), size_t(0));
        // Ticking Remove again leaves it as the only action.
        click("Remove1");
        QCOMPARE(w().DiskMon()->WatchAction(), TWatchActionSet{TWatchAction::waRemove});
        m_dir->write("created");
        // Creating and removing the file gives both kinds of change, but only the removal may be
        // logged.
        fs::remove(m_dir->path() / "created");
        QVERIFY(waitLogged("Remove", "created"));
        QVERIFY(!logged("Add", "created"));
    }

    // An empty notification filter stalls the watch: Active stays checked, nothing is logged, and the
    // window says why; checking any kind again restarts it and the notice goes.
    void emptyFilterIsStalledAndSaysSo()
    {
        // Unticking all eight kinds empties the notification filter.
        for (const char* name : {"Filename1", "Directoryname1", "Attributes1", "Size1", "Lastwrite1", "Lastaccess1",
                                 "Creation1", "Security1"}) {
            click(name);
        }
        QVERIFY(w().DiskMon()->WatchFilter().empty());
        QVERIFY(w().DiskMon()->Active());
        // The stall is reported only in the label, with no message box.
        QVERIFY(m_boxes.empty());
        w().ApplicationEventsIdle();
        QVERIFY(w().mmActive->isChecked());
        QCOMPARE(w().FWatchHealth->text(), QStringLiteral("Not watching: no notification kind selected"));
        QVERIFY(!w().FWatchHealth->isHidden());
        // The status bar's own text colour is the reference: the warning must differ from it.
        const QColor plain = w().statusBar()->palette().color(QPalette::WindowText);
        QVERIFY(w().FWatchHealth->palette().color(QPalette::WindowText) != plain);
        m_dir->write("unseen");
        settle();
        QVERIFY(!logged("Add", "unseen"));

        click("Filename1");
        QCOMPARE(w().DiskMon()->WatchFilter(), TWatchFilterSet{TWatchFilter::wfFilename});
        QVERIFY2(w().FWatchHealth->text().startsWith(QStringLiteral("Watching")), qPrintable(w().FWatchHealth->text()));
        QCOMPARE(w().FWatchHealth->palette().color(QPalette::WindowText), plain); // news, not a warning
        m_dir->write("seen");
        QVERIFY(waitLogged("Add", "seen"));
    }

    void missingDirectoryIsShownWithTheSystemsReason()
    {
        // A path that does not exist, inside the second scratch directory.
        const std::string missing = m_other->str() + "/nope";
        m_browser = [&](const std::string&) { return std::optional<std::string>(missing); };
        click("mmSetdirectory");
        // Watching stays on for a missing directory; the label carries the system's reason
        // instead.
        QVERIFY(w().DiskMon()->Active());
        QVERIFY2(w().FWatchHealth->text().contains(QStringLiteral("No such file or directory")),
                 qPrintable(w().FWatchHealth->text()));
        m_browser = [&](const std::string&) { return std::optional<std::string>(m_dir->str()); };
        click("mmSetdirectory");
        // "Watching" appears at once, but the facility is only added later, hence the pump.
        QVERIFY2(w().FWatchHealth->text().startsWith(QStringLiteral("Watching")), qPrintable(w().FWatchHealth->text()));
        // Once set up, the label says which kernel facility watches.
        const QRegularExpression facility(QStringLiteral(" with (fanotify|inotify)$"));
        QVERIFY2(pump([&] { return w().FWatchHealth->text().contains(facility); }),
                 qPrintable(w().FWatchHealth->text()));
    }

    void watchedDirectoryGoneIsShown()
    {
        // The watched directory is made inside m_other so it can be removed while the watch runs.
        const fs::path watched = m_other->mkdir("watched");
        m_browser = [&](const std::string&) { return std::optional<std::string>(watched.string()); };
        click("mmSetdirectory");
        fs::remove_all(watched);
        QVERIFY(pump([&] { return w().FWatchHealth->text().contains(QStringLiteral("gone")); }));
        // Losing the directory does not turn watching off.
        QVERIFY(w().DiskMon()->Active());
    }

    void clearLog_data()
    {
        // The answer is stored as an int and turned back into a BoxResult when the question is
        // answered.
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("withRows");
        QTest::addColumn<bool>("cleared");
        QTest::newRow("yes") << int(BoxResult::Yes) << true << true;
        QTest::newRow("no") << int(BoxResult::No) << true << false;
        QTest::newRow("empty list, yes") << int(BoxResult::Yes) << false << true;
    }
    void clearLog()
    {
        QFETCH(int, answer);
        QFETCH(bool, withRows);
        QFETCH(bool, cleared);
        if (withRows) {
            m_dir->write("before");
            QVERIFY(waitLogged("Add", "before"));
        }
        const size_t rowsBefore = log().totalRows();
        const QString statusBefore = w().FStatusPanel->text();
        m_answer = [&](const BoxRequest& r) {
            // Rows keep arriving while the question is open.
            m_dir->write("during-question");
            pump([&] { return logged("Add", "during-question"); });
            // Only the confirmation question gets the row's answer; any other box is answered Ok.
            return r.caption == QStringLiteral("Confirm") ? BoxResult(answer) : BoxResult::Ok;
        };
        click("Clearlog1");
        // Exactly one box, the question, was shown, even though rows arrived while it was open.
        QCOMPARE(m_boxes.size(), size_t(1));
        QCOMPARE(m_boxes[0].caption, QStringLiteral("Confirm"));
        QCOMPARE(m_boxes[0].text, QStringLiteral("Clear log?"));
        QCOMPARE(m_boxes[0].buttons, BoxButtons::YesNo);
        QCOMPARE(m_boxes[0].icon, BoxIcon::Question);
        if (cleared) {
            // A yes clears every row, including the one logged while the question was open.
            QCOMPARE(log().totalRows(), size_t(0));
            QCOMPARE(w().FStatusPanel->text(), QStringLiteral("Event count: 0"));
            m_dir->write("after");
            QVERIFY(waitLogged("Add", "after"));
            // After clearing, the count follows new rows again.
            QCOMPARE(w().FStatusPanel->text(), QStringLiteral("Event count: %1").arg(log().totalRows()));
        } else {
            // A no keeps the old rows plus the one that arrived while the question was open.
            QVERIFY(log().totalRows() > rowsBefore);
            QVERIFY(w().FStatusPanel->text() != statusBefore || rowsBefore == 0);
        }
    }

    void exitClosesTheWindow()
    {
        // The window is shown first, so the visibility check after Exit means something.
        w().show();
        QVERIFY(QTest::qWaitForWindowExposed(&w()));
        click("mmExit");
        QVERIFY(!w().isVisible());
    }

    // Ctrl+C in the list puts the selected row on the clipboard as the list shows it, cells between tabs.
    void copySelectedRow_data()
    {
        // Names are raw bytes, turned into text with fromLocal8Bit as the list shows them.
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<bool>("select");
        QTest::newRow("plain name") << QByteArray("a b.txt") << true;
        QTest::newRow("tab in the name stays one cell") << QByteArray("tab\there") << true;
        QTest::newRow("no row selected: clipboard kept") << QByteArray("kept.txt") << false;
    }
    void copySelectedRow()
    {
        QFETCH(QByteArray, name);
        QFETCH(bool, select);
        m_dir->write(name.toStdString(), "x");
        // The log shows a tab in a name as the two characters backslash and t, which keeps it
        // inside one cell.
        const QString shownName = QString::fromLocal8Bit(name).replace(u'\t', QStringLiteral("\\t"));
        QVERIFY(waitLogged("Add", shownName));
        const int row = rowOf("Add", shownName);
        QStringList cells;
        for (int c = 0; c < log().columnCount(); ++c) {
            cells << log().data(log().index(row, c)).toString();
        }
        // A known clipboard text shows whether the copy left it alone.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        w().show();
        // The window must be active for the key sequence to reach the list.
        QVERIFY(QTest::qWaitForWindowActive(&w()));
        w().List->setFocus();
        selectRow(select ? row : -1);
        QTest::keySequence(w().List, QKeySequence::Copy);
        if (!select) {
            QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
            return;
        }
        const QString copied = QGuiApplication::clipboard()->text();
        QCOMPARE(copied.split(u'\t').size(), log().columnCount()); // seven, and Process where a row names one
        QCOMPARE(copied, cells.join(u'\t'));
        QVERIFY(m_boxes.empty());
    }

    // "Open Containing Folder" is offered while the row's folder is a folder, and opens it as links open.
    void openContainingFolder_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("folder"); ///< below the watched one; empty when nothing may open
        // "." stands for the watched directory itself; empty means no folder may open.
        QTest::newRow("added file") << "Add"
                                    << "kept"
                                    << ".";
        QTest::newRow("removed entry, folder still there") << "Remove"
                                                           << "gone"
                                                           << ".";
        // The folder that held "inner" was removed, so nothing may open for it.
        QTest::newRow("entry in a folder since removed") << "Add"
                                                         << "inner"
                                                         << "";
        QTest::newRow("no row selected") << ""
                                         << ""
                                         << "";
    }
    void openContainingFolder()
    {
        QFETCH(QString, action);
        QFETCH(QString, name);
        QFETCH(QString, folder);
        // "kept" stays; "gone" is removed while its folder stays; "sub" and its "inner" are
        // removed together.
        m_dir->write("kept");
        m_dir->write("gone");
        m_dir->mkdir("sub");
        QVERIFY(waitLogged("Add", "sub"));
        m_dir->write("sub/inner");
        QVERIFY(waitLogged("Add", "inner"));
        fs::remove(m_dir->path() / "gone");
        fs::remove_all(m_dir->path() / "sub");
        // Waiting for both removals makes the folder state final before a row is picked.
        QVERIFY(waitLogged("Remove", "gone") && waitLogged("Remove", "sub"));
        selectRow(action.isEmpty() ? -1 : rowOf(action, name));

        LinkCatcher catcher;
        // Every file URL goes to the catcher until the handler is unset below.
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
        // Opening the popup is what sets the item's enabled state.
        w().PopupMenuPopup();
        QCOMPARE(item("pmOpenFolder")->isEnabled(), !folder.isEmpty());
        QVERIFY(!QKeySequence::mnemonic(item("pmOpenFolder")->text()).isEmpty()); // reachable by keyboard
        // The direct call runs whether or not the item is enabled; for an empty folder it must
        // open nothing by itself.
        w().cmOpenFolder(nullptr); // the presenter's own guard, as a disabled item cannot be clicked
        click("pmOpenFolder");
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        if (folder.isEmpty()) {
            QCOMPARE(catcher.seen, QStringList());
        } else {
            const QString url = QUrl::fromLocalFile(QString::fromStdString(m_dir->str() + "/")).toString();
            // When the item is enabled, the direct call and the click each open the watched
            // folder, a trailing slash on the path.
            QCOMPARE(catcher.seen, QStringList({url, url}));
        }
        QVERIFY(m_boxes.empty());
    }

    // The help items hand their links to the desktop, empty ones included, without a message.
    void helpItemsOpenTheirLinks()
    {
        GlobalVars.HelpContentLink = "tervane-test:content";
        GlobalVars.HelpHowTosTutorialVideosLink = "tervane-test:howto";
        GlobalVars.HelpHomePageLink = "tervane-test:home";
        GlobalVars.HelpMoreFreeToolsLink = "tervane-test:tools";
        // An empty link has no tervane-test scheme, so the catcher never sees it; six items are
        // clicked, but only five URLs arrive.
        GlobalVars.HelpCheckForUpdatesLink = "";
        GlobalVars.HelpSupportLink = "tervane-test:support";
        LinkCatcher catcher;
        QStringList& opened = catcher.seen;
        QDesktopServices::setUrlHandler(QStringLiteral("tervane-test"), &catcher, "open");
        for (const char* name : {"HelpContent1", "HowTosTutorialVideos1", "HomePage1", "MoreFreeTools1",
                                 "CheckforUpdates1", "ContactTechnicalSupport1"}) {
            click(name);
        }
        QDesktopServices::unsetUrlHandler(QStringLiteral("tervane-test"));
        QCOMPARE(opened, QStringList({"tervane-test:content", "tervane-test:howto", "tervane-test:home",
                                      "tervane-test:tools", "tervane-test:support"}));
        QVERIFY(m_boxes.empty());
        // Resetting the record keeps these test links from reaching later tests.
        GlobalVars = TGlobalVars{};
    }
};

QTEST_MAIN(TestCommands)
#include "TestCommands.moc"
