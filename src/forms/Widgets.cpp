/*
 * Recomputes small interface parts from stored source values whenever their room changes. A path
 * label shortens its full text again on each resize, and an anchored panel derives each child's
 * geometry from a design rectangle, which the label-row fitting rewrites through the panel. The
 * flow layout measures its height and places its items with one routine, so the two agree. The
 * value list model reads the shared display record live but reports the row count of its last
 * reload, so a reload has to follow when the record's rows change.
 */
#include "Widgets.h"

#include <algorithm>

#include "Translate.h"

#include <QHeaderView>
#include <QStyle>
#include <QToolButton>
#include <QTreeWidget>
#include <QWidget>

#include "QtUi.h"

#include <QMouseEvent>

namespace strandel {

void ClassicGroupFrames(QWidget* dialog)
{
    // Under a style sheet every widget's font is resolved anew (to the application's): the rule for all
    // widgets keeps the dialog's own.
    const QFont f = dialog->font();
    // pixelSize() is -1 for a font set in points, so the rule uses whichever unit the font was
    // given in.
    const QString size = f.pixelSize() > 0 ? QString("%1px").arg(f.pixelSize()) : QString("%1pt").arg(f.pointSizeF());
    dialog->setStyleSheet("* { font-size: " + size
        + "; }"
          " QGroupBox { border: 1px solid palette(mid); border-radius: 2px; margin-top: 6px; }"
          " QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left; left: 6px; padding: 0 1px; }");
}

void TClickLabel::mousePressEvent(QMouseEvent* e)
{
    pressed_ = e->button() == Qt::LeftButton;
    QLabel::mousePressEvent(e);
}

void TClickLabel::mouseReleaseEvent(QMouseEvent* e)
{
    // Decided before pressed_ is cleared: the left button must go down and come up on the label,
    // so a drag that ends outside it is no click.
    bool fire = pressed_ && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint());
    pressed_ = false;
    QLabel::mouseReleaseEvent(e);
    if (fire) emit clicked();
}

QString MinimizeName(const QString& path, const QFontMetrics& fm, int width)
{
    if (fm.horizontalAdvance(path) <= width) return path;
    QStringList parts = path.split('/');
    if (parts.size() > 2) {
        // Keep "/first" (or the first component) and drop folders after it until it fits.
        QString head = parts[0] + "/" + parts[1];
        // For "/data/maps/city/a.dff" the leading slash makes parts[0] empty and head "/data";
        // drop 3 tries "/data/.../city/a.dff", and drop 4, the last, gives up the head too for
        // ".../a.dff".
        for (int drop = 2; drop < parts.size(); ++drop) {
            QStringList tail = parts.mid(drop);
            QString s = head + "/.../" + tail.join('/');
            if (drop == parts.size() - 1) s = ".../" + tail.join('/');
            if (fm.horizontalAdvance(s) <= width) return s;
        }
    }
    // Even the file name alone is too wide: cut it in the middle, so that its start and its extension
    // stay visible (two long names that differ only at the start still look different).
    return fm.elidedText(parts.last(), Qt::ElideMiddle, width);
}

void TPathLabel::SetPath(const QString& path, bool isPath)
{
    full_ = path;
    isPath_ = isPath;
    Refit();
}

void TPathLabel::resizeEvent(QResizeEvent* e)
{
    QLabel::resizeEvent(e);
    Refit();
}

void TPathLabel::Refit()
{
    setText(isPath_ ? MinimizeName(full_, fontMetrics(), width()) : full_);
}

TAnchorPanel::TAnchorPanel(QSize design, QWidget* parent)
    : QWidget(parent)
    , design_(design)
{
}

void TAnchorPanel::Place(QWidget* w, QRect designRect, unsigned anchors)
{
    // A change of parent hides a widget, so one placed on a panel already on screen has to be
    // shown by the caller.
    w->setParent(this);
    items_.push_back({ w, designRect, anchors });
    Apply(items_.size() - 1);
}

void TAnchorPanel::MoveTo(QWidget* w, QPoint designPos)
{
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i].w == w) {
            items_[i].r.moveTopLeft(designPos);
            Apply(i);
        }
}

