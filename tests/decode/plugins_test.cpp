// The plugin sections: skin (version check, vertex count from the body size, list or skip), HAnim, user
// data and bin mesh, with damaged counts and cut bodies.
#include "DecodeFixture.h"

#include "Samples.h"
#include "Version.h"

#include <cstdio>
#include <filesystem>
#include <random>

using namespace strandel;
using namespace strandel::test;

namespace {

constexpr uint32_t Skin = 0x116, HAnim = 0x11E, UserData = 0x11F, BinMesh = 0x50E;

// A file holding one plugin section at the top level.
Bytes Single(uint32_t type, const Bytes& body, uint32_t stamp = StampRW34)
{
    ChunkBuilder b(stamp);
    b.Data(type, body);
    return b.Take();
}

// A skin body: header (B, S, 4, 0), special indices 10, 11, ..., per vertex i bone indices (i, i+1, 0, 0)
// and weights (0.75, 0.25, 0, 0), and B matrix records of 68 bytes.
Bytes SkinBody(uint8_t bones, uint8_t special, int verts)
{
    ByteWriter w;
    w.U8(bones).U8(special).U8(4).U8(0);
    for (int i = 0; i < special; ++i) w.U8(uint8_t(10 + i));
    for (int i = 1; i <= verts; ++i) w.U8(uint8_t(i)).U8(uint8_t(i + 1)).U8(0).U8(0);
    for (int i = 1; i <= verts; ++i) w.F32(0.75f).F32(0.25f).F32(0).F32(0);
    w.Zeros(68 * size_t(bones));
    return w.Take();
}

Bytes HAnimBody(int32_t boneId, int32_t count, const std::vector<int32_t>& types)
{
    ByteWriter w;
    w.I32(256).I32(boneId).I32(count);
    if (!types.empty()) w.I32(0).I32(36);
    for (size_t k = 0; k < types.size(); ++k) w.I32(int32_t(100 + k)).I32(int32_t(k)).I32(types[k]);
    return w.Take();
}

Bytes UserDataBody(
    int32_t entries, std::string_view title, int32_t type, int32_t count, const std::vector<std::string>& strings)
{
    ByteWriter w;
    w.I32(entries).I32(int32_t(title.size() + 1)).Fixed(title, title.size() + 1).I32(type);
    if (type == 3) {
        w.I32(count);
        for (const std::string& s : strings) w.I32(int32_t(s.size() + 1)).Fixed(s, s.size() + 1);
    }
    return w.Take();
}

struct Split {
    int32_t Material;
    std::vector<int32_t> Indices;
};
Bytes BinMeshBody(int32_t faceType, const std::vector<Split>& splits, int32_t splitCount = -1)
{
    ByteWriter w;
    int32_t total = 0;
    for (const Split& s : splits) total += int32_t(s.Indices.size());
    w.I32(faceType).I32(splitCount < 0 ? int32_t(splits.size()) : splitCount).I32(total);
    for (const Split& s : splits) {
        w.I32(int32_t(s.Indices.size())).I32(s.Material);
        for (int32_t i : s.Indices) w.I32(i);
    }
    return w.Take();
}

const Rows SkinHead(const std::string& bones, const std::string& special)
{
    return { { "Bone Count:", bones }, { "Special Indices Count:", special }, { "Byte 3:", "4" }, { "Byte 4:", "0" } };
}

Rows Join(Rows a, const Rows& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The rows of n inverse bone matrices: the heading, and listed, four rows a matrix (right's x as given, the
// rest 0).
Rows Matrices(int n, bool skipped, const char* rightX = "1.000")
{
    Rows r { { "[" + std::to_string(n) + " Inverse Bone Matrices]", skipped ? "skipped" : "" } };
    for (int i = 1; !skipped && i <= n; ++i) {
        const std::string m = "   Matrix " + std::to_string(i);
        r.push_back({ m + " Right:", std::string(rightX) + "; 0.000; 0.000" });
        for (const char* axis : { " Up:", " At:", " Pos:" }) r.push_back({ m + axis, "0.000; 0.000; 0.000" });
    }
    return r;
}

struct Case {
    const char* Name;
    Bytes File; // the section is the first one
    bool SkipCoords;
    Rows Expected;
    std::string DataView;
};

std::vector<Case> Cases()
{
    std::vector<Case> c;
    // --- skin
    // 1839 bytes = 4 + 3 + 24 * 68 + 10 * 20: ten vertices.
    c.push_back({ "skin skipped", Single(Skin, SkinBody(24, 3, 10), StampRW33), true,
        Join(SkinHead("24", "3"),
            Rows {
                { "[3 Special Indices]", "skipped" },
                { "[10 Bone Vertex Indices]", "skipped" },
                { "[10 Vertex Weights]", "skipped" },
                { "[24 Inverse Bone Matrices]", "skipped" },
            }),
        "" });
    c.push_back({ "skin listed", Single(Skin, SkinBody(1, 2, 2), StampRW34), false,
        Join(Join(SkinHead("1", "2"),
            Rows {
                { "[2 Special Indices]", "" },
                { "   Index 1:", "10" },
                { "   Index 2:", "11" },
                { "[2 Bone Vertex Indices]", "" },
                { "   BVI Set 1:", "1; 2; 0; 0" },
                { "   BVI Set 2:", "2; 3; 0; 0" },
                { "[2 Vertex Weights]", "" },
                { "   VW Set 1:", "0.750; 0.250; 0.000; 0.000" },
                { "   VW Set 2:", "0.750; 0.250; 0.000; 0.000" },
            }),
            Matrices(1, false, "0.000")),
        "" });
    // Vertex count truncated toward zero: (100 - 4 - 1632) / 20 = -76.8 gives -76, and nothing is listed;
    // of the matrices, the one record the body holds.
    {
        Bytes body = SkinBody(24, 0, 0);
        body.resize(100);
        c.push_back({ "skin body shorter than its matrices", Single(Skin, body, StampRW34), false,
            Join(SkinHead("24", "0"),
                Rows {
                    { "[0 Special Indices]", "" },
                    { "[-76 Bone Vertex Indices]", "" },
                    { "[-76 Vertex Weights]", "" },
                    { "[24 Inverse Bone Matrices]", "" },
                    { "   Matrix 1 Right:", "0.000; 0.000; 0.000" },
                    { "   Matrix 1 Up:", "0.000; 0.000; 0.000" },
                    { "   Matrix 1 At:", "0.000; 0.000; 0.000" },
                    { "   Matrix 1 Pos:", "0.000; 0.000; 0.000" },
                }),
            "" });
    }
    c.push_back({ "skin in a 0x310 file", Single(Skin, SkinBody(1, 0, 1), StampOld310), false, SkinHead("1", "0"),
        "Unsupported file version!\r\nPlease convert this section first." });
    // RW 3.2 (0x0800FFFF decodes to 0x32000) is refused too, without the hint of the 0x310 repair.
    c.push_back({ "skin in a 3.2 file", Single(Skin, SkinBody(1, 0, 1), 0x0800FFFF), false, SkinHead("1", "0"),
        "Unsupported file version!" });

    // --- HAnim
    c.push_back({ "hanim without bones", Single(HAnim, HAnimBody(5, 0, {})), false,
        Rows { { "Const 256:", "256" }, { "Bone ID:", "5" }, { "Bone Count:", "0" } }, "" });
    c.push_back({ "hanim negative count", Single(HAnim, HAnimBody(5, -3, {})), false,
        Rows { { "Const 256:", "256" }, { "Bone ID:", "5" }, { "Bone Count:", "-3" } }, "" });
    {
        Rows bones { { "Const 256:", "256" }, { "Bone ID:", "0" }, { "Bone Count:", "6" }, { "Unknown:", "0" },
            { "Unknown:", "36" } };
        const char* types[] = { "Deformable (0)", "Nub Bone (1)", "Unknown (2)", "Rigid (3)", "4", "-1" };
        for (int k = 0; k < 6; ++k)
            bones = Join(bones,
                Rows {
                    { "[Bone " + std::to_string(k + 1) + "]", "" },
                    { "   Bone ID:", std::to_string(100 + k) },
                    { "   Bone No.:", std::to_string(k) },
                    { "   Type:", types[k] },
                });
        c.push_back({ "hanim bone types", Single(HAnim, HAnimBody(0, 6, { 0, 1, 2, 3, 4, -1 })), false, bones, "" });
    }
    // A damaged count lists only the entries the body holds (one whole entry of the one and a half).
    {
        Bytes body = HAnimBody(0, 2000000000, { 1, 3 });
        body.resize(body.size() - 6);
        c.push_back({ "hanim corrupt count", Single(HAnim, body), false,
            Rows {
                { "Const 256:", "256" },
                { "Bone ID:", "0" },
                { "Bone Count:", "2000000000" },
                { "Unknown:", "0" },
                { "Unknown:", "36" },
                { "[Bone 1]", "" },
                { "   Bone ID:", "100" },
                { "   Bone No.:", "0" },
                { "   Type:", "Nub Bone (1)" },
            },
            "" });
    }

    // --- user data
    c.push_back(
        { "user data strings", Single(UserData, UserDataBody(1, "name", 3, 2, { "Root", "Bip01 Pelvis" })), false,
            Rows {
                { "Title:", "name" },
                { "Type:", "3" },
                { "Count:", "2" },
                { "[Strings]", "" },
                { "   String 1:", "Root" },
                { "   String 2:", "Bip01 Pelvis" },
            },
            "Data type: strings." });
    c.push_back(
        { "user data with two entries", Single(UserData, UserDataBody(2, "name", 3, 1, { "a" })), false, {}, "" });
    c.push_back({ "user data of another type", Single(UserData, UserDataBody(1, "id", 1, 0, {})), false,
        Rows { { "Title:", "id" }, { "Type:", "1" } }, "Unknown data type." });
    // Texts longer than the 256-byte buffer show their first 256 bytes; the fields after them are read
    // from the right place.
    {
        const std::string longTitle(300, 'T'), longString(260, 's');
        c.push_back({ "user data long texts",
            Single(UserData, UserDataBody(1, longTitle, 3, 2, { longString, "after" })), false,
            Rows {
                { "Title:", std::string(256, 'T') },
                { "Type:", "3" },
                { "Count:", "2" },
                { "[Strings]", "" },
                { "   String 1:", std::string(256, 's') },
                { "   String 2:", "after" },
            },
            "Data type: strings." });
    }
    // A damaged count stops where the body ends; a negative one lists nothing.
    c.push_back({ "user data corrupt count", Single(UserData, UserDataBody(1, "name", 3, 1000000, { "a", "b" })), false,
        Rows {
            { "Title:", "name" },
            { "Type:", "3" },
            { "Count:", "1000000" },
            { "[Strings]", "" },
            { "   String 1:", "a" },
            { "   String 2:", "b" },
        },
        "Data type: strings." });
    c.push_back({ "user data negative count", Single(UserData, UserDataBody(1, "name", 3, -2, { "a" })), false,
        Rows { { "Title:", "name" }, { "Type:", "3" }, { "Count:", "-2" }, { "[Strings]", "" } },
        "Data type: strings." });

    // --- bin mesh
    c.push_back({ "bin mesh strip listed", Single(BinMesh, BinMeshBody(1, { { 0, { 4, 5, 6, 7, 8, 9 } } })), false,
        Rows {
            { "Face Type:", "Triangle Strip" },
            { "Split Count:", "1" },
            { "Index Count:", "6" },
            { "[Split 1 of 1]", "" },
            { "   Index Count:", "6" },
            { "   Material:", "0" },
            { "   Index 1:", "4" },
            { "   Index 2:", "5" },
            { "   Index 3:", "6" },
            { "   Index 4:", "7" },
            { "   Index 5:", "8" },
            { "   Index 6:", "9" },
        },
        "" });
    // Skipped indices move the position so the next split is read in place.
    c.push_back(
        { "bin mesh list skipped", Single(BinMesh, BinMeshBody(0, { { 2, { 1, 2, 3 } }, { 7, { 4, 5, 6 } } })), true,
            Rows {
                { "Face Type:", "Triangle List" },
                { "Split Count:", "2" },
                { "Index Count:", "6" },
                { "[Split 1 of 2]", "" },
                { "   Index Count:", "3" },
                { "   Material:", "2" },
                { "   Indices:", "skipped" },
                { "[Split 2 of 2]", "" },
                { "   Index Count:", "3" },
                { "   Material:", "7" },
                { "   Indices:", "skipped" },
            },
            "" });
    // Unnamed face type; a split count far beyond the body and an index count beyond it list only what is
    // there.
    {
        Bytes body = BinMeshBody(5, { { 1, { 10, 11 } } }, 2000000000);
        body[12] = 0x00, body[13] = 0x94, body[14] = 0x35, body[15] = 0x77; // index count 2000000000
        c.push_back({ "bin mesh corrupt counts", Single(BinMesh, body), false,
            Rows {
                { "Face Type:", "5" },
                { "Split Count:", "2000000000" },
                { "Index Count:", "2" },
                { "[Split 1 of 2000000000]", "" },
                { "   Index Count:", "2000000000" },
                { "   Material:", "1" },
                { "   Index 1:", "10" },
                { "   Index 2:", "11" },
            },
            "" });
    }
    return c;
}

} // namespace

TEST(Plugins, RowsOfBodies)
{
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.Name);
        Inspect t;
        t.app.Options.SkipCoords = c.SkipCoords;
        t.Show(c.File, 0);
        EXPECT_EQ(t.AllRows(), c.Expected);
        EXPECT_EQ(t.DataView(), c.DataView);
        EXPECT_EQ(t.Info(), "");
    }
}

