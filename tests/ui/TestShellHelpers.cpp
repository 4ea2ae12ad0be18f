// SPDX-License-Identifier: MIT
// The shell helpers with their Qt side installed: the busy cursor as Qt's override cursor, links through
// QDesktopServices, and entry properties asked of a file manager on a real private D-Bus daemon, with our
// own dialog where none answers.

#include "base/UtilFuncs.h"
#include "base/globals.h"
#include "present/Branding.h"
#include "present/HelpLinks.h"
#include "tests/support/TempDir.h"
#include "ui/Application.h"
#include "ui/MessageBoxes.h"
#include "ui/PropertiesDialog.h"
#include "ui/ShellServices.h"
#include "ui/ShowFileProperties.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusError>
#include <QDateTime>
#include <QDesktopServices>
#include <QLabel>
#include <QMessageBox>
#include <QMutex>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <QtTest>

#include <array>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <utility>

using namespace tervane;
namespace fs = std::filesystem;

namespace {

const QString kFileManager = QStringLiteral("org.freedesktop.FileManager1");
const QString kFileManagerPath = QStringLiteral("/org/freedesktop/FileManager1");

// Stands in for a desktop file manager. Lives on its own thread: ShowFileProperties waits for the answer
// on the main thread, so a service served there could never reply.
class FakeFileManager : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    // Hands back every URI received since the last call and leaves the list empty, so each test
    // sees only the calls it caused. The mutex is needed because the slot appends on the service
    // thread while the test reads on the main thread.
    QStringList takeUris()
    {
        const QMutexLocker lock(&m_mutex);
        return std::exchange(m_uris, {});
    }
    // Takes the same mutex the slot holds, so a change made by the test is seen by the next call
    // handled on the service thread.
    void setRefuse(bool refuse)
    {
        const QMutexLocker lock(&m_mutex);
        m_refuse = refuse;
    }

public slots:
    // Exported as a D-Bus method through ExportAllSlots on the service thread. It records the URIs
    // before checking m_refuse, so a refusing test can still see that the request arrived. When
    // refusing, it sends a Failed error reply in place of the normal reply. The startupId argument
    // is ignored.
    void ShowItemProperties(const QStringList& uris, const QString& /*startupId*/)
    {
        const QMutexLocker lock(&m_mutex);
        m_uris += uris;
        if (m_refuse) {
            sendErrorReply(QDBusError::Failed, QStringLiteral("cannot show that"));
        }
    }

private:
    // Guards m_uris and m_refuse, which both the test thread and the service thread touch.
    QMutex m_mutex;
    QStringList m_uris;
    bool m_refuse = false;
};

// Records what reaches the desktop, by scheme, and what the busy section looked like meanwhile.
class LinkRecorder : public QObject
{
    Q_OBJECT

public:
    // The three lists run in parallel, with one entry per call to open. Entry i holds the i-th
    // URL, the busy count at that moment, and whether the wait cursor was on top.
    QList<QUrl> urls;
    QList<int> busyCounts;
    QList<bool> waitShown;

public slots:
    // Named by string in QDesktopServices::setUrlHandler. It snapshots BusyCount and the override
    // cursor at the moment the desktop is asked. The test expects a count of 1 and the wait cursor
    // here, so the hand-off must happen inside OpenLink's busy section.
    void open(const QUrl& url)
    {
        urls.append(url);
        busyCounts.append(BusyCount());
        waitShown.append(QGuiApplication::overrideCursor() != nullptr &&
                         QGuiApplication::overrideCursor()->shape() == Qt::WaitCursor);
    }
};

// Maps "no override cursor" to -1, so the data tables can compare one int after each step.
// Otherwise it returns the Qt::CursorShape of the top override.
int cursorShape()
{
    return QGuiApplication::overrideCursor() != nullptr ? QGuiApplication::overrideCursor()->shape() : -1;
}

// Looks up a QLabel by object name. A missing label yields "<no name>" text, so the comparison
// fails and names the field instead of dereferencing null.
QString fieldText(const QWidget* dialog, const char* name)
{
    const auto* label = dialog->findChild<QLabel*>(QString::fromLatin1(name));
    return label != nullptr ? label->text() : QStringLiteral("<no %1>").arg(QString::fromLatin1(name));
}

