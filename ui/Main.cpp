// SPDX-License-Identifier: MIT
#include "ui/Main.h"

#include "base/globals.h"
#include "log/Schema.h"
#include "platform/Platform.h"
#include "present/Branding.h"
#include "ui/About.h"
#include "ui/AccessKeys.h"
#include "ui/AccessibleCellTrim.h"
#include "ui/Application.h"
#include "ui/DesignFont.h"
#include "ui/FindBar.h"
#include "ui/LogModel.h"
#include "ui/MessageBoxes.h"
#include "ui/ShowFileProperties.h"
#include "ui/Text.h"
#include "ui/TopRowAnchor.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QColor>
#include <QFileDialog>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMetaObject>
#include <QScreen>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTextDocument>
#include <QVBoxLayout>

namespace tervane {

namespace {

/// The watch's health when something is missed.
constexpr QColor kWarningTextColor(192, 0, 0);

// The layout is made for this client area under the menu bar.
constexpr int kClientWidth = 825;
constexpr int kClientHeight = 469;
constexpr int kOuterWidth = 833;
constexpr int kOuterHeight = 515;
constexpr int kLegendHeight = 25;
constexpr int kStatusHeight = 22;

struct ColumnLayout
{
    int width;
};
constexpr ColumnLayout kColumns[kLogColumnCount] = {{120}, {100}, {150}, {150}, {75}, {120}, {75}, {120}};

// Paints each row through the window's custom-draw handler, and shows no selection while the list has
// no focus, except to the find bar, whose found row is the selection.
class ListDelegate : public QStyledItemDelegate
{
public:
    ListDelegate(const Twnd_rv_Main* window, QTableView* view)
        : QStyledItemDelegate(view), m_window(window), m_view(view)
    {}

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        if (!m_view->hasFocus() && !m_window->FFindBar->isAncestorOf(QApplication::focusWidget())) {
            option->state &= ~QStyle::State_Selected;
        }
        m_window->ListAdvancedCustomDrawItem(*option, index);
    }

private:
    const Twnd_rv_Main* m_window;
    const QTableView* m_view;
};

// Screen readers hear a count that changes with every row when the window waits for more work, not once per
// row as a burst counts up: a label with an accessible name of its own announces that name instead of each
// new text, and the name catches up here.
void announceWhenIdle(QLabel* label)
{
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, label, [label] {
        if (label->accessibleName() != label->text()) {
            label->setAccessibleName(label->text());
        }
    });
}

void setCountText(QLabel* label, const QString& text)
{
    // Until it has a name of its own the label announces every text; after that, the next idle does.
    if (label->accessibleName().isEmpty()) {
        label->setAccessibleName(text);
    }
    label->setText(text);
}

QFont windowFont()
{
    QFont font(designFontFamily());
    font.setPointSize(8);
    return font;
}

} // namespace

Twnd_rv_Main::Twnd_rv_Main(QWidget* parent, Hooks hooks) : QMainWindow(parent), FHooks(std::move(hooks))
{
    if (!FHooks.platformCheck) {
        FHooks.platformCheck = [] { return platform::ChangeNotificationAvailable(); };
    }
    if (FHooks.directory.empty()) {
        FHooks.directory = platform::DefaultDirectory();
    }
    if (!FHooks.browseForFolder) {
        FHooks.browseForFolder = &Twnd_rv_Main::showFolderBrowser;
    }
    if (!FHooks.saveFileName) {
        FHooks.saveFileName = &Twnd_rv_Main::showSaveDialog;
    }
    if (FHooks.brandingFile.empty()) {
        FHooks.brandingFile = GetBrandingFileName();
    }
    // Before the widgets: the list shows the presenter's log.
    MainView& view = *this;
    FPresenter = std::make_unique<MainPresenter>(view, fromQt(ApplicationTitle()), FHooks.directory);
    setObjectName(QStringLiteral("wnd_rv_Main"));
    setFont(windowFont());
    QPalette pal = palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::Button));
    setPalette(pal);
    setAutoFillBackground(true);

    createMenus();
    auto* client = new QWidget(this);
    auto* layout = new QVBoxLayout(client);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    createList();
    createFindBar();
    createLegend();
    layout->addWidget(List, 1);
    layout->addWidget(FFindBar);
    layout->addWidget(Panel1);
    setCentralWidget(client);
    createStatusBar();
    resize(kClientWidth, kClientHeight + MainMenu->sizeHint().height());

    DiskMon()->SetOnChange([this](TQuorvel_DiskMonitor* sender, TWatchAction action, const std::string& name) {
        DiskMonChange(sender, action, name);
    });

    // Each time the event queue runs empty; the dispatcher then sleeps until the next event.
    connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this,
            &Twnd_rv_Main::ApplicationEventsIdle);

    FormCreate();
}

