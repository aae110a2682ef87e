/*
 * Shows the directory of one archive as a sortable, filterable list and runs commands on the
 * entries selected in it. TArchiveModel reads the entries through a pointer to the window's
 * archive_, and a proxy between model and list does the sorting and filtering, so a row on screen
 * has to be mapped back before it can index archive_.Entries. Commands take the selection, ask
 * what they need to ask, and do their work inside Write, which reports a failure and then reads
 * the directory again through Reload and Open. An index into Entries therefore holds only until
 * the next Open.
 */
#include "ArchiveWindow.h"

#include "App.h"
#include "Catalogue.h"
#include "Convert.h"
#include "Repair.h"
#include "FileUtil.h"
#include "MemoryStream.h"
#include "QtUi.h"
#include "Translate.h"

#include <QEvent>
#include <QFileDialog>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QSortFilterProxyModel>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>
#include <sys/stat.h>

namespace strandel {

namespace {

// The order is shared with the headings in headerData. A new column goes before colCount, which is
// the number of columns, and needs a heading there and a case in the switches of data.
enum TColumn { colName, colType, colSize, colOffset, colCount };

// A file chosen in Qt's own dialog (the same on every desktop, and for the tests).
constexpr QFileDialog::Options DialogOptions = QFileDialog::DontUseNativeDialog;

} // namespace

// Only the pointer is kept, so the archive must outlive the model or be replaced here first. The
// reset makes the proxy and the list drop their rows and selection and ask for everything again,
// even when the pointer is the same one as before.
void TArchiveModel::SetArchive(const TImgArchive* archive)
{
    beginResetModel();
    archive_ = archive;
    endResetModel();
}

// Qt asks for the children of a row through the same call; a valid parent answers 0 because the
// table is flat.
int TArchiveModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() || !archive_ ? 0 : int(archive_->Entries.size());
}

int TArchiveModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : colCount;
}

QVariant TArchiveModel::data(const QModelIndex& index, int role) const
{
    // A row at or past the end of the directory gets an empty value, as does every row while no
    // archive is set.
    if (!archive_ || index.row() >= int(archive_->Entries.size())) return {};
    const TImgEntry& e = archive_->Entries[size_t(index.row())];
    // The numbers sort as numbers: the sort role is the value, the display its text.
    if (role == Qt::UserRole) {
        // Names are lowered for sorting, so that upper and lower case mix in the list. Sizes and
        // offsets go out as integers: as text, 1000 would come before 900.
        switch (index.column()) {
        case colSize:
            return qulonglong(e.ByteSize());
        case colOffset:
            return qulonglong(e.ByteOffset());
        case colType:
            return QString::fromStdString(EntryType(e.Name));
        default:
            return QString::fromLatin1(e.Name).toLower();
        }
    }
    if (role == Qt::TextAlignmentRole && (index.column() == colSize || index.column() == colOffset))
        return int(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole) return {};
    switch (index.column()) {
    case colName:
        return QString::fromLatin1(e.Name);
    case colType:
        return QString::fromStdString(EntryType(e.Name));
    case colSize:
        return QString::fromStdString(GroupThousands(e.ByteSize()));
    case colOffset:
        return QString::fromStdString(GroupThousands(e.ByteOffset()));
    }
    return {};
}

QVariant TArchiveModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (o != Qt::Horizontal || role != Qt::DisplayRole) return {};
    const char* names[] = { "Name", "Type", "Size", "Offset" };
    return section < colCount ? Tr(names[section]) : QVariant();
}

