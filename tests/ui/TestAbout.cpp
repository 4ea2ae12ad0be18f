// SPDX-License-Identifier: MIT
// The About box on the offscreen platform: its texts from the branding record, the link, the keys that
// close it or do not, where it goes on the screens, and the command that shows it.

#include "base/UtilFuncs.h"
#include "base/globals.h"
#include "ui/About.h"
#include "ui/Application.h"

#include <QDate>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include <optional>
#include <string>

using namespace tervane;

using OptionalRect = std::optional<QRect>;
// Registration lets the std::optional<QRect> column in placement_data be stored and fetched
// through QVariant, which QTest::addColumn needs.
Q_DECLARE_METATYPE(OptionalRect)

class TestAbout : public QObject
{
    Q_OBJECT

private:
    // Every link the box asked to open, in order; init empties it so each test sees only its own
    // clicks.
    QStringList m_opened;

private slots:
    void initTestCase()
    {
        // Two images: the box must pick the one that fits its 33 x 33 image, not scale the larger.
        QIcon icon;
        for (const int side : {32, 48}) {
            QPixmap image(side, side);
            image.fill(Qt::darkCyan);
            icon.addPixmap(image);
        }
        QApplication::setWindowIcon(icon);
        // Every link the box opens lands in m_opened instead of reaching the desktop, for the
        // whole test case.
        setLinkOpener([this](std::string_view link) { m_opened.append(QString::fromStdString(std::string(link))); });
    }

    // An empty opener goes back in, so the lambda that captures this is not left installed after
    // the tests.
    void cleanupTestCase() { setLinkOpener({}); }

    void init()
    {
        m_opened.clear();
        SetApplicationTitle(QStringLiteral("Tervane"));
        // Starting from a default record keeps values set by earlier tests, such as the changed
        // link or version 2.0, from leaking in.
        GlobalVars = TGlobalVars{};
        GlobalVars.Version = "1.2.3";
        GlobalVars.Copyright = "the Tervane developers";
        GlobalVars.HelpHomePageLink = "file:///opt/tervane/help/home.html";
    }