// A split's skipped indices are one row that stands for their bytes; the next split's heading has none.
TEST(Plugins, SkippedIndicesAreTheirOwnRowsBytes)
{
    Inspect t;
    ASSERT_TRUE(t.app.Options.SkipCoords);
    t.Show(Single(BinMesh, BinMeshBody(0, { { 2, { 1, 2, 3 } }, { 7, { 4, 5, 6, 7 } } })), 0);
    const TValueList& rows = t.app.Display.vlData;
    std::vector<std::pair<uint32_t, uint32_t>> indices, headings;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (rows.Key(i) == "   Indices:") indices.emplace_back(rows.Field(i).Offset, rows.Field(i).Length);
        if (rows.Key(i).substr(0, 6) == "[Split") headings.emplace_back(rows.Field(i).Offset, rows.Field(i).Length);
    }
    // Header 12 bytes; a split: count, material, then its indices.
    EXPECT_EQ(indices, (std::vector<std::pair<uint32_t, uint32_t>> { { 20, 12 }, { 40, 16 } }));
    EXPECT_EQ(headings, (std::vector<std::pair<uint32_t, uint32_t>> { { 12, 0 }, { 32, 0 } }));
}

// The skips of the skin cover exactly the special indices and the two vertex arrays: 4 + 3 + 40 + 160.
// Skins in their geometry's extension: the vertex count is the geometry's, and the body's size tells the
// older layout (marker and matrix per bone) from the newer one (used bones, bare matrices, split data).
namespace {

// Geometry { Struct (vertex count at +8), Extension { Skin } }: the skin is section 3.
Bytes SkinInGeometry(int32_t verts, const Bytes& skin, uint32_t stamp = StampRW34)
{
    ChunkBuilder b(stamp);
    b.Begin(0x0F).Data(0x01, ByteWriter().U16(0x02).U16(0).I32(0).I32(verts).I32(1).Take());
    b.Begin(0x03).Data(Skin, skin).End().End();
    return b.Take();
}

// Header (B, used, 4, 0), used bones 0, 1, ..., the vertex arrays as in SkinBody.
ByteWriter SkinVertices(uint8_t bones, uint8_t used, int verts)
{
    ByteWriter w;
    w.U8(bones).U8(used).U8(4).U8(0);
    for (int i = 0; i < used; ++i) w.U8(uint8_t(i));
    for (int i = 1; i <= verts; ++i) w.U8(uint8_t(i)).U8(uint8_t(i + 1)).U8(0).U8(0);
    for (int i = 1; i <= verts; ++i) w.F32(0.75f).F32(0.25f).F32(0).F32(0);
    return w;
}

// The older layout: a marker and a 64-byte matrix per bone.
Bytes OldSkin(uint8_t bones, int verts, uint32_t marker = 0xDEADDEAD)
{
    ByteWriter w = SkinVertices(bones, 0, verts);
    for (int b = 0; b < bones; ++b) w.U32(marker).F32(1).Zeros(60);
    return w.Take();
}

// The newer layout: bare matrices (first float 1), then bone limit, mesh count, RLE size and the tables.
Bytes NewSkin(uint8_t bones, uint8_t used, int verts, int32_t meshes = 0, int32_t rle = 0, const Bytes& tables = {})
{
    ByteWriter w = SkinVertices(bones, used, verts);
    for (int b = 0; b < bones; ++b) w.F32(1).Zeros(60);
    w.I32(4).I32(meshes).I32(rle).Raw(tables);
    return w.Take();
}

Rows Vertices(int verts, bool skipped)
{
    Rows r { { "[" + std::to_string(verts) + " Bone Vertex Indices]", skipped ? "skipped" : "" } };
    for (int i = 1; !skipped && i <= verts; ++i)
        r.push_back(
            { "   BVI Set " + std::to_string(i) + ":", std::to_string(i) + "; " + std::to_string(i + 1) + "; 0; 0" });
    r.push_back({ "[" + std::to_string(verts) + " Vertex Weights]", skipped ? "skipped" : "" });
    for (int i = 1; !skipped && i <= verts; ++i)
        r.push_back({ "   VW Set " + std::to_string(i) + ":", "0.750; 0.250; 0.000; 0.000" });
    return r;
}

struct SkinCase {
    const char* Name;
    Bytes File;
    bool SkipCoords;
    Rows Expected;
};

std::vector<SkinCase> SkinCases()
{
    std::vector<SkinCase> c;
    // 398 bytes: the body's length would make it (398 - 4 - 2 - 340) / 20 = 2 vertices; the geometry has 3.
    c.push_back({ "newer layout, no tables", SkinInGeometry(3, NewSkin(5, 2, 3)), false,
        Join(Join(SkinHead("5", "2"),
                 Rows { { "[2 Special Indices]", "" }, { "   Index 1:", "0" }, { "   Index 2:", "1" } }),
            Join(Vertices(3, false),
                Join(Matrices(5, false), Rows { { "Bone Limit:", "4" }, { "Mesh Count:", "0" }, { "RLE Size:", "0" } }))) });
    // A non-zero mesh count brings the remap table (one byte a bone), the mesh ranges and the RLE entries.
    const Bytes tables = ByteWriter().U8(1).U8(0).U8(0).U8(1).U8(1).U8(0).U8(0).U8(2).Take();
    const Rows tableRows {
        { "[2 Bone Remap Indices]", "" },
        { "   Remap 1:", "1" },
        { "   Remap 2:", "0" },
        { "[2 Mesh RLE Ranges]", "" },
        { "   Mesh 1:", "0; 1" },
        { "   Mesh 2:", "1; 0" },
        { "[1 RLE Entries]", "" },
        { "   RLE 1:", "0; 2" },
    };
    c.push_back({ "newer layout, tables listed", SkinInGeometry(1, NewSkin(2, 1, 1, 2, 1, tables)), false,
        Join(Join(SkinHead("2", "1"), Rows { { "[1 Special Indices]", "" }, { "   Index 1:", "0" } }),
            Join(Vertices(1, false),
                Join(Join(Matrices(2, false), Rows { { "Bone Limit:", "4" }, { "Mesh Count:", "2" }, { "RLE Size:", "1" } }),
                    tableRows))) });
    c.push_back({ "newer layout, tables skipped", SkinInGeometry(1, NewSkin(2, 1, 1, 2, 1, tables)), true,
        Join(Join(SkinHead("2", "1"), Rows { { "[1 Special Indices]", "skipped" } }),
            Join(Vertices(1, true),
                Join(Matrices(2, true),
                    Rows { { "Bone Limit:", "4" }, { "Mesh Count:", "2" }, { "RLE Size:", "1" },
                        { "[2 Bone Remap Indices]", "skipped" }, { "[2 Mesh RLE Ranges]", "skipped" },
                        { "[1 RLE Entries]", "skipped" } }))) });
    // The older layout has no split data rows; its matrices are read past their markers.
    c.push_back({ "older layout in a geometry", SkinInGeometry(2, OldSkin(2, 2), StampRW33), false,
        Join(Join(SkinHead("2", "0"), Rows { { "[0 Special Indices]", "" } }),
            Join(Vertices(2, false), Matrices(2, false))) });
    // Three bones and no used-bone list: both layouts have the same size; the marker says the older one.
    c.push_back({ "three bones, marker", SkinInGeometry(1, OldSkin(3, 1)), true,
        Join(Join(SkinHead("3", "0"), Rows { { "[0 Special Indices]", "skipped" } }),
            Join(Vertices(1, true), Matrices(3, true))) });
    c.push_back({ "three bones, no marker", SkinInGeometry(1, NewSkin(3, 0, 1)), true,
        Join(Join(SkinHead("3", "0"), Rows { { "[0 Special Indices]", "skipped" } }),
            Join(Vertices(1, true),
                Join(Matrices(3, true), Rows { { "Bone Limit:", "4" }, { "Mesh Count:", "0" }, { "RLE Size:", "0" } }))) });
    // A geometry count far beyond the body: the listing stops where the body ends (the index block takes
    // the weight bytes that are there, as every over-long block does), the split data is missing.
    {
        Bytes body = NewSkin(1, 1, 2);
        body.resize(4 + 1 + 8 + 16); // two index sets and one weight set
        Rows rows = Join(SkinHead("1", "1"), Rows { { "[1 Special Indices]", "" }, { "   Index 1:", "0" } });
        rows = Join(rows,
            Rows { { "[1000000 Bone Vertex Indices]", "" }, { "   BVI Set 1:", "1; 2; 0; 0" },
                { "   BVI Set 2:", "2; 3; 0; 0" }, { "   BVI Set 3:", "0; 0; 64; 63" },
                { "   BVI Set 4:", "0; 0; 128; 62" }, { "   BVI Set 5:", "0; 0; 0; 0" },
                { "   BVI Set 6:", "0; 0; 0; 0" }, { "[1000000 Vertex Weights]", "" },
                { "[1 Inverse Bone Matrices]", "" },
                { "[End of Body]", "the body ends at byte 29; 'Bone Limit' is missing" } });
        c.push_back({ "geometry count beyond the body", SkinInGeometry(1000000, body), false, rows });
    }
    return c;
}

} // namespace