// Filter, List and Status are made without a parent; the layout set on this window gives them one,
// so they are deleted with it. The models and the popup name the window as parent directly.
TArchiveWindow::TArchiveWindow(TApp& app, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , app_(app)
{
    setObjectName("ArchiveWindow");
    resize(560, 600);
    auto* column = new QVBoxLayout(this);
    Filter = new QLineEdit;
    Filter->setObjectName("edtArchiveFilter");
    Filter->setPlaceholderText(Tr("Filter names"));
    Filter->setClearButtonEnabled(true);
    column->addWidget(Filter);
    model_ = new TArchiveModel(this);
    proxy_ = new QSortFilterProxyModel(this);
    proxy_->setSourceModel(model_);
    // Sorting reads the UserRole values of the model, while the filter stays on the proxy's
    // default role, the displayed text, here of the name column.
    proxy_->setSortRole(Qt::UserRole);
    proxy_->setFilterKeyColumn(colName);
    proxy_->setFilterCaseSensitivity(Qt::CaseInsensitive);
    List = new QTreeView;
    List->setObjectName("lstArchive");
    List->setModel(proxy_);
    List->setRootIsDecorated(false);
    List->setUniformRowHeights(true);
    List->setSortingEnabled(true);
    // Comes after setSortingEnabled, which itself sorts at once by whatever the header shows. The
    // window thus starts in the order the entries have in the archive, by offset.
    List->sortByColumn(colOffset, Qt::AscendingOrder);
    List->setSelectionMode(QAbstractItemView::ExtendedSelection);
    List->setEditTriggers(QAbstractItemView::NoEditTriggers);
    List->setContextMenuPolicy(Qt::CustomContextMenu);
    List->header()->setSectionResizeMode(colName, QHeaderView::Stretch);
    // Without this the last column would stretch too and take space meant for the names.
    List->header()->setStretchLastSection(false);
    column->addWidget(List, 1);
    Status = new QLabel;
    Status->setObjectName("lblArchiveStatus");
    Status->setWordWrap(true);
    column->addWidget(Status);

    // A fixed string is matched literally, so a dot or an asterisk typed into the box stands for
    // itself. An empty box lets every row through.
    connect(Filter, &QLineEdit::textChanged, proxy_, &QSortFilterProxyModel::setFilterFixedString);
    connect(List, &QTreeView::activated, this, [this] { OpenSelected(); });

    Popup = new QMenu(this);
    struct TEntry {
        const char* Name;
        const char* Caption;
        void (TArchiveWindow::*Run)();
    };
    // The object names are more than labels: the context menu handler below compares them as text
    // to decide what is enabled. A name changed here must be changed there as well.
    const TEntry entries[] = {
        { "actOpenEntry", "&Open", &TArchiveWindow::OpenSelected },
        { "actExtractEntries", "E&xtract...", &TArchiveWindow::ExtractSelected },
        { "actAddEntries", "&Add Files...", &TArchiveWindow::AddFiles },
        { "actReplaceEntry", "Re&place from File...", &TArchiveWindow::ReplaceSelected },
        { "actRenameEntry", "Re&name...", &TArchiveWindow::RenameSelected },
        { "actDeleteEntries", "&Delete", &TArchiveWindow::DeleteSelected },
        { "actRebuildArchive", "Re&build Archive", &TArchiveWindow::Rebuild },
    };
    for (const TEntry& e : entries) {
        QAction* a = Popup->addAction(Tr(e.Caption));
        a->setObjectName(e.Name);
        connect(a, &QAction::triggered, this, e.Run);
    }
    // The conversions and repairs over the whole archive, from their tables.
    Popup->addSeparator();
    QMenu* convert = Popup->addMenu(Tr("Con&vert Entries"));
    convert->menuAction()->setObjectName("mnuConvertEntries");
    for (const TConversion* c : Conversions()) {
        // Conversions that cannot run over many entries get no item in this submenu.
        if (!c->Batchable()) continue;
        QAction* a = convert->addAction(Tr(c->Caption) + " (" + QString::fromLatin1(c->Extension) + ")");
        a->setObjectName(QString("actConvertEntries_") + c->Name);
        connect(a, &QAction::triggered, this, [this, c] { ConvertEntries(*c); });
    }
    QMenu* repair = Popup->addMenu(Tr("Re&pair Entries"));
    repair->menuAction()->setObjectName("mnuRepairEntries");
    for (const TRepair& r : Repairs()) {
        QAction* a = repair->addAction(Tr(r.Step));
        a->setObjectName(QString("actRepairEntries_") + QString::fromLatin1(r.Id.data(), qsizetype(r.Id.size())));
        // The address of the table's row is captured, so Repairs() must return a table that lasts
        // as long as the window.
        connect(a, &QAction::triggered, this, [this, rp = &r] { RepairEntries(*rp); });
    }
    connect(List, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // Open, replace and rename take one entry, extract and delete some; nothing writes to an archive
        // that could not be read whole.
        const size_t selected = SelectedEntries().size();
        // With three entries selected in an archive read whole, open, replace and rename are off
        // and the rest is on; if it was not read whole, only extract stays on. The submenus are
        // covered too, since their menu actions carry names of their own.
        for (QAction* a : Popup->actions()) {
            const QString n = a->objectName();
            bool on = true;
            if (n == "actOpenEntry" || n == "actReplaceEntry" || n == "actRenameEntry") on = selected == 1;
            if (n == "actExtractEntries" || n == "actDeleteEntries") on = selected > 0;
            if (n != "actOpenEntry" && n != "actExtractEntries") on = on && archive_.Whole;
            a->setEnabled(on);
        }
        // The list reports the position in the coordinates of its viewport, not of the widget with
        // its header, hence the mapping through the viewport.
        Popup->popup(List->viewport()->mapToGlobal(at));
    });
}

