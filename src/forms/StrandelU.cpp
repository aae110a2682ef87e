#include "StrandelU.h"

#include "MenuTables.h"
#include "StrandelU2.h"
#include "StrandelU3.h"
#include "StrandelU4.h"
#include "TreeView.h"

#include "FileUtil.h"
#include "Find.h"
#include "Convert.h"
#include "Decode.h"
#include "Edit.h"
#include "IniFile.h"
#include "OptionsDialog.h"
#include "SectionIds.h"
#include "Associate.h"
#include "Settings.h"
#include "ShellCommands.h"
#include "TextExport.h"
#include "TextureExport.h"
#include "TextureList.h"
#include "Version.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QStatusTipEvent>
#include <QFontDatabase>
#include <QHeaderView>
#include <QLocale>
#include <QMenu>
#include <QMimeData>
#include <QDropEvent>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QStatusBar>
#include <QTableView>
#include <QTreeView>
#include <tuple>

namespace strandel {

namespace {

void SetBold(QAction* a, bool bold)
{
    QFont f = a->font();
    f.setBold(bold);
    a->setFont(f);
}

QFont FixedFont()
{
    QFont f("Courier New");
    if (!QFontInfo(f).exactMatch()) f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setStyleHint(QFont::Monospace);
    return f;
}

QPlainTextEdit* Memo(const QString& name, bool wrap)
{
    auto* m = new QPlainTextEdit;
    m->setObjectName(name);
    m->setReadOnly(true);
    m->setLineWrapMode(wrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    return m;
}

void Hint(QWidget* w, const QString& hint)
{
    w->setToolTip(hint);
    w->setStatusTip(hint);
}

} // namespace

void SetupApplication()
{
    QApplication::setApplicationName("Strandel");
    QFont f("Liberation Sans");
    f.setPixelSize(12);
    if (QFontInfo(f).family() == f.family()) QApplication::setFont(f);
}

TForm1::TForm1(const QStringList& args, QWidget* parent)
    : QMainWindow(parent)
{
    setObjectName("Form1");
    ui_ = std::make_unique<TQtUi>(this);
    app_ = std::make_unique<TApp>(*ui_);
    InstallInspector(*app_);
    app_->DecimalSeparator = QLocale().decimalPoint().at(0).toLatin1() ? QLocale().decimalPoint().at(0).toLatin1() : '.';
    model_ = new TSecTreeModel(*app_, this);
    values_ = new TValueListModel(app_->Display, this);
    BuildControls();
    BuildMenus();
    setAcceptDrops(true);
    ui_->SetProgressBar(prg);
    ui_->SetStatusShow([this](const QString& text) { ShowStatus(text); });
    ui_->SetChooser([this](const std::string& caption, uint32_t& type) {
        return TForm2::ChooseSecType(this, app_->Catalogue, app_->Options, FromText(caption), type);
    });
    ui_->SetDisplayChanged([this] { SyncDisplay(); });
    app_->OnRecentChanged = [this] { UpdateRecentMenu(); };
    FormCreate(args);
}

TForm1::~TForm1()
{
    app_->OnRecentChanged = nullptr;
    ui_->SetDisplayChanged(nullptr);
    // The views and models go before the document they show (members are destroyed before the
    // widget's children).
    tree->viewport()->removeEventFilter(this);
    tree->removeEventFilter(this);
    delete takeCentralWidget();
    delete model_;
    delete values_;
}

QAction* TForm1::Action(const QString& name) const
{
    auto it = actions_.find(name);
    return it == actions_.end() ? nullptr : it->second;
}

QMenu* TForm1::Menu(const QString& name) const
{
    auto it = menus_.find(name);
    return it == menus_.end() ? nullptr : it->second;
}

void TForm1::BuildControls()
{
    // Client area of 549 x 493 at design time (a 557 x 566 window with its frame, menu and status bar).
    panel_ = new TAnchorPanel(QSize(549, 493));
    setCentralWidget(panel_);

    tree = new TTreeView;
    tree->setObjectName("tree");
    tree->setModel(model_);
    tree->setHeaderHidden(true);
    tree->setUniformRowHeights(true);
    tree->setRootIsDecorated(false);
    tree->setIndentation(22);
    tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree->setSelectionMode(QAbstractItemView::SingleSelection);
    tree->setSelectionBehavior(QAbstractItemView::SelectItems); // the caption is selected, not the indentation
    auto* delegate = new TTreeDelegate(*app_, *model_, tree);
    delegate->tree_ = tree;
    tree->setItemDelegate(delegate);
    ApplyTreeColors();
    // Captions are shown whole, with a horizontal scroll bar when they are wider than the tree.
    tree->setTextElideMode(Qt::ElideNone);
    tree->header()->setStretchLastSection(false);
    // The column is as wide as the widest caption seen so far. The view measures only the rows on screen
    // (measuring a few hundred thousand would take seconds), so it widens again as rows come into view.
    auto* widen = widen_ = new QTimer(this);
    widen->setSingleShot(true);
    widen->setInterval(0);
    connect(widen, &QTimer::timeout, this, [this] {
        int w = std::max(static_cast<TTreeView*>(tree)->CaptionsWidth(), tree->viewport()->width());
        // An empty tree has nothing to scroll sideways, whatever width the column had before.
        if (w > tree->columnWidth(0) || model_->rowCount() == 0) tree->setColumnWidth(0, w);
    });
    // Expanding a whole tree emits expanded once per node: a running timer is left alone, as restarting
    // it each time costs more than the expansion itself.
    auto widenLater = [widen] {
        if (!widen->isActive()) widen->start();
    };
    connect(tree->verticalScrollBar(), &QScrollBar::valueChanged, widen, widenLater);
    connect(tree, &QTreeView::expanded, widen, widenLater);
    connect(model_, &QAbstractItemModel::modelReset, this, [this, widen] {
        tree->setColumnWidth(0, tree->viewport()->width());
        widen->start();
    });
    connect(model_, &QAbstractItemModel::dataChanged, widen, widenLater);
    connect(model_, &TSecTreeModel::allChanged, widen, widenLater);
    tree->viewport()->installEventFilter(this);
    tree->installEventFilter(this);
    Hint(tree, "Tree view of the section hierarchy");
    panel_->Place(tree, QRect(0, 0, 329, 345), akLeft | akTop | akRight | akBottom);

    memoHex = new THexView(*app_);
    memoHex->setObjectName("memoHex");
    memoHex->setFont(FixedFont());
    memoHex->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memoHex->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Hint(memoHex, "Hex-вид");
    panel_->Place(memoHex, QRect(0, 352, 329, 137), akLeft | akBottom);

    QFont bold = font();
    bold.setBold(true);
    lblFile = new TPathLabel("No file loaded.");
    lblFile->setObjectName("lblFile");
    lblFile->setFont(bold);
    lblFile->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    lblFile->setCursor(Qt::PointingHandCursor);
    lblFile->SetPath("No file loaded.", false);
    panel_->Place(lblFile, QRect(336, 0, 209, 13 + 3), akTop | akRight);

    lblFileSize = new QLabel;
    lblFileSize->setObjectName("lblFileSize");
    panel_->Place(lblFileSize, QRect(336, 16, 97, 16), akTop | akRight);
    lblFileVersion = new TClickLabel;
    lblFileVersion->setObjectName("lblFileVersion");
    lblFileVersion->setCursor(Qt::PointingHandCursor);
    panel_->Place(lblFileVersion, QRect(448, 16, 97, 16), akTop | akRight);

    auto* bevel = new QFrame;
    bevel->setObjectName("Bevel1");
    bevel->setFrameShape(QFrame::HLine);
    bevel->setFrameShadow(QFrame::Sunken);
    panel_->Place(bevel, QRect(336, 32, 209, 2), akTop | akRight);

    lblSecID = new TClickLabel;
    lblSecID->setObjectName("lblSecID");
    lblSecID->setCursor(Qt::PointingHandCursor);
    panel_->Place(lblSecID, QRect(336, 38, 44, 16), akTop | akRight);
    lblSecName = new QLabel;
    lblSecName->setObjectName("lblSecName");
    lblSecName->setFont(bold);
    panel_->Place(lblSecName, QRect(384, 38, 161, 16), akTop | akRight);

    Panel1 = new QFrame;
    Panel1->setObjectName("Panel1");
    Panel1->setFrameShape(QFrame::Panel);
    Panel1->setFrameShadow(QFrame::Sunken);
    MemoSecPath = Memo("MemoSecPath", true);
    MemoSecPath->setFrameShape(QFrame::NoFrame);
    MemoSecPath->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MemoSecPath->setBackgroundRole(QPalette::Window);
    MemoSecPath->viewport()->setBackgroundRole(QPalette::Window);
    MemoSecPath->setParent(Panel1);
    MemoSecPath->setGeometry(1, 1, 207, 43);
    // Three lines of a long path fit the 43 pixels only without the document's margin.
    MemoSecPath->document()->setDocumentMargin(0);
    panel_->Place(Panel1, QRect(336, 56, 209, 45), akTop | akRight);

    lblSecSize = new TClickLabel;
    lblSecSize->setObjectName("lblSecSize");
    lblSecSize->setCursor(Qt::PointingHandCursor);
    panel_->Place(lblSecSize, QRect(336, 104, 110, 16), akTop | akRight);
    lblSecOffset = new TClickLabel;
    lblSecOffset->setObjectName("lblSecOffset");
    lblSecOffset->setCursor(Qt::PointingHandCursor);
    panel_->Place(lblSecOffset, QRect(448, 104, 97, 16), akTop | akRight);

    pnlSec = new QFrame;
    pnlSec->setObjectName("pnlSec");
    pnlSec->setFrameShape(QFrame::Panel);
    pnlSec->setFrameShadow(QFrame::Sunken);
    lblSecInfo = new QLabel(pnlSec);
    lblSecInfo->setObjectName("lblSecInfo");
    lblSecInfo->setAlignment(Qt::AlignCenter);
    lblSecInfo->setWordWrap(true);
    lblSecInfo->setGeometry(1, 1, 207, 31);
    panel_->Place(pnlSec, QRect(336, 120, 209, 33), akTop | akRight);

    prg = new QProgressBar;
    prg->setObjectName("prg");
    prg->setRange(0, 100);
    prg->setValue(0);
    prg->setTextVisible(false);
    panel_->Place(prg, QRect(336, 158, 209, 13), akTop | akRight);

    vlData = new QTableView;
    vlData->setObjectName("vlData");
    vlData->setModel(values_);
    vlData->setSelectionBehavior(QAbstractItemView::SelectRows);
    vlData->setSelectionMode(QAbstractItemView::SingleSelection);
    vlData->setEditTriggers(QAbstractItemView::NoEditTriggers);
    vlData->verticalHeader()->hide();
    vlData->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    vlData->verticalHeader()->setDefaultSectionSize(16);
    vlData->horizontalHeader()->setFixedHeight(18);
    vlData->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    vlData->horizontalHeader()->setStretchLastSection(true);
    vlData->setColumnWidth(0, 100);
    vlData->setColumnWidth(1, 103);
    vlData->setWordWrap(false);
    Hint(vlData, "Value List");
    panel_->Place(vlData, QRect(336, 176, 209, 169), akTop | akRight | akBottom);

    memoData = Memo("memoData", false);
    Hint(memoData, "Data view");
    panel_->Place(memoData, QRect(336, 352, 209, 137), akLeft | akRight | akBottom);
    texView = new TTextureView;
    texView->hide();
    panel_->Place(texView, QRect(336, 352, 209, 137), akLeft | akRight | akBottom);

    statusBar()->setObjectName("status");
    statusBar()->setFixedHeight(19);
    statusBar()->setSizeGripEnabled(true);

    connect(lblFile, &TClickLabel::clicked, this, [this] { Run([this] { app_->lblFileClick(); }); });
    connect(lblFileVersion, &TClickLabel::clicked, this, [this] { Run([this] { app_->lblFileVersionClick(); }); });
    connect(lblSecID, &TClickLabel::clicked, this, [this] { ToggleFormat(&TOptions::DecSecType); });
    connect(lblSecSize, &TClickLabel::clicked, this, [this] { ToggleFormat(&TOptions::DecSize); });
    connect(lblSecOffset, &TClickLabel::clicked, this, [this] { ToggleFormat(&TOptions::DecOffset); });

    // The selection (not the current index, which the view moves on its own when it gets the focus)
    // is the document's selected section.
    connect(tree->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        QModelIndexList sel = tree->selectionModel()->selectedIndexes();
        app_->Doc.Tree.Select(sel.isEmpty() ? nullptr : model_->NodeOf(sel.first()));
    });
    connect(model_, &QAbstractItemModel::modelReset, this, [this] {
        // A new model hands the view a new selection model state; keep following it.
        tree->selectionModel()->clearCurrentIndex();
    });
    connect(model_, &TSecTreeModel::selectionChanged, this, [this](TSecNode* node) {
        QModelIndex want = model_->IndexOf(node);
        QModelIndexList sel = tree->selectionModel()->selectedIndexes();
        if ((sel.isEmpty() ? QModelIndex() : sel.first()) != want) {
            if (want.isValid()) tree->setCurrentIndex(want);
            else tree->selectionModel()->clear();
        }
        treeChange(node);
    });
    connect(model_, &TSecTreeModel::allChanged, this, [this] { tree->viewport()->update(); });
    connect(model_, &TSecTreeModel::expandRequested, this,
        [this](TSecNode* node, bool expand, bool recursive) { ExpandNode(node, expand, recursive); });
    connect(model_, &TSecTreeModel::makeVisibleRequested, this, [this](TSecNode* node) {
        // Open the collapsed ancestors the quick way first (scrollTo would expand a big branch slowly).
        std::vector<TSecNode*> up;
        for (TSecNode* p = node ? node->Parent() : nullptr; p; p = p->Parent()) up.push_back(p);
        for (auto it = up.rbegin(); it != up.rend(); ++it)
            if (!tree->isExpanded(model_->IndexOf(*it))) static_cast<TTreeView*>(tree)->SetExpanded(model_->IndexOf(*it), true);
        tree->scrollTo(model_->IndexOf(node));
    });
    // A double click on a section edits its string or passes its data through the hex editor. (The
    // tree's own expanding and collapsing of a container stays.)
    connect(tree, &QTreeView::doubleClicked, this, [this](const QModelIndex& i) {
        if (model_->NodeOf(i) == app_->Doc.Tree.Selected()) Run([this] { treeDblClick(*app_); });
    });
    auto* view = static_cast<TTreeView*>(tree);
    view->DragOver = [this](TDropArea area, TSecNode* target) { return treeDragOver(*app_, area, target); };
    view->DragDrop = [this](TDropArea area, TSecNode* target) { Run([&] { treeDragDrop(*app_, area, target); }); };
    connect(vlData, &QTableView::clicked, this, [this](const QModelIndex& i) {
        // The row's description and value, trimmed, become the list's hint.
        const TValueList& rows = app_->Display.vlData;
        if (i.row() >= int(rows.size())) return;
        std::string text = Trim(std::string(rows.Key(size_t(i.row()))) + "\r\n" + std::string(rows.Value(size_t(i.row()))));
        Hint(vlData, FromText(text));
    });
}

void TForm1::BuildMenus()
{
    auto add = [this](const MenuDef& d, QWidget* menuOwner) {
        QString name = d.name;
        QString caption = QString::fromUtf8(d.caption);
        QAction* action;
        if (d.flags & mfSubmenu) {
            auto* m = new QMenu(caption, this);
            m->setObjectName(name);
            menus_[name] = m;
            action = m->menuAction();
            if (menuOwner) menuOwner->addAction(action);
            else menuBar()->addMenu(m);
        } else if (d.flags & mfSeparator) {
            action = new QAction(this);
            action->setSeparator(true);
            menuOwner->addAction(action);
        } else {
            action = new QAction(caption, this);
            menuOwner->addAction(action);
        }
        action->setObjectName(name);
        if (*d.shortcut) {
            QList<QKeySequence> keys;
            for (const QString& k : QString::fromLatin1(d.shortcut).split(';')) keys << QKeySequence(k);
            action->setShortcuts(keys);
        }
        if (d.flags & mfDefault) SetBold(action, true);
        actions_[name] = action;
        return action;
    };
    for (const MenuDef& d : MainMenu()) add(d, *d.parent ? menus_.at(d.parent) : nullptr);

    popup = new QMenu(this);
    popup->setObjectName("popup");
    for (const MenuDef& d : PopupMenu()) {
        QAction* a = add(d, popup);
        // The popup's shortcuts act while the tree has the focus.
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        tree->addAction(a);
    }
    Action("EditString1")->setVisible(false);
    Action("ExportTexture1")->setVisible(false);
    // The popup's pictures, from the platform style's standard icons.
    const std::pair<const char*, QStyle::StandardPixmap> pictures[] = {
        { "ViewinHexEditor1", QStyle::SP_FileDialogDetailedView }, { "EditString1", QStyle::SP_FileDialogContentsView },
        { "ExpandChildren1", QStyle::SP_ArrowDown }, { "CollapseChildren1", QStyle::SP_ArrowUp },
        { "ImportSectionData1", QStyle::SP_DialogOpenButton }, { "ExportSectionData1", QStyle::SP_DialogSaveButton },
        { "AddSection1", QStyle::SP_FileDialogNewFolder }, { "CopySection1", QStyle::SP_FileLinkIcon },
        { "ChangeSection1", QStyle::SP_BrowserReload }, { "ClearSection1", QStyle::SP_DialogResetButton },
        { "DeleteSection1", QStyle::SP_TrashIcon } };
    for (auto [name, pixmap] : pictures) Action(name)->setIcon(style()->standardIcon(pixmap));

    Bind("Open1", [this] { app_->Open1Click(); });
    Bind("Reopen1", [this] { app_->Reopen1Click(); });
    Bind("Save1", [this] { app_->Save1Click(); });
    Bind("SaveAs1", [this] { app_->SaveAs1Click(); });
    Bind("SaveCopyAs1", [this] { app_->SaveCopyAs1Click(); });
    Bind("Close1", [this] { app_->Close1Click(); });
    Bind("Exit1", [this] { close(); });
    Bind("ReloadSectionTypes1", [this] { app_->ReloadSectionTypes1Click(); });
    Bind("N0x0C02FFFF1", [this] { app_->SetFileVersion(StampRW33); });
    Bind("N0x1003FFFF1", [this] { app_->SetFileVersion(StampRW34); });
    Bind("N0x1400FFFF1", [this] { app_->SetFileVersion(StampRW35); });
    Bind("Other1", [this] { app_->Other1Click(); });
    Bind("ShowRWVersion1", [this] { app_->ShowRWVersion1Click(); });
    Bind("RecalculateSectionSizes1", [this] { app_->RecalculateSectionSizes1Click(); });
    Bind("Undo1", [this] { Undo1Click(*app_); });
    Bind("Redo1", [this] { Redo1Click(*app_); });
    Bind("AppendFile1", [this] { AppendFile1Click(*app_); });
    Bind("EditString1", [this] { EditString1Click(*app_); });
    Bind("ViewinHexEditor1", [this] { ViewinHexEditor1Click(*app_); });
    Bind("ImportSectionData1", [this] { ImportSectionData1Click(*app_); });
    Bind("ExportSectionData1", [this] { ExportSectionData1Click(*app_); });
    Bind("AddSection1", [this] { AddSection1Click(*app_); });
    Bind("CopySection1", [this] { CopySection1Click(*app_); });
    Bind("ChangeSection1", [this] { ChangeSection1Click(*app_); });
    Bind("ClearSection1", [this] { ClearSection1Click(*app_); });
    Bind("DeleteSection1", [this] { DeleteSection1Click(*app_); });
    Bind("ConverttoFrame1", [this] { ConverttoFrame1Click(*app_); });
    Bind("FindSection1", [this] { FindSection1Click(*app_); });
    Bind("FindNextSection1", [this] { FindNextSection1Click(*app_); });
    Bind("UserDatatoFrameConversion1", [this] { UserDatatoFrameConversion1Click(*app_); });
    Bind("CurrentFile1", [this] { ConvertDFFtoRW341Click(*app_); });
    Bind("CurrentFile2", [this] { ConvertTXDtoXBOX1Click(*app_); });
    Bind("BatchConversion1", [this] { BatchConversion1Click(*app_); });
    Bind("BatchConversion2", [this] { BatchConversion2Click(*app_); });
    Bind("MakeValidSkin1", [this] { MakeValidSkin1Click(*app_); });
    Bind("ExportIBMData1", [this] { ExportIBMData1Click(*app_); });
    Bind("ExportTexture1", [this] { ExportTexture1Click(*app_, QtPngBytes); });
    // Both act on the selected node; without one they do nothing.
    Bind("ExpandChildren1", [this] {
        if (TSecNode* n = app_->Doc.Tree.Selected()) ExpandNode(n, true, true);
    });
    Bind("CollapseChildren1", [this] {
        if (TSecNode* n = app_->Doc.Tree.Selected()) ExpandNode(n, false, true);
    });
    Bind("TextureList1", [this] {
        TextureList1Click(*app_, [this](const TTextureList& list) { TForm4::ShowTextureList(this, *app_, list); });
    });
    Bind("AssociateWithDFFFiles1", [this] { AssociateWithDFFFiles1Click(*app_); });
    Bind("NewInstance1", [this] { NewInstance1Click(*app_); });
    Bind("ViewReadme1", [this] { ViewReadme1Click(*app_); });
    Bind("VisitHomepage1", [this] { VisitHomepage1Click(*app_); });
    Bind("SendEmail1", [this] { SendEmail1Click(*app_); });
    Bind("About1", [this] { About1Click(); });
    Bind("Options1", [this] { Options1Click(); });
    Bind("SectionTree1", [this] { SectionTree1Click(*app_); });
    Bind("HexView1", [this] { HexView1Click(*app_); });
    Bind("ValueList1", [this] { ValueList1Click(*app_); });
    Bind("DataView1", [this] { DataView1Click(*app_); });
}

void TForm1::Bind(const QString& name, std::function<void()> handler)
{
    QAction* a = Action(name);
    connect(a, &QAction::triggered, this, [this, handler = std::move(handler)] { Run(handler); });
}

void TForm1::Run(const std::function<void()>& command)
{
    try {
        command();
    } catch (const std::exception& e) {
        QGuiApplication::restoreOverrideCursor();
        SyncDisplay();
        ShowError(this, e.what());
    }
}

void TForm1::ShowStatus(const QString& text, int timeout)
{
    statusBar()->showMessage(text, timeout);
    statusHeld_ = true;
    statusHeldAt_ = QCursor::pos();
}

bool TForm1::event(QEvent* e)
{
    // Controls and menu entries echo their hints in the status bar. A command's own text stays while the
    // pointer rests where it was: the menu closing (an empty hint) and the control under the resting
    // pointer (entered again once the menu is gone) do not replace it.
    if (e->type() == QEvent::StatusTip && statusHeld_) {
        if (static_cast<QStatusTipEvent*>(e)->tip().isEmpty() || QCursor::pos() == statusHeldAt_) return true;
        statusHeld_ = false;
    }
    return QMainWindow::event(e);
}

void TForm1::FormCreate(const QStringList& args)
{
    // The layout was made for a window of 557 x 566 (minimum 557 x 502) with a 4-pixel frame and a
    // 23-pixel caption: a client area of 549 wide; the controls' area is 549 x 493.
    const int chrome = menuBar()->sizeHint().height() + statusBar()->height();
    resize(549, 493 + chrome);
    setMinimumSize(549, 502 - 566 + 493 + chrome);
    if (QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
    Run([this] { app_->Close1Click(); });
    std::vector<std::string> a;
    for (const QString& s : args) a.push_back(ToPath(s));
    Run([&] { StartUp(*app_, a); });
    ApplyTreeColors();
    UpdateRecentMenu();
    // The homepage entry names where it leads.
    QAction* homepage = Action("VisitHomepage1");
    homepage->setStatusTip(QString::fromUtf8("Посетить ") + FromPath(app_->Homepage));
    homepage->setToolTip(homepage->statusTip());
    SyncDisplay();
}

void TForm1::closeEvent(QCloseEvent* e)
{
    bool mayClose = false;
    Run([&] { mayClose = app_->FormCloseQuery(); });
    if (!mayClose) {
        e->ignore();
        return;
    }
    FormClose();
    e->accept();
}

void TForm1::FormClose()
{
    // A settings file that cannot be written is reported; the program still ends.
    Run([this] { WriteSettings(*app_); });
}

void TForm1::SyncDisplay()
{
    const TDisplay& d = app_->Display;
    setWindowTitle(FromPath(d.Caption));
    lblFile->SetPath(FromPath(d.lblFile), !d.lblFileHint.empty());
    Hint(lblFile, FromPath(d.lblFileHint));
    lblFileSize->setText(FromText(d.lblFileSize));
    lblFileVersion->setText(FromText(d.lblFileVersion));
    lblSecID->setText(FromText(d.lblSecID));
    lblSecName->setText(FromText(d.lblSecName));
    if (MemoSecPath->toPlainText() != FromText(d.MemoSecPath)) MemoSecPath->setPlainText(FromText(d.MemoSecPath));
    Hint(MemoSecPath, FromText(d.MemoSecPath));
    lblSecSize->setText(FromText(d.lblSecSize));
    lblSecOffset->setText(FromText(d.lblSecOffset));
    lblSecInfo->setText(FromText(d.lblSecInfo));
    LayOutLabels();
    if (d.ViewsVersion != shownViews_) {
        shownViews_ = d.ViewsVersion;
        memoHex->Reload();
        memoData->setPlainText(FromText(d.memoData));
        // A texture native shows its picture instead of the (empty) data view. Showing a section changes
        // the views twice (cleared, then filled); the view decodes a texture's bytes only once.
        const bool texture = IsTextureSection(d.ShownNode);
        if (texture) texView->ShowTexture(d.ShownNode);
        texView->setVisible(texture);
        memoData->setVisible(!texture);
        values_->Reload();
    }
    for (QWidget* v : { static_cast<QWidget*>(memoHex), static_cast<QWidget*>(vlData), static_cast<QWidget*>(memoData) })
        v->setEnabled(d.ViewsEnabled);
    prg->setValue(d.prg);
    // Undo and redo name the step they would take back or make again.
    const THistory& h = app_->Doc.History;
    for (auto [name, can, step, verb] : { std::tuple { "Undo1", h.CanUndo(), &h.UndoName(), "Undo " },
             std::tuple { "Redo1", h.CanRedo(), &h.RedoName(), "Redo " } }) {
        QAction* a = Action(name);
        a->setEnabled(can);
        QString hint = can ? QString(verb) + FromText(*step) : QString(verb).trimmed();
        a->setStatusTip(hint);
        a->setToolTip(hint);
    }
    for (auto name : DocCommands) Action(QString::fromLatin1(name.data(), qsizetype(name.size())))->setEnabled(d.CommandEnabled(name));
}

void TForm1::LayOutLabels()
{
    // The type number keeps the width of its text; the name starts 4 pixels right of it.
    const int idWidth = lblSecID->text().isEmpty() ? 44 : lblSecID->fontMetrics().horizontalAdvance(lblSecID->text()) + 2;
    panel_->SetDesignRect(lblSecID, QRect(336, 38, idWidth, 16));
    const int nameLeft = 336 + idWidth + 4;
    panel_->SetDesignRect(lblSecName, QRect(nameLeft, 38, std::max(0, 545 - nameLeft), 16));
    // Sizes and offsets up to 4,294,967,295 are shown whole in either notation.
    FitLabelRow(*panel_, lblFileSize, QRect(336, 16, 97, 16), lblFileVersion, QRect(448, 16, 97, 16), font());
    FitLabelRow(*panel_, lblSecSize, QRect(336, 104, 110, 16), lblSecOffset, QRect(448, 104, 97, 16), font());
}

void TForm1::UpdateRecentMenu()
{
    QMenu* m = Menu("OpenRecent1");
    for (QAction* a : m->actions()) {
        m->removeAction(a);
        a->deleteLater();
    }
    const auto& items = app_->RecentFiles.Items();
    for (size_t i = 0; i < items.size(); ++i) {
        QString shortened = MinimizeName(FromPath(items[i]), QFontMetrics(font()), 200);
        shortened.replace('&', "&&");
        auto* a = new QAction(FromPath(RecentCaption(i, ToPath(shortened))), m);
        a->setObjectName(QString("Recent%1").arg(i));
        a->setStatusTip(FromPath(RecentHint(items[i])));
        a->setToolTip(a->statusTip());
        connect(a, &QAction::triggered, this, [this, i] {
            Run([this, i] {
                OpenRecentFile(*app_, i);
            });
        });
        m->addAction(a);
    }
    if (!items.empty()) {
        m->addSeparator();
        auto* clear = new QAction("&Clear List", m);
        clear->setObjectName("ClearRecent");
        connect(clear, &QAction::triggered, this, [this] { ClearRecentFiles(*app_); });
        m->addAction(clear);
    }
    m->menuAction()->setEnabled(!items.empty());
}

void TForm1::treeChange(TSecNode* node)
{
    Run([&] {
        // A selection made through SelectSection is shown already.
        if (!node) app_->Display.ClearSection();
        else if (node != app_->Display.ShownNode) app_->ShowSection(node);
        // The popup's entries, and so their keys, follow the selected section.
        if (node) PreparePopup(node);
        SyncDisplay();
    });
}

void TForm1::ApplyTreeColors()
{
    QPalette pal = QApplication::palette(tree);
    if (app_->Options.ColorBG) {
        for (auto group : { QPalette::Active, QPalette::Inactive }) {
            pal.setColor(group, QPalette::Highlight, Qt::transparent);
            pal.setColor(group, QPalette::HighlightedText, pal.color(group, QPalette::Text));
        }
    }
    tree->setPalette(pal);
}

void TForm1::ToggleFormat(bool TOptions::*field)
{
    Run([&] {
        app_->Options.*field = !(app_->Options.*field);
        app_->RefreshCaptions();
    });
}

void TForm1::ExpandNode(TSecNode* node, bool expand, bool recursive)
{
    if (!node) {
        if (expand) tree->expandAll();
        else tree->collapseAll();
        return;
    }
    if (!recursive) {
        static_cast<TTreeView*>(tree)->SetExpanded(model_->IndexOf(node), expand);
        return;
    }
    static_cast<TTreeView*>(tree)->SetBranchExpanded(model_->IndexOf(node), expand);
}

bool TForm1::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == tree->viewport() && e->type() == QEvent::Resize && !widen_->isActive()) widen_->start();
    if (watched == tree->viewport() && e->type() == QEvent::MouseButtonPress)
        return treeMouseDown(static_cast<QMouseEvent*>(e));
    if (watched == tree && e->type() == QEvent::ShortcutOverride) {
        // The tree claims keys such as Ctrl+C and Ctrl+V for itself; the menus' shortcuts win here.
        auto* ke = static_cast<QKeyEvent*>(e);
        QKeySequence seq(ke->keyCombination());
        for (const auto& [name, action] : actions_)
            if (action->isEnabled() && !action->shortcut().isEmpty() && action->shortcut() == seq) {
                e->ignore();
                return true;
            }
    }
    return QMainWindow::eventFilter(watched, e);
}