TEST(Plugins, SkinLayoutsInTheirGeometry)
{
    for (const SkinCase& c : SkinCases()) {
        SCOPED_TRACE(c.Name);
        Inspect t;
        t.app.Options.SkipCoords = c.SkipCoords;
        t.Show(c.File, 3);
        EXPECT_EQ(t.AllRows(), c.Expected);
        EXPECT_EQ(t.DataView(), "");
        EXPECT_EQ(t.Info(), "");
        // Both layouts are read to their end.
        TInspector in(t.app, t.app.Doc.Tree.Item(3));
        in.SetPosition(0);
        DecodeSkin(in);
        const bool older = !ReadSkinLayout(t.app.Doc.Tree.Item(3), t.app.Doc.FileVersion).SplitData;
        const uint32_t bones = in.Body.U32At(0) & 0xFF;
        EXPECT_EQ(in.Position(), in.Size()) << (older ? "older layout, " : "newer layout, ") << bones << " bones";
    }
}

// Random and cut skin bodies in a geometry (random vertex counts too) stay inside the body.
TEST(Plugins, RandomSkinBodiesInAGeometry)
{
    std::mt19937 random(99);
    for (int i = 0; i < 300; ++i) {
        Bytes body(random() % 300);
        for (uint8_t& x : body) x = uint8_t(random());
        if (i % 3 == 0)
            body = NewSkin(uint8_t(random() % 8), uint8_t(random() % 8), int(random() % 8), int32_t(random() % 4) - 1,
                int32_t(random()), Bytes(random() % 20, 0xAB));
        if (i % 5 == 0) body.resize(body.size() / 2);
        const int32_t verts = i % 2 ? int32_t(random()) : int32_t(random() % 10);
        for (bool skip : { true, false }) {
            Inspect t;
            t.app.Options.SkipCoords = skip;
            t.Show(SkinInGeometry(verts, body), 3);
            ASSERT_LE(t.AllRows().size(), 4u + 7 + 2 * body.size()) << "body " << i;
        }
    }
}

