// Decoders of the small fixed-layout structures of models and texture dictionaries, and of string and
// frame name sections.
//
// Every field is read through the inspector before its row is added, so a short body says where it ends at
// the first field it does not hold.
// Counts read from the body are only trusted as far as the rest of the body can hold their entries: a
// damaged count must not turn into millions of rows.
#include "Decode.h"
#include "SectionIds.h"
#include "TextureImage.h"

#include <cstdint>
#include <iterator>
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
    in.AddValueRow("Integer 1:", TInspector::Dec(in.I32()));
    uint8_t rgba[4];
    in.Read(rgba, 4);
    in.AddValueRow("Color RGBA:", TInspector::Bytes4(rgba));
    in.AddValueRow("Integer 2:", TInspector::Dec(in.I32()));
    in.AddValueRow("Texture Count:", TInspector::Dec(in.I32()));
    float lighting[3];
    for (float& f : lighting) f = in.F32();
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

namespace {

std::string YesNo(bool b)
{
    return b ? "YES" : "NO";
}

// The pixel format of a raster format word (bits 8-11): its name, or its number when it has none.
std::string PixelFormatName(uint32_t format)
{
    static const char* const pixelFormats[16] = { "default", "1555", "565", "4444", "LUM8", "8888", "888", "D16", "D24",
        "D32", "555", nullptr, nullptr, nullptr, nullptr, nullptr };
    const uint32_t pixel = format >> 8 & 0x0F;
    return pixelFormats[pixel] ? pixelFormats[pixel] : TInspector::Hex2(pixel << 8);
}

// The raster format word: pixel format in bits 8-11, then the auto-mipmap, palette and mipmap bits.
void RasterFormatRows(TInspector& in, const char* key, uint32_t format)
{
    in.AddValueRow(key, TInspector::Hex2(format));
    in.AddValueRow("   Pixel Format:", PixelFormatName(format));
    in.AddValueRow("   Auto Mipmaps:", YesNo(format & 0x1000));
    in.AddValueRow("   PAL8:", YesNo(format & 0x2000));
    in.AddValueRow("   PAL4:", YesNo(format & 0x4000));
    in.AddValueRow("   Has Mipmaps:", YesNo(format & 0x8000));
}

// A D3D9 texture's format: the FourCC of a compressed format, else the D3DFORMAT's name, else the number.
std::string D3DFormatName(uint32_t format)
{
    if ((format & 0x00FFFFFF) == 0x00545844 && (format >> 24) >= '1' && (format >> 24) <= '5')
        return std::string("DXT") + char(format >> 24);
    switch (format) {
    case 21:
        return "A8R8G8B8";
    case 22:
        return "X8R8G8B8";
    case 23:
        return "R5G6B5";
    case 24:
        return "X1R5G5B5";
    case 25:
        return "A1R5G5B5";
    case 26:
        return "A4R4G4B4";
    case 41:
        return "P8";
    case 50:
        return "L8";
    case 51:
        return "A8L8";
    default:
        return TInspector::UDec(format);
    }
}

// The Xbox texture's compression code.
std::string XboxCompressionName(uint8_t code)
{
    switch (code) {
    case 0:
        return "none";
    case 0x0C:
        return "DXT1";
    case 0x0D:
        return "DXT2";
    case 0x0E:
        return "DXT3";
    case 0x0F:
        return "DXT5";
    default:
        return TInspector::Hex2(code);
    }
}

// What a texture's filter word says: the filter mode in its low byte, the U and V addressing in the next
// two nibbles ("linear mip linear, wrap U, wrap V").
std::string FilterMeaning(uint32_t flags)
{
    static const char* const modes[] = { "no filter", "nearest", "linear", "mip nearest", "mip linear",
        "linear mip nearest", "linear mip linear" };
    static const char* const addressing[] = { "no addressing", "wrap", "mirror", "clamp", "border" };
    const uint32_t mode = flags & 0xFF, u = flags >> 8 & 0x0F, v = flags >> 12 & 0x0F;
    std::string text = mode < std::size(modes) ? modes[mode] : "filter " + TInspector::Hex2(mode);
    text += std::string(", ") + (u < std::size(addressing) ? addressing[u] : "addressing " + std::to_string(u)) + " U";
    text += std::string(", ") + (v < std::size(addressing) ? addressing[v] : "addressing " + std::to_string(v)) + " V";
    return text;
}

// What a raster format word says, in one line: "raster: 565, has mipmaps".
std::string RasterMeaning(uint32_t format)
{
    std::string text = "raster: " + PixelFormatName(format);
    if (format & 0x1000) text += ", auto mipmaps";
    if (format & 0x2000) text += ", PAL8";
    if (format & 0x4000) text += ", PAL4";
    if (format & 0x8000) text += ", has mipmaps";
    return text;
}

// The D3D8 texture (and any platform not known): the fields as the D3D8 header stores them, each number
// with what it means.
void D3D8TextureRows(TInspector& in)
{
    in.AddValueRow("Const 8:", TInspector::UDec(in.U32()));
    const uint32_t filter = in.U32();
    in.AddValueRow("Filter Flags:", TInspector::Hex2(filter) + " (" + FilterMeaning(filter) + ")");
    in.AddValueRow("Texture Name:", in.Text(32));
    in.AddValueRow("Alpha Name:", in.Text(32));
    const uint32_t raster = in.U32();
    in.AddValueRow("Alpha Flags:", TInspector::Hex2(raster) + " (" + RasterMeaning(raster) + ")");
    // Only 0 and 1 have a word; anything else is a damaged or foreign header and shows its number.
    const uint32_t hasAlpha = in.U32();
    in.AddValueRow("Has Alpha:",
        hasAlpha == 0       ? std::string("NO")
            : hasAlpha == 1 ? std::string("YES")
                            : TInspector::UDec(hasAlpha));
    in.AddValueRow("Width:", TInspector::Dec(in.U16()));
    in.AddValueRow("Height:", TInspector::Dec(in.U16()));
    in.AddValueRow("Bit Depth:", TInspector::Dec(in.U8()));
    in.AddValueRow("Mipmap Count:", TInspector::Dec(in.U8()));
    in.AddValueRow("Const 4:", TInspector::Dec(in.U8()));
    // 0: the pixels as the raster format says; otherwise the DXT number.
    const uint8_t compression = in.U8();
    in.AddValueRow("Compression:", TInspector::Dec(compression)
            + (compression == 0 ? " (none)" : " (DXT" + std::to_string(unsigned(compression)) + ")"));
}

// D3D9 and Xbox: the D3D8 header with the alpha word and the last byte used otherwise.
void D3D9OrXboxTextureRows(TInspector& in, uint32_t platform)
{
    in.Skip(4);
    in.AddValueRow("Platform:", platform == PlatformD3D9 ? "D3D9 (9)" : "Xbox (5)");
    in.AddValueRow("Filter Flags:", TInspector::Hex2(in.U32()));
    in.AddValueRow("Texture Name:", in.Text(32));
    in.AddValueRow("Alpha Name:", in.Text(32));
    RasterFormatRows(in, "Raster Format:", in.U32());
    const uint32_t word76 = in.U32();
    if (platform == PlatformD3D9) {
        in.AddValueRow("Format:", D3DFormatName(word76));
    } else {
        in.AddValueRow("Has Alpha:", YesNo(word76 & 0xFFFF));
        in.AddValueRow("Cube Texture:", YesNo(word76 >> 16));
    }
    in.AddValueRow("Width:", TInspector::Dec(in.U16()));
    in.AddValueRow("Height:", TInspector::Dec(in.U16()));
    in.AddValueRow("Bit Depth:", TInspector::Dec(in.U8()));
    in.AddValueRow("Mipmap Count:", TInspector::Dec(in.U8()));
    in.AddValueRow("Raster Type:", TInspector::Dec(in.U8()));
    const uint8_t last = in.U8();
    if (platform == PlatformD3D9) {
        in.AddValueRow("[Flags]", TInspector::Hex2(last));
        in.AddValueRow("   Has Alpha:", YesNo(last & 0x01));
        in.AddValueRow("   Cube Texture:", YesNo(last & 0x02));
        in.AddValueRow("   Auto Mipmaps:", YesNo(last & 0x04));
        in.AddValueRow("   Compressed:", YesNo(last & 0x08));
    } else {
        in.AddValueRow("Compression:", XboxCompressionName(last));
        in.AddValueRow("Data Size:", TInspector::UDec(in.U32()));
    }
}

} // namespace