void TAnchorPanel::SetDesignRect(QWidget* w, QRect designRect)
{
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i].w == w) {
            items_[i].r = designRect;
            Apply(i);
        }
}

namespace {
int TextWidth(const QLabel* l, const QFont& f)
{
    return QFontMetrics(f).horizontalAdvance(l->text()) + 2;
}
} // namespace

// Both labels must already be placed on the panel, the second anchored to the right only: the
// result goes through SetDesignRect and counts on Apply to shift the second by the extra width.
void FitLabelRow(
    TAnchorPanel& panel, QLabel* first, QRect firstDesign, QLabel* second, QRect secondDesign, const QFont& font)
{
    // The first label keeps the left edge, the second the right; a panel wider than its design gives the
    // row that much more room between them.
    constexpr int Gap = 4;
    constexpr int SmallestPixels = 7;
    const int extra = std::max(0, panel.width() - panel.DesignSize().width());
    const int left = firstDesign.left();
    // QRect's right() is left + width - 1, hence the + 1: a first label at x 8 and a second at x
    // 112, 60 wide, give a row of 164.
    const int row = secondDesign.right() + 1 - left + extra;
    int pixels = QFontInfo(font).pixelSize();
    QFont f = font;
    for (;; --pixels) {
        f.setPixelSize(pixels);
        const int a = TextWidth(first, f), b = TextWidth(second, f);
        QRect r1 = firstDesign, r2 = secondDesign;
        bool fits = true;
        if (a > firstDesign.width() + extra || b > secondDesign.width()) {
            // Share the row as the texts need it (the second's design place is where it stands less the
            // extra room, which its anchor adds back).
            // The second keeps to the right edge when the row has room to spare.
            const int secondLeft = std::max(a + Gap, row - b);
            // With that row of 164, no extra room and texts of 110 and 40, this is max(114, 124) =
            // 124: the second label starts at x 132, 40 wide, and still ends where it was designed
            // to.
            r1.setWidth(a);
            r2.setLeft(left + secondLeft - extra);
            // setLeft moves only the left edge and so changes the width, which therefore has to be
            // set after it.
            r2.setWidth(std::max(0, row - secondLeft));
            fits = a + Gap + b <= row;
        } else if (a > firstDesign.width()) {
            r1.setWidth(a);
        }
        // The smallest size is taken whether it fits or not, which ends the loop.
        if (fits || pixels <= SmallestPixels) {
            first->setFont(f);
            second->setFont(f);
            panel.SetDesignRect(first, r1);
            panel.SetDesignRect(second, r2);
            return;
        }
    }
}

// Starts from the design rectangle, not the current geometry, so repeated resizes do not add up.
// In a panel designed 400 wide and now 500, a child at x 300, 80 wide, moves to x 400 with akRight
// alone, grows to 180 with akLeft as well, and stays put without akRight.
void TAnchorPanel::Apply(size_t i)
{
    const Item& it = items_[i];
    int dw = width() - design_.width();
    int dh = height() - design_.height();
    QRect r = it.r;
    if (it.anchors & akRight) {
        if (it.anchors & akLeft)
            r.setWidth(std::max(0, r.width() + dw));
        else
            r.moveLeft(r.left() + dw);
    }
    if (it.anchors & akBottom) {
        if (it.anchors & akTop)
            r.setHeight(std::max(0, r.height() + dh));
        else
            r.moveTop(r.top() + dh);
    }
    it.w->setGeometry(r);
}

void TAnchorPanel::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    for (size_t i = 0; i < items_.size(); ++i) Apply(i);
    if (Resized) Resized();
}

void SetUpPanelList(QTreeWidget* list, const QStringList& headers)
{
    list->setColumnCount(int(headers.size()));
    list->setHeaderLabels(headers);
    list->setUniformRowHeights(true);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The header would otherwise stretch the last column and take the spare room from column 0.
    list->header()->setStretchLastSection(false);
    list->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int c = 1; c < int(headers.size()); ++c)
        list->header()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
}

QToolButton* NewPanelCloseButton(QWidget* panel, const QString& name, const QString& tip)
{
    auto* close = new QToolButton(panel);
    close->setObjectName(name);
    close->setAutoRaise(true);
    close->setIcon(panel->style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    close->setToolTip(tip);
    return close;
}

int TValueListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : rows_;
}
int TValueListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 2;
}

