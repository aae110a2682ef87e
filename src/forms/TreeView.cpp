#include "TreeView.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <unordered_map>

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

// What assistive tools see of the tree: a tree whose children are the rows shown, in order, each named by
// its caption (its hint as the description) and telling whether it is selected, current, and expanded or
// collapsed. A row's interface is made when a tool first asks for it and kept while its section is shown.
class TTreeView::TRowAccessible : public QAccessibleInterface {
public:
    TRowAccessible(TTreeView* view, const QModelIndex& index)
        : view_(view)
        , index_(index)
    {
    }
    const QPersistentModelIndex& Index() const { return index_; }
    bool isValid() const override
    {
        return view_ && index_.isValid() && view_->rows_ && view_->rows_->RowOf(view_->NodeOf(index_)) != TVisibleRows::None;
    }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return view_ ? view_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return view_ ? QAccessible::queryAccessibleInterface(view_) : nullptr; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override
    {
        if (!isValid()) return {};
        if (t == QAccessible::Name) return index_.data(Qt::DisplayRole).toString();
        if (t == QAccessible::Description) return index_.data(Qt::ToolTipRole).toString();
        return {};
    }
    void setText(QAccessible::Text, const QString&) override { }
    QRect rect() const override
    {
        if (!isValid()) return {};
        const QRect r = view_->visualRect(index_);
        return QRect(view_->viewport()->mapToGlobal(r.topLeft()), r.size());
    }
    QAccessible::Role role() const override { return QAccessible::TreeItem; }
    QAccessible::State state() const override
    {
        QAccessible::State st;
        if (!isValid()) {
            st.invalid = true;
            return st;
        }
        const TSecNode* n = view_->NodeOf(index_);
        st.selectable = true;
        st.focusable = true;
        st.selected = view_->selectionModel() && view_->selectionModel()->isSelected(index_);
        st.focused = view_->hasFocus() && view_->currentIndex() == index_;
        st.active = st.focused;
        if (n->HasChildren()) {
            st.expandable = true;
            st.expanded = view_->rows_->Expanded(n);
            st.collapsed = !st.expanded;
        }
        const QRect r = view_->visualRect(index_);
        st.offscreen = st.invisible = !view_->viewport()->rect().intersects(r);
        return st;
    }

private:
    QPointer<TTreeView> view_;
    QPersistentModelIndex index_;
};

class TTreeView::TAccessible : public QAccessibleWidget {
public:
    explicit TAccessible(TTreeView* view)
        : QAccessibleWidget(view, QAccessible::Tree)
    {
    }
    ~TAccessible() override
    {
        for (const auto& [node, id] : rows_) QAccessible::deleteAccessibleInterface(id);
    }
    TTreeView* View() const { return static_cast<TTreeView*>(widget()); }
    int childCount() const override { return View()->rows_ ? int(View()->rows_->Count()) : 0; }
    QAccessibleInterface* child(int i) const override
    {
        const TTreeView* v = View();
        if (!v->rows_ || i < 0) return nullptr;
        const TSecNode* n = v->rows_->NodeAt(size_t(i));
        if (!n) return nullptr;
        if (const auto it = rows_.find(n); it != rows_.end()) {
            auto* row = static_cast<TRowAccessible*>(QAccessible::accessibleInterface(it->second));
            if (row && v->NodeOf(row->Index()) == n) return row;
            if (row) QAccessible::deleteAccessibleInterface(it->second);
            rows_.erase(it);
        }
        auto* row = new TRowAccessible(const_cast<TTreeView*>(v), v->IndexOf(n));
        rows_.emplace(n, QAccessible::registerAccessibleInterface(row));
        return row;
    }
    int indexOfChild(const QAccessibleInterface* c) const override
    {
        const auto* row = dynamic_cast<const TRowAccessible*>(c);
        if (!row || !row->isValid()) return -1;
        return int(View()->rows_->RowOf(View()->NodeOf(row->Index())));
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        const TTreeView* v = View();
        const QPoint at = v->viewport()->mapFromGlobal(QPoint(x, y));
        if (!v->viewport()->rect().contains(at)) return nullptr;
        const TSecNode* n = v->NodeOf(v->RowAt(at));
        return n ? child(int(v->rows_->RowOf(n))) : nullptr;
    }

private:
    mutable std::unordered_map<const TSecNode*, QAccessible::Id> rows_;
};

