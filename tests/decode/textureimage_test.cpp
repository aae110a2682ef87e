// Texture natives decoded to RGBA: every raster format on a tiny handmade texture, real dictionaries of
// three games checked pixel by pixel against the stored bytes, and headers that lie.
#include "ChunkBuilder.h"
#include "ScriptedUi.h"
#include "TextureImage.h"

#include <gmock/gmock.h>

using namespace strandel;
using namespace strandel::test;

namespace {

// A D3D8/D3D9 (or Xbox) native Struct body: the 88-byte header, the palette, then the levels.
Bytes Native(uint32_t platform, uint32_t raster, uint32_t format, uint16_t w, uint16_t h, uint8_t depth, uint8_t code,
    const Bytes& palette, const std::vector<Bytes>& levels)
{
    ByteWriter b;
    b.U32(platform).U32(0x1102).Fixed("tex", 32).Fixed("", 32).U32(raster).U32(format);
    b.U16(w).U16(h).U8(depth).U8(uint8_t(levels.size())).U8(4).U8(code);
    Bytes out = b.Take();
    if (platform == 5) {
        uint32_t total = 0;
        for (const Bytes& l : levels) total += uint32_t(l.size());
        ByteWriter t;
        t.U32(total);
        out.insert(out.end(), t.Get().begin(), t.Get().end());
    }
    out.insert(out.end(), palette.begin(), palette.end());
    for (const Bytes& l : levels) {
        if (platform != 5) {
            ByteWriter s;
            s.U32(uint32_t(l.size()));
            out.insert(out.end(), s.Get().begin(), s.Get().end());
        }
        out.insert(out.end(), l.begin(), l.end());
    }
    return out;
}

using Rgba = std::array<int, 4>;

Rgba Pixel(const TImageLevel& l, uint32_t x, uint32_t y)
{
    const uint8_t* p = l.Rgba.data() + (size_t(y) * l.Width + x) * 4;
    return { p[0], p[1], p[2], p[3] };
}

struct FormatCase {
    const char* what;
    Bytes body;
    const char* format;
    std::vector<Rgba> pixels; // the first row, left to right
};

// Each case decodes, names its format and gives its first row's pixels, every channel within tolerance.
template <size_t N> void ExpectFirstRows(const FormatCase (&cases)[N], int tolerance)
{
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.what);
        TTextureImage img = DecodeTextureImage(tc.body.data(), tc.body.size());
        ASSERT_TRUE(img.Ok()) << img.Error;
        EXPECT_EQ(img.Format, tc.format);
        for (size_t x = 0; x < tc.pixels.size(); ++x) {
            Rgba got = Pixel(img.Levels[0], uint32_t(x), 0);
            for (int c = 0; c < 4; ++c)
                EXPECT_NEAR(got[c], tc.pixels[x][c], tolerance) << "pixel " << x << " channel " << c;
        }
    }
}

Bytes Pal8Palette()
{
    Bytes p(1024, 0);
    const uint8_t e1[] = { 10, 20, 30, 40 }, e2[] = { 200, 100, 50, 255 };
    std::copy(e1, e1 + 4, p.begin() + 4);
    std::copy(e2, e2 + 4, p.begin() + 8);
    return p;
}

// Opens a corpus file and calls fn with each texture native's picture (which must decode) and the bytes
// of its Struct; returns how many calls fn counted as checked (it returns true for those).
template <class F> int ForEachTexture(const std::string& name, F fn)
{
    Fixture f;
    EXPECT_TRUE(f.app.OpenFile(false, CorpusDir() + "/" + name));
    int checked = 0;
    f.app.Doc.Tree.ForEach([&](const TSecNode* n) {
        if (n->Rec.SecType != 0x15) return;
        const TTextureImage img = TextureImage(n);
        ASSERT_TRUE(img.Ok()) << img.Error;
        if (fn(img, n->FirstChild()->Rec.Data.Memory())) ++checked;
    });
    return checked;
}

} // namespace

