#include "TextureSheet.h"

#include "BitmapFont.h"
#include "Decode.h"
#include "Errors.h"
#include "Png.h"
#include "SectionIds.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>

namespace strandel {

namespace {

constexpr int Margin = 4, LineHeight = GlyphHeight + 1;
constexpr size_t CellChars = (SheetCellWidth - 2 * Margin + 1) / GlyphAdvance;

// A name as it can be drawn: printable ASCII kept, anything else shown as '?'.
std::string Printable(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (uint8_t(c) < 32 || uint8_t(c) > 126) c = '?';
    return out;
}

// The checkerboard of 8-pixel squares behind a thumbnail, measured from its corner.
uint8_t Checker(uint32_t x, uint32_t y)
{
    return ((x / 8 + y / 8) % 2) ? 204 : 255;
}

// Draws a thumbnail with its top left corner at (left, top), blended over the checkerboard.
void DrawThumb(TImageLevel& sheet, const TImageLevel& thumb, uint32_t left, uint32_t top)
{
    for (uint32_t y = 0; y < thumb.Height; ++y) {
        const uint8_t* s = thumb.Rgba.data() + size_t(y) * thumb.Width * 4;
        uint8_t* o = sheet.Rgba.data() + (size_t(top + y) * sheet.Width + left) * 4;
        for (uint32_t x = 0; x < thumb.Width; ++x, s += 4, o += 4) {
            const uint32_t a = s[3], back = Checker(x, y) * (255 - a);
            for (int c = 0; c < 3; ++c) o[c] = uint8_t((s[c] * a + back + 127) / 255);
            o[3] = 255;
        }
    }
}

// Draws a cell with its top left corner at (left, top): the thumbnail (or a grey box with the reason
// there is none), under it the name on up to two lines, then the size and format.
void DrawCell(TImageLevel& sheet, const TSheetCell& cell, uint32_t left, uint32_t top)
{
    const uint32_t boxLeft = left + (SheetCellWidth - SheetThumbSide) / 2, boxTop = top + Margin;
    if (!cell.Thumb.Rgba.empty() && cell.Thumb.Width <= SheetThumbSide && cell.Thumb.Height <= SheetThumbSide) {
        DrawThumb(sheet, cell.Thumb, boxLeft + (SheetThumbSide - cell.Thumb.Width) / 2,
            boxTop + (SheetThumbSide - cell.Thumb.Height) / 2);
    } else {
        for (uint32_t y = 0; y < SheetThumbSide; ++y) {
            uint8_t* o = sheet.Rgba.data() + (size_t(boxTop + y) * sheet.Width + boxLeft) * 4;
            for (uint32_t x = 0; x < SheetThumbSide; ++x, o += 4) o[0] = o[1] = o[2] = 230;
        }
        const auto reason = WrapText(cell.Info, (SheetThumbSide - 2 * Margin + 1) / GlyphAdvance, 8);
        int y = int(boxTop + (SheetThumbSide - reason.size() * LineHeight) / 2);
        for (const std::string& line : reason) {
            DrawText(sheet, int(boxLeft + (SheetThumbSide - TextWidth(line)) / 2), y, line, 160, 0, 0);
            y += LineHeight;
        }
    }
    int y = int(boxTop + SheetThumbSide + Margin);
    for (const std::string& line : WrapText(cell.Name, CellChars, 2)) {
        DrawText(sheet, int(left + (SheetCellWidth - TextWidth(line)) / 2), y, line, 0, 0, 0);
        y += LineHeight;
    }
    if (!cell.Thumb.Rgba.empty())
        for (const std::string& line : WrapText(cell.Info, CellChars, 1))
            DrawText(sheet, int(left + (SheetCellWidth - TextWidth(line)) / 2), y, line, 96, 96, 96);
}

// The cells of count texture natives; decoding is most of the work and the textures are independent, so
// every core takes the next one.
void DecodeCells(const TSecNode* const* natives, TSheetCell* cells, size_t count)
{
    std::atomic<size_t> next { 0 };
    auto work = [&] {
        for (size_t k; (k = next++) < count;) {
            try {
                cells[k] = SheetCell(natives[k]);
            } catch (const std::exception& e) { // out of memory: that texture goes without its picture
                cells[k].Info = e.what();
            }
        }
    };
    const size_t helpers = std::min<size_t>(count / 2, std::max(1u, std::thread::hardware_concurrency()) - 1);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < helpers; ++t) threads.emplace_back(work);
    work();
    for (std::thread& t : threads) t.join();
}

} // namespace

