// The repairs: each on a model built with its fault (the change, the check finding it clears, undo) and
// on the corpus, whose files have none of those faults (nothing changes); the Bin Mesh built from the
// triangles against the ones exporters wrote.
#include "Check.h"
#include "Diff.h"
#include "History.h"
#include "Models.h"
#include "Repair.h"
#include "ScriptedUi.h"
#include "SectionIds.h"

#include <gmock/gmock.h>

#include <array>

using namespace strandel;
using namespace strandel::test;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

namespace {

struct Triangle {
    uint16_t A, B, C, Material; // corners in winding order
};

// A one-geometry model (RW 3.6) whose parts a test can spoil.
struct Model {
    uint16_t Flags = 0x06; // positions, textured
    uint8_t Sets = 1;
    uint32_t AtomicCount = 1; // in the clump's Struct
    std::vector<Triangle> Triangles { { 0, 1, 2, 1 }, { 0, 2, 3, 0 } };
    float Sphere[4] = { 0.5f, 0.5f, 0, 0.75f };
    uint32_t MaterialCount = 2;
    std::string TextureName = "wheel";
    bool BinMesh = false;
    bool RightToRender = false;
    // A skin of two bones, each vertex weighted to bones 0 and 1 by these (none without weights).
    std::vector<std::array<float, 4>> Weights;
    // A COL3 collision record in the clump's Extension (none when empty).
    Bytes Collision;

    Bytes Build() const
    {
        ChunkBuilder b;
        b.Begin(rwClump).Data(rwStruct, ByteWriter().U32(AtomicCount).U32(0).U32(0).Take());
        b.Begin(rwFrameList);
        ByteWriter frames;
        frames.U32(1);
        for (float f : { 1.f, 0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f }) frames.F32(f);
        frames.U32(UINT32_MAX).U32(0);
        b.Data(rwStruct, frames.Take());
        b.Begin(rwExtension).Data(rwFrameName, Bytes { 'b', 'o', 'd', 'y' }).End();
        b.End();
        b.Begin(rwGeometryList).Data(rwStruct, ByteWriter().U32(1).Take());
        b.Begin(rwGeometry);
        ByteWriter g;
        g.U16(Flags).U8(Sets).U8(0).U32(uint32_t(Triangles.size())).U32(4).U32(1);
        for (int v = 0; v < 4 * Sets; ++v) g.F32(0).F32(0);
        for (const Triangle& t : Triangles) g.U16(t.B).U16(t.A).U16(t.Material).U16(t.C);
        for (float f : Sphere) g.F32(f);
        g.U32(1).U32(0);
        for (float f : { 0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 1.f, 1.f, 0.f, 0.f, 1.f, 0.f }) g.F32(f);
        b.Data(rwStruct, g.Take());
        b.Begin(rwMaterialList);
        ByteWriter list;
        list.U32(MaterialCount);
        for (int m = 0; m < 2; ++m) list.U32(UINT32_MAX);
        b.Data(rwStruct, list.Take());
        for (int m = 0; m < 2; ++m) {
            b.Begin(rwMaterial).Data(rwStruct, ByteWriter().U32(0).U32(UINT32_MAX).U32(0).U32(m == 0).F32(1).F32(1).F32(1).Take());
            if (m == 0)
                b.Begin(rwTexture).Data(rwStruct, ByteWriter().U16(0x1106).U16(0).Take()).Data(rwString, RwString(TextureName))
                    .Data(rwString, RwString("")).Begin(rwExtension).End().End();
            b.Begin(rwExtension).End().End();
        }
        b.End();
        b.Begin(rwExtension);
        if (BinMesh) b.Data(rwBinMesh, ByteWriter().U32(0).U32(1).U32(3).U32(3).U32(0).U32(0).U32(2).U32(3).Take());
        if (!Weights.empty()) {
            ByteWriter skin;
            skin.U8(2).U8(0).U8(4).U8(0);
            for (size_t v = 0; v < Weights.size(); ++v) skin.U8(0).U8(1).U8(0).U8(0);
            for (const auto& w : Weights) skin.F32(w[0]).F32(w[1]).F32(w[2]).F32(w[3]);
            for (int k = 0; k < 2 * 16; ++k) skin.F32(k % 5 == 0 ? 1.f : 0.f); // the bones' inverse matrices
            b.Data(rwSkin, skin.Take());
        }
        b.End();
        b.End().End();
        b.Begin(rwAtomic).Data(rwStruct, ByteWriter().U32(0).U32(0).U32(5).U32(0).Take()).Begin(rwExtension);
        if (RightToRender) b.Data(rwRightToRender, ByteWriter().U32(0x53F20098).U32(1).Take());
        b.End().End();
        b.Begin(rwExtension);
        if (!Collision.empty()) b.Data(rwCollisionModel, Collision);
        b.End();
        b.End();
        return b.Take();
    }
};

// A COL3 record: the box from (-1, -1, -1) to (1, 1, 1), the sphere of radius 1.5 about the origin, one
// face of three vertices, the first at (x, 0, 0) and the others at the origin.
Bytes CollisionRecord(float x)
{
    return Col3Record(2, 1, -1, x, 1.5f);
}

// The ids of the check's findings (for SA-MP: the rules of every game and the host's own).
std::vector<std::string> Rules(const TApp& app)
{
    std::vector<std::string> out;
    for (const TFinding& f : CheckDocument(app, ctSamp)) out.emplace_back(f.Rule);
    return out;
}

bool Finds(const TApp& app, const char* rule)
{
    const auto r = Rules(app);
    return std::find(r.begin(), r.end(), rule) != r.end();
}

const TSecNode* FirstOfType(const TApp& app, uint32_t type)
{
    const TSecNode* found = nullptr;
    app.Doc.Tree.ForEach([&](const TSecNode* n) {
        if (!found && n->Rec.SecType == type) found = n;
    });
    return found;
}

Bytes BodyOf(const TSecNode* n) { return Bytes(n->Rec.Data.Memory(), n->Rec.Data.Memory() + n->Rec.Data.Size()); }

// One repair on a model that has the fault: the finding goes, the step undoes to the bytes before, a
// second run finds nothing to change.
struct Case {
    const char* Repair;
    const char* Rule;
    Model Spoilt;
    const char* Says; // a part of the change's line
};

Model With(void (*spoil)(Model&))
{
    Model m;
    spoil(m);
    return m;
}

} // namespace

