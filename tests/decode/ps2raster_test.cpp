// PS2 texture rasters built in code as the PS2 exporter writes them: every GS pixel format the games use
// comes back as the pixels written (swizzled 8-bit and 4-bit levels, CSM1 palettes, alpha 0..128, every
// level), the header and data rows, a level fitted to a side, and damaged rasters refused with a reason.
#include "DecodeFixture.h"

#include "Ps2Raster.h"
#include "Samples.h"
#include "SectionIds.h"
#include "TextureImage.h"

#include <gmock/gmock.h>

#include <set>

using namespace strandel;
using namespace strandel::test;
using testing::HasSubstr;

namespace {

uint32_t Rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a)
{
    return r | g << 8 | b << 16 | a << 24;
}

std::vector<uint32_t> Palette(uint32_t n)
{
    std::vector<uint32_t> p;
    // Alphas that survive halving: even ones and 255.
    for (uint32_t i = 0; i < n; ++i)
        p.push_back(Rgba(i * 7 & 0xFF, 255 - (i & 0xFF), i * 3 & 0xFF, i % 3 ? 255 : (i * 2) & 0xFE));
    return p;
}

uint32_t Pal8Pixel(uint32_t level, uint32_t x, uint32_t y)
{
    return (x * 5 + y * 17 + level * 31) & 0xFF;
}
uint32_t Pal4Pixel(uint32_t level, uint32_t x, uint32_t y)
{
    return (x + y * 3 + level) & 0x0F;
}
uint32_t Rgba32Pixel(uint32_t level, uint32_t x, uint32_t y)
{
    return Rgba(x * 16, y * 16, level * 60, x == 0 ? 0 : 255);
}
uint32_t Rgba16Pixel(uint32_t, uint32_t x, uint32_t y)
{
    return Rgba(x * 64, y * 64, 248, y == 1 ? 0 : 255);
}

std::vector<TPs2Sample> Samples()
{
    return {
        { "pal8", 64, 32, 4, 8, false, Pal8Pixel, Palette(256) },
        { "pal4", 32, 16, 2, 4, false, Pal4Pixel, Palette(16) },
        { "rgba", 8, 8, 3, 32, false, Rgba32Pixel, {} },
        { "c1555", 4, 4, 1, 16, false, Rgba16Pixel, {} },
        { "pal8small", 8, 2, 1, 8, true, Pal8Pixel, Palette(256) },
    };
}

// The RGBA a sample's pixel decodes to: the palette's entry, or the colour (16-bit: five bits a channel).
std::array<uint8_t, 4> Expected(const TPs2Sample& t, uint32_t level, uint32_t x, uint32_t y)
{
    uint32_t c = t.Pixel(level, x, y);
    if (t.Bits <= 8) c = t.Palette[c];
    std::array<uint8_t, 4> out { uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), uint8_t(c >> 24) };
    if (t.Bits == 16 || t.Palette16) {
        for (int k = 0; k < 3; ++k) out[size_t(k)] = uint8_t((out[size_t(k)] >> 3) << 3 | out[size_t(k)] >> 5);
        out[3] = out[3] >= 0x80 ? 255 : 0;
    }
    return out;
}

} // namespace

TEST(Ps2Raster, TheSwizzleOrderIsAPermutation)
{
    for (uint32_t w : { 16u, 32u, 64u, 256u })
        for (uint32_t h : { 4u, 8u, 16u, 32u, 64u }) {
            std::set<uint32_t> seen;
            for (uint32_t y = 0; y < h; ++y)
                for (uint32_t x = 0; x < w; ++x) {
                    const uint32_t s = Ps2SwizzledIndex(x, y, w);
                    ASSERT_LT(s, w * h) << w << " x " << h << " at " << x << ", " << y;
                    seen.insert(s);
                }
            EXPECT_EQ(seen.size(), size_t(w) * h) << w << " x " << h;
        }
}

TEST(Ps2Raster, EveryFormatComesBackAsWritten)
{
    const std::vector<TPs2Sample> samples = Samples();
    Fixture f;
    ASSERT_TRUE(f.Open(MakePs2Txd(samples), "ps2.txd"));
    EXPECT_FALSE(f.app.Doc.ParseError);
    std::vector<TSecNode*> natives;
    f.app.Doc.Tree.ForEach([&](TSecNode* n) {
        if (n->Rec.SecType == rwTextureNative) natives.push_back(n);
    });
    ASSERT_EQ(natives.size(), samples.size());
    const char* formats[]
        = { "PSMT8 (8888 palette)", "PSMT4 (8888 palette)", "PSMCT32", "PSMCT16", "PSMT8 (1555 palette)" };
    for (size_t k = 0; k < samples.size(); ++k) {
        const TPs2Sample& t = samples[k];
        SCOPED_TRACE(t.Name);
        EXPECT_EQ(TextureNativeName(TextureStruct(natives[k])), t.Name);
        const TTextureImage image = TextureImage(natives[k]);
        ASSERT_TRUE(image.Ok()) << image.Error;
        EXPECT_EQ(image.Format, formats[k]);
        EXPECT_EQ(image.Width, t.Width);
        ASSERT_EQ(image.Levels.size(), t.Levels);
        EXPECT_EQ(TextureImageProblem(natives[k]), "");
        for (uint32_t level = 0; level < t.Levels; ++level) {
            const TImageLevel& l = image.Levels[level];
            ASSERT_EQ(l.Width, std::max(1u, t.Width >> level));
            ASSERT_EQ(l.Height, std::max(1u, t.Height >> level));
            for (uint32_t y = 0; y < l.Height; ++y)
                for (uint32_t x = 0; x < l.Width; ++x) {
                    const uint8_t* p = l.Rgba.data() + 4 * (size_t(y) * l.Width + x);
                    ASSERT_EQ((std::array<uint8_t, 4> { p[0], p[1], p[2], p[3] }), Expected(t, level, x, y))
                        << "level " << level << " at " << x << ", " << y;
                }
        }
    }
    // A picture of 20 pixels takes the smallest level that still reaches that side: 32 x 16.
    const TTextureImage fitted = TextureImage(natives[0], 20);
    ASSERT_TRUE(fitted.Ok());
    EXPECT_EQ(fitted.FirstLevel, 1u);
    EXPECT_EQ(fitted.Levels[0].Width, 32u);
    EXPECT_EQ(fitted.LevelCount, 4u);
}