TSheetGrid SheetGrid(size_t count)
{
    if (count == 0) throw EConvertError("a texture sheet needs at least one texture");
    TSheetGrid grid;
    grid.Columns = uint32_t(std::clamp(std::ceil(std::sqrt(double(count))), 1.0, 16.0));
    const uint64_t rows = count / grid.Columns + (count % grid.Columns != 0);
    const uint64_t width = uint64_t(grid.Columns) * SheetCellWidth;
    if (rows > MaxSheetPixels / (width * SheetCellHeight)) {
        const uint64_t height = rows > UINT64_MAX / SheetCellHeight ? UINT64_MAX : rows * SheetCellHeight;
        throw EConvertError(std::to_string(count) + " textures are too many for one sheet: it would be "
            + std::to_string(width) + " x " + std::to_string(height) + " pixels, and a sheet has at most "
            + std::to_string(MaxSheetPixels) + " ("
            + std::to_string(MaxSheetPixels / (SheetCellWidth * SheetCellHeight)) + " textures)");
    }
    grid.Rows = uint32_t(rows);
    return grid;
}

TImageLevel FitImage(const TImageLevel& picture, uint32_t side)
{
    const uint32_t w = picture.Width, h = picture.Height;
    if (w == 0 || h == 0 || side == 0 || picture.Rgba.size() != size_t(w) * h * 4) return {};
    TImageLevel out;
    if (w <= side && h <= side) {
        // Enlarged by a whole factor, each pixel a square block.
        const uint32_t k = std::min<uint32_t>({ 4, side / w, side / h });
        out.Width = w * k, out.Height = h * k;
        out.Rgba.resize(size_t(out.Width) * out.Height * 4);
        for (uint32_t y = 0; y < out.Height; ++y)
            for (uint32_t x = 0; x < out.Width; ++x)
                std::copy_n(picture.Rgba.data() + (size_t(y / k) * w + x / k) * 4, 4,
                    out.Rgba.data() + (size_t(y) * out.Width + x) * 4);
        return out;
    }
    // Shrunk: each pixel the average of the source pixels it covers.
    const double scale = std::min(double(side) / w, double(side) / h);
    out.Width = std::clamp<uint32_t>(uint32_t(std::lround(w * scale)), 1, side);
    out.Height = std::clamp<uint32_t>(uint32_t(std::lround(h * scale)), 1, side);
    out.Rgba.resize(size_t(out.Width) * out.Height * 4);
    for (uint32_t y = 0; y < out.Height; ++y) {
        const uint32_t y0 = uint32_t(uint64_t(y) * h / out.Height),
                       y1 = std::max(y0 + 1, uint32_t(uint64_t(y + 1) * h / out.Height));
        for (uint32_t x = 0; x < out.Width; ++x) {
            const uint32_t x0 = uint32_t(uint64_t(x) * w / out.Width),
                           x1 = std::max(x0 + 1, uint32_t(uint64_t(x + 1) * w / out.Width));
            uint64_t sum[4] = {}, count = 0;
            for (uint32_t sy = y0; sy < y1; ++sy) {
                const uint8_t* s = picture.Rgba.data() + (size_t(sy) * w + x0) * 4;
                for (uint32_t sx = x0; sx < x1; ++sx, s += 4) {
                    for (int c = 0; c < 3; ++c) sum[c] += uint64_t(s[c]) * s[3];
                    sum[3] += s[3];
                    ++count;
                }
            }
            uint8_t* o = out.Rgba.data() + (size_t(y) * out.Width + x) * 4;
            for (int c = 0; c < 3; ++c) o[c] = uint8_t(sum[3] ? (sum[c] + sum[3] / 2) / sum[3] : 0);
            o[3] = uint8_t((sum[3] + count / 2) / count);
        }
    }
    return out;
}

TSheetCell SheetCell(const TSecNode* native)
{
    TSheetCell cell;
    cell.Name = Printable(TextureNativeName(TextureStruct(native)));
    if (cell.Name.empty()) cell.Name = "(unnamed)";
    const TTextureImage image = TextureImage(native, SheetThumbSide);
    if (!image.Ok()) {
        cell.Info = image.Error;
        return cell;
    }
    cell.Info = std::to_string(image.Width) + " x " + std::to_string(image.Height) + " " + image.Format;
    cell.Thumb = FitImage(image.Levels.back(), SheetThumbSide);
    return cell;
}

std::vector<const TSecNode*> TextureNatives(const TSecTree& tree)
{
    std::vector<const TSecNode*> natives;
    for (const TSecNode* n = tree.GetFirstNode(); n; n = tree.GetNext(n))
        if (n->Rec.SecType == rwTextureNative) natives.push_back(n);
    return natives;
}

void AddSheetCells(std::vector<TSheetCell>& cells, const TSecTree& tree)
{
    const std::vector<const TSecNode*> natives = TextureNatives(tree);
    const size_t first = cells.size();
    cells.resize(first + natives.size());
    DecodeCells(natives.data(), cells.data() + first, natives.size());
}