TEST(Repair, EachRepairClearsItsFindingInOneUndoableStep)
{
    const Case cases[] = {
        { "bin-mesh", "geometry.bin-mesh", Model {}, "Bin Mesh PLG added: a triangle list of 2 splits and 6 indices" },
        { "bounds", "geometry.bounding-sphere", With([](Model& m) { m.Sphere[3] = 0.25f; }),
            "morph target 1: sphere (0.5, 0.5, 0) radius 0.25 left out 4 vertices" },
        { "texture-sets", "geometry.texture-sets", With([](Model& m) { m.Flags = 0x02; m.Sets = 1; }),
            "the flags said 0 texture coordinate sets; they say 1 now" },
        { "struct-counts", "structure.struct-count", With([](Model& m) { m.AtomicCount = 3; }), "atomics counted 3, now 1" },
        { "struct-counts", "structure.struct-count", With([](Model& m) { m.MaterialCount = 5; }),
            "materials counted 5 (with 2 entries), now 2" },
        { "names", "texture.name-length", With([](Model& m) { m.TextureName = std::string(40, 'x'); }),
            "texture name \"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\" cut to \"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\"" },
        { "skin-weights", "skin.weights",
            With([](Model& m) { m.Weights = { { 0.5f, 0.25f, 0, 0 }, { 1, 0, 0, 0 }, { 0.3f, 0.3f, 0.3f, 0.3f }, { 0.6f, 0.4f, 0, 0 } }; }),
            "the weights of 2 vertices now sum to 1" },
        { "collision-bounds", "collision.bounds", With([](Model& m) { m.Collision = CollisionRecord(-4); }),
            "bounding box (-1, -1, -1) to (1, 1, 1) now (-4, -1, -1) to (1, 1, 1); bounding sphere radius 1.5 now 4" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Repair) + " " + c.Rule);
        Fixture f;
        ASSERT_TRUE(f.Open(c.Spoilt.Build()));
        const Bytes before = Saved(f.app);
        const TRepair& repair = *FindRepair(c.Repair);
        EXPECT_TRUE(std::find(repair.Clears.begin(), repair.Clears.end(), std::string_view(c.Rule)) != repair.Clears.end());
        EXPECT_TRUE(Finds(f.app, c.Rule));
        EXPECT_TRUE(CanRepair(f.app, repair));
        const TRepairReport report = RunRepair(f.app, repair);
        EXPECT_TRUE(report.Changed);
        ASSERT_FALSE(report.Changes.empty());
        EXPECT_THAT(report.Changes[0], HasSubstr(c.Says));
        EXPECT_FALSE(Finds(f.app, c.Rule));
        EXPECT_FALSE(CanRepair(f.app, repair));
        EXPECT_EQ(f.app.Doc.History.UndoName(), std::string(repair.Step));
        Undo(f.app);
        EXPECT_EQ(Saved(f.app), before);
        Redo(f.app);
        EXPECT_FALSE(Finds(f.app, c.Rule));
    }
}

