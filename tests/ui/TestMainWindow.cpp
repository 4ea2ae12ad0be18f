// SPDX-License-Identifier: MIT
// The real main window on the offscreen platform: its layout, menus, legend, live state and the log it
// makes from real changes in a scratch directory.

#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"
#include "tests/ui/Pump.h"
#include "ui/About.h"
#include "ui/Application.h"
#include "ui/LogModel.h"
#include "ui/Main.h"
#include "ui/MessageBoxes.h"
#include "ui/PropertiesDialog.h"
#include "watch/MainThreadQueue.h"
#include "watch/TThread.h"

#include <QAction>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QTextDocumentFragment>
#include <QtTest>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <unistd.h>

using namespace tervane;
namespace fs = std::filesystem;

namespace {

/// What a user reads: single "&" markers gone, "&&" shown as one ampersand.
QString shown(QString text)
{
    // Each '&' is dropped and the character after it is kept whatever it is, so "&File" reads
    // "File" and "a && b" reads "a & b". A lone '&' at the very end ends the loop and adds
    // nothing.
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'&') {
            ++i;
            if (i >= text.size()) {
                break;
            }
        }
        out += text[i];
    }
    return out;
}

} // namespace

// Each test slot gets a fresh window on a fresh scratch directory, because init and cleanup run
// around every slot and every data row.
class TestMainWindow : public QObject
{
    Q_OBJECT

private:
    // The scratch directory the window watches. It is created before the window so its path can go
    // into the hooks.
    std::unique_ptr<test::TempDir> m_dir;
    std::unique_ptr<Twnd_rv_Main> m_window;
    // Every message box the code under test asks for lands here instead of on screen, so a test
    // can read caption, icon and text afterwards.
    std::vector<BoxRequest> m_boxes;

    // Only valid between init and cleanup, since it dereferences the pointer without a check.
    Twnd_rv_Main& window() { return *m_window; }

    // Serve hand-offs until `done` holds; the window makes rows from them.
    bool pump(const std::function<bool()>& done) { return test::pumpUntil(done); }
    // Waits until the model has counted at least n rows, then flushes even when the wait timed
    // out, so later reads see whatever did arrive. Returns whether the count was reached.
    bool pumpRows(int n)
    {
        const bool ok = pump([&] { return int(window().logModel()->totalRows()) >= n; });
        window().logModel()->flush();
        return ok;
    }
    // A negative row means "no row": the selection is cleared rather than an index being set. Any
    // other row becomes current through column 0, which selects the whole row given the list's row
    // selection.
    void selectRow(int row)
    {
        if (row < 0) {
            window().List->clearSelection();
            return;
        }
        window().List->setCurrentIndex(window().logModel()->index(row, 0));
    }

private slots:
    // The box handler answers Ok at once, so no modal box can block a test. The title is set
    // before the window is built because the window's caption is made from it, as "Demo - [dir]"
    // in creationWatchesAndCaptions shows.
    void init()
    {
        m_boxes.clear();
        setMessageBoxHandler([this](const BoxRequest& r) {
            m_boxes.push_back(r);
            return BoxResult::Ok;
        });
        SetApplicationTitle(QStringLiteral("Demo"));
        m_dir = std::make_unique<test::TempDir>();
        Twnd_rv_Main::Hooks hooks;
        hooks.directory = m_dir->str();
        m_window = std::make_unique<Twnd_rv_Main>(nullptr, hooks);
    }
    // The window is destroyed before the directory it watches. The box handler is reset, and
    // WaitForThreads runs last so no thread from this test is still running when the next one
    // starts.
    void cleanup()
    {
        m_window.reset();
        m_dir.reset();
        setMessageBoxHandler({});
        WaitForThreads();
    }

    // A window built with good hooks is watching at once, puts the directory after the application
    // title, raised no box and shows an empty status panel.
    void creationWatchesAndCaptions()
    {
        QVERIFY(window().DiskMon()->Active());
        QCOMPARE(window().windowTitle(), QStringLiteral("Demo - [%1]").arg(QString::fromStdString(m_dir->str())));
        QVERIFY(m_boxes.empty());
        QCOMPARE(window().FStatusPanel->text(), QString());
    }