TImageLevel TextureSheet(const std::vector<TSheetCell>& cells)
{
    const TSheetGrid grid = SheetGrid(cells.size());
    TImageLevel sheet;
    sheet.Width = grid.Width();
    sheet.Height = grid.Height();
    sheet.Rgba.assign(size_t(sheet.Width) * sheet.Height * 4, 255);
    for (size_t k = 0; k < cells.size(); ++k)
        DrawCell(
            sheet, cells[k], uint32_t(k % grid.Columns) * SheetCellWidth, uint32_t(k / grid.Columns) * SheetCellHeight);
    return sheet;
}

std::string TextureSheetPng(
    const std::vector<const TSecNode*>& natives, const std::function<void(const TSheetCell&)>& onCell)
{
    const TSheetGrid grid = SheetGrid(natives.size());
    std::string png;
    // Every pixel is opaque: thumbnails are blended over the checkerboard.
    TPngWriter writer(grid.Width(), grid.Height(), true, [&png](std::string_view piece) { png += piece; });

    // Workers decode the textures in order and draw each into the strip of its row (cells of a row take
    // pixels of their own); this thread compresses the strips in order. A few strips are drawn ahead
    // while one is compressed, so decoding, drawing and compressing run side by side with the memory of
    // those strips and their cells alone.
    const uint32_t slots = std::min<uint32_t>(3, grid.Rows);
    const size_t stripBytes = size_t(grid.Width()) * SheetCellHeight * 4;
    std::vector<TImageLevel> strips(
        slots, TImageLevel { grid.Width(), SheetCellHeight, std::vector<uint8_t>(stripBytes, 255) });
    std::vector<TSheetCell> cells(size_t(slots) * grid.Columns);
    std::vector<size_t> drawn(slots, 0); // cells drawn into each strip
    auto rowCells
        = [&](uint32_t row) { return std::min<size_t>(grid.Columns, natives.size() - size_t(row) * grid.Columns); };
    std::mutex m;
    std::condition_variable cv;
    uint32_t compressed = 0; // rows done; their strips are free again
    bool stop = false;
    std::exception_ptr failure;
    std::atomic<size_t> next { 0 };
    auto work = [&] {
        for (size_t k; (k = next++) < natives.size();) {
            const uint32_t row = uint32_t(k / grid.Columns), slot = row % slots, column = uint32_t(k % grid.Columns);
            {
                std::unique_lock lock(m);
                cv.wait(lock, [&] { return stop || row < compressed + slots; });
                if (stop) return;
            }
            try {
                TSheetCell& cell = cells[size_t(slot) * grid.Columns + column];
                try {
                    cell = SheetCell(natives[k]);
                } catch (const std::exception& e) { // out of memory: that texture goes without its picture
                    cell = TSheetCell {};
                    cell.Info = e.what();
                }
                DrawCell(strips[slot], cell, column * SheetCellWidth, 0);
            } catch (...) {
                std::lock_guard lock(m);
                if (!failure) failure = std::current_exception();
                stop = true;
                cv.notify_all();
                return;
            }
            std::lock_guard lock(m);
            if (++drawn[slot] == rowCells(row)) cv.notify_all();
        }
    };
    const size_t workers = std::min<size_t>(natives.size(), std::max(1u, std::thread::hardware_concurrency()));
    std::vector<std::thread> threads;
    // Whatever way this function is left, the workers are stopped and waited for.
    struct TJoin {
        std::vector<std::thread>& Threads;
        std::mutex& M;
        std::condition_variable& Cv;
        bool& Stop;
        ~TJoin()
        {
            {
                std::lock_guard lock(M);
                Stop = true;
            }
            Cv.notify_all();
            for (std::thread& t : Threads) t.join();
        }
    } join { threads, m, cv, stop };
    for (size_t t = 0; t < workers; ++t) threads.emplace_back(work);

    for (uint32_t row = 0; row < grid.Rows; ++row) {
        const uint32_t slot = row % slots;
        {
            std::unique_lock lock(m);
            cv.wait(lock, [&] { return failure || drawn[slot] == rowCells(row); });
            if (failure) std::rethrow_exception(failure);
        }
        TSheetCell* rowStart = cells.data() + size_t(slot) * grid.Columns;
        if (onCell)
            for (size_t c = 0; c < rowCells(row); ++c) onCell(rowStart[c]);
        writer.AddRows(strips[slot].Rgba.data(), SheetCellHeight);
        std::fill(strips[slot].Rgba.begin(), strips[slot].Rgba.end(), uint8_t(255));
        std::fill(rowStart, rowStart + grid.Columns, TSheetCell {});
        {
            std::lock_guard lock(m);
            drawn[slot] = 0;
            ++compressed;
        }
        cv.notify_all();
    }
    writer.Finish();
    return png;
}

} // namespace strandel
