// The contact sheet: thumbnails fitted and averaged, the bitmap font, the grid, and the cells of handmade
// and real dictionaries.
#include "BitmapFont.h"
#include "ChunkBuilder.h"
#include "Errors.h"
#include "PngReader.h"
#include "ScriptedUi.h"
#include "TextureSheet.h"

#include <gmock/gmock.h>

using namespace strandel;
using namespace strandel::test;

namespace {

using Rgba = std::array<int, 4>;

Rgba Pixel(const TImageLevel& l, uint32_t x, uint32_t y)
{
    const uint8_t* p = l.Rgba.data() + (size_t(y) * l.Width + x) * 4;
    return { p[0], p[1], p[2], p[3] };
}

TImageLevel Picture(uint32_t w, uint32_t h, Rgba colour)
{
    TImageLevel l { w, h, {} };
    for (size_t i = 0; i < size_t(w) * h; ++i) l.Rgba.insert(l.Rgba.end(), colour.begin(), colour.end());
    return l;
}

// A D3D8 8888 texture native of one level, every pixel the same colour.
Bytes Native8888(const char* name, uint16_t w, uint16_t h, Rgba colour)
{
    ByteWriter b;
    b.U32(8).U32(0x1102).Fixed(name, 32).Fixed("", 32).U32(0x500).U32(1).U16(w).U16(h).U8(32).U8(1).U8(4).U8(0);
    b.U32(uint32_t(w) * h * 4);
    for (size_t i = 0; i < size_t(w) * h; ++i)
        b.U8(uint8_t(colour[2])).U8(uint8_t(colour[1])).U8(uint8_t(colour[0])).U8(uint8_t(colour[3]));
    return b.Take();
}

// The rows of a drawn glyph, '#' for a pixel of the text colour.
std::vector<std::string> Rows(const TImageLevel& l)
{
    std::vector<std::string> rows;
    for (uint32_t y = 0; y < l.Height; ++y) {
        std::string row;
        for (uint32_t x = 0; x < l.Width; ++x) row += Pixel(l, x, y)[0] == 0 ? '#' : '.';
        rows.push_back(row);
    }
    return rows;
}

} // namespace

TEST(TextureSheet, FitImageShrinksByAveragingAndEnlargesByWholeSteps)
{
    struct Case {
        uint32_t w, h, side, outW, outH;
    };
    for (const Case& c : { Case { 256, 128, 128, 128, 64 }, Case { 100, 300, 128, 43, 128 }, Case { 3, 2, 128, 12, 8 },
             Case { 40, 20, 128, 120, 60 }, Case { 128, 128, 128, 128, 128 }, Case { 1, 1000, 128, 1, 128 } }) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
        const TImageLevel out = FitImage(Picture(c.w, c.h, { 1, 2, 3, 4 }), c.side);
        EXPECT_EQ(out.Width, c.outW);
        EXPECT_EQ(out.Height, c.outH);
        EXPECT_EQ(out.Rgba.size(), size_t(c.outW) * c.outH * 4);
    }
    // Two pixels into one: a transparent blue pixel does not tint its opaque red neighbour.
    TImageLevel pair { 2, 1, { 255, 0, 0, 255, 0, 0, 255, 0 } };
    EXPECT_EQ(Pixel(FitImage(pair, 1), 0, 0), (Rgba { 255, 0, 0, 128 }));
    // Enlarged: each pixel a block.
    const TImageLevel big = FitImage(pair, 4);
    EXPECT_EQ(big.Width, 4u);
    EXPECT_EQ(Pixel(big, 1, 1), (Rgba { 255, 0, 0, 255 }));
    EXPECT_EQ(Pixel(big, 2, 0), (Rgba { 0, 0, 255, 0 }));
    EXPECT_TRUE(FitImage(TImageLevel {}, 128).Rgba.empty());
    EXPECT_TRUE(FitImage(TImageLevel { 4, 4, Bytes(10) }, 128).Rgba.empty()); // pixels missing
}

TEST(TextureSheet, BitmapFont)
{
    TImageLevel l = Picture(11, 9, { 255, 255, 255, 255 });
    DrawText(l, 0, 0, "Ig", 0, 0, 0);
    EXPECT_THAT(Rows(l),
        testing::ElementsAre(".###.......", "..#........", "..#....####", "..#...#...#", "..#...#...#", "..#...#...#",
            ".###...####", "..........#", ".......###."));
    // Clipped at every edge; bytes outside printable ASCII drawn as '?'.
    TImageLevel small = Picture(4, 4, { 255, 255, 255, 255 });
    DrawText(small, -3, -2, "\xE9W", 0, 0, 0);
    DrawText(small, 3, 3, "~", 0, 0, 0);
    TImageLevel q = Picture(5, 9, { 255, 255, 255, 255 }), e = q;
    DrawText(q, 0, 0, "?", 0, 0, 0);
    DrawText(e, 0, 0, "\xE9", 0, 0, 0);
    EXPECT_EQ(Rows(q), Rows(e));
    EXPECT_EQ(TextWidth("abc"), 17);
    EXPECT_EQ(TextWidth(""), 0);

    struct Case {
        const char* text;
        size_t chars, lines;
        std::vector<std::string> out;
    };
    for (const Case& c :
        { Case { "short", 10, 2, { "short" } }, Case { "two words here", 9, 2, { "two words", "here" } },
            Case { "abcdefghijklmnopqrstuvwxyz", 10, 2, { "abcdefghij", "klmnopqr.." } },
            Case { "abcdefghijklmnop", 10, 1, { "abcdefgh.." } }, Case { "", 10, 2, {} }, Case { "x", 0, 2, {} } }) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(WrapText(c.text, c.chars, c.lines), c.out);
    }
}

