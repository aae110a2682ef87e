#include "StrandelU.h"
#include "ValueEditor.h"

#include "Commands.h"
#include "MenuTables.h"
#include "ModelView.h"
#include "StrandelU2.h"
#include "StrandelU3.h"
#include "StrandelU4.h"
#include "ArchiveStore.h"
#include "ArchiveWindow.h"
#include "DiffPanel.h"
#include "ProblemsPanel.h"
#include "Repair.h"
#include "Snapshot.h"
#include "Translate.h"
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

#include <climits>

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QFutureWatcher>
#include <QtConcurrent>
#include <QHBoxLayout>
#include <QSplitter>
#include <QVBoxLayout>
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
#include <QElapsedTimer>
#include <QTimer>
#include <QStatusBar>
#include <QTableView>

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

// The command table's texts are UTF-8.
QString Utf8(std::string_view s)
{
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

void Hint(QWidget* w, const QString& hint)
{
    w->setToolTip(hint);
    w->setStatusTip(hint);
}
void Hint(QWidget* w, const char* source) { Hint(w, Tr(source)); }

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
    store_ = std::make_unique<TArchiveStore>();
    app_->Store = store_.get();
    app_->OnOpenContainer = [this](const std::string& path) { ShowArchive(path); };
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
    app_->OnDocumentLoading = [this] {
        KeepView();
        modelView->Forget();
        // The marks of the last check, a copy on its way and a check running name sections of the
        // document going.
        CancelCheck();
        model_->SetMarks({});
    };
    app_->OnDocumentLoaded = [this] {
        RestoreView();
        // Another file is checked for the game its stamp suggests, until another is chosen.
        if (app_->Doc.FileName != suggestedFor_) {
            suggestedFor_ = app_->Doc.FileName;
            problems->SuggestGame(SuggestedGame(app_->Doc.FileVersion));
        }
    };
    app_->OnBatch = [this](bool running) { BatchRunning(running); };
    batchShow_ = new QTimer(this);
    batchShow_->setSingleShot(true);
    batchShow_->setInterval(0);
    connect(batchShow_, &QTimer::timeout, this, [this] {
        lblFile->SetPath(FromPath(app_->Display.lblFile), !app_->Display.lblFileHint.empty());
    });
    FormCreate(args);
}