// A fixed local time, so the dialog's text can be known without restating how it formats.
constexpr const char* kFixedTime = "2001-02-03 04:05:06";

// Parses kFixedTime as a local time and sets both the access time (index 0) and the modification
// time (index 1) to that second, with zero nanoseconds. AT_SYMLINK_NOFOLLOW changes the link's own
// times in the symbolic-link row, whose target.txt does not exist. The function returns false when
// utimensat fails.
bool setFixedTimes(const fs::path& path)
{
    const QDateTime when =
        QDateTime::fromString(QString::fromLatin1(kFixedTime), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    const std::array<timespec, 2> times{timespec{when.toSecsSinceEpoch(), 0}, timespec{when.toSecsSinceEpoch(), 0}};
    return ::utimensat(AT_FDCWD, path.c_str(), times.data(), AT_SYMLINK_NOFOLLOW) == 0;
}

} // namespace

// State shared across test functions: a private dbus-daemon, two named connections to it, and the
// fake file manager on its own thread. Message boxes are collected into m_boxes instead of being
// shown.
class TestShellHelpers : public QObject
{
    Q_OBJECT

private:
    // Filled by the handler installed in initTestCase and emptied by init before each function and
    // row.
    QList<BoxRequest> m_boxes;
    // The dbus-daemon child process. m_address stays empty when no daemon could be found or
    // started, and the bus tests then skip.
    QProcess m_daemon;
    QString m_address;
    QThread m_serviceThread;
    // Created only after both connections succeed. It has no parent, is owned here, and is deleted
    // in cleanupTestCase after its thread has stopped. Being non-null also tells cleanupTestCase
    // that there are connections to close.
    FakeFileManager* m_service = nullptr;
    // Holds bus.conf. It is kept for the whole run, while the daemon that was started with it is
    // alive.
    std::unique_ptr<test::TempDir> m_dir;

