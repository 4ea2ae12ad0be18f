// SPDX-License-Identifier: MIT
#include "ui/About.h"

#include "base/globals.h"
#include "present/AboutText.h"
#include "present/BoxPlacement.h"
#include "present/HelpLinks.h"
#include "ui/Application.h"
#include "ui/DesignFont.h"
#include "ui/Text.h"

#include <QApplication>
#include <QDate>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>

#include <vector>

namespace tervane {

namespace {

constexpr int kClientWidth = 382;
constexpr int kClientHeight = 218;

QLabel* makeLabel(QWidget* parent, const char* name, int left, int top, const QString& designText)
{
    auto* label = new QLabel(designText, parent);
    label->setObjectName(QString::fromLatin1(name));
    // Titles and holders are data: "<b>" or "&" in them is shown, not interpreted.
    label->setTextFormat(Qt::PlainText);
    label->move(left, top);
    label->adjustSize();
    return label;
}

// The icon's own image: the largest one that fits the 33 x 33 image control, never enlarged.
QPixmap iconImage(const QIcon& icon)
{
    QSize best;
    for (const QSize& size : icon.availableSizes()) {
        if (size.width() <= 33 && size.height() <= 33 && size.width() * size.height() > best.width() * best.height()) {
            best = size;
        }
    }
    return icon.pixmap(best.isValid() ? best : QSize(32, 32));
}

ScreenRect fromQt(const QRect& r)
{
    return {r.x(), r.y(), r.width(), r.height()};
}

} // namespace

TFormAbout::TFormAbout(QWidget* Owner)
    : QDialog(Owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                         Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("FormAbout"));
    const AboutTexts design = aboutDesignTexts();
    setWindowTitle(toQt(design.caption));
    // A dialog frame carries no icon; without one of its own Qt would lend it the application's.
    QPixmap blank(16, 16);
    blank.fill(Qt::transparent);
    setWindowIcon(QIcon(blank));
    setFixedSize(kClientWidth, kClientHeight);

    QFont font(designFontFamily());
    font.setPointSize(8);
    setFont(font);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::Button));
    setPalette(pal);
    setAutoFillBackground(true);

    ImageIcon = new QLabel(this);
    ImageIcon->setObjectName(QStringLiteral("ImageIcon"));
    ImageIcon->setTextFormat(Qt::PlainText);
    ImageIcon->setGeometry(16, 8, 33, 33);
    ImageIcon->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    LabelAppName = makeLabel(this, "LabelAppName", 66, 8, toQt(design.appName));
    QFont nameFont(font.family());
    nameFont.setPointSize(9);
    nameFont.setBold(true);
    LabelAppName->setFont(nameFont);

    LabelVersion = makeLabel(this, "LabelVersion", 66, 26, toQt(design.version));
    LabelCopyRight = makeLabel(this, "LabelCopyRight", 16, 72, toQt(design.copyright));

    LabelWeb = makeLabel(this, "LabelWeb", 16, 192, toQt(design.web));
    QFont webFont(font);
    webFont.setUnderline(true);
    LabelWeb->setFont(webFont);
    QPalette webPalette = LabelWeb->palette();
    webPalette.setColor(QPalette::WindowText, QColor(0, 0, 255));
    LabelWeb->setPalette(webPalette);
    LabelWeb->setCursor(Qt::PointingHandCursor);
    LabelWeb->installEventFilter(this);

    ButtonOK = new QPushButton(QStringLiteral("OK"), this);
    ButtonOK->setObjectName(QStringLiteral("ButtonOK"));
    ButtonOK->setGeometry(288, 184, 81, 23);
    ButtonOK->setDefault(true);
    connect(ButtonOK, &QPushButton::clicked, this, [this] { ButtonOKClick(ButtonOK); });

    LabelWarning = makeLabel(this, "LabelWarning", 16, 104, toQt(kAboutWarning));
    LabelWarning->setWordWrap(true);
    LabelWarning->resize(353, LabelWarning->heightForWidth(353));

    // The only control that takes focus, so it has it when the box opens.
    ButtonOK->setFocus();

    FormCreate(this);
}

void TFormAbout::FormCreate(QObject* /*Sender*/)
{
    // The controls' own texts are the formats, so a changed design text changes what is shown.
    const AboutTexts design{fromQt(windowTitle()), fromQt(LabelAppName->text()), fromQt(LabelVersion->text()),
                            fromQt(LabelCopyRight->text()), fromQt(LabelWeb->text())};
    const AboutTexts texts =
        fillAboutTexts(design, fromQt(ApplicationTitle()), GlobalVars, QDate::currentDate().year());
    setWindowTitle(toQt(texts.caption));
    ImageIcon->setPixmap(iconImage(QApplication::windowIcon()));
    LabelAppName->setText(toQt(texts.appName));
    LabelWeb->setText(toQt(texts.web));
    LabelVersion->setText(toQt(texts.version));
    LabelCopyRight->setText(toQt(texts.copyright));
    for (QLabel* label : {LabelAppName, LabelWeb, LabelVersion, LabelCopyRight}) {
        label->adjustSize();
    }
}

void TFormAbout::ButtonOKClick(QObject* /*Sender*/)
{
    done(mrOk);
}

void TFormAbout::LabelWebClick(QObject* /*Sender*/)
{
    // Read now, not from the label, as the Home Page command does.
    openHelpLink(HelpLink::HomePage);
}

void TFormAbout::reject()
{
    done(mrCancel);
}

void TFormAbout::keyPressEvent(QKeyEvent* event)
{
    // There is no cancel button, so Esc does nothing (QDialog would reject).
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TFormAbout::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (event->spontaneous()) {
        return;
    }
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (primary == nullptr) {
        return;
    }
    QList<QRect> monitors;
    for (const QScreen* screen : QGuiApplication::screens()) {
        monitors.append(screen->geometry());
    }
    std::optional<QRect> active;
    if (const QWidget* window = QApplication::activeWindow(); window != nullptr && window != this) {
        active = window->frameGeometry();
    }
    move(aboutBoxPosition(frameGeometry().size(), primary->geometry(), monitors, active));
}

bool TFormAbout::eventFilter(QObject* watched, QEvent* event)
{
    // A click is a left-button release over the label, as for a button.
    if (watched == LabelWeb && event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton && LabelWeb->rect().contains(mouse->position().toPoint())) {
            LabelWebClick(LabelWeb);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

QPoint aboutBoxPosition(QSize box, const QRect& primary, const QList<QRect>& monitors,
                        const std::optional<QRect>& activeWindow)
{
    std::vector<ScreenRect> screens;
    screens.reserve(static_cast<std::size_t>(monitors.size()));
    for (const QRect& m : monitors) {
        screens.push_back(fromQt(m));
    }
    const std::optional<ScreenRect> active =
        activeWindow ? std::optional<ScreenRect>(fromQt(*activeWindow)) : std::nullopt;
    const ScreenPoint at = tervane::aboutBoxPosition(box.width(), box.height(), fromQt(primary), screens, active);
    return {at.x, at.y};
}

void ShowAboutBox(QWidget* owner)
{
    // Guarded, not scoped: the box is also the owner's child, and an owner destroyed inside the modal
    // loop takes the box with it.
    const QPointer<TFormAbout> box = new TFormAbout(owner);
    const auto destroy = qScopeGuard([&box] { delete box.data(); });
    box->exec();
}

} // namespace tervane