Twnd_rv_Main::~Twnd_rv_Main()
{
    // The list shows the presenter's log, so it goes first; the children would otherwise outlive it.
    delete List;
    List = nullptr;
    FLog = nullptr;
}

// ---------------------------------------------------------------------------------------------------------
// Construction of the form

QMenu* Twnd_rv_Main::addMenu(QWidget* parentMenu, const char* name, const char* caption)
{
    auto* menu = new QMenu(QString::fromLatin1(caption), parentMenu);
    menu->setObjectName(QString::fromLatin1(name));
    menu->menuAction()->setObjectName(QString::fromLatin1(name));
    if (auto* bar = qobject_cast<QMenuBar*>(parentMenu)) {
        bar->addMenu(menu);
    } else {
        qobject_cast<QMenu*>(parentMenu)->addMenu(menu);
    }
    return menu;
}

QAction* Twnd_rv_Main::addItem(QWidget* menu, const char* name, std::string_view caption, Handler handler,
                               bool autoCheck, bool checked, int tag)
{
    auto* action = new QAction(toQt(caption), menu);
    action->setObjectName(QString::fromLatin1(name));
    action->setCheckable(autoCheck); // Qt toggles the mark before triggered(), as an auto-check item does
    action->setChecked(checked);
    action->setData(tag);
    connect(action, &QAction::triggered, this, [this, action, handler] {
        try {
            (this->*handler)(action);
        } catch (const std::exception& e) {
            reportHandlerError(this, e);
        }
    });
    menu->addAction(action);
    return action;
}

QAction* Twnd_rv_Main::addSeparator(QMenu* menu, const char* name)
{
    QAction* separator = menu->addSeparator();
    separator->setObjectName(QString::fromLatin1(name));
    return separator;
}

