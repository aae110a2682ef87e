// Worlds and the other sections of the RW SDK's streams: every such section of the corpus is read exactly to
// its end; the values agree with each other (sector counts, triangle slots within the vertices and
// materials in both triangle orders, collision maps that are permutations); what the corpus lacks (the
// visibility sets, the older collision form's leaves, a table of contents) on bytes built here.
#include "DecodeFixture.h"

#include "Registry.h"
#include "SectionIds.h"

#include <gmock/gmock.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <climits>
#include <set>

using namespace strandel;
using namespace strandel::test;

namespace {

const std::set<std::string> WorldDecoders = { "world struct", "plane section struct", "atomic section struct",
    "collision PLG", "geometric PVS", "lightmap PLG", "particles", "delta morph", "delta morph animation struct",
    "platform-independent texture dictionary", "table of contents" };

// The rows of a section with every array listed.
Rows Listed(Inspect& t, const TSecNode* n)
{
    t.app.Options.SkipCoords = false;
    t.ShowIndex(t.app.Doc.Tree.IndexOf(n));
    return t.AllRows();
}

std::vector<int> Numbers(const std::string& text)
{
    std::vector<int> out;
    const char* p = text.c_str();
    int v, used;
    while (std::sscanf(p, "%d%n", &v, &used) == 1) {
        out.push_back(v);
        p += used;
        while (*p == ';' || *p == ' ') ++p;
    }
    return out;
}

} // namespace

TEST(World, EveryCorpusSectionIsReadToItsEnd)
{
    std::map<std::string, int> read;
    std::error_code ec;
    for (const auto& file : std::filesystem::directory_iterator(CorpusDir(), ec)) {
        const std::string path = file.path().string();
        if (path.ends_with(".tsv")) continue;
        Inspect t;
        if (!t.app.OpenFile(false, path, false)) continue;
        t.app.Options.SkipCoords = true;
        for (TSecNode* n = t.app.Doc.Tree.GetFirstNode(); n; n = t.app.Doc.Tree.GetNext(n)) {
            const TDecoderEntry* e = FindDecoder(n);
            if (!e || !WorldDecoders.count(e->Name)) continue;
            SCOPED_TRACE(path + " #" + std::to_string(t.app.Doc.Tree.IndexOf(n)) + " (" + e->Name + ")");
            TInspector in(t.app, n);
            in.SetPosition(0);
            e->Decode(in);
            EXPECT_EQ(in.Position(), in.Size());
            EXPECT_FALSE(in.Cut());
            ++read[e->Name];
        }
    }
    // The corpus's worlds: four with their sectors and collision trees, and the delta morph animation.
    EXPECT_EQ(read["world struct"], 4);
    EXPECT_EQ(read["atomic section struct"], 8);
    EXPECT_EQ(read["plane section struct"], 4);
    EXPECT_EQ(read["collision PLG"], 8);
    EXPECT_EQ(read["delta morph animation struct"], 1);
}

// Each world's counts agree with its sectors, and every triangle's vertices and material lie in range: the
// RW 3.5 world stores the material first, the RW 3.7 ones last.
TEST(World, SectorsAgreeWithTheirWorld)
{
    for (const char* name : { "sdk35ps2_collis2_world.bsp", "sdk37_collis2_world.bsp", "sdk37_uvanim_lavawrld.bsp",
             "sdk37_tutorial5.rws" }) {
        SCOPED_TRACE(name);
        const std::string path = CorpusDir() + "/" + name;
        if (!std::filesystem::exists(path)) GTEST_SKIP() << "corpus file missing: " << path;
        Inspect t;
        ASSERT_TRUE(t.app.OpenFile(false, path, false));
        std::vector<const TSecNode*> sectors, planes;
        const TSecNode* world = nullptr;
        uint32_t materials = 0;
        for (TSecNode* n = t.app.Doc.Tree.GetFirstNode(); n; n = t.app.Doc.Tree.GetNext(n)) {
            if (n->Rec.SecType != rwStruct || !n->Parent()) continue;
            const uint32_t owner = n->Parent()->Rec.SecType;
            if (owner == 0x0B) world = n;
            if (owner == 0x0A) planes.push_back(n);
            if (owner == 0x09) sectors.push_back(n);
            if (owner == rwMaterialList && materials == 0) materials = U32LE(n->Rec.Data.Memory());
        }
        ASSERT_TRUE(world);
        t.ShowIndex(t.app.Doc.Tree.IndexOf(world));
        EXPECT_EQ(t.Value("Atomic Sectors:"), std::to_string(sectors.size()));
        EXPECT_EQ(t.Value("Plane Sectors:"), std::to_string(planes.size()));
        const int worldTriangles = std::stoi(t.Value("Triangle Count:"));

        // A plane's child flags name the sections that follow it.
        for (const TSecNode* p : planes) {
            t.ShowIndex(t.app.Doc.Tree.IndexOf(p));
            const TSecNode* left = p->NextSibling();
            ASSERT_TRUE(left && left->NextSibling());
            EXPECT_EQ(t.Value("Left Child:").rfind(left->Rec.SecType == 0x09 ? "Atomic" : "Plane", 0), 0u);
            EXPECT_EQ(
                t.Value("Right Child:").rfind(left->NextSibling()->Rec.SecType == 0x09 ? "Atomic" : "Plane", 0), 0u);
        }

        int triangles = 0;
        for (const TSecNode* s : sectors) {
            const Rows rows = Listed(t, s);
            const int verts = std::stoi(t.Value("Vertex Count:"));
            const int count = std::stoi(t.Value("Triangle Count:"));
            triangles += count;
            const bool materialLast = t.Value("[" + std::to_string(count) + " Triangles]") == ""
                && std::any_of(rows.begin(), rows.end(), [](const auto& r) { return r.first.ends_with(" V1V2V3M:"); });
            int seen = 0;
            for (const auto& r : rows) {
                if (!r.first.starts_with("   Triangle ")) continue;
                ++seen;
                const std::vector<int> v = Numbers(r.second);
                ASSERT_EQ(v.size(), 4u) << r.first;
                const int material = materialLast ? v[3] : v[0];
                for (int k = materialLast ? 0 : 1; k < (materialLast ? 3 : 4); ++k)
                    ASSERT_LT(v[size_t(k)], verts) << r.first;
                ASSERT_LT(material, int(materials)) << r.first;
            }
            EXPECT_EQ(seen, count);
        }
        EXPECT_EQ(triangles, worldTriangles);
    }
}