namespace {
QAccessibleInterface* TreeAccessible(const QString& className, QObject* object)
{
    if (className == QLatin1String(TTreeView::staticMetaObject.className()) && object && object->isWidgetType())
        return TTreeView::MakeAccessible(static_cast<TTreeView*>(object));
    return nullptr;
}
} // namespace

QAccessibleInterface* TTreeView::MakeAccessible(TTreeView* view) { return new TAccessible(view); }

void TTreeView::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QAbstractItemView::currentChanged(current, previous);
    if (QAccessible::isActive() && current.isValid() && hasFocus() && rows_) {
        const size_t row = rows_->RowOf(NodeOf(current));
        if (row != TVisibleRows::None) {
            QAccessibleEvent event(this, QAccessible::Focus);
            event.setChild(int(row));
            QAccessible::updateAccessibility(&event);
        }
    }
}

TTreeView::TTreeView(QWidget* parent)
    : QAbstractItemView(parent)
{
    static const bool factory = [] {
        QAccessible::installFactory(TreeAccessible);
        return true;
    }();
    (void)factory;
    widen_ = new QTimer(this);
    widen_->setSingleShot(true);
    widen_->setInterval(0);
    connect(widen_, &QTimer::timeout, this, [this] { Widen(); });
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { WidenLater(); });
    viewport()->setAttribute(Qt::WA_Hover);
}

TTreeView::~TTreeView() = default;

void TTreeView::setModel(QAbstractItemModel* model)
{
    if (tree_) disconnect(tree_, nullptr, this, nullptr);
    tree_ = qobject_cast<TSecTreeModel*>(model);
    rows_.reset();
    if (tree_) {
        rows_ = std::make_unique<TVisibleRows>(tree_->Tree());
        rows_->Reset(tree_->Following());
    }
    QAbstractItemView::setModel(model);
    if (!tree_) return;
    connect(tree_, &QAbstractItemModel::rowsRemoved, this, [this](const QModelIndex& parent, int start, int end) {
        rows_->Removed(NodeOf(parent), uint32_t(start), uint32_t(end - start + 1));
        RowsChanged();
    });
    connect(tree_, &QAbstractItemModel::rowsAboutToBeMoved, this, [this](const QModelIndex& from, int start) {
        moving_ = tree_->NodeOf(tree_->index(start, 0, from));
        if (moving_) rows_->AboutToMove(moving_);
    });
    connect(tree_, &QAbstractItemModel::rowsMoved, this, [this] {
        if (moving_) rows_->Moved(moving_);
        moving_ = nullptr;
        RowsChanged();
    });
    // From the announcement on, the sections the counts name may go: nothing is shown until the reset.
    connect(tree_, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        rows_->Reset(false);
        hover_ = nullptr;
    });
    connect(tree_, &TSecTreeModel::allChanged, this, [this] {
        viewport()->update();
        WidenLater();
    });
}

void TTreeView::reset()
{
    if (rows_) rows_->Reset(tree_->Following());
    hover_ = nullptr;
    moving_ = nullptr;
    rowHeight_ = 0;
    QAbstractItemView::reset();
    // A new document starts with a column as wide as the viewport.
    columnWidth_ = viewport()->width();
    RowsChanged();
}

int TTreeView::RowHeight() const
{
    if (rowHeight_ > 0) return rowHeight_;
    // Every row is as high as the first (the rows differ only in their captions' text); until there is
    // one, as high as a row of a caption with a picture would be.
    QStyleOptionViewItem opt;
    initViewItemOption(&opt);
    if (rows_ && rows_->Count() > 0) {
        const QModelIndex first = IndexOf(rows_->NodeAt(0));
        rowHeight_ = std::max(1, itemDelegate()->sizeHint(opt, first).height());
        return rowHeight_;
    }
    return std::max(opt.decorationSize.height(), opt.fontMetrics.height()) + 2;
}

