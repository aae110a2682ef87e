// The drawable model of geometries, atomics and clumps: a cube built in code placed by its frames, damaged
// geometries drawn without what cannot be drawn, and every model of the corpus.
#include "ChunkBuilder.h"
#include "Model.h"
#include "ScriptedUi.h"
#include "SectionIds.h"

#include <gmock/gmock.h>

#include <cmath>
#include <filesystem>
#include <limits>

using namespace strandel;
using namespace strandel::test;

namespace {

constexpr uint32_t CubeVerts = 8, CubeFaces = 12;

struct TCubeDamage {
    uint16_t FaceIndex = 0;  // a vertex of the first triangle (8: past the vertex count)
    float FirstX = -1;       // the first vertex's x
    uint16_t LastMaterial = 1; // the material of the last triangle (2: past the list)
};

// A cube of side 2 around the origin: triangles 0-5 of material 0 (textured "brick"), 6-11 of material 1
// (red), with normals and one UV set.
Bytes CubeGeometryStruct(const TCubeDamage& d)
{
    ByteWriter w;
    w.U16(0x02 | 0x04 | 0x10).U8(1).U8(0).U32(CubeFaces).U32(CubeVerts).U32(1);
    for (uint32_t v = 0; v < CubeVerts; ++v) w.F32(float(v & 1)).F32(float(v >> 1 & 1));
    static const uint16_t faces[CubeFaces][3] = { { 0, 1, 3 }, { 0, 3, 2 }, { 4, 6, 7 }, { 4, 7, 5 }, { 0, 4, 5 }, { 0, 5, 1 },
        { 2, 3, 7 }, { 2, 7, 6 }, { 0, 2, 6 }, { 0, 6, 4 }, { 1, 5, 7 }, { 1, 7, 3 } };
    for (uint32_t f = 0; f < CubeFaces; ++f) {
        const uint16_t first = f == 0 ? d.FaceIndex : faces[f][0];
        const uint16_t material = f == CubeFaces - 1 ? d.LastMaterial : f < 6 ? 0 : 1;
        // Stored as the second vertex, the first, the material, the third.
        w.U16(faces[f][1]).U16(first).U16(material).U16(faces[f][2]);
    }
    w.F32(0).F32(0).F32(0).F32(1.7320508f).U32(1).U32(1);
    for (uint32_t v = 0; v < CubeVerts; ++v) {
        const float x = v & 1 ? 1.f : -1.f, y = v & 2 ? 1.f : -1.f, z = v & 4 ? 1.f : -1.f;
        w.F32(v == 0 ? d.FirstX : x).F32(y).F32(z);
    }
    for (uint32_t v = 0; v < CubeVerts; ++v) w.F32(0).F32(0).F32(1);
    return w.Take();
}

Bytes Frame(float x, int32_t parent)
{
    ByteWriter w;
    w.F32(1).F32(0).F32(0).F32(0).F32(1).F32(0).F32(0).F32(0).F32(1).F32(x).F32(0).F32(0).U32(uint32_t(parent)).U32(0);
    return w.Take();
}

// A clump: frame 0 at the origin, frame 1 moved 10 along x under it; the cube as geometry 0; one atomic
// placing it by frame 1.
Bytes CubeClump(const TCubeDamage& d = {})
{
    ChunkBuilder b;
    b.Begin(rwClump).Data(rwStruct, ByteWriter().U32(1).U32(0).U32(0).Take());
    Bytes frames = ByteWriter().U32(2).Take();
    for (const Bytes& f : { Frame(0, -1), Frame(10, 0) }) frames.insert(frames.end(), f.begin(), f.end());
    b.Begin(rwFrameList).Data(rwStruct, frames).End();
    b.Begin(rwGeometryList).Data(rwStruct, ByteWriter().U32(1).Take());
    b.Begin(rwGeometry).Data(rwStruct, CubeGeometryStruct(d));
    b.Begin(rwMaterialList).Data(rwStruct, ByteWriter().U32(2).U32(UINT32_MAX).U32(UINT32_MAX).Take());
    b.Begin(rwMaterial).Data(rwStruct, ByteWriter().U32(0).U8(255).U8(255).U8(255).U8(255).U32(0).U32(1).F32(1).F32(1).F32(1).Take());
    b.Begin(rwTexture).Data(rwStruct, ByteWriter().U16(0x1106).U16(0).Take()).Data(rwString, RwString("brick")).Data(rwString, RwString("")).End();
    b.End();
    b.Begin(rwMaterial).Data(rwStruct, ByteWriter().U32(0).U8(255).U8(0).U8(0).U8(255).U32(0).U32(0).F32(1).F32(1).F32(1).Take()).End();
    b.End().End().End();
    b.Begin(rwAtomic).Data(rwStruct, ByteWriter().U32(1).U32(0).U32(5).U32(0).Take()).End();
    b.End();
    return b.Take();
}

const TSecNode* FirstOfType(const TDocument& doc, uint32_t type)
{
    for (const TSecNode* n = doc.Tree.GetFirstNode(); n; n = doc.Tree.GetNext(n))
        if (n->Rec.SecType == type) return n;
    return nullptr;
}

} // namespace