TEST(Repair, TheBinMeshGroupsTrianglesByMaterialInMaterialOrder)
{
    Model m;
    m.Flags |= 0x01; // tristrip: the flag goes, the mesh is a list
    Fixture f;
    ASSERT_TRUE(f.Open(m.Build()));
    RunRepair(f.app, *FindRepair("bin-mesh"));
    const TSecNode* mesh = FirstOfType(f.app, rwBinMesh);
    ASSERT_TRUE(mesh);
    // Material 0 holds the second triangle, material 1 the first.
    EXPECT_EQ(BodyOf(mesh), ByteWriter().U32(0).U32(2).U32(6).U32(3).U32(0).U32(0).U32(2).U32(3).U32(3).U32(1).U32(0).U32(1).U32(2).Take());
    EXPECT_EQ(U16LE(FirstOfType(f.app, rwGeometry)->FirstChild()->Rec.Data.Memory()), 0x06);
    EXPECT_EQ(mesh->Parent()->Parent()->Rec.SecType, rwGeometry);
}

TEST(Repair, AMaterialListCountingBillionsStillGroupsTheTriangles)
{
    // Found by fuzzing: the lists by material were made as long as the count said.
    Model m;
    m.MaterialCount = 4000000000u;
    Fixture f;
    ASSERT_TRUE(f.Open(m.Build()));
    const TRepairReport report = RunRepair(f.app, *FindRepair("bin-mesh"));
    ASSERT_EQ(report.Changes.size(), 1u);
    EXPECT_THAT(report.Changes[0], HasSubstr("a triangle list of 2 splits and 6 indices"));
}

TEST(Repair, ABinMeshOfTheSameTrianglesIsKeptAndAWrongOneRebuilt)
{
    // The built-in mesh holds one triangle (0 1 2) under material 0: not the geometry's two.
    Model m;
    m.BinMesh = true;
    Fixture f;
    ASSERT_TRUE(f.Open(m.Build()));
    const TRepairReport report = RunRepair(f.app, *FindRepair("bin-mesh"));
    ASSERT_EQ(report.Changes.size(), 1u);
    EXPECT_THAT(report.Changes[0], HasSubstr("disagreed with the triangles; rebuilt"));
    EXPECT_FALSE(CanRepair(f.app, *FindRepair("bin-mesh")));
}

