// The geometry structure: header and flag rows, lighting by version, the arrays listed or skipped, the
// morph header read at the right place, and counts that do not match the body.
#include "DecodeFixture.h"

#include "Version.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <map>
#include <random>

using namespace strandel;
using namespace strandel::test;

namespace {

constexpr uint32_t Geometry = 0x0F;

// A geometry body with element values derived from the index, so each row says where it was read:
// colour i = (i, i+1, i+2, 255), UV i = (i/2, i/4), face i = (i, i+1, 0, i+2), vertex i = (i, -i, 0.125),
// normal i = (0, 0, 1); sphere (1, 2, 3, 4.5); morph words: positions 1, normals 1 with GeometryNormals. F
// and V as given; arrays per the flags. Targets: morph targets written, target t (from 0) with the
// sphere's x and every vertex's z raised by t.
struct GeoBody {
    uint16_t Flags = 0x02;
    int32_t F = 0, V = 0;
    bool Lighting = false; // 1, 0.5, 0.12345 after the header
    uint16_t Word2 = 1; // texture set count (low byte) and native flags (high byte)
    int UvSets = -1; // texture coordinate sets written, set s: UV i = (i/2 + s, i/4) (default: 1 with flag 0x04)
    // Elements actually written (default: the counts).
    int32_t WriteF = -1, WriteV = -1;
    int32_t Targets = 1;