namespace {
// The first local file among dropped items.
QString DroppedFile(const QMimeData* data)
{
    if (!data || !data->hasUrls()) return {};
    for (const QUrl& url : data->urls())
        if (url.isLocalFile() && !url.toLocalFile().isEmpty()) return url.toLocalFile();
    return {};
}
} // namespace

void TForm1::dragEnterEvent(QDragEnterEvent* e)
{
    if (!DroppedFile(e->mimeData()).isEmpty()) e->acceptProposedAction();
}

void TForm1::dragMoveEvent(QDragMoveEvent* e)
{
    if (!DroppedFile(e->mimeData()).isEmpty()) e->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* e)
{
    QString file = DroppedFile(e->mimeData());
    if (file.isEmpty()) return;
    e->acceptProposedAction();
    activateWindow();
    // The drop returns to the program that started the drag first; then the unsaved-changes question
    // and the load run in this window's own time.
    QTimer::singleShot(0, this, [this, file] { Run([&] { app_->OpenFile(false, ToPath(file)); }); });
}

bool TForm1::treeMouseDown(QMouseEvent* e)
{
    QPoint pos = e->position().toPoint();
    // Anywhere on a row counts, also right of the caption where the column ends.
    QModelIndex i = tree->indexAt(QPoint(std::min(pos.x(), tree->header()->length() - 1), pos.y()));
    // A press below the last row keeps the selection, as in a native tree.
    if (!i.isValid()) return true;
    TSecNode* node = model_->NodeOf(i);
    // The expand button keeps the tree's own behaviour.
    QRect r = tree->visualRect(i);
    // A right click there does nothing.
    if (node->HasChildren() && pos.x() < r.left() && pos.x() >= r.left() - tree->indentation())
        return e->button() == Qt::RightButton;
    tree->setCurrentIndex(i);
    // Right of the caption the view itself sees no item and would clear the selection: the press is ours.
    if (e->button() != Qt::RightButton) {
        // A left press may start dragging the node.
        if (e->button() == Qt::LeftButton) static_cast<TTreeView*>(tree)->NotePress(pos);
        return !tree->indexAt(pos).isValid();
    }
    PreparePopup(node);
    popup->popup(tree->viewport()->mapToGlobal(pos));
    return true;
}