TForm1::~TForm1()
{
    app_->OnRecentChanged = nullptr;
    app_->OnDocumentLoading = nullptr;
    app_->OnDocumentLoaded = nullptr;
    app_->OnBatch = nullptr;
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
    // The client area was designed as 549 x 493: the tree (329 x 345) over the hex view (329 x 137) on the
    // left; on the right the section's labels (209 x 176) over the value list (209 x 169) and the data or
    // picture view (209 x 137); 7 pixels between the panes, 4 at the right and bottom edges. That is the
    // smallest layout; splitters let every pane grow. The hex view and the data view below it share one
    // height: moving either splitter moves both.
    auto* client = new QWidget;
    client->setObjectName("client");
    auto* clientLayout = new QHBoxLayout(client);
    clientLayout->setContentsMargins(0, 0, 4, 4);
    clientLayout->setSpacing(0);
    setCentralWidget(client);
    auto newSplitter = [](const char* name, Qt::Orientation o) {
        auto* s = new TSplitter(o);
        s->setObjectName(name);
        s->setHandleWidth(7);
        s->setChildrenCollapsible(false);
        return s;
    };
    splitMain = newSplitter("splitMain", Qt::Horizontal);
    clientLayout->addWidget(splitMain);
    splitLeft = newSplitter("splitLeft", Qt::Vertical);
    auto* right = new QWidget;
    right->setObjectName("rightPane");
    right->setMinimumWidth(DesignInfoWidth);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->setSpacing(0);
    info_ = new TAnchorPanel(QSize(DesignInfoWidth, DesignInfoHeight));
    info_->setObjectName("infoPanel");
    info_->setFixedHeight(DesignInfoHeight);
    info_->Resized = [this] { LayOutLabels(); };
    rightLayout->addWidget(info_);
    splitRight = newSplitter("splitRight", Qt::Vertical);
    rightLayout->addWidget(splitRight);
    splitMain->addWidget(splitLeft);
    splitMain->addWidget(right);

    tree = new TTreeView;
    tree->setObjectName("tree");
    tree->setModel(model_);
    tree->setIndentation(22);
    tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree->setSelectionMode(QAbstractItemView::SingleSelection);
    tree->setSelectionBehavior(QAbstractItemView::SelectItems); // the caption is selected, not the indentation
    auto* delegate = new TTreeDelegate(*app_, *model_, tree);
    delegate->tree_ = tree;
    tree->setItemDelegate(delegate);
    ApplyTreeColors();
    // Captions are shown whole, with a horizontal scroll bar when they are wider than the tree (the view
    // widens its column to the captions it has shown).
    tree->setTextElideMode(Qt::ElideNone);
    tree->viewport()->installEventFilter(this);
    tree->installEventFilter(this);
    tree->setMinimumSize(100, 60);
    // The problems panel opens under the tree when the file is checked.
    splitTree = newSplitter("splitTree", Qt::Vertical);
    splitTree->addWidget(tree);
    // The differences from another file open there too (File > Сравнить с...).
    differences = new TDiffPanel;
    differences->setMinimumHeight(60);
    differences->hide();
    splitTree->addWidget(differences);
    problems = new TProblemsPanel;
    problems->setMinimumHeight(60);
    problems->hide();
    splitTree->addWidget(problems);
    splitTree->setStretchFactor(0, 3);
    splitTree->setStretchFactor(1, 1);
    splitTree->setStretchFactor(2, 1);
    splitLeft->addWidget(splitTree);
    connect(problems, &TProblemsPanel::targetsChanged, this, [this] { RunCheck(); });
    connect(problems, &TProblemsPanel::closed, this, [this] {
        // A closed panel checks no more, and its marks go from the tree.
        CancelCheck();
        problems->hide();
        model_->SetMarks({});
        tree->viewport()->update();
    });
    connect(problems, &TProblemsPanel::sectionChosen, this, [this](size_t index) {
        if (TSecNode* n = app_->Doc.Tree.Item(index)) {
            app_->Doc.Tree.MakeVisible(n);
            app_->SelectSection(n);
        }
    });
    connect(differences, &TDiffPanel::closed, this, [this] {
        rediff_->stop();
        differences->Clear();
        differences->hide();
    });
    connect(differences, &TDiffPanel::sectionChosen, this, [this](size_t index) {
        if (TSecNode* n = app_->Doc.Tree.Item(index)) {
            app_->Doc.Tree.MakeVisible(n);
            app_->SelectSection(n);
        }
    });
    connect(differences, &TDiffPanel::onlyInOther, this,
        [this](const QString& what) { ShowStatus(Tr("Only in %1: %2").arg(FromPath(differences->OtherFile()), what)); });
    // The differences follow the document a moment after it changed.
    rediff_ = new QTimer(this);
    rediff_->setSingleShot(true);
    rediff_->setInterval(300);
    connect(rediff_, &QTimer::timeout, this, [this] {
        diffedKey_ = CheckKey();
        differences->Refresh(*app_);
    });
    values_->MoreHint = [this](size_t row) {
        const TDisplay& d = app_->Display;
        if (!differences->isVisible() || row >= d.vlData.size()) return QString();
        return differences->OtherValueHint(d.ShownNode, d.vlData.Key(row));
    };
    // A finding's "fix" runs the repair that clears it (the check then runs again, as after any edit).
    connect(problems, &TProblemsPanel::fixChosen, this, [this](const std::string& rule) {
        if (const TRepair* r = RepairForRule(rule)) RepairDocument(*app_, *r);
    });
    // A check runs again a moment after the document changed (several quick edits: once).
    recheck_ = new QTimer(this);
    recheck_->setSingleShot(true);
    recheck_->setInterval(300);
    connect(recheck_, &QTimer::timeout, this, [this] { RunCheck(); });
    snapshotStep_ = new QTimer(this);
    snapshotStep_->setInterval(0);
    connect(snapshotStep_, &QTimer::timeout, this, [this] { StepSnapshot(); });
    checkWatcher_ = new QFutureWatcher<std::vector<TFinding>>(this);
    connect(checkWatcher_, &QFutureWatcherBase::finished, this, [this] {
        // A result of a document since changed is dropped: a newer check is on its way.
        if (checkWatcher_->property("generation").toULongLong() != checkGeneration_) return;
        const std::vector<TFinding> found = checkWatcher_->result();
        problems->ShowFindings(found);
        MarkFindings(found);
        if (found.empty()) ShowStatus(Tr("No problems found."));
    });

    memoHex = new THexView(*app_);
    memoHex->setObjectName("memoHex");
    memoHex->setFont(FixedFont());
    memoHex->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memoHex->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    memoHex->setMinimumHeight(40);
    splitLeft->addWidget(memoHex);

    QFont bold = font();
    bold.setBold(true);
    lblFile = new TPathLabel("No file loaded.");
    lblFile->setObjectName("lblFile");
    lblFile->setFont(bold);
    lblFile->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    lblFile->setCursor(Qt::PointingHandCursor);
    lblFile->SetPath("No file loaded.", false);
    info_->Place(lblFile, QRect(0, 0, 209, 13 + 3), akLeft | akTop | akRight);

    lblFileSize = new QLabel;
    lblFileSize->setObjectName("lblFileSize");
    info_->Place(lblFileSize, QRect(0, 16, 97, 16), akLeft | akTop);
    lblFileVersion = new TClickLabel;
    lblFileVersion->setObjectName("lblFileVersion");
    lblFileVersion->setCursor(Qt::PointingHandCursor);
    info_->Place(lblFileVersion, QRect(112, 16, 97, 16), akTop | akRight);

    auto* bevel = new QFrame;
    bevel->setObjectName("Bevel1");
    bevel->setFrameShape(QFrame::HLine);
    bevel->setFrameShadow(QFrame::Sunken);
    info_->Place(bevel, QRect(0, 32, 209, 2), akLeft | akTop | akRight);

    lblSecID = new TClickLabel;
    lblSecID->setObjectName("lblSecID");
    lblSecID->setCursor(Qt::PointingHandCursor);
    info_->Place(lblSecID, QRect(0, 38, 44, 16), akLeft | akTop);
    lblSecName = new QLabel;
    lblSecName->setObjectName("lblSecName");
    lblSecName->setFont(bold);
    info_->Place(lblSecName, QRect(48, 38, 161, 16), akLeft | akTop | akRight);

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
    auto* pathLayout = new QHBoxLayout(Panel1);
    pathLayout->setContentsMargins(1, 1, 1, 1);
    pathLayout->addWidget(MemoSecPath);
    // Three lines of a long path fit the 43 pixels only without the document's margin.
    MemoSecPath->document()->setDocumentMargin(0);
    info_->Place(Panel1, QRect(0, 56, 209, 45), akLeft | akTop | akRight);

    lblSecSize = new TClickLabel;
    lblSecSize->setObjectName("lblSecSize");
    lblSecSize->setCursor(Qt::PointingHandCursor);
    info_->Place(lblSecSize, QRect(0, 104, 110, 16), akLeft | akTop);
    lblSecOffset = new TClickLabel;
    lblSecOffset->setObjectName("lblSecOffset");
    lblSecOffset->setCursor(Qt::PointingHandCursor);
    info_->Place(lblSecOffset, QRect(112, 104, 97, 16), akTop | akRight);

    pnlSec = new QFrame;
    pnlSec->setObjectName("pnlSec");
    pnlSec->setFrameShape(QFrame::Panel);
    pnlSec->setFrameShadow(QFrame::Sunken);
    lblSecInfo = new QLabel(pnlSec);
    lblSecInfo->setObjectName("lblSecInfo");
    lblSecInfo->setAlignment(Qt::AlignCenter);
    lblSecInfo->setWordWrap(true);
    auto* infoLayout = new QHBoxLayout(pnlSec);
    infoLayout->setContentsMargins(1, 1, 1, 1);
    infoLayout->addWidget(lblSecInfo);
    info_->Place(pnlSec, QRect(0, 120, 209, 33), akLeft | akTop | akRight);

    prg = new QProgressBar;
    prg->setObjectName("prg");
    prg->setRange(0, 100);
    prg->setValue(0);
    prg->setTextVisible(false);
    info_->Place(prg, QRect(0, 158, 209, 13), akLeft | akTop | akRight);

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
    vlData->setMinimumHeight(48);
    splitRight->addWidget(vlData);

    // The data view and the texture picture take turns in one place.
    auto* dataArea = new QWidget;
    dataArea->setObjectName("dataArea");
    dataArea->setMinimumHeight(40);
    auto* dataLayout = new QVBoxLayout(dataArea);
    dataLayout->setContentsMargins(0, 0, 0, 0);
    dataLayout->setSpacing(0);
    memoData = Memo("memoData", false);
    dataLayout->addWidget(memoData);
    texView = new TTextureView;
    texView->hide();
    dataLayout->addWidget(texView);
    modelView = new TModelView(*app_);
    modelView->hide();
    dataLayout->addWidget(modelView);
    splitRight->addWidget(dataArea);

    // Growing, the window shares its new room between the panes; the two bottom views stay one height.
    splitMain->setSizes({ DesignTreeWidth, DesignInfoWidth });
    splitLeft->setSizes({ DesignTreeHeight, DesignViewHeight });
    splitRight->setSizes({ DesignTreeHeight - DesignInfoHeight, DesignViewHeight });
    for (QSplitter* sp : { splitMain, splitLeft, splitRight }) {
        sp->setStretchFactor(0, 1);
        sp->setStretchFactor(1, 1);
    }
    connect(splitLeft, &QSplitter::splitterMoved, this, [this] { SetViewHeight(splitLeft->sizes().value(1)); });
    connect(splitRight, &QSplitter::splitterMoved, this, [this] { SetViewHeight(splitRight->sizes().value(1)); });
    // The right side is laid out after the left: its new height is where the two bottom views meet again.
    static_cast<TSplitter*>(splitRight)->Resized = [this] { SetViewHeight(splitLeft->sizes().value(1)); };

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
            if (!tree->isExpanded(model_->IndexOf(*it))) tree->SetExpanded(model_->IndexOf(*it), true);
        tree->scrollTo(model_->IndexOf(node));
    });
    // A double click on a section edits its string or passes its data through the hex editor. (The
    // tree's own expanding and collapsing of a container stays.)
    connect(tree, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& i) {
        if (model_->NodeOf(i) == app_->Doc.Tree.Selected()) Run([this] {
            treeDblClick(*app_, [this](std::string& path) { return ChooseHexEditor(app_->Ui, path); });
        });
    });
    auto* view = tree;
    view->DragOver = [this](TDropArea area, TSecNode* target) { return treeDragOver(*app_, area, target); };
    view->DragDrop = [this](TDropArea area, TSecNode* target) { Run([&] { treeDragDrop(*app_, area, target); }); };
    connect(vlData, &QTableView::clicked, this, [this](const QModelIndex& i) {
        // The row's description and value, trimmed, become the list's hint.
        const TValueList& rows = app_->Display.vlData;
        if (i.row() >= int(rows.size())) return;
        std::string text = Trim(std::string(rows.Key(size_t(i.row()))) + "\r\n" + std::string(rows.Value(size_t(i.row()))));
        Hint(vlData, FromText(text));
    });
    // A double click or Enter on a row edits its value; a row that cannot be edited says why.
    connect(vlData, &QTableView::doubleClicked, this, [this](const QModelIndex& i) { EditValue(i.row()); });
    vlData->installEventFilter(this);
    // The selected row's whole value, which its column may cut, is in the status bar (by mouse or keys), and
    // its bytes are marked in the hex view when that shows the same body.
    connect(vlData->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& i) {
        const TDisplay& d = app_->Display;
        const TValueList& rows = d.vlData;
        if (!i.isValid() || i.row() >= int(rows.size())) return memoHex->Mark(0, 0);
        ShowStatus(FromText(Trim(std::string(rows.Key(size_t(i.row())))) + ": " + Trim(std::string(rows.Value(size_t(i.row()))))));
        const TRowField field = rows.Field(size_t(i.row()));
        // A row chosen by a click in the hex view leaves the view where it is.
        if (d.HexNode && d.HexNode == d.ShownNode) memoHex->Mark(field.Offset, field.Length, !hexClicked_);
        else memoHex->Mark(0, 0);
    });
    // A click on a byte in the hex view selects the row that stands for it.
    connect(memoHex, &THexView::ByteClicked, this, [this](uint32_t offset) {
        const TDisplay& d = app_->Display;
        if (!d.HexNode || d.HexNode != d.ShownNode) return;
        const size_t row = d.vlData.RowOfByte(offset);
        if (row >= d.vlData.size() || int(row) >= vlData->model()->rowCount()) return;
        hexClicked_ = true;
        const QModelIndex index = vlData->model()->index(int(row), 0);
        vlData->setCurrentIndex(index);
        vlData->scrollTo(index);
        hexClicked_ = false;
    });
}