// Skipped, the matrices move the position past their 68-byte records to the end of the body.
TEST(Plugins, SkinSkipsReachTheEndOfTheBody)
{
    Inspect t;
    t.Show(Single(Skin, SkinBody(24, 3, 10), StampRW33), 0);
    TInspector in(t.app, t.app.Doc.Tree.Item(0));
    ASSERT_EQ(in.Size(), 1839u);
    in.SetPosition(0);
    DecodeSkin(in);
    EXPECT_EQ(in.Position(), 1839u);
}

// The samples built in code: the RW 3.3 ped lists its 49 skinned vertices; the 0x310 model refuses its old
// skin and shows its frame names as user data.
TEST(Plugins, SampleModels)
{
    Inspect ped;
    ASSERT_TRUE(ped.Open(MakeSkinnedPed()));
    ped.ShowIndex(ped.app.Doc.Tree.IndexOf(FindType(ped.app, Skin)));
    EXPECT_EQ(ped.Value("[49 Bone Vertex Indices]"), "skipped");
    EXPECT_EQ(ped.Value("[49 Vertex Weights]"), "skipped");
    EXPECT_EQ(ped.Value("[24 Inverse Bone Matrices]"), "skipped");
    ped.ShowIndex(ped.app.Doc.Tree.IndexOf(FindType(ped.app, BinMesh)));
    EXPECT_EQ(ped.Value("Face Type:"), "Triangle List");
    EXPECT_EQ(ped.Value("Index Count:"), std::to_string(3 * SampleFaceCount));

    Inspect old;
    ASSERT_TRUE(old.Open(MakeOldUserDataModel()));
    old.ShowIndex(old.app.Doc.Tree.IndexOf(FindType(old.app, Skin)));
    EXPECT_EQ(old.AllRows().size(), 4u);
    EXPECT_EQ(old.DataView(), "Unsupported file version!\r\nPlease convert this section first.");
    old.ShowIndex(old.app.Doc.Tree.IndexOf(FindType(old.app, UserData)));
    EXPECT_EQ(old.AllRows(),
        (Rows {
            { "Title:", "name" },
            { "Type:", "3" },
            { "Count:", "1" },
            { "[Strings]", "" },
            { "   String 1:", std::string(SampleSkeleton()[0].Name) },
        }));
}

