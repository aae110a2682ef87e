/*
 * Shows the document's section tree to Qt views without copying it: each index carries its node's
 * address in scrambled form, and rows, parents, captions and pictures are read from the tree on
 * request. As the tree's observer it passes structure changes on through Qt's paired begin and end
 * calls, while selection, expanding and scrolling go out as signals for the window to act on. An
 * index holds an unchecked pointer, so it must not be used once its node is gone. Switching
 * following off makes the model look empty and detaches it from the tree. The end of the file
 * draws the section pictures.
 */
#include "SecTreeModel.h"

#include "QtUi.h"

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace strandel {

namespace {
// Node pointers are turned into ids by an odd multiplier (and back by its inverse modulo 2^64): Qt hashes
// persistent indexes by their id, and raw addresses close together hash badly.
constexpr quintptr Mul = 0x9E3779B97F4A7C15ull;
constexpr quintptr Inverse()
{
    quintptr x = Mul; // Newton's iteration for the inverse modulo 2^64
    // Each round doubles the number of correct low bits. An odd number times itself is 1 modulo 8,
    // so the start has 3 bits right, then 6, 12, 24, 48 and 96: five rounds cover 64 bits and the
    // sixth is spare.
    for (int i = 0; i < 6; ++i) x *= 2 - Mul * x;
    return x;
}
constexpr quintptr MulInv = Inverse();
static_assert(Mul * MulInv == 1);

quintptr IdOf(const TSecNode* n) { return reinterpret_cast<quintptr>(n) * Mul; }
} // namespace

TSecTreeModel::TSecTreeModel(TApp& app, QObject* parent)
    : QAbstractItemModel(parent)
    , app_(app)
    , icons_(MakeSectionIcons())
{
    app_.Doc.Tree.SetObserver(this);
}

TSecTreeModel::~TSecTreeModel()
{
    // With following off, Follow has already detached the model. Otherwise the tree would go on
    // calling a destroyed observer.
    if (following_) app_.Doc.Tree.SetObserver(nullptr);
}

void TSecTreeModel::Follow(bool on)
{
    if (on == following_) return;
    beginResetModel();
    // The flag changes inside the reset because index, rowCount and hasChildren all answer by it:
    // views drop their old indexes and then ask again under the new state.
    following_ = on;
    // Taken afresh from the tree: selection changes and deletions went unseen while following was
    // off, so an older pointer could name a node that is gone.
    shownSelected_ = on ? app_.Doc.Tree.Selected() : nullptr;
    app_.Doc.Tree.SetObserver(on ? this : nullptr);
    endResetModel();
}

TSecNode* TSecTreeModel::NodeOf(const QModelIndex& index) const
{
    // Multiplying by the inverse undoes IdOf. An invalid index stands for the invisible root and
    // gives null, which callers read as the top level.
    return index.isValid() ? reinterpret_cast<TSecNode*>(index.internalId() * MulInv) : nullptr;
}

QModelIndex TSecTreeModel::IndexOf(const TSecNode* node) const
{
    return node ? createIndex(int(node->Row()), 0, IdOf(node)) : QModelIndex();
}

QModelIndex TSecTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    if (row < 0 || column != 0 || !following_) return {};
    if (TSecNode* p = NodeOf(parent)) {
        if (uint32_t(row) >= p->ChildCount()) return {};
        return createIndex(row, 0, IdOf(p->Child(uint32_t(row))));
    }
    if (uint32_t(row) >= app_.Doc.Tree.TopCount()) return {};
    return createIndex(row, 0, IdOf(app_.Doc.Tree.Top(uint32_t(row))));
}

QModelIndex TSecTreeModel::parent(const QModelIndex& child) const
{
    TSecNode* n = NodeOf(child);
    return n ? IndexOf(n->Parent()) : QModelIndex();
}

int TSecTreeModel::rowCount(const QModelIndex& parent) const
{
    // By Qt's convention only column 0 has children. The root's invalid index has column -1 and so
    // passes this test.
    if (parent.column() > 0 || !following_) return 0;
    TSecNode* p = NodeOf(parent);
    return int(p ? p->ChildCount() : app_.Doc.Tree.TopCount());
}