TEST(Model, AClumpPlacesItsAtomicByItsFramesWithMaterialsAndHighlights)
{
    Fixture f;
    ASSERT_TRUE(f.Open(CubeClump()));
    const TDocument& doc = f.app.Doc;
    const TSecNode* material = FirstOfType(doc, rwMaterial);
    const TSecNode* atomic = FirstOfType(doc, rwAtomic);
    // Every section of the clump shows the clump.
    EXPECT_EQ(ModelSectionOf(material), doc.Tree.Top(0));
    EXPECT_EQ(ModelSectionOf(atomic), doc.Tree.Top(0));

    const std::optional<TModel> model = BuildModel(doc, material);
    ASSERT_TRUE(model);
    EXPECT_THAT(model->Notes, testing::IsEmpty());
    ASSERT_EQ(model->Parts.size(), 1u);
    const TModelPart& p = model->Parts[0];
    EXPECT_EQ(p.Atomic, atomic);
    EXPECT_EQ(p.Matrix[12], 10.f); // frame 1 under frame 0
    EXPECT_EQ(p.Positions.size(), 3u * CubeVerts);
    EXPECT_EQ(p.Normals.size(), 3u * CubeVerts);
    EXPECT_EQ(p.Uvs.size(), 2u * CubeVerts);
    EXPECT_TRUE(p.Colors.empty());
    EXPECT_EQ(model->Triangles(), CubeFaces);
    EXPECT_THAT(std::vector<uint32_t>(p.Indices.begin(), p.Indices.begin() + 3), testing::ElementsAre(0, 1, 3));
    ASSERT_EQ(p.Materials.size(), 2u);
    EXPECT_EQ(p.Materials[0].Texture, "brick");
    EXPECT_THAT(p.Materials[1].Color, testing::ElementsAre(255, 0, 0, 255));
    EXPECT_EQ(p.Sphere[3], 1.7320508f);
    EXPECT_THAT(model->Min, testing::ElementsAre(9.f, -1.f, -1.f));
    EXPECT_THAT(model->Max, testing::ElementsAre(11.f, 1.f, 1.f));

    // The first material's triangles; the atomic, all of it.
    THighlight h = HighlightOf(*model, material);
    EXPECT_FALSE(h.WholePart[0]);
    EXPECT_THAT(h.Triangles[0], testing::ElementsAre(0, 1, 2, 3, 4, 5));
    h = HighlightOf(*model, atomic);
    EXPECT_TRUE(h.WholePart[0]);
    EXPECT_TRUE(h.Triangles[0].empty());
    EXPECT_FALSE(HighlightOf(*model, doc.Tree.Top(0)).WholePart[0]);
}

