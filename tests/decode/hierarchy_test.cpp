// The decoders of the fixed-layout structures (texture, material, material list, frame list, clump,
// atomic, texture native, texture dictionary, geometry list) and of string and frame name sections.
#include "DecodeFixture.h"

#include <array>
#include <random>
#include <string>
#include <vector>

using namespace strandel;
using namespace strandel::test;

namespace {

constexpr uint32_t TopLevel = 0; // the section itself is the top-level section, not a Struct

struct DecoderCase {
    const char* Name;
    uint32_t Parent; // parent type of the Struct, or TopLevel
    uint32_t Type; // section type when top-level
    Bytes Body;
    Rows Expected;
};

void PrintTo(const DecoderCase& c, std::ostream* os)
{
    *os << c.Name;
}

ByteWriter& FrameRecord(ByteWriter& w, std::initializer_list<float> rotation, std::initializer_list<float> position,
    int32_t parent, uint32_t integer)
{
    for (float f : rotation) w.F32(f);
    for (float f : position) w.F32(f);
    return w.I32(parent).U32(integer);
}

Bytes Words(std::initializer_list<uint32_t> words)
{
    ByteWriter w;
    for (uint32_t v : words) w.U32(v);
    return w.Take();
}

Bytes TextureNative(std::string_view name, uint32_t hasAlpha)
{
    ByteWriter w;
    w.U32(8).U32(0x1102).Fixed(name, 32).Fixed("mask", 32).U32(0x8200).U32(hasAlpha);
    w.U16(256).U16(128).U8(16).U8(9).U8(4).U8(1);
    w.U32(0xDDCCBBAA); // pixel data, not decoded
    return w.Take();
}

Rows TextureNativeRows(const std::string& name, const std::string& hasAlpha)
{
    return { { "Const 8:", "8" }, { "Filter Flags:", "0x1102 (linear, wrap U, wrap V)" }, { "Texture Name:", name },
        { "Alpha Name:", "mask" }, { "Alpha Flags:", "0x8200 (raster: 565, has mipmaps)" }, { "Has Alpha:", hasAlpha },
        { "Width:", "256" }, { "Height:", "128" }, { "Bit Depth:", "16" }, { "Mipmap Count:", "9" }, { "Const 4:", "4" },
        { "Compression:", "1 (DXT1)" } };
}

// The rows of the raster format word below its own row: pixel format and the four flags.
Rows RasterFlagRows(const std::string& pixel, bool autoMip, bool pal8, bool pal4, bool mip)
{
    auto yn = [](bool b) { return std::string(b ? "YES" : "NO"); };
    return { { "   Pixel Format:", pixel }, { "   Auto Mipmaps:", yn(autoMip) }, { "   PAL8:", yn(pal8) },
        { "   PAL4:", yn(pal4) }, { "   Has Mipmaps:", yn(mip) } };
}

// The rows of a D3D9 texture native header.
Rows D3D9Rows(const std::string& filter, const std::string& name, const std::string& mask, const std::string& raster,
    const Rows& rasterRows, const std::string& format, const std::string& w, const std::string& h,
    const std::string& depth, const std::string& levels, const std::string& type, const std::string& flags,
    std::array<bool, 4> flagBits)
{
    auto yn = [](bool b) { return std::string(b ? "YES" : "NO"); };
    Rows r { { "Platform:", "D3D9 (9)" }, { "Filter Flags:", filter }, { "Texture Name:", name },
        { "Alpha Name:", mask }, { "Raster Format:", raster } };
    r.insert(r.end(), rasterRows.begin(), rasterRows.end());
    Rows tail { { "Format:", format }, { "Width:", w }, { "Height:", h }, { "Bit Depth:", depth },
        { "Mipmap Count:", levels }, { "Raster Type:", type }, { "[Flags]", flags },
        { "   Has Alpha:", yn(flagBits[0]) }, { "   Cube Texture:", yn(flagBits[1]) },
        { "   Auto Mipmaps:", yn(flagBits[2]) }, { "   Compressed:", yn(flagBits[3]) } };
    r.insert(r.end(), tail.begin(), tail.end());
    return r;
}

// A D3D9 or Xbox header: platform, filter 0x1106, name "tex", mask "tex_a", raster format, the word at 76,
// 64 x 32, depth 32, 7 levels, raster type 4, the last byte; an Xbox header adds its data size.
Bytes TextureHeader(uint32_t platform, uint32_t raster, uint32_t word76, uint8_t last, uint32_t xboxSize = 0)
{
    ByteWriter w;
    w.U32(platform).U32(0x1106).Fixed("tex", 32).Fixed("tex_a", 32).U32(raster).U32(word76);
    w.U16(64).U16(32).U8(32).U8(7).U8(4).U8(last);
    if (platform == 5) w.U32(xboxSize);
    w.U32(0xDDCCBBAA); // pixel data, not decoded
    return w.Take();
}

Rows XboxRows(const std::string& raster, const Rows& rasterRows, const std::string& alpha, const std::string& cube,
    const std::string& compression, const std::string& size)
{
    Rows r { { "Platform:", "Xbox (5)" }, { "Filter Flags:", "0x1106" }, { "Texture Name:", "tex" },
        { "Alpha Name:", "tex_a" }, { "Raster Format:", raster } };
    r.insert(r.end(), rasterRows.begin(), rasterRows.end());
    Rows tail { { "Has Alpha:", alpha }, { "Cube Texture:", cube }, { "Width:", "64" }, { "Height:", "32" },
        { "Bit Depth:", "32" }, { "Mipmap Count:", "7" }, { "Raster Type:", "4" }, { "Compression:", compression },
        { "Data Size:", size } };
    r.insert(r.end(), tail.begin(), tail.end());
    return r;
}

const std::string Name32 = "abcdefghijklmnopqrstuvwxyz012345";

std::vector<DecoderCase> Cases()
{
    std::vector<DecoderCase> c;
    c.push_back({ "texture", 0x06, 0, ByteWriter().U16(0x1102).U16(1).Take(),
        { { "Filter Flags:", "0x1102" }, { "Unknown:", "1" } } });
    c.push_back({ "texture_short_flags", 0x06, 0, ByteWriter().U16(6).U16(0xFFFF).Take(),
        { { "Filter Flags:", "0x06" }, { "Unknown:", "65535" } } });
    c.push_back({ "texture_truncated", 0x06, 0, ByteWriter().U16(0x0106).Take(),
        { { "Filter Flags:", "0x106" }, { "[End of Body]", "the body ends at byte 2; 'Unknown' is missing" } } });

    c.push_back({ "material", 0x07, 0,
        ByteWriter().I32(0).U8(255).U8(128).U8(0).U8(7).I32(-3).I32(1).F32(1).F32(0.5f).F32(-0.25f).Take(),
        { { "Integer 1:", "0" }, { "Color RGBA:", "255; 128; 0; 7" }, { "Integer 2:", "-3" }, { "Texture Count:", "1" },
            { "Unknown:", "1.000; 0.500; -0.250" } } });
    c.push_back({ "material_truncated", 0x07, 0, ByteWriter().I32(4).U8(1).U8(2).Take(),
        { { "Integer 1:", "4" }, { "[End of Body]", "the body ends at byte 6; 'Color RGBA' is missing" } } });

    c.push_back({ "material_list", 0x08, 0, Words({ 2, 0xFFFFFFFF, 0 }),
        { { "Material Count:", "2" }, { "Integer 1:", "-1" }, { "Integer 2:", "0" } } });
    c.push_back({ "material_list_negative_count", 0x08, 0, Words({ 0xFFFFFFFF, 5 }), { { "Material Count:", "-1" } } });
    c.push_back({ "material_list_count_beyond_body", 0x08, 0, Words({ 3, 0xFFFFFFFF, 1 }),
        { { "Material Count:", "3" }, { "Integer 1:", "-1" }, { "Integer 2:", "1" } } });

    c.push_back({ "frame_list_empty", 0x0E, 0, Words({ 0 }), { { "Frame Count:", "0" } } });
    {
        ByteWriter w;
        w.I32(2);
        FrameRecord(w, { 1, 0, 0, 0, 1, 0, 0, 0, 1 }, { 0.5f, -2.25f, 10 }, -1, 0xFFFFFFFF);
        FrameRecord(w, { -1, 0, 0, 0, 1, 0, 0, 0, -1 }, { 1, 2, 3 }, 0, 3);
        c.push_back({ "frame_list", 0x0E, 0, w.Take(),
            { { "Frame Count:", "2" }, { "[Frame 1 of 2]", "" },
                { "   Rotation Matrix:", "(1.000; 0.000; 0.000); (0.000; 1.000; 0.000); (0.000; 0.000; 1.000)" },
                { "   Position:", "0.500; -2.250; 10.000" }, { "   Parent Frame:", "none" },
                { "   Integer:", "4294967295" }, { "[Frame 2 of 2]", "" },
                { "   Rotation Matrix:", "(-1.000; 0.000; 0.000); (0.000; 1.000; 0.000); (0.000; 0.000; -1.000)" },
                { "   Position:", "1.000; 2.000; 3.000" }, { "   Parent Frame:", "1" }, { "   Integer:", "3" } } });
    }
    {
        // The second record is cut short: only the whole record is listed.
        ByteWriter w;
        w.I32(2);
        FrameRecord(w, { 1, 0, 0, 0, 1, 0, 0, 0, 1 }, { 0, 0, 0 }, 7, 0);
        w.F32(1).F32(2);
        c.push_back({ "frame_list_truncated", 0x0E, 0, w.Take(),
            { { "Frame Count:", "2" }, { "[Frame 1 of 2]", "" },
                { "   Rotation Matrix:", "(1.000; 0.000; 0.000); (0.000; 1.000; 0.000); (0.000; 0.000; 1.000)" },
                { "   Position:", "0.000; 0.000; 0.000" }, { "   Parent Frame:", "8" }, { "   Integer:", "0" } } });
    }

    c.push_back({ "clump_12", 0x10, 0, Words({ 3, 0xFFFFFFFF, 7 }),
        { { "Object Count:", "3" }, { "Integer 1:", "-1" }, { "Integer 2:", "7" } } });
    c.push_back({ "clump_4", 0x10, 0, Words({ 1 }), { { "Object Count:", "1" } } });
    c.push_back({ "clump_partial_word", 0x10, 0, ByteWriter().I32(2).I32(5).U16(9).Take(),
        { { "Object Count:", "2" }, { "Integer 1:", "5" } } });
    c.push_back({ "clump_2", 0x10, 0, ByteWriter().U16(0x0102).Take(),
        { { "[End of Body]", "the body ends at byte 2; 'Object Count' is missing" } } });

    c.push_back({ "atomic", 0x14, 0, Words({ 0, 1, 5, 0xFFFFFFFE }),
        { { "Frame Index:", "0" }, { "Geometry Index:", "1" }, { "Unknown 1:", "5" }, { "Unknown 2:", "-2" } } });
    c.push_back({ "atomic_truncated", 0x14, 0, ByteWriter().I32(2).U16(9).Take(),
        { { "Frame Index:", "2" }, { "[End of Body]", "the body ends at byte 6; 'Geometry Index' is missing" } } });

    c.push_back(
        { "texture_native_name_fills_32", 0x15, 0, TextureNative(Name32, 1), TextureNativeRows(Name32, "YES") });
    c.push_back({ "texture_native_no_alpha", 0x15, 0, TextureNative("body", 0), TextureNativeRows("body", "NO") });
    c.push_back({ "texture_native_other_alpha", 0x15, 0, TextureNative("body", 0x31545844),
        TextureNativeRows("body", "827611204") });
    // A cut D3D9 header: the rows stop at the first field the body does not hold whole (a name of 32 bytes
    // too) and say where the body ends. Format 0 has no name and shows its number.
    c.push_back({ "texture_native_truncated", 0x15, 0, ByteWriter().U32(9).U32(6).Fixed("abcd", 4).Take(),
        { { "Platform:", "D3D9 (9)" }, { "Filter Flags:", "0x06" },
            { "[End of Body]", "the body ends at byte 12; 'Texture Name' is missing" } } });
    {
        Rows rows = D3D9Rows("0x06", "abcd", "", "0x00", RasterFlagRows("default", false, false, false, false), "0",
            "64", "0", "0", "0", "0", "0x00", { false, false, false, false });
        rows.resize(12); // up to the width
        rows.push_back({ "[End of Body]", "the body ends at byte 82; 'Height' is missing" });
        c.push_back({ "texture_native_cut_in_its_size", 0x15, 0,
            ByteWriter().U32(9).U32(6).Fixed("abcd", 32).Fixed("", 32).U32(0).U32(0).U16(64).Take(), rows });
    }

    // D3D9: the format by name (FourCC or D3DFORMAT, else its number) and the flags byte bit by bit; the
    // raster format word's pixel format and flags by name.
    c.push_back({ "texture_native_d3d9_a8r8g8b8", 0x15, 0, TextureHeader(9, 0x9500, 21, 0x05),
        D3D9Rows("0x1106", "tex", "tex_a", "0x9500", RasterFlagRows("8888", true, false, false, true), "A8R8G8B8", "64",
            "32", "32", "7", "4", "0x05", { true, false, true, false }) });
    c.push_back({ "texture_native_d3d9_dxt5_cube", 0x15, 0, TextureHeader(9, 0x0300, 0x35545844, 0x0B),
        D3D9Rows("0x1106", "tex", "tex_a", "0x300", RasterFlagRows("4444", false, false, false, false), "DXT5", "64",
            "32", "32", "7", "4", "0x0B", { true, true, false, true }) });
    c.push_back({ "texture_native_d3d9_pal8_other_format", 0x15, 0, TextureHeader(9, 0x2A00 | 0x4000, 77, 0xF0),
        D3D9Rows("0x1106", "tex", "tex_a", "0x6A00", RasterFlagRows("555", false, true, true, false), "77", "64", "32",
            "32", "7", "4", "0xF0", { false, false, false, false }) });
    // "DXT6" and a pixel format without a name show as numbers.
    c.push_back({ "texture_native_d3d9_no_name", 0x15, 0, TextureHeader(9, 0x0B00, 0x36545844, 0),
        D3D9Rows("0x1106", "tex", "tex_a", "0xB00", RasterFlagRows("0xB00", false, false, false, false),
            std::to_string(0x36545844), "64", "32", "32", "7", "4", "0x00", { false, false, false, false }) });
    // Xbox: alpha and cube as two 16-bit words, the Xbox compression code, the size of all levels.
    c.push_back({ "texture_native_xbox_dxt1", 0x15, 0, TextureHeader(5, 0x8200, 0x00000001, 0x0C, 4096),
        XboxRows("0x8200", RasterFlagRows("565", false, false, false, true), "YES", "NO", "DXT1", "4096") });
    c.push_back({ "texture_native_xbox_cube_other_code", 0x15, 0, TextureHeader(5, 0x0500, 0x00010000, 0x20, 7),
        XboxRows("0x500", RasterFlagRows("8888", false, false, false, false), "NO", "YES", "0x20", "7") });
    // A platform no one writes keeps the D3D8 reading.
    {
        Bytes b = TextureNative("body", 0);
        b[0] = 7;
        Rows rows = TextureNativeRows("body", "NO");
        rows[0].second = "7";
        c.push_back({ "texture_native_unknown_platform", 0x15, 0, b, rows });
    }

    c.push_back({ "texture_dictionary", 0x16, 0, ByteWriter().U16(2).U16(0xFFFF).Take(),
        { { "Texture Count:", "2" }, { "Unknown:", "65535" } } });
    c.push_back({ "geometry_list", 0x1A, 0, Words({ 1 }), { { "Geometry Count:", "1" } } });

    c.push_back({ "string_padded", TopLevel, 0x02, RwString("abc"), { { "String:", "abc" } } });
    c.push_back({ "string_300_bytes", TopLevel, 0x02, Bytes(300, 'x'), { { "String:", std::string(256, 'x') } } });
    c.push_back(
        { "string_control_bytes_kept", TopLevel, 0x02, RwString("a\r\n\x1b[1m"), { { "String:", "a\r\n\x1b[1m" } } });
    c.push_back({ "frame_name_bare", TopLevel, 0x0253F2FE, ByteWriter().Fixed("Bip01 L Clavicle", 16).Take(),
        { { "Frame Name:", "Bip01 L Clavicle" } } });
    c.push_back({ "frame_name_with_nul", TopLevel, 0x0253F2FE, ByteWriter().Fixed("Root", 5).Fixed("junk", 4).Take(),
        { { "Frame Name:", "Root" } } });
    return c;
}

class Decoders : public ::testing::TestWithParam<DecoderCase> { };

TEST_P(Decoders, BytesGiveRows)
{
    const DecoderCase& c = GetParam();
    Inspect t;
    if (c.Parent == TopLevel) {
        ChunkBuilder b;
        b.Data(c.Type, c.Body);
        t.Show(b.Take(), 0);
    } else {
        t.Show(StructUnder(c.Parent, c.Body), 1);
    }
    EXPECT_EQ(t.AllRows(), c.Expected);
    EXPECT_EQ(t.Info(), "");
}

INSTANTIATE_TEST_SUITE_P(Hierarchy, Decoders, ::testing::ValuesIn(Cases()),
    [](const ::testing::TestParamInfo<DecoderCase>& i) { return std::string(i.param.Name); });

// A count from a damaged file lists no more entries than the body holds.
TEST(Hierarchy, CorruptCountsListOnlyWhatTheBodyHolds)
{
    {
        ByteWriter w;
        w.I32(2000000000);
        FrameRecord(w, { 1, 0, 0, 0, 1, 0, 0, 0, 1 }, { 0, 0, 0 }, -1, 0);
        FrameRecord(w, { 1, 0, 0, 0, 1, 0, 0, 0, 1 }, { 1, 1, 1 }, 0, 0);
        Inspect t;
        t.Show(StructUnder(0x0E, w.Take()), 1);
        Rows rows = t.AllRows();
        ASSERT_EQ(rows.size(), 1u + 2 * 5);
        EXPECT_EQ(rows[0], (std::pair<std::string, std::string>("Frame Count:", "2000000000")));
        EXPECT_EQ(rows[6].first, "[Frame 2 of 2000000000]");
        EXPECT_EQ(t.DataView(), "");
    }
    {
        Inspect t;
        t.Show(StructUnder(0x08, Words({ 2000000000, 4, 5 })), 1);
        EXPECT_EQ(
            t.AllRows(), (Rows { { "Material Count:", "2000000000" }, { "Integer 1:", "4" }, { "Integer 2:", "5" } }));
    }
}

// The frame list decoder writes its values in the user's notation.
TEST(Hierarchy, FrameListUsesTheLocaleSeparator)
{
    ByteWriter w;
    w.I32(1);
    FrameRecord(w, { 1, 0, 0, 0, 1, 0, 0, 0, 1 }, { 0.5f, 0, -1 }, -1, 0);
    Inspect t;
    t.app.DecimalSeparator = ',';
    t.Show(StructUnder(0x0E, w.Take()), 1);
    EXPECT_EQ(t.Value("   Position:"), "0,500; 0,000; -1,000");
    EXPECT_EQ(t.Value("   Rotation Matrix:"), "(1,000; 0,000; 0,000); (0,000; 1,000; 0,000); (0,000; 0,000; 1,000)");
}

// --- real files

// Pre-order index of the nth Struct whose parent has the given type.
size_t StructIndex(const TApp& app, uint32_t parentType, int nth = 0)
{
    for (size_t i = 0; i < app.Doc.Tree.Count(); ++i) {
        const TSecNode* n = app.Doc.Tree.Item(i);
        if (n->Rec.SecType == 0x01 && n->Parent() && n->Parent()->Rec.SecType == parentType && nth-- == 0) return i;
    }
    ADD_FAILURE() << "no Struct under 0x" << std::hex << parentType;
    return 0;
}

// Rows from the heading with this key on: the heading and the count rows after it.
Rows RowsFrom(const Rows& rows, const std::string& heading, size_t count)
{
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].first == heading && i + count <= rows.size())
            return Rows(rows.begin() + std::ptrdiff_t(i), rows.begin() + std::ptrdiff_t(i + count));
    return {};
}

