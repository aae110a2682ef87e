// The contact sheet of a texture dictionary: every texture native as a thumbnail in a grid, its name and
// its size and format (or why it has no picture) under it, drawn without a windowing system so that the
// command-line tool can write it.
#pragma once

#include "SecTree.h"
#include "TextureImage.h"

#include <string>
#include <vector>

namespace strandel {

// The box a thumbnail is fitted into, and the cell each texture takes on the sheet.
constexpr uint32_t SheetThumbSide = 128, SheetCellWidth = 152, SheetCellHeight = 170;
// The most cells one sheet takes: 16 x 256 of them are a picture of 2432 x 43520 pixels (423 MB of RGBA).
constexpr size_t MaxSheetCells = 4096;

struct TSheetCell {
    std::string Name; // the texture's name
    std::string Info; // "W x H FORMAT", or the reason there is no picture
    TImageLevel Thumb; // fitted into the thumbnail box; no pixels when the texture cannot be shown
};

// A picture fitted into a box of side x side pixels, keeping its shape: shrunk by averaging (weighted by
// alpha, so transparent pixels do not darken the edges), or enlarged by whole steps up to four times.
TImageLevel FitImage(const TImageLevel& picture, uint32_t side);

// The cell of a Texture Native section or its Struct. Only the mip level the thumbnail needs is decoded.
TSheetCell SheetCell(const TSecNode* native);
// The cells of every texture native of the tree, in pre-order.
void AddSheetCells(std::vector<TSheetCell>& cells, const TSecTree& tree);

// The sheet: the cells left to right, top to bottom, in as many columns as make it about square (at most
// 16), on white; thumbnails over a checkerboard so that alpha shows. At least one cell, at most
// MaxSheetCells.
TImageLevel TextureSheet(const std::vector<TSheetCell>& cells);

} // namespace strandel
