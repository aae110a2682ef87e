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
    for (const Case& c : { Case { "tiny with alpha", 3, 2, false }, Case { "tiny opaque", 3, 2, true },
             Case { "one pixel", 1, 1, true }, Case { "big opaque", 1200, 1000, true }, Case { "big with alpha", 1200, 1000, false } }) {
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
