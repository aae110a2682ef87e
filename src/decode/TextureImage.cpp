#include "TextureImage.h"

#include "Ps2Raster.h"

#include "ByteIO.h"
#include "SectionIds.h"

#include <algorithm>
#include <squish.h>

namespace strandel {

namespace {

// How the pixels of a level are stored.
enum class TPixels {
    None,
    Dxt1,
    Dxt3,
    Dxt5,
    B8G8R8A8,
    B8G8R8X8,
    A1R5G5B5,
    X1R5G5B5,
    R5G6B5,
    A4R4G4B4,
    L8,
    A8L8,
    Pal8,
    Pal4
};

struct TPixelFormat {
    TPixels Kind = TPixels::None;
    const char* Name = "";
    bool Pal4 = false; // a palette of sixteen colours (the PAL4 bit), whatever the width of an index
};

// Bytes of one level of w x h pixels.
uint64_t LevelBytes(TPixels kind, uint64_t w, uint64_t h)
{
    const uint64_t blocks = ((w + 3) / 4) * ((h + 3) / 4);
    switch (kind) {
    case TPixels::Dxt1:
        return blocks * 8;
    case TPixels::Dxt3:
    case TPixels::Dxt5:
        return blocks * 16;
    case TPixels::B8G8R8A8:
    case TPixels::B8G8R8X8:
        return w * h * 4;
    case TPixels::A1R5G5B5:
    case TPixels::X1R5G5B5:
    case TPixels::R5G6B5:
    case TPixels::A4R4G4B4:
    case TPixels::A8L8:
        return w * h * 2;
    case TPixels::L8:
    case TPixels::Pal8:
        return w * h;
    case TPixels::Pal4:
        return (w * h + 1) / 2;
    case TPixels::None:
        return 0;
    }
    return 0;
}

// The raster format word's pixel format (bits 8-11), with the palette bits.
TPixelFormat FromRasterFormat(uint32_t raster, uint8_t depth)
{
    if (raster & 0x2000) return { TPixels::Pal8, "PAL8" };
    // Sixteen colours: at depth 4 two indices share a byte, at any other depth (8 in practice: Direct3D
    // has no four-bit palette format) each index takes a byte of its own.
    if (raster & 0x4000) return { depth == 4 ? TPixels::Pal4 : TPixels::Pal8, "PAL4", true };
    switch (raster & 0x0F00) {
    case 0x100:
        return { TPixels::A1R5G5B5, "1555" };
    case 0x200:
        return { TPixels::R5G6B5, "565" };
    case 0x300:
        return { TPixels::A4R4G4B4, "4444" };
    case 0x400:
        return { TPixels::L8, "LUM8" };
    case 0x500:
        return { TPixels::B8G8R8A8, "8888" };
    case 0x600:
        return { TPixels::B8G8R8X8, "888" };
    case 0xA00:
        return { TPixels::X1R5G5B5, "555" };
    default:
        return {};
    }
}

TPixelFormat FromDxt(unsigned n)
{
    switch (n) {
    case 1:
        return { TPixels::Dxt1, "DXT1" };
    case 2:
    case 3:
        return { TPixels::Dxt3, n == 2 ? "DXT2" : "DXT3" };
    case 4:
    case 5:
        return { TPixels::Dxt5, n == 4 ? "DXT4" : "DXT5" };
    default:
        return {};
    }
}

TPixelFormat FromD3DFormat(uint32_t format, uint32_t raster, uint8_t depth)
{
    if ((format & 0x00FFFFFF) == 0x545844) return FromDxt(format >> 24 >= '1' ? (format >> 24) - '0' : 0);
    switch (format) {
    case 21:
        return { TPixels::B8G8R8A8, "A8R8G8B8" };
    case 22:
        return { TPixels::B8G8R8X8, "X8R8G8B8" };
    case 23:
        return { TPixels::R5G6B5, "R5G6B5" };
    case 24:
        return { TPixels::X1R5G5B5, "X1R5G5B5" };
    case 25:
        return { TPixels::A1R5G5B5, "A1R5G5B5" };
    case 26:
        return { TPixels::A4R4G4B4, "A4R4G4B4" };
    case 41:
        // Eight-bit indices into 256 colours, unless the raster format says the palette has sixteen.
        return (raster & 0x6000) == 0x4000 ? FromRasterFormat(raster, depth) : TPixelFormat { TPixels::Pal8, "P8" };
    case 50:
        return { TPixels::L8, "L8" };
    case 51:
        return { TPixels::A8L8, "A8L8" };
    default:
        return FromRasterFormat(raster, depth);
    }
}

uint8_t Expand(uint32_t v, int bits)
{
    return uint8_t(bits == 1 ? (v ? 255 : 0) : (v * 255 + ((1u << bits) - 1) / 2) / ((1u << bits) - 1));
}

// The Xbox keeps uncompressed pixels in Morton order: the bits of x and y interleaved, x first, for as
// long as both dimensions have bits.
uint64_t SwizzledIndex(uint32_t x, uint32_t y, uint32_t w, uint32_t h)
{
    uint64_t index = 0, bit = 1;
    for (uint32_t mask = 1; mask < w || mask < h; mask <<= 1) {
        if (mask < w) {
            if (x & mask) index |= bit;
            bit <<= 1;
        }
        if (mask < h) {
            if (y & mask) index |= bit;
            bit <<= 1;
        }
    }
    return index;
}

void DecodeLevel(TPixels kind, const uint8_t* p, const uint8_t* palette, bool swizzled, TImageLevel& level)
{
    const uint32_t w = level.Width, h = level.Height;
    level.Rgba.assign(size_t(w) * h * 4, 0);
    uint8_t* out = level.Rgba.data();
    if (kind == TPixels::Dxt1 || kind == TPixels::Dxt3 || kind == TPixels::Dxt5) {
        // Block by block rather than through the library's whole-image call, which may start threads of its
        // own: callers that decode many textures spread them over the cores themselves.
        const int flag = kind == TPixels::Dxt1 ? squish::kDxt1 : kind == TPixels::Dxt3 ? squish::kDxt3 : squish::kDxt5;
        const size_t blockBytes = kind == TPixels::Dxt1 ? 8 : 16;
        uint8_t pixels[16 * 4];
        for (uint32_t by = 0; by < h; by += 4) {
            for (uint32_t bx = 0; bx < w; bx += 4, p += blockBytes) {
                squish::Decompress(pixels, p, flag);
                const uint32_t cw = std::min(4u, w - bx);
                for (uint32_t y = 0; y < 4 && by + y < h; ++y)
                    std::copy_n(pixels + y * 16, cw * 4, out + (size_t(by + y) * w + bx) * 4);
            }
        }
        return;
    }
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            const uint64_t i = swizzled ? SwizzledIndex(x, y, w, h) : uint64_t(y) * w + x;
            uint8_t* o = out + (size_t(y) * w + x) * 4;
            auto rgba = [o](uint8_t r, uint8_t g, uint8_t b, uint8_t a) { o[0] = r, o[1] = g, o[2] = b, o[3] = a; };
            switch (kind) {
            case TPixels::B8G8R8A8:
                rgba(p[i * 4 + 2], p[i * 4 + 1], p[i * 4], p[i * 4 + 3]);
                break;
            case TPixels::B8G8R8X8:
                rgba(p[i * 4 + 2], p[i * 4 + 1], p[i * 4], 255);
                break;
            case TPixels::A1R5G5B5:
            case TPixels::X1R5G5B5: {
                const uint32_t v = U16LE(p + i * 2);
                rgba(Expand(v >> 10 & 31, 5), Expand(v >> 5 & 31, 5), Expand(v & 31, 5),
                    kind == TPixels::X1R5G5B5 ? 255 : Expand(v >> 15, 1));
                break;
            }
            case TPixels::R5G6B5: {
                const uint32_t v = U16LE(p + i * 2);
                rgba(Expand(v >> 11, 5), Expand(v >> 5 & 63, 6), Expand(v & 31, 5), 255);
                break;
            }
            case TPixels::A4R4G4B4: {
                const uint32_t v = U16LE(p + i * 2);
                rgba(Expand(v >> 8 & 15, 4), Expand(v >> 4 & 15, 4), Expand(v & 15, 4), Expand(v >> 12, 4));
                break;
            }
            case TPixels::L8:
                rgba(p[i], p[i], p[i], 255);
                break;
            case TPixels::A8L8:
                rgba(p[i * 2], p[i * 2], p[i * 2], p[i * 2 + 1]);
                break;
            case TPixels::Pal8:
            case TPixels::Pal4: {
                const uint32_t k = kind == TPixels::Pal8 ? p[i] : (p[i / 2] >> (i % 2 ? 4 : 0)) & 15;
                const uint8_t* e = palette + size_t(k) * 4;
                rgba(e[0], e[1], e[2], e[3]);
                break;
            }
            default:
                break;
            }
        }
    }
}

