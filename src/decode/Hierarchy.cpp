// Decoders of the small fixed-layout structures of models and texture dictionaries, and of string and
// frame name sections.
//
// Every field is read through the inspector before its row is added, so a short body says where it ends at
// the first field it does not hold.
// Counts read from the body are only trusted as far as the rest of the body can hold their entries: a
// damaged count must not turn into millions of rows.
#include "Decode.h"
#include "Fields.h"
#include "SectionIds.h"
#include "TextureImage.h"

#include <cstdint>
#include <iterator>
#include <string>

namespace strandel {

namespace {

using T = TFieldType;

// Why a row is read-only: what its value steers in the layout, and what changes it.
constexpr const char* MaterialTexturesLock
    = "Counts the Texture sections of the material: change it in the hex editor together with them.";
constexpr const char* MaterialCountLock
    = "Counts the materials that follow: change it in the hex editor together with them.";
constexpr const char* MaterialSlotLock
    = "-1 means a Material section of its own follows for this slot: change it in the hex editor together with "
      "the materials.";
constexpr const char* FrameCountLock = "Counts the frames that follow: change it in the hex editor together with "
                                       "them and their Extension sections.";
constexpr const char* ClumpCountLock = "Counts the clump's atomics, lights or cameras: change it in the hex editor "
                                       "together with those sections.";
constexpr const char* TextureCountLock
    = "Counts the textures of the dictionary: change it in the hex editor together with them.";
constexpr const char* GeometryCountLock
    = "Counts the geometries that follow: change it in the hex editor together with them.";
constexpr const char* PlatformLock
    = "The platform decides the layout of the header and the pixel data: convert the texture instead.";
constexpr const char* RasterLock = "The raster format decides the size of the pixel data: convert the texture instead.";
constexpr const char* TextureSizeLock
    = "The size, depth and level count decide the size of the pixel data: convert the texture instead.";
constexpr const char* D3D9FlagsLock
    = "The cube texture and compressed bits decide the layout of the pixel data: convert the texture instead.";
constexpr const char* PixelDataSizeLock = "The size of the pixel data that follows: convert the texture instead.";

constexpr TNamedValue YesNoNames[] = { { 0, "NO" }, { 1, "YES" } };

// Row key "Integer k:" of the numbered word lists.
std::string IntegerKey(uint32_t k)
{
    return "Integer " + std::to_string(k) + ":";
}

// The whole body as one text: a String section or a frame name, whose size follows the text.
TRowField WholeBody(const TInspector& in)
{
    TRowField f;
    f.Type = T::String;
    f.Length = in.Size();
    return f;
}

// Bytes shown in a form of their own that no value notation reads back: the row knows them but stays read-only.
TRowField ShownOnly(uint32_t at, uint32_t length)
{
    TRowField f;
    f.Offset = at;
    f.Length = length;
    return f;
}

} // namespace

// String sections hold NUL-terminated (usually NUL-padded) text; the text buffer is 256 bytes, so a
// longer string is shown cut there.
void DecodeString(TInspector& in)
{
    const std::string text = in.Text(in.Size());
    in.AddFieldRow("String:", text, WholeBody(in));
}

void DecodeFrameName(TInspector& in)
{
    const std::string text = in.Text(in.Size());
    in.AddFieldRow("Frame Name:", text, WholeBody(in));
}

// Texture: filtering/addressing flags and a second 16-bit word (mipmap flags in practice).
void DecodeTextureStruct(TInspector& in)
{
    static constexpr TField fields[] = {
        { "Filter Flags:", T::Hex16 },
        { "Unknown:", T::U16 },
    };
    ShowFields(in, fields);
}

// Material: 28 bytes -- flags, RGBA colour, an unused word, the texture count and the three lighting
// coefficients (ambient, specular, diffuse).
void DecodeMaterialStruct(TInspector& in)
{
    static constexpr TField fields[] = {
        { "Integer 1:", T::I32 },
        { "Color RGBA:", T::Rgba },
        { "Integer 2:", T::I32 },
        { "Texture Count:", T::I32, 1, {}, {}, MaterialTexturesLock },
        { "Unknown:", T::F32List, 3 },
    };
    ShowFields(in, fields);
}

// Material list: a count and one word per material (-1 for a new material, else the index of the
// material it repeats).
void DecodeMaterialListStruct(TInspector& in)
{
    const int32_t count = int32_t(ShowField(in, { "Material Count:", T::I32, 1, {}, {}, MaterialCountLock }));
    uint32_t n = in.Fit(count, 4);
    for (uint32_t k = 1; k <= n; ++k) ShowField(in, { IntegerKey(k).c_str(), T::I32, 1, {}, {}, MaterialSlotLock });
}

// Frame list: a count and 56-byte frames (rotation rows, position, parent index, matrix flags). The
// parent is shown 1-based to match the numbers of the group headings.
void DecodeFrameListStruct(TInspector& in)
{
    const int32_t count = int32_t(ShowField(in, { "Frame Count:", T::I32, 1, {}, {}, FrameCountLock }));
    std::string total = TInspector::Dec(count);
    uint32_t n = in.Fit(count, sizeof(TFrameRecord));
    for (uint32_t i = 1; i <= n; ++i) {
        in.AddValueRow("[Frame " + std::to_string(i) + " of " + total + "]", "");
        const uint32_t at = in.Position();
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
        // The rotation (in brackets, row by row) and the 1-based parent are shown in forms of their own.
        in.AddFieldRow("   Rotation Matrix:", rot, ShownOnly(at, 36));
        ShowRead(in, { "   Position:", T::F32List, 3 }, at + 36, in.F3List(f.Position, 3));
        in.AddFieldRow("   Parent Frame:", f.Parent < 0 ? std::string("none") : std::to_string(int64_t(f.Parent) + 1),
            ShownOnly(at + 48, 4));
        ShowRead(in, { "   Integer:", T::U32 }, at + 52, TInspector::UDec(f.Integer));
    }
    GenerateMaxScript(in);
}

// Clump: the atomic count, then (from RW 3.3 on) the light and camera counts. Every whole word of the
// body is listed, whatever the version wrote.
void DecodeClumpStruct(TInspector& in)
{
    ShowField(in, { "Object Count:", T::I32, 1, {}, {}, ClumpCountLock });
    uint32_t words = in.Size() / 4;
    for (uint32_t k = 1; k < words; ++k) ShowField(in, { IntegerKey(k).c_str(), T::I32, 1, {}, {}, ClumpCountLock });
}

// Atomic: frame index, geometry index, flags and an unused word.
void DecodeAtomicStruct(TInspector& in)
{
    static constexpr TField fields[] = {
        { "Frame Index:", T::I32 },
        { "Geometry Index:", T::I32 },
        { "Unknown 1:", T::I32 },
        { "Unknown 2:", T::I32 },
    };
    ShowFields(in, fields);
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
void RasterFormatRows(TInspector& in, const char* key)
{
    const uint32_t at = in.Position();
    const uint32_t format = in.U32();
    ShowRead(in, { key, T::Hex32, 1, {}, {}, RasterLock }, at, TInspector::Hex2(format));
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
    ShowField(in, { "Const 8:", T::U32, 1, {}, {}, PlatformLock });
    // The filter word with what it means, a form no value notation reads back.
    uint32_t at = in.Position();
    const uint32_t filter = in.U32();
    in.AddFieldRow("Filter Flags:", TInspector::Hex2(filter) + " (" + FilterMeaning(filter) + ")", ShownOnly(at, 4));
    ShowField(in, { "Texture Name:", T::Text, 32 });
    ShowField(in, { "Alpha Name:", T::Text, 32 });
    at = in.Position();
    const uint32_t raster = in.U32();
    ShowRead(in, { "Alpha Flags:", T::Hex32, 1, {}, {}, RasterLock }, at,
        TInspector::Hex2(raster) + " (" + RasterMeaning(raster) + ")");
    // Only 0 and 1 have a word; anything else is a damaged or foreign header and shows its number.
    at = in.Position();
    const uint32_t hasAlpha = in.U32();
    ShowRead(in, { "Has Alpha:", T::U32, 1, YesNoNames }, at,
        hasAlpha == 0       ? std::string("NO")
            : hasAlpha == 1 ? std::string("YES")
                            : TInspector::UDec(hasAlpha));
    static constexpr TField size[] = {
        { "Width:", T::U16, 1, {}, {}, TextureSizeLock },
        { "Height:", T::U16, 1, {}, {}, TextureSizeLock },
        { "Bit Depth:", T::U8, 1, {}, {}, TextureSizeLock },
        { "Mipmap Count:", T::U8, 1, {}, {}, TextureSizeLock },
        { "Const 4:", T::U8 },
    };
    ShowFields(in, size);
    // 0: the pixels as the raster format says; otherwise the DXT number.
    at = in.Position();
    const uint8_t compression = in.U8();
    ShowRead(in, { "Compression:", T::U8, 1, {}, {}, RasterLock }, at,
        TInspector::Dec(compression)
            + (compression == 0 ? " (none)" : " (DXT" + std::to_string(unsigned(compression)) + ")"));
}

// D3D9 and Xbox: the D3D8 header with the alpha word and the last byte used otherwise.
void D3D9OrXboxTextureRows(TInspector& in, uint32_t platform)
{
    static constexpr TNamedValue platforms[] = { { PlatformD3D9, "D3D9" }, { PlatformXbox, "Xbox" } };
    in.Skip(4);
    ShowRead(in, { "Platform:", T::U32, 1, platforms, {}, PlatformLock }, 0,
        platform == PlatformD3D9 ? "D3D9 (9)" : "Xbox (5)");
    static constexpr TField names[] = {
        { "Filter Flags:", T::Hex32 },
        { "Texture Name:", T::Text, 32 },
        { "Alpha Name:", T::Text, 32 },
    };
    ShowFields(in, names);
    RasterFormatRows(in, "Raster Format:");
    const uint32_t at = in.Position();
    const uint32_t word76 = in.U32();
    if (platform == PlatformD3D9) {
        ShowRead(in, { "Format:", T::U32, 1, {}, {}, RasterLock }, at, D3DFormatName(word76));
    } else {
        ShowRead(in, { "Has Alpha:", T::U16, 1, YesNoNames }, at, YesNo(word76 & 0xFFFF));
        ShowRead(in, { "Cube Texture:", T::U16, 1, {}, {}, D3D9FlagsLock }, at + 2, YesNo(word76 >> 16));
    }
    static constexpr TField size[] = {
        { "Width:", T::U16, 1, {}, {}, TextureSizeLock },
        { "Height:", T::U16, 1, {}, {}, TextureSizeLock },
        { "Bit Depth:", T::U8, 1, {}, {}, TextureSizeLock },
        { "Mipmap Count:", T::U8, 1, {}, {}, TextureSizeLock },
        { "Raster Type:", T::U8 },
    };
    ShowFields(in, size);
    const uint32_t lastAt = in.Position();
    const uint8_t last = in.U8();
    if (platform == PlatformD3D9) {
        // Alpha and auto mipmaps may change; cube texture and compressed decide the pixel data.
        ShowRead(in, { "[Flags]", T::Hex8, 1, {}, {}, D3D9FlagsLock, 0x0A }, lastAt, TInspector::Hex2(last));
        in.AddValueRow("   Has Alpha:", YesNo(last & 0x01));
        in.AddValueRow("   Cube Texture:", YesNo(last & 0x02));
        in.AddValueRow("   Auto Mipmaps:", YesNo(last & 0x04));
        in.AddValueRow("   Compressed:", YesNo(last & 0x08));
    } else {
        ShowRead(in, { "Compression:", T::U8, 1, {}, {}, RasterLock }, lastAt, XboxCompressionName(last));
        ShowField(in, { "Data Size:", T::U32, 1, {}, {}, PixelDataSizeLock });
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
        ShowRead(in, { "Platform:", T::U32, 1, {}, {}, PlatformLock }, 0, "PS2");
        ShowField(in, { "Filter Flags:", T::Hex32 });
        // The names are the String sections after the struct, edited there.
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
    static constexpr TField fields[] = {
        { "Texture Count:", T::U16, 1, {}, {}, TextureCountLock },
        { "Unknown:", T::U16 },
    };
    ShowFields(in, fields);
}

void DecodeGeometryListStruct(TInspector& in)
{
    ShowField(in, { "Geometry Count:", T::I32, 1, {}, {}, GeometryCountLock });
}

} // namespace strandel