    Bytes Make() const
    {
        const int32_t wf = WriteF < 0 ? F : WriteF, wv = WriteV < 0 ? V : WriteV;
        ByteWriter w;
        w.U16(Flags).U16(Word2).I32(F).I32(V).I32(Targets);
        if (Lighting) w.F32(1.0f).F32(0.5f).F32(0.12345f);
        if (Flags & 0x08)
            for (int i = 1; i <= wv; ++i) w.U8(uint8_t(i)).U8(uint8_t(i + 1)).U8(uint8_t(i + 2)).U8(255);
        const int sets = UvSets >= 0 ? UvSets : Flags & 0x04 ? 1 : 0;
        for (int s = 0; s < sets; ++s)
            for (int i = 1; i <= wv; ++i) w.F32(i / 2.0f + float(s)).F32(i / 4.0f);
        for (int i = 1; i <= wf; ++i) w.U16(uint16_t(i)).U16(uint16_t(i + 1)).U16(0).U16(uint16_t(i + 2));
        for (int t = 0; t < std::max(Targets, 1); ++t) {
            w.F32(1.0f + float(t)).F32(2).F32(3).F32(4.5f).I32(1).I32(Flags & 0x10 ? 1 : 0);
            for (int i = 1; i <= wv; ++i) w.F32(float(i)).F32(float(-i)).F32(0.125f + float(t));
            if (Flags & 0x10)
                for (int i = 1; i <= wv; ++i) w.F32(0).F32(0).F32(1);
        }
        return w.Take();
    }
};

const char* const FlagKeys[8]
    = { "   GeometryTristrip", "   GeometryPositions", "   GeometryTextured", "   GeometryPrelit", "   GeometryNormals",
          "   GeometryLight", "   GeometryModulateMaterialColor", "   GeometryTextured2" };

// "[Flags]", the eight flag rows, the set count and native flags (word2's bytes) and the three counts.
Rows HeaderRows(uint16_t flags, int32_t f, int32_t v, const std::string& flagsHex, uint16_t word2 = 1)
{
    Rows r { { "[Flags]", flagsHex } };
    for (int bit = 0; bit < 8; ++bit) r.push_back({ FlagKeys[bit], flags & (1 << bit) ? "YES" : "NO" });
    r.push_back({ "Unknown Count:", std::to_string(word2 & 0xFF) });
    r.push_back({ "Native Flags:", std::to_string(word2 >> 8) });
    r.push_back({ "Face Count:", std::to_string(f) });
    r.push_back({ "Vertex Count:", std::to_string(v) });
    r.push_back({ "Frame Count:", "1" });
    return r;
}

Rows Join(Rows a, const Rows& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The morph target's sphere and words: positions always, normals as written.
Rows MorphRows(bool normals)
{
    return {
        { "Bounding Sphere XYZR:", "1.000; 2.000; 3.000; 4.500" },
        { "Unknown 1:", "1" },
        { "Unknown 2:", normals ? "1" : "0" },
    };
}
const Rows Morph = MorphRows(true);
const Rows MorphNoNormals = MorphRows(false);

struct Case {
    const char* Name;
    Bytes Body;
    uint32_t Stamp;
    bool SkipCoords;
    Rows Expected;
};

std::vector<Case> Cases()
{
    std::vector<Case> c;
    // Flags 0x77: every flag but prelit and the second UV set; no colours, UVs, faces, vertices, normals.
    c.push_back({ "flags 0x77 listed", GeoBody { 0x77, 1, 2 }.Make(), StampRW34, false,
        Join(HeaderRows(0x77, 1, 2, "0x77"),
            Join(
                Rows {
                    { "[2 UV Coords]", "" },
                    { "   UV 1:", "0.500; 0.250" },
                    { "   UV 2:", "1.000; 0.500" },
                    { "[1 Faces]", "" },
                    { "   Face 1 BAFC:", "1; 2; 0; 3" },
                },
                Join(Morph,
                    Rows {
                        { "[2 Vertices]", "" },
                        { "   Vertex 1 XYZ:", "1.000; -1.000; 0.125" },
                        { "   Vertex 2 XYZ:", "2.000; -2.000; 0.125" },
                        { "[2 Normals]", "" },
                        { "   Normal 1 XYZ:", "0.000; 0.000; 1.000" },
                        { "   Normal 2 XYZ:", "0.000; 0.000; 1.000" },
                    }))) });
    // Prelit: colours come first, bytes in stored order.
    c.push_back({ "vertex colours", GeoBody { 0x0A, 0, 2 }.Make(), StampRW34, false,
        Join(HeaderRows(0x0A, 0, 2, "0x0A"),
            Join(
                Rows {
                    { "[2 Vertex Colors]", "" },
                    { "   Color 1 RGBA:", "1; 2; 3; 255" },
                    { "   Color 2 RGBA:", "2; 3; 4; 255" },
                    { "[0 Faces]", "" },
                },
                Join(MorphNoNormals,
                    Rows {
                        { "[2 Vertices]", "" },
                        { "   Vertex 1 XYZ:", "1.000; -1.000; 0.125" },
                        { "   Vertex 2 XYZ:", "2.000; -2.000; 0.125" },
                    }))) });
    // RW 3.3 keeps the lighting values after the header: ambient, specular, diffuse (g3: 1, 0.5, 0.123);
    // V = 0 lists only headings.
    c.push_back({ "lighting before 3.4, empty arrays", GeoBody { 0x02, 0, 0, true }.Make(), StampRW33, false,
        Join(HeaderRows(0x02, 0, 0, "0x02"),
            Join(
                Rows {
                    { "Ambient Color:", "1" },
                    { "Specular Color:", "0.5" },
                    { "Diffuse Color:", "0.123" },
                    { "[0 Faces]", "" },
                },
                Join(MorphNoNormals, Rows { { "[0 Vertices]", "" } }))) });
    // The same body stamped 3.4 has no lighting: the morph header is read right after the header, so
    // the three lighting floats land in the bounding sphere.
    c.push_back({ "no lighting from 3.4 on", GeoBody { 0x02, 0, 0, true }.Make(), StampRW34, false,
        Join(HeaderRows(0x02, 0, 0, "0x02"),
            Rows {
                { "[0 Faces]", "" },
                { "Bounding Sphere XYZR:", "1.000; 0.500; 0.123; 1.000" },
                { "Unknown 1:", std::to_string(0x40000000) }, // the float 2.0
                { "Unknown 2:", std::to_string(0x40400000) }, // the float 3.0
                { "[0 Vertices]", "" },
                { "[0 Normals]", "" }, // the word says normals follow
            }) });
    // The second UV set flag alone means two sets (the count byte 0): both are listed, numbered, and the
    // faces, sphere and vertices after them are read from their own bytes. The high flag byte shows only in
    // the hex value.
    {
        GeoBody g { 0x0182, 0, 1 };
        g.Word2 = 0;
        g.UvSets = 2;
        c.push_back({ "textured2: two sets", g.Make(), StampRW34, false,
            Join(HeaderRows(0x82, 0, 1, "0x182", 0),
                Join(
                    Rows {
                        { "[1 Texture Coordinates, set 1]", "" },
                        { "   UV 1:", "0.500; 0.250" },
                        { "[1 Texture Coordinates, set 2]", "" },
                        { "   UV 1:", "1.500; 0.250" },
                        { "[0 Faces]", "" },
                    },
                    Join(MorphNoNormals,
                        Rows {
                            { "[1 Vertices]", "" },
                            { "   Vertex 1 XYZ:", "1.000; -1.000; 0.125" },
                        }))) });
    }
    // The set count byte rules over the flags: three sets with GeometryTextured alone, skipped by their
    // own sizes so the sphere is in place.
    {
        GeoBody g { 0x16, 1, 2 };
        g.Word2 = 3;
        g.UvSets = 3;
        c.push_back({ "count byte 3, skipped", g.Make(), StampRW34, true,
            Join(HeaderRows(0x16, 1, 2, "0x16", 3),
                Join(
                    Rows {
                        { "[2 Texture Coordinates, set 1]", "skipped" },
                        { "[2 Texture Coordinates, set 2]", "skipped" },
                        { "[2 Texture Coordinates, set 3]", "skipped" },
                        { "[1 Faces]", "skipped" },
                    },
                    Join(Morph, Rows { { "[2 Vertices]", "skipped" }, { "[2 Normals]", "skipped" } }))) });
    }
    // Both textured flags and a zero count byte: readers say one set or two; the body's size decides.
    for (int sets : { 1, 2 }) {
        GeoBody g { 0x96, 0, 1 };
        g.Word2 = 0;
        g.UvSets = sets;
        Rows uv = sets == 1
            ? Rows { { "[1 UV Coords]", "skipped" } }
            : Rows { { "[1 Texture Coordinates, set 1]", "skipped" }, { "[1 Texture Coordinates, set 2]", "skipped" } };
        c.push_back(
            { sets == 1 ? "both flags, body of one set" : "both flags, body of two sets", g.Make(), StampRW34, true,
                Join(HeaderRows(0x96, 0, 1, "0x96", 0),
                    Join(uv,
                        Join(Rows { { "[0 Faces]", "skipped" } },
                            Join(Morph, Rows { { "[1 Vertices]", "skipped" }, { "[1 Normals]", "skipped" } })))) });
    }
    // Native geometry: no arrays in the struct, only the morph target's sphere and its two words.
    {
        ByteWriter w;
        w.U16(0x1E).U8(1).U8(1).I32(12).I32(30).I32(1);
        w.F32(1).F32(2).F32(3).F32(4.5f).I32(0).I32(0);
        c.push_back({ "native geometry", w.Take(), StampRW34, false,
            Join(HeaderRows(0x1E, 12, 30, "0x1E", 0x0101),
                Rows {
                    { "[Native Geometry]", "the vertex data is in the Native Data PLG section" },
                    { "Bounding Sphere XYZR:", "1.000; 2.000; 3.000; 4.500" },
                    { "Unknown 1:", "0" },
                    { "Unknown 2:", "0" },
                }) });
    }
    // Negative counts list nothing and skip nothing: the morph header follows the header directly.
    {
        GeoBody g { 0x12, -5, -1 };
        g.WriteF = g.WriteV = 0;
        Rows tail = Join(Rows { { "[-5 Faces]", "skipped" } },
            Join(Morph, Rows { { "[-1 Vertices]", "skipped" }, { "[-1 Normals]", "skipped" } }));
        c.push_back(
            { "negative counts skipped", g.Make(), StampRW34, true, Join(HeaderRows(0x12, -5, -1, "0x12"), tail) });
        Rows listed = Join(
            Rows { { "[-5 Faces]", "" } }, Join(Morph, Rows { { "[-1 Vertices]", "" }, { "[-1 Normals]", "" } }));
        c.push_back(
            { "negative counts listed", g.Make(), StampRW34, false, Join(HeaderRows(0x12, -5, -1, "0x12"), listed) });
    }
    // A corrupt vertex count lists only what the body holds: two vertices, and no normals are left.
    {
        GeoBody g { 0x12, 1, 2000000000 };
        g.WriteV = 2;
        Bytes body = g.Make();
        body.resize(body.size() - 24); // drop the normals: the body ends after the two vertices
        c.push_back({ "corrupt vertex count", body, StampRW34, false,
            Join(HeaderRows(0x12, 1, 2000000000, "0x12"),
                Join(Rows { { "[1 Faces]", "" }, { "   Face 1 BAFC:", "1; 2; 0; 3" } },
                    Join(Morph,
                        Rows {
                            { "[2000000000 Vertices]", "" },
                            { "   Vertex 1 XYZ:", "1.000; -1.000; 0.125" },
                            { "   Vertex 2 XYZ:", "2.000; -2.000; 0.125" },
                            { "[2000000000 Normals]", "" },
                        }))) });
    }
    // Three morph targets: each under its heading, with its own sphere and arrays.
    {
        GeoBody g { 0x12, 0, 2 };
        g.Targets = 3;
        Rows rows = HeaderRows(0x12, 0, 2, "0x12");
        rows.back() = { "Frame Count:", "3" };
        rows.push_back({ "[0 Faces]", "" });
        for (int t = 1; t <= 3; ++t) {
            const std::string z = std::to_string(t - 1) + ".125";
            rows.insert(rows.end(),
                {
                    { "[Morph Target " + std::to_string(t) + " of 3]", "" },
                    { "Bounding Sphere XYZR:", std::to_string(t) + ".000; 2.000; 3.000; 4.500" },
                    { "Unknown 1:", "1" },
                    { "Unknown 2:", "1" },
                    { "[2 Vertices]", "" },
                    { "   Vertex 1 XYZ:", "1.000; -1.000; " + z },
                    { "   Vertex 2 XYZ:", "2.000; -2.000; " + z },
                    { "[2 Normals]", "" },
                    { "   Normal 1 XYZ:", "0.000; 0.000; 1.000" },
                    { "   Normal 2 XYZ:", "0.000; 0.000; 1.000" },
                });
        }
        c.push_back({ "three morph targets", g.Make(), StampRW34, false, rows });
        // A count past the body: the targets it holds, then the end of the body where the next would be.
        Bytes body = g.Make();
        PutU32LE(body.data() + 12, 1000000);
        Rows cut(rows.begin(), rows.end());
        cut[13] = { "Frame Count:", "1000000" };
        for (auto& r : cut)
            if (r.first.starts_with("[Morph Target")) r.first.replace(r.first.find(" of 3]"), 6, " of 1000000]");
        cut.push_back({ "[Morph Target 4 of 1000000]", "" });
        cut.push_back({ "[End of Body]", "the body ends at byte " + std::to_string(body.size()) + "; 'Bounding Sphere XYZR' is missing" });
        c.push_back({ "morph target count past the body", body, StampRW34, false, cut });
    }
    // A body cut inside the header: the first missing field says where the body ends, nothing follows.
    {
        ByteWriter w;
        w.U16(0x02).U16(1).I32(7);
        c.push_back({ "truncated header", w.Take(), StampRW34, false,
            Rows {
                { "[Flags]", "0x02" },
                { FlagKeys[0], "NO" },
                { FlagKeys[1], "YES" },
                { FlagKeys[2], "NO" },
                { FlagKeys[3], "NO" },
                { FlagKeys[4], "NO" },
                { FlagKeys[5], "NO" },
                { FlagKeys[6], "NO" },
                { FlagKeys[7], "NO" },
                { "Unknown Count:", "1" },
                { "Native Flags:", "0" },
                { "Face Count:", "7" },
                { "[End of Body]", "the body ends at byte 8; 'Vertex Count' is missing" },
            } });
    }
    return c;
}

TSecNode* FindStructUnder(TApp& app, uint32_t parentType)
{
    for (TSecNode* n = app.Doc.Tree.GetFirstNode(); n; n = app.Doc.Tree.GetNext(n))
        if (n->Rec.SecType == 0x01 && n->Parent() && n->Parent()->Rec.SecType == parentType) return n;
    return nullptr;
}

} // namespace

TEST(GeometryStruct, RowsOfBodies)
{
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.Name);
        Inspect t;
        t.app.Options.SkipCoords = c.SkipCoords;
        t.Show(StructUnder(Geometry, c.Body, c.Stamp), 1);
        EXPECT_EQ(t.AllRows(), c.Expected);
        EXPECT_EQ(t.Info(), "");
    }
}

