// The Qt model of the section tree: a thin view of the core tree (no item objects of its own). Core
// notifications become begin/end insert and remove calls one to one; a batch that changed the shape
// becomes one reset.
#pragma once

#include "App.h"
#include "Check.h"

#include <QAbstractItemModel>
#include <QIcon>
#include <array>
#include <unordered_map>

namespace strandel {

class TSecTreeModel : public QAbstractItemModel, public TSecTreeObserver {
    Q_OBJECT
public:
    explicit TSecTreeModel(TApp& app, QObject* parent = nullptr);
    ~TSecTreeModel() override;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Stops following the document (the model then shows no sections, and the tree's changes are not
    // looked at) and starts again, showing the document as it is by then: while a batch runs over many
    // documents, no view builds any of them.
    void Follow(bool on);
    bool Following() const { return following_; }
    const TSecTree& Tree() const { return app_.Doc.Tree; }

    TSecNode* NodeOf(const QModelIndex& index) const;
    QModelIndex IndexOf(const TSecNode* node) const;
    const QIcon& Icon(int index) const { return icons_[size_t(index) % 8]; }

    // A section with findings of the last check: its caption takes the colour of the worst of them
    // (errors and warnings; notes leave it as it is) and its hint lists them.
    struct TMark {
        TSeverity Worst = TSeverity::Note;
        QString Hint;
    };
    // Marks in place of the ones before; the view repaints to show them. A mark is found by its
    // section: one whose section is gone is never looked at again.
    void SetMarks(std::unordered_map<const TSecNode*, TMark> marks) { marks_ = std::move(marks); }
    const TMark* MarkOf(const TSecNode* node) const;

    // TSecTreeObserver
    void BeginInsert(TSecNode* parent, uint32_t row, uint32_t count) override;
    void EndInsert() override;
    void BeginRemove(TSecNode* parent, uint32_t row, uint32_t count) override;
    void EndRemove() override;
    void BeginMove(TSecNode* oldParent, uint32_t oldRow, TSecNode* newParent, uint32_t newRow) override;
    void EndMove() override;
    void BeginReset() override;
    void EndReset() override;
    void NodeChanged(TSecNode* node) override;
    void AllChanged() override;
    void SelectionChanged(TSecNode* node) override;
    void Expand(TSecNode* node, bool expand, bool recursive) override;
    void MakeVisible(TSecNode* node) override;

signals:
    void allChanged();
    void selectionChanged(strandel::TSecNode* node);
    void expandRequested(strandel::TSecNode* node, bool expand, bool recursive);
    void makeVisibleRequested(strandel::TSecNode* node);

private:
    TApp& app_;
    TSecNode* shownSelected_ = nullptr;
    bool following_ = true;
    std::array<QIcon, 8> icons_;
    std::unordered_map<const TSecNode*, TMark> marks_;
};

// The eight pictures of the tree: data, container, empty, bad version, then their selected forms.
std::array<QIcon, 8> MakeSectionIcons();

} // namespace strandel