void Twnd_rv_Main::createMenus()
{
    MainMenu = menuBar();
    MainMenu->setObjectName(QStringLiteral("MainMenu"));

    File1 = addMenu(MainMenu, "File1", "File");
    mmActive = addItem(File1, "mmActive", "Active", &Twnd_rv_Main::mmActiveClick, true, false);
    N1 = addSeparator(File1, "N1");
    mmSetdirectory = addItem(File1, "mmSetdirectory", "Set directory...", &Twnd_rv_Main::mmSetdirectoryClick);
    Clearlog1 = addItem(File1, "Clearlog1", "Clear log", &Twnd_rv_Main::Clearlog1Click);
    mmSaveLog = addItem(File1, "mmSaveLog", "Save log as...", &Twnd_rv_Main::mmSaveLogClick);
    mmSaveLog->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    N3 = addSeparator(File1, "N3");
    mmProps = addItem(File1, "mmProps", "Entry properties...", &Twnd_rv_Main::cmProps);
    N2 = addSeparator(File1, "N2");
    mmExit = addItem(File1, "mmExit", "Exit", &Twnd_rv_Main::mmExitClick);

    Filter1 = addMenu(MainMenu, "Filter1", "Filter");
    mmWS = addItem(Filter1, "mmWS", "Watch Subtree", &Twnd_rv_Main::mmWSClick, true, false);
    N4 = addSeparator(Filter1, "N4");
    Actions1 = addMenu(Filter1, "Actions1", "Actions");
    Add1 = addItem(Actions1, "Add1", actionSchema(TWatchAction::waAdd).text, &Twnd_rv_Main::cmAction, true, true, 0);
    Remove1 =
        addItem(Actions1, "Remove1", actionSchema(TWatchAction::waRemove).text, &Twnd_rv_Main::cmAction, true, true, 1);
    Modify1 =
        addItem(Actions1, "Modify1", actionSchema(TWatchAction::waModify).text, &Twnd_rv_Main::cmAction, true, true, 2);
    RenameOld1 = addItem(Actions1, "RenameOld1", actionSchema(TWatchAction::waRenameOld).text, &Twnd_rv_Main::cmAction,
                         true, true, 3);
    RenameNew1 = addItem(Actions1, "RenameNew1", actionSchema(TWatchAction::waRenameNew).text, &Twnd_rv_Main::cmAction,
                         true, true, 4);
    Notifications1 = addMenu(Filter1, "Notifications1", "Notifications");
    Filename1 = addItem(Notifications1, "Filename1", notifySchema(TWatchFilter::wfFilename).caption,
                        &Twnd_rv_Main::cmNotify, true, true, 0);
    Directoryname1 = addItem(Notifications1, "Directoryname1", notifySchema(TWatchFilter::wfDirname).caption,
                             &Twnd_rv_Main::cmNotify, true, true, 1);
    Attributes1 = addItem(Notifications1, "Attributes1", notifySchema(TWatchFilter::wfAttrs).caption,
                          &Twnd_rv_Main::cmNotify, true, true, 2);
    Size1 = addItem(Notifications1, "Size1", notifySchema(TWatchFilter::wfSize).caption, &Twnd_rv_Main::cmNotify, true,
                    true, 3);
    Lastwrite1 = addItem(Notifications1, "Lastwrite1", notifySchema(TWatchFilter::wfLastWrite).caption,
                         &Twnd_rv_Main::cmNotify, true, true, 4);
    Lastaccess1 = addItem(Notifications1, "Lastaccess1", notifySchema(TWatchFilter::wfLastAccess).caption,
                          &Twnd_rv_Main::cmNotify, true, true, 5);
    Creation1 = addItem(Notifications1, "Creation1", notifySchema(TWatchFilter::wfCreation).caption,
                        &Twnd_rv_Main::cmNotify, true, true, 6);
    Security1 = addItem(Notifications1, "Security1", notifySchema(TWatchFilter::wfSecurity).caption,
                        &Twnd_rv_Main::cmNotify, true, true, 7);

    Help1 = addMenu(MainMenu, "Help1", "Help");
    HelpContent1 = addItem(Help1, "HelpContent1", "Help Content", &Twnd_rv_Main::HelpContent1Click);
    HelpContent1->setShortcut(QKeySequence(Qt::Key_F1));
    HelpContent1->setShortcutContext(Qt::WindowShortcut);
    addAction(HelpContent1); // F1 works from anywhere in the window, menu open or not
    HowTosTutorialVideos1 = addItem(Help1, "HowTosTutorialVideos1", "How Tos && Tutorial Videos...",
                                    &Twnd_rv_Main::HowTosTutorialVideos1Click);
    N5 = addSeparator(Help1, "N5");
    HomePage1 = addItem(Help1, "HomePage1", "Home Page...", &Twnd_rv_Main::HomePage1Click);
    MoreFreeTools1 = addItem(Help1, "MoreFreeTools1", "More Free Tools...", &Twnd_rv_Main::MoreFreeTools1Click);
    N6 = addSeparator(Help1, "N6");
    CheckforUpdates1 = addItem(Help1, "CheckforUpdates1", "Check for Updates...", &Twnd_rv_Main::CheckforUpdates1Click);
    ContactTechnicalSupport1 = addItem(Help1, "ContactTechnicalSupport1", "Contact Technical Support...",
                                       &Twnd_rv_Main::ContactTechnicalSupport1Click);
    N7 = addSeparator(Help1, "N7");
    About1 = addItem(Help1, "About1", "About...", &Twnd_rv_Main::About1Click);

    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
    pmProps = addItem(PopupMenu, "pmProps", "Properties...", &Twnd_rv_Main::cmProps);
    pmOpenFolder = addItem(PopupMenu, "pmOpenFolder", "Open Containing Folder", &Twnd_rv_Main::cmOpenFolder);

    // Access keys are assigned when each menu is built, from the captions as they stand.
    assignAccessKeys(MainMenu);
    for (QMenu* menu : {File1, Filter1, Actions1, Notifications1, Help1, PopupMenu}) {
        assignAccessKeys(menu);
    }
}