// The header's numbers whose labels do not say what they mean carry it as their row's hint.
TEST(GeometryStruct, UnnamedNumbersHaveTheirMeaningAsHint)
{
    GeoBody b;
    b.Word2 = 0x0102; // two texture sets, native
    Inspect t;
    t.Show(StructUnder(Geometry, b.Make(), 0x1803FFFF), 1);
    const TValueList& rows = t.app.Display.vlData;
    std::map<std::string, std::string> hints;
    for (size_t i = 0; i < rows.size(); ++i)
        if (!rows.Hint(i).empty()) hints[std::string(rows.Key(i))] = rows.Hint(i);
    EXPECT_EQ(hints["Unknown Count:"], "The number of texture coordinate sets (0: as the textured flags say)");
    EXPECT_EQ(hints["Native Flags:"], "1 for native geometry: its vertex data is in the Native Data PLG section");
    EXPECT_EQ(hints["Frame Count:"], "The number of morph targets");
    EXPECT_EQ(hints["Unknown 1:"].rfind("Has positions", 0), 0u);
    EXPECT_EQ(hints["Unknown 2:"].rfind("Has normals", 0), 0u);
    EXPECT_EQ(hints.size(), 5u);
    EXPECT_EQ(t.Value("Frame Count:"), "1"); // the labels and values as they were
}