void TTreeView::setIndentation(int pixels)
{
    indent_ = pixels;
    RowsChanged();
}

int TTreeView::TopRow() const { return verticalScrollBar()->value(); }

int TTreeView::RowsOnScreen() const { return std::max(1, viewport()->height() / RowHeight()); }

int TTreeView::horizontalOffset() const { return horizontalScrollBar()->value(); }

int TTreeView::verticalOffset() const { return TopRow() * RowHeight(); }

QRect TTreeView::visualRect(const QModelIndex& index) const
{
    const TSecNode* n = NodeOf(index);
    const size_t row = rows_ && n ? rows_->RowOf(n) : TVisibleRows::None;
    if (row == TVisibleRows::None) return {};
    const int x = n->Level() * indent_;
    const int h = RowHeight();
    return QRect(x - horizontalOffset(), (int(row) - TopRow()) * h, columnWidth_ - x, h);
}

QModelIndex TTreeView::RowAt(QPoint pos) const
{
    if (!rows_ || pos.y() < 0) return {};
    const int64_t row = int64_t(TopRow()) + pos.y() / RowHeight();
    return IndexOf(rows_->NodeAt(size_t(row)));
}

QModelIndex TTreeView::indexAt(const QPoint& point) const
{
    const int x = point.x() + horizontalOffset();
    if (x < 0 || x >= columnWidth_) return {};
    return RowAt(point);
}

TSecNode* TTreeView::ButtonAt(QPoint pos) const
{
    TSecNode* n = NodeOf(RowAt(pos));
    if (!n || !n->Parent() || !n->HasChildren()) return nullptr;
    const int right = n->Level() * indent_ - horizontalOffset();
    QStyleOption opt;
    opt.initFrom(this);
    const int h = RowHeight();
    opt.rect = QRect(right - indent_, (pos.y() / h) * h, indent_, h);
    const QRect r = style()->subElementRect(QStyle::SE_TreeViewDisclosureItem, &opt, this);
    return r.contains(pos) ? n : nullptr;
}

void TTreeView::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    TSecNode* n = NodeOf(index);
    if (!n || !rows_) return;
    // The collapsed ancestors open first, as in a QTreeView.
    if (state() == NoState)
        for (TSecNode* p = n->Parent(); p; p = p->Parent())
            if (!rows_->Expanded(p)) {
                rows_->SetExpanded(p, true);
                emit expanded(IndexOf(p));
            }
    RowsChanged();
    const size_t row = rows_->RowOf(n);
    if (row == TVisibleRows::None) return;
    const int fit = RowsOnScreen();
    const int top = TopRow();
    int want = top;
    switch (hint) {
    case PositionAtTop: want = int(row); break;
    case PositionAtBottom: want = int(row) - fit + 1; break;
    case PositionAtCenter: want = int(row) - fit / 2; break;
    case EnsureVisible:
        if (int(row) < top) want = int(row);
        else if (int(row) >= top + fit) want = int(row) - fit + 1;
        break;
    }
    verticalScrollBar()->setValue(std::max(0, want));
    // Sideways as a QTreeView scrolls its one column: to its start, or its middle when centring.
    const int width = viewport()->width();
    if (hint == PositionAtCenter) horizontalScrollBar()->setValue(-(width - columnWidth_) / 2);
    else horizontalScrollBar()->setValue(0);
}

bool TTreeView::isExpanded(const QModelIndex& index) const
{
    const TSecNode* n = NodeOf(index);
    return n && rows_ && rows_->Expanded(n);
}

void TTreeView::setExpanded(const QModelIndex& index, bool expand)
{
    TSecNode* n = NodeOf(index);
    if (!n || !rows_ || rows_->Expanded(n) == expand || (expand && !n->HasChildren())) return;
    rows_->SetExpanded(n, expand);
    RowsChanged();
    if (expand) emit expanded(index);
    else emit collapsed(index);
}

void TTreeView::SetBranchExpanded(const QModelIndex& index, bool expand)
{
    TSecNode* n = NodeOf(index);
    if (!n || !rows_) return;
    rows_->SetBranchExpanded(n, expand);
    RowsChanged();
}