void TForm1::PreparePopup(TSecNode* node)
{
    const TSecRecord& r = node->Rec;
    bool isString = r.SecType == rwString || r.SecType == rwFrameName;
    bool holdsData = r.HasData;
    bool container = r.IsContainer;
    auto set = [this](const char* name, bool enabled) { Action(name)->setEnabled(enabled); };
    QAction* edit = Action("EditString1");
    edit->setVisible(isString);
    edit->setEnabled(isString);
    SetBold(edit, isString);
    set("ViewinHexEditor1", holdsData);
    SetBold(Action("ViewinHexEditor1"), !isString);
    set("ExpandChildren1", container);
    set("CollapseChildren1", container);
    set("ImportSectionData1", true);
    set("ExportSectionData1", holdsData || container);
    set("AddSection1", !holdsData);
    set("CopySection1", true);
    set("ChangeSection1", true);
    set("DeleteSection1", true);
    set("ClearSection1", holdsData || container);
    Action("ConverttoFrame1")->setVisible(r.SecType == rwUserData);
    Action("MakeValidSkin1")->setVisible(r.SecType == rwSkin && app_->Doc.FileVersion == StampOld310);
    Action("ExportIBMData1")->setVisible(r.SecType == rwSkin && LibIdToVersion(app_->Doc.FileVersion) >= 0x33000);
    Action("ExportTexture1")->setVisible(IsTextureSection(node));
}

void TForm1::Options1Click()
{
    // The tree's selection colours follow ColorBG; the captions and views were refreshed by the dialog.
    if (TForm3::Execute(this, *app_)) ApplyTreeColors();
}

void TForm1::About1Click()
{
    QMessageBox box(QMessageBox::Information, FromText(AppTitle), FromPath(AboutText(*app_)), QMessageBox::Ok, this);
    box.exec();
}

} // namespace strandel