// The entries a PAL4 palette is stored in. It has sixteen colours, but writers keep them in 32 entries (the
// size of a Direct3D palette for them) or in 16. The one after which the levels end with the body wins (on
// the Xbox, whose levels carry no sizes, the one after which the first level fits), else the one after
// which the first level's size fits it, else 32.
size_t Pal4Entries(const TByteReader& r, size_t at, bool xbox, uint64_t firstLevel, uint32_t levels)
{
    constexpr size_t Sizes[] = { 32, 16 };
    const uint64_t size = r.Size();
    if (xbox) {
        for (size_t entries : Sizes)
            if (at + entries * 4 + firstLevel <= size) return entries;
        return 32;
    }
    for (size_t entries : Sizes) {
        uint64_t p = at + entries * 4;
        for (uint32_t k = 0; k < levels && p + 4 <= size; ++k) p += 4 + uint64_t(r.U32At(size_t(p)));
        if (p == size) return entries;
    }
    for (size_t entries : Sizes) {
        const uint64_t p = at + entries * 4;
        if (p + 4 > size) continue;
        const uint64_t declared = r.U32At(size_t(p));
        if (declared >= firstLevel && declared <= size - p - 4) return entries;
    }
    return 32;
}

// The pixel format of a D3D8, D3D9 or Xbox header (88 bytes at least): D3D8 names DXT in its compression
// byte, D3D9 has a D3DFORMAT, Xbox a format code of its own; else the raster format word and depth.
TPixelFormat PixelFormatOf(const uint8_t* body)
{
    const uint32_t platform = U32LE(body), raster = U32LE(body + 72), format = U32LE(body + 76);
    const uint8_t depth = body[84], code = body[87];
    if (platform == PlatformD3D8) return code ? FromDxt(code) : FromRasterFormat(raster, depth);
    if (platform == PlatformD3D9) return FromD3DFormat(format, raster, depth);
    if (code == 0) return FromRasterFormat(raster, depth);
    return code == 0x0C                  ? FromDxt(1)
        : code == 0x0D || code == 0x0E ? FromDxt(3)
        : code == 0x0F                 ? FromDxt(5)
                                       : TPixelFormat {};
}