    // Both connections are opened by name in initTestCase and looked up by that name here. The
    // call and its reply pass through the daemon between two separate connections.
    [[nodiscard]] static QDBusConnection client() { return QDBusConnection(QStringLiteral("tervane-client")); }
    [[nodiscard]] static QDBusConnection serviceBus() { return QDBusConnection(QStringLiteral("tervane-service")); }
    // Called first in each test that needs the private bus. It skips when initTestCase found no
    // dbus-daemon.
    void requireBus()
    {
        if (m_address.isEmpty()) {
            QSKIP("dbus-daemon is not available");
        }
    }
    // Takes or releases the FileManager1 name on the service connection. It then asks the daemon,
    // through the client connection, whether the name is owned, so the test starts from the state
    // the client will actually see.
    void ownFileManagerName(bool own)
    {
        if (own) {
            QVERIFY(serviceBus().registerService(kFileManager));
        } else {
            serviceBus().unregisterService(kFileManager);
        }
        QCOMPARE(client().interface()->isServiceRegistered(kFileManager).value(), own);
    }
    // The fallback PropertiesDialog is created as a child of the owner widget, so an empty list
    // means the fallback was not shown.
    QList<PropertiesDialog*> dialogsOf(const QWidget& owner) const { return owner.findChildren<PropertiesDialog*>(); }

private slots:
    // The title set here becomes the message box caption that missingPathIsRefusedWithOurMessage
    // checks. Boxes are answered Ok without being shown, except where boxesShowNamesAsTheyAre
    // removes the handler.
    void initTestCase()
    {
        SetApplicationTitle(QStringLiteral("Tervane test"));
        installShellServices();
        setMessageBoxHandler([this](const BoxRequest& box) {
            m_boxes.append(box);
            return BoxResult::Ok;
        });

        // A bus of our own with no service files, so nothing is started on demand and no real file
        // manager of this machine answers.
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        // Without dbus-daemon, m_address stays empty. Only tests that call requireBus skip; the
        // cursor, link and fallback-dialog tests still run.
        if (daemon.isEmpty()) {
            return;
        }
        m_dir = std::make_unique<test::TempDir>();
        // A session-type bus on a Unix socket under /tmp, using EXTERNAL authentication. Its
        // policy lets any connection own any name and send to any destination, which the fake
        // service and the client both need.
        const fs::path config =
            m_dir->write("bus.conf", "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration "
                                     "1.0//EN\" \"http://www.freedesktop.org/standards/dbus/1.0/"
                                     "busconfig.dtd\">\n"
                                     "<busconfig><type>session</type>"
                                     "<listen>unix:tmpdir=/tmp</listen><auth>EXTERNAL</auth>"
                                     "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                                     "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
        // Ends with us even when a failed test aborts the process.
        m_daemon.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        // --print-address writes the bus address as the first line on stdout. --nofork keeps the
        // daemon as this QProcess child, so both terminate and the death signal reach it.
        m_daemon.start(daemon, {QStringLiteral("--config-file=%1").arg(QString::fromStdString(config.string())),
                                QStringLiteral("--print-address"), QStringLiteral("--nofork")});
        QVERIFY2(m_daemon.waitForStarted(), qPrintable(m_daemon.errorString()));
        // Waits up to 10 seconds for the address line, and stops early if the daemon has exited.
        // In that case the read yields nothing, and the next check fails with the daemon's stderr.
        QTRY_VERIFY_WITH_TIMEOUT(m_daemon.canReadLine() || m_daemon.state() == QProcess::NotRunning, 10000);
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        QVERIFY2(!m_address.isEmpty(), m_daemon.readAllStandardError().constData());

        QVERIFY(QDBusConnection::connectToBus(m_address, QStringLiteral("tervane-client")).isConnected());
        QVERIFY(QDBusConnection::connectToBus(m_address, QStringLiteral("tervane-service")).isConnected());
        // Moved to the service thread before it is registered, so calls are handled there while
        // ShowFileProperties blocks the main thread. Registering the object does not take the bus
        // name; each test does that through ownFileManagerName.
        m_service = new FakeFileManager;
        m_service->moveToThread(&m_serviceThread);
        m_serviceThread.start();
        QVERIFY(serviceBus().registerObject(kFileManagerPath, m_service, QDBusConnection::ExportAllSlots));
    }

    // The object is unregistered and both connections are closed before the thread stops. Only
    // then is the service deleted, because it lives on that thread. An empty handler restores the
    // default message boxes.
    void cleanupTestCase()
    {
        if (m_service != nullptr) {
            serviceBus().unregisterObject(kFileManagerPath);
            QDBusConnection::disconnectFromBus(QStringLiteral("tervane-service"));
            QDBusConnection::disconnectFromBus(QStringLiteral("tervane-client"));
            m_serviceThread.quit();
            m_serviceThread.wait();
            delete m_service;
        }
        if (m_daemon.state() != QProcess::NotRunning) {
            m_daemon.terminate();
            m_daemon.waitForFinished();
        }
        setMessageBoxHandler({});
    }

    // Runs before every test function and every data row, so m_boxes counts only the current row.
    void init() { m_boxes.clear(); }

    // Also calls installShellServices again, as initTestCase did, after tests such as
    // failingOpenerEndsTheSection replace the link opener through setLinkOpener.
    void cleanup()
    {
        // A failed row must not leave its busy section or cursor to the next.
        while (BusyCount() > 0) {
            BusyCursorOff();
        }
        // Pops every override cursor, including the foreign cross cursor pushed by busySection
        // rows.
        while (QGuiApplication::overrideCursor() != nullptr) {
            QGuiApplication::restoreOverrideCursor();
        }
        installShellServices();
    }

    // Each row is a run of on/off steps, with the expected BusyCount and cursor shape after each
    // step. Example: on, off, off, on gives counts 1, 0, 0, 1, so an extra end never drives the
    // count below zero. Rows with a foreign cursor push a cross first: the section must stack its
    // wait cursor above it, and the last end must return to the cross.
    void busySection_data()
    {
        QTest::addColumn<bool>("foreignCursor");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QList<int>>("counts");
        QTest::addColumn<QList<int>>("shapes"); // after each step; -1 is no override

        const int wait = Qt::WaitCursor;
        const int cross = Qt::CrossCursor;
        QTest::newRow("nested sections, only the outermost end restores")
            << false << QStringList{"on", "on", "off", "off"} << QList<int>{1, 2, 1, 0}
            << QList<int>{wait, wait, wait, -1};
        QTest::newRow("end at zero does nothing") << false << QStringList{"off"} << QList<int>{0} << QList<int>{-1};
        QTest::newRow("unmatched end after a section") << false << QStringList{"on", "off", "off", "on"}
                                                       << QList<int>{1, 0, 0, 1} << QList<int>{wait, -1, -1, wait};
        QTest::newRow("end at zero leaves someone else's cursor")
            << true << QStringList{"off"} << QList<int>{0} << QList<int>{cross};
        QTest::newRow("a section over someone else's cursor gives it back")
            << true << QStringList{"on", "on", "off", "off"} << QList<int>{1, 2, 1, 0}
            << QList<int>{wait, wait, wait, cross};
    }

    void busySection()
    {
        QFETCH(bool, foreignCursor);
        QFETCH(QStringList, steps);
        QFETCH(QList<int>, counts);
        QFETCH(QList<int>, shapes);
        if (foreignCursor) {
            QGuiApplication::setOverrideCursor(QCursor(Qt::CrossCursor));
        }
        // Checks after every step, so a failure points at the step that went wrong.
        for (qsizetype i = 0; i < steps.size(); ++i) {
            if (steps.at(i) == QLatin1String("on")) {
                BusyCursorOn();
            } else {
                BusyCursorOff();
            }
            QCOMPARE(BusyCount(), counts.at(i));
            QCOMPARE(cursorShape(), shapes.at(i));
        }
    }

    // The opener throws, and OpenLink must let the exception through. The busy count and the
    // override cursor must still be back to none, so the section also ends on the exceptional
    // path.
    void failingOpenerEndsTheSection()
    {
        setLinkOpener([](std::string_view) { throw std::runtime_error("no handler"); });
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, OpenLink("https://example.org/"));
        QCOMPARE(BusyCount(), 0);
        QCOMPARE(cursorShape(), -1);
    }