// When OpenImg throws, archive_ has not been assigned: the list, the title and the stamp stay
// those of the last archive read.
bool TArchiveWindow::Open(const std::string& path, std::string& why)
{
    try {
        archive_ = OpenImg(path);
    } catch (const EStrandelError& e) {
        why = e.what();
        return false;
    }
    model_->SetArchive(&archive_);
    // Belongs to the directory just read; changeEvent compares it with the files' state later to
    // see whether reading again is needed.
    stamp_ = DiskStamp();
    setWindowTitle(FromPath(ExtractFileName(archive_.ImgPath)) + " - Strandel");
    const QString count = archive_.Entries.size() == 1 ? Tr("1 entry") : Tr("%1 entries").arg(archive_.Entries.size());
    QString status = count + ", " + QString::fromStdString(GroupThousands(archive_.ImgSize)) + Tr(" bytes");
    // The label has room for the first warning only. With three warnings it shows that one and
    // "(and 2 more)", and the tooltip lists them all.
    if (!archive_.Warnings.empty()) {
        status += "\n" + QString::fromLatin1(archive_.Warnings.front());
        if (archive_.Warnings.size() > 1) status += Tr(" (and %1 more)").arg(archive_.Warnings.size() - 1);
        if (!archive_.Whole) status += "\n" + Tr("The archive could not be read whole: nothing is written to it.");
    }
    Status->setText(status);
    Status->setToolTip(QString::fromLatin1([&] {
        std::string all;
        for (const std::string& w : archive_.Warnings) all += w + "\n";
        return all;
    }()));
    return true;
}

// Looks at the files at the moment of the call. A file of 2048 bytes changed at second 100 and 5
// nanoseconds gives "2048:100.5;". One that cannot be found adds nothing, so a file that
// disappears changes the stamp as well.
std::string TArchiveWindow::DiskStamp() const
{
    std::string stamp;
    for (const std::string& path : { archive_.ImgPath, archive_.DirPath }) {
        struct stat st { };
        if (path.empty() || ::stat(path.c_str(), &st) != 0) continue;
        stamp += std::to_string(st.st_size) + ":" + std::to_string(st.st_mtim.tv_sec) + "."
            + std::to_string(st.st_mtim.tv_nsec) + ";";
    }
    return stamp;
}

// A version 1 archive is opened again by its .dir, others by their .img. If that fails the old
// list stays with the reason in the status line, and so does the old stamp, so a later activation
// tries again while the files differ from it.
void TArchiveWindow::Reload()
{
    if (archive_.ImgPath.empty()) return;
    const std::string path = archive_.Version == TImgVersion::V1 ? archive_.DirPath : archive_.ImgPath;
    std::string why;
    if (!Open(path, why)) Status->setText(FromPath(why));
}