int TSecTreeModel::columnCount(const QModelIndex&) const { return 1; }

bool TSecTreeModel::hasChildren(const QModelIndex& parent) const
{
    if (!following_) return false;
    TSecNode* p = NodeOf(parent);
    return p ? p->HasChildren() : app_.Doc.Tree.TopCount() > 0;
}

QVariant TSecTreeModel::data(const QModelIndex& index, int role) const
{
    TSecNode* n = NodeOf(index);
    if (!n) return {};
    switch (role) {
    case Qt::DisplayRole: return FromText(app_.Caption(n));
    // The tree's own selection decides the picture, not shownSelected_. Both picture numbers must
    // lie in 0 to 7, as the array access is unchecked.
    case Qt::DecorationRole: return icons_[size_t(n == app_.Doc.Tree.Selected() ? n->SelectedIndex() : n->ImageIndex())];
    case Qt::ForegroundRole:
        if (const TMark* m = MarkOf(n)) return QColor(m->Worst == TSeverity::Error ? QColor(190, 0, 0) : QColor(165, 95, 0));
        return {};
    case Qt::ToolTipRole:
        if (const TMark* m = MarkOf(n)) return m->Hint;
        return {};
    default: return {};
    }
}

const TSecTreeModel::TMark* TSecTreeModel::MarkOf(const TSecNode* node) const
{
    if (marks_.empty()) return nullptr;
    const auto it = marks_.find(node);
    // A mark holding nothing worse than notes counts as no mark, so data gives neither colour nor
    // hint for it. The pointer returned lasts until SetMarks replaces the map.
    return it != marks_.end() && it->second.Worst != TSeverity::Note ? &it->second : nullptr;
}

Qt::ItemFlags TSecTreeModel::flags(const QModelIndex& index) const
{
    if (!index.isValid()) return Qt::ItemIsDropEnabled;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
    // A node without children tells the view so. The view reads the flags afresh whenever it lays out,
    // so a node that gains children later is not held back; without the hint, expanding a whole tree
    // keeps a persistent index for every leaf too, and each layout looks every leaf up in that set.
    TSecNode* n = NodeOf(index);
    if (n && !n->HasChildren()) f |= Qt::ItemNeverHasChildren;
    return f;
}

void TSecTreeModel::BeginInsert(TSecNode* parent, uint32_t row, uint32_t count)
{
    // Qt wants the first and last row, both included: row 2 with count 3 gives 2 and 4. The count
    // must be at least 1, and the tree may change only after this call.
    beginInsertRows(IndexOf(parent), int(row), int(row + count - 1));
}
void TSecTreeModel::EndInsert() { endInsertRows(); }
void TSecTreeModel::BeginRemove(TSecNode* parent, uint32_t row, uint32_t count)
{
    beginRemoveRows(IndexOf(parent), int(row), int(row + count - 1));
}
void TSecTreeModel::EndRemove() { endRemoveRows(); }
// The new row is passed on unchanged, so it must count as Qt does, with the node still in its old
// place: moving row 1 behind row 3 under the same parent takes 4.
void TSecTreeModel::BeginMove(TSecNode* oldParent, uint32_t oldRow, TSecNode* newParent, uint32_t newRow)
{
    // The tree leaves out moves that change nothing, which Qt would refuse.
    beginMoveRows(IndexOf(oldParent), int(oldRow), int(oldRow), IndexOf(newParent), int(newRow));
}
void TSecTreeModel::EndMove() { endMoveRows(); }
void TSecTreeModel::BeginReset()
{
    // Forgotten before the nodes may go, so that a later SelectionChanged does not ask a deleted
    // node for its row.
    shownSelected_ = nullptr;
    beginResetModel();
}
void TSecTreeModel::EndReset() { endResetModel(); }

void TSecTreeModel::NodeChanged(TSecNode* node)
{
    QModelIndex i = IndexOf(node);
    emit dataChanged(i, i);
}

void TSecTreeModel::AllChanged() { emit allChanged(); }

