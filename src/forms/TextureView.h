// The picture of the selected texture native, in the data view's place: the chosen mip level fitted to
// the area over a checkerboard (so alpha shows), a level chooser, and the size and format under it. A
// texture that cannot be decoded shows the reason. A double click opens the level at full size.
// Decoding runs on a worker thread; a texture it has not decoded within a frame shows "Decoding..." until
// it has, so a big texture never holds up the window.
#pragma once

#include <atomic>
#include <memory>

#include "TextureImage.h"

#include <QFutureWatcher>
#include <memory>
#include <string>
#include <vector>
#include <QWidget>

class QComboBox;
class QLabel;

namespace strandel {

class TTextureCanvas;

// A picture as a PNG file through Qt's image writer (what the window's export writes).
std::string QtPngBytes(const TImageLevel& picture);

class TTextureView : public QWidget {
    Q_OBJECT
public:
    explicit TTextureView(QWidget* parent = nullptr);
    // Shows the texture of a Texture Native section or its Struct.
    void ShowTexture(const TSecNode* node);
    // True while a texture is being decoded on the worker thread.
    // Still decoding, or a result the worker has delivered is still on its way to the view (the worker
    // can finish before the last result's signal has been handled).
    bool Decoding() const { return watcher_->isRunning() || watcher_->future().resultCount() - 1 > shownResult_; }
    const TTextureImage& Image() const { return image_; }
    // A copy of a decoded level (a null image when there is none).
    QImage LevelImage(int level) const;

    // How long showing a texture may wait for its decoding before it shows "Decoding..." instead (a frame).
    int FrameBudgetMs = 16;
    // While set and true, a worker waits before it decodes (lets a test see the view before any result).
    std::shared_ptr<std::atomic<bool>> HoldWorkers;

    QComboBox* cbxLevel = nullptr;
    QLabel* lblInfo = nullptr;

private:
    void ShowImage(TTextureImage image);
    QImage LevelPixels(int level) const; // over the level's pixels, valid while image_ holds them
    void ShowLevel(int level);
    QFutureWatcher<TTextureImage>* watcher_ = nullptr;
    int shownResult_ = -1; // the worker's result on show
    TTextureImage image_;
    const TSecNode* shownNode_ = nullptr; // only compared, never followed
    std::shared_ptr<const std::vector<uint8_t>> body_; // the bytes image_ was (or is being) decoded from
    TTextureCanvas* canvas_ = nullptr;
};

} // namespace strandel