TEST(Repair, RefusesWhatItCannotRepairAndSaysWhy)
{
    struct Refusal {
        const char* Repair;
        Model Spoilt;
        const char* Says;
    };
    const Refusal cases[] = {
        { "bin-mesh", With([](Model& m) { m.Triangles[1].C = 9; }), "triangle 1 uses vertex 9; the geometry has 4" },
        { "bin-mesh", With([](Model& m) { m.Triangles[0].Material = 7; }), "triangle 0 uses material 7; the geometry has 2" },
        { "skin-weights", With([](Model& m) { m.Weights = { { 1, 0, 0, 0 }, { 0, 0, 0, 0 }, { 1, 0, 0, 0 }, { -1, 0.5f, 0, 0 } }; }),
            "vertex 1 (and 1 more vertices like it) has no weight to share out" },
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.Says);
        Fixture f;
        ASSERT_TRUE(f.Open(c.Spoilt.Build()));
        const Bytes before = Saved(f.app);
        const TRepairReport report = RunRepair(f.app, *FindRepair(c.Repair));
        EXPECT_FALSE(report.Changed);
        ASSERT_EQ(report.Refused.size(), 1u);
        EXPECT_THAT(report.Refused[0], HasSubstr(c.Says));
        EXPECT_EQ(Saved(f.app), before);
        EXPECT_FALSE(f.app.Doc.History.CanUndo());
    }
}

TEST(Repair, SkinWeightsKeepTheirSharesAndAVertexWithoutWeightIsSaid)
{
    Model m;
    m.Weights = { { 0.5f, 0.25f, 0, 0 }, { 0, 0, 0, 0 }, { 1, 0, 0, 0 }, { 1, 0, 0, 0 } };
    Fixture f;
    ASSERT_TRUE(f.Open(m.Build()));
    const TRepairReport report = RunRepair(f.app, *FindRepair("skin-weights"));
    ASSERT_EQ(report.Changes.size(), 1u);
    EXPECT_THAT(report.Changes[0], HasSubstr("the weights of 1 vertex now sum to 1; vertex 1 has no weight to share out and is left as it is"));
    const Bytes skin = BodyOf(FirstOfType(f.app, rwSkin));
    const auto weight = [&](size_t v, size_t k) { return F32LE(skin.data() + 4 + 16 + 16 * v + 4 * k); };
    EXPECT_FLOAT_EQ(weight(0, 0), 2.f / 3);
    EXPECT_FLOAT_EQ(weight(0, 1), 1.f / 3);
    EXPECT_EQ(weight(1, 0), 0.f);
    EXPECT_EQ(weight(2, 0), 1.f);
}

TEST(Repair, StripRemovesTheTypesChosen)
{
    Model m;
    m.RightToRender = true;
    Fixture f;
    ASSERT_TRUE(f.Open(m.Build()));
    const Bytes before = Saved(f.app);
    std::string why;
    const auto types = ParseSectionTypes(f.app, "right-to-render", why);
    ASSERT_TRUE(types);
    TRepairOptions options;
    options.StripTypes = *types;
    const TRepairReport report = RunRepair(f.app, *FindRepair("strip"), options);
    EXPECT_THAT(report.Changes, ElementsAre(HasSubstr("Right To Render (index")));
    EXPECT_FALSE(FirstOfType(f.app, rwRightToRender));
    EXPECT_EQ(Saved(f.app).size(), before.size() - 20);
    Undo(f.app);
    EXPECT_EQ(Saved(f.app), before);

    // Names, catalogue names and numbers; an unknown one is refused with the word.
    EXPECT_EQ(ParseSectionTypes(f.app, "2dfx, Right To Render,0x1F, 0x253F2F9", why),
        (std::vector<uint32_t> { rw2dEffect, rwRightToRender, rwNightColors }));
    EXPECT_FALSE(ParseSectionTypes(f.app, "2dfx,wheels", why));
    EXPECT_THAT(why, HasSubstr("'wheels'"));
}

TEST(Repair, TheWindowsStripAsksForTheTypesTheDocumentHolds)
{
    Model m;
    m.RightToRender = true;
    Fixture f;
    ASSERT_TRUE(f.Open(m.Build()));
    f.ui.Ticks.push_back(std::nullopt); // cancelled: nothing changes
    EXPECT_FALSE(RepairDocument(f.app, *FindRepair("strip")));
    ASSERT_EQ(f.ui.ItemsShown.size(), 1u);
    EXPECT_THAT(f.ui.ItemsShown[0], testing::Contains("[x] Right To Render (0x1F)"));
    EXPECT_TRUE(FirstOfType(f.app, rwRightToRender));
    EXPECT_TRUE(RepairDocument(f.app, *FindRepair("strip"))); // the ticks as offered
    EXPECT_FALSE(FirstOfType(f.app, rwRightToRender));
    ASSERT_EQ(f.ui.Reports.size(), 1u);
    EXPECT_EQ(f.ui.Reports[0].Text, "1 change.");
}