    void linkNobodyOpensIsSilent_data()
    {
        QTest::addColumn<QByteArray>("link");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("scheme nobody handles") << QByteArray("tervane-nobody-handles-this:thing");
    }

    // Covers an empty link and a scheme no handler takes. Either way, no message box may be raised
    // and no busy section or cursor may be left behind.
    void linkNobodyOpensIsSilent()
    {
        QFETCH(QByteArray, link);
        OpenLink(std::string_view(link.constData(), static_cast<std::size_t>(link.size())));
        QCOMPARE(m_boxes.size(), 0);
        QCOMPARE(BusyCount(), 0);
        QCOMPARE(cursorShape(), -1);
    }

    void linkReachesTheDesktop_data()
    {
        QTest::addColumn<QByteArray>("link");
        QTest::addColumn<QByteArray>("url");
        QTest::newRow("web address as written")
            << QByteArray("https://example.org/a%20b?q=1#top") << QByteArray("https://example.org/a%20b?q=1#top");
        QTest::newRow("path with space, hash and question mark")
            << QByteArray("/tmp/a b#c?d") << QByteArray("file:///tmp/a%20b%23c%3Fd");
        QTest::newRow("path with a byte that is not UTF-8")
            << QByteArray("/tmp/bad\xFF") << QByteArray("file:///tmp/bad%FF");
        QTest::newRow("file URL as written") << QByteArray("file:///tmp/x.html") << QByteArray("file:///tmp/x.html");
    }