void TArchiveWindow::changeEvent(QEvent* e)
{
    // Back at the front, the list shows the archive as it is now (the main window may have saved into it,
    // or another program changed it); as it was, the directory is not read again.
    if (e->type() == QEvent::ActivationChange && isActiveWindow() && DiskStamp() != stamp_) Reload();
    QWidget::changeEvent(e);
}

// If the filter leaves directory entries 4 and 9 as rows 0 and 1, selecting both returns 4 and 9.
// Sorting makes the commands work in directory order, whatever the list is sorted by.
std::vector<size_t> TArchiveWindow::SelectedEntries() const
{
    std::vector<size_t> out;
    for (const QModelIndex& i : List->selectionModel()->selectedRows())
        out.push_back(size_t(proxy_->mapToSource(i).row()));
    std::sort(out.begin(), out.end());
    return out;
}

void TArchiveWindow::OpenSelected()
{
    const auto selected = SelectedEntries();
    // Double click and Enter come here without passing the popup's enabling, so several selected
    // entries have to be turned away here.
    if (selected.size() != 1) return;
    emit openEntry(archive_.ImgPath + ":" + archive_.Entries[selected[0]].Name);
}

// The directory is read again after a failure too, because a callback that loops over entries may
// have changed some before it threw. Only EStrandelError is caught; other exceptions pass through
// and skip the reload.
void TArchiveWindow::Write(const std::function<void()>& write)
{
    try {
        write();
    } catch (const EStrandelError& e) {
        QMessageBox::warning(this, Tr("Strandel - Archive"), FromPath(e.what()));
    }
    Reload();
}

// True means go on. The question comes only if the document is modified, was opened from this very
// archive and is one of the names; it is asked once, at the first name that matches.
bool TArchiveWindow::ConfirmChangeOf(const std::vector<std::string>& names)
{
    if (!app_.Doc.Modified) return true;
    const auto open = SplitArchivePath(app_.Doc.FileName);
    std::error_code ec;
    // A version 1 archive is named by its .img or its .dir.
    if (!open
        || !(std::filesystem::equivalent(open->Archive, archive_.ImgPath, ec)
            || (!archive_.DirPath.empty() && std::filesystem::equivalent(open->Archive, archive_.DirPath, ec))))
        return true;
    for (const std::string& n : names)
        if (FindEntry(archive_, open->Entry) == FindEntry(archive_, n)) {
            return QMessageBox::question(this, Tr("Strandel - Archive"),
                       Tr("%1 is open with unsaved changes. They stay in the main window, and saving them "
                          "writes the entry into the archive again.\n\nGo on?")
                           .arg(QString::fromLatin1(n)))
                == QMessageBox::Yes;
        }
    return true;
}

// Checked here as well as in the popup, since the method is public. The function called is given
// the path and not archive_, so the window's directory has to be read again afterwards.
void TArchiveWindow::ConvertEntries(const TConversion& conversion)
{
    if (!archive_.Whole) return;
    // The qualification is needed: inside the class the plain name finds this method, which hides
    // the function of the namespace.
    strandel::ConvertEntries(app_, conversion, archive_.ImgPath);
    Reload();
}

void TArchiveWindow::RepairEntries(const TRepair& repair)
{
    if (!archive_.Whole) return;
    strandel::RepairEntries(app_, repair, archive_.ImgPath);
    Reload();
}