// Skipped arrays move the position by exactly their size: with V = 100, F = 50 and UVs and normals the
// morph header lies at 16 + 800 + 400 = 1216, and the skips end at the end of the body.
TEST(GeometryStruct, SkippedArraysKeepTheMorphHeaderInPlace)
{
    Bytes body = GeoBody { 0x16, 50, 100 }.Make();
    ASSERT_EQ(body.size(), 16u + 800 + 400 + 24 + 1200 + 1200);
    ByteWriter sphere;
    sphere.F32(-7.25f).F32(0.0626f).F32(1e6f).F32(2.5f).I32(-3).I32(9);
    std::copy(sphere.Get().begin(), sphere.Get().end(), body.begin() + 1216);

    Inspect t;
    ASSERT_TRUE(t.app.Options.SkipCoords);
    t.Show(StructUnder(Geometry, body, StampRW34), 1);
    EXPECT_EQ(t.AllRows(),
        Join(HeaderRows(0x16, 50, 100, "0x16"),
            Rows {
                { "[100 UV Coords]", "skipped" },
                { "[50 Faces]", "skipped" },
                { "Bounding Sphere XYZR:", "-7.250; 0.063; 1000000.000; 2.500" },
                { "Unknown 1:", "-3" },
                { "Unknown 2:", "9" },
                { "[100 Vertices]", "skipped" },
                { "[100 Normals]", "skipped" },
            }));

    // A skipped row stands for its entries: its bytes are theirs (selecting it marks them in the hex view).
    const std::map<std::string, std::pair<uint32_t, uint32_t>> spans = { { "[100 UV Coords]", { 16, 800 } },
        { "[50 Faces]", { 816, 400 } }, { "[100 Vertices]", { 1240, 1200 } }, { "[100 Normals]", { 2440, 1200 } } };
    const TValueList& rows = t.app.Display.vlData;
    size_t seen = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        const auto span = spans.find(std::string(rows.Key(i)));
        if (span == spans.end()) continue;
        ++seen;
        EXPECT_EQ(rows.Field(i).Offset, span->second.first) << span->first;
        EXPECT_EQ(rows.Field(i).Length, span->second.second) << span->first;
    }
    EXPECT_EQ(seen, spans.size());

    TInspector in(t.app, t.app.Doc.Tree.Item(1));
    in.SetPosition(0);
    DecodeGeometryStruct(in);
    EXPECT_EQ(in.Position(), body.size());
}