    void texts_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("holder");
        QTest::addColumn<QString>("link");
        QTest::newRow("ordinary") << QStringLiteral("Tervane") << QStringLiteral("1.2.3")
                                  << QStringLiteral("the Tervane developers")
                                  << QStringLiteral("file:///opt/tervane/help/home.html");
        // These values must reach the labels exactly as given, so a %1 or %s in them is never
        // taken as a placeholder.
        QTest::newRow("values holding format characters")
            << QStringLiteral("100% %s Monitor %1") << QStringLiteral("2.0 %d") << QStringLiteral("A %s & B %% %1")
            << QStringLiteral("https://example.org/a%20b");
        // Together with the PlainText check below, this row proves tags and ampersands are shown
        // as typed, not rendered.
        QTest::newRow("values that look like markup") << QStringLiteral("<b>Tervane</b>") << QStringLiteral("1 & 2")
                                                      << QStringLiteral("<i>holder</i>") << QStringLiteral("<a>");
        // With empty fields the labels keep their fixed parts, so the version label reads "Version
        // " with its trailing space.
        QTest::newRow("empty fields") << QStringLiteral("Tervane") << QString() << QString() << QString();
    }

    void texts()
    {
        QFETCH(QString, title);
        QFETCH(QString, version);
        QFETCH(QString, holder);
        QFETCH(QString, link);
        SetApplicationTitle(title);
        GlobalVars.Version = version.toStdString();
        GlobalVars.Copyright = holder.toStdString();
        GlobalVars.HelpHomePageLink = link.toStdString();

        const TFormAbout box(nullptr);
        QCOMPARE(box.windowTitle(), QStringLiteral("About ") + title);
        QCOMPARE(box.LabelAppName->text(), title);
        QCOMPARE(box.LabelVersion->text(), QStringLiteral("Version ") + version);
        // The year range ends at the current year, read when the test runs, so the expected text
        // changes with the clock.
        QCOMPARE(box.LabelCopyRight->text(),
                 QStringLiteral("Copyright \u00A9 2026-%1 ").arg(QDate::currentDate().year()) + holder);
        QCOMPARE(box.LabelWeb->text(), link);
        for (const QLabel* label : {box.LabelAppName, box.LabelVersion, box.LabelCopyRight, box.LabelWeb}) {
            QCOMPARE(label->textFormat(), Qt::PlainText);
        }
    }

    void lookAndFocus()
    {
        TFormAbout box(nullptr);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        // Equal minimum and maximum sizes mean the box cannot be resized.
        QCOMPARE(box.size(), QSize(382, 218));
        QCOMPARE(box.minimumSize(), box.maximumSize());
        QVERIFY(!box.windowFlags().testFlag(Qt::WindowMinMaxButtonsHint));
        // Of the 32 and 48 pixel images set in initTestCase, the 32 pixel one must be used as it
        // is.
        QCOMPARE(box.ImageIcon->pixmap().size(), QSize(32, 32));
        QVERIFY(box.LabelWarning->wordWrap());
        QCOMPARE(box.LabelWarning->width(), 353);
        QVERIFY(box.LabelWarning->height() > box.LabelCopyRight->height()); // wrapped onto several lines
        QVERIFY(box.LabelWeb->font().underline());
        QCOMPARE(box.LabelWeb->palette().color(QPalette::WindowText), QColor(0, 0, 255));
        QCOMPARE(box.LabelWeb->cursor().shape(), Qt::PointingHandCursor);
        QVERIFY(box.ButtonOK->isDefault());
        const QList<QWidget*> stops = box.findChildren<QWidget*>();
        // Exactly one widget in the box can be reached with Tab, and the next check shows it is
        // the OK button.
        QCOMPARE(
            std::count_if(stops.begin(), stops.end(), [](const QWidget* w) { return w->focusPolicy() & Qt::TabFocus; }),
            1);
        QCOMPARE(box.focusWidget(), box.ButtonOK);
    }

    void linkClickOpensTheCurrentLinkAndStaysOpen()
    {
        TFormAbout box(nullptr);
        QSignalSpy finished(&box, &QDialog::finished);
        box.open();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        // Read at the click, not taken from the label.
        GlobalVars.HelpHomePageLink = "https://example.org/changed";
        // A click on another label opens nothing.
        QTest::mouseClick(box.LabelCopyRight, Qt::LeftButton);
        QVERIFY(m_opened.isEmpty());
        QTest::mouseClick(box.LabelWeb, Qt::LeftButton);
        QCOMPARE(m_opened, QStringList{QStringLiteral("https://example.org/changed")});
        QCOMPARE(BusyCount(), 0);
        QVERIFY(box.isVisible());
        // No finished signal means the box was not closed by the link.
        QCOMPARE(finished.count(), 0);
    }

    void keysAndCloseBox_data()
    {
        QTest::addColumn<int>("key");    // 0: the close box
        QTest::addColumn<int>("result"); // -1: stays open
        // Both Enter keys accept with mrOk, while Escape leaves the box open.
        QTest::newRow("Enter") << int(Qt::Key_Return) << TFormAbout::mrOk;
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << TFormAbout::mrOk;
        QTest::newRow("Esc does nothing") << int(Qt::Key_Escape) << -1;
        QTest::newRow("close box") << 0 << TFormAbout::mrCancel;
    }

    void keysAndCloseBox()
    {
        QFETCH(int, key);
        QFETCH(int, result);
        TFormAbout box(nullptr);
        QSignalSpy finished(&box, &QDialog::finished);
        box.open();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        // Key 0 is the close box row, which has no key to press.
        if (key == 0) {
            box.close(); // what the window manager does for the close box and Alt+F4
        } else {
            QTest::keyClick(&box, Qt::Key(key));
        }
        if (result < 0) {
            QVERIFY(box.isVisible());
            QCOMPARE(finished.count(), 0);
        } else {
            QVERIFY(!box.isVisible());
            QCOMPARE(finished.count(), 1);
            // The first argument of finished is the dialog's result code.
            QCOMPARE(finished.first().first().toInt(), result);
        }
    }

    void placement_data()
    {
        QTest::addColumn<QSize>("box");
        QTest::addColumn<QRect>("primary");
        QTest::addColumn<QList<QRect>>("monitors");
        QTest::addColumn<OptionalRect>("active");
        QTest::addColumn<QPoint>("expected");

        const QSize box(390, 247);
        const QRect hd(0, 0, 1920, 1080);
        const QRect right(1920, 0, 1280, 1024);
        const QList<QRect> two{hd, right};
        // Centred: (1920 - 390) / 2 = 765 and (1080 - 247) / 2 = 416.5, kept as 416.
        QTest::newRow("no active window: centre of the primary screen")
            << box << hd << QList<QRect>{hd} << OptionalRect{} << QPoint(765, 416);
        // (1025 - 391) / 2 = 317 and (769 - 248) / 2 = 260.5, which becomes 260.
        QTest::newRow("odd remainders round toward zero")
            << QSize(391, 248) << QRect(0, 0, 1025, 769) << QList<QRect>{QRect(0, 0, 1025, 769)} << OptionalRect{}
            << QPoint(317, 260);
        // Centring would give (-50, -50); the box is held at the screen's top-left corner instead.
        QTest::newRow("box larger than the screen stays on it")
            << QSize(900, 700) << QRect(0, 0, 800, 600) << QList<QRect>{QRect(0, 0, 800, 600)} << OptionalRect{}
            << QPoint(0, 0);
        // The box centres on the active window's screen, not on the window itself, so the point
        // matches the no-window row.
        QTest::newRow("active window moved off centre on the same screen")
            << box << hd << two << OptionalRect(QRect(10, 10, 400, 300)) << QPoint(765, 416);
        // On the right monitor: 1920 + (1280 - 390) / 2 = 2365 and (1024 - 247) / 2 = 388.
        QTest::newRow("active window on the other monitor")
            << box << hd << two << OptionalRect(QRect(2000, 100, 800, 600)) << QPoint(2365, 388);
        // The window spans 1500 to 2300: 420 columns on the primary and 380 on the right, so the
        // primary wins.
        QTest::newRow("active window mostly on the primary")
            << box << hd << two << OptionalRect(QRect(1500, 100, 800, 600)) << QPoint(765, 416);
        // The window overlaps no monitor, and the right one, being closer, takes the box.
        QTest::newRow("active window off every monitor: the nearest")
            << box << hd << two << OptionalRect(QRect(3500, 2000, 300, 200)) << QPoint(2365, 388);
        // The same centring on a monitor at negative x: -1280 + 445 = -835.
        QTest::newRow("monitor left of the primary")
            << box << hd << QList<QRect>{QRect(-1280, 0, 1280, 1024), hd} << OptionalRect(QRect(-1000, 200, 500, 400))
            << QPoint(-1280 + 445, 388);
    }

    void placement()
    {
        QFETCH(QSize, box);
        QFETCH(QRect, primary);
        QFETCH(QList<QRect>, monitors);
        QFETCH(OptionalRect, active);
        QFETCH(QPoint, expected);
        // The placement is a plain function of its inputs, so no window or real screen is
        // involved.
        QCOMPARE(aboutBoxPosition(box, primary, monitors, active), expected);
    }

    void commandShowsAFreshBoxEachTime()
    {
        QWidget owner;
        QStringList versions;
        QList<QPointer<TFormAbout>> boxes;
        // Answers the modal box from inside its own loop, as a user would.
        const auto answer = [&] {
            // ShowAboutBox blocks in the box's modal loop, so the answer must be queued before
            // each call; the zero timer then fires inside that loop.
            QTimer::singleShot(0, &owner, [&] {
                auto* box = qobject_cast<TFormAbout*>(QApplication::activeModalWidget());
                // A failed check here leaves only the lambda, but it still fails the test.
                QVERIFY(box != nullptr);
                QCOMPARE(box->parentWidget(), &owner);
                versions.append(box->LabelVersion->text());
                // Guarded pointers let the end of the test see whether each box was destroyed
                // after OK.
                boxes.append(box);
                QTest::mouseClick(box->ButtonOK, Qt::LeftButton);
            });
        };
        answer();
        ShowAboutBox(&owner);
        // The second box must show the new version, proving it is built afresh rather than reused.
        GlobalVars.Version = "2.0";
        answer();
        ShowAboutBox(&owner);

        QCOMPARE(versions, (QStringList{QStringLiteral("Version 1.2.3"), QStringLiteral("Version 2.0")}));
        QCOMPARE(boxes.size(), 2);
        // Both boxes are gone after closing, and none is left as a child of the owner.
        QVERIFY(boxes.at(0).isNull());
        QVERIFY(boxes.at(1).isNull());
        QVERIFY(owner.findChildren<TFormAbout*>().isEmpty());
    }
};

QTEST_MAIN(TestAbout)
#include "TestAbout.moc"
