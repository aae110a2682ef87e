// The contact sheet of a texture dictionary: every texture native as a thumbnail in a grid, its name and
// its size and format (or why it has no picture) under it, drawn without a windowing system so that the
// command-line tool can write it.
#pragma once

#include "SecTree.h"
#include "TextureImage.h"

#include <functional>
#include <string>
#include <vector>

namespace strandel {

// The box a thumbnail is fitted into, and the cell each texture takes on the sheet.
constexpr uint32_t SheetThumbSide = 128, SheetCellWidth = 152, SheetCellHeight = 170;
// The most pixels one sheet takes: those of 16 x 256 cells (4,096 textures), 2432 x 43520 pixels. Every
// pixel is drawn, filtered and compressed, so the area is what the time of a sheet goes by.
constexpr uint64_t MaxSheetPixels = uint64_t(16 * SheetCellWidth) * (256 * SheetCellHeight);

struct TSheetCell {
    std::string Name; // the texture's name
    std::string Info; // "W x H FORMAT", or the reason there is no picture
    TImageLevel Thumb; // fitted into the thumbnail box; no pixels when the texture cannot be shown
};

// The grid of a sheet: the cells left to right, top to bottom, in as many columns as make it about square
// (at most 16).
struct TSheetGrid {
    uint32_t Columns = 0, Rows = 0;
    uint32_t Width() const { return Columns * SheetCellWidth; }
    uint32_t Height() const { return Rows * SheetCellHeight; }
};
// The grid of a sheet of count cells. Throws EConvertError when there are none, or when the sheet would
// be bigger than MaxSheetPixels (so that a dictionary too big for a sheet is refused before any of its
// textures is decoded).
TSheetGrid SheetGrid(size_t count);

// A picture fitted into a box of side x side pixels, keeping its shape: shrunk by averaging (weighted by
// alpha, so transparent pixels do not darken the edges), or enlarged by whole steps up to four times.
TImageLevel FitImage(const TImageLevel& picture, uint32_t side);

// The cell of a Texture Native section or its Struct. Only the mip level the thumbnail needs is decoded.
TSheetCell SheetCell(const TSecNode* native);
// The texture natives of the tree, in pre-order.
std::vector<const TSecNode*> TextureNatives(const TSecTree& tree);
// The cells of every texture native of the tree, in pre-order.
void AddSheetCells(std::vector<TSheetCell>& cells, const TSecTree& tree);

// The sheet of the cells, on white; thumbnails over a checkerboard so that alpha shows. Throws as
// SheetGrid does.
TImageLevel TextureSheet(const std::vector<TSheetCell>& cells);

// The same sheet of the texture natives (of one tree or several) as a PNG file, made a row of cells at a
// time: worker threads decode the textures and draw them into the strips of up to three rows while this
// thread compresses the finished strips in order, so only those strips and their cells are held besides
// the file's bytes. The size is checked (SheetGrid) before anything is decoded. onCell sees every cell,
// in order, before its row is compressed.
std::string TextureSheetPng(
    const std::vector<const TSecNode*>& natives, const std::function<void(const TSheetCell&)>& onCell = {});

} // namespace strandel