void TForm1::BuildMenus()
{
    auto add = [this](const MenuDef& d, QWidget* menuOwner) {
        QString name = d.name;
        QAction* action;
        if (d.flags & mfSubmenu) {
            auto* m = new QMenu(this); // its title, as every caption and hint, comes from Retranslate
            m->setObjectName(name);
            // Entries whose state reads the whole document get it as the menu opens.
            connect(m, &QMenu::aboutToShow, this, [this, m] {
                for (QAction* a : m->actions())
                    if (const auto it = commands_.find(a); it != commands_.end() && it->second->Flags & cfOnMenuShow)
                        a->setEnabled(it->second->CanRun(*app_, nullptr));
            });
            menus_[name] = m;
            action = m->menuAction();
            if (menuOwner) menuOwner->addAction(action);
            else menuBar()->addMenu(m);
        } else if (d.flags & mfSeparator) {
            action = new QAction(this);
            action->setSeparator(true);
            menuOwner->addAction(action);
        } else {
            const TCommandDef* c = FindCommand(d.name);
            if (!c) throw std::logic_error(std::string("The menu names the unknown command ") + d.name + ".");
            action = new QAction(this);
            menuOwner->addAction(action);
            if (!c->Shortcut.empty()) {
                QList<QKeySequence> keys;
                for (const QString& k : Utf8(c->Shortcut).split(';')) keys << QKeySequence(k);
                action->setShortcuts(keys);
            }
            if (c->Flags & cfDefault) SetBold(action, true);
            if (d.flags & mfHidden) action->setVisible(false);
            commands_[action] = c;
        }
        action->setObjectName(name);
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
    // The popup's pictures, from the platform style's standard icons.
    const std::pair<const char*, QStyle::StandardPixmap> pictures[] = {
        { "ViewinHexEditor1", QStyle::SP_FileDialogDetailedView }, { "EditString1", QStyle::SP_FileDialogContentsView },
        { "ExpandChildren1", QStyle::SP_ArrowDown }, { "CollapseChildren1", QStyle::SP_ArrowUp },
        { "ImportSectionData1", QStyle::SP_DialogOpenButton }, { "ExportSectionData1", QStyle::SP_DialogSaveButton },
        { "AddSection1", QStyle::SP_FileDialogNewFolder }, { "CopySection1", QStyle::SP_FileLinkIcon },
        { "ChangeSection1", QStyle::SP_BrowserReload }, { "ClearSection1", QStyle::SP_DialogResetButton },
        { "DeleteSection1", QStyle::SP_TrashIcon } };
    for (auto [name, pixmap] : pictures) Action(name)->setIcon(style()->standardIcon(pixmap));
    BindCommands();
    SetTexts();
}

void TForm1::BindCommands()
{
    // The commands that need a window run here; every other one runs the command table's action.
    using THandler = std::function<void(TSecNode*)>;
    const std::map<std::string_view, THandler> windowed = {
        { "Exit1", [this](TSecNode*) { close(); } },
        { "Options1", [this](TSecNode*) { Options1Click(); } },
        { "About1", [this](TSecNode*) { About1Click(); } },
        { "TextureList1",
            [this](TSecNode*) {
                TextureList1Click(
                    *app_, [this](const TTextureList& list) { TForm4::ShowTextureList(this, *app_, list); });
            } },
        // Qt's image writer makes the PNG file.
        { "ExportTexture1", [this](TSecNode* node) { ExportTexture(*app_, node, QtPngBytes); } },
        { "CheckFile1",
            [this](TSecNode*) {
                problems->show();
                RunCheck();
            } },
        { "CompareWith1", [this](TSecNode*) { CompareWith1Click(); } },
    };
    for (const auto& [action, command] : commands_) {
        const TCommandDef* c = command;
        THandler handler;
        if (auto it = windowed.find(c->Id); it != windowed.end())
            handler = it->second;
        else if (c->Action)
            handler = [this, c](TSecNode* node) { c->Action(*app_, node); };
        else
            throw std::logic_error("The command " + std::string(c->Id) + " has nothing to run it.");
        // A command acts on the selected section, and only when it can (a key may come before the
        // entries followed the selection).
        connect(action, &QAction::triggered, this, [this, c, handler] {
            Run([&] {
                TSecNode* node = app_->Doc.Tree.Selected();
                if (c->CanRun(*app_, node)) handler(node);
            });
        });
    }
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
    // The settings just read may choose the language.
    InstallLanguage(app_->Options.Language);
    Retranslate();
    RestorePlacement();
    ApplyTreeColors();
    UpdateRecentMenu();
    // The homepage entry names where it leads (its hint follows the settings just read).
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

void TForm1::RestorePlacement()
{
    const TWindowPlacement& w = app_->Window;
    if (w.Width <= 0 || w.Height <= 0) return;
    // The rectangle kept, on the screen that holds most of it now; a rectangle no screen shows enough of
    // to be dragged back (a monitor since unplugged) is centred on the primary screen instead.
    QRect want(w.Left, w.Top, std::max(w.Width, minimumWidth()), std::max(w.Height, minimumHeight()));
    QScreen* best = nullptr;
    int bestArea = 0;
    for (QScreen* s : QGuiApplication::screens()) {
        const QRect common = s->availableGeometry() & want;
        const int area = common.width() * common.height();
        if (common.width() >= 100 && common.height() >= 50 && area > bestArea) {
            best = s;
            bestArea = area;
        }
    }
    QScreen* target = best ? best : QGuiApplication::primaryScreen();
    if (target) {
        const QRect avail = target->availableGeometry();
        want.setSize(want.size().boundedTo(avail.size()).expandedTo(minimumSize()));
        if (!best) want.moveCenter(avail.center());
        // Whole on its screen where it fits.
        want.moveLeft(std::max(avail.left(), std::min(want.left(), avail.right() + 1 - want.width())));
        want.moveTop(std::max(avail.top(), std::min(want.top(), avail.bottom() + 1 - want.height())));
    }
    setGeometry(want);
    if (w.TreeWidth > 0) splitMain->setSizes({ w.TreeWidth, std::max(DesignInfoWidth, splitMain->width() - splitMain->handleWidth() - w.TreeWidth) });
    if (w.ViewHeight > 0) SetViewHeight(w.ViewHeight);
    // A maximised window gets its size from the window system when shown: the panes are set again then.
    panesPending_ = w.TreeWidth > 0 || w.ViewHeight > 0;
    if (w.Maximized) setWindowState(windowState() | Qt::WindowMaximized);
}

void TForm1::KeepPlacement()
{
    TWindowPlacement& w = app_->Window;
    const QRect normal = isMaximized() || isFullScreen() ? normalGeometry() : geometry();
    if (normal.isValid()) {
        w.Left = normal.left();
        w.Top = normal.top();
        w.Width = normal.width();
        w.Height = normal.height();
    }
    w.Maximized = isMaximized();
    w.TreeWidth = splitMain->sizes().value(0);
    w.ViewHeight = splitLeft->sizes().value(1);
}

void TForm1::resizeEvent(QResizeEvent* e)
{
    QMainWindow::resizeEvent(e);
    ApplyKeptPanes();
}

void TForm1::showEvent(QShowEvent* e)
{
    QMainWindow::showEvent(e);
    ApplyKeptPanes();
}

void TForm1::ApplyKeptPanes()
{
    // The panes kept, once the window has the size it was kept at (maximised or not).
    if (!panesPending_ || !isVisible() || isMaximized() != app_->Window.Maximized) return;
    panesPending_ = false;
    const TWindowPlacement& w = app_->Window;
    if (w.TreeWidth > 0) {
        const int total = splitMain->sizes().value(0) + splitMain->sizes().value(1);
        const int left = std::clamp(w.TreeWidth, tree->minimumWidth(), std::max(tree->minimumWidth(), total - DesignInfoWidth));
        splitMain->setSizes({ left, total - left });
    }
    if (w.ViewHeight > 0) SetViewHeight(w.ViewHeight);
}

void TForm1::SetTexts()
{
    // Every caption and hint from its source, in the language installed now (the window is built without
    // them: this sets them the first time too).
    for (const std::span<const MenuDef> table : { MainMenu(), PopupMenu() })
        for (const MenuDef& d : table) {
            if (d.flags & mfSubmenu) {
                if (QMenu* m = Menu(d.name)) m->setTitle(Tr(d.caption));
            } else if (QAction* a = Action(d.name); a && !(d.flags & mfSeparator)) {
                if (auto it = commands_.find(a); it != commands_.end()) {
                    a->setText(Tr(it->second->Caption));
                    const QString hint = Tr(it->second->HintText(*app_));
                    a->setStatusTip(hint);
                    a->setToolTip(hint);
                }
            }
        }
    Hint(tree, "Tree view of the section hierarchy");
    Hint(memoHex, "Hex-вид");
    Hint(vlData, "Value List");
    Hint(memoData, "Data view");
}

void TForm1::Retranslate()
{
    SetTexts();
    emit values_->headerDataChanged(Qt::Horizontal, 0, 1);
    UpdateRecentMenu();
    SyncDisplay();
}

void TForm1::FormClose()
{
    KeepPlacement();
    // A settings file that cannot be written is reported; the program still ends.
    Run([this] { WriteSettings(*app_); });
}

void TForm1::BatchRunning(bool running)
{
    batching_ = running;
    model_->Follow(!running);
    if (!running) {
        batchShow_->stop();
        SyncDisplay();
    }
}

void TForm1::SyncDisplay()
{
    if (batching_) {
        if (!batchShow_->isActive()) batchShow_->start();
        return;
    }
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
        // A model's sections show the model.
        const bool model = !texture && TModelView::Shows(d.ShownNode);
        if (model) modelView->ShowModel(d.ShownNode);
        modelView->setVisible(model);
        memoData->setVisible(!texture && !model);
        values_->Reload();
    }
    for (QWidget* v : { static_cast<QWidget*>(memoHex), static_cast<QWidget*>(vlData), static_cast<QWidget*>(memoData) })
        v->setEnabled(d.ViewsEnabled);
    prg->setValue(d.prg);
    // The main menu's commands follow the document; undo and redo name the step they would take back or
    // make again. The submenus of document commands follow the document as well.
    for (const auto& [action, c] : commands_) {
        if (c->Scope == TCommandScope::Section) continue;
        if (c->Shown) action->setVisible(c->Visible(*app_, nullptr));
        // (What reads the whole document is worked out when its menu opens.)
        action->setEnabled(c->Flags & cfOnMenuShow ? app_->Doc.Tree.Count() > 0 : c->CanRun(*app_, nullptr));
        if (c->StepName) {
            // "Отменить: Удалить секцию": the entry names the step it would take back or make again.
            const std::string step = c->StepName(*app_);
            action->setText(step.empty() ? Tr(c->Caption) : Tr("%1: %2").arg(Tr(c->Caption), TrStep(step)));
        }
        if (c->StateHint) {
            const QString hint = Tr(c->StateHint(*app_));
            action->setStatusTip(hint);
            action->setToolTip(hint);
        }
    }
    for (auto name : DocCommands)
        if (QMenu* m = Menu(QString::fromLatin1(name.data(), qsizetype(name.size()))))
            m->menuAction()->setEnabled(d.CommandEnabled(name));
    // An open problems panel follows the document, and so do the differences.
    if (problems->isVisible() && CheckKey() != checkedKey_ && !recheck_->isActive()) recheck_->start();
    if (differences->isVisible() && CheckKey() != diffedKey_ && !rediff_->isActive()) rediff_->start();
    // The popup's entries, and so their keys, follow the selected section as it is now.
    if (TSecNode* selected = app_->Doc.Tree.Selected()) PreparePopup(selected);
}

void TForm1::LayOutLabels()
{
    // The type number keeps the width of its text; the name starts 4 pixels right of it.
    const int idWidth = lblSecID->text().isEmpty() ? 44 : lblSecID->fontMetrics().horizontalAdvance(lblSecID->text()) + 2;
    info_->SetDesignRect(lblSecID, QRect(0, 38, idWidth, 16));
    const int nameLeft = idWidth + 4;
    info_->SetDesignRect(lblSecName, QRect(nameLeft, 38, std::max(0, DesignInfoWidth - nameLeft), 16));
    // Sizes and offsets up to 4,294,967,295 are shown whole in either notation.
    FitLabelRow(*info_, lblFileSize, QRect(0, 16, 97, 16), lblFileVersion, QRect(112, 16, 97, 16), font());
    FitLabelRow(*info_, lblSecSize, QRect(0, 104, 110, 16), lblSecOffset, QRect(112, 104, 97, 16), font());
}

void TForm1::SetViewHeight(int height)
{
    // The hex view and the data view: the same height, as far as both splitters allow it.
    int lowest = 0, highest = INT_MAX;
    for (QSplitter* sp : { splitLeft, splitRight }) {
        const QList<int> sizes = sp->sizes();
        if (sizes.size() != 2) return;
        lowest = std::max(lowest, sp->widget(1)->minimumHeight());
        highest = std::min(highest, sizes[0] + sizes[1] - sp->widget(0)->minimumHeight());
    }
    const int bottom = std::max(lowest, std::min(height, highest));
    for (QSplitter* sp : { splitLeft, splitRight }) {
        const QList<int> sizes = sp->sizes();
        if (sizes[1] != bottom) sp->setSizes({ sizes[0] + sizes[1] - bottom, bottom });
    }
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

void TForm1::KeepView()
{
    kept_ = {};
    // Only a file read again is worth the walk (the name is the new file's already).
    if (app_->Doc.Tree.Count() == 0 || loadedFile_.empty() || app_->Doc.FileName != loadedFile_) return;
    kept_.Valid = true;
    kept_.File = loadedFile_;
    kept_.Shape = app_->Doc.ShapeDigest();
    if (TSecNode* s = app_->Doc.Tree.Selected()) kept_.Selected = app_->Doc.Tree.IndexOf(s);
    // A file opens with every section expanded: the few the user collapsed are what to keep.
    size_t i = 0;
    app_->Doc.Tree.ForEach([&](const TSecNode* n) {
        if (n->HasChildren() && !tree->isExpanded(model_->IndexOf(n))) kept_.Collapsed.push_back(i);
        ++i;
    });
    kept_.Scroll = tree->verticalScrollBar()->value();
}

void TForm1::RestoreView()
{
    const TKeptView kept = std::move(kept_);
    kept_ = {};
    loadedFile_ = app_->Doc.FileName;
    // Only the same file read back in the same shape (a save, a reopen of an unchanged file): the indexes
    // kept name the same sections.
    if (!kept.Valid || kept.File != app_->Doc.FileName || app_->Doc.ShapeDigest() != kept.Shape) return;
    for (size_t i : kept.Collapsed)
        if (TSecNode* n = app_->Doc.Tree.Item(i)) tree->SetExpanded(model_->IndexOf(n), false);
    if (kept.Selected != size_t(-1))
        if (TSecNode* n = app_->Doc.Tree.Item(kept.Selected)) app_->SelectSection(n);
    // The view lays out its rows later: the scroll position follows once it has.
    QTimer::singleShot(0, this, [this, scroll = kept.Scroll] { tree->verticalScrollBar()->setValue(scroll); });
}

std::string TForm1::CheckKey() const
{
    // What a check result belongs to: the file and the state of its history.
    const THistory& h = app_->Doc.History;
    return app_->Doc.FileName + "\n" + std::to_string(h.Count()) + ":" + std::to_string(h.Position()) + ":"
        + std::to_string(app_->Doc.Tree.Count()) + ":" + std::to_string(app_->Doc.Modified);
}

void TForm1::ShowArchive(const std::string& path)
{
    if (!archiveWindow) {
        archiveWindow = new TArchiveWindow(*app_, this);
        connect(archiveWindow, &TArchiveWindow::openEntry, this, [this](const std::string& name) {
            app_->OpenFile(false, name);
            raise();
            activateWindow();
        });
    }
    std::string why;
    if (!archiveWindow->Open(path, why)) return app_->Ui.ShowMessage(why);
    archiveWindow->show();
    archiveWindow->raise();
    archiveWindow->activateWindow();
}

void TForm1::CompareWith1Click()
{
    if (app_->Doc.Tree.Count() == 0) return;
    TFileDialog dlg;
    dlg.Name = "comparedlg";
    dlg.Title = "Compare With";
    dlg.Filter = StreamFilter;
    dlg.MustExist = true;
    if (!app_->Ui.OpenDialog(dlg)) return;
    std::string why;
    TBusy busy(app_->Ui);
    if (!differences->Compare(*app_, dlg.FileName, why)) return app_->Ui.ShowMessage(why);
    diffedKey_ = CheckKey();
    differences->show();
}

void TForm1::RunCheck()
{
    if (app_->Doc.Tree.Count() == 0 && app_->Doc.FileName.empty()) {
        problems->ShowFindings({});
        problems->hide();
        return;
    }
    // A copy of the document is checked off this thread, as a file read back.
    checkedKey_ = CheckKey();
    // A check on its way gives way to this one; the copy of the document is made between events, a slice
    // each turn of the event loop, so typing goes on while a big document is copied.
    ++checkGeneration_;
    snapshot_ = std::make_unique<TStreamSnapshot>(app_->Doc);
    snapshotStep_->start();
}

void TForm1::CancelCheck()
{
    ++checkGeneration_; // the result of a check running is dropped
    recheck_->stop();
    snapshotStep_->stop();
    snapshot_.reset();
}

void TForm1::StepSnapshot()
{
    if (!snapshot_) return snapshotStep_->stop();
    if (CheckKey() != checkedKey_) {
        // The document changed under the copy: the copy is dropped, and a check starts again soon.
        CancelCheck();
        if (problems->isVisible()) recheck_->start();
        return;
    }
    QElapsedTimer slice;
    slice.start();
    try {
        bool done = false;
        while (!done && slice.elapsed() < 8) done = snapshot_->Step(size_t(1) << 20);
        if (!done) return;
    } catch (const std::exception& e) {
        CancelCheck();
        ShowStatus(QString::fromLocal8Bit(e.what()));
        return;
    }
    snapshotStep_->stop();
    auto bytes = std::make_shared<TMemoryStream>(snapshot_->Take());
    snapshot_.reset();
    // The whole name: a model's dictionary is looked for beside it.
    const std::string name = app_->Doc.FileName;
    const TSecCatalogue catalogue = app_->Catalogue;
    TCheckOptions options;
    options.Targets = problems->Targets();
    checkWatcher_->setProperty("generation", QVariant::fromValue<qulonglong>(checkGeneration_));
    checkWatcher_->setFuture(QtConcurrent::run([bytes, name, catalogue, options] {
        return CheckStream(bytes->Memory(), bytes->Size(), name, catalogue, options);
    }));
}

bool TForm1::CheckIdle() const { return !recheck_->isActive() && !snapshot_ && checkWatcher_->isFinished(); }

void TForm1::MarkFindings(const std::vector<TFinding>& found)
{
    // The sections by their indices, found in one walk of the tree.
    std::unordered_map<size_t, TSecTreeModel::TMark> byIndex;
    for (const TFinding& f : found) {
        if (f.Index == size_t(-1)) continue;
        TSecTreeModel::TMark& m = byIndex[f.Index];
        if (!m.Hint.isEmpty()) m.Hint += "\n";
        m.Hint += QString::fromLatin1(f.What.c_str());
        if (f.Severity < m.Worst) m.Worst = f.Severity; // errors first: the mark starts as a note
    }
    std::unordered_map<const TSecNode*, TSecTreeModel::TMark> marks;
    size_t i = 0, left = byIndex.size();
    for (const TSecNode* n = app_->Doc.Tree.GetFirstNode(); n && left; n = app_->Doc.Tree.GetNext(n), ++i)
        if (auto it = byIndex.find(i); it != byIndex.end()) {
            marks.emplace(n, std::move(it->second));
            --left;
        }
    model_->SetMarks(std::move(marks));
    tree->viewport()->update();
}

void TForm1::ExpandNode(TSecNode* node, bool expand, bool recursive)
{
    if (!node) {
        if (expand) tree->expandAll();
        else tree->collapseAll();
        return;
    }
    if (!recursive) {
        tree->SetExpanded(model_->IndexOf(node), expand);
        return;
    }
    tree->SetBranchExpanded(model_->IndexOf(node), expand);
}

void TForm1::EditValue(int row)
{
    if (row < 0) return;
    Run([this, row] {
        const std::string why = EditValueRow(*app_, size_t(row), this);
        if (!why.empty()) ShowStatus(FromText(why));
    });
    // The list is shown again after an edit: the cursor stays on the row, to edit it again or go on.
    if (row < vlData->model()->rowCount()) vlData->setCurrentIndex(vlData->model()->index(row, 0));
}

bool TForm1::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == vlData && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && vlData->currentIndex().isValid()) {
            EditValue(vlData->currentIndex().row());
            return true;
        }
    }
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
    QModelIndex i = tree->RowAt(pos);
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
        if (e->button() == Qt::LeftButton) tree->NotePress(pos);
        return !tree->indexAt(pos).isValid();
    }
    PreparePopup(node);
    popup->popup(tree->viewport()->mapToGlobal(pos));
    return true;
}

void TForm1::PreparePopup(TSecNode* node)
{
    // An entry that does not belong to the section is hidden, one that would do nothing is disabled.
    for (const MenuDef& d : PopupMenu()) {
        if (d.flags & (mfSeparator | mfSubmenu)) continue;
        QAction* a = Action(d.name);
        const TCommandDef* c = commands_.at(a);
        a->setVisible(c->Visible(*app_, node));
        a->setEnabled(c->CanRun(*app_, node));
        SetBold(a, c->IsDefault(*app_, node));
    }
}

void TForm1::Options1Click()
{
    // The tree's selection colours follow ColorBG; the captions and views were refreshed by the dialog.
    const std::string language = app_->Options.Language;
    if (!TForm3::Execute(this, *app_)) return;
    ApplyTreeColors();
    if (app_->Options.Language != language) {
        InstallLanguage(app_->Options.Language);
        Retranslate();
    }
}

void TForm1::About1Click()
{
    QMessageBox box(QMessageBox::Information, FromText(AppTitle), FromPath(AboutText(*app_)), QMessageBox::Ok, this);
    box.exec();
}

} // namespace strandel