    // A branding file that cannot be opened makes creation fail part way. One Stop box, captioned
    // with the application title, starts with the quoted path and ends with a full stop. The
    // directory watch never starts and the title stays bare.
    void creationFailureShowsTheTitledBoxAndGoesOn()
    {
        Twnd_rv_Main::Hooks hooks;
        hooks.directory = m_dir->str();
        // The file name only has to be missing from the scratch directory; its extension plays no
        // part here.
        hooks.brandingFile = m_dir->str() + "/missing.dll";
        SetApplicationTitle(QStringLiteral("Demo"));
        Twnd_rv_Main broken(nullptr, hooks);
        QCOMPARE(m_boxes.size(), size_t(1));
        QCOMPARE(m_boxes[0].caption, QStringLiteral("Demo"));
        QCOMPARE(m_boxes[0].icon, BoxIcon::Stop);
        QVERIFY2(m_boxes[0].text.startsWith(
                     QStringLiteral("Cannot open file \"%1/missing.dll\". ").arg(QString::fromStdString(m_dir->str()))),
                 qPrintable(m_boxes[0].text));
        QVERIFY(m_boxes[0].text.endsWith(u'.'));
        // Both the watch state and the bare title show that creation stopped after the box.
        QVERIFY(!broken.DiskMon()->Active()); // the rest of the creation is skipped
        QCOMPARE(broken.windowTitle(), QStringLiteral("Demo"));
    }

    // A platformCheck hook that returns false gets one Warning box with the fixed platform text,
    // and the watch is never started.
    void platformCheckFailureWarnsAndQuits()
    {
        Twnd_rv_Main::Hooks hooks;
        hooks.directory = m_dir->str();
        hooks.platformCheck = [] { return false; };
        QSignalSpy quitting(QCoreApplication::instance(), &QCoreApplication::aboutToQuit);
        Twnd_rv_Main refused(nullptr, hooks);
        QCOMPARE(m_boxes.size(), size_t(1));
        QCOMPARE(m_boxes[0].caption, QStringLiteral("Warning"));
        QCOMPARE(m_boxes[0].text, QStringLiteral("This application requires NT platform."));
        QCOMPARE(m_boxes[0].icon, BoxIcon::Warning);
        QVERIFY(!refused.DiskMon()->Active());
        QCOMPARE(refused.windowTitle(), QStringLiteral("Demo"));
    }

    // Names, paths and branding values reach labels and tool tips; none of them may be taken as markup.
    void everyLabelIsPlainText_data()
    {
        // The row name picks which top-level widget has all its QLabels checked in
        // everyLabelIsPlainText.
        QTest::addColumn<QString>("widget");
        QTest::newRow("main window") << QStringLiteral("main");
        QTest::newRow("About box") << QStringLiteral("about");
        QTest::newRow("properties window") << QStringLiteral("properties");
    }

    // Every field handed to the properties dialog carries tag-like text, and the main window
    // watches a path with tags in it. Any label left in rich text would then render them, so each
    // label must report Qt::PlainText.
    void everyLabelIsPlainText()
    {
        QFETCH(QString, widget);
        std::unique_ptr<QWidget> other;
        if (widget == QLatin1String("about")) {
            other = std::make_unique<TFormAbout>(nullptr);
        } else if (widget == QLatin1String("properties")) {
            EntryFacts facts;
            facts.name = QStringLiteral("<b>name</b>");
            facts.location = QStringLiteral("/<i>dir</i>/");
            facts.linkTarget = QStringLiteral("<img src=p.png>");
            other = std::make_unique<PropertiesDialog>(facts, nullptr);
        } else {
            // Watching a folder that is not there, so the status bar has something to say.
            Twnd_rv_Main::Hooks hooks;
            // The folder does not exist, so the health label has something to show, and its text
            // contains the tags.
            hooks.directory = m_dir->str() + "/<b>gone</b>";
            auto main = std::make_unique<Twnd_rv_Main>(nullptr, hooks);
            const QLabel* health = main->FWatchHealth;
            QVERIFY(!health->text().isEmpty());
            // Read as HTML, the tool tip gives back exactly the label's plain text. That holds
            // only if the tags in the path are escaped in the tool tip rather than taken as
            // markup.
            QCOMPARE(QTextDocumentFragment::fromHtml(health->toolTip()).toPlainText(), health->text());
            other = std::move(main);
        }
        const QList<QLabel*> labels = other->findChildren<QLabel*>();
        QVERIFY(!labels.isEmpty());
        for (const QLabel* label : labels) {
            QVERIFY2(label->textFormat() == Qt::PlainText, qPrintable(label->objectName() + label->text()));
        }
    }