void Twnd_rv_Main::createList()
{
    // A table rather than a tree: a tree view lays out every row again whenever rows are inserted, which
    // at a million rows takes longer than the flush interval; a table's cost per insertion stays flat.
    List = new QTableView(this);
    List->setObjectName(QStringLiteral("List"));
    FLog = new LogModel(FPresenter->log(), List);
    List->setModel(FLog);
    List->setShowGrid(false);
    List->setWordWrap(false);
    List->setTabKeyNavigation(false); // Tab leaves the list, as it leaves a list view
    List->setSelectionBehavior(QAbstractItemView::SelectRows);
    List->setSelectionMode(QAbstractItemView::SingleSelection);
    List->setEditTriggers(QAbstractItemView::NoEditTriggers);
    List->setSortingEnabled(false);
    List->setItemDelegate(new ListDelegate(this, List));
    new TopRowAnchor(List);       // rows arriving above do not move what the user reads further down
    new AccessibleCellTrim(List); // what screen readers have read does not weigh on every arrival
    // Every row as high as the style makes an item of one line, fixed: nothing is measured per row.
    QStyleOptionViewItem line;
    line.initFrom(List);
    line.font = List->font();
    line.features = QStyleOptionViewItem::HasDisplay;
    line.text = QStringLiteral("Ag");
    QHeaderView* rows = List->verticalHeader();
    rows->hide();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setMinimumSectionSize(1);
    rows->setDefaultSectionSize(List->style()->sizeFromContents(QStyle::CT_ItemViewItem, &line, {}, List).height());
    QHeaderView* header = List->horizontalHeader();
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setHighlightSections(false);
    header->setSectionsMovable(true);
    header->setSectionsClickable(false);
    header->setStretchLastSection(false);
    // The Process column comes once a row names a process (showProcessColumn).
    for (int c = 0; c < FLog->columnCount(); ++c) {
        header->resizeSection(c, kColumns[c].width);
    }
    // Bound to the list alone, and in no menu: only the list has a row to copy.
    acCopy = addItem(List, "acCopy", "Copy", &Twnd_rv_Main::cmCopy);
    acCopy->setShortcut(QKeySequence::Copy);
    acCopy->setShortcutContext(Qt::WidgetShortcut);
    List->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(List, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        PopupMenuPopup();
        PopupMenu->popup(List->viewport()->mapToGlobal(pos));
    });
    connect(List, &QAbstractItemView::doubleClicked, this, [this] {
        try {
            cmProps(List);
        } catch (const std::exception& e) {
            reportHandlerError(this, e);
        }
    });
}

