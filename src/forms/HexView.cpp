#include "HexView.h"

#include "Decode.h"
#include "QtUi.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

namespace strandel {

namespace {
// Where byte i of a row stands in FormatHexLine's text, after the offset's digits and a blank: its two hex
// digits, each byte's after a blank, from HexColumn; its character, after two more blanks, at CharColumn.
int HexColumn(int digits, int i) { return digits + 2 + 3 * i; }
int CharColumn(int digits, int i) { return digits + 27 + i; }
} // namespace

THexView::THexView(const TApp& app, QWidget* parent)
    : QAbstractScrollArea(parent)
    , app_(app)
{
    // paintEvent draws text alone; the viewport's automatic fill is what clears the old rows.
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    setFocusPolicy(Qt::StrongFocus);
}

void THexView::Reload()
{
    const TDisplay& d = app_.Display;
    node_ = d.HexNode;
    markFrom_ = markLength_ = 0;
    message_.clear();
    // A message is wrapped at blanks to the width of a hex row: the view has no horizontal scroll bar.
    if (!d.memoHex.empty())
        for (QString line : FromText(d.memoHex).split("\r\n")) {
            while (line.size() > RowChars) {
                qsizetype cut = line.lastIndexOf(' ', RowChars);
                if (cut <= 0) cut = RowChars;
                message_ << line.left(cut);
                line = line.mid(cut).trimmed();
            }
            message_ << line;
        }
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    UpdateScrollBars();
    viewport()->update();
}

int THexView::LineCount() const
{
    return node_ ? int(HexLineCount(node_->Rec.Data.Size())) : int(message_.size());
}

void THexView::Mark(uint32_t offset, uint32_t length, bool scroll)
{
    if (!node_) length = 0;
    if (length) {
        // What the body does not hold is not marked.
        const uint32_t size = node_->Rec.Data.Size();
        offset = std::min(offset, size);
        length = std::min(length, size - offset);
    }
    markFrom_ = length ? offset : 0;
    markLength_ = length;
    if (length && scroll) {
        // The first marked row is brought into view, and so is the last one where the rows fit.
        QScrollBar* bar = verticalScrollBar();
        const int first = int(offset / 8), last = int((uint64_t(offset) + length - 1) / 8);
        const int rows = std::max(1, bar->pageStep());
        if (first < bar->value()) bar->setValue(first);
        else if (last >= bar->value() + rows) bar->setValue(std::min(first, last - rows + 1));
    }
    viewport()->update();
}

QString THexView::Text() const { return FromText(HexViewText(app_)); }

void THexView::UpdateScrollBars()
{
    QFontMetrics fm(font());
    int rows = std::max(1, viewport()->height() / fm.height());
    verticalScrollBar()->setPageStep(rows);
    verticalScrollBar()->setSingleStep(1);
    // The highest value puts the last line at the bottom: 100 lines with 20 visible rows scroll
    // from 0 to 80.
    verticalScrollBar()->setRange(0, std::max(0, LineCount() - rows));
    int widest = node_ ? fm.horizontalAdvance(QString(RowChars, '0')) : 0;
    for (const QString& m : message_) widest = std::max(widest, fm.horizontalAdvance(m));
    horizontalScrollBar()->setPageStep(viewport()->width());
    horizontalScrollBar()->setRange(0, std::max(0, widest + 8 - viewport()->width()));
}

void THexView::resizeEvent(QResizeEvent* e)
{
    QAbstractScrollArea::resizeEvent(e);
    FitFont();
    UpdateScrollBars();
}

void THexView::changeEvent(QEvent* e)
{
    QAbstractScrollArea::changeEvent(e);
    // setFont in FitFont sends this event too; without fitting_ the shrunken font would become the
    // base and the text could not grow back when the view widens.
    if (e->type() == QEvent::FontChange && !fitting_) {
        base_ = font();
        FitFont();
    }
}

void THexView::FitFont()
{
    if (base_.family().isEmpty()) base_ = font();
    QFont f = base_;
    int pixels = QFontInfo(base_).pixelSize();
    const int room = viewport()->width() - 6;
    // Starts from the base size each time, so a wider view gets its larger font back. The smallest
    // size tried is 7 pixels, where a row may still not fit.
    for (; pixels > 6; --pixels) {
        f.setPixelSize(pixels);
        if (QFontMetrics(f).horizontalAdvance(QString(RowChars, '0')) <= room) break;
    }
    if (f == font()) return;
    fitting_ = true;
    setFont(f);
    fitting_ = false;
    UpdateScrollBars();
    viewport()->update();
}

void THexView::paintEvent(QPaintEvent*)
{
    QPainter p(viewport());
    p.setFont(font());
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text));
    QFontMetrics fm(font());
    const int first = verticalScrollBar()->value();
    // Whole rows only: a row cut by the lower edge is drawn when scrolled to.
    const int visible = std::max(1, viewport()->height() / fm.height());
    const int last = std::min(LineCount(), first + visible);
    const int x = 3 - horizontalScrollBar()->value();
    QColor mark = palette().color(QPalette::Highlight);
    mark.setAlpha(80);
    for (int l = first; l < last; ++l) {
        int y = (l - first) * fm.height() + fm.ascent() + 1;
        if (node_) {
            const TMemoryStream& data = node_->Rec.Data;
            line_.clear();
            FormatHexLine(line_, data.Memory(), data.Size(), uint32_t(l), app_.Display.HexBase);
            QString text = QString::fromLatin1(line_.data(), qsizetype(line_.size()));
            // Bytes 127 to 159 are control characters in Latin-1 and have no picture: a dot, as below 32.
            for (qsizetype i = text.size() - 1; i >= 0 && i >= text.size() - 8; --i)
                if (text[i].unicode() >= 0x7F && text[i].unicode() <= 0x9F) text[i] = QChar('.');
            // The marked bytes of this row: their hex digits (with the blanks between) and their characters.
            const uint64_t rowFrom = uint64_t(l) * 8, markEnd = uint64_t(markFrom_) + markLength_;
            if (markLength_ && markFrom_ < rowFrom + 8 && markEnd > rowFrom) {
                const int a = int(std::max<uint64_t>(markFrom_, rowFrom) - rowFrom);
                const int b = int(std::min<uint64_t>(markEnd, rowFrom + 8) - rowFrom);
                const int digits = int(text.indexOf(' '));
                const auto column = [&](int c) { return x + fm.horizontalAdvance(text.left(c)); };
                const auto fill = [&](int from, int to) {
                    p.fillRect(QRect(column(from), (l - first) * fm.height() + 1, column(to) - column(from), fm.height()), mark);
                };
                fill(HexColumn(digits, a), HexColumn(digits, b - 1) + 2);
                fill(CharColumn(digits, a), CharColumn(digits, b));
            }
            p.drawText(x, y, text);
        } else {
            p.drawText(x, y, message_[l]);
        }
    }
}

