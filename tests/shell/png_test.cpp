// The PNG writer: a file any reader takes (signature, chunk CRCs, IHDR) holding exactly the pixels given.
#include "Errors.h"
#include "Png.h"

#include <gtest/gtest.h>
#include <zlib.h>

using namespace strandel;

namespace {
uint32_t U32BE(const std::string& s, size_t at)
{
    return uint32_t(uint8_t(s[at])) << 24 | uint32_t(uint8_t(s[at + 1])) << 16 | uint32_t(uint8_t(s[at + 2])) << 8
        | uint8_t(s[at + 3]);
}
} // namespace

TEST(Png, HoldsThePixelsWithValidChunks)
{
    const uint32_t w = 3, h = 2;
    std::vector<uint8_t> rgba(w * h * 4);
    for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = uint8_t(i * 37);
    const std::string png = EncodePng(w, h, rgba);
    ASSERT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    // Walk the chunks, checking each CRC; collect IHDR and IDAT.
    std::string ihdr, idat, types;
    for (size_t at = 8; at < png.size();) {
        const uint32_t len = U32BE(png, at);
        const std::string type = png.substr(at + 4, 4), data = png.substr(at + 8, len);
        const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(png.data() + at + 4), uInt(len + 4));
        EXPECT_EQ(U32BE(png, at + 8 + len), uint32_t(crc)) << type;
        types += type + " ";
        if (type == "IHDR") ihdr = data;
        if (type == "IDAT") idat += data;
        at += 12 + len;
    }
    EXPECT_EQ(types, "IHDR IDAT IEND ");
    ASSERT_EQ(ihdr.size(), 13u);
    EXPECT_EQ(U32BE(ihdr, 0), w);
    EXPECT_EQ(U32BE(ihdr, 4), h);
    EXPECT_EQ(ihdr.substr(8), std::string("\x08\x06\x00\x00\x00", 5));
    std::vector<uint8_t> raw(h * (w * 4 + 1));
    uLongf rawSize = uLongf(raw.size());
    ASSERT_EQ(uncompress(raw.data(), &rawSize, reinterpret_cast<const Bytef*>(idat.data()), uLong(idat.size())), Z_OK);
    ASSERT_EQ(rawSize, raw.size());
    for (uint32_t y = 0; y < h; ++y) {
        EXPECT_EQ(raw[y * (w * 4 + 1)], 0); // no filter
        EXPECT_TRUE(std::equal(rgba.begin() + y * w * 4, rgba.begin() + (y + 1) * w * 4, raw.begin() + y * (w * 4 + 1) + 1));
    }
    EXPECT_THROW(EncodePng(2, 2, rgba), EConvertError);
    EXPECT_THROW(EncodePng(0, 0, {}), EConvertError);
}