// The lister's status texts and progress: each block says what it reads, the bar ends at 100 and the info
// panel is emptied at the end.
TEST(GeometryStruct, ListingReportsProgress)
{
    struct Recorder : ScriptedUi {
        std::vector<std::string> Infos;
        TApp* App = nullptr;
        void DisplayChanged() override
        {
            if (App && (Infos.empty() || Infos.back() != App->Display.lblSecInfo))
                Infos.push_back(App->Display.lblSecInfo);
        }
    };
    Recorder ui;
    TApp app(ui);
    ui.App = &app;
    app.Options.SkipCoords = false;
    TempDir tmp;
    WriteBytes(tmp / "g.dff", StructUnder(Geometry, GeoBody { 0x1E, 2, 3 }.Make(), StampRW34));
    ASSERT_TRUE(app.OpenFile(false, tmp / "g.dff"));
    ui.Infos.clear();
    TInspector in(app, app.Doc.Tree.Item(1));
    in.SetPosition(0);
    DecodeGeometryStruct(in);
    EXPECT_EQ(ui.Infos,
        (std::vector<std::string> { "Reading geometry header...", "Reading vertex colors...", "Reading UV coords...",
            "Reading faces...", "Reading misc stuff...", "Reading vertices...", "Reading normals...", "" }));
    EXPECT_EQ(app.Display.prg, 100);
}