TEST(TextureImage, EveryRasterFormat)
{
    // DXT1 block: colour 0 pure red, colour 1 pure blue, first row indices 0, 1, 2, 3.
    const Bytes dxt1 = { 0x00, 0xF8, 0x1F, 0x00, 0xE4, 0, 0, 0 };
    // DXT3: explicit alpha 0xF, 0x0, ... then the colour block.
    Bytes dxt3 = { 0x0F, 0, 0, 0, 0, 0, 0, 0 };
    dxt3.insert(dxt3.end(), dxt1.begin(), dxt1.end());
    // DXT5: alpha endpoints 255 and 0, first row alpha indices 0, 1 (then 0), colour block as above.
    Bytes dxt5 = { 255, 0, 0x08, 0, 0, 0, 0, 0 };
    dxt5.insert(dxt5.end(), dxt1.begin(), dxt1.end());
    const FormatCase cases[] = {
        { "D3D8 8888 (stored B, G, R, A)", Native(8, 0x500, 0, 2, 1, 32, 0, {}, { { 1, 2, 3, 4, 5, 6, 7, 8 } }), "8888",
            { { 3, 2, 1, 4 }, { 7, 6, 5, 8 } } },
        { "D3D8 888 (fourth byte unused)", Native(8, 0x600, 0, 1, 1, 32, 0, {}, { { 1, 2, 3, 0 } }), "888",
            { { 3, 2, 1, 255 } } },
        { "D3D8 1555", Native(8, 0x100, 0, 2, 1, 16, 0, {}, { { 0x00, 0xFC, 0x1F, 0x00 } }), "1555",
            { { 255, 0, 0, 255 }, { 0, 0, 255, 0 } } },
        { "D3D8 565", Native(8, 0x200, 0, 2, 1, 16, 0, {}, { { 0xE0, 0x07, 0x1F, 0x00 } }), "565",
            { { 0, 255, 0, 255 }, { 0, 0, 255, 255 } } },
        { "D3D8 4444", Native(8, 0x300, 0, 1, 1, 16, 0, {}, { { 0x21, 0x84 } }), "4444", { { 68, 34, 17, 136 } } },
        { "D3D8 LUM8", Native(8, 0x400, 0, 2, 1, 8, 0, {}, { { 0, 200 } }), "LUM8",
            { { 0, 0, 0, 255 }, { 200, 200, 200, 255 } } },
        { "D3D8 555", Native(8, 0xA00, 0, 1, 1, 16, 0, {}, { { 0x1F, 0x00 } }), "555", { { 0, 0, 255, 255 } } },
        { "D3D8 PAL8 of 8888 entries", Native(8, 0x2500, 0, 2, 1, 8, 0, Pal8Palette(), { { 1, 2 } }), "PAL8 8888",
            { { 10, 20, 30, 40 }, { 200, 100, 50, 255 } } },
        { "D3D8 PAL8 of 888 entries: opaque", Native(8, 0x2600, 0, 2, 1, 8, 0, Pal8Palette(), { { 1, 2 } }), "PAL8 888",
            { { 10, 20, 30, 255 }, { 200, 100, 50, 255 } } },
        { "D3D9 A8L8", Native(9, 0, 51, 1, 1, 16, 0, {}, { { 90, 7 } }), "A8L8", { { 90, 90, 90, 7 } } },
        { "D3D9 A8R8G8B8", Native(9, 0x500, 21, 1, 1, 32, 0, {}, { { 1, 2, 3, 4 } }), "A8R8G8B8", { { 3, 2, 1, 4 } } },
        { "D3D8 DXT1", Native(8, 0x200, 0, 4, 4, 16, 1, {}, { dxt1 }), "DXT1",
            { { 255, 0, 0, 255 }, { 0, 0, 255, 255 }, { 170, 0, 85, 255 }, { 85, 0, 170, 255 } } },
        { "D3D9 DXT3", Native(9, 0x300, 0x33545844, 4, 4, 16, 8, {}, { dxt3 }), "DXT3",
            { { 255, 0, 0, 255 }, { 0, 0, 255, 0 }, { 170, 0, 85, 0 }, { 85, 0, 170, 0 } } },
        { "D3D9 DXT5", Native(9, 0x300, 0x35545844, 4, 4, 16, 8, {}, { dxt5 }), "DXT5",
            { { 255, 0, 0, 255 }, { 0, 0, 255, 0 }, { 170, 0, 85, 255 }, { 85, 0, 170, 255 } } },
        { "Xbox DXT1 (not swizzled)", Native(5, 0x200, 0, 4, 4, 16, 0x0C, {}, { dxt1 }), "DXT1",
            { { 255, 0, 0, 255 }, { 0, 0, 255, 255 }, { 170, 0, 85, 255 }, { 85, 0, 170, 255 } } },
        // 4 x 2 swizzled: stored order (0,0) (1,0) (0,1) (1,1) (2,0) (3,0) (2,1) (3,1).
        { "Xbox LUM8 swizzled", Native(5, 0x400, 0, 4, 2, 8, 0, {}, { { 0, 1, 10, 11, 2, 3, 12, 13 } }), "LUM8",
            { { 0, 0, 0, 255 }, { 1, 1, 1, 255 }, { 2, 2, 2, 255 }, { 3, 3, 3, 255 } } },
    };
    ExpectFirstRows(cases, 1);
}

