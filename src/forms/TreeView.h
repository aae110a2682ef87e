// The section tree's view and the delegate that draws the coloured selection.
#pragma once

#include "App.h"
#include "Edit.h"
#include "SecTreeModel.h"
#include "VisibleRows.h"

#include <QAbstractItemView>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QStyledItemDelegate>
#include <functional>
#include <memory>

class QAccessibleInterface;
class QTimer;

namespace strandel {

class TTreeDelegate : public QStyledItemDelegate {
public:
    TTreeDelegate(TApp& app, TSecTreeModel& model, QObject* parent)
        : QStyledItemDelegate(parent)
        , app_(app)
        , model_(model)
    {
    }
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* tree_ = nullptr;

private:
    TApp& app_;
    TSecTreeModel& model_;
};

// The tree view: the rows of the sections shown, the expanded ones' children below them, drawn and hit
// as a QTreeView draws and hits them (indentation, expand buttons, the delegate's captions; keys, clicks
// and double clicks), over a TSecTreeModel only.
//
// It lays out only what is on screen. Which section stands in which row is kept as counts per section
// (TVisibleRows): an insert, removal or move announced by the model, and expanding or collapsing a
// node, update the counts of the node's ancestors and repaint the rows on screen, where a QTreeView lays
// out every shown row again and keeps a persistent index per expanded node (on a dictionary of 600,000
// sections that was a tenth of a second per edit). Rows scroll a row at a time, as a QTreeView's do; the
// column of captions is as wide as the widest caption seen so far (at least the viewport), measured on
// the rows on screen as they come into view.
class TTreeView : public QAbstractItemView {
    Q_OBJECT
public:
    explicit TTreeView(QWidget* parent = nullptr);
    ~TTreeView() override;
    // The model must be a TSecTreeModel.
    void setModel(QAbstractItemModel* model) override;

    QRect visualRect(const QModelIndex& index) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    // The section in the row at the point, across the column of captions (with its indentation).
    QModelIndex indexAt(const QPoint& point) const override;
    void keyboardSearch(const QString& search) override;
    void reset() override;

    // The section in the row at the point's height, however far right the point is; none below the last.
    QModelIndex RowAt(QPoint pos) const;
    const TVisibleRows& Rows() const { return *rows_; }
    int RowHeight() const;
    int ColumnWidth() const { return columnWidth_; }
    // The width the captions on screen need, with their indentation.
    int CaptionsWidth() const;
    int indentation() const { return indent_; }
    void setIndentation(int pixels);

    // Expanding and collapsing: one node, or a node with everything below it (the whole tree for
    // expandAll and collapseAll). A node without children is never expanded.
    bool isExpanded(const QModelIndex& index) const;
    void setExpanded(const QModelIndex& index, bool expand);
    void expand(const QModelIndex& index) { setExpanded(index, true); }
    void collapse(const QModelIndex& index) { setExpanded(index, false); }
    void SetExpanded(const QModelIndex& index, bool expand) { setExpanded(index, expand); }
    void SetBranchExpanded(const QModelIndex& index, bool expand);
    void expandRecursively(const QModelIndex& index) { SetBranchExpanded(index, true); }
    void expandAll();
    void collapseAll();

    // Moving sections with the mouse. A left press on a node (told by NotePress) and a move past the drag
    // distance with the button held drags the selected node: the pointer shows whether a drop is accepted
    // where it points (DragOver), the view marks the place, and the release drops it (DragDrop). Escape
    // or a lost button ends the drag without a drop.
    std::function<bool(TDropArea, TSecNode*)> DragOver;
    std::function<void(TDropArea, TSecNode*)> DragDrop;
    void NotePress(QPoint pos)
    {
        pressAt_ = pos;
        pressed_ = true;
    }
    bool Dragging() const { return dragging_; }
    // Sorts a point of the viewport into a drop area; target is the node it names (none after all).
    TDropArea DropAreaAt(QPoint pos, TSecNode*& target) const;

    // What assistive tools see of the view (the tree's rows by their captions).
    static QAccessibleInterface* MakeAccessible(TTreeView* view);

signals:
    // A node was expanded or collapsed by itself (not as part of a branch or of the whole tree).
    void expanded(const QModelIndex& index);
    void collapsed(const QModelIndex& index);

protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex&) const override { return false; }
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    void rowsInserted(const QModelIndex& parent, int start, int end) override;
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles) override;
    void paintEvent(QPaintEvent* e) override;
    bool viewportEvent(QEvent* e) override;
    void changeEvent(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    class TAccessible;
    class TRowAccessible;
    TSecTreeModel* tree_ = nullptr;
    std::unique_ptr<TVisibleRows> rows_;
    int indent_ = 20;
    mutable int rowHeight_ = 0; // measured on the first row; 0 until then
    int columnWidth_ = 0;
    QTimer* widen_ = nullptr;
    const TSecNode* moving_ = nullptr; // between a move's two announcements
    const TSecNode* hover_ = nullptr;
    QPersistentModelIndex pressedIndex_; // of the last press, for a double click
    QString typed_;
    QElapsedTimer typedAt_;

    bool pressed_ = false;
    bool dragging_ = false;
    QPoint pressAt_;
    TDropArea area_ = TDropArea::Elsewhere;
    TSecNode* target_ = nullptr;
    bool accepted_ = false;

    TSecNode* NodeOf(const QModelIndex& index) const { return tree_ ? tree_->NodeOf(index) : nullptr; }
    QModelIndex IndexOf(const TSecNode* node) const { return tree_ ? tree_->IndexOf(node) : QModelIndex(); }
    int TopRow() const;
    int RowsOnScreen() const; // whole rows that fit the viewport (at least 1)
    // The number of rows or their heights changed: the scroll bars follow, the rows on screen are painted
    // again and the column widens to new captions.
    void RowsChanged();
    void WidenLater();
    void Widen();
    void EndDrag(QPoint pos, bool drop);
    // The expand button of the row at pos (a top-level node has none); none when pos is elsewhere.
    TSecNode* ButtonAt(QPoint pos) const;
    void Toggle(TSecNode* node);
    void PaintRow(QPainter& p, const QStyleOptionViewItem& base, TSecNode* node, int y);
};

} // namespace strandel