// Real files: the SA ped's geometry (flags 0x36, 990 vertices, 1218 faces, RW 3.6: no lighting).
TEST(GeometryStruct, SaPedGeometry)
{
    const std::string path = CorpusDir() + "/gtasa_wuzimu.dff";
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "corpus file missing: " << path;
    Inspect t;
    ASSERT_TRUE(t.app.OpenFile(false, path));
    TSecNode* geo = FindStructUnder(t.app, Geometry);
    ASSERT_NE(geo, nullptr);

    t.ShowIndex(t.app.Doc.Tree.IndexOf(geo));
    const Rows head = Join(HeaderRows(0x36, 1218, 990, "0x36"),
        Rows {
            { "[990 UV Coords]", "skipped" },
            { "[1218 Faces]", "skipped" },
            { "Bounding Sphere XYZR:", "0.050; -0.005; -0.116; 0.958" },
            { "Unknown 1:", "1" },
            { "Unknown 2:", "1" },
            { "[990 Vertices]", "skipped" },
            { "[990 Normals]", "skipped" },
        });
    EXPECT_EQ(t.AllRows(), head);

    t.app.Options.SkipCoords = false;
    t.ShowIndex(t.app.Doc.Tree.IndexOf(geo));
    const Rows rows = t.AllRows();
    EXPECT_EQ(rows.size(), 14u + 1 + 990 + 1 + 1218 + 3 + 1 + 990 + 1 + 990);
    EXPECT_EQ(t.Value("   UV 1:"), "0.737; 0.654");
    EXPECT_EQ(t.Value("   UV 990:"), "0.184; 0.926");
    EXPECT_EQ(t.Value("   Face 1 BAFC:"), "109; 41; 0; 459");
    EXPECT_EQ(t.Value("   Face 1218 BAFC:"), "854; 874; 0; 843");
    EXPECT_EQ(t.Value("Bounding Sphere XYZR:"), "0.050; -0.005; -0.116; 0.958");
    EXPECT_EQ(t.Value("   Vertex 1 XYZ:"), "0.024; -0.004; -0.206");
    EXPECT_EQ(t.Value("   Vertex 990 XYZ:"), "0.129; -0.035; 0.694");
    EXPECT_EQ(t.Value("   Normal 1 XYZ:"), "0.237; 0.676; -0.698");
    EXPECT_EQ(rows.back(), (std::pair<std::string, std::string> { "   Normal 990 XYZ:", "-0.967; 0.183; 0.176" }));
    EXPECT_EQ(t.Value("Ambient Color:"), "(no row Ambient Color:)");
}

