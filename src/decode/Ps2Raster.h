// PS2 texture rasters. A PS2 texture native keeps its pixels in GS (Graphics Synthesizer) form, in a raster
// section after its names: Texture Native > [Struct "PS2\0" + filtering] [String name] [String mask]
// [Struct raster > (Struct header of 64 bytes, Struct data)] [Extension].
//
// The header gives the sides, the depth, the raster format word and the GS registers the game uploads the
// texture with: TEX0 (pixel storage mode, the palette's mode), TEX1 (the level count), MIPTBP1/2. In data
// version 2 the data struct holds, per level, a GIF packet that uploads it (an 80-byte head naming the
// transfer rectangle, then the pixels), then a packet with the palette. 8-bit and 4-bit indexed levels are
// uploaded swizzled, as 32-bit or 16-bit pixels of half the width and height; 32-bit pixels keep alpha in
// 0..128 (128 opaque); 256-colour palettes are stored in the GS's CSM1 order.
#pragma once

#include "SecTree.h"
#include "TextureImage.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace strandel {

// GS pixel storage modes.
constexpr uint32_t PsmCt32 = 0x00, PsmCt24 = 0x01, PsmCt16 = 0x02, PsmCt16S = 0x0A, PsmT8 = 0x13, PsmT4 = 0x14,
                   PsmT8H = 0x1B, PsmT4HL = 0x24, PsmT4HH = 0x2C;

struct TPs2Header {
    uint32_t Width = 0, Height = 0, Depth = 0;
    uint16_t RasterFormat = 0; // the raster format word, with the raster type in its low byte
    int16_t DataVersion = 0; // 0 raw, 1 raw with swizzled 8-bit levels, 2 GIF packets
    uint64_t Tex0 = 0;
    uint32_t PaletteBase = 0;
    uint32_t Tex1Low = 0;
    uint64_t MipTbp1 = 0, MipTbp2 = 0;
    uint32_t PixelBytes = 0, PaletteBytes = 0; // the two blocks of the data struct
    uint32_t GsWords = 0; // GS memory the texture takes, in 32-bit words
    uint32_t SkyMipmap = 0; // mipmap K and L, as the Sky Mipmap section keeps them

    uint32_t Psm() const { return uint32_t(Tex0 >> 20) & 0x3F; }
    uint32_t PalettePsm() const { return uint32_t(Tex0 >> 51) & 0x0F; }
    // The levels TEX1 says (its MXL field plus one).
    uint32_t Levels() const { return ((Tex1Low >> 2) & 7) + 1; }
};
// The 64-byte raster header; none when fewer bytes are given.
std::optional<TPs2Header> ReadPs2Header(const uint8_t* bytes, size_t size);
// "PSMT8", "PSMCT32" ...; "" for a mode no PS2 texture uses.
const char* PsmName(uint32_t psm);

// The raster sections of a PS2 texture native (given the native or its first Struct): the raster Struct
// and its header and data Structs; nullptr for what is missing.
struct TPs2Raster {
    const TSecNode* Raster = nullptr;
    const TSecNode* Header = nullptr;
    const TSecNode* Data = nullptr;
};
TPs2Raster Ps2RasterOf(const TSecNode* node);

// Decodes a raster (the header's and the data's bodies; version: the data section's stamp, which decides
// whether 4-bit levels are swizzled). Every level as TextureImage's levels; fitSide as there. Nothing is
// read past the bodies. Without pixels only the levels are checked and counted.
TTextureImage DecodePs2Raster(const uint8_t* header, size_t headerSize, const uint8_t* data, size_t dataSize,
    uint32_t version, uint32_t fitSide = 0, bool pixels = true);

// Where the swizzled byte of pixel (x, y) lies in a level of width w (a power of two, at least 16) uploaded
// as 32-bit pixels; for 4-bit levels the same address counts nibbles.
uint32_t Ps2SwizzledIndex(uint32_t x, uint32_t y, uint32_t w);

} // namespace strandel