TEST(HierarchyCorpus, SanAndreasPedFrameList)
{
    Bytes file = ReadBytes(CorpusDir() + "/gtasa_wuzimu.dff");
    ASSERT_FALSE(file.empty());
    Inspect t;
    ASSERT_TRUE(t.Open(file, "gtasa_wuzimu.dff"));
    t.ShowIndex(StructIndex(t.app, 0x0E));
    // The San Andreas ped skeleton has 33 frames (more than the 25 of the older games)...
    EXPECT_EQ(t.Value("Frame Count:"), "33");
    EXPECT_EQ(RowsFrom(t.AllRows(), "[Frame 4 of 33]", 5),
        (Rows { { "[Frame 4 of 33]", "" },
            { "   Rotation Matrix:", "(-0.995; 0.079; -0.061); (0.079; 0.997; 0.005); (0.061; -0.000; -0.998)" },
            { "   Position:", "0.000; 0.000; -0.112" }, { "   Parent Frame:", "3" }, { "   Integer:", "3" } }));
    EXPECT_EQ(t.AllRows().size(), 1u + 33 * 5);
    // ... so it gets no bone script.
    EXPECT_EQ(t.DataView(), "");
}

// A PS2 texture native keeps only platform and filtering in its Struct; the name and mask are the String
// sections that follow it, and the raster struct after them is left alone.
TEST(Hierarchy, Ps2TextureNativeTakesItsNamesFromTheStrings)
{
    const Bytes header = ByteWriter().U32(0x00325350).U32(0x1102).Take();
    ChunkBuilder b;
    b.Begin(0x16).Data(0x01, ByteWriter().U16(1).U16(6).Take());
    b.Begin(0x15).Data(0x01, header).Data(0x02, RwString("ps2tex")).Data(0x02, RwString("ps2tex_m"));
    b.Begin(0x01).Data(0x01, Bytes(64, 0)).Data(0x01, Bytes(16, 0)).End();
    b.Begin(0x03).End().End().End();
    Inspect t;
    t.Show(b.Take(), 3);
    const Rows named { { "Platform:", "PS2" }, { "Filter Flags:", "0x1102" }, { "Texture Name:", "ps2tex" },
        { "Alpha Name:", "ps2tex_m" } };
    EXPECT_EQ(t.AllRows(), named);

    // Without the Strings (a cut file) the names are empty.
    ChunkBuilder noStrings;
    noStrings.Begin(0x15).Data(0x01, ByteWriter().U32(0x00325350).U32(3).Take()).End();
    t.Show(noStrings.Take(), 1);
    EXPECT_EQ(t.AllRows(),
        (Rows { { "Platform:", "PS2" }, { "Filter Flags:", "0x03" }, { "Texture Name:", "" }, { "Alpha Name:", "" } }));
    // A header cut inside the filter word says so, and nothing after it.
    ChunkBuilder cut;
    cut.Begin(0x15).Data(0x01, ByteWriter().U32(0x00325350).U16(3).Take()).End();
    t.Show(cut.Take(), 1);
    EXPECT_EQ(t.AllRows(),
        (Rows { { "Platform:", "PS2" }, { "[End of Body]", "the body ends at byte 6; 'Filter Flags' is missing" } }));
}

