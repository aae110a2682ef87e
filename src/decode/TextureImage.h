// The picture of a texture native: its mip levels decoded to RGBA, 8 bits a channel, rows top to bottom.
// D3D8 and D3D9 natives (and Xbox ones) keep a header, maybe a palette, then the levels; compressed
// levels are DXT blocks, the others one of the raster formats below. A texture that cannot be read gives
// the reason instead of levels.
#pragma once

#include "SecTree.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace strandel {

// The platforms of a texture native, the first word of its Struct.
constexpr uint32_t PlatformXbox = 5, PlatformD3D8 = 8, PlatformD3D9 = 9, PlatformPS2 = 0x00325350; // "PS2\0"

struct TImageLevel {
    uint32_t Width = 0, Height = 0;
    std::vector<uint8_t> Rgba; // Width * Height * 4 bytes
};

struct TTextureImage {
    std::vector<TImageLevel> Levels;
    uint32_t Width = 0, Height = 0; // of the first level, as the header gives them
    uint32_t LevelCount = 0; // the levels the body holds, decoded or not
    uint32_t FirstLevel = 0; // which of them Levels[0] is (not 0 only when decoded for a fitted side)
    std::string Format; // what the pixels were stored as, e.g. "DXT1", "8888", "PAL8 (8888)"
    std::string Error; // why there is no picture; empty when Levels holds at least one level
    // The palette of an indexed PS2 texture as RGBA entries (16 or 256 of them): every pixel of its levels
    // is one of them. Empty for other textures.
    std::vector<uint8_t> Palette;
    bool Ok() const { return Error.empty() && !Levels.empty(); }
};

// Decodes the body of a texture native's Struct (for a PS2 texture, what TextureImageBytes gives). Sizes, level counts and palettes are checked against
// the body: nothing is read past it, and no level bigger than the body could describe is made.
// With fitSide, only the one level a picture of that side needs is decoded (see the definition).
TTextureImage DecodeTextureImage(const uint8_t* body, size_t size, uint32_t fitSide = 0);
// A Texture Native section, a Struct of it, or a part of a PS2 texture's raster (a Struct in its Struct).
bool IsTextureSection(const TSecNode* node);
// The Struct holding the texture of such a section (a Struct with bytes of the native is its own; the
// native and the raster's sections lead to the native's first); nullptr when the node is none or that
// Struct has no bytes.
const TSecNode* TextureStruct(const TSecNode* node);
// The bytes DecodeTextureImage reads for a Texture Native section or its Struct: the Struct's body, or for a
// PS2 texture its 8 bytes followed by the raster (the data section's stamp, the header's size, the header,
// the data); empty when the node is no texture.
std::vector<uint8_t> TextureImageBytes(const TSecNode* node);
// The same for a Texture Native section or its Struct.
TTextureImage TextureImage(const TSecNode* node, uint32_t fitSide = 0);
// The reason TextureImage gives when it cannot make the picture, found without decoding any pixels;
// empty when it can.
std::string TextureImageProblem(const TSecNode* node);

// What disagrees between the header of a D3D8, D3D9 or Xbox texture's Struct and the levels its body
// holds, each in numbers: a level count beyond halving the sides, a level shorter than its pixel format
// needs or longer than the body, an Xbox block of another size than its levels; nothing for other
// platforms, pixel formats that cannot be measured, or a texture whose levels agree.
std::vector<std::string> TextureLevelProblems(const uint8_t* body, size_t size);

} // namespace strandel
