// The picture of the selected texture native, in the data view's place: the chosen mip level fitted to
// the area over a checkerboard (so alpha shows), a level chooser, and the size and format under it. A
// texture that cannot be decoded shows the reason. A double click opens the level at full size.
#pragma once

#include "TextureImage.h"

#include <QWidget>

class QComboBox;
class QLabel;

namespace strandel {

class TTextureCanvas;

class TTextureView : public QWidget {
    Q_OBJECT
public:
    explicit TTextureView(QWidget* parent = nullptr);
    // Shows the texture of a Texture Native section or its Struct.
    void ShowTexture(const TSecNode* node);
    const TTextureImage& Image() const { return image_; }
    QImage LevelImage(int level) const;

    QComboBox* cbxLevel = nullptr;
    QLabel* lblInfo = nullptr;

private:
    void ShowLevel(int level);
    TTextureImage image_;
    TTextureCanvas* canvas_ = nullptr;
};

} // namespace strandel