// The SA infernus: its parts have two texture coordinate sets (flags 0xF3, count byte 2). Section 119 of the
// file is a 102-vertex, 68-face part whose sphere lies after both sets.
TEST(GeometryStruct, SaVehicleGeometryWithTwoTextureSets)
{
    const std::string path = CorpusDir() + "/gtasa_infernus_rwparser.dff";
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "corpus file missing: " << path;
    Inspect t;
    ASSERT_TRUE(t.app.OpenFile(false, path));
    t.ShowIndex(119);
    EXPECT_EQ(t.Value("[Flags]"), "0xF3");
    EXPECT_EQ(t.Value("[102 Texture Coordinates, set 1]"), "skipped");
    EXPECT_EQ(t.Value("[102 Texture Coordinates, set 2]"), "skipped");
    EXPECT_EQ(t.Value("Bounding Sphere XYZR:"), "-0.001; 0.118; -0.075; 2.913");
    EXPECT_EQ(t.Value("Unknown 1:"), "1");
    EXPECT_EQ(t.Value("Unknown 2:"), "1");

    // Listed, the vertices and normals are read from their own bytes: the last normal is a unit vector.
    t.app.Options.SkipCoords = false;
    t.ShowIndex(119);
    const Rows rows = t.AllRows();
    EXPECT_EQ(rows.size(), 14u + 2 * (1 + 102) + 1 + 68 + 3 + 2 * (1 + 102));
    float x, y, z;
    ASSERT_EQ(std::sscanf(rows.back().second.c_str(), "%f; %f; %f", &x, &y, &z), 3) << rows.back().second;
    EXPECT_NEAR(x * x + y * y + z * z, 1.0f, 0.02f);
    // Every geometry of the file decodes: the decoder reads exactly its body.
    for (TSecNode* n = t.app.Doc.Tree.GetFirstNode(); n; n = t.app.Doc.Tree.GetNext(n)) {
        if (n->Rec.SecType != 0x01 || !n->Parent() || n->Parent()->Rec.SecType != Geometry) continue;
        Inspect one;
        one.app.Options.SkipCoords = true;
        ASSERT_TRUE(one.app.OpenFile(false, path));
        one.ShowIndex(t.app.Doc.Tree.IndexOf(n));
        TInspector in(one.app, one.app.Doc.Tree.Item(t.app.Doc.Tree.IndexOf(n)));
        in.SetPosition(0);
        DecodeGeometryStruct(in);
        EXPECT_EQ(in.Position(), in.Size()) << "section " << t.app.Doc.Tree.IndexOf(n);
    }
}