    // Sizes are in pixels on the offscreen platform, checked after the window is exposed. The
    // central widget plus the 22 px status bar is 469, so the central part is 447, which is the 25
    // px Panel1 plus the 422 px list.
    void layoutFigures()
    {
        window().show();
        QVERIFY(QTest::qWaitForWindowExposed(&window()));
        QCOMPARE(window().centralWidget()->width(), 825);
        QCOMPARE(window().centralWidget()->height() + window().sb->height(), 469);
        QCOMPARE(window().Panel1->height(), 25);
        QCOMPARE(window().sb->height(), 22);
        QCOMPARE(window().List->height(), 422);
        QCOMPARE(window().List->y(), 0);
        QCOMPARE(window().Panel1->width(), window().width());
        QVERIFY(window().sb->isSizeGripEnabled());
        // The status panel spans the bar at any width, beside the watch's health line where that shows.
        for (int width : {825, 400, 1200}) {
            window().resize(width, window().height());
            // Lets the resize reach the layouts before widths are read.
            QCoreApplication::processEvents();
            const int health = window().FWatchHealth->isVisible() ? window().FWatchHealth->width() : 0;
            QVERIFY2(window().FStatusPanel->width() + health > window().sb->width() - 40,
                     qPrintable(QString::number(window().FStatusPanel->width())));
        }
    }

    void listColumns()
    {
        // Captions and widths are listed in column order, one entry for each of the seven columns.
        const QStringList captions{"Timestamp", "Action", "Name", "Location", "Size [B]", "Modified", "Attrs"};
        const int widths[] = {120, 100, 150, 150, 75, 120, 75};
        const QHeaderView* header = window().List->horizontalHeader();
        QCOMPARE(window().logModel()->columnCount(), 7);
        for (int c = 0; c < 7; ++c) {
            QCOMPARE(window().logModel()->headerData(c, Qt::Horizontal).toString(), captions[c]);
            QCOMPARE(header->sectionSize(c), widths[c]);
        }
        // Columns can be dragged into a new order, but clicking a header does not sort. Rows are
        // selected one whole row at a time and can never be edited.
        QVERIFY(header->sectionsMovable());
        QVERIFY(!header->sectionsClickable());
        QVERIFY(!window().List->isSortingEnabled());
        QCOMPARE(window().List->selectionMode(), QAbstractItemView::SingleSelection);
        QCOMPARE(window().List->selectionBehavior(), QAbstractItemView::SelectRows);
        QCOMPARE(window().List->editTriggers(), QAbstractItemView::NoEditTriggers);
    }

    void legend_data()
    {
        QTest::addColumn<QString>("swatch");
        QTest::addColumn<int>("swatchLeft");
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("labelLeft");
        QTest::addColumn<QString>("text");
        // Each label sits 22 px right of its swatch (9 to 31, 65 to 87, 152 to 174), and every
        // pair shares a top of 6.
        QTest::newRow("file") << "Panel2" << 9 << QColor(0, 0, 255) << "Label1" << 31 << "File";
        QTest::newRow("folder") << "Panel3" << 65 << QColor(0, 128, 0) << "Label2" << 87 << "Directory";
        QTest::newRow("removed") << "Panel4" << 152 << QColor(255, 0, 0) << "Label3" << 174 << "Removed entry";
    }
    void legend()
    {
        QFETCH(QString, swatch);
        QFETCH(int, swatchLeft);
        QFETCH(QColor, colour);
        QFETCH(QString, label);
        QFETCH(int, labelLeft);
        QFETCH(QString, text);
        auto* s = window().Panel1->findChild<QFrame*>(swatch);
        auto* l = window().Panel1->findChild<QLabel*>(label);
        QVERIFY(s && l);
        // Every swatch is an 18 by 13 frame at y 6, and its colour is read from the palette's
        // Window role.
        QCOMPARE(s->geometry(), QRect(swatchLeft, 6, 18, 13));
        QCOMPARE(s->palette().color(QPalette::Window), colour);
        QCOMPARE(s->frameShadow(), QFrame::Raised);
        QCOMPARE(s->lineWidth(), 1);
        QCOMPARE(l->pos(), QPoint(labelLeft, 6));
        QCOMPARE(l->text(), text);
    }