QVariant TValueListModel::data(const QModelIndex& index, int role) const
{
    // Checked against the live record, which may have shrunk since rows_ was taken.
    if ((role != Qt::DisplayRole && role != Qt::ToolTipRole) || index.row() >= int(display_.vlData.size())) return {};
    const TValueList& rows = display_.vlData;
    // A row whose label does not say what its number means has that as its tooltip.
    if (role == Qt::ToolTipRole) {
        QString hint;
        if (std::string_view own = rows.Hint(size_t(index.row())); !own.empty()) hint = Tr(own);
        // A value that steers the layout says which command changes it.
        else if (const char* lock = rows.Field(size_t(index.row())).Lock)
            hint = Tr(lock);
        const QString more = MoreHint ? MoreHint(size_t(index.row())) : QString();
        if (!more.isEmpty()) hint = hint.isEmpty() ? more : hint + "\n" + more;
        // With no hint at all the tooltip falls through to the cell's own text.
        if (!hint.isEmpty()) return hint;
    }
    std::string_view text = index.column() == 0 ? rows.Key(size_t(index.row())) : rows.Value(size_t(index.row()));
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

QVariant TValueListModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (o == Qt::Horizontal && role == Qt::DisplayRole) return Tr(section == 0 ? "Description" : "Value");
    return {};
}

void TValueListModel::Reload()
{
    // rows_ has to change between the two calls: views drop their indexes and selection at the
    // reset and then ask for the new count.
    beginResetModel();
    rows_ = int(display_.vlData.size());
    endResetModel();
}

TFlowLayout::TFlowLayout(int spacing)
    : gap_(spacing)
{
}

TFlowLayout::~TFlowLayout()
{
    for (QLayoutItem* item : items_) delete item;
}

void TFlowLayout::addItem(QLayoutItem* item) { items_.push_back(item); }

// Hands ownership of the item to the caller. Null past the end is what stops loops that take items
// until none is left.
QLayoutItem* TFlowLayout::takeAt(int i)
{
    if (i < 0 || i >= count()) return nullptr;
    QLayoutItem* item = items_[size_t(i)];
    items_.erase(items_.begin() + i);
    return item;
}

QSize TFlowLayout::sizeHint() const
{
    int w = 0, h = 0, shown = 0;
    for (QLayoutItem* item : items_) {
        if (item->isEmpty()) continue;
        const QSize s = item->sizeHint();
        w += s.width() + (shown++ ? gap_ : 0);
        h = std::max(h, s.height());
    }
    const QMargins m = contentsMargins();
    return QSize(w + m.left() + m.right(), h + m.top() + m.bottom());
}

QSize TFlowLayout::minimumSize() const
{
    QSize size;
    for (QLayoutItem* item : items_)
        if (!item->isEmpty()) size = size.expandedTo(item->sizeHint());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

void TFlowLayout::setGeometry(const QRect& r)
{
    QLayout::setGeometry(r);
    Arrange(r, true);
}

// Three items 40 by 20 with a gap of 2, in a width of 100 without margins, would start at x 0, 42
// and 84; the third would end at 124, so it goes to y 22 and the height is 42.
int TFlowLayout::Arrange(const QRect& r, bool place) const
{
    const QRect area = r.marginsRemoved(contentsMargins());
    int x = area.x(), y = area.y(), row = 0;
    for (QLayoutItem* item : items_) {
        if (item->isEmpty()) continue;
        const QSize s = item->sizeHint();
        // The first item of a row never wraps, so one wider than the area does not leave an empty
        // row above it.
        if (x > area.x() && x + s.width() > area.right() + 1) { // the next row
            x = area.x();
            y += row + gap_;
            row = 0;
        }
        if (place) item->setGeometry(QRect(QPoint(x, y), s));
        x += s.width() + gap_;
        row = std::max(row, s.height());
    }
    const QMargins m = contentsMargins();
    // y already includes the top margin, so only the bottom one is added. The height of r plays no
    // part, which lets heightForWidth pass 0.
    return y + row - r.y() + m.bottom();
}

} // namespace strandel