// The SA ped: its skin has 32 bones and 31 used-bone indices, the newer layout; the vertex count is its
// geometry's.
TEST(Plugins, SaPedSkin)
{
    const std::string path = CorpusDir() + "/gtasa_wuzimu.dff";
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "corpus file missing: " << path;
    Inspect t;
    ASSERT_TRUE(t.app.OpenFile(false, path));
    TSecNode* skin = FindType(t.app, Skin);
    ASSERT_NE(skin, nullptr);
    ASSERT_EQ(skin->Rec.Size, 21895u);
    t.ShowIndex(t.app.Doc.Tree.IndexOf(skin));
    EXPECT_EQ(t.AllRows(),
        (Rows {
            { "Bone Count:", "32" },
            { "Special Indices Count:", "31" },
            { "Byte 3:", "4" },
            { "Byte 4:", "0" },
            { "[31 Special Indices]", "skipped" },
            { "[990 Bone Vertex Indices]", "skipped" },
            { "[990 Vertex Weights]", "skipped" },
            { "[32 Inverse Bone Matrices]", "skipped" },
            { "Bone Limit:", "0" },
            { "Mesh Count:", "0" },
            { "RLE Size:", "0" },
        }));

    t.app.Options.SkipCoords = false;
    t.ShowIndex(t.app.Doc.Tree.IndexOf(skin));
    // The vertex count is the geometry's 990: the newer layout's matrices have no marker, so the body's
    // length would give 984.
    EXPECT_EQ(t.AllRows().size(), 4u + 1 + 31 + 1 + 990 + 1 + 990 + 1 + 4 * 32 + 3);
    EXPECT_EQ(t.Value("   Index 1:"), "1");
    EXPECT_EQ(t.Value("   Index 31:"), "31");
    EXPECT_EQ(t.Value("   BVI Set 1:"), "28; 24; 0; 0");
    EXPECT_EQ(t.Value("   BVI Set 990:"), "5; 0; 0; 0");
    EXPECT_EQ(t.Value("   VW Set 990:"), "1.000; 0.000; 0.000; 0.000");
    // Every weight row sums to one: the weights are read from their own bytes.
    for (int i = 1; i <= 990; ++i) {
        const std::string w = t.Value("   VW Set " + std::to_string(i) + ":");
        float a, b, c, d;
        ASSERT_EQ(std::sscanf(w.c_str(), "%f; %f; %f; %f", &a, &b, &c, &d), 4) << w;
        ASSERT_NEAR(a + b + c + d, 1.0f, 0.01f) << "vertex " << i;
    }
    // The inverse bind matrices are rotations with a position: their right, up and at rows are unit
    // vectors, read from their own bytes.
    for (int i = 1; i <= 32; ++i)
        for (const char* axis : { " Right:", " Up:", " At:" }) {
            const std::string row = t.Value("   Matrix " + std::to_string(i) + axis);
            float x, y, z;
            ASSERT_EQ(std::sscanf(row.c_str(), "%f; %f; %f", &x, &y, &z), 3) << row;
            ASSERT_NEAR(x * x + y * y + z * z, 1.0f, 0.01f) << "matrix " << i << axis;
        }
}