    void menuTable_data()
    {
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("autoCheck");
        QTest::addColumn<bool>("checked");
        QTest::addColumn<int>("tag");
        QTest::addColumn<QKeySequence>("shortcut");
        // One row for every menu item. An empty caption marks a separator, and tag is the value
        // the item carries in its action data.
        struct Row
        {
            const char* menu;
            const char* item;
            const char* caption;
            bool autoCheck;
            bool checked;
            int tag;
            QKeySequence shortcut;
        };
        // Tags count up from 0 within the Actions and the Notifications submenus, so a tag gives
        // an item's place in its group.
        const Row rows[] = {
            {"MainMenu", "File1", "File", false, false, 0, {}},
            {"File1", "mmActive", "Active", true, false, 0, {}},
            {"File1", "N1", "", false, false, 0, {}},
            {"File1", "mmSetdirectory", "Set directory...", false, false, 0, {}},
            {"File1", "Clearlog1", "Clear log", false, false, 0, {}},
            {"File1", "mmSaveLog", "Save log as...", false, false, 0, QKeySequence(Qt::CTRL | Qt::Key_S)},
            {"File1", "N3", "", false, false, 0, {}},
            {"File1", "mmProps", "Entry properties...", false, false, 0, {}},
            {"File1", "N2", "", false, false, 0, {}},
            {"File1", "mmExit", "Exit", false, false, 0, {}},
            {"MainMenu", "Filter1", "Filter", false, false, 0, {}},
            {"Filter1", "mmWS", "Watch Subtree", true, false, 0, {}},
            {"Filter1", "N4", "", false, false, 0, {}},
            {"Filter1", "Actions1", "Actions", false, false, 0, {}},
            {"Actions1", "Add1", "Add", true, true, 0, {}},
            {"Actions1", "Remove1", "Remove", true, true, 1, {}},
            {"Actions1", "Modify1", "Modify", true, true, 2, {}},
            {"Actions1", "RenameOld1", "Rename (Old)", true, true, 3, {}},
            {"Actions1", "RenameNew1", "Rename (New)", true, true, 4, {}},
            {"Filter1", "Notifications1", "Notifications", false, false, 0, {}},
            {"Notifications1", "Filename1", "File name", true, true, 0, {}},
            {"Notifications1", "Directoryname1", "Directory name", true, true, 1, {}},
            {"Notifications1", "Attributes1", "Attributes", true, true, 2, {}},
            {"Notifications1", "Size1", "Size", true, true, 3, {}},
            {"Notifications1", "Lastwrite1", "Last write", true, true, 4, {}},
            {"Notifications1", "Lastaccess1", "Last access", true, true, 5, {}},
            {"Notifications1", "Creation1", "Creation", true, true, 6, {}},
            {"Notifications1", "Security1", "Security", true, true, 7, {}},
            {"MainMenu", "Help1", "Help", false, false, 0, {}},
            {"Help1", "HelpContent1", "Help Content", false, false, 0, QKeySequence(Qt::Key_F1)},
            {"Help1", "HowTosTutorialVideos1", "How Tos & Tutorial Videos...", false, false, 0, {}},
            {"Help1", "N5", "", false, false, 0, {}},
            {"Help1", "HomePage1", "Home Page...", false, false, 0, {}},
            {"Help1", "MoreFreeTools1", "More Free Tools...", false, false, 0, {}},
            {"Help1", "N6", "", false, false, 0, {}},
            {"Help1", "CheckforUpdates1", "Check for Updates...", false, false, 0, {}},
            {"Help1", "ContactTechnicalSupport1", "Contact Technical Support...", false, false, 0, {}},
            {"Help1", "N7", "", false, false, 0, {}},
            {"Help1", "About1", "About...", false, false, 0, {}},
            {"PopupMenu", "pmProps", "Properties...", false, false, 0, {}},
            {"PopupMenu", "pmOpenFolder", "Open Containing Folder", false, false, 0, {}},
            {"List", "acCopy", "Copy", false, false, 0, QKeySequence(QKeySequence::Copy)},
        };
        // The item's object name doubles as the test's data tag.
        for (const Row& r : rows) {
            QTest::newRow(r.item) << r.menu << r.item << r.caption << r.autoCheck << r.checked << r.tag << r.shortcut;
        }
    }
    // Every item in its menu, in order, with caption, check behaviour, initial mark, tag and shortcut.
    void menuTable()
    {
        QFETCH(QString, menu);
        QFETCH(QString, item);
        QFETCH(QString, caption);
        QFETCH(bool, autoCheck);
        QFETCH(bool, checked);
        QFETCH(int, tag);
        QFETCH(QKeySequence, shortcut);

        // "MainMenu" means the menu bar and "List" means actions attached to the list itself, such
        // as Copy. Any other name is looked up as a QMenu child of the window.
        QList<QAction*> siblings = menu == "MainMenu" ? window().MainMenu->actions()
                                   : menu == "List"   ? window().List->actions()
                                                      : window().findChild<QMenu*>(menu)->actions();
        // Compares every sibling's object name, keeping the last one that matches, so item order
        // plays no part here; menuOrder checks order.
        QAction* action = nullptr;
        for (QAction* a : siblings) {
            if (a->objectName() == item) {
                action = a;
            }
        }
        QVERIFY2(action, qPrintable(item + " is not in " + menu));
        // A separator row only has to be a separator; it has no text, check state, tag or shortcut
        // worth comparing.
        if (caption.isEmpty()) {
            QVERIFY(action->isSeparator());
            return;
        }
        // Compared as the user reads it, so access-key markers may sit anywhere. A caption showing
        // "&" still needs "&&" in the action text.
        QCOMPARE(shown(action->text()), caption);
        QCOMPARE(action->isCheckable(), autoCheck);
        QCOMPARE(action->isChecked(), checked);
        QCOMPARE(action->data().toInt(), tag);
        QCOMPARE(action->shortcut(), shortcut);
    }

