// The texture list window: a legend of the three tags, the grid of textures with a coloured tag per row,
// and buttons that save the list as plain text or as a texture list file.
#pragma once

#include "App.h"
#include "TextureList.h"

#include <QAbstractTableModel>
#include <QDialog>
#include <QStyledItemDelegate>

class QGroupBox;
class QPushButton;
class QTableView;

namespace strandel {

// The rows of the grid: the tag column, then the stored texture and alpha names as the file spells them.
class TTextureTableModel : public QAbstractTableModel {
public:
    TTextureTableModel(const TTextureList& list, QObject* parent);
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    uint8_t OriginAt(int row) const { return list_.Textures[size_t(row)].Origin; }

private:
    const TTextureList& list_;
};

// Tag and colour of an origin; an unknown origin has no tag.
struct TTextureTag {
    const char* Text;
    QColor Colour;
};
TTextureTag TextureTag(uint8_t origin);

class TForm4 : public QDialog {
    Q_OBJECT
public:
    TForm4(TApp& app, const TTextureList& list, QWidget* parent);

    // Runs the window modally over the list (the texture list command's viewer).
    static void ShowTextureList(QWidget* owner, TApp& app, const TTextureList& list);

    QTableView* TextureTable = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
    TTextureTableModel* Model() const { return model_; }

private:
    // Shared by the save buttons: the button's tag picks the format.
    void ButtonClick(int tag);
    TApp& app_;
    const TTextureList& list_;
    TTextureTableModel* model_ = nullptr;
};

// Draws the tag column: the cell cleared, the bold coloured tag 2 pixels in from its top-left corner.
class TTextureTableDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

} // namespace strandel