TTextureImage Fail(TTextureImage image, std::string why)
{
    image.Levels.clear();
    image.Error = std::move(why);
    return image;
}

// Reads the texture; without pixels the levels are checked and counted, and each level that would be
// decoded is listed with its size alone.
TTextureImage ReadTextureImage(const uint8_t* body, size_t size, uint32_t fitSide, bool pixels)
{
    TTextureImage image;
    TByteReader r(body, size);
    const uint32_t platform = r.U32At(0);
    if (platform == PlatformPS2) {
        // The form TextureImageBytes gives a PS2 texture: the 8-byte struct, the raster data's stamp, the
        // header's size, the header, the data.
        if (size < 16) return Fail(image, "The PS2 texture has no raster.");
        const uint32_t version = r.U32At(8), headerSize = std::min<uint32_t>(r.U32At(12), uint32_t(size - 16));
        return DecodePs2Raster(body + 16, headerSize, body + 16 + headerSize, size - 16 - headerSize, version, fitSide, pixels);
    }
    if (platform != PlatformD3D8 && platform != PlatformD3D9 && platform != PlatformXbox)
        return Fail(image, "Unknown platform " + std::to_string(platform) + ".");
    if (size < 88) return Fail(image, "The texture header is cut short.");
    const uint32_t raster = r.U32At(72);
    const uint32_t width = U16LE(body + 80), height = U16LE(body + 82);
    const uint8_t storedLevels = body[85];
    const TPixelFormat pf = PixelFormatOf(body);
    image.Format = pf.Name;
    if (pf.Kind == TPixels::None) return Fail(image, "The raster format cannot be shown.");
    // A palette's entries are in the raster's pixel format: without an alpha channel (888, 565, 555,
    // LUM8) their fourth byte means nothing and the pixels are opaque.
    const uint32_t paletteFormat = raster & 0x0F00;
    const bool paletteAlpha = paletteFormat == 0x500 || paletteFormat == 0x100 || paletteFormat == 0x300;
    if (pf.Kind == TPixels::Pal8 || pf.Kind == TPixels::Pal4) {
        const char* entries = FromRasterFormat(paletteFormat, 0).Name;
        if (*entries) image.Format += std::string(" ") + entries;
    }
    if (width == 0 || height == 0) return Fail(image, "The texture has no pixels.");
    image.Width = width;
    image.Height = height;

    // At most as many levels as halving the bigger side allows.
    uint32_t maxLevels = 1;
    for (uint32_t s = std::max(width, height); s > 1; s >>= 1) ++maxLevels;
    const uint32_t levels = std::min<uint32_t>(std::max<uint32_t>(storedLevels, 1), maxLevels);

    size_t at = platform == PlatformXbox ? 92 : 88;
    std::vector<uint8_t> palette;
    if (pf.Kind == TPixels::Pal8 || pf.Kind == TPixels::Pal4) {
        const size_t entries
            = pf.Pal4 ? Pal4Entries(r, at, platform == PlatformXbox, LevelBytes(pf.Kind, width, height), levels) : 256;
        if (size - std::min(size, at) < entries * 4) return Fail(image, "The palette is cut short.");
        // Room for every index a byte can hold: one beyond a short palette shows as transparent black.
        palette.assign(256 * 4, 0);
        std::copy_n(body + at, entries * 4, palette.begin());
        for (size_t k = 0; k < entries; ++k) {
            if (platform == PlatformXbox) std::swap(palette[k * 4], palette[k * 4 + 2]);
            if (!paletteAlpha) palette[k * 4 + 3] = 255;
        }
        at += entries * 4;
    }

    const bool swizzled
        = platform == PlatformXbox && pf.Kind != TPixels::Dxt1 && pf.Kind != TPixels::Dxt3 && pf.Kind != TPixels::Dxt5;
    if (swizzled && ((width & (width - 1)) || (height & (height - 1))))
        return Fail(image, "A swizzled Xbox raster must have power-of-two sides.");
    // With fitSide, only one level is decoded: the smallest whose bigger side still reaches fitSide (the
    // last one present when none is that small). The others are only checked and counted.
    struct TPending {
        uint32_t W = 0, H = 0;
        const uint8_t* Pixels = nullptr;
    } pending;
    bool chosen = false;
    auto decode = [&](const TPending& l) {
        TImageLevel level { l.W, l.H, {} };
        if (pixels) DecodeLevel(pf.Kind, l.Pixels, palette.data(), swizzled, level);
        image.Levels.push_back(std::move(level));
    };
    uint32_t w = width, h = height;
    for (uint32_t k = 0; k < levels; ++k, w = std::max(1u, w / 2), h = std::max(1u, h / 2)) {
        const uint64_t need = LevelBytes(pf.Kind, w, h);
        size_t stored = size_t(need);
        if (platform != PlatformXbox) {
            // Each level is led by its size.
            if (size - std::min(size, at) < 4) break;
            const uint32_t declared = r.U32At(at);
            at += 4;
            if (declared < need || declared > size - at) {
                if (k == 0)
                    return Fail(image, "The first level is shorter than its " + std::to_string(need) + " bytes.");
                break;
            }
            stored = declared;
        } else if (size - std::min(size, at) < need) {
            if (k == 0) return Fail(image, "The first level is shorter than its " + std::to_string(need) + " bytes.");
            break;
        }
        const TPending level { w, h, body + at };
        at += stored;
        ++image.LevelCount;
        if (fitSide == 0) {
            decode(level);
        } else if (!chosen) {
            pending = level;
            image.FirstLevel = k;
            chosen = std::max(w, h) / 2 < fitSide;
        }
    }
    if (fitSide && pending.Pixels) decode(pending);
    if (image.Levels.empty()) return Fail(image, "The texture holds no level.");
    return image;
}

} // namespace