TEST(Model, WhatCannotBeDrawnIsLeftOutAndSaid)
{
    struct Case {
        const char* What;
        TCubeDamage Damage;
        size_t Triangles;
        const char* Note;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Vertex 0 is in six of the twelve triangles.
    const Case cases[] = {
        { "an index past the vertices", { 8, -1, 1 }, CubeFaces - 1, "name a missing or unusable vertex" },
        { "a vertex that is no number", { 0, nan, 1 }, CubeFaces - 6, "no finite numbers" },
        { "a vertex far out", { 0, 3e30f, 1 }, CubeFaces - 6, "lie too far out" },
        { "a material past the list", { 0, -1, 2 }, CubeFaces, "a material the geometry lacks" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        Fixture f;
        ASSERT_TRUE(f.Open(CubeClump(c.Damage)));
        const std::optional<TModel> model = BuildModel(f.app.Doc, FirstOfType(f.app.Doc, rwGeometry));
        ASSERT_TRUE(model);
        EXPECT_EQ(model->Triangles(), c.Triangles);
        EXPECT_THAT(model->Notes, testing::Contains(testing::HasSubstr(c.Note)));
        for (float v : model->Min) EXPECT_TRUE(std::isfinite(v));
        for (float v : model->Max) EXPECT_TRUE(std::isfinite(v));
    }

    // A geometry cut inside its triangles draws the ones that are whole.
    Bytes cut = CubeGeometryStruct({});
    cut.resize(16 + 8 * CubeVerts + 8 * 5 + 3);
    ChunkBuilder b;
    b.Begin(rwGeometry).Data(rwStruct, cut).End();
    Fixture f;
    ASSERT_TRUE(f.Open(b.Take()));
    const std::optional<TModel> model = BuildModel(f.app.Doc, f.app.Doc.Tree.Top(0));
    ASSERT_TRUE(model);
    EXPECT_EQ(model->Triangles(), 0u); // no morph target: no positions
    EXPECT_THAT(model->Notes, testing::Contains(testing::HasSubstr("no vertex positions")));
    // A section outside any model has none.
    EXPECT_FALSE(BuildModel(f.app.Doc, nullptr));
}

TEST(Model, EveryModelOfTheCorpusBuilds)
{
    size_t models = 0;
    for (const auto& e : std::filesystem::directory_iterator(STRANDEL_CORPUS_DIR)) {
        if (e.path().extension() != ".dff") continue;
        SCOPED_TRACE(e.path().filename().string());
        Fixture f;
        f.ui.AnswerTo[TMsgId::LoadErrors] = mbOK;
        ASSERT_TRUE(f.app.OpenFile(false, e.path()));
        const TDocument& doc = f.app.Doc;
        const TSecNode* clump = FirstOfType(doc, rwClump);
        if (!clump) continue;
        const std::optional<TModel> model = BuildModel(doc, clump);
        ASSERT_TRUE(model);
        ++models;
        size_t atomics = 0;
        for (const TSecNode* c : *clump) atomics += c->Rec.SecType == rwAtomic;
        EXPECT_LE(model->Parts.size(), atomics);
        for (const TModelPart& p : model->Parts) {
            for (uint32_t i : p.Indices) ASSERT_LT(i, p.Positions.size() / 3);
            EXPECT_EQ(p.Indices.size(), 3 * p.TriangleMaterial.size());
        }
        for (int k = 0; k < 3; ++k) EXPECT_LE(model->Min[size_t(k)], model->Max[size_t(k)]);
    }
    EXPECT_GE(models, 20u);

    // The SA Infernus: its body and wheels, textured from its dictionary's names, about a car's size.
    Fixture f;
    ASSERT_TRUE(f.app.OpenFile(false, std::string(STRANDEL_CORPUS_DIR) + "/mtarw_infernus.dff"));
    const std::optional<TModel> car = BuildModel(f.app.Doc, FirstOfType(f.app.Doc, rwClump));
    ASSERT_TRUE(car);
    EXPECT_GT(car->Parts.size(), 5u);
    EXPECT_GT(car->Triangles(), 1000u);
    const float length = car->Max[1] - car->Min[1];
    EXPECT_GT(length, 3.f);
    EXPECT_LT(length, 8.f);
    size_t textured = 0;
    for (const TModelPart& p : car->Parts)
        for (const TModelMaterial& m : p.Materials) textured += !m.Texture.empty();
    EXPECT_GT(textured, 0u);
}