void Twnd_rv_Main::createLegend()
{
    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameShape(QFrame::NoFrame);
    Panel1->setFixedHeight(kLegendHeight);

    struct Entry
    {
        QFrame** swatch;
        const char* swatchName;
        int swatchLeft;
        EntryKind kind;
        QLabel** label;
        const char* labelName;
        int labelLeft;
    };
    const Entry entries[] = {
        {&Panel2, "Panel2", 9, EntryKind::File, &Label1, "Label1", 31},
        {&Panel3, "Panel3", 65, EntryKind::Folder, &Label2, "Label2", 87},
        {&Panel4, "Panel4", 152, EntryKind::Removed, &Label3, "Label3", 174},
    };
    constexpr int kTop = 6;
    for (const Entry& e : entries) {
        auto* swatch = new QFrame(Panel1);
        swatch->setObjectName(QString::fromLatin1(e.swatchName));
        swatch->setFrameStyle(QFrame::Panel | QFrame::Raised);
        swatch->setLineWidth(1);
        swatch->setAutoFillBackground(true);
        QPalette pal = swatch->palette();
        pal.setColor(QPalette::Window, LogModel::kindColor(e.kind));
        swatch->setPalette(pal);
        swatch->setGeometry(e.swatchLeft, kTop, 18, 13);
        *e.swatch = swatch;

        auto* label = new QLabel(toQt(kindSchema(e.kind).legend), Panel1);
        label->setObjectName(QString::fromLatin1(e.labelName));
        label->setTextFormat(Qt::PlainText);
        label->adjustSize();
        label->move(e.labelLeft, kTop);
        *e.label = label;
    }
}

void Twnd_rv_Main::createStatusBar()
{
    sb = new QStatusBar(this);
    sb->setObjectName(QStringLiteral("sb"));
    sb->setFont(QApplication::font("QStatusBar")); // the system's status-bar font, not the window's
    sb->setSizeGripEnabled(true);
    sb->setFixedHeight(kStatusHeight);
    FStatusPanel = new QLabel(sb);
    FStatusPanel->setObjectName(QStringLiteral("sbPanel0"));
    FStatusPanel->setTextFormat(Qt::PlainText);
    sb->addWidget(FStatusPanel, 1); // the only panel always reaches the right edge
    announceWhenIdle(FStatusPanel);
    // Our addition: why nothing is watched, or what was lost. It sits apart so the count keeps its text.
    FWatchHealth = new QLabel(sb);
    FWatchHealth->setObjectName(QStringLiteral("WatchHealth"));
    // It quotes system texts and folder names, which are data.
    FWatchHealth->setTextFormat(Qt::PlainText);
    FWatchHealth->setVisible(false);
    sb->addPermanentWidget(FWatchHealth);
    FShowing = new QLabel(sb);
    FShowing->setObjectName(QStringLiteral("Showing"));
    FShowing->setTextFormat(Qt::PlainText);
    FShowing->setVisible(false);
    announceWhenIdle(FShowing);
    sb->addPermanentWidget(FShowing);
    setStatusBar(sb);
}

void Twnd_rv_Main::createFindBar()
{
    FFindBar = new FindBar(this);
    // The window's own, so they work wherever the focus is; in no menu, whose captions stay as they are.
    acFind = addItem(this, "acFind", "Find", &Twnd_rv_Main::cmFind);
    acFind->setShortcut(QKeySequence::Find);
    acFindNext = addItem(this, "acFindNext", "Find Next", &Twnd_rv_Main::cmFindNext);
    acFindNext->setShortcut(QKeySequence(Qt::Key_F3));
    acFindPrevious = addItem(this, "acFindPrevious", "Find Previous", &Twnd_rv_Main::cmFindPrevious);
    acFindPrevious->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3));
    connect(FFindBar, &FindBar::textEdited, this, [this] { findRow(true, true); });
    connect(FFindBar, &FindBar::narrowingChanged, this, &Twnd_rv_Main::narrowList);
    connect(FFindBar, &FindBar::closed, this, [this] {
        narrowList();
        List->setFocus(Qt::OtherFocusReason);
    });
    connect(FLog, &LogModel::searchFinished, this, &Twnd_rv_Main::searchFinished);
    connect(FLog, &LogModel::rowsInserted, this, &Twnd_rv_Main::refreshShowing); // the search finds more
}