std::string Ps2TextureName(const TSecNode* structNode, int which)
{
    const TSecNode* native = structNode ? structNode->Parent() : nullptr;
    if (!native) return {};
    int strings = 0;
    for (const TSecNode* c : *native) {
        if (c->Rec.SecType != rwString) continue;
        if (strings++ != which) continue;
        if (!c->Rec.HasData) return {};
        const TByteReader text(c->Rec.Data.Memory(), c->Rec.Data.Size());
        return std::string(text.TextAt(0, 32));
    }
    return {};
}

std::string TextureNativeName(const TSecNode* structNode)
{
    if (!structNode || !structNode->Rec.HasData) return {};
    const TByteReader header(structNode->Rec.Data.Memory(), structNode->Rec.Data.Size());
    return header.U32At(0) == PlatformPS2 ? Ps2TextureName(structNode, 0) : std::string(header.TextAt(8, 32));
}

// Texture native: the header in front of the pixel data, as the texture's own platform stores it (the
// platform is per texture, whatever device the dictionary names). D3D8, D3D9 and Xbox share an 88-byte
// header (platform, filtering, two 32-byte names, raster format, size, depth, levels, raster type) that
// differs in the word at 76 and the last byte; a PS2 texture keeps only platform and filtering here, its
// names in the String sections that follow.
void DecodeTextureNativeStruct(TInspector& in)
{
    const uint32_t platform = in.Body.U32At(0);
    if (platform == PlatformD3D9 || platform == PlatformXbox) return D3D9OrXboxTextureRows(in, platform);
    if (platform == PlatformPS2) {
        in.Skip(4);
        in.AddValueRow("Platform:", "PS2");
        in.AddValueRow("Filter Flags:", TInspector::Hex2(in.U32()));
        std::string name = Ps2TextureName(in.Node, 0), mask = Ps2TextureName(in.Node, 1);
        if (in.App.EscapeDataText) {
            name = EscapeControlBytes(name);
            mask = EscapeControlBytes(mask);
        }
        in.AddValueRow("Texture Name:", name);
        in.AddValueRow("Alpha Name:", mask);
        return;
    }
    D3D8TextureRows(in);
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