    // menuTable finds each item by name, so this test checks the order of the File menu and of the
    // menu bar.
    void menuOrder()
    {
        QStringList names;
        for (QAction* a : window().File1->actions()) {
            names << a->objectName();
        }
        QCOMPARE(names, QStringList({"mmActive", "N1", "mmSetdirectory", "Clearlog1", "mmSaveLog", "N3", "mmProps",
                                     "N2", "mmExit"}));
        names.clear();
        for (QAction* a : window().MainMenu->actions()) {
            names << a->objectName();
        }
        QCOMPARE(names, QStringList({"File1", "Filter1", "Help1"}));
    }

    // Inside each QMenu, only the first single '&' of each action's text counts as its access key.
    // Keys are compared in upper case, so "&a" and "&A" in one menu clash.
    void menuAccessKeysAreUniqueAmongSiblings()
    {
        for (QMenu* menu : window().findChildren<QMenu*>()) {
            QSet<QChar> keys;
            for (QAction* a : menu->actions()) {
                const QString t = a->text();
                // Stopping at size minus one means a trailing '&' never names a key.
                for (qsizetype i = 0; i + 1 < t.size(); ++i) {
                    if (t[i] == u'&' && t[i + 1] != u'&') {
                        QVERIFY2(!keys.contains(t[i + 1].toUpper()), qPrintable(menu->objectName() + ": " + t));
                        keys.insert(t[i + 1].toUpper());
                        break;
                    }
                    // A doubled "&&" is skipped as a pair, so its second '&' is never taken as a
                    // marker.
                    if (t[i] == u'&') {
                        ++i;
                    }
                }
            }
        }
    }