// Random and cut bodies of every geometry kind (two sets, native, count byte) never read outside the body
// and never list more entries than it holds.
TEST(GeometryStruct, RandomAndCutBodies)
{
    std::mt19937 random(77);
    std::vector<Bytes> bodies;
    for (uint16_t word2 : { 0x0000, 0x0002, 0x0101, 0x00FF }) {
        GeoBody g { 0xFF, 3, 4 };
        g.Word2 = word2;
        g.UvSets = word2 & 0xFF;
        bodies.push_back(g.Make());
    }
    for (int i = 0; i < 200; ++i) {
        Bytes b(random() % 200);
        for (uint8_t& x : b) x = uint8_t(random());
        bodies.push_back(b);
    }
    for (size_t k = 0; k < bodies.size(); ++k) {
        for (size_t cut : { bodies[k].size(), bodies[k].size() / 2, size_t(17), size_t(3) }) {
            Bytes body(bodies[k].begin(), bodies[k].begin() + std::min(cut, bodies[k].size()));
            for (bool skip : { true, false }) {
                Inspect t;
                t.app.Options.SkipCoords = skip;
                t.Show(StructUnder(Geometry, body, StampRW34), 1);
                ASSERT_LE(t.AllRows().size(), 14u + 4 + 255 + body.size()) << "body " << k;
            }
        }
    }
}

// The vertex rows write their fixed-point numbers the way the shared f3 notation does, for every kind of
// float: ties at the third decimal, signed zeros, tiny and huge values, infinities and NaN, random bit
// patterns, and with a decimal comma.
TEST(GeometryStruct, VertexNumbersMatchTheF3Notation)
{
    std::vector<float> values = { 0.0f, -0.0f, 0.0005f, 0.0625f, -0.0625f, 0.1875f, 0.0015f, -0.0001f, 1.0005f, 0.9995f,
        2.5e-4f, 123456.789f, 999999.9375f, 1e9f, 1e12f, 1e13f, -1e14f, 3.4e38f, -3.4e38f, 1e-45f,
        std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
        std::numeric_limits<float>::quiet_NaN() };
    std::mt19937 random(12345);
    while (values.size() % 3 || values.size() < 3000) {
        uint32_t bits = random();
        float f;
        std::memcpy(&f, &bits, 4);
        values.push_back(values.size() % 2 ? f : float(int32_t(bits)) / 65536.0f); // any float, and plain ones
    }
    const int32_t verts = int32_t(values.size() / 3);
    ByteWriter w;
    w.U16(0x02).U16(1).I32(0).I32(verts).I32(1).Zeros(16).I32(1).I32(0);
    for (float f : values) w.F32(f);

    for (char separator : { '.', ',' }) {
        SCOPED_TRACE(separator);
        Inspect t;
        t.app.DecimalSeparator = separator;
        t.app.Options.SkipCoords = false;
        t.Show(StructUnder(Geometry, w.Get(), StampRW34), 1);
        TInspector reference(t.app, t.app.Doc.Tree.Item(1));
        const Rows rows = t.AllRows();
        ASSERT_EQ(rows.size(), 14u + 1 + 3 + 1 + size_t(verts));
        for (int32_t i = 0; i < verts; ++i)
            ASSERT_EQ(rows[19 + size_t(i)].second, reference.F3List(&values[3 * size_t(i)], 3)) << "vertex " << i + 1;
    }
}

// The Morph PLG's interpolators name morph targets of the geometry that holds it: each number's hint
// says which target it is, or that the geometry has no such target.
TEST(GeometryStruct, TheMorphSectionNamesTheGeometrysTargets)
{
    GeoBody g { 0x02, 0, 1 };
    g.Targets = 3;
    ChunkBuilder b(StampRW34);
    b.Begin(Geometry).Data(0x01, g.Make());
    b.Begin(0x03).Data(0x105, ByteWriter().I32(1).U32(0).I32(0).I32(3).F32(0.5f).I32(0).Take()).End();
    b.End();
    Inspect t;
    t.Show(b.Take(), 3);
    const TValueList& rows = t.app.Display.vlData;
    std::map<std::string, std::string> hints;
    for (size_t i = 0; i < rows.size(); ++i) hints[std::string(rows.Key(i))] = rows.Hint(i);
    EXPECT_EQ(t.Value("   Start Morph Target:"), "0");
    EXPECT_EQ(hints["   Start Morph Target:"], "Morph target 1 of the geometry's 3");
    EXPECT_EQ(hints["   End Morph Target:"], "Past the geometry's 3 morph targets (numbered from 0)");
}