void TArchiveWindow::ExtractSelected()
{
    const auto selected = SelectedEntries();
    if (selected.empty()) return;
    const QString folder = QFileDialog::getExistingDirectory(
        this, Tr("Extract to"), QString(), DialogOptions | QFileDialog::ShowDirsOnly);
    if (folder.isEmpty()) return;
    // Kept outside the callback so that the names refused are still reported when a later entry
    // stops the extraction with an error.
    std::vector<std::string> refused;
    Write([&] {
        for (size_t i : selected) {
            const TImgEntry& e = archive_.Entries[i];
            // An entry's name is a file name in the folder and nothing else.
            if (!BadEntryName(e.Name).empty()) {
                refused.push_back(e.Name);
                continue;
            }
            const std::vector<uint8_t> bytes = ReadEntryFile(archive_, e);
            WriteFileSafely(folder.toStdString() + "/" + e.Name, bytes.data(), bytes.size());
        }
    });
    if (!refused.empty())
        QMessageBox::warning(this, Tr("Strandel - Archive"),
            Tr("%1 entries have no name a file can have and were not extracted.").arg(refused.size()));
}

// Each file is stored under the last part of its path. An exception ends the loop, so the files
// after it are not tried. A cancelled dialog gives an empty list, and only the reload remains.
void TArchiveWindow::AddFiles()
{
    const QStringList files
        = QFileDialog::getOpenFileNames(this, Tr("Add to the archive"), QString(), QString(), nullptr, DialogOptions);
    Write([&] {
        for (const QString& f : files) {
            const std::string path = f.toStdString();
            TMemoryStream m;
            m.LoadFromFile(path);
            AddEntry(archive_, ExtractFileName(path), std::span<const uint8_t>(m.Memory(), m.Size()));
        }
    });
}

void TArchiveWindow::ReplaceSelected()
{
    const auto selected = SelectedEntries();
    if (selected.size() != 1) return;
    // A copy, because the window coming back to the front after the dialog can reload the archive
    // and replace the entries.
    const std::string name = archive_.Entries[selected[0]].Name;
    const QString file = QFileDialog::getOpenFileName(
        this, Tr("Replace %1 by").arg(QString::fromLatin1(name)), QString(), QString(), nullptr, DialogOptions);
    if (file.isEmpty() || !ConfirmChangeOf({ name })) return;
    Write([&] {
        TMemoryStream m;
        m.LoadFromFile(file.toStdString());
        ReplaceEntry(archive_, name, std::span<const uint8_t>(m.Memory(), m.Size()));
    });
}

void TArchiveWindow::DeleteSelected()
{
    const auto selected = SelectedEntries();
    if (selected.empty()) return;
    const QString what = selected.size() == 1 ? QString::fromLatin1(archive_.Entries[selected[0]].Name)
                                              : Tr("%1 entries").arg(selected.size());
    if (QMessageBox::question(this, Tr("Strandel - Archive"), Tr("Delete %1 from the archive?").arg(what))
        != QMessageBox::Yes)
        return;
    // Deletion goes by name: an index is tied to the directory as it was listed, and each deletion
    // changes that directory.
    std::vector<std::string> names;
    for (size_t i : selected) names.push_back(archive_.Entries[i].Name);
    if (!ConfirmChangeOf(names)) return;
    Write([&] {
        for (const std::string& n : names) DeleteEntry(archive_, n);
    });
}

void TArchiveWindow::RenameSelected()
{
    const auto selected = SelectedEntries();
    if (selected.size() != 1) return;
    const std::string name = archive_.Entries[selected[0]].Name;
    bool ok = false;
    const QString to = QInputDialog::getText(
        this, Tr("Rename"), Tr("New name (up to 23 characters):"), QLineEdit::Normal, QString::fromLatin1(name), &ok);
    if (!ok || to.toStdString() == name || !ConfirmChangeOf({ name })) return;
    // Names are shown as Latin-1 and go back in the same encoding, where a letter such as é takes
    // one byte; in UTF-8 it would take two.
    Write([&] { RenameEntry(archive_, name, to.toLatin1().toStdString()); });
}

// Needs no selection and asks nothing first; the reload in Write then lists the offsets the
// archive has afterwards.
void TArchiveWindow::Rebuild()
{
    Write([&] { RebuildImg(archive_); });
}

} // namespace strandel