// Random and cut texture native headers of every platform show a fixed set of rows and stay in the body; a
// header cut short shows its rows up to the cut and one row saying where the body ends, as its last.
TEST(Hierarchy, RandomTextureNativeBodies)
{
    std::mt19937 random(5);
    for (int i = 0; i < 400; ++i) {
        Bytes body(1 + random() % 100);
        for (uint8_t& x : body) x = uint8_t(random());
        static const uint32_t platforms[] = { 5, 8, 9, 0x00325350 };
        if (body.size() >= 4) PutU32LE(body.data(), platforms[i % 4]);
        Inspect t;
        t.Show(StructUnder(0x15, body), 1);
        const Rows rows = t.AllRows();
        ASSERT_LE(rows.size(), 22u) << "body " << i;
        // PS2 keeps 8 bytes here, the Xbox 92 (a data size after the 88 bytes of the others).
        const size_t header = body.size() < 4 ? 88 : i % 4 == 3 ? 8 : i % 4 == 0 ? 92 : 88;
        const bool whole = body.size() >= header;
        ASSERT_GE(rows.size(), whole ? 4u : 1u) << "body " << i;
        for (size_t k = 0; k < rows.size(); ++k)
            ASSERT_EQ(rows[k].first == BodyEndKey, !whole && k + 1 == rows.size()) << "body " << i << " row " << k;
    }
}

