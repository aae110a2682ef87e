#include "TextureView.h"

#include "ByteIO.h"
#include "Errors.h"

#include <QBuffer>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDialog>
#include <QImageWriter>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QThread>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace strandel {

// Draws a texture level fitted to its area (never enlarged past 4x), centred, over a checkerboard. The
// level comes with the smaller levels after it: the fitted picture is scaled from the smallest of them
// that is still big enough, once per picture and size, so painting never scales a big texture again.
class TTextureCanvas : public QWidget {
public:
    using QWidget::QWidget;
    QString Reason;
    std::function<void()> OnDoubleClick;

    // size: the level's own size; chain: pictures of it, biggest first (maybe only a smaller one).
    void SetPicture(QSize size, std::vector<QImage> chain)
    {
        size_ = size;
        chain_ = std::move(chain);
        fitted_ = QImage();
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        if (chain_.empty()) {
            p.drawText(rect().adjusted(4, 4, -4, -4), Qt::AlignCenter | Qt::TextWordWrap, Reason);
            return;
        }
        const QSize fitted = size_.scaled(size().boundedTo(size_ * 4), Qt::KeepAspectRatio);
        if (fitted.isEmpty()) return;
        if (fitted_.size() != fitted) {
            const QImage* source = &chain_.front();
            for (const QImage& level : chain_)
                if (level.width() >= fitted.width() && level.height() >= fitted.height()) source = &level;
            // Shrinking averages (fine detail would flicker otherwise); enlarging keeps the pixels square.
            const Qt::TransformationMode mode = fitted.width() < source->width() ? Qt::SmoothTransformation : Qt::FastTransformation;
            fitted_ = source->scaled(fitted, Qt::IgnoreAspectRatio, mode).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        }
        const QRect target(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
        for (int y = target.top(); y <= target.bottom(); y += 8)
            for (int x = target.left(); x <= target.right(); x += 8)
                p.fillRect(QRect(x, y, 8, 8).intersected(target), ((x - target.left()) / 8 + (y - target.top()) / 8) % 2 ? QColor(204, 204, 204) : Qt::white);
        p.drawImage(target, fitted_);
    }
    void mouseDoubleClickEvent(QMouseEvent*) override
    {
        if (OnDoubleClick) OnDoubleClick();
    }

private:
    QSize size_;
    std::vector<QImage> chain_; // over the pixels of the view's decoded levels, not copies
    QImage fitted_;
};

TTextureView::TTextureView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName("TextureView");
    watcher_ = new QFutureWatcher<TTextureImage>(this);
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

std::string QtPngBytes(const TImageLevel& picture)
{
    const QImage image(picture.Rgba.data(), int(picture.Width), int(picture.Height), int(picture.Width) * 4, QImage::Format_RGBA8888);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (image.isNull() || !writer.write(image)) throw EConvertError("the picture could not be written as PNG: " + writer.errorString().toStdString());
    return buffer.data().toStdString();
}

QImage TTextureView::LevelImage(int level) const { return LevelPixels(level).copy(); }

QImage TTextureView::LevelPixels(int level) const
{
    // Levels[0] is stored level FirstLevel: a preview holds that one level only.
    const int index = level - int(image_.FirstLevel);
    if (index < 0 || size_t(index) >= image_.Levels.size()) return {};
    const TImageLevel& l = image_.Levels[size_t(index)];
    return QImage(l.Rgba.data(), int(l.Width), int(l.Height), int(l.Width) * 4, QImage::Format_RGBA8888);
}

void TTextureView::ShowTexture(const TSecNode* node)
{
    const TSecNode* s = TextureStruct(node);
    if (!s) {
        body_.reset();
        shownNode_ = nullptr;
        watcher_->disconnect(this);
        watcher_->future().cancel();
        ShowImage(TextureImage(nullptr));
        return;
    }
    // The bytes the picture is made of: the Struct's body, compared where it lies (showing a section
    // refreshes the views more than once); a PS2 texture's are gathered from its raster.
    const uint8_t* data = s->Rec.Data.Memory();
    size_t size = s->Rec.Data.Size();
    std::vector<uint8_t> gathered;
    if (size >= 4 && U32LE(data) == PlatformPS2) {
        gathered = TextureImageBytes(s);
        data = gathered.data();
        size = gathered.size();
    }
    // The same bytes as shown (or being decoded) already: nothing to do.
    if (body_ && body_->size() == size && std::equal(data, data + size, body_->data())) {
        // Another section with the same picture (the native after its Struct) starts at the full size.
        if (node != shownNode_ && !Decoding()) cbxLevel->setCurrentIndex(0);
        shownNode_ = node;
        return;
    }
    shownNode_ = node;
    // The worker gets its own copy of the bytes: the document may change while it decodes.
    body_ = gathered.empty() ? std::make_shared<const std::vector<uint8_t>>(data, data + size)
                             : std::make_shared<const std::vector<uint8_t>>(std::move(gathered));
    // A result still to come for an earlier texture is dropped with its watcher's future, and its work
    // is cancelled: scrolling through big textures must not queue their decoding up behind the last one.
    watcher_->disconnect(this);
    watcher_->future().cancel();
    // First the one level the view needs (a small one when the texture has mip levels), then every level
    // for the level chooser; a texture whose needed level is its only one is done after the first.
    const uint32_t side = uint32_t(std::max({ 64, canvas_->width(), canvas_->height() }));
    QFuture<TTextureImage> decoded = QtConcurrent::run(
        [hold = HoldWorkers](QPromise<TTextureImage>& promise, std::shared_ptr<const std::vector<uint8_t>> body,
            uint32_t side) {
            while (hold && *hold && !promise.isCanceled()) QThread::msleep(1);
            if (promise.isCanceled()) return;
            try {
                TTextureImage first = DecodeTextureImage(body->data(), body->size(), side);
                const bool whole = !first.Ok() || first.LevelCount == 1;
                promise.addResult(std::move(first));
                if (!whole && !promise.isCanceled()) promise.addResult(DecodeTextureImage(body->data(), body->size()));
            } catch (const std::exception& e) { // out of memory for the levels
                TTextureImage failed;
                failed.Error = e.what();
                promise.addResult(std::move(failed));
            }
        },
        body_, side);
    // The needed level is most often decoded within a frame: shown at once, without a flash of
    // "Decoding...". The other levels follow when the worker has them.
    const QDeadlineTimer frame(FrameBudgetMs);
    while (!decoded.isFinished() && decoded.resultCount() == 0 && !frame.hasExpired()) QThread::usleep(100);
    shownResult_ = -1;
    if (decoded.isFinished() && decoded.resultCount() > 0) {
        watcher_->setFuture(QFuture<TTextureImage>());
        ShowImage(decoded.resultAt(decoded.resultCount() - 1));
        return;
    }
    if (decoded.resultCount() > 0) {
        shownResult_ = decoded.resultCount() - 1;
        ShowImage(decoded.resultAt(shownResult_));
    } else {
        ShowImage(TTextureImage {});
        canvas_->Reason = "Decoding...";
        lblInfo->setText(canvas_->Reason);
    }
    connect(watcher_, &QFutureWatcher<TTextureImage>::resultReadyAt, this, [this](int k) {
        if (k > shownResult_) ShowImage(watcher_->resultAt(shownResult_ = k));
    });
    watcher_->setFuture(decoded);
}

void TTextureView::ShowImage(TTextureImage image)
{
    canvas_->SetPicture({}, {}); // it points into the levels about to be replaced
    image_ = std::move(image);
    // A preview (one level of several) lists the levels but lets none be chosen until all are decoded.
    const bool complete = image_.Levels.size() >= image_.LevelCount;
    const QSignalBlocker block(cbxLevel);
    cbxLevel->clear();
    for (uint32_t k = 0; k < std::max<uint32_t>(image_.LevelCount, uint32_t(image_.Levels.size())); ++k)
        cbxLevel->addItem(QString("Level %1").arg(k));
    cbxLevel->setVisible(cbxLevel->count() > 1);
    cbxLevel->setEnabled(complete);
    ShowLevel(0);
}

void TTextureView::ShowLevel(int level)
{
    canvas_->Reason = QString::fromLatin1(image_.Error.c_str());
    std::vector<QImage> chain;
    for (int k = level; k < int(image_.FirstLevel + image_.Levels.size()); ++k)
        if (QImage l = LevelPixels(k); !l.isNull()) chain.push_back(l);
    // The level's own size: the header's halved level times (a preview may hold a smaller level only).
    const QSize size(std::max(1, int(image_.Width) >> level), std::max(1, int(image_.Height) >> level));
    if (chain.empty()) {
        canvas_->SetPicture({}, {});
        lblInfo->setText(QString::fromLatin1(image_.Format.c_str()));
        return;
    }
    canvas_->SetPicture(size, std::move(chain));
    lblInfo->setText(QString("%1 x %2  %3").arg(size.width()).arg(size.height()).arg(QString::fromLatin1(image_.Format.c_str())));
}

} // namespace strandel
