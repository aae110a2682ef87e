// Decoders of the small fixed-layout structures of models and texture dictionaries, and of string and
// frame name sections.
//
// Every field is read through the inspector, so a short body shows zeros for what lies beyond its end.
// Counts read from the body are only trusted as far as the rest of the body can hold their entries: a
// damaged count must not turn into millions of rows.
#include "Decode.h"

#include <cstdint>
#include <string>

namespace strandel {

namespace {

// Row key "Integer k:" of the numbered word lists.
std::string IntegerKey(uint32_t k)
{
    return "Integer " + std::to_string(k) + ":";
}

} // namespace

// String sections hold NUL-terminated (usually NUL-padded) text; the text buffer is 256 bytes, so a
// longer string is shown cut there.
void DecodeString(TInspector& in)
{
    in.AddValueRow("String:", in.Text(in.Size()));
}

void DecodeFrameName(TInspector& in)
{
    in.AddValueRow("Frame Name:", in.Text(in.Size()));
}

// Texture: filtering/addressing flags and a second 16-bit word (mipmap flags in practice).
void DecodeTextureStruct(TInspector& in)
{
    in.AddValueRow("Filter Flags:", TInspector::Hex2(in.U16()));
    in.AddValueRow("Unknown:", TInspector::Dec(in.U16()));
}

// Material: 28 bytes -- flags, RGBA colour, an unused word, the texture count and the three lighting
// coefficients (ambient, specular, diffuse).
void DecodeMaterialStruct(TInspector& in)
{
    int32_t integer1 = in.I32();
    uint8_t rgba[4];
    in.Read(rgba, 4);
    int32_t integer2 = in.I32();
    int32_t textures = in.I32();
    float lighting[3];
    for (float& f : lighting) f = in.F32();

    in.AddValueRow("Integer 1:", TInspector::Dec(integer1));
    in.AddValueRow("Color RGBA:", TInspector::Bytes4(rgba));
    in.AddValueRow("Integer 2:", TInspector::Dec(integer2));
    in.AddValueRow("Texture Count:", TInspector::Dec(textures));
    in.AddValueRow("Unknown:", in.F3List(lighting, 3));
}

// Material list: a count and one word per material (-1 for a new material, else the index of the
// material it repeats).
void DecodeMaterialListStruct(TInspector& in)
{
    int32_t count = in.I32();
    in.AddValueRow("Material Count:", TInspector::Dec(count));
    uint32_t n = in.Fit(count, 4);
    for (uint32_t k = 1; k <= n; ++k) in.AddValueRow(IntegerKey(k), TInspector::Dec(in.I32()));
}

// Frame list: a count and 56-byte frames (rotation rows, position, parent index, matrix flags). The
// parent is shown 1-based to match the numbers of the group headings.
void DecodeFrameListStruct(TInspector& in)
{
    int32_t count = in.I32();
    std::string total = TInspector::Dec(count);
    in.AddValueRow("Frame Count:", total);
    uint32_t n = in.Fit(count, sizeof(TFrameRecord));
    for (uint32_t i = 1; i <= n; ++i) {
        in.AddValueRow("[Frame " + std::to_string(i) + " of " + total + "]", "");
        TFrameRecord f;
        for (float& v : f.Rotation) v = in.F32();
        for (float& v : f.Position) v = in.F32();
        f.Parent = in.I32();
        f.Integer = in.U32();

        std::string rot;
        for (int r = 0; r < 3; ++r) {
            if (r) rot += "; ";
            rot += "(" + in.F3List(f.Rotation + 3 * r, 3) + ")";
        }
        in.AddValueRow("   Rotation Matrix:", rot);
        in.AddValueRow("   Position:", in.F3List(f.Position, 3));
        in.AddValueRow("   Parent Frame:", f.Parent < 0 ? std::string("none") : std::to_string(int64_t(f.Parent) + 1));
        in.AddValueRow("   Integer:", TInspector::UDec(f.Integer));
    }
    GenerateMaxScript(in);
}

// Clump: the atomic count, then (from RW 3.3 on) the light and camera counts. Every whole word of the
// body is listed, whatever the version wrote.
void DecodeClumpStruct(TInspector& in)
{
    in.AddValueRow("Object Count:", TInspector::Dec(in.I32()));
    uint32_t words = in.Size() / 4;
    for (uint32_t k = 1; k < words; ++k) in.AddValueRow(IntegerKey(k), TInspector::Dec(in.I32()));
}

// Atomic: frame index, geometry index, flags and an unused word.
void DecodeAtomicStruct(TInspector& in)
{
    in.AddValueRow("Frame Index:", TInspector::Dec(in.I32()));
    in.AddValueRow("Geometry Index:", TInspector::Dec(in.I32()));
    in.AddValueRow("Unknown 1:", TInspector::Dec(in.I32()));
    in.AddValueRow("Unknown 2:", TInspector::Dec(in.I32()));
}

// Texture native: the 88-byte header in front of the pixel data (platform, filtering, two 32-byte
// names, raster format, alpha flag, size, depth, mipmap levels, raster type, compression).
void DecodeTextureNativeStruct(TInspector& in)
{
    uint32_t platform = in.U32();
    uint32_t filter = in.U32();
    std::string name = in.Text(32);
    std::string alphaName = in.Text(32);
    uint32_t alphaFlags = in.U32();
    uint32_t hasAlpha = in.U32();
    uint16_t width = in.U16();
    uint16_t height = in.U16();
    uint8_t depth = in.U8();
    uint8_t mipmaps = in.U8();
    uint8_t rasterType = in.U8();
    uint8_t compression = in.U8();

    in.AddValueRow("Const 8:", TInspector::UDec(platform));
    in.AddValueRow("Filter Flags:", TInspector::Hex2(filter));
    in.AddValueRow("Texture Name:", name);
    in.AddValueRow("Alpha Name:", alphaName);
    in.AddValueRow("Alpha Flags:", TInspector::Hex2(alphaFlags));
    // Only 0 and 1 have a word; anything else is a damaged or foreign header and shows its number.
    in.AddValueRow("Has Alpha:",
        hasAlpha == 0       ? std::string("NO")
            : hasAlpha == 1 ? std::string("YES")
                            : TInspector::UDec(hasAlpha));
    in.AddValueRow("Width:", TInspector::Dec(width));
    in.AddValueRow("Height:", TInspector::Dec(height));
    in.AddValueRow("Bit Depth:", TInspector::Dec(depth));
    in.AddValueRow("Mipmap Count:", TInspector::Dec(mipmaps));
    in.AddValueRow("Const 4:", TInspector::Dec(rasterType));
    in.AddValueRow("Compression:", TInspector::Dec(compression));
}

// Texture dictionary: texture count and device ID, 16 bits each.
void DecodeTexDictStruct(TInspector& in)
{
    in.AddValueRow("Texture Count:", TInspector::Dec(in.U16()));
    in.AddValueRow("Unknown:", TInspector::Dec(in.U16()));
}

void DecodeGeometryListStruct(TInspector& in)
{
    in.AddValueRow("Geometry Count:", TInspector::Dec(in.I32()));
}

} // namespace strandel
