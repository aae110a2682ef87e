// The section tree's view and the delegate that draws the coloured selection.
#pragma once

#include "App.h"
#include "Edit.h"
#include "SecTreeModel.h"

#include <QMouseEvent>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <functional>
#include <vector>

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
    QTreeView* tree_ = nullptr;

private:
    TApp& app_;
    TSecTreeModel& model_;
};

// Whether more than a few nodes lie below a node.
bool BigBranch(const TSecNode* node);

// The tree view, with the width its visible captions need made available to the window, and expanding
// that stays quick on big branches. QTreeView lays out the rows of a node it expands at once, and puts the
// rows of each child that is expanded itself into the middle of its row list, one child after the other:
// with 100,000s of such children (a big dictionary's root collapsed and expanded again) that takes
// minutes. A big branch is only marked expanded instead, and the whole tree laid out once afterwards.
class TTreeView : public QTreeView {
public:
    int CaptionsWidth() const { return sizeHintForColumn(0); }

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
    // Defers the layout to the event loop: until then expanding or collapsing a node only records it.
    void LayOutLater() { scheduleDelayedItemsLayout(); }

    // Expands or collapses one node.
    void SetExpanded(const QModelIndex& i, bool expand)
    {
        if (expand && ExpandsBigBranch(i)) LayOutLater();
        setExpanded(i, expand);
    }

    // Expands or collapses a node and everything below it.
    void SetBranchExpanded(const QModelIndex& i, bool expand)
    {
        // For the only top-level node that is the whole tree, which expandAll and collapseAll handle in
        // one pass (twice as quick on a big tree).
        if (!i.parent().isValid() && model()->rowCount() == 1) {
            if (expand) expandAll();
            else collapseAll();
            return;
        }
        // Otherwise node by node: with the layout deferred, the view only records the state of each node
        // that has children and lays the tree out once afterwards. (expandRecursively would record every
        // leaf as well: hundreds of thousands of persistent indexes in a big dictionary.)
        const auto& m = *static_cast<const TSecTreeModel*>(model());
        LayOutLater();
        std::vector<const TSecNode*> stack { m.NodeOf(i) };
        while (!stack.empty()) {
            const TSecNode* n = stack.back();
            stack.pop_back();
            if (!n || !n->HasChildren()) continue;
            if (expand) this->expand(m.IndexOf(n));
            else collapse(m.IndexOf(n));
            for (const TSecNode* c : *n)
                if (c->HasChildren()) stack.push_back(c);
        }
    }

protected:
    // The view's own ways of expanding a node (its button, a double click on it, the Right and + keys) go
    // through SetExpanded when they would expand a big branch, the * key through SetBranchExpanded.
    void mousePressEvent(QMouseEvent* e) override
    {
        if (!ToggleBigBranch(e, QEvent::MouseButtonPress)) QTreeView::mousePressEvent(e);
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        if (pressed_ && e->button() == Qt::LeftButton) {
            const bool dropped = dragging_;
            EndDrag(e->position().toPoint(), true);
            if (dropped) return;
        }
        if (!ToggleBigBranch(e, QEvent::MouseButtonRelease)) QTreeView::mouseReleaseEvent(e);
    }
    void mouseMoveEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override
    {
        const QPoint pos = e->position().toPoint();
        const QModelIndex i = indexAt(pos);
        if (state() == NoState && viewport()->rect().contains(pos) && !OnButton(i, pos) && expandsOnDoubleClick()
            && ExpandsBigBranch(i)) {
            emit doubleClicked(i);
            if (!style()->styleHint(QStyle::SH_ItemView_ActivateItemOnSingleClick, nullptr, this)) emit activated(i);
            SetExpanded(i, true);
            return;
        }
        QTreeView::mouseDoubleClickEvent(e);
    }
    void keyPressEvent(QKeyEvent* e) override
    {
        if (dragging_ && e->key() == Qt::Key_Escape) {
            EndDrag({}, false);
            e->accept();
            return;
        }
        if (e->key() == Qt::Key_Asterisk && currentIndex().isValid() && itemsExpandable()) {
            SetBranchExpanded(currentIndex(), true);
            e->accept();
            return;
        }
        const Qt::Key forward = isRightToLeft() ? Qt::Key_Left : Qt::Key_Right;
        const bool expandKey = e->key() == Qt::Key_Plus || (e->key() == forward && !(e->modifiers() & ~Qt::KeypadModifier));
        if (expandKey && ExpandsBigBranch(currentIndex())) {
            SetExpanded(currentIndex(), true);
            e->accept();
            return;
        }
        QTreeView::keyPressEvent(e);
    }

private:
    bool pressed_ = false;
    bool dragging_ = false;
    QPoint pressAt_;
    TDropArea area_ = TDropArea::Elsewhere;
    TSecNode* target_ = nullptr;
    bool accepted_ = false;
    void EndDrag(QPoint pos, bool drop);
    // Whether expanding the node would lay out a big branch.
    bool ExpandsBigBranch(const QModelIndex& i) const
    {
        const TSecNode* n = static_cast<const TSecTreeModel*>(model())->NodeOf(i);
        return n && itemsExpandable() && !isExpanded(i) && n->HasChildren() && BigBranch(n);
    }
    // Whether pos is on the expand button of the node (nodes of the top level have none).
    bool OnButton(const QModelIndex& i, QPoint pos) const
    {
        if (!i.isValid() || (!rootIsDecorated() && !i.parent().isValid())) return false;
        const QRect r = visualRect(i);
        return isRightToLeft() ? pos.x() > r.right() && pos.x() <= r.right() + indentation()
                               : pos.x() < r.left() && pos.x() >= r.left() - indentation();
    }
    // A press or release on the button of a collapsed big branch, when the style expands on that event.
    bool ToggleBigBranch(QMouseEvent* e, QEvent::Type when)
    {
        if (style()->styleHint(QStyle::SH_ListViewExpand_SelectMouseType, nullptr, this) != when) return false;
        const QPoint pos = e->position().toPoint();
        const QModelIndex i = indexAt(pos);
        if (state() != NoState || !OnButton(i, pos) || !ExpandsBigBranch(i)) return false;
        SetExpanded(i, true);
        return true;
    }
};

} // namespace strandel