TEST(Ps2Raster, HeaderAndDataRows)
{
    Inspect t;
    ASSERT_TRUE(t.Open(MakePs2Txd({ Samples()[0] })));
    // Dictionary, its Struct, the native, its Struct, two Strings, the raster, its header and data.
    ASSERT_EQ(t.app.Doc.Tree.Item(7)->Rec.Data.Size(), 64u);
    t.ShowIndex(7);
    EXPECT_EQ(t.Value("Width:"), "64");
    EXPECT_EQ(t.Value("Height:"), "32");
    EXPECT_EQ(t.Value("Depth:"), "8");
    EXPECT_EQ(t.Value("Raster Format:"), "0xA504");
    EXPECT_EQ(t.Value("Data Version:"), "2");
    EXPECT_EQ(t.Value("   Pixel Storage:"), "PSMT8 (0x13)");
    EXPECT_EQ(t.Value("   Palette Storage:"), "PSMCT32 (0x00)");
    EXPECT_EQ(t.Value("TEX1 (low word):"), "0x0C");
    EXPECT_EQ(t.Info(), "");
    const TValueList& rows = t.app.Display.vlData;
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows.Key(i) == "Raster Format:") {
            EXPECT_EQ(rows.Hint(i), "8888, PAL8, mipmaps; raster type 4");
        }

    // The data: a packet per level, swizzled 8-bit levels sent as 32-bit ones of half the sides (the
    // smallest padded to 16 x 4), then the palette's 16 x 16 colours.
    t.ShowIndex(8);
    EXPECT_EQ(t.Value("Format:"), "PSMT8 (8888 palette)");
    const Rows rows8 = t.AllRows();
    Rows uploads;
    for (const auto& r : rows8)
        if (r.first.starts_with("[") || r.first == "   TRXREG Width, Height:") uploads.push_back(r);
    EXPECT_EQ(uploads,
        (Rows { { "[Level 1 Upload]", "" }, { "   TRXREG Width, Height:", "32; 16" }, { "[Level 2 Upload]", "" },
            { "   TRXREG Width, Height:", "16; 8" }, { "[Level 3 Upload]", "" }, { "   TRXREG Width, Height:", "8; 4" },
            { "[Level 4 Upload]", "" }, { "   TRXREG Width, Height:", "8; 2" }, { "[Palette Upload]", "" },
            { "   TRXREG Width, Height:", "16; 16" } }));
    EXPECT_EQ(t.Value("   Quadwords:"), "128");
    EXPECT_EQ(t.Info(), "");
    // Every section of the raster shows the texture's picture.
    for (size_t i : { 6u, 7u, 8u }) {
        EXPECT_TRUE(IsTextureSection(t.app.Doc.Tree.Item(i))) << i;
        EXPECT_EQ(TextureStruct(t.app.Doc.Tree.Item(i)), t.app.Doc.Tree.Item(3)) << i;
        EXPECT_TRUE(TextureImage(t.app.Doc.Tree.Item(i)).Ok()) << i;
    }
}

TEST(Ps2Raster, DamagedRastersSayWhy)
{
    const TPs2Sample pal8 = Samples()[0];
    Bytes header;
    struct Case {
        const char* name;
        size_t headerSize; // of the 64 bytes
        size_t dataCut; // bytes taken off the data's end
        const char* why; // a part of the reason; "" when the picture is made (with fewer levels)
        uint32_t levels = 0;
    };
    const Case cases[] = {
        { "header cut", 40, 0, "header is cut short" },
        { "palette cut", 64, 100, "palette is cut short" },
        { "data cut in its second level", 64, 1104 + 600, "palette is cut short" },
        { "no data", 64, SIZE_MAX, "first level" },
    };
    Fixture f;
    ASSERT_TRUE(f.Open(MakePs2Txd({ pal8 })));
    const TSecNode* h = f.app.Doc.Tree.Item(7);
    const TSecNode* d = f.app.Doc.Tree.Item(8);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t dataSize = c.dataCut == SIZE_MAX ? 0 : d->Rec.Data.Size() - c.dataCut;
        const TTextureImage image
            = DecodePs2Raster(h->Rec.Data.Memory(), c.headerSize, d->Rec.Data.Memory(), dataSize, d->Rec.Version);
        EXPECT_FALSE(image.Ok());
        EXPECT_THAT(image.Error, HasSubstr(c.why));
    }
    // The same data without its palette packet: the levels before the cut are found, the palette is missing.
    EXPECT_EQ(DecodePs2Raster(h->Rec.Data.Memory(), 64, d->Rec.Data.Memory(), 0x10, d->Rec.Version).LevelCount, 0u);
}