// PAL4: sixteen colours whatever the depth. At depth 4 two indices share a byte (the first pixel in the low
// half); at depth 8 each takes a byte. Writers keep the palette in 32 entries or in 16: the size after
// which the levels end with the body is the one.
TEST(TextureImage, Pal4AtDepthFourAndEight)
{
    // Entry 1, 2 and 3 are colours; the entries past 16 of a 32-entry palette are filler that must not be
    // taken for a level size.
    const auto palette = [](size_t entries) {
        Bytes p(entries * 4, 0);
        const uint8_t colours[3][4] = { { 10, 20, 30, 40 }, { 200, 100, 50, 255 }, { 1, 2, 3, 4 } };
        for (size_t k = 0; k < 3; ++k) std::copy(colours[k], colours[k] + 4, p.begin() + 4 * (k + 1));
        for (size_t k = 16; k < entries; ++k) std::fill(p.begin() + 4 * k, p.begin() + 4 * k + 4, uint8_t(0x77));
        return p;
    };
    const std::vector<Rgba> row { { 10, 20, 30, 40 }, { 200, 100, 50, 255 }, { 1, 2, 3, 4 }, { 0, 0, 0, 0 } };
    const Bytes packed { 0x21, 0x03 }, bytes { 1, 2, 3, 0 };
    const FormatCase cases[] = {
        { "D3D8 depth 4, 32 entries", Native(8, 0x4500, 0, 4, 1, 4, 0, palette(32), { packed }), "PAL4 8888", row },
        { "D3D8 depth 4, 16 entries", Native(8, 0x4500, 0, 4, 1, 4, 0, palette(16), { packed }), "PAL4 8888", row },
        { "D3D8 depth 8, 32 entries", Native(8, 0x4500, 0, 4, 1, 8, 0, palette(32), { bytes }), "PAL4 8888", row },
        { "D3D8 depth 8, 16 entries", Native(8, 0x4500, 0, 4, 1, 8, 0, palette(16), { bytes }), "PAL4 8888", row },
        { "D3D8 depth 8, two levels", Native(8, 0x4500, 0, 4, 1, 8, 0, palette(16), { bytes, { 1, 2 } }), "PAL4 8888",
            row },
        { "D3D8 depth 8 of 888 entries: opaque", Native(8, 0x4600, 0, 2, 1, 8, 0, palette(32), { { 1, 2 } }),
            "PAL4 888", { { 10, 20, 30, 255 }, { 200, 100, 50, 255 } } },
        { "D3D9 P8 with the PAL4 bit, depth 8", Native(9, 0x4500, 41, 4, 1, 8, 0, palette(32), { bytes }), "PAL4 8888",
            row },
        // An index beyond the sixteen colours reads as transparent black.
        { "D3D8 depth 8, index out of the palette", Native(8, 0x4500, 0, 2, 1, 8, 0, palette(16), { { 1, 200 } }),
            "PAL4 8888", { { 10, 20, 30, 40 }, { 0, 0, 0, 0 } } },
    };
    ExpectFirstRows(cases, 0);
    // The levels count as stored: the two-level texture keeps both.
    const Bytes two = Native(8, 0x4500, 0, 4, 1, 8, 0, palette(16), { bytes, { 1, 2 } });
    EXPECT_EQ(DecodeTextureImage(two.data(), two.size()).LevelCount, 2u);
    // A palette shorter than sixteen entries is cut short.
    const Bytes cut = Native(8, 0x4500, 0, 4, 1, 8, 0, Bytes(40, 0), {});
    EXPECT_THAT(DecodeTextureImage(cut.data(), cut.size()).Error, testing::HasSubstr("palette"));
}