TTextureImage DecodeTextureImage(const uint8_t* body, size_t size, uint32_t fitSide)
{
    return ReadTextureImage(body, size, fitSide, true);
}

namespace {
// The texture native a section is or belongs to: its Struct, or a part of a PS2 texture's raster.
const TSecNode* NativeOf(const TSecNode* node)
{
    if (!node) return nullptr;
    if (node->Rec.SecType == rwTextureNative) return node;
    const TSecNode* p = node->Parent();
    if (node->Rec.SecType != rwStruct || !p) return nullptr;
    if (p->Rec.SecType == rwTextureNative) return p;
    const TSecNode* g = p->Parent();
    return p->Rec.SecType == rwStruct && g && g->Rec.SecType == rwTextureNative ? g : nullptr;
}
} // namespace

bool IsTextureSection(const TSecNode* node)
{
    return NativeOf(node) != nullptr;
}

const TSecNode* TextureStruct(const TSecNode* node)
{
    const TSecNode* native = NativeOf(node);
    if (!native) return nullptr;
    // A Struct of the native with bytes is its own; the native, a PS2 raster and its parts lead to the first.
    if (node->Parent() != native || !node->Rec.HasData) node = native->FirstChild();
    return node && node->Rec.SecType == rwStruct && node->Rec.HasData ? node : nullptr;
}