TEST(Repair, CorpusFilesHaveNothingToRepair)
{
    // The corpus has one model without a Bin Mesh (a generated one) and one without materials to build it
    // from; every other file is left as it is by every repair.
    for (const std::string& file : CorpusFiles()) {
        SCOPED_TRACE(file);
        Fixture f;
        if (!f.app.OpenFile(false, file) || f.app.Doc.ParseError) continue;
        for (const TRepair& r : Repairs()) {
            const TRepairPlan plan = PlanRepair(f.app, r);
            const bool expected = r.Id == std::string_view("bin-mesh") && file.ends_with("rwio2_large-input.dff");
            EXPECT_EQ(plan.Edits.size(), expected ? 1u : 0u) << r.Id;
            if (r.Id == std::string_view("bin-mesh") && file.ends_with("rwio2_monkey.dff"))
                EXPECT_THAT(plan.Refused, ElementsAre(HasSubstr("no material list")));
            else
                EXPECT_THAT(plan.Refused, IsEmpty()) << r.Id;
        }
    }
}

// A Bin Mesh as its splits, sorted: material, index count and the triangles (each from its smallest
// corner, winding kept), sorted; strips are not read.
std::vector<std::string> Splits(const Bytes& b)
{
    std::vector<std::string> out;
    const uint32_t splits = U32LE(b.data() + 4);
    size_t at = 12;
    for (uint32_t s = 0; s < splits; ++s) {
        const uint32_t count = U32LE(b.data() + at), material = U32LE(b.data() + at + 4);
        at += 8;
        std::vector<std::array<uint32_t, 3>> tris;
        for (uint32_t k = 0; k + 2 < count; k += 3) {
            std::array<uint32_t, 3> t { U32LE(b.data() + at + 4 * k), U32LE(b.data() + at + 4 * k + 4), U32LE(b.data() + at + 4 * k + 8) };
            std::rotate(t.begin(), std::min_element(t.begin(), t.end()), t.end());
            tris.push_back(t);
        }
        std::sort(tris.begin(), tris.end());
        std::string line = "material " + std::to_string(material) + ", " + std::to_string(count) + ":";
        for (const auto& t : tris) line += " " + std::to_string(t[0]) + "/" + std::to_string(t[1]) + "/" + std::to_string(t[2]);
        out.push_back(line);
        at += 4 * size_t(count);
    }
    std::sort(out.begin(), out.end());
    return out;
}

TEST(Repair, TheBinMeshBuiltForARealModelEqualsTheExportersList)
{
    // Exporters that write a triangle list group the triangles as the repair does: the same splits, each
    // with the same triangles wound the same way (splits and triangles in orders of their own), wherever
    // the triangles name the materials the mesh groups them by.
    size_t compared = 0;
    for (const std::string& file : CorpusFiles()) {
        Fixture f;
        if (!f.app.OpenFile(false, file)) continue;
        f.app.Doc.Tree.ForEach([&](const TSecNode* n) {
            if (n->Rec.SecType != rwBinMesh || !n->Rec.HasData || n->Rec.Data.Size() < 12 || U32LE(n->Rec.Data.Memory()) != 0)
                return;
            const TSecNode* geometry = n->Parent()->Parent();
            std::string why;
            const auto built = BuildBinMesh(geometry, why);
            if (!built) return;
            // (Exporters that write every triangle's material as 0 keep the true materials in the mesh.)
            if (U32LE(built->data() + 4) != U32LE(n->Rec.Data.Memory() + 4)) return;
            SCOPED_TRACE(file);
            EXPECT_EQ(built->size(), n->Rec.Data.Size());
            EXPECT_EQ(Splits(*built), Splits(BodyOf(n)));
            ++compared;
        });
    }
    EXPECT_GE(compared, 3u);
}