TEST(TextureImage, RealDictionariesMatchTheirStoredBytes)
{
    // GTA III: 8-bit palettes. Every pixel is its palette entry.
    for (const char* name : { "gta3mod_hud.txd", "gta3mod_sewers.txd" }) {
        SCOPED_TRACE(name);
        const int checked = ForEachTexture(name, [](const TTextureImage& img, const uint8_t* body) {
            const uint32_t w = U16LE(body + 80);
            const uint32_t raster = U32LE(body + 72);
            if (!(raster & 0x2000)) return false;
            const bool alpha = (raster & 0x0F00) == 0x500;
            const uint8_t* palette = body + 88;
            const uint8_t* pixels = palette + 1024 + 4;
            for (uint32_t y = 0; y < img.Levels[0].Height; y += 7)
                for (uint32_t x = 0; x < w; x += 5) {
                    const uint8_t* e = palette + pixels[y * w + x] * 4;
                    EXPECT_EQ(Pixel(img.Levels[0], x, y), (Rgba { e[0], e[1], e[2], alpha ? e[3] : 255 }));
                }
            return true;
        });
        EXPECT_GT(checked, 0);
    }
    // The DXT fixture and the SA infernus: each texture's first pixel against its first block decoded by
    // hand (colour 0 or 1 where the index says so).
    for (const char* name : { "rwparser_dxtDecoding.txd", "gtasa_infernus_rwparser.txd", "gtavc_xbox_CSHands.txd" }) {
        SCOPED_TRACE(name);
        const int checked = ForEachTexture(name, [](const TTextureImage& img, const uint8_t* body) {
            EXPECT_EQ(img.Levels[0].Width, U16LE(body + 80));
            EXPECT_EQ(img.Levels[0].Height, U16LE(body + 82));
            const bool dxt3or5 = img.Format == "DXT3" || img.Format == "DXT5";
            if (img.Format.rfind("DXT", 0) != 0) return false;
            const uint8_t* block = body + 88 + 4 + (dxt3or5 ? 8 : 0);
            const uint32_t c0 = U16LE(block), c1 = U16LE(block + 2), index = block[4] & 3;
            if (index > 1) return false; // an interpolated colour: left to the format table above
            const uint32_t c = index == 0 ? c0 : c1;
            const Rgba got = Pixel(img.Levels[0], 0, 0);
            EXPECT_NEAR(got[0], (c >> 11) * 255 / 31, 4);
            EXPECT_NEAR(got[1], (c >> 5 & 63) * 255 / 63, 4);
            EXPECT_NEAR(got[2], (c & 31) * 255 / 31, 4);
            return true;
        });
        EXPECT_GT(checked, 0);
    }
}

TEST(TextureImage, LyingHeadersGiveAReason)
{
    const Bytes good = Native(8, 0x500, 0, 8, 8, 32, 0, {}, { Bytes(256, 7), Bytes(64, 7) });
    // Every cut of a good body: a reason or fewer levels, never a read past the end.
    for (size_t n = 0; n < good.size(); ++n) {
        TTextureImage img = DecodeTextureImage(good.data(), n);
        if (img.Ok())
            EXPECT_LE(img.Levels.size(), 1u);
        else
            EXPECT_FALSE(img.Error.empty());
    }
    EXPECT_EQ(DecodeTextureImage(good.data(), good.size()).Levels.size(), 2u);

    auto reason = [](Bytes body) { return DecodeTextureImage(body.data(), body.size()).Error; };
    Bytes huge = good;
    huge[80] = huge[81] = huge[82] = huge[83] = 0xFF; // 65535 x 65535 in a body of 400 bytes
    EXPECT_THAT(reason(huge), testing::HasSubstr("first level is shorter"));
    Bytes manyLevels = good;
    manyLevels[85] = 255; // capped at the four levels an 8 x 8 texture can have
    EXPECT_TRUE(DecodeTextureImage(manyLevels.data(), manyLevels.size()).Ok());
    Bytes lyingSize = good;
    lyingSize[88] = 0xFF, lyingSize[89] = 0xFF, lyingSize[90] = 0xFF, lyingSize[91] = 0x7F;
    EXPECT_THAT(reason(lyingSize), testing::HasSubstr("first level is shorter"));
    EXPECT_THAT(reason(Native(8, 0x2500, 0, 8, 8, 8, 0, Bytes(100, 0), {})), testing::HasSubstr("palette"));
    EXPECT_THAT(reason(Native(8, 0x700, 0, 8, 8, 16, 0, {}, { Bytes(128, 0) })), testing::HasSubstr("raster format"));
    Bytes ps2 = { 'P', 'S', '2', 0, 0x02, 0x11, 0, 0 };
    EXPECT_THAT(reason(ps2), testing::HasSubstr("PS2"));
    EXPECT_THAT(reason(Native(5, 0x400, 0, 6, 4, 8, 0, {}, { Bytes(24, 0) })), testing::HasSubstr("power-of-two"));
}

