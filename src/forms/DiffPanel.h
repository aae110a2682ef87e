// The differences panel under the tree (File > Сравнить с...): the open document compared with another
// file, a row per section added, removed or changed (kind, path, index here and there), under a changed
// one a row per value that differs (here -> there) or per run of bytes. A click on a row selects its
// section; the value list shows the other file's value of a row in its hint. The panel compares again a
// moment after the document changes.
#pragma once

#include "App.h"
#include "Diff.h"

#include <QLabel>
#include <QTreeWidget>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

namespace strandel {

class TDiffPanel : public QWidget {
    Q_OBJECT
public:
    explicit TDiffPanel(QWidget* parent = nullptr);
    ~TDiffPanel() override;

    // Reads the other file and compares the document with it; false, with the reason, when the file
    // cannot be read (the panel keeps what it showed).
    bool Compare(TApp& app, const std::string& otherFile, std::string& why);
    // Compares the document, as it is now, with the same file again.
    void Refresh(TApp& app);
    // Forgets the other file (the panel was closed).
    void Clear();
    const std::string& OtherFile() const { return otherFile_; }
    const std::vector<TSectionDiff>& Diffs() const { return diffs_; }
    // "In OTHER: value" for the value-list row of key of a changed section; empty where the row does not
    // differ.
    QString OtherValueHint(const TSecNode* node, std::string_view key) const;

    QLabel* Title = nullptr;
    QTreeWidget* List = nullptr;

signals:
    // The pre-order index of the section a clicked row names in the document.
    void sectionChosen(size_t index);
    // A clicked row names a section only the other file has.
    void onlyInOther(const QString& what);
    void closed();

private:
    void Show();
    std::unique_ptr<TUi> quiet_;
    std::unique_ptr<TApp> other_;
    std::string otherFile_;
    std::vector<TSectionDiff> diffs_;
};

} // namespace strandel