void THexView::contextMenuEvent(QContextMenuEvent* e)
{
    QMenu menu(this);
    QAction* copy = menu.addAction("&Copy");
    copy->setEnabled(LineCount() > 0);
    if (menu.exec(e->globalPos()) == copy) QApplication::clipboard()->setText(Text());
}

std::optional<uint32_t> THexView::ByteAt(QPoint p) const
{
    if (!node_) return std::nullopt;
    QFontMetrics fm(font());
    const int line = verticalScrollBar()->value() + (p.y() - 1) / fm.height();
    if (p.y() < 1 || line >= LineCount()) return std::nullopt;
    std::string text;
    FormatHexLine(text, node_->Rec.Data.Memory(), node_->Rec.Data.Size(), uint32_t(line), app_.Display.HexBase);
    const QString row = QString::fromLatin1(text.data(), qsizetype(text.size()));
    // The column under the point: the first whose right edge lies past it.
    const int x = p.x() - (3 - horizontalScrollBar()->value());
    int column = 0;
    while (column < row.size() && fm.horizontalAdvance(row.left(column + 1)) <= x) ++column;
    // A byte's hex digits and the blank before them, or its character.
    const int digits = int(row.indexOf(' '));
    int byte = -1;
    for (int i = 0; i < 8 && byte < 0; ++i)
        if ((column >= HexColumn(digits, i) - 1 && column < HexColumn(digits, i) + 2) || column == CharColumn(digits, i)) byte = i;
    if (byte < 0) return std::nullopt;
    const uint64_t offset = uint64_t(line) * 8 + uint32_t(byte);
    if (offset >= node_->Rec.Data.Size()) return std::nullopt;
    return uint32_t(offset);
}

void THexView::mousePressEvent(QMouseEvent* e)
{
    QAbstractScrollArea::mousePressEvent(e);
    if (e->button() != Qt::LeftButton) return;
    if (const std::optional<uint32_t> byte = ByteAt(e->position().toPoint())) emit ByteClicked(*byte);
}

void THexView::keyPressEvent(QKeyEvent* e)
{
    // There is no selection here, so Select All copies the whole text as well.
    if (e->matches(QKeySequence::Copy) || e->matches(QKeySequence::SelectAll)) {
        QApplication::clipboard()->setText(Text());
        return;
    }
    QAbstractScrollArea::keyPressEvent(e);
}

} // namespace strandel