TEST(TextureImage, OnlyTheLevelAThumbnailNeeds)
{
    // An 8 x 4 8888 texture with its four levels, each one colour: level k is k + 1 in every byte.
    std::vector<Bytes> levels;
    for (uint32_t k = 0, w = 8, h = 4; k < 4; ++k, w = std::max(1u, w / 2), h = std::max(1u, h / 2))
        levels.push_back(Bytes(w * h * 4, uint8_t(k + 1)));
    const Bytes body = Native(8, 0x500, 0, 8, 4, 32, 0, {}, levels);
    struct Case {
        uint32_t fitSide;
        uint32_t width, height; // of the one level decoded
    };
    // The smallest level whose bigger side still reaches the side asked for; the full size when none is
    // that big; the last level for a tiny side.
    for (const Case& c : { Case { 8, 8, 4 }, Case { 5, 8, 4 }, Case { 4, 4, 2 }, Case { 3, 4, 2 }, Case { 2, 2, 1 },
             Case { 1, 1, 1 }, Case { 100, 8, 4 } }) {
        SCOPED_TRACE(c.fitSide);
        const TTextureImage img = DecodeTextureImage(body.data(), body.size(), c.fitSide);
        ASSERT_TRUE(img.Ok()) << img.Error;
        ASSERT_EQ(img.Levels.size(), 1u);
        EXPECT_EQ(img.Levels[0].Width, c.width);
        EXPECT_EQ(img.Levels[0].Height, c.height);
        EXPECT_EQ(img.Width, 8u);
        EXPECT_EQ(img.Height, 4u);
        const int k = c.width == 8 ? 1 : c.width == 4 ? 2 : c.width == 2 ? 3 : 4;
        EXPECT_EQ(Pixel(img.Levels[0], 0, 0), (Rgba { k, k, k, k }));
        EXPECT_EQ(img.FirstLevel, uint32_t(k - 1));
        EXPECT_EQ(img.LevelCount, 4u);
    }
    // A chain cut after its second level: the last level present stands in for the smaller ones.
    const Bytes cut(body.begin(), body.begin() + 88 + 4 + 128 + 4 + 32 + 4);
    const TTextureImage img = DecodeTextureImage(cut.data(), cut.size(), 1);
    ASSERT_TRUE(img.Ok());
    EXPECT_EQ(img.Levels[0].Width, 4u);
    EXPECT_EQ(img.LevelCount, 2u);
    EXPECT_EQ(DecodeTextureImage(body.data(), body.size()).LevelCount, 4u);
}

TEST(TextureImage, TheDxtFixtureShowsItsRainbowDiamond)
{
    // rwparser_dxtDecoding.txd holds one picture three times (DXT1, DXT3, DXT5): a diamond of rings, red
    // at the centre out to magenta, on a transparent ground. Walking up from the centre meets every ring.
    enum Colour { Red, Yellow, Green, Cyan, Blue, Magenta, Clear };
    auto colour = [](Rgba p) {
        auto high = [](int v) { return v >= 160; };
        auto low = [](int v) { return v <= 60; };
        if (p[3] == 0) return Clear;
        if (high(p[0]) && low(p[1]) && low(p[2])) return Red;
        if (high(p[0]) && high(p[1]) && low(p[2])) return Yellow;
        if (low(p[0]) && high(p[1]) && low(p[2])) return Green;
        if (low(p[0]) && high(p[1]) && high(p[2])) return Cyan;
        if (low(p[0]) && p[1] < 160 && high(p[2])) return Blue;
        if (high(p[0]) && low(p[1]) && high(p[2])) return Magenta;
        return Colour(-1);
    };
    struct Sample {
        uint32_t x, y;
        Colour expected;
    };
    const Sample samples[] = { { 32, 32, Clear }, { 32, 28, Red }, { 32, 24, Yellow }, { 32, 16, Cyan },
        { 32, 12, Blue }, { 32, 6, Magenta }, { 0, 0, Clear }, { 2, 32, Clear }, { 20, 8, Clear } };
    std::vector<std::string> formats;
    ForEachTexture("rwparser_dxtDecoding.txd", [&](const TTextureImage& img, const uint8_t*) {
        formats.push_back(img.Format);
        SCOPED_TRACE(img.Format);
        EXPECT_EQ(img.Levels[0].Width, 64u);
        if (img.Levels[0].Width != 64u) return false;
        for (const Sample& s : samples)
            EXPECT_EQ(colour(Pixel(img.Levels[0], s.x, s.y)), s.expected) << s.x << "," << s.y;
        // The DXT1 ground is transparent black; DXT3 and DXT5 keep colour under zero alpha.
        if (img.Format == "DXT1") {
            EXPECT_EQ(Pixel(img.Levels[0], 0, 0), (Rgba { 0, 0, 0, 0 }));
        }
        return true;
    });
    EXPECT_THAT(formats, testing::ElementsAre("DXT1", "DXT3", "DXT5"));
}