    void linkReachesTheDesktop()
    {
        QFETCH(QByteArray, link);
        QFETCH(QByteArray, url);
        LinkRecorder recorder;
        for (const char* scheme : {"https", "file"}) {
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &recorder, "open");
        }
        // Handlers for both schemes are removed before any check runs. A failing QCOMPARE returns
        // early, and this way it cannot leave handlers pointing at the recorder on the stack.
        OpenLink(std::string_view(link.constData(), static_cast<std::size_t>(link.size())));
        for (const char* scheme : {"https", "file"}) {
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
        }
        QCOMPARE(recorder.urls.size(), 1);
        QCOMPARE(recorder.urls.first().toEncoded(), url);
        QCOMPARE(recorder.busyCounts.first(), 1);
        QVERIFY(recorder.waitShown.first());
        QCOMPARE(BusyCount(), 0);
        QCOMPARE(cursorShape(), -1);
        QCOMPARE(m_boxes.size(), 0);
    }

    // The program folder as built, and a copy of it elsewhere: each opens the pages that lie in it.
    void builtBrandingLinksOpenThePagesBesideTheProgram_data()
    {
        QTest::addColumn<bool>("copied");
        QTest::newRow("built folder") << false;
        QTest::newRow("copied folder") << true;
    }

    // TERVANE_BUILT_BRANDING_FILE gives the build folder, which holds zezeruda.dll and help/. In
    // the copied row both are copied to a temp folder. Each of the six links, passed through
    // helpLinkTarget with the folder actually read, must end as an existing local file in that
    // folder's help directory.
    void builtBrandingLinksOpenThePagesBesideTheProgram()
    {
        QFETCH(bool, copied);
        const fs::path built = fs::path(TERVANE_BUILT_BRANDING_FILE).parent_path();
        const test::TempDir dir;
        fs::path folder = built;
        if (copied) {
            folder = dir.mkdir("copy");
            fs::copy_file(built / "zezeruda.dll", folder / "zezeruda.dll");
            fs::copy(built / "help", folder / "help", fs::copy_options::recursive);
        }
        TGlobalVars record;
        ReadBrandingRecord((folder / "zezeruda.dll").string(), record);
        for (const std::string* link :
             {&record.HelpContentLink, &record.HelpHowTosTutorialVideosLink, &record.HelpHomePageLink,
              &record.HelpMoreFreeToolsLink, &record.HelpCheckForUpdatesLink, &record.HelpSupportLink}) {
            const QUrl url = linkUrl(helpLinkTarget(*link, folder.string()));
            QVERIFY2(url.isLocalFile(), link->c_str());
            // QFile::encodeName turns the Qt string back into the local file name bytes, so the
            // path matches names that are not plain ASCII.
            const fs::path page(QFile::encodeName(url.toLocalFile()).toStdString());
            QVERIFY2(fs::is_regular_file(page), qPrintable(url.toString()));
            QCOMPARE(page.parent_path(), folder / "help");
        }
    }

    // Builds a branding file by running WriteBranding.cmake in cmake's -P script mode, with the
    // template, version, help folder, output path and scrambler passed as -D values.
    void installedBrandingLinksNameTheInstalledPages()
    {
        // The folder an install chooses may hold anything a file name can.
        const test::TempDir dir;
        // The name mixes a space, '#' and the UTF-8 bytes of é.
        const fs::path help = dir.mkdir("help dir #1 \xC3\xA9");
        for (const char* page :
             {"index.html", "howto.html", "home.html", "tools.html", "updates.html", "support.html"}) {
            // Writes six small pages into that folder, and each link read back must name an
            // existing file.
            std::ofstream(help / page) << "<p>page</p>";
        }
        const fs::path branding = dir.path() / "bin" / "zezeruda.dll";
        QProcess cmake;
        cmake.start(QStringLiteral(TERVANE_CMAKE_COMMAND),
                    {QStringLiteral("-DTEMPLATE=" TERVANE_SOURCE_DIR "/app/branding.ini.in"),
                     QStringLiteral("-DVERSION=9.8.7"),
                     QStringLiteral("-DHELP_DIR=") + QString::fromStdString(help.string()),
                     QStringLiteral("-DOUTPUT=") + QString::fromStdString(branding.string()),
                     QStringLiteral("-DSCRAMBLER=" TERVANE_SCRAMBLER), QStringLiteral("-P"),
                     QStringLiteral(TERVANE_SOURCE_DIR "/cmake/WriteBranding.cmake")});
        // Waits up to 60 seconds. A non-zero exit fails with cmake's stderr.
        QVERIFY(cmake.waitForFinished(60000));
        QVERIFY2(cmake.exitCode() == 0, cmake.readAllStandardError().constData());

        TGlobalVars record;
        ReadBrandingRecord(branding.string(), record);
        QCOMPARE(record.Version, std::string("9.8.7"));
        // The home page link must contain no raw space, and every link must parse in StrictMode.
        // Together these show the stored links are encoded URLs rather than bare paths.
        QCOMPARE(record.HelpHomePageLink.find(' '), std::string::npos);
        for (const std::string* link :
             {&record.HelpContentLink, &record.HelpHowTosTutorialVideosLink, &record.HelpHomePageLink,
              &record.HelpMoreFreeToolsLink, &record.HelpCheckForUpdatesLink, &record.HelpSupportLink}) {
            const QUrl url = QUrl::fromEncoded(QByteArray::fromStdString(*link), QUrl::StrictMode);
            QVERIFY2(url.isLocalFile(), link->c_str());
            QVERIFY2(fs::is_regular_file(fs::path(QFile::encodeName(url.toLocalFile()).toStdString())), link->c_str());
        }
    }

    // Each row gives a name as raw bytes and the last URI segment the file manager must receive.
    // '%' itself becomes %25, so "100%" turns into "100%25". The é bytes C3 A9 are each encoded. A
    // lone 0xFF stays %FF. The folder row checks that no trailing '/' is added.
    void fileManagerGetsTheExactUri_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<bool>("folder");
        QTest::addColumn<QString>("encoded");
        QTest::newRow("space") << QByteArray("a b") << false << QStringLiteral("a%20b");
        QTest::newRow("hash and question mark") << QByteArray("x#y?z") << false << QStringLiteral("x%23y%3Fz");
        QTest::newRow("percent") << QByteArray("100%") << false << QStringLiteral("100%25");
        QTest::newRow("non-ASCII UTF-8") << QByteArray("\xC3\xA9t\xC3\xA9") << false << QStringLiteral("%C3%A9t%C3%A9");
        QTest::newRow("byte that is not UTF-8") << QByteArray("bad\xFF") << false << QStringLiteral("bad%FF");
        QTest::newRow("folder, no trailing delimiter") << QByteArray("dir one") << true << QStringLiteral("dir%20one");
    }

    void fileManagerGetsTheExactUri()
    {
        requireBus();
        QFETCH(QByteArray, name);
        QFETCH(bool, folder);
        QFETCH(QString, encoded);
        ownFileManagerName(true);
        const test::TempDir dir;
        // mkdtemp names are plain, so the folder's part of the URI is the path itself.
        QVERIFY(dir.str().find_first_not_of("/-_.~abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789") ==
                std::string::npos);
        const fs::path entry = folder ? dir.mkdir(name.toStdString()) : dir.write(name.toStdString(), "x");

        QWidget owner;
        QVERIFY(ShowFileProperties(&owner, entry.string(), client()));
        QCOMPARE(m_service->takeUris(),
                 QStringList{QStringLiteral("file://%1/%2").arg(QString::fromStdString(dir.str()), encoded)});
        QVERIFY(dialogsOf(owner).isEmpty());
        QCOMPARE(m_boxes.size(), 0);
    }

    // The fake service answers with an error. ShowFileProperties must return false after exactly
    // one request, and must show neither its own dialog nor a message box.
    void refusalIsReturnedNotShown()
    {
        requireBus();
        ownFileManagerName(true);
        const test::TempDir dir;
        const fs::path file = dir.write("f", "x");
        m_service->setRefuse(true);
        QWidget owner;
        const bool accepted = ShowFileProperties(&owner, file.string(), client());
        // Refusal is switched back off before the checks, so a failing check cannot leave it on
        // for later tests.
        m_service->setRefuse(false);
        QVERIFY(!accepted);
        QCOMPARE(m_service->takeUris().size(), 1);
        QVERIFY(dialogsOf(owner).isEmpty());
        QCOMPARE(m_boxes.size(), 0);
    }

    // For a path that does not exist, the file manager is never called. One Stop box comes up,
    // parented to the owner, with the application title as caption and the full path in its text.
    void missingPathIsRefusedWithOurMessage()
    {
        requireBus();
        ownFileManagerName(true);
        const test::TempDir dir;
        const std::string missing = (dir.path() / "gone").string();
        QWidget owner;
        QVERIFY(!ShowFileProperties(&owner, missing, client()));
        QCOMPARE(m_boxes.size(), 1);
        QCOMPARE(m_boxes.first().parent, &owner);
        QCOMPARE(m_boxes.first().caption, QStringLiteral("Tervane test"));
        QCOMPARE(m_boxes.first().icon, BoxIcon::Stop);
        QVERIFY2(m_boxes.first().text.contains(QString::fromStdString(missing)), qPrintable(m_boxes.first().text));
        QVERIFY(m_service->takeUris().isEmpty());
        QVERIFY(dialogsOf(owner).isEmpty());
    }

    // The box a user sees, not the request: the real QMessageBox is shown and read back while it is open.
    void boxesShowNamesAsTheyAre_data()
    {
        QTest::addColumn<int>("source");
        QTest::newRow("missing entry") << 0;
        QTest::newRow("error escaping a handler") << 1;
    }

    // The entry name is made of HTML markup. Clearing the handler makes the real QMessageBox
    // appear. Source 0 reaches it through ShowFileProperties on the missing path; source 1 through
    // reportHandlerError.
    void boxesShowNamesAsTheyAre()
    {
        QFETCH(int, source);
        const test::TempDir dir;
        const std::string name = "<h1>x</h1><img src=p.png><a href=\"file:/etc/passwd\">y</a>";
        const std::string missing = (dir.path() / name).string();

        setMessageBoxHandler({});
        QString text;
        Qt::TextFormat format = Qt::AutoText;
        // Polled, because the box appears only once the nested loop of exec() runs.
        QTimer closer;
        // Every 10 ms the timer looks for the active modal box. It reads the text and format, then
        // accepts the box, which ends exec() and lets the call return.
        connect(&closer, &QTimer::timeout, this, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                text = box->text();
                format = box->textFormat();
                box->accept();
            }
        });
        closer.start(10);
        QWidget owner;
        if (source == 0) {
            ShowFileProperties(&owner, missing, client());
        } else {
            reportHandlerError(&owner, std::runtime_error("cannot watch " + missing));
        }
        closer.stop();
        // The recording handler is put back before the checks, so a failure does not leave the
        // real boxes on for later tests.
        setMessageBoxHandler([this](const BoxRequest& box) {
            m_boxes.append(box);
            return BoxResult::Ok;
        });

        // The box must use PlainText and contain the name character for character, so the markup
        // is shown as text, not rendered.
        QCOMPARE(format, Qt::PlainText);
        QVERIFY2(text.contains(QString::fromStdString(missing)), qPrintable(text));
    }

    // Expected label texts for each kind. A folder has no size row. A link's size is the length of
    // "target.txt", 10 bytes, and its mode is 0777. The Process cell's tab is shown as
    // backslash-t, so "77 a\tb" reads "77 a\\tb". An empty Process cell hides the row. The last
    // row uses a connection that never reaches a bus.
    void ownDialogWhereNoFileManagerAnswers_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("sessionBus"); // false: not connected to any bus
        QTest::addColumn<QString>("size");
        QTest::addColumn<QString>("permissions");
        QTest::addColumn<QString>("linkTarget");
        QTest::addColumn<QByteArray>("process");   // the log row's Process cell
        QTest::addColumn<QString>("processShown"); // as the dialog shows it
        QTest::newRow("file") << QStringLiteral("File") << true << QStringLiteral("5 bytes")
                              << QStringLiteral("rw-r----- (0640)") << QString() << QByteArray("4321 touch")
                              << QStringLiteral("4321 touch");
        QTest::newRow("folder") << QStringLiteral("Folder") << true << QString() << QStringLiteral("rwxr-x--- (0750)")
                                << QString() << QByteArray() << QString();
        QTest::newRow("symbolic link") << QStringLiteral("Symbolic link") << true << QStringLiteral("10 bytes")
                                       << QStringLiteral("rwxrwxrwx (0777)") << QStringLiteral("target.txt")
                                       << QByteArray("77 a\tb") << QStringLiteral("77 a\\tb");
        QTest::newRow("file, no bus at all")
            << QStringLiteral("File") << false << QStringLiteral("5 bytes") << QStringLiteral("rw-r----- (0640)")
            << QString() << QByteArray("99") << QStringLiteral("99");
    }

    void ownDialogWhereNoFileManagerAnswers()
    {
        QFETCH(QString, kind);
        QFETCH(bool, sessionBus);
        QFETCH(QString, size);
        QFETCH(QString, permissions);
        QFETCH(QString, linkTarget);
        QFETCH(QByteArray, process);
        QFETCH(QString, processShown);
        // With the bus, the FileManager1 name is released so nobody answers. Without it, the
        // connection is one that never reaches a bus.
        if (sessionBus) {
            requireBus();
            ownFileManagerName(false);
        }
        const test::TempDir dir;
        const fs::path entry = dir.path() / "entry";
        if (kind == QLatin1String("Folder")) {
            fs::create_directory(entry);
            // Modes are set after creation, so the umask cannot change the expected permissions.
            fs::permissions(entry, fs::perms(0750));
        } else if (kind == QLatin1String("File")) {
            dir.write("entry", "hello");
            fs::permissions(entry, fs::perms(0640));
        } else {
            fs::create_symlink("target.txt", entry);
        }
        QVERIFY(setFixedTimes(entry));

        // The socket path cannot exist, so the connection stays unconnected. It is disconnected by
        // name afterwards, so the next row opens a fresh one.
        const QDBusConnection nowhere = QDBusConnection::connectToBus(
            QStringLiteral("unix:path=/nonexistent/tervane-bus"), QStringLiteral("nowhere"));
        QWidget owner;
        // Returns true once its own dialog is shown.
        QVERIFY(ShowFileProperties(&owner, entry.string(), sessionBus ? client() : nowhere, process.toStdString()));
        QDBusConnection::disconnectFromBus(QStringLiteral("nowhere"));

        const QList<PropertiesDialog*> dialogs = dialogsOf(owner);
        QCOMPARE(dialogs.size(), 1);
        const PropertiesDialog* dialog = dialogs.first();
        QVERIFY(dialog->isVisible());
        QVERIFY(!dialog->isModal());
        QCOMPARE(fieldText(dialog, "name"), QStringLiteral("entry"));
        QCOMPARE(fieldText(dialog, "location"), QString::fromStdString(dir.str()) + QLatin1Char('/'));
        QCOMPARE(fieldText(dialog, "kind"), kind);
        QCOMPARE(fieldText(dialog, "size"), size);
        QCOMPARE(fieldText(dialog, "modified"), QString::fromLatin1(kFixedTime));
        QCOMPARE(fieldText(dialog, "accessed"), QString::fromLatin1(kFixedTime));
        // Only modified and accessed times can be fixed here, so the changed time is only checked
        // to be non-empty.
        QVERIFY(!fieldText(dialog, "changed").isEmpty());
        QCOMPARE(fieldText(dialog, "permissions"), permissions);
        // The expected owner is taken from the temp directory the test created, the same account
        // that created the entry.
        QCOMPARE(fieldText(dialog, "owner"), QFileInfo(QString::fromStdString(dir.str())).owner());
        QVERIFY(!fieldText(dialog, "group").isEmpty());
        QCOMPARE(fieldText(dialog, "linkTarget"), linkTarget);
        // Rows that mean nothing for the kind are left out rather than shown empty.
        QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("size"))->isVisible(), !size.isEmpty());
        QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("linkTarget"))->isVisible(), !linkTarget.isEmpty());
        // Who made the logged change, where the watch knew it, escaped as the log shows it.
        QCOMPARE(fieldText(dialog, "process"), processShown);
        QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("process"))->isVisible(), !processShown.isEmpty());
        QCOMPARE(m_boxes.size(), 0);
    }
};

QTEST_MAIN(TestShellHelpers)
#include "TestShellHelpers.moc"