TEST(HierarchyCorpus, SanAndreasTextureDictionary)
{
    Bytes file = ReadBytes(CorpusDir() + "/gtasa_infernus_rwparser.txd");
    ASSERT_FALSE(file.empty());
    Inspect t;
    ASSERT_TRUE(t.Open(file, "gtasa_infernus_rwparser.txd"));
    t.ShowIndex(StructIndex(t.app, 0x16));
    EXPECT_EQ(t.AllRows(), (Rows { { "Texture Count:", "3" }, { "Unknown:", "2" } }));
    // A Direct3D 9 header: platform 9, the D3D format "DXT1" where D3D8 keeps the alpha flag, and the
    // compressed flag where D3D8 keeps the compression.
    t.ShowIndex(StructIndex(t.app, 0x15));
    EXPECT_EQ(t.AllRows(),
        D3D9Rows("0x1101", "infernus92wheel32", "", "0x200", RasterFlagRows("565", false, false, false, false), "DXT1",
            "32", "32", "16", "1", "4", "0x08", { false, false, false, true }));
    t.ShowIndex(StructIndex(t.app, 0x15, 1));
    EXPECT_EQ(t.Value("Texture Name:"), "infernus92interior128");
    EXPECT_EQ(t.Value("Width:"), "128");
    EXPECT_EQ(t.Value("Format:"), "DXT1");
    t.ShowIndex(StructIndex(t.app, 0x15, 2));
    EXPECT_EQ(t.Value("Format:"), "DXT3");
    EXPECT_EQ(t.Value("   Compressed:"), "YES");
}