TEST(TextureSheet, CellsInAGrid)
{
    // Three cells: two columns, two rows; a red picture, one without a picture, one half transparent.
    std::vector<TSheetCell> cells(3);
    cells[0] = { "red", "2 x 2 8888", Picture(2, 2, { 255, 0, 0, 255 }) };
    cells[1] = { "ps2", "PS2 rasters cannot be shown.", {} };
    cells[2] = { "glass", "1 x 1 8888", Picture(128, 128, { 0, 0, 0, 0 }) };
    const TImageLevel sheet = TextureSheet(cells);
    ASSERT_EQ(sheet.Width, 2 * SheetCellWidth);
    ASSERT_EQ(sheet.Height, 2 * SheetCellHeight);
    const uint32_t box = (SheetCellWidth - SheetThumbSide) / 2;
    // The 2 x 2 picture sits centred in its box; the box around it is the sheet's white.
    EXPECT_EQ(Pixel(sheet, box + 64, 4 + 64), (Rgba { 255, 0, 0, 255 }));
    EXPECT_EQ(Pixel(sheet, box + 10, 4 + 10), (Rgba { 255, 255, 255, 255 }));
    // The cell without a picture: a grey box with the reason in dark red.
    const uint32_t left = SheetCellWidth + box;
    EXPECT_EQ(Pixel(sheet, left + 1, 5), (Rgba { 230, 230, 230, 255 }));
    bool reason = false, name = false;
    for (uint32_t y = 4; y < 4 + SheetThumbSide; ++y)
        for (uint32_t x = left; x < left + SheetThumbSide; ++x)
            reason = reason || Pixel(sheet, x, y) == Rgba { 160, 0, 0, 255 };
    for (uint32_t y = 4 + SheetThumbSide; y < SheetCellHeight; ++y)
        for (uint32_t x = 0; x < SheetCellWidth; ++x) name = name || Pixel(sheet, x, y) == Rgba { 0, 0, 0, 255 };
    EXPECT_TRUE(reason);
    EXPECT_TRUE(name);
    // Transparent pixels show the checkerboard: white and grey squares of 8 pixels.
    EXPECT_EQ(Pixel(sheet, box + 1, SheetCellHeight + 5), (Rgba { 255, 255, 255, 255 }));
    EXPECT_EQ(Pixel(sheet, box + 9, SheetCellHeight + 5), (Rgba { 204, 204, 204, 255 }));
    // The remaining grid cell stays white.
    EXPECT_EQ(Pixel(sheet, SheetCellWidth + 70, SheetCellHeight + 70), (Rgba { 255, 255, 255, 255 }));
    EXPECT_THROW(TextureSheet({}), EConvertError);
    EXPECT_THROW(TextureSheet(std::vector<TSheetCell>(4097)), EConvertError);

    // Columns: about square, at most 16.
    struct Case {
        size_t cells;
        uint32_t columns, rows;
    };
    for (const Case& c :
        { Case { 1, 1, 1 }, Case { 4, 2, 2 }, Case { 5, 3, 2 }, Case { 200, 15, 14 }, Case { 300, 16, 19 } }) {
        const TImageLevel s = TextureSheet(std::vector<TSheetCell>(c.cells));
        EXPECT_EQ(s.Width, c.columns * SheetCellWidth) << c.cells;
        EXPECT_EQ(s.Height, c.rows * SheetCellHeight) << c.cells;
    }
}

