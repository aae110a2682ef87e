#include "Widgets.h"

#include "QtUi.h"

#include <QMouseEvent>

namespace strandel {

void TClickLabel::mousePressEvent(QMouseEvent* e)
{
    pressed_ = e->button() == Qt::LeftButton;
    QLabel::mousePressEvent(e);
}

void TClickLabel::mouseReleaseEvent(QMouseEvent* e)
{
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
        for (int drop = 2; drop < parts.size(); ++drop) {
            QStringList tail = parts.mid(drop);
            QString s = head + "/.../" + tail.join('/');
            if (drop == parts.size() - 1) s = ".../" + tail.join('/');
            if (fm.horizontalAdvance(s) <= width) return s;
        }
    }
    return fm.elidedText(path, Qt::ElideLeft, width);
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

void TAnchorPanel::Apply(size_t i)
{
    const Item& it = items_[i];
    int dw = width() - design_.width();
    int dh = height() - design_.height();
    QRect r = it.r;
    if (it.anchors & akRight) {
        if (it.anchors & akLeft) r.setWidth(std::max(0, r.width() + dw));
        else r.moveLeft(r.left() + dw);
    }
    if (it.anchors & akBottom) {
        if (it.anchors & akTop) r.setHeight(std::max(0, r.height() + dh));
        else r.moveTop(r.top() + dh);
    }
    it.w->setGeometry(r);
}

void TAnchorPanel::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    for (size_t i = 0; i < items_.size(); ++i) Apply(i);
}

int TValueListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }
int TValueListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 2; }

QVariant TValueListModel::data(const QModelIndex& index, int role) const
{
    if ((role != Qt::DisplayRole && role != Qt::ToolTipRole) || index.row() >= int(display_.vlData.size())) return {};
    const TValueList& rows = display_.vlData;
    std::string_view text = index.column() == 0 ? rows.Key(size_t(index.row())) : rows.Value(size_t(index.row()));
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

QVariant TValueListModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (o == Qt::Horizontal && role == Qt::DisplayRole) return section == 0 ? QStringLiteral("Description") : QStringLiteral("Value");
    return {};
}

void TValueListModel::Reload()
{
    beginResetModel();
    rows_ = int(display_.vlData.size());
    endResetModel();
}

} // namespace strandel
