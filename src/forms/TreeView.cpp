#include "TreeView.h"

#include <QApplication>
#include <QHeaderView>
#include <QPainter>
#include <QScrollBar>

namespace strandel {

namespace {
// Background of the selected node by its picture: data, container, empty, bad version.
const QColor SecColors[4] = { QColor(195, 255, 195), QColor(195, 195, 255), QColor(255, 245, 218), QColor(255, 195, 195) };
} // namespace

void TTreeDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // With the coloured selection the tree's own highlight is transparent (see ApplyTreeColors): the
    // selected caption sits on the colour of its picture and keeps the normal text colour, which
    // stays readable on these light colours.
    TSecNode* n = model_.NodeOf(index);
    if (app_.Options.ColorBG && n && (option.state & QStyle::State_Selected)) {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        QRect r = tree_->style()->subElementRect(QStyle::SE_ItemViewItemText, &opt, tree_);
        p->fillRect(r.adjusted(-2, 0, 0, 0), SecColors[n->ImageIndex() % 4]);
    }
    QStyledItemDelegate::paint(p, option, index);
}

TDropArea TTreeView::DropAreaAt(QPoint pos, TSecNode*& target) const
{
    target = nullptr;
    if (!viewport()->rect().contains(pos)) return TDropArea::Elsewhere;
    // The row counts from its caption to the right edge; left of the caption lies its indentation.
    const int lastX = std::max(0, header()->length() - 1);
    const QModelIndex i = indexAt(QPoint(std::min(pos.x(), lastX), pos.y()));
    if (!i.isValid()) return TDropArea::AfterAll;
    target = static_cast<const TSecTreeModel*>(model())->NodeOf(i);
    if (pos.x() >= visualRect(i).left()) return TDropArea::OnNode;
    if (target && target->HasChildren() && OnButton(i, pos)) {
        target = nullptr;
        return TDropArea::Elsewhere;
    }
    return TDropArea::BeforeNode;
}

void TTreeView::mouseMoveEvent(QMouseEvent* e)
{
    if (!pressed_) {
        QTreeView::mouseMoveEvent(e);
        return;
    }
    // While the button is held after a press on a node, the view's own drag-selection stays out: the
    // selection is the dragged node.
    if (!(e->buttons() & Qt::LeftButton)) {
        EndDrag({}, false);
        return;
    }
    const QPoint pos = e->position().toPoint();
    if (!dragging_) {
        if ((pos - pressAt_).manhattanLength() < QApplication::startDragDistance()) return;
        if (!static_cast<const TSecTreeModel*>(model())->NodeOf(currentIndex())) return;
        dragging_ = true;
    }
    // Near the top or bottom edge the view scrolls a row at a time.
    const int edge = 12;
    if (pos.y() < edge) verticalScrollBar()->setValue(verticalScrollBar()->value() - 1);
    else if (pos.y() > viewport()->height() - edge) verticalScrollBar()->setValue(verticalScrollBar()->value() + 1);
    area_ = DropAreaAt(pos, target_);
    accepted_ = !DragOver || DragOver(area_, target_);
    viewport()->setCursor(accepted_ ? Qt::DragMoveCursor : Qt::ForbiddenCursor);
    viewport()->update();
}

void TTreeView::EndDrag(QPoint pos, bool drop)
{
    const bool wasDragging = dragging_;
    pressed_ = dragging_ = false;
    if (!wasDragging) return;
    viewport()->unsetCursor();
    viewport()->update();
    if (!drop) return;
    TSecNode* target = nullptr;
    TDropArea area = DropAreaAt(pos, target);
    if (DragDrop) DragDrop(area, target);
}

void TTreeView::paintEvent(QPaintEvent* e)
{
    QTreeView::paintEvent(e);
    if (!dragging_ || !accepted_ || area_ == TDropArea::Elsewhere) return;
    // Where the node would go: a frame round the new parent, or a line where it would be put in.
    QPainter p(viewport());
    QPen pen(QColor(0, 90, 200));
    pen.setWidth(2);
    p.setPen(pen);
    const auto* m = static_cast<const TSecTreeModel*>(model());
    if (area_ == TDropArea::OnNode && target_) {
        QRect r = visualRect(m->IndexOf(target_));
        p.drawRect(r.adjusted(1, 1, -1, -1));
    } else if (area_ == TDropArea::BeforeNode && target_) {
        QRect r = visualRect(m->IndexOf(target_));
        p.drawLine(r.left(), r.top() + 1, viewport()->width(), r.top() + 1);
    } else if (area_ == TDropArea::AfterAll) {
        int y = 1;
        if (int rows = m->rowCount(); rows > 0) {
            QModelIndex last = m->index(rows - 1, 0);
            while (isExpanded(last) && m->rowCount(last) > 0) last = m->index(m->rowCount(last) - 1, 0, last);
            y = visualRect(last).bottom() + 1;
        }
        p.drawLine(0, y, viewport()->width(), y);
    }
}

bool BigBranch(const TSecNode* node) { return MoreBelow(node, 64); }

} // namespace strandel