void Twnd_rv_Main::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (FShownOnce) {
        return;
    }
    FShownOnce = true;
    // Centred on the screen the first time; nothing is remembered between runs.
    if (const QScreen* s = screen()) {
        const QRect area = s->geometry();
        const int w = frameGeometry().width() > width() ? frameGeometry().width() : kOuterWidth;
        const int h = frameGeometry().height() > height() ? frameGeometry().height() : kOuterHeight;
        move(area.x() + std::max(0, (area.width() - w) / 2), area.y() + std::max(0, (area.height() - h) / 2));
    }
}

// ---------------------------------------------------------------------------------------------------------
// Creation

void Twnd_rv_Main::FormCreate()
{
    try {
        loadBranding();
        if (FHooks.platformCheck()) {
            FPresenter->start();
        } else {
            showMessageBox(nullptr, QStringLiteral("Warning"), QStringLiteral("This application requires NT platform."),
                           BoxIcon::Warning);
            QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
        }
    } catch (const std::exception& e) {
        // The window is still created and the program runs on; the rest of the creation is skipped.
        reportHandlerError(nullptr, e);
    }
}

void Twnd_rv_Main::loadBranding()
{
    setWindowTitle(ApplicationTitle());
    ReadBrandingRecord(FHooks.brandingFile, GlobalVars);
}

// ---------------------------------------------------------------------------------------------------------
// The event log and live state

void Twnd_rv_Main::DiskMonChange(TQuorvel_DiskMonitor* Sender, TWatchAction Action, const std::string& FileName)
{
    FPresenter->logChange(Action, FileName, Sender != nullptr ? Sender->changeProcess() : platform::ChangeProcess{});
}

void Twnd_rv_Main::ListAdvancedCustomDrawItem(QStyleOptionViewItem& option, const QModelIndex& Item) const
{
    const QVariant kind = Item.data(LogModel::kKindRole);
    if (!kind.isValid()) {
        return;
    }
    switch (static_cast<EntryKind>(kind.toInt())) {
    case EntryKind::Folder:
    case EntryKind::File:
    case EntryKind::Removed:
        option.palette.setColor(QPalette::Text, LogModel::kindColor(static_cast<EntryKind>(kind.toInt())));
        break;
    }
}

void Twnd_rv_Main::ApplicationEventsIdle()
{
    const MainPresenter::IdleState state = FPresenter->idleState();
    mmActive->setChecked(state.active);
    mmProps->setEnabled(state.entryProperties);
    mmWS->setChecked(state.watchSubtree);
}

void Twnd_rv_Main::PopupMenuPopup()
{
    pmProps->setEnabled(FPresenter->entryPropertiesAvailable());
    pmOpenFolder->setEnabled(FPresenter->containingFolderAvailable());
}

// ---------------------------------------------------------------------------------------------------------
// Commands: each reads what only the toolkit knows (a check mark, a tag) and hands on to the presenter.

void Twnd_rv_Main::mmActiveClick(QObject* /*Sender*/)
{
    FPresenter->toggleActive();
}

void Twnd_rv_Main::mmSetdirectoryClick(QObject* /*Sender*/)
{
    FPresenter->setDirectory();
}

void Twnd_rv_Main::Clearlog1Click(QObject* /*Sender*/)
{
    FPresenter->clearLog();
}

void Twnd_rv_Main::cmProps(QObject* /*Sender*/)
{
    FPresenter->showEntryProperties();
}

void Twnd_rv_Main::cmOpenFolder(QObject* /*Sender*/)
{
    FPresenter->openContainingFolder();
}

void Twnd_rv_Main::cmCopy(QObject* /*Sender*/)
{
    if (const std::optional<std::string> text = FPresenter->selectedRowText()) {
        QGuiApplication::clipboard()->setText(toQt(*text));
    }
}

void Twnd_rv_Main::cmFind(QObject* /*Sender*/)
{
    FFindBar->open();
}

void Twnd_rv_Main::cmFindNext(QObject* /*Sender*/)
{
    if (FFindBar->isHidden()) {
        FFindBar->open();
        return;
    }
    findRow(true, false);
}