TEST(TextureSheet, CellsOfADictionary)
{
    Fixture f;
    ChunkBuilder c;
    c.Begin(0x16).Data(0x01, { 3, 0, 1, 0 });
    c.Begin(0x15).Data(0x01, Native8888("blue", 4, 2, { 0, 0, 255, 255 })).Begin(0x03).End().End();
    c.Begin(0x15).Data(0x01, { 'P', 'S', '2', 0, 0x02, 0x11, 0, 0 }).Begin(0x03).End().End();
    c.Begin(0x15).Data(0x01, Native8888("tiny\x01", 1, 1, { 10, 20, 30, 255 })).Begin(0x03).End().End();
    c.Begin(0x03).End().End();
    ASSERT_TRUE(f.Open(c.Get(), "hand.txd"));
    std::vector<TSheetCell> cells;
    AddSheetCells(cells, f.app.Doc.Tree);
    ASSERT_EQ(cells.size(), 3u);
    EXPECT_EQ(cells[0].Name, "blue");
    EXPECT_EQ(cells[0].Info, "4 x 2 8888");
    EXPECT_EQ(cells[0].Thumb.Width, 16u); // enlarged four times at most
    EXPECT_EQ(cells[1].Name, "(unnamed)"); // a PS2 native names itself in Strings this one lacks
    EXPECT_THAT(cells[1].Info, testing::HasSubstr("PS2"));
    EXPECT_TRUE(cells[1].Thumb.Rgba.empty());
    EXPECT_EQ(cells[2].Name, "tiny?");
    EXPECT_EQ(Pixel(cells[2].Thumb, 0, 0), (Rgba { 10, 20, 30, 255 }));

    // A real GTA III HUD dictionary: every texture has its picture, in the order of the file.
    ASSERT_TRUE(f.app.OpenFile(false, CorpusDir() + "/gta3mod_hud.txd"));
    cells.clear();
    AddSheetCells(cells, f.app.Doc.Tree);
    ASSERT_GT(cells.size(), 30u);
    for (const TSheetCell& cell : cells) EXPECT_FALSE(cell.Thumb.Rgba.empty()) << cell.Name << ": " << cell.Info;
    EXPECT_EQ(cells[0].Name, "siteM16");
    EXPECT_EQ(cells[0].Info, "128 x 128 PAL8 8888");
    EXPECT_EQ(cells[0].Thumb.Width, 128u);
}

TEST(TextureSheet, BoundedByItsPixelArea)
{
    // Columns as before; the area decides what is refused: 16 x 256 cells are the most.
    struct Case {
        size_t cells;
        uint32_t columns, rows;
    };
    for (const Case& c : { Case { 1, 1, 1 }, Case { 226, 16, 15 }, Case { 4095, 16, 256 }, Case { 4096, 16, 256 } }) {
        const TSheetGrid grid = SheetGrid(c.cells);
        EXPECT_EQ(grid.Columns, c.columns) << c.cells;
        EXPECT_EQ(grid.Rows, c.rows) << c.cells;
        EXPECT_LE(uint64_t(grid.Width()) * grid.Height(), MaxSheetPixels) << c.cells;
    }
    for (size_t cells : { size_t(0), size_t(4097), size_t(200000), SIZE_MAX }) {
        SCOPED_TRACE(cells);
        EXPECT_THROW(SheetGrid(cells), EConvertError);
    }
    try {
        SheetGrid(200000);
    } catch (const EConvertError& e) {
        EXPECT_THAT(e.what(),
            testing::StartsWith("200000 textures are too many for one sheet: it would be 2432 x 2125000 pixels"));
    }
    // Refused before any texture is looked at: these entries would not even survive being decoded.
    const std::vector<const TSecNode*> bogus(4097, nullptr);
    int seen = 0;
    EXPECT_THROW(TextureSheetPng(bogus, [&](const TSheetCell&) { ++seen; }), EConvertError);
    EXPECT_EQ(seen, 0);
}

TEST(TextureSheet, PngMadeRowByRowIsTheSheet)
{
    // A real dictionary over several rows of cells, and a handmade one with a texture that cannot be
    // shown: the PNG holds exactly the sheet of their cells, and every cell is seen in order.
    Fixture hud;
    ASSERT_TRUE(hud.app.OpenFile(false, CorpusDir() + "/gta3mod_hud.txd"));
    Fixture hand;
    ChunkBuilder c;
    c.Begin(0x16).Data(0x01, { 2, 0, 1, 0 });
    c.Begin(0x15).Data(0x01, Native8888("half", 3, 5, { 0, 200, 0, 128 })).Begin(0x03).End().End();
    c.Begin(0x15).Data(0x01, { 'P', 'S', '2', 0, 0x02, 0x11, 0, 0 }).Begin(0x03).End().End();
    c.Begin(0x03).End().End();
    ASSERT_TRUE(hand.Open(c.Get(), "hand.txd"));
    for (const TApp* app : { &hud.app, &hand.app }) {
        SCOPED_TRACE(app->Doc.FileName);
        std::vector<TSheetCell> cells;
        AddSheetCells(cells, app->Doc.Tree);
        const TImageLevel sheet = TextureSheet(cells);
        std::vector<std::string> seen;
        const TPngPicture png = ReadPng(
            TextureSheetPng(TextureNatives(app->Doc.Tree), [&](const TSheetCell& cell) { seen.push_back(cell.Name); }));
        EXPECT_EQ(png.Width, sheet.Width);
        EXPECT_EQ(png.Height, sheet.Height);
        EXPECT_EQ(png.ColourType, 2);
        EXPECT_TRUE(png.Rgba == sheet.Rgba);
        std::vector<std::string> names;
        for (const TSheetCell& cell : cells) names.push_back(cell.Name);
        EXPECT_EQ(seen, names);
    }
}