void TSecTreeModel::SelectionChanged(TSecNode* node)
{
    // The selected node shows its selected picture.
    if (shownSelected_ && shownSelected_ != node) NodeChanged(shownSelected_);
    // Remembers only which row to repaint when the selection moves on. A remembered node must
    // still exist at the next call, because NodeChanged asks it for its row.
    shownSelected_ = node;
    if (node) NodeChanged(node);
    // The window may answer by setting the view's current index, which comes back as a selection
    // in the tree. It does so only if the view's selection differs, which ends the exchange.
    emit selectionChanged(node);
}

void TSecTreeModel::Expand(TSecNode* node, bool expand, bool recursive) { emit expandRequested(node, expand, recursive); }
void TSecTreeModel::MakeVisible(TSecNode* node) { emit makeVisibleRequested(node); }

std::array<QIcon, 8> MakeSectionIcons()
{
    // Four shapes told apart at a glance: a page of data (green), a folder of sections (blue), an empty
    // outline (cream), a crossed red sign for a foreign version. The selected forms are darker and bolder.
    std::array<QIcon, 8> icons;
    for (int sel = 0; sel < 2; ++sel) {
        for (int kind = 0; kind < 4; ++kind) {
            QIcon icon;
            for (int size : { 16, 32 }) {
                QPixmap pm(size, size);
                pm.fill(Qt::transparent);
                QPainter p(&pm);
                p.setRenderHint(QPainter::Antialiasing);
                // All shapes are drawn on a 16 by 16 grid. At size 32 the scale is 2, so a pen of
                // 1.1 becomes 2.2 pixels wide.
                p.scale(size / 16.0, size / 16.0);
                const qreal pen = sel ? 1.6 : 1.1;
                switch (kind) {
                case imgData: {
                    QColor fill = sel ? QColor(60, 170, 60) : QColor(170, 225, 170);
                    QPainterPath page;
                    page.moveTo(3, 1.5);
                    page.lineTo(10, 1.5);
                    page.lineTo(13, 4.5);
                    page.lineTo(13, 14.5);
                    page.lineTo(3, 14.5);
                    page.closeSubpath();
                    p.setPen(QPen(QColor(30, 100, 30), pen));
                    p.setBrush(fill);
                    p.drawPath(page);
                    p.setPen(QPen(sel ? Qt::white : QColor(30, 100, 30), 1));
                    for (int y = 6; y <= 12; y += 2) p.drawLine(QPointF(5, y), QPointF(11, y));
                    break;
                }
                case imgContainer: {
                    QColor fill = sel ? QColor(60, 100, 210) : QColor(160, 185, 240);
                    p.setPen(QPen(QColor(30, 50, 130), pen));
                    p.setBrush(fill.darker(110));
                    // The tab goes first: the body, starting at 4.5, then covers its lower part.
                    p.drawRoundedRect(QRectF(1.5, 3, 6, 3), 1, 1);
                    p.setBrush(fill);
                    p.drawRoundedRect(QRectF(1.5, 4.5, 13, 9.5), 1.2, 1.2);
                    break;
                }
                case imgEmpty: {
                    p.setPen(QPen(QColor(150, 120, 60), pen, Qt::DashLine));
                    p.setBrush(sel ? QColor(240, 215, 150) : QColor(255, 248, 225));
                    p.drawRoundedRect(QRectF(2.5, 2.5, 11, 11), 1.5, 1.5);
                    break;
                }
                case imgBadVersion: {
                    p.setPen(QPen(QColor(140, 20, 20), pen));
                    p.setBrush(sel ? QColor(200, 30, 30) : QColor(240, 120, 120));
                    p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
                    p.setPen(QPen(Qt::white, 2.0, Qt::SolidLine, Qt::RoundCap));
                    p.drawLine(QPointF(5.5, 5.5), QPointF(10.5, 10.5));
                    p.drawLine(QPointF(10.5, 5.5), QPointF(5.5, 10.5));
                    break;
                }
                }
                // Painting must end before the icon takes the pixmap, which is still in use by the
                // painter until then.
                p.end();
                icon.addPixmap(pm);
            }
            // Selected forms follow the four plain ones: kind 2 goes to slot 2, its selected form
            // to slot 6.
            icons[size_t(sel * 4 + kind)] = icon;
        }
    }
    return icons;
}

} // namespace strandel