void TTreeView::expandAll()
{
    if (!rows_) return;
    rows_->SetBranchExpanded(nullptr, true);
    RowsChanged();
}

void TTreeView::collapseAll()
{
    if (!rows_) return;
    rows_->SetBranchExpanded(nullptr, false);
    RowsChanged();
}

void TTreeView::Toggle(TSecNode* node)
{
    if (node) setExpanded(IndexOf(node), !rows_->Expanded(node));
}

void TTreeView::RowsChanged()
{
    updateGeometries();
    viewport()->update();
    WidenLater();
}

void TTreeView::WidenLater()
{
    if (!widen_->isActive()) widen_->start();
}

int TTreeView::CaptionsWidth() const
{
    if (!rows_ || rows_->Count() == 0) return 0;
    QStyleOptionViewItem opt;
    initViewItemOption(&opt);
    int widest = 0;
    const int rows = RowsOnScreen() + 1;
    TSecNode* n = rows_->NodeAt(size_t(TopRow()));
    for (int i = 0; n && i < rows; ++i, n = rows_->Below(n))
        widest = std::max(widest, n->Level() * indent_ + itemDelegate()->sizeHint(opt, IndexOf(n)).width());
    return widest;
}

void TTreeView::Widen()
{
    // The column never narrows while the document is shown, so that it does not jump as rows scroll by.
    const int w = std::max(CaptionsWidth(), viewport()->width());
    if (w > columnWidth_ || !rows_ || rows_->Count() == 0) {
        columnWidth_ = w;
        updateGeometries();
        viewport()->update();
    }
}

void TTreeView::updateGeometries()
{
    const int count = rows_ ? int(rows_->Count()) : 0;
    const int fit = RowsOnScreen();
    QScrollBar* v = verticalScrollBar();
    v->setSingleStep(1);
    v->setPageStep(fit);
    v->setRange(0, std::max(0, count - fit));
    QScrollBar* h = horizontalScrollBar();
    const int width = viewport()->width();
    h->setSingleStep(std::max(width / 2, 2));
    h->setPageStep(width);
    h->setRange(0, std::max(0, columnWidth_ - width));
    QAbstractItemView::updateGeometries();
}

void TTreeView::scrollContentsBy(int dx, int dy)
{
    // dy counts rows.
    const int h = RowHeight();
    if (std::abs(dy) > RowsOnScreen()) {
        viewport()->update();
        return;
    }
    scrollDirtyRegion(dx, dy * h);
    viewport()->scroll(dx, dy * h);
}

void TTreeView::resizeEvent(QResizeEvent* e)
{
    QAbstractItemView::resizeEvent(e);
    WidenLater();
}

void TTreeView::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::FontChange || e->type() == QEvent::StyleChange) {
        rowHeight_ = 0;
        RowsChanged();
    }
    QAbstractItemView::changeEvent(e);
}

void TTreeView::rowsInserted(const QModelIndex& parent, int start, int end)
{
    if (rows_) rows_->Inserted(NodeOf(parent), uint32_t(start), uint32_t(end - start + 1));
    QAbstractItemView::rowsInserted(parent, start, end);
    RowsChanged();
}

void TTreeView::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end)
{
    // The view moves the current index off the rows going first, with the counts still those of the
    // tree as it is.
    QAbstractItemView::rowsAboutToBeRemoved(parent, start, end);
    if (rows_) rows_->AboutToRemove(NodeOf(parent), uint32_t(start), uint32_t(end - start + 1));
    // The sections under the pointer and a drag's target may be among those going: found again when the
    // pointer moves.
    hover_ = nullptr;
    target_ = nullptr;
    area_ = TDropArea::Elsewhere;
}

void TTreeView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles)
{
    QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
    WidenLater();
}

void TTreeView::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command)
{
    const QModelIndex i = indexAt(rect.topLeft());
    if (i.isValid()) selectionModel()->select(i, command);
    else if (command & QItemSelectionModel::Clear) selectionModel()->clear();
}

QRegion TTreeView::visualRegionForSelection(const QItemSelection& selection) const
{
    QRegion region;
    for (const QModelIndex& i : selection.indexes()) region += visualRect(i);
    return region;
}

