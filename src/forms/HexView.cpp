#include "HexView.h"

#include "Decode.h"
#include "QtUi.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>

namespace strandel {

THexView::THexView(const TApp& app, QWidget* parent)
    : QAbstractScrollArea(parent)
    , app_(app)
{
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    setFocusPolicy(Qt::StrongFocus);
}

void THexView::Reload()
{
    const TDisplay& d = app_.Display;
    node_ = d.HexNode;
    message_ = d.memoHex.empty() ? QStringList() : FromText(d.memoHex).split("\r\n");
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    UpdateScrollBars();
    viewport()->update();
}

int THexView::LineCount() const
{
    return node_ ? int(HexLineCount(node_->Rec.Data.Size())) : int(message_.size());
}

QString THexView::Text() const { return FromText(HexViewText(app_)); }

void THexView::UpdateScrollBars()
{
    QFontMetrics fm(font());
    int rows = std::max(1, viewport()->height() / fm.height());
    verticalScrollBar()->setPageStep(rows);
    verticalScrollBar()->setSingleStep(1);
    verticalScrollBar()->setRange(0, std::max(0, LineCount() - rows));
    int widest = node_ ? fm.horizontalAdvance(QString(44, 'W')) : 0;
    for (const QString& m : message_) widest = std::max(widest, fm.horizontalAdvance(m));
    horizontalScrollBar()->setPageStep(viewport()->width());
    horizontalScrollBar()->setRange(0, std::max(0, widest + 8 - viewport()->width()));
}

void THexView::resizeEvent(QResizeEvent* e)
{
    QAbstractScrollArea::resizeEvent(e);
    UpdateScrollBars();
}

void THexView::paintEvent(QPaintEvent*)
{
    QPainter p(viewport());
    p.setFont(font());
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text));
    QFontMetrics fm(font());
    const int first = verticalScrollBar()->value();
    const int visible = viewport()->height() / fm.height() + 2;
    const int last = std::min(LineCount(), first + visible);
    const int x = 3 - horizontalScrollBar()->value();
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

void THexView::keyPressEvent(QKeyEvent* e)
{
    if (e->matches(QKeySequence::Copy) || e->matches(QKeySequence::SelectAll)) {
        QApplication::clipboard()->setText(Text());
        return;
    }
    QAbstractScrollArea::keyPressEvent(e);
}

} // namespace strandel
