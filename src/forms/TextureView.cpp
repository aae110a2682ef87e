#include "TextureView.h"

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace strandel {

// Draws one image fitted to its area (never enlarged past 4x), centred, over a checkerboard.
class TTextureCanvas : public QWidget {
public:
    using QWidget::QWidget;
    QImage Picture;
    QString Reason;
    std::function<void()> OnDoubleClick;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        if (Picture.isNull()) {
            p.drawText(rect().adjusted(4, 4, -4, -4), Qt::AlignCenter | Qt::TextWordWrap, Reason);
            return;
        }
        const QSize fitted = Picture.size().scaled(size().boundedTo(Picture.size() * 4), Qt::KeepAspectRatio);
        const QRect target(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
        for (int y = target.top(); y <= target.bottom(); y += 8)
            for (int x = target.left(); x <= target.right(); x += 8)
                p.fillRect(QRect(x, y, 8, 8).intersected(target), ((x - target.left()) / 8 + (y - target.top()) / 8) % 2 ? QColor(204, 204, 204) : Qt::white);
        p.drawImage(target, Picture);
    }
    void mouseDoubleClickEvent(QMouseEvent*) override
    {
        if (OnDoubleClick) OnDoubleClick();
    }
};

TTextureView::TTextureView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName("TextureView");
    canvas_ = new TTextureCanvas(this);
    canvas_->setObjectName("TextureCanvas");
    cbxLevel = new QComboBox(this);
    cbxLevel->setObjectName("cbxLevel");
    lblInfo = new QLabel(this);
    lblInfo->setObjectName("lblInfo");
    auto* below = new QHBoxLayout;
    below->setContentsMargins(0, 0, 0, 0);
    below->addWidget(lblInfo, 1);
    below->addWidget(cbxLevel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    layout->addWidget(canvas_, 1);
    layout->addLayout(below);
    connect(cbxLevel, &QComboBox::currentIndexChanged, this, [this](int level) { ShowLevel(level); });
    canvas_->OnDoubleClick = [this] {
        // The level at full size in a window of its own, scrolled when bigger than the screen.
        QImage picture = LevelImage(std::max(0, cbxLevel->currentIndex()));
        if (picture.isNull()) return;
        QDialog dlg(this);
        dlg.setObjectName("TextureFullSize");
        dlg.setWindowTitle(lblInfo->text());
        auto* area = new QScrollArea(&dlg);
        auto* label = new QLabel;
        label->setPixmap(QPixmap::fromImage(picture));
        area->setWidget(label);
        auto* l = new QVBoxLayout(&dlg);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(area);
        dlg.resize(std::min(picture.width() + 24, 1000), std::min(picture.height() + 24, 800));
        dlg.exec();
    };
}

QImage TTextureView::LevelImage(int level) const
{
    if (level < 0 || size_t(level) >= image_.Levels.size()) return {};
    const TImageLevel& l = image_.Levels[size_t(level)];
    QImage img(l.Rgba.data(), int(l.Width), int(l.Height), int(l.Width) * 4, QImage::Format_RGBA8888);
    return img.copy(); // the image owns its pixels
}

void TTextureView::ShowTexture(const TSecNode* node)
{
    image_ = TextureImage(node);
    const QSignalBlocker block(cbxLevel);
    cbxLevel->clear();
    for (size_t k = 0; k < image_.Levels.size(); ++k)
        cbxLevel->addItem(QString("Level %1").arg(k));
    cbxLevel->setVisible(image_.Levels.size() > 1);
    ShowLevel(0);
}

void TTextureView::ShowLevel(int level)
{
    canvas_->Picture = LevelImage(level);
    canvas_->Reason = QString::fromLatin1(image_.Error.c_str());
    if (canvas_->Picture.isNull()) lblInfo->setText(QString::fromLatin1(image_.Format.c_str()));
    else
        lblInfo->setText(QString("%1 x %2  %3").arg(canvas_->Picture.width()).arg(canvas_->Picture.height()).arg(QString::fromLatin1(image_.Format.c_str())));
    canvas_->update();
}

} // namespace strandel
