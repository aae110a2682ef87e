#include "Ps2Raster.h"

#include "ByteIO.h"
#include "Decode.h"
#include "Fields.h"
#include "SectionIds.h"
#include "Version.h"

#include <algorithm>
#include <cstdio>

namespace strandel {

namespace {

// Each level (and the palette) of a data struct of version 2 is led by the GIF packet that uploads it:
// a tag of three A+D registers (TRXPOS, TRXREG, TRXDIR), then an IMAGE tag whose low 15 bits count the
// 16-byte words that follow.
constexpr size_t GifHead = 80;

uint32_t BitsOf(uint32_t psm)
{
    switch (psm) {
    case PsmCt32:
        return 32;
    case PsmCt24:
        return 24;
    case PsmCt16:
    case PsmCt16S:
        return 16;
    case PsmT8:
    case PsmT8H:
        return 8;
    case PsmT4:
    case PsmT4HL:
    case PsmT4HH:
        return 4;
    default:
        return 0;
    }
}

// The smallest rectangle an upload of a level takes: levels smaller than it are padded to it.
void TransferMinimum(uint32_t bits, bool swizzled, uint32_t& w, uint32_t& h)
{
    h = swizzled ? 4 : 1;
    if (swizzled)
        w = bits == 4 ? 32 : 16;
    else
        w = bits == 32 ? 2 : bits == 16 ? 4 : 8;
}

bool GifHeadAt(const TByteReader& r, size_t at)
{
    if (r.Size() < GifHead || at > r.Size() - GifHead) return false;
    return (r.U32At(at) & 0x7FFF) == 3 && r.U32At(at + 4) == 0x10000000 && r.U32At(at + 8) == 0x0E
        && r.U32At(at + 24) == 0x51 && r.U32At(at + 40) == 0x52 && r.U32At(at + 56) == 0x53
        && (r.U32At(at + 68) & 0x0C000000) == 0x08000000;
}

// 0..128 (128 opaque) to 0..255.
uint8_t Alpha128(uint8_t a)
{
    return a >= 0x80 ? 255 : uint8_t(a * 2);
}

void Put1555(uint8_t* out, uint16_t v)
{
    auto five = [](uint32_t c) { return uint8_t((c << 3) | (c >> 2)); };
    out[0] = five(v & 0x1F);
    out[1] = five((v >> 5) & 0x1F);
    out[2] = five((v >> 10) & 0x1F);
    out[3] = v & 0x8000 ? 255 : 0;
}

struct TLevelAt {
    uint32_t W = 0, H = 0; // the level's sides
    uint32_t BufW = 0; // the width of the buffer its pixels are stored in (padded to the upload minimum)
    size_t At = 0, Bytes = 0;
};

} // namespace

std::optional<TPs2Header> ReadPs2Header(const uint8_t* p, size_t size)
{
    if (!p || size < 64) return std::nullopt;
    TPs2Header h;
    h.Width = U32LE(p);
    h.Height = U32LE(p + 4);
    h.Depth = U32LE(p + 8);
    h.RasterFormat = U16LE(p + 12);
    h.DataVersion = int16_t(U16LE(p + 14));
    h.Tex0 = uint64_t(U32LE(p + 16)) | uint64_t(U32LE(p + 20)) << 32;
    h.PaletteBase = U32LE(p + 24);
    h.Tex1Low = U32LE(p + 28);
    h.MipTbp1 = uint64_t(U32LE(p + 32)) | uint64_t(U32LE(p + 36)) << 32;
    h.MipTbp2 = uint64_t(U32LE(p + 40)) | uint64_t(U32LE(p + 44)) << 32;
    h.PixelBytes = U32LE(p + 48);
    h.PaletteBytes = U32LE(p + 52);
    h.GsWords = U32LE(p + 56);
    h.SkyMipmap = U32LE(p + 60);
    return h;
}

const char* PsmName(uint32_t psm)
{
    switch (psm) {
    case PsmCt32:
        return "PSMCT32";
    case PsmCt24:
        return "PSMCT24";
    case PsmCt16:
        return "PSMCT16";
    case PsmCt16S:
        return "PSMCT16S";
    case PsmT8:
        return "PSMT8";
    case PsmT4:
        return "PSMT4";
    case PsmT8H:
        return "PSMT8H";
    case PsmT4HL:
        return "PSMT4HL";
    case PsmT4HH:
        return "PSMT4HH";
    default:
        return "";
    }
}

TPs2Raster Ps2RasterOf(const TSecNode* node)
{
    TPs2Raster out;
    if (node && node->Rec.SecType == rwStruct && node->Parent() && node->Parent()->Rec.SecType == rwTextureNative)
        node = node->Parent();
    if (!node || node->Rec.SecType != rwTextureNative) return out;
    // The raster is the Struct after the first (the platform and filtering) that holds sections.
    bool first = true;
    for (const TSecNode* c : *node) {
        if (c->Rec.SecType != rwStruct) continue;
        if (first) {
            first = false;
            continue;
        }
        if (!c->Rec.IsContainer) continue;
        out.Raster = c;
        break;
    }
    if (!out.Raster) return out;
    for (const TSecNode* c : *out.Raster) {
        if (c->Rec.SecType != rwStruct || !c->Rec.HasData) continue;
        if (!out.Header)
            out.Header = c;
        else if (!out.Data)
            out.Data = c;
    }
    return out;
}

uint32_t Ps2SwizzledIndex(uint32_t x, uint32_t y, uint32_t w)
{
    // A level of 8-bit pixels uploaded as 32-bit ones of half the width and height: the GS stores each
    // 16 x 16 block as two columns of 32-bit words, the rows of a block interleaved by pairs and every
    // other group of four rows shifted by four pixels.
    const uint32_t block = (y & ~0xFu) * w + (x & ~0xFu) * 2;
    const uint32_t swap = (((y + 2) >> 2) & 1) * 4;
    const uint32_t row = (((y & ~3u) >> 1) + (y & 1)) & 7;
    const uint32_t column = row * w * 2 + ((x + swap) & 7) * 4;
    const uint32_t inWord = ((y >> 1) & 1) + ((x >> 2) & 2);
    return block + column + inWord;
}

TTextureImage DecodePs2Raster(const uint8_t* header, size_t headerSize, const uint8_t* data, size_t dataSize,
    uint32_t version, uint32_t fitSide, bool pixels)
{
    TTextureImage image;
    auto fail = [&](std::string why) {
        image.Levels.clear();
        image.Error = std::move(why);
        return image;
    };
    const auto h = ReadPs2Header(header, headerSize);
    if (!h) return fail("The PS2 raster header is cut short.");
    const uint32_t psm = h->Psm();
    uint32_t bits = BitsOf(psm);
    // A TEX0 of no known mode: the depth says the pixels' size.
    if (bits == 0 && (h->Depth == 4 || h->Depth == 8 || h->Depth == 16 || h->Depth == 32)) bits = h->Depth;
    if (bits == 0) return fail("The GS pixel format " + FormatNum(psm, false) + " cannot be shown.");
    const bool indexed = bits <= 8;
    const bool palette16 = h->PalettePsm() == PsmCt16 || h->PalettePsm() == PsmCt16S;
    image.Format = *PsmName(psm) ? PsmName(psm) : (std::to_string(bits) + "-bit");
    if (indexed) image.Format += palette16 ? " (1555 palette)" : " (8888 palette)";
    if (h->Width == 0 || h->Height == 0) return fail("The texture has no pixels.");
    // Sides beyond what any GS texture has (1024) are no texture: the count would only allocate.
    if (h->Width > 4096 || h->Height > 4096) return fail("The raster's sides are out of range.");
    image.Width = h->Width;
    image.Height = h->Height;
    uint32_t maxLevels = 1;
    for (uint32_t s = std::max(h->Width, h->Height); s > 1; s >>= 1) ++maxLevels;
    const uint32_t levels = std::min(h->Levels(), maxLevels);

    // 8-bit levels are stored swizzled from data version 1 on, 4-bit ones in version 2 after RW 3.1.
    const TByteReader r(data, dataSize);
    const bool gif = h->DataVersion >= 2 && GifHeadAt(r, 0);
    const bool swizzled
        = (bits == 8 && h->DataVersion >= 1) || (bits == 4 && h->DataVersion >= 2 && LibIdToVersion(version) > 0x31000);
    uint32_t minW = 1, minH = 1;
    TransferMinimum(bits, swizzled && gif, minW, minH);
    std::vector<TLevelAt> found;
    size_t at = 0;
    for (uint32_t k = 0, w = h->Width, ht = h->Height; k < levels;
         ++k, w = std::max(1u, w / 2), ht = std::max(1u, ht / 2)) {
        TLevelAt l;
        l.W = w;
        l.H = ht;
        if (gif) {
            if (!GifHeadAt(r, at)) break;
            const uint64_t words = r.U32At(at + 64) & 0x7FFF;
            l.At = at + GifHead;
            l.Bytes = size_t(words * 16);
            l.BufW = std::max(w, minW);
            const uint64_t need = (uint64_t(l.BufW) * std::max(ht, minH) * bits + 7) / 8;
            if (l.Bytes > dataSize - l.At || l.Bytes < need) break;
            at = l.At + l.Bytes;
        } else {
            // Raw levels one after the other, each padded to 64 bytes when there are several.
            l.At = at;
            l.BufW = w;
            l.Bytes = size_t((uint64_t(w) * ht * bits + 7) / 8);
            if (l.Bytes > dataSize - std::min(dataSize, at)) break;
            at += levels > 1 ? (l.Bytes + 63) & ~size_t(63) : l.Bytes;
        }
        found.push_back(l);
    }
    if (found.empty()) return fail("The first level is cut short or its upload packet is damaged.");

    // The palette follows the pixels (after its own packet in version 2).
    std::vector<uint8_t> palette(256 * 4, 0);
    if (indexed) {
        const size_t entries = bits == 8 ? 256 : 16, entryBytes = palette16 ? 2 : 4;
        size_t p = gif ? std::max<size_t>(h->PixelBytes, at) : std::min(dataSize, at);
        if (gif && h->PixelBytes <= dataSize && GifHeadAt(r, h->PixelBytes)) p = h->PixelBytes;
        if (gif && GifHeadAt(r, p)) p += GifHead;
        if (p > dataSize || dataSize - p < entries * entryBytes) return fail("The palette is cut short.");
        for (size_t i = 0; i < entries; ++i) {
            // 256-colour palettes are stored in CSM1 order: entries 8-15 and 16-23 of every 32 change places.
            const size_t stored = bits == 8 ? (i & ~size_t(0x18)) | ((i & 0x08) << 1) | ((i & 0x10) >> 1) : i;
            uint8_t* out = palette.data() + 4 * i;
            const uint8_t* e = data + p + stored * entryBytes;
            if (palette16) {
                Put1555(out, U16LE(e));
            } else {
                std::copy_n(e, 3, out);
                out[3] = Alpha128(e[3]);
            }
        }
    }

    if (indexed) image.Palette.assign(palette.begin(), palette.begin() + (bits == 8 ? 1024 : 64));
    auto decode = [&](const TLevelAt& l) {
        TImageLevel level { l.W, l.H, {} };
        if (pixels) {
            level.Rgba.assign(size_t(l.W) * l.H * 4, 0);
            const uint8_t* src = data + l.At;
            uint8_t* out = level.Rgba.data();
            for (uint32_t y = 0; y < l.H; ++y)
                for (uint32_t x = 0; x < l.W; ++x, out += 4) {
                    const size_t linear = size_t(y) * l.BufW + x;
                    switch (bits) {
                    case 32: {
                        const uint8_t* p = src + 4 * linear;
                        std::copy_n(p, 3, out);
                        out[3] = Alpha128(p[3]);
                        break;
                    }
                    case 24:
                        std::copy_n(src + 3 * linear, 3, out);
                        out[3] = 255;
                        break;
                    case 16:
                        Put1555(out, U16LE(src + 2 * linear));
                        break;
                    case 8: {
                        const size_t s = swizzled ? Ps2SwizzledIndex(x, y, l.BufW) : linear;
                        if (s < l.Bytes) std::copy_n(palette.data() + 4 * size_t(src[s]), 4, out);
                        break;
                    }
                    default: { // 4 bits, the low nibble first
                        const size_t s = swizzled ? Ps2SwizzledIndex(x, y, l.BufW) : linear;
                        if (s / 2 < l.Bytes) {
                            const uint8_t byte = src[s / 2];
                            std::copy_n(palette.data() + 4 * size_t(s & 1 ? byte >> 4 : byte & 0x0F), 4, out);
                        }
                        break;
                    }
                    }
                }
        }
        image.Levels.push_back(std::move(level));
    };
    image.LevelCount = uint32_t(found.size());
    if (fitSide == 0) {
        for (const TLevelAt& l : found) decode(l);
    } else {
        // The smallest level whose bigger side still reaches fitSide (the last one when none is that small).
        size_t k = 0;
        while (k + 1 < found.size() && std::max(found[k].W, found[k].H) / 2 >= fitSide) ++k;
        image.FirstLevel = uint32_t(k);
        decode(found[k]);
    }
    return image;
}

namespace {

using T = TFieldType;

constexpr const char* Sub = "   ";
constexpr const char* RasterLock
    = "Says how the pixels that follow are stored: Import Section Data changes it together with them.";

std::string Hex64(uint64_t v)
{
    char text[24];
    std::snprintf(text, sizeof text, "0x%016llX", static_cast<unsigned long long>(v));
    return text;
}

// The pixel and palette formats and the mipmap flags of a raster format word.
std::string RasterFormatText(uint32_t f)
{
    static constexpr const char* Pixels[16]
        = { "", "1555", "565", "4444", "LUM8", "8888", "888", "D16", "D24", "D32", "555", "", "", "", "", "" };
    std::string text = Pixels[(f >> 8) & 0xF];
    if (f & 0x2000) text += (text.empty() ? "" : ", ") + std::string("PAL8");
    if (f & 0x4000) text += (text.empty() ? "" : ", ") + std::string("PAL4");
    if (f & 0x8000) text += (text.empty() ? "" : ", ") + std::string("mipmaps");
    if (f & 0x1000) text += (text.empty() ? "" : ", ") + std::string("auto mipmaps");
    return text + (text.empty() ? "" : "; ") + "raster type " + std::to_string(f & 0xFF);
}

} // namespace

void DecodePs2RasterHeader(TInspector& in)
{
    ShowField(in, { "Width:", T::I32, 1, {}, {}, RasterLock });
    ShowField(in, { "Height:", T::I32, 1, {}, {}, RasterLock });
    ShowField(in, { "Depth:", T::I32, 1, {}, {}, RasterLock });
    uint32_t at = in.Position();
    const uint16_t format = in.U16();
    ShowRead(in, { "Raster Format:", T::Hex16, 1, {}, {}, RasterLock }, at, TInspector::Hex2(format),
        RasterFormatText(format));
    at = in.Position();
    const int16_t dataVersion = int16_t(in.U16());
    ShowRead(in, { "Data Version:", T::I16, 1, {}, {}, RasterLock }, at, std::to_string(dataVersion),
        "0: raw pixels; 1: raw, 8-bit levels swizzled; 2: GIF upload packets");
    // TEX0: how the GS reads the texture.
    const uint64_t tex0 = uint64_t(in.U32()) | uint64_t(in.U32()) << 32;
    in.AddValueRow("TEX0:", Hex64(tex0));
    const uint32_t psm = uint32_t(tex0 >> 20) & 0x3F, cpsm = uint32_t(tex0 >> 51) & 0xF;
    auto named = [](uint32_t v, const char* name) {
        return *name ? std::string(name) + " (" + TInspector::Hex2(v) + ")" : TInspector::Hex2(v);
    };
    in.AddValueRow("   Buffer Width:", std::to_string((tex0 >> 14) & 0x3F), "In units of 64 pixels");
    in.AddValueRow("   Pixel Storage:", named(psm, PsmName(psm)));
    in.AddValueRow(
        "   Width, Height (log2):", std::to_string((tex0 >> 26) & 0xF) + "; " + std::to_string((tex0 >> 30) & 0xF));
    in.AddValueRow("   Colour Has Alpha:", (tex0 >> 34) & 1 ? "YES" : "NO");
    in.AddValueRow("   Palette Storage:", named(cpsm, PsmName(cpsm)));
    in.AddValueRow("   Palette Load:", std::to_string((tex0 >> 61) & 7), "1 when the texture has a palette");
    ShowField(in, { "Palette Base:", T::U32 });
    at = in.Position();
    const uint32_t tex1 = in.U32();
    ShowRead(in, { "TEX1 (low word):", T::Hex32, 1, {}, {}, RasterLock }, at, TInspector::Hex2(tex1),
        "Bits 2-4: the number of levels less one (" + std::to_string(((tex1 >> 2) & 7) + 1) + " levels)");
    const uint64_t mip1 = uint64_t(in.U32()) | uint64_t(in.U32()) << 32;
    in.AddValueRow("MIPTBP1:", Hex64(mip1), "GS base and buffer width of levels 1 to 3");
    const uint64_t mip2 = uint64_t(in.U32()) | uint64_t(in.U32()) << 32;
    in.AddValueRow("MIPTBP2:", Hex64(mip2), "GS base and buffer width of levels 4 to 6");
    ShowField(in, { "Pixel Block Size:", T::U32, 1, {}, {}, RasterLock });
    ShowField(in, { "Palette Block Size:", T::U32, 1, {}, {}, RasterLock });
    ShowField(in, { "GS Memory (words):", T::U32 });
    ShowField(in, { "Mipmap K/L:", T::Hex32 });
}

void DecodePs2RasterData(TInspector& in)
{
    // What the data struct holds, read as the picture is: the header is the raster's first Struct.
    const TSecNode* raster = in.Node->Parent();
    const TSecNode* header = nullptr;
    for (const TSecNode* c : *raster)
        if (c->Rec.SecType == rwStruct && c->Rec.HasData && c != in.Node) {
            header = c;
            break;
        }
    const auto h = header ? ReadPs2Header(header->Rec.Data.Memory(), header->Rec.Data.Size()) : std::nullopt;
    if (!h) {
        in.SetSecInfo("The raster header is missing or cut short.");
        return;
    }
    const TTextureImage image = DecodePs2Raster(header->Rec.Data.Memory(), header->Rec.Data.Size(),
        in.Rec.Data.Memory(), in.Rec.Data.Size(), in.Rec.Version, 0, false);
    in.AddValueRow("Format:", image.Format);
    if (!image.Error.empty()) in.AddValueRow("Picture:", image.Error);
    // The upload packets: per level (and for the palette) the rectangle sent and the 16-byte words of
    // pixels that follow. The sizes of the pixels follow from them, so the rows stay read-only.
    const TByteReader& body = in.Body;
    uint32_t at = 0;
    const uint32_t levels = std::max<uint32_t>(image.LevelCount, 1);
    for (uint32_t k = 0; k <= levels && h->DataVersion >= 2; ++k) {
        const bool palette = k == levels;
        if (palette) {
            if (image.Palette.empty()) break;
            at = std::max(at, h->PixelBytes);
        }
        if (uint64_t(at) + GifHead > body.Size() || !GifHeadAt(body, at)) break;
        in.SetPosition(at);
        in.AddValueRow(palette ? std::string("[Palette Upload]") : "[Level " + std::to_string(k + 1) + " Upload]", "");
        in.Skip(32);
        ShowField(in, { "TRXREG Width, Height:", T::U32List, 2, {}, {}, RasterLock }, Sub);
        in.Skip(24);
        const uint32_t words = in.U32() & 0x7FFF;
        ShowRead(in, { "   Quadwords:", T::U32, 1, {}, {}, RasterLock }, at + 64, std::to_string(words),
            std::to_string(uint64_t(words) * 16) + " bytes of " + (palette ? "colours" : "pixels") + " follow");
        at += uint32_t(GifHead + uint64_t(words) * 16);
    }
    in.SetPosition(uint32_t(body.Size()));
}

} // namespace strandel
