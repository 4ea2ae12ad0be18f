// SPDX-License-Identifier: MIT
// File > Save log as... on the real window: the file read back in each format, the progress dialog's
// Cancel, and failed saves onto a missing, read-only or full folder. The save dialog and the message boxes
// are answered through our seams. Read-only and full folders are tmpfs mounts, made where ctest runs this
// binary in a private mount namespace; elsewhere those rows are skipped.

#include "log/Schema.h"
#include "tests/support/TempDir.h"
#include "tests/ui/Pump.h"
#include "ui/LogModel.h"
#include "ui/Main.h"
#include "ui/MessageBoxes.h"
#include "watch/MainThreadQueue.h"
#include "watch/TThread.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QtTest>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sys/mount.h>

using namespace tervane;
namespace fs = std::filesystem;

namespace {

// Reads the whole file as raw bytes. A missing file gives an empty string, because the stream then
// yields nothing.
std::string contentOf(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Names of the entries directly inside the folder. directory_iterator throws when the folder does
// not exist, so callers check that first.
std::set<std::string> namesIn(const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// A strict RFC 4180 reader: records end in CR LF, and a field holding a comma, quote, CR or LF must be
// quoted. Nothing on failure.
std::optional<std::vector<std::vector<std::string>>> readCsv(const std::string& text)
{
    // Example: a,"b""c" followed by CR LF parses to one record of two fields, a and b"c. A quoted
    // field ends at a lone quote. An unquoted field stops at a comma, CR, LF or quote, so a stray
    // quote, a bare LF or a missing final CR LF all make the parse fail.
    std::vector<std::vector<std::string>> records;
    std::vector<std::string> record;
    std::size_t i = 0;
    while (i < text.size()) {
        std::string field;
        if (text[i] == '"') {
            for (++i;; ++i) {
                if (i >= text.size()) {
                    return std::nullopt;
                }
                if (text[i] == '"') {
                    if (i + 1 < text.size() && text[i + 1] == '"') {
                        field += '"';
                        ++i;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += text[i];
            }
        } else {
            while (i < text.size() && std::strchr(",\r\n\"", text[i]) == nullptr) {
                field += text[i++];
            }
        }
        record.push_back(field);
        // Only CR LF closes a record. compare with i at the end of the text is allowed and simply
        // does not match.
        if (text.compare(i, 2, "\r\n") == 0) {
            records.push_back(std::move(record));
            record.clear();
            i += 2;
        } else if (i < text.size() && text[i] == ',') {
            ++i;
        } else {
            return std::nullopt;
        }
    }
    // A record still open means the text did not end in CR LF, as with "a,", so the parse fails.
    // Empty text gives zero records.
    return record.empty() ? std::optional(records) : std::nullopt;
}

// A tmpfs mounted over `where` for the life of the object, when this process may mount.
class ScratchMount
{
public:
    // Mounts only when the environment variable is set. Otherwise, or when the mount fails, m_why
    // holds the reason and the test skips with it.
    ScratchMount(const fs::path& where, unsigned long flags, const char* options) : m_where(where)
    {
        if (std::getenv("TERVANE_PRIVATE_MOUNTS") == nullptr) {
            m_why = "needs a private mount namespace to mount tmpfs (run through ctest as root)";
        } else if (::mount("tmpfs", where.c_str(), "tmpfs", flags, options) != 0) {
            m_why = std::string("cannot mount tmpfs here: ") + std::strerror(errno);
        }
    }
    ScratchMount(const ScratchMount&) = delete;
    ScratchMount& operator=(const ScratchMount&) = delete;
    // An empty m_why means the mount happened, so only then is there something to unmount. Copying
    // is deleted so a mount is never unmounted twice.
    ~ScratchMount()
    {
        if (m_why.empty()) {
            ::umount(m_where.c_str());
        }
    }
    [[nodiscard]] const std::string& whyNot() const { return m_why; }

private:
    fs::path m_where;
    std::string m_why;
};

} // namespace

class TestSaveLog : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<test::TempDir> m_dir;
    std::unique_ptr<test::TempDir> m_out;
    std::unique_ptr<Twnd_rv_Main> m_window;
    std::vector<BoxRequest> m_boxes;
    // What the save-file hook hands back; save() arms it before triggering the menu item.
    std::optional<SaveFileAnswer> m_saveAnswer;
    // The filter list the window passed to the hook on its last call.
    QStringList m_offeredFilters;

    Twnd_rv_Main& w() { return *m_window; }
    // The log's backing store, read by row index and LogColumn.
    const LogStore& store() { return w().logModel()->store(); }

    bool pump(const std::function<bool()>& done, int ms = 10000) { return test::pumpUntil(done, ms); }
    bool logged(std::string_view name)
    {
        for (std::size_t r = 0; r < store().size(); ++r) {
            if (store().cell(r, LogColumn::Name) == name) {
                return true;
            }
        }
        return false;
    }
    // Rows straight into the log as DiskMon hands them over, without the kernel: for logs too big to make
    // file by file.
    void addRows(std::size_t count)
    {
        for (std::size_t i = 0; i < count; ++i) {
            w().DiskMonChange(w().DiskMon(), TWatchAction::waRemove, "row-" + std::to_string(i));
        }
    }
    // Checks made right after this call rely on the save, progress dialog included, having
    // finished by the time trigger returns.
    void save(const fs::path& path, std::size_t filter)
    {
        m_saveAnswer = SaveFileAnswer{path.string(), filter};
        w().findChild<QAction*>(QStringLiteral("mmSaveLog"))->trigger();
    }

private slots:
    void init()
    {
        m_boxes.clear();
        setMessageBoxHandler([this](const BoxRequest& r) {
            m_boxes.push_back(r);
            return BoxResult::Ok;
        });
        m_dir = std::make_unique<test::TempDir>();
        m_out = std::make_unique<test::TempDir>();
        m_saveAnswer.reset();
        Twnd_rv_Main::Hooks hooks;
        hooks.directory = m_dir->str();
        // The armed answer is returned only to a dialog titled "Save log as"; any other dialog
        // gets nullopt.
        hooks.saveFileName = [this](QWidget*, const QString& title, const QStringList& filters) {
            m_offeredFilters = filters;
            return title == QStringLiteral("Save log as") ? m_saveAnswer : std::nullopt;
        };
        m_window = std::make_unique<Twnd_rv_Main>(nullptr, hooks);
        QVERIFY(w().DiskMon()->Active());
    }
    // The window goes before both directories, and threads are waited for last so nothing carries
    // into the next test.
    void cleanup()
    {
        m_window.reset();
        m_dir.reset();
        m_out.reset();
        setMessageBoxHandler({});
        WaitForThreads();
    }

    void savedFileReadsBackAsTheLog_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("filter");
        QTest::addColumn<QString>("written");
        // A bare name gets the chosen filter's extension, but a name typed with .jsonl is saved as
        // JSON lines even under the CSV filter.
        QTest::newRow("csv, extension added") << "log" << 0 << "log.csv";
        QTest::newRow("json lines, extension added") << "log" << 1 << "log.jsonl";
        QTest::newRow("json lines, typed over the csv filter") << "log.jsonl" << 0 << "log.jsonl";
    }
    // Every row, newest first, each cell as the log holds it, names that need quoting or escaping included.
    void savedFileReadsBackAsTheLog()
    {
        QFETCH(QString, typed);
        QFETCH(int, filter);
        QFETCH(QString, written);
        // Names with a comma, quotes, a newline and non-ASCII UTF-8 bytes test quoting, escaping
        // and encoding in both formats.
        const std::vector<std::string> names{"plain.txt", "a,b.txt", "say \"hi\".txt", "two\nlines.txt",
                                             "caf\xc3\xa9.txt"};
        for (const std::string& name : names) {
            m_dir->write(name);
        }
        // Waits on the last name created, taking its row as the sign that all the earlier ones are
        // in too.
        QVERIFY(pump([&] { return logged(names.back()); }));

        save(m_out->path() / typed.toStdString(), static_cast<std::size_t>(filter));
        QCOMPARE(m_offeredFilters, QStringList({"CSV (*.csv)", "JSON lines (*.jsonl)"}));
        QVERIFY2(m_boxes.empty(), m_boxes.empty() ? "" : qPrintable(m_boxes[0].text));
        // The folder must hold exactly the one expected file, with no other file left beside it.
        QCOMPARE(namesIn(m_out->path()), std::set<std::string>{written.toStdString()});
        const std::string text = contentOf(m_out->path() / written.toStdString());

        // Rows may have arrived since the save; the file holds the log as it was then, the newest first.
        std::vector<std::vector<std::string>> records;
        // In CSV the first record must be the header of captions, in schema order. In JSON lines
        // each non-empty line is an object whose values are read by the schema's JSON keys.
        if (written.endsWith(QStringLiteral(".csv"))) {
            const auto csv = readCsv(text);
            QVERIFY2(csv, "not RFC 4180");
            QVERIFY(!csv->empty());
            std::vector<std::string> header;
            for (const ColumnSchema& column : kColumnSchema) {
                header.emplace_back(column.caption);
            }
            QCOMPARE(csv->front(), header);
            records.assign(csv->begin() + 1, csv->end());
        } else {
            for (const QByteArray& line : QByteArray::fromStdString(text).split('\n')) {
                if (line.isEmpty()) {
                    continue;
                }
                const QJsonObject object = QJsonDocument::fromJson(line).object();
                QVERIFY2(!object.isEmpty(), line.constData());
                std::vector<std::string> cells;
                for (const ColumnSchema& column : kColumnSchema) {
                    cells.push_back(object.value(QString::fromLatin1(column.jsonKey)).toString().toStdString());
                }
                records.push_back(cells);
            }
        }
        // Rows logged after the save sit at the top of the store, so the file matches its last
        // records.size() rows. With 12 rows stored and 10 saved, file row 0 is compared with store
        // row 2.
        QVERIFY(records.size() <= store().size());
        const std::size_t skipped = store().size() - records.size();
        for (std::size_t r = 0; r < records.size(); ++r) {
            std::vector<std::string> expected;
            for (const ColumnSchema& column : kColumnSchema) {
                expected.emplace_back(store().cell(skipped + r, column.column));
            }
            QCOMPARE(records[r], expected);
        }
        std::set<std::string> savedNames;
        for (const auto& record : records) {
            savedNames.insert(record[static_cast<std::size_t>(LogColumn::Name)]);
        }
        // Every created name must appear among the saved Name cells.
        for (const std::string& name : names) {
            QVERIFY2(savedNames.count(name) == 1, name.c_str());
        }
    }

    void realSaveDialog_data()
    {
        QTest::addColumn<int>("pick");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("returned");
        QTest::newRow("csv preselected, bare name") << 0 << QStringLiteral("events") << QStringLiteral("events.csv");
        QTest::newRow("json lines picked, bare name")
            << 1 << QStringLiteral("events") << QStringLiteral("events.jsonl");
        QTest::newRow("json lines picked, own extension")
            << 1 << QStringLiteral("events.txt") << QStringLiteral("events.txt");
    }
    // The shipped dialog: both filters offered, and a bare name gets the picked filter's extension there,
    // so the dialog asks about replacing the file that will really be written.
    void realSaveDialog()
    {
        QFETCH(int, pick);
        QFETCH(QString, typed);
        QFETCH(QString, returned);
        const QStringList filters{"CSV (*.csv)", "JSON lines (*.jsonl)"};
        QStringList offered;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr) {
                return;
            }
            offered = dialog->nameFilters();
            dialog->setDirectory(QString::fromStdString(m_out->str()));
            auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
            for (int i = 0; i < pick; ++i) {
                QTest::keyClick(types, Qt::Key_Down); // as the user picks it, so the dialog hears of it
            }
            dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(typed);
            QMetaObject::invokeMethod(dialog, "accept");
        });
        const auto answer = Twnd_rv_Main::showSaveDialog(&w(), QStringLiteral("Save log as"), filters);
        QCOMPARE(offered, filters);
        QVERIFY(answer.has_value());
        // Expected path: a bare name gets the picked filter's extension, and a name with its own
        // extension keeps it.
        QCOMPARE(QString::fromStdString(answer->path),
                 QString::fromStdString((m_out->path() / returned.toStdString()).string()));
        QCOMPARE(answer->filter, static_cast<std::size_t>(pick));
    }

    // A save that takes more than one slice runs under the progress dialog; Cancel there keeps the old file.
    void cancelKeepsTheOldFile()
    {
        // Enough rows that the save needs more than one slice. The target already holds "old", so
        // a cancelled save must leave it as it was.
        addRows(200000);
        const fs::path target = m_out->write("log.csv", "old");
        bool sawDialog = false;
        // The timer is queued on the window's thread and fires only while the save runs its
        // progress dialog. It records whether the dialog is visible and window-modal, then clicks
        // its push button.
        QTimer::singleShot(0, &w(), [&] {
            auto* dialog = w().findChild<QProgressDialog*>(QStringLiteral("SaveProgress"));
            if (dialog != nullptr) {
                sawDialog = dialog->isVisible() && dialog->windowModality() == Qt::WindowModal;
                dialog->findChild<QPushButton*>()->click();
            }
        });
        save(target, 0);
        // sawDialog stays false when the timer had no turn during the save, meaning the save
        // finished in one slice.
        QVERIFY2(sawDialog, "the save ended before the window had a turn");
        QVERIFY(m_boxes.empty());
        QCOMPARE(contentOf(target), std::string("old"));
        // Cancelling must leave no other file in the folder, and the progress dialog must be gone.
        QCOMPARE(namesIn(m_out->path()), std::set<std::string>{"log.csv"});
        QVERIFY(w().findChild<QProgressDialog*>(QStringLiteral("SaveProgress")) == nullptr);
    }

    void failedSaveSaysWhyAndLeavesNoFile_data()
    {
        QTest::addColumn<QString>("place");
        QTest::addColumn<QString>("reason");
        // The expected reasons are the system's messages for a missing path, a read-only file
        // system and a full device.
        QTest::newRow("no such folder") << "missing"
                                        << "No such file or directory";
        QTest::newRow("read-only folder") << "read-only"
                                          << "Read-only file system";
        QTest::newRow("full disk") << "full"
                                   << "No space left on device";
    }
    void failedSaveSaysWhyAndLeavesNoFile()
    {
        QFETCH(QString, place);
        QFETCH(QString, reason);
        const fs::path folder = m_out->path() / "target";
        std::unique_ptr<ScratchMount> mount;
        // "missing" leaves the folder uncreated. The other two mount a 16 KiB tmpfs over a new
        // folder, read-only for the "read-only" row, and skip when mounting is not possible.
        if (place != QStringLiteral("missing")) {
            fs::create_directory(folder);
            const bool readOnly = place == QStringLiteral("read-only");
            mount = std::make_unique<ScratchMount>(folder, readOnly ? static_cast<unsigned long>(MS_RDONLY) : 0UL,
                                                   "size=16k");
            if (!mount->whyNot().empty()) {
                QSKIP(mount->whyNot().c_str());
            }
            // Only the writable, full folder can be given an old log.csv beforehand; the full row
            // later checks that it survives.
            if (!readOnly) {
                std::ofstream(folder / "log.csv") << "old";
            }
        }
        addRows(2000); // a few hundred kilobytes, more than the full folder takes
        // The folder's contents before the save, so the test can show that a failed save adds
        // nothing, not even a partial file.
        const auto before = fs::exists(folder) ? namesIn(folder) : std::set<std::string>();

        save(folder / "log.csv", 0);
        QCOMPARE(m_boxes.size(), std::size_t(1));
        QCOMPARE(m_boxes[0].caption, QStringLiteral("Error"));
        QCOMPARE(m_boxes[0].icon, BoxIcon::Stop);
        const QString path = QString::fromStdString((folder / "log.csv").string());
        // The box text quotes the full target path and then gives the reason, ending with a full
        // stop.
        QCOMPARE(m_boxes[0].text, QStringLiteral("Cannot save the log to \"%1\". %2.").arg(path, reason));
        QCOMPARE(fs::exists(folder) ? namesIn(folder) : std::set<std::string>(), before);
        if (place == QStringLiteral("full")) {
            QCOMPARE(contentOf(folder / "log.csv"), std::string("old"));
        }
    }
};

QTEST_MAIN(TestSaveLog)
#include "TestSaveLog.moc"