    // Live changes become rows, newest first, coloured by kind, counted in the status bar.
    void liveChangesBecomeRows()
    {
        // Each change is waited for before the next is made, so the three events reach the log in
        // a known order.
        m_dir->write("a.txt", "hello");
        QVERIFY(pumpRows(1));
        m_dir->mkdir("folder");
        QVERIFY(pumpRows(2));
        fs::remove(m_dir->path() / "a.txt");
        // The wait searches the Action column for a Remove cell instead of counting rows, because
        // a count alone does not tell which change has arrived. It flushes inside the loop so rows
        // that came in during the wait can be read.
        QVERIFY(pump([&] {
            for (int r = 0; r < int(window().logModel()->totalRows()); ++r) {
                window().logModel()->flush();
                if (window().logModel()->data(window().logModel()->index(r, 1)).toString() == "Remove") {
                    return true;
                }
            }
            return false;
        }));
        window().logModel()->flush();
        LogModel& log = *window().logModel();
        const int n = log.rowCount();
        // The status panel reports the row count the model has after the flush.
        QCOMPARE(window().FStatusPanel->text(), QStringLiteral("Event count: %1").arg(n));
        // Newest first: the removal is above the folder, which is above the file's addition.
        auto rowOf = [&](const QString& action, const QString& name) {
            for (int r = 0; r < n; ++r) {
                if (log.data(log.index(r, 1)).toString() == action && log.data(log.index(r, 2)).toString() == name) {
                    return r;
                }
            }
            return -1;
        };
        const int added = rowOf("Add", "a.txt");
        const int folder = rowOf("Add", "folder");
        const int removed = rowOf("Remove", "a.txt");
        QVERIFY(added >= 0 && folder >= 0 && removed >= 0);
        // Row 0 is the newest, so a smaller index means a later change.
        QVERIFY(removed < folder && folder < added);
        // Column 4 is "Size [B]", and for a folder it holds the word "Folder" instead of a byte
        // count.
        QCOMPARE(log.data(log.index(folder, 4)).toString(), QStringLiteral("Folder"));

        // The row colour comes from the kind alone, selected or not.
        for (int r : {added, folder, removed}) {
            for (bool select : {false, true}) {
                selectRow(select ? r : -1);
                QStyleOptionViewItem option;
                window().ListAdvancedCustomDrawItem(option, log.index(r, 3));
                QCOMPARE(option.palette.color(QPalette::Text),
                         LogModel::kindColor(
                             static_cast<EntryKind>(log.data(log.index(r, 0), LogModel::kKindRole).toInt())));
            }
        }
    }

    // A change made by a child process of the test names it in an eighth column, Process, after the seven;
    // a watch that cannot tell who made a change leaves the list as it always was.
    void processColumnNamesWhoMadeAChange_data()
    {
        // The enum travels through QFETCH as an int and is cast back in the test.
        QTest::addColumn<int>("backend");
        QTest::newRow("inotify") << int(platform::ChangeBackend::Inotify);
        QTest::newRow("fanotify") << int(platform::ChangeBackend::Fanotify);
    }
    void processColumnNamesWhoMadeAChange()
    {
        QFETCH(int, backend);
        const auto facility = static_cast<platform::ChangeBackend>(backend);
        std::error_code ec;
        // A backend the machine cannot provide skips the row, with the system's error message as
        // the reason.
        if (!platform::ChangeBackendAvailable(facility, &ec)) {
            QSKIP(qPrintable(QString::fromStdString(ec.message())));
        }
        // The watch is stopped, the backend chosen and the watch started again, so the new
        // registration uses that backend. The choice is set back to Automatic at once so it cannot
        // carry over into later tests.
        window().DiskMon()->SetActive(false);
        platform::SetChangeBackend(facility);
        window().DiskMon()->SetActive(true);
        platform::SetChangeBackend(platform::ChangeBackend::Automatic);
        // Waits for registration to finish before the child makes its change, so the change cannot
        // be missed.
        QVERIFY(pump([&] { return window().DiskMon()->Health().registrationComplete; }));
        LogModel& log = *window().logModel();
        // Before any change is logged the list still has its seven columns.
        QCOMPARE(log.columnCount(), 7);

        const std::string made = m_dir->str() + "/made";
        // The child process, named tervane-maker, creates and closes an empty file, which should
        // give the newest row, named "made".
        test::ChildProcess child("tervane-maker", [&] { ::close(::open(made.c_str(), O_CREAT | O_WRONLY, 0600)); });
        QVERIFY(child.pid() > 0);
        QVERIFY(pumpRows(1));
        QCOMPARE(log.data(log.index(0, 2)).toString(), QStringLiteral("made"));
        // Under inotify the changing process is not known, so the column count stays at seven.
        if (facility == platform::ChangeBackend::Inotify) {
            QCOMPARE(log.columnCount(), 7);
            return;
        }
        QCOMPARE(log.columnCount(), 8);
        QCOMPARE(log.headerData(7, Qt::Horizontal).toString(), QStringLiteral("Process"));
        // The Process cell reads as the child's pid, a space, then its name. The new column is 120
        // px wide and the first seven keep their widths.
        QCOMPARE(log.data(log.index(0, 7)).toString(), QStringLiteral("%1 tervane-maker").arg(child.pid()));
        const QHeaderView* header = window().List->horizontalHeader();
        QCOMPARE(header->sectionSize(7), 120);
        const int widths[] = {120, 100, 150, 150, 75, 120, 75};
        for (int c = 0; c < 7; ++c) {
            QCOMPARE(header->sectionSize(c), widths[c]);
        }
    }