QModelIndex TTreeView::moveCursor(CursorAction action, Qt::KeyboardModifiers)
{
    if (!rows_ || rows_->Count() == 0) return {};
    const QModelIndex current = currentIndex();
    TSecNode* n = NodeOf(current);
    const size_t row = n ? rows_->RowOf(n) : TVisibleRows::None;
    // Without a current row every move goes to the first.
    if (row == TVisibleRows::None) return IndexOf(rows_->NodeAt(0));
    const size_t last = rows_->Count() - 1;
    const size_t page = size_t(std::max(1, viewport()->height() / RowHeight()));
    const bool intoChildren = style()->styleHint(QStyle::SH_ItemView_ArrowKeysNavigateIntoChildren, nullptr, this);
    QScrollBar* h = horizontalScrollBar();
    switch (action) {
    case MoveUp:
    case MovePrevious: return row > 0 ? IndexOf(rows_->Above(n)) : current;
    case MoveDown:
    case MoveNext: return row < last ? IndexOf(rows_->Below(n)) : current;
    case MovePageUp: return IndexOf(rows_->NodeAt(row > page ? row - page : 0));
    case MovePageDown: return IndexOf(rows_->NodeAt(std::min(last, row + page)));
    case MoveHome: return IndexOf(rows_->NodeAt(0));
    case MoveEnd: return IndexOf(rows_->NodeAt(last));
    case MoveLeft:
        // An expanded node collapses; otherwise the cursor goes to the parent (as the style says), or the
        // view scrolls left.
        if (rows_->Expanded(n) && n->HasChildren()) {
            setExpanded(current, false);
            return current;
        }
        if (intoChildren && n->Parent()) return IndexOf(n->Parent());
        if (h->value() > h->minimum()) h->setValue(h->value() - h->singleStep());
        return current;
    case MoveRight:
        if (rows_->Expanded(n) && n->HasChildren() && intoChildren) return IndexOf(n->Child(0));
        if (!rows_->Expanded(n) && n->HasChildren()) {
            setExpanded(current, true);
            return current;
        }
        if (h->value() < h->maximum()) h->setValue(h->value() + h->singleStep());
        return current;
    }
    return current;
}

void TTreeView::keyboardSearch(const QString& search)
{
    // Typing a caption's beginning goes to the next row shown that starts so (from the row after the
    // current one, round to the top); keys typed in quick succession make one text, and one key typed
    // again and again steps through the rows it starts.
    if (!rows_ || rows_->Count() == 0) return;
    const bool goOn = typedAt_.isValid() && typedAt_.elapsed() <= QApplication::keyboardInputInterval() && !search.isEmpty();
    typedAt_.start();
    typed_ = goOn ? typed_ + search : search;
    const bool sameKey = typed_.size() > 1 && typed_.count(typed_.back()) == typed_.size();
    const QString text = sameKey ? QString(typed_.front()) : typed_;
    TSecNode* start = NodeOf(currentIndex());
    if (!start || rows_->RowOf(start) == TVisibleRows::None) start = rows_->NodeAt(0);
    else if (!goOn || sameKey) start = rows_->Below(start) ? rows_->Below(start) : rows_->NodeAt(0);
    TSecNode* n = start;
    do {
        if (IndexOf(n).data(Qt::DisplayRole).toString().startsWith(text, Qt::CaseInsensitive)) {
            setCurrentIndex(IndexOf(n));
            return;
        }
        n = rows_->Below(n);
        if (!n) n = rows_->NodeAt(0);
    } while (n != start);
}