// The SA Infernus: its first geometry's bin mesh is a strip of four splits, 412 indices.
TEST(Plugins, SaVehicleBinMesh)
{
    const std::string path = CorpusDir() + "/gtasa_infernus_rwparser.dff";
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "corpus file missing: " << path;
    Inspect t;
    ASSERT_TRUE(t.app.OpenFile(false, path));
    TSecNode* mesh = FindType(t.app, BinMesh);
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->Rec.Size, 1692u);
    t.ShowIndex(t.app.Doc.Tree.IndexOf(mesh));
    EXPECT_EQ(t.AllRows(),
        (Rows {
            { "Face Type:", "Triangle Strip" },
            { "Split Count:", "4" },
            { "Index Count:", "412" },
            { "[Split 1 of 4]", "" },
            { "   Index Count:", "4" },
            { "   Material:", "0" },
            { "   Indices:", "skipped" },
            { "[Split 2 of 4]", "" },
            { "   Index Count:", "178" },
            { "   Material:", "1" },
            { "   Indices:", "skipped" },
            { "[Split 3 of 4]", "" },
            { "   Index Count:", "20" },
            { "   Material:", "2" },
            { "   Indices:", "skipped" },
            { "[Split 4 of 4]", "" },
            { "   Index Count:", "210" },
            { "   Material:", "3" },
            { "   Indices:", "skipped" },
        }));

    t.app.Options.SkipCoords = false;
    t.ShowIndex(t.app.Doc.Tree.IndexOf(mesh));
    const Rows rows = t.AllRows();
    EXPECT_EQ(rows.size(), 3u + 4 * 3 + 412);
    EXPECT_EQ(rows[6], (std::pair<std::string, std::string> { "   Index 1:", "3" }));
    EXPECT_EQ(rows[9], (std::pair<std::string, std::string> { "   Index 4:", "1" }));
    EXPECT_EQ(rows[10], (std::pair<std::string, std::string> { "[Split 2 of 4]", "" }));
    EXPECT_EQ(rows[13], (std::pair<std::string, std::string> { "   Index 1:", "97" }));
}