void Twnd_rv_Main::cmFindPrevious(QObject* /*Sender*/)
{
    if (FFindBar->isHidden()) {
        FFindBar->open();
        return;
    }
    findRow(false, false);
}

void Twnd_rv_Main::findRow(bool forward, bool inclusive)
{
    FLog->flush(); // rows waiting to be shown are rows to find too
    const RowMatcher matcher(FFindBar->findQuery());
    std::optional<std::size_t> found;
    if (!matcher.query().text.empty() || matcher.query().restrictsKinds()) {
        found = tervane::findRow(FPresenter->log(), matcher, selectedRow(), forward, inclusive);
    }
    if (found && !FLog->rowOfStoreRow(*found)) {
        FLog->finishSearch(); // an older match the narrowing search has not reached yet
    }
    FFindBar->setFound(matcher.query().text.empty() || (found && selectStoreRow(*found)));
}

bool Twnd_rv_Main::selectStoreRow(std::size_t storeIndex)
{
    const std::optional<int> row = FLog->rowOfStoreRow(storeIndex);
    if (!row) {
        return false;
    }
    const QModelIndex index = FLog->index(*row, 0);
    List->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    List->scrollTo(index);
    return true;
}

void Twnd_rv_Main::narrowList()
{
    // The selected row stays selected when the narrower list holds it, as soon as the search reaches it.
    const std::optional<std::size_t> selected = selectedRow();
    FLog->narrow(FFindBar->narrowingQuery());
    FReselect.reset();
    if (selected && !selectStoreRow(*selected) && FLog->searching()) {
        FReselect = FPresenter->log().size() - 1 - *selected;
    }
    refreshShowing();
}

void Twnd_rv_Main::searchFinished()
{
    if (FReselect && !selectedRow()) {
        selectStoreRow(FPresenter->log().size() - 1 - *FReselect);
    }
    FReselect.reset();
    refreshShowing();
}

void Twnd_rv_Main::refreshShowing()
{
    if (FShowing == nullptr) {
        return; // the status bar is not made yet
    }
    // Emptied as well as hidden: a screen reader may still read a hidden label.
    const QString text = FLog->narrowed() ? toQt(FPresenter->showingText(FLog->matchingRows())) : QString();
    if (FShowing->text() != text) {
        setCountText(FShowing, text);
    }
    FShowing->setVisible(!text.isEmpty());
}

void Twnd_rv_Main::mmExitClick(QObject* /*Sender*/)
{
    FPresenter->exit();
}

void Twnd_rv_Main::mmWSClick(QObject* Sender)
{
    FPresenter->setWatchSubtree(qobject_cast<QAction*>(Sender)->isChecked());
}

void Twnd_rv_Main::cmAction(QObject* Sender)
{
    const auto* item = qobject_cast<QAction*>(Sender);
    FPresenter->setAction(static_cast<TWatchAction>(item->data().toInt()), item->isChecked());
}

void Twnd_rv_Main::cmNotify(QObject* Sender)
{
    const auto* item = qobject_cast<QAction*>(Sender);
    FPresenter->setNotification(static_cast<TWatchFilter>(item->data().toInt()), item->isChecked());
}

void Twnd_rv_Main::HelpContent1Click(QObject* /*Sender*/)
{
    FPresenter->openHelp(HelpLink::Content);
}

void Twnd_rv_Main::HowTosTutorialVideos1Click(QObject* /*Sender*/)
{
    FPresenter->openHelp(HelpLink::HowTosTutorialVideos);
}

void Twnd_rv_Main::HomePage1Click(QObject* /*Sender*/)
{
    FPresenter->openHelp(HelpLink::HomePage);
}

void Twnd_rv_Main::MoreFreeTools1Click(QObject* /*Sender*/)
{
    FPresenter->openHelp(HelpLink::MoreFreeTools);
}

void Twnd_rv_Main::CheckforUpdates1Click(QObject* /*Sender*/)
{
    FPresenter->openHelp(HelpLink::CheckForUpdates);
}