void TTreeView::PaintRow(QPainter& p, const QStyleOptionViewItem& base, TSecNode* n, int y)
{
    const int h = RowHeight();
    const int level = n->Level();
    const int x = level * indent_ - horizontalOffset();
    const QModelIndex index = IndexOf(n);
    const bool selected = selectionModel() && selectionModel()->isSelected(index);
    // The expand button and the branch lines left of the caption, the innermost first (a top-level node
    // has no cell of its own).
    QStyle::State extra = QStyle::State_None;
    if (isEnabled()) extra |= QStyle::State_Enabled;
    if (hasFocus()) extra |= QStyle::State_HasFocus;
    if (window()->isActiveWindow()) extra |= QStyle::State_Active;
    const QPalette::ColorGroup group = !isEnabled() ? QPalette::Disabled : isActiveWindow() ? QPalette::Active : QPalette::Inactive;
    if (level > 0) {
        QStyleOptionViewItem opt = base;
        if (selected && style()->styleHint(QStyle::SH_ItemView_ShowDecorationSelected, &opt, this))
            p.fillRect(QRect(-horizontalOffset(), y, level * indent_, h), opt.palette.brush(group, QPalette::Highlight));
        const TSecNode* cell = n;
        for (int l = level; l >= 1; --l, cell = cell->Parent()) {
            opt.rect = QRect(l * indent_ - indent_ - horizontalOffset(), y, indent_, h);
            const bool more = cell->Row() + 1 < cell->Parent()->ChildCount();
            opt.state = extra | (more ? QStyle::State_Sibling : QStyle::State_None);
            if (cell == n) {
                opt.state |= QStyle::State_Item;
                if (n->HasChildren()) opt.state |= QStyle::State_Children;
                if (rows_->Expanded(n)) opt.state |= QStyle::State_Open;
            }
            opt.state.setFlag(QStyle::State_MouseOver, n == hover_);
            style()->drawPrimitive(QStyle::PE_IndicatorBranch, &opt, &p, this);
        }
    }
    QStyleOptionViewItem opt = base;
    opt.rect = QRect(x, y, columnWidth_ - level * indent_, h);
    if (selected) opt.state |= QStyle::State_Selected;
    if ((hasFocus() || viewport()->hasFocus()) && index == currentIndex()) opt.state |= QStyle::State_HasFocus;
    opt.state.setFlag(QStyle::State_MouseOver, n == hover_);
    opt.viewItemPosition = QStyleOptionViewItem::OnlyOne;
    itemDelegate()->paint(&p, opt, index);
}

void TTreeView::paintEvent(QPaintEvent* e)
{
    QPainter p(viewport());
    if (rows_ && rows_->Count() > 0) {
        QStyleOptionViewItem base;
        initViewItemOption(&base);
        if (isActiveWindow()) base.state |= QStyle::State_Active;
        const int h = RowHeight();
        const QRect area = e->rect();
        const int first = TopRow() + std::max(0, area.top()) / h;
        const int rows = area.height() / h + 2;
        TSecNode* n = rows_->NodeAt(size_t(first));
        for (int i = 0; n && i < rows; ++i, n = rows_->Below(n)) PaintRow(p, base, n, (first - TopRow() + i) * h);
    }
    if (!dragging_ || !accepted_ || area_ == TDropArea::Elsewhere) return;
    // Where the node would go: a frame round the new parent, or a line where it would be put in.
    QPen pen(QColor(0, 90, 200));
    pen.setWidth(2);
    p.setPen(pen);
    if (area_ == TDropArea::OnNode && target_) {
        QRect r = visualRect(IndexOf(target_));
        p.drawRect(r.adjusted(1, 1, -1, -1));
    } else if (area_ == TDropArea::BeforeNode && target_) {
        QRect r = visualRect(IndexOf(target_));
        p.drawLine(r.left(), r.top() + 1, viewport()->width(), r.top() + 1);
    } else if (area_ == TDropArea::AfterAll) {
        int y = 1;
        if (const TSecNode* last = rows_ ? rows_->Last() : nullptr) y = visualRect(IndexOf(last)).bottom() + 1;
        p.drawLine(0, y, viewport()->width(), y);
    }
}

bool TTreeView::viewportEvent(QEvent* e)
{
    // The row under the pointer is drawn as hovered, as the style wants it.
    switch (e->type()) {
    case QEvent::HoverEnter:
    case QEvent::HoverMove: {
        const TSecNode* n = NodeOf(RowAt(static_cast<QHoverEvent*>(e)->position().toPoint()));
        if (n != hover_) {
            hover_ = n;
            viewport()->update();
        }
        break;
    }
    case QEvent::HoverLeave:
    case QEvent::Leave:
        if (hover_) {
            hover_ = nullptr;
            viewport()->update();
        }
        break;
    default: break;
    }
    return QAbstractItemView::viewportEvent(e);
}