// A D3D8 dictionary reads as it always did: the Vice City Xbox hands' DXT1 texture.
TEST(HierarchyCorpus, D3D8TextureKeepsItsRows)
{
    Bytes file = ReadBytes(CorpusDir() + "/gtavc_xbox_CSHands.txd");
    ASSERT_FALSE(file.empty());
    Inspect t;
    ASSERT_TRUE(t.Open(file, "gtavc_xbox_CSHands.txd"));
    t.ShowIndex(StructIndex(t.app, 0x15));
    const Rows rows = t.AllRows();
    ASSERT_EQ(rows.size(), 12u);
    EXPECT_EQ(rows[0], (std::pair<std::string, std::string> { "Const 8:", "8" }));
    EXPECT_EQ(t.Value("Compression:"), "1 (DXT1)");
    EXPECT_EQ(t.Value("Has Alpha:"), "NO");
}

TEST(Hierarchy, D3D8NumbersSayWhatTheyMean)
{
    // The filter word, the raster format word and the compression byte of a D3D8 header, each beside
    // its meaning; numbers outside the known ones are named as numbers.
    struct Case {
        uint32_t filter, raster;
        uint8_t compression;
        const char *filterText, *rasterText, *compressionText;
    } const cases[] = {
        { 0x1106, 0x8200, 1, "0x1106 (linear mip linear, wrap U, wrap V)", "0x8200 (raster: 565, has mipmaps)", "1 (DXT1)" },
        { 0x3304, 0x2500, 0, "0x3304 (mip linear, clamp U, clamp V)", "0x2500 (raster: 8888, PAL8)", "0 (none)" },
        { 0x0, 0x1600, 3, "0x00 (no filter, no addressing U, no addressing V)", "0x1600 (raster: 888, auto mipmaps)",
            "3 (DXT3)" },
        { 0x9909, 0x4B00, 5, "0x9909 (filter 0x09, addressing 9 U, addressing 9 V)", "0x4B00 (raster: 0xB00, PAL4)",
            "5 (DXT5)" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filterText);
        ByteWriter w;
        w.U32(8).U32(c.filter).Fixed("t", 32).Fixed("", 32).U32(c.raster).U32(0);
        w.U16(64).U16(64).U8(16).U8(1).U8(4).U8(c.compression);
        Inspect t;
        ChunkBuilder txd;
        txd.Begin(0x16).Data(0x01, Bytes(4, 0)).Begin(0x15).Data(0x01, w.Take()).End().End();
        ASSERT_TRUE(t.Open(txd.Get(), "t.txd"));
        t.ShowIndex(StructIndex(t.app, 0x15));
        EXPECT_EQ(t.Value("Filter Flags:"), c.filterText);
        EXPECT_EQ(t.Value("Alpha Flags:"), c.rasterText);
        EXPECT_EQ(t.Value("Compression:"), c.compressionText);
    }
}

} // namespace
