// The PNG writer: a file any reader takes (signature, chunk CRCs, IHDR) holding exactly the pixels given,
// as RGB when every pixel is opaque and RGBA otherwise, small pictures and big ones alike.
#include "Errors.h"
#include "Png.h"
#include "PngReader.h"

#include <gtest/gtest.h>

using namespace strandel;
using namespace strandel::test;

TEST(Png, HoldsThePixels)
{
    struct Case {
        const char* what;
        uint32_t w, h;
        bool opaque;
    };
    // 1200 x 1000 is past the size from which the writer compresses faster.
    for (const Case& c :
        { Case { "tiny with alpha", 3, 2, false }, Case { "tiny opaque", 3, 2, true }, Case { "one pixel", 1, 1, true },
            Case { "big opaque", 1200, 1000, true }, Case { "big with alpha", 1200, 1000, false } }) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> rgba(size_t(c.w) * c.h * 4);
        for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = uint8_t(i * 37 + i / 4093);
        for (size_t i = 3; i < rgba.size(); i += 4)
            if (c.opaque) rgba[i] = 255;
        const TPngPicture pic = ReadPng(EncodePng(c.w, c.h, rgba));
        EXPECT_EQ(pic.Width, c.w);
        EXPECT_EQ(pic.Height, c.h);
        EXPECT_EQ(pic.ColourType, c.opaque ? 2 : 6);
        EXPECT_TRUE(pic.Rgba == rgba);
    }
    std::vector<uint8_t> rgba(16);
    EXPECT_THROW(EncodePng(3, 2, rgba), EConvertError);
    EXPECT_THROW(EncodePng(0, 0, {}), EConvertError);
}

TEST(Png, WrittenRowByRowAsItGoes)
{
    // A picture that does not compress, given in pieces of rows: the file comes out while the rows come
    // in, in IDAT chunks of at most 1 MiB, and reads back as the picture; too few or too many rows are
    // refused.
    const uint32_t w = 1000, h = 1200;
    std::vector<uint8_t> rgba(size_t(w) * h * 4);
    uint32_t seed = 1;
    for (uint8_t& b : rgba) b = uint8_t((seed = seed * 1103515245 + 12345) >> 24);
    std::string png;
    size_t pieces = 0;
    TPngWriter writer(w, h, false, [&](std::string_view piece) {
        png += piece;
        ++pieces;
    });
    for (uint32_t y = 0; y < h; y += 100) writer.AddRows(rgba.data() + size_t(y) * w * 4, 100);
    const size_t beforeFinish = png.size();
    writer.Finish();
    EXPECT_GT(beforeFinish, png.size() / 2);
    EXPECT_GT(pieces, 4u);
    for (size_t at = 8; at + 8 <= png.size();) {
        const uint32_t len = uint32_t(uint8_t(png[at])) << 24 | uint32_t(uint8_t(png[at + 1])) << 16
            | uint32_t(uint8_t(png[at + 2])) << 8 | uint8_t(png[at + 3]);
        EXPECT_LE(len, 1u << 20) << png.substr(at + 4, 4);
        at += 12 + size_t(len);
    }
    const TPngPicture pic = ReadPng(png);
    EXPECT_EQ(pic.ColourType, 6);
    EXPECT_TRUE(pic.Rgba == rgba);
    EXPECT_EQ(ReadPng(EncodePng(w, h, rgba)).Rgba, rgba);

    TPngWriter shortOne(2, 2, true, [](std::string_view) {});
    shortOne.AddRows(rgba.data(), 1);
    EXPECT_THROW(shortOne.Finish(), EConvertError);
    EXPECT_THROW(shortOne.AddRows(rgba.data(), 2), EConvertError);
    EXPECT_THROW(TPngWriter(0, 5, true, [](std::string_view) {}), EConvertError);
}
