// The window of an IMG archive: its entries in a list (name, type, size, offset; sorted by a click on a
// column header; a filter box that matches names as you type), what is odd about the archive in its status
// line, and a popup menu to open, extract, add, replace from a file, delete, rename and rebuild, and to run a
// conversion or a repair over every entry it applies to. Opening an entry (double click, Enter) loads it
// into the main window as "ARCHIVE:ENTRY"; saving it there writes it back into the archive.
#pragma once

#include "Img.h"

#include <QAbstractTableModel>
#include <QWidget>

#include <functional>
#include <string>

class QLabel;
class QLineEdit;
class QMenu;
class QSortFilterProxyModel;
class QTreeView;

namespace strandel {

class TApp;
struct TConversion;
struct TRepair;

class TArchiveModel : public QAbstractTableModel {
public:
    explicit TArchiveModel(QObject* parent = nullptr)
        : QAbstractTableModel(parent)
    {
    }
    void SetArchive(const TImgArchive* archive);
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;

private:
    const TImgArchive* archive_ = nullptr;
};

class TArchiveWindow : public QWidget {
    Q_OBJECT
public:
    // app: the main window's, whose document may be one of the entries.
    explicit TArchiveWindow(TApp& app, QWidget* parent = nullptr);
    // Reads the archive's directory and lists it; false, with the reason said, when it cannot be read.
    bool Open(const std::string& path, std::string& why);
    // Reads the directory again (after a write, or when the window comes back to the front).
    void Reload();
    const TImgArchive& Archive() const { return archive_; }
    // The entries selected, by their index in the directory.
    std::vector<size_t> SelectedEntries() const;

    QLineEdit* Filter = nullptr;
    QTreeView* List = nullptr;
    QLabel* Status = nullptr;
    QMenu* Popup = nullptr;

    // The popup's commands, also for the tests (each reports a failure in a message box).
    void OpenSelected();
    void ExtractSelected();
    void AddFiles();
    void ReplaceSelected();
    void DeleteSelected();
    void RenameSelected();
    void Rebuild();
    // Every entry of the conversion's extension converted, or every model, dictionary and animation
    // repaired, each written back into the archive (the main window's document is closed first).
    void ConvertEntries(const TConversion& conversion);
    void RepairEntries(const TRepair& repair);

signals:
    // Open "ARCHIVE:ENTRY" as the document.
    void openEntry(const std::string& name);

protected:
    void changeEvent(QEvent* e) override;

private:
    // Runs a write, then lists the archive again; a failure is said in a message box.
    void Write(const std::function<void()>& write);
    // Before entries are replaced, renamed or deleted: when the main window has one of them open with
    // unsaved changes, whether the user goes on (the changes stay in the window).
    bool ConfirmChangeOf(const std::vector<std::string>& names);
    // The size and modification time of the archive's files when it was read.
    std::string DiskStamp() const;
    TApp& app_;
    std::string stamp_;
    TImgArchive archive_;
    TArchiveModel* model_ = nullptr;
    QSortFilterProxyModel* proxy_ = nullptr;
};

} // namespace strandel