std::vector<uint8_t> TextureImageBytes(const TSecNode* node)
{
    const TSecNode* s = TextureStruct(node);
    if (!s) return {};
    const uint8_t* body = s->Rec.Data.Memory();
    const size_t size = s->Rec.Data.Size();
    if (size < 8 || U32LE(body) != PlatformPS2) return std::vector<uint8_t>(body, body + size);
    std::vector<uint8_t> out(body, body + 8);
    const TPs2Raster raster = Ps2RasterOf(s);
    if (!raster.Header) return out;
    const TSecRecord& h = raster.Header->Rec;
    const TSecRecord* d = raster.Data ? &raster.Data->Rec : nullptr;
    out.resize(16);
    PutU32LE(out.data() + 8, d ? d->Version : h.Version);
    PutU32LE(out.data() + 12, uint32_t(h.Data.Size()));
    out.insert(out.end(), h.Data.Memory(), h.Data.Memory() + h.Data.Size());
    if (d) out.insert(out.end(), d->Data.Memory(), d->Data.Memory() + d->Data.Size());
    return out;
}

TTextureImage TextureImage(const TSecNode* node, uint32_t fitSide)
{
    const TSecNode* s = TextureStruct(node);
    if (!s) {
        TTextureImage none;
        none.Error = "Not a texture native.";
        return none;
    }
    // The bytes of a D3D or Xbox texture are read where they are; a PS2 one's are gathered from its raster.
    const uint8_t* body = s->Rec.Data.Memory();
    const size_t size = s->Rec.Data.Size();
    if (size >= 4 && U32LE(body) == PlatformPS2) {
        const std::vector<uint8_t> bytes = TextureImageBytes(s);
        return DecodeTextureImage(bytes.data(), bytes.size(), fitSide);
    }
    return DecodeTextureImage(body, size, fitSide);
}