// A collision tree's map holds every triangle of its sector once, in both forms.
TEST(World, CollisionMapsArePermutations)
{
    for (const char* name : { "sdk35ps2_collis2_world.bsp", "sdk37_collis2_world.bsp" }) {
        SCOPED_TRACE(name);
        const std::string path = CorpusDir() + "/" + name;
        if (!std::filesystem::exists(path)) GTEST_SKIP() << "corpus file missing: " << path;
        Inspect t;
        ASSERT_TRUE(t.app.OpenFile(false, path, false));
        const TSecNode* collision = nullptr;
        for (TSecNode* n = t.app.Doc.Tree.GetFirstNode(); n; n = t.app.Doc.Tree.GetNext(n))
            if (n->Rec.SecType == 0x11D) collision = n;
        ASSERT_TRUE(collision);
        const Rows rows = Listed(t, collision);
        std::set<int> map;
        int entries = 0, leafTotal = 0;
        for (const auto& r : rows) {
            if (r.first.starts_with("   Entry ") && r.first != "   Entry Count:") {
                ++entries;
                map.insert(std::stoi(r.second));
            }
            if (r.first.ends_with(" First, Count:")) leafTotal += Numbers(r.second)[1];
        }
        EXPECT_EQ(entries, 116);
        EXPECT_EQ(map.size(), 116u);
        EXPECT_EQ(*map.rbegin(), 115);
        // The older form (RW 3.5) lists its leaves, which cover the map.
        if (std::string(name).starts_with("sdk35")) {
            EXPECT_EQ(leafTotal, 116);
        }
    }
}

TEST(World, AnOldCollisionTreeOfNoLeavesReadsNoSplits)
{
    // The older form's leaf count at its lowest (found by fuzzing: its splits are one fewer than its
    // leaves, which overflowed).
    for (const int32_t leaves : { INT32_MIN, -1, 0 }) {
        SCOPED_TRACE(leaves);
        ChunkBuilder b;
        b.Begin(0x0B).Data(0x01, Bytes(64, 0)).Begin(0x09).Data(0x01, Bytes(44, 0)).Begin(0x03);
        b.Data(0x11D, ByteWriter().I32(leaves).I32(0).Take());
        b.End().End().End();
        Inspect t;
        t.Show(b.Take(), 5);
        EXPECT_EQ(t.Value("Leaf Count:"), std::to_string(leaves));
    }
}

TEST(World, VisibilityAndTableOfContentsBuiltInCode)
{
    // A sector that sees sectors 0, 3 and 9 of 10 (two bytes of map), under a world's sector.
    {
        ChunkBuilder b;
        b.Begin(0x0B).Data(0x01, Bytes(64, 0)).Begin(0x09).Data(0x01, Bytes(44, 0)).Begin(0x03);
        b.Data(0x12A, ByteWriter().I32(2).I32(2).U32(0).U8(0x09).U8(0x02).Take());
        b.End().End().Begin(0x03).Data(0x12A, ByteWriter().U32(1).U32(0).Take()).End().End();
        Inspect t;
        t.Show(b.Take(), 5);
        EXPECT_EQ(t.Value("Sector Index:"), "2");
        EXPECT_EQ(t.Value("Visible Sectors:"), "3: 0, 3, 9");
        t.ShowIndex(7);
        EXPECT_EQ(t.Value("PVS Data:"), "1");
    }
    // A table of contents naming the World after it (sound) and a section where none starts (stale).
    {
        ChunkBuilder b;
        b.Data(0x24,
            ByteWriter().U32(2).U32(0x0B).U32(0).U32(12 + 4 + 56).Zeros(16).U32(0x0B).U32(0).U32(7).Zeros(16).Take());
        b.Begin(0x0B).Data(0x01, Bytes(64, 0)).End();
        Inspect t;
        t.Show(b.Take(), 0);
        const TValueList& rows = t.app.Display.vlData;
        std::vector<std::string> hints;
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows.Key(i) == "   Offset:") hints.emplace_back(rows.Hint(i));
        EXPECT_EQ(
            hints, (std::vector<std::string> { "The World there", "No section starts there: the table is stale" }));
        EXPECT_EQ(t.Value("   Section ID:"), "0x0B");
    }
}