void Twnd_rv_Main::ContactTechnicalSupport1Click(QObject* /*Sender*/)
{
    FPresenter->openHelp(HelpLink::Support);
}

void Twnd_rv_Main::About1Click(QObject* /*Sender*/)
{
    FPresenter->showAbout();
}

std::optional<std::string> Twnd_rv_Main::showFolderBrowser(QWidget* owner, const QString& title,
                                                           const std::string& initial)
{
    QFileDialog dialog(owner, title);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    // Qt's own dialog runs a nested event loop of ours, so changes keep being logged while it is open.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setObjectName(QStringLiteral("FolderBrowser"));
    const auto namesDirectory = [](const std::string& path) {
        const platform::DWORD attributes = platform::GetFileAttributesA(path);
        return attributes != platform::INVALID_FILE_ATTRIBUTES &&
               (attributes & platform::FILE_ATTRIBUTE_DIRECTORY) != 0;
    };
    if (namesDirectory(initial)) {
        dialog.setDirectory(toQt(initial));
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    std::string path = fromQt(dialog.selectedFiles().constFirst());
    if (!namesDirectory(path)) {
        return std::nullopt;
    }
    return path;
}

// ---------------------------------------------------------------------------------------------------------
// MainView

BoxResult Twnd_rv_Main::showModalBox(const ModalBox& box)
{
    return showMessageBox(this, box);
}

std::optional<std::string> Twnd_rv_Main::browseForFolder(std::string_view title, std::string_view initial)
{
    return FHooks.browseForFolder(this, toQt(title), std::string(initial));
}

void Twnd_rv_Main::showAboutBox()
{
    ShowAboutBox(this);
}

void Twnd_rv_Main::showFileProperties(std::string_view path, std::string_view process)
{
    // Its result is not ours to report: the sheet (or the file manager) says what went wrong.
    ShowFileProperties(this, path, process);
}

void Twnd_rv_Main::closeWindow()
{
    close();
}

void Twnd_rv_Main::setCaption(std::string_view caption)
{
    setWindowTitle(toQt(caption));
}

void Twnd_rv_Main::setEventCount(std::string_view text)
{
    setCountText(FStatusPanel, toQt(text));
    refreshShowing();
}

void Twnd_rv_Main::setWatchHealth(std::string_view text, bool troubled)
{
    const QString shown = toQt(text);
    FWatchHealth->setText(shown);
    // Red only when something is missed: how far the walk has come, or which facility watches, is news.
    QPalette palette = FWatchHealth->parentWidget()->palette();
    if (troubled) {
        palette.setColor(QPalette::WindowText, kWarningTextColor);
    }
    FWatchHealth->setPalette(palette);
    // A tool tip has no text format of its own and takes anything that looks like markup as markup.
    FWatchHealth->setToolTip(shown.isEmpty() ? QString() : Qt::convertFromPlainText(shown, Qt::WhiteSpaceNoWrap));
    FWatchHealth->setVisible(!shown.isEmpty());
}

void Twnd_rv_Main::logRowAdded()
{
    FLog->rowAppended();
}

void Twnd_rv_Main::logAboutToBeCleared()
{
    FLog->beginClear();
}

void Twnd_rv_Main::logCleared()
{
    FLog->endClear();
    FReselect.reset();
}

void Twnd_rv_Main::showProcessColumn(bool shown)
{
    FLog->showProcessColumn(shown);
    if (shown) {
        constexpr int kProcess = static_cast<int>(LogColumn::Process);
        List->horizontalHeader()->resizeSection(kProcess, kColumns[kProcess].width);
    }
}

std::optional<std::size_t> Twnd_rv_Main::selectedRow() const
{
    const QModelIndexList rows = List->selectionModel()->selectedRows();
    if (rows.isEmpty()) {
        return std::nullopt;
    }
    return FLog->storeRow(rows.first().row());
}

} // namespace tervane