std::string TextureImageProblem(const TSecNode* node)
{
    const TSecNode* s = TextureStruct(node);
    if (!s) return "Not a texture native.";
    // One level (the smallest) is enough to know whether the picture can be made.
    if (s->Rec.Data.Size() >= 4 && U32LE(s->Rec.Data.Memory()) == PlatformPS2) {
        const std::vector<uint8_t> bytes = TextureImageBytes(s);
        return ReadTextureImage(bytes.data(), bytes.size(), 1, false).Error;
    }
    return ReadTextureImage(s->Rec.Data.Memory(), s->Rec.Data.Size(), 1, false).Error;
}

std::vector<std::string> TextureLevelProblems(const uint8_t* body, size_t size)
{
    std::vector<std::string> out;
    if (size < 4) return out;
    const uint32_t platform = U32LE(body);
    if (platform != PlatformD3D8 && platform != PlatformD3D9 && platform != PlatformXbox) return out;
    // (An Xbox header ends with the size of all its levels.)
    const size_t header = platform == PlatformXbox ? 92 : 88;
    if (size < header) {
        out.push_back("its header is cut short: " + std::to_string(size) + " bytes of " + std::to_string(header));
        return out;
    }
    const TPixelFormat pf = PixelFormatOf(body);
    // Without a known pixel format nothing says how big a level is.
    if (pf.Kind == TPixels::None) return out;
    const uint32_t width = U16LE(body + 80), height = U16LE(body + 82);
    const uint32_t levels = body[85];
    if (width == 0 || height == 0) {
        out.push_back("it is " + std::to_string(width) + " x " + std::to_string(height) + " pixels");
        return out;
    }
    uint32_t maxLevels = 1;
    for (uint32_t s = std::max(width, height); s > 1; s >>= 1) ++maxLevels;
    const std::string sides = std::to_string(width) + " x " + std::to_string(height);
    if (levels > maxLevels)
        out.push_back("its header says " + std::to_string(levels) + " levels; a " + sides + " texture halves to "
            + std::to_string(maxLevels));
    // The palette's size is read as the picture reads it; a PAL4 palette has two readings, so the
    // levels after it are not measured.
    size_t at = platform == PlatformXbox ? 92 : 88;
    if (pf.Kind == TPixels::Pal8 || pf.Kind == TPixels::Pal4) {
        if (pf.Pal4) return out;
        if (size - std::min(size, at) < 1024) {
            out.push_back("its palette is cut short: " + std::to_string(size - std::min(size, at)) + " bytes of 1,024");
            return out;
        }
        at += 1024;
    }
    const uint32_t count = std::min(std::max(levels, 1u), maxLevels);
    uint32_t w = width, h = height;
    if (platform == PlatformXbox) {
        // One block of every level, its size in the header.
        const uint32_t total = U32LE(body + 88);
        uint64_t need = 0;
        for (uint32_t k = 0; k < count; ++k, w = std::max(1u, w / 2), h = std::max(1u, h / 2)) need += LevelBytes(pf.Kind, w, h);
        const uint64_t left = size - std::min(size, at);
        if (total > left)
            out.push_back("its levels claim " + std::to_string(total) + " bytes; the body holds " + std::to_string(left));
        else if (total < need)
            out.push_back("its levels take " + std::to_string(total) + " bytes; " + std::to_string(count) + " levels of "
                + pf.Name + " need " + std::to_string(need));
        return out;
    }
    // Each level is led by its size.
    for (uint32_t k = 0; k < count; ++k, w = std::max(1u, w / 2), h = std::max(1u, h / 2)) {
        const std::string level = "level " + std::to_string(k + 1) + " (" + std::to_string(w) + " x " + std::to_string(h) + ")";
        if (size - std::min(size, at) < 4) {
            out.push_back("the body ends before " + level + " of " + std::to_string(count));
            break;
        }
        const uint32_t declared = U32LE(body + at);
        at += 4;
        const uint64_t need = LevelBytes(pf.Kind, w, h), left = size - at;
        if (declared > left) {
            out.push_back(level + " claims " + std::to_string(declared) + " bytes; the body holds " + std::to_string(left));
            break;
        }
        if (declared < need)
            out.push_back(level + " holds " + std::to_string(declared) + " bytes; " + pf.Name + " needs " + std::to_string(need));
        at += declared;
    }
    return out;
}

} // namespace strandel