    // "Entry properties..." at idle and "Properties..." at popup follow the selected row's kind.
    void idleAndPopupEnabling()
    {
        // One file added, one folder added, then the file removed: each pumpRows count assumes one
        // row per change, so the log ends with one row of each kind.
        m_dir->write("file.txt");
        QVERIFY(pumpRows(1));
        m_dir->mkdir("dir");
        QVERIFY(pumpRows(2));
        fs::remove(m_dir->path() / "file.txt");
        QVERIFY(pumpRows(3));
        LogModel& log = *window().logModel();
        // Returns the first row of the given kind, or -1 when the log has none.
        auto rowOfKind = [&](EntryKind kind) {
            for (int r = 0; r < log.rowCount(); ++r) {
                if (log.kindAt(r) == kind) {
                    return r;
                }
            }
            return -1;
        };
        struct Case
        {
            const char* what;
            int row;
            bool enabled;
        };
        const Case cases[] = {
            {"no row", -1, false},
            {"file", rowOfKind(EntryKind::File), true},
            {"folder", rowOfKind(EntryKind::Folder), true},
            {"removed", rowOfKind(EntryKind::Removed), false},
        };
        for (const Case& c : cases) {
            // Every case except "no row" must have found its row; otherwise selectRow(-1) would
            // quietly test the "no row" case twice.
            QVERIFY2(c.row >= 0 || std::string(c.what) == "no row", c.what);
            selectRow(c.row);
            // Both handlers are called directly, so the enabling logic is checked without a real
            // idle or a real popup. Only file and folder rows enable the properties items.
            window().ApplicationEventsIdle();
            window().PopupMenuPopup();
            QVERIFY2(window().mmProps->isEnabled() == c.enabled, c.what);
            QVERIFY2(window().pmProps->isEnabled() == c.enabled, c.what);
        }
    }

    // The first idle puts "Active" and "Watch Subtree" in step with the component.
    void idleRefreshFollowsTheComponent()
    {
        // Neither item is checked before the first idle, even though the watch is already running.
        QVERIFY(!window().mmActive->isChecked());
        QVERIFY(!window().mmWS->isChecked());
        QEventLoop loop; // a real loop blocks once its queue runs empty, as the program's does
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
        QVERIFY(window().mmActive->isChecked());
        QVERIFY(window().mmWS->isChecked());
        // The idle handler sets the mark back from the running component, so a stray toggle on the
        // menu item does not stick.
        window().mmActive->setChecked(false); // what a click's own toggle would do
        window().ApplicationEventsIdle();
        QVERIFY(window().mmActive->isChecked());
    }
};

// Builds the application object and runs every private slot, with init and cleanup around each
// one.
QTEST_MAIN(TestMainWindow)
#include "TestMainWindow.moc"