TDropArea TTreeView::DropAreaAt(QPoint pos, TSecNode*& target) const
{
    target = nullptr;
    if (!viewport()->rect().contains(pos)) return TDropArea::Elsewhere;
    // The row counts from its caption to the right edge; left of the caption lies its indentation.
    const QModelIndex i = RowAt(pos);
    if (!i.isValid()) return TDropArea::AfterAll;
    target = NodeOf(i);
    if (pos.x() >= visualRect(i).left()) return TDropArea::OnNode;
    if (ButtonAt(pos)) {
        target = nullptr;
        return TDropArea::Elsewhere;
    }
    return TDropArea::BeforeNode;
}

void TTreeView::mousePressEvent(QMouseEvent* e)
{
    // A press on an expand button toggles its node (when the style expands on a press), and nothing else.
    const QPoint pos = e->position().toPoint();
    if (TSecNode* n = ButtonAt(pos)) {
        pressedIndex_ = QModelIndex();
        if (style()->styleHint(QStyle::SH_ListViewExpand_SelectMouseType, nullptr, this) == QEvent::MouseButtonPress
            && state() == NoState)
            Toggle(n);
        return;
    }
    pressedIndex_ = indexAt(pos);
    QAbstractItemView::mousePressEvent(e);
}

void TTreeView::mouseReleaseEvent(QMouseEvent* e)
{
    if (pressed_ && e->button() == Qt::LeftButton) {
        const bool dropped = dragging_;
        EndDrag(e->position().toPoint(), true);
        if (dropped) return;
    }
    const QPoint pos = e->position().toPoint();
    if (TSecNode* n = ButtonAt(pos)) {
        if (state() == DragSelectingState || state() == DraggingState) setState(NoState);
        if (style()->styleHint(QStyle::SH_ListViewExpand_SelectMouseType, nullptr, this) == QEvent::MouseButtonRelease
            && state() == NoState)
            Toggle(n);
        return;
    }
    QAbstractItemView::mouseReleaseEvent(e);
}

void TTreeView::mouseDoubleClickEvent(QMouseEvent* e)
{
    // As in a QTreeView: a double click on an expand button is a second press of it; on a row it is a
    // press unless that row was pressed just before, else it tells doubleClicked and activated and
    // toggles the row's node.
    const QPoint pos = e->position().toPoint();
    if (state() != NoState || !viewport()->rect().contains(pos) || ButtonAt(pos)) return;
    if (!RowAt(pos).isValid()) return;
    const QPersistentModelIndex index = indexAt(pos);
    if (pressedIndex_ != index) {
        mousePressEvent(e);
        return;
    }
    emit doubleClicked(index);
    if (!index.isValid() || state() != NoState) return;
    if (!style()->styleHint(QStyle::SH_ItemView_ActivateItemOnSingleClick, nullptr, this)) emit activated(index);
    if (TSecNode* n = NodeOf(index); n && n->HasChildren()) Toggle(n);
}

void TTreeView::mouseMoveEvent(QMouseEvent* e)
{
    if (!pressed_) {
        QAbstractItemView::mouseMoveEvent(e);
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
        if (!NodeOf(currentIndex())) return;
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

void TTreeView::keyPressEvent(QKeyEvent* e)
{
    if (dragging_ && e->key() == Qt::Key_Escape) {
        EndDrag({}, false);
        e->accept();
        return;
    }
    const QModelIndex current = currentIndex();
    if (current.isValid()) {
        // * expands the current node's whole branch; + and - the node alone (and go on to the view's own
        // handling, as in a QTreeView).
        switch (e->key()) {
        case Qt::Key_Asterisk:
            SetBranchExpanded(current, true);
            e->accept();
            return;
        case Qt::Key_Plus: expand(current); break;
        case Qt::Key_Minus: collapse(current); break;
        default: break;
        }
    }
    QAbstractItemView::keyPressEvent(e);
}

} // namespace strandel
