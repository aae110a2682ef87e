// The drawable model of geometries, atomics and clumps: a cube built in code placed by its frames, damaged
// geometries drawn without what cannot be drawn, and every model of the corpus.
#include "ChunkBuilder.h"
#include "Model.h"
#include "Models.h"
#include "ScriptedUi.h"
#include "SectionIds.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>

using namespace strandel;
using namespace strandel::test;

TEST(Model, AClumpPlacesItsAtomicByItsFramesWithMaterialsAndHighlights)
{
    Fixture f;
    ASSERT_TRUE(f.Open(CubeClump()));
    const TDocument& doc = f.app.Doc;
    const TSecNode* material = FindType(f.app, rwMaterial);
    const TSecNode* atomic = FindType(f.app, rwAtomic);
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
    // Its two frames, the second under the first, without names.
    ASSERT_EQ(model->Frames.size(), 2u);
    EXPECT_EQ(model->Frames[0].Parent, -1);
    EXPECT_EQ(model->Frames[1].Parent, 0);
    EXPECT_EQ(model->Frames[1].Matrix[12], 10.f);
    EXPECT_EQ(model->Frames[1].Name, "");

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
        const std::optional<TModel> model = BuildModel(f.app.Doc, FindType(f.app, rwGeometry));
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

    // A geometry without materials (tools write them so, every triangle naming material 0) is drawn whole.
    ChunkBuilder plain;
    plain.Begin(rwGeometry).Data(rwStruct, CubeGeometryStruct({}));
    plain.Begin(rwMaterialList).Data(rwStruct, ByteWriter().U32(0).Take()).End().End();
    Fixture g;
    ASSERT_TRUE(g.Open(plain.Take()));
    const std::optional<TModel> white = BuildModel(g.app.Doc, g.app.Doc.Tree.Top(0));
    ASSERT_TRUE(white);
    EXPECT_EQ(white->Triangles(), CubeFaces);
    EXPECT_THAT(white->Notes, testing::ElementsAre(testing::EndsWith("it has no materials; its triangles are drawn plain.")));
}

TEST(Model, AGeometryWithoutTrianglesIsDrawnFromItsBinMesh)
{
    // The cube's Struct without its triangles (the count 0, the 8-byte triangles cut out after the UVs).
    Bytes s = CubeGeometryStruct({});
    s[4] = 0;
    s.erase(s.begin() + 16 + 8 * CubeVerts, s.begin() + 16 + 8 * CubeVerts + 8 * CubeFaces);
    const auto mesh = [](uint32_t type, std::initializer_list<std::pair<uint32_t, std::vector<uint32_t>>> splits, uint32_t count) {
        ByteWriter w;
        w.U32(type).U32(count).U32(0);
        for (const auto& [material, indices] : splits) {
            w.U32(uint32_t(indices.size())).U32(material);
            for (uint32_t i : indices) w.U32(i);
        }
        return w.Take();
    };
    const auto build = [&](const Bytes& binMesh) {
        ChunkBuilder b;
        b.Begin(rwGeometry).Data(rwStruct, s);
        b.Begin(rwMaterialList).Data(rwStruct, ByteWriter().U32(2).U32(UINT32_MAX).U32(UINT32_MAX).Take());
        for (int m = 0; m < 2; ++m)
            b.Begin(rwMaterial).Data(rwStruct, ByteWriter().U32(0).U8(255).U8(255).U8(255).U8(255).U32(0).U32(0).F32(1).F32(1).F32(1).Take()).End();
        b.End();
        b.Begin(rwExtension).Data(rwBinMesh, binMesh).End();
        b.End();
        return b.Take();
    };
    const auto normalZ = [](const TModelPart& p, size_t t) {
        const float* a = &p.Positions[3 * p.Indices[3 * t]];
        const float* b = &p.Positions[3 * p.Indices[3 * t + 1]];
        const float* c = &p.Positions[3 * p.Indices[3 * t + 2]];
        return (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
    };

    // Two strips of material 0 joined by triangles with two equal corners (the cube's faces at z -1 and +1),
    // and a list of material 1 with one triangle naming vertex 9 of 8. The header counts a third split the
    // body lacks.
    Fixture f;
    ASSERT_TRUE(f.Open(build(mesh(1, { { 0, { 0, 1, 2, 3, 3, 4, 4, 5, 6, 7 } } }, 3))));
    std::optional<TModel> model = BuildModel(f.app.Doc, f.app.Doc.Tree.Top(0));
    ASSERT_TRUE(model);
    ASSERT_EQ(model->Parts.size(), 1u);
    const TModelPart& strip = model->Parts[0];
    ASSERT_EQ(strip.TriangleMaterial.size(), 4u);
    EXPECT_THAT(strip.Indices, testing::ElementsAre(0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7));
    for (size_t t = 0; t < 4; ++t) EXPECT_GT(normalZ(strip, t), 0.f) << "triangle " << t << " winds the other way";
    EXPECT_THAT(model->Notes, testing::ElementsAre(testing::HasSubstr("counts 3 splits, of which its body holds 1")));

    Fixture g;
    ASSERT_TRUE(g.Open(build(mesh(0, { { 0, { 0, 1, 3, 0, 3, 2 } }, { 1, { 2, 3, 7, 2, 9, 6, 1 } } }, 2))));
    model = BuildModel(g.app.Doc, g.app.Doc.Tree.Top(0));
    ASSERT_TRUE(model);
    EXPECT_THAT(model->Parts[0].TriangleMaterial, testing::ElementsAre(0, 0, 1));
    EXPECT_THAT(model->Notes, testing::ElementsAre(testing::HasSubstr("1 triangles that name a missing")));
    // Cut inside its second split: the whole triangles before the cut are drawn.
    Bytes cut = mesh(0, { { 0, { 0, 1, 3 } }, { 1, { 2, 3, 7, 2, 7, 6 } } }, 2);
    cut.resize(cut.size() - 8);
    Fixture k;
    ASSERT_TRUE(k.Open(build(cut)));
    model = BuildModel(k.app.Doc, k.app.Doc.Tree.Top(0));
    ASSERT_TRUE(model);
    EXPECT_THAT(model->Parts[0].TriangleMaterial, testing::ElementsAre(0, 1));
    EXPECT_THAT(model->Notes, testing::ElementsAre(testing::HasSubstr("ends inside split 2")));

    // A face type that is neither, and a header cut short, draw nothing and say so.
    for (const Bytes& bad : { mesh(2, { { 0, { 0, 1, 2 } } }, 1), Bytes { 1, 0, 0, 0, 1, 0 } }) {
        Fixture h;
        ASSERT_TRUE(h.Open(build(bad)));
        model = BuildModel(h.app.Doc, h.app.Doc.Tree.Top(0));
        ASSERT_TRUE(model);
        EXPECT_EQ(model->Triangles(), 0u);
        EXPECT_THAT(model->Notes, testing::ElementsAre(testing::HasSubstr("nothing is drawn")));
    }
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
        const TSecNode* clump = FindType(f.app, rwClump);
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
    const std::optional<TModel> car = BuildModel(f.app.Doc, FindType(f.app, rwClump));
    ASSERT_TRUE(car);
    EXPECT_GT(car->Parts.size(), 5u);
    EXPECT_GT(car->Triangles(), 1000u);
    const float length = car->Max[1] - car->Min[1];
    EXPECT_GT(length, 3.f);
    EXPECT_LT(length, 8.f);
    // Its frames are named from their Frame name sections: the wheels' dummies among them, in the car.
    const auto wheel = std::find_if(car->Frames.begin(), car->Frames.end(), [](const TModelFrame& fr) { return fr.Name == "wheel_lf_dummy"; });
    ASSERT_NE(wheel, car->Frames.end());
    EXPECT_GE(wheel->Parent, 0);
    EXPECT_GT(wheel->Matrix[13], car->Min[1]);
    EXPECT_LT(wheel->Matrix[13], car->Max[1]);
    size_t textured = 0;
    for (const TModelPart& p : car->Parts)
        for (const TModelMaterial& m : p.Materials) textured += !m.Texture.empty();
    EXPECT_GT(textured, 0u);
    // Its collision record (COL3): spheres and a mesh, within the car.
    ASSERT_TRUE(car->Collision);
    EXPECT_GT(car->Collision->Spheres.size(), 5u);
    EXPECT_GT(car->Collision->Faces.size(), 30u);
    for (uint32_t v : car->Collision->Faces) ASSERT_LT(v, car->Collision->Vertices.size() / 3);
    for (const auto& sphere : car->Collision->Spheres) {
        EXPECT_GT(sphere[1], car->Min[1] - 1);
        EXPECT_LT(sphere[1], car->Max[1] + 1);
    }
}

namespace {

// A world of two sectors under one plane: sector 0 a quad (two triangles) at x 0..1, sector 1 one
// triangle at x 2..3 naming the world's second material through its base. The arrays follow the World's
// format: positions, normals, prelight and one UV set; the triangles' layout follows the version.
Bytes TwoSectorWorld(uint32_t stamp, uint16_t badVertex = 0)
{
    const bool materialLast = LibIdToVersion(stamp) >= 0x36002;
    const auto sector = [&](float x, const std::vector<std::array<uint16_t, 4>>& tris, int32_t base) {
        const uint32_t nv = 4;
        ByteWriter w;
        w.I32(base).I32(int32_t(tris.size())).I32(int32_t(nv)).F32(x).F32(0).F32(0).F32(x + 1).F32(1).F32(0).U32(0xDEADBEEF).U32(0);
        const float xy[4][2] = { { 0, 0 }, { 1, 0 }, { 1, 1 }, { 0, 1 } };
        for (const auto& p : xy) w.F32(x + p[0]).F32(p[1]).F32(0);
        for (uint32_t i = 0; i < nv; ++i) w.U8(0).U8(0).U8(127).U8(0x55); // normals +z, a junk pad
        for (uint32_t i = 0; i < nv; ++i) w.U8(10).U8(20).U8(30).U8(255);  // prelight
        for (const auto& p : xy) w.F32(p[0]).F32(p[1]);
        for (const auto& t : tris) { // t: vertex 1, 2, 3, material
            if (materialLast) w.U16(t[0]).U16(t[1]).U16(t[2]).U16(t[3]);
            else w.U16(t[3]).U16(t[0]).U16(t[1]).U16(t[2]);
        }
        return w.Take();
    };
    const auto material = [](uint8_t r) {
        return ByteWriter().U32(0).U8(r).U8(0).U8(0).U8(255).U32(0).U32(0).F32(1).F32(1).F32(1).Take();
    };
    ChunkBuilder b(stamp);
    b.Begin(rwWorld)
        .Data(rwStruct,
            ByteWriter().I32(0).F32(0).F32(0).F32(0).I32(3).I32(8).I32(1).I32(2).I32(0).U32(0x4001003C).F32(3).F32(1).F32(0)
                .F32(0).F32(0).F32(0).Take())
        .Begin(rwMaterialList)
        .Data(rwStruct, ByteWriter().U32(2).I32(-1).I32(-1).Take())
        .Begin(rwMaterial).Data(rwStruct, material(100)).Empty(rwExtension).End()
        .Begin(rwMaterial).Data(rwStruct, material(200)).Empty(rwExtension).End()
        .End()
        .Begin(rwPlaneSection)
        .Data(rwStruct, ByteWriter().I32(0).F32(1.5f).I32(1).I32(1).F32(1).F32(2).Take())
        .Begin(rwWorldSector).Data(rwStruct, sector(0, { { 0, 1, 2, 0 }, { 0, 2, uint16_t(badVertex ? badVertex : 3), 0 } }, 0)).Empty(rwExtension).End()
        .Begin(rwWorldSector).Data(rwStruct, sector(2, { { 0, 1, 2, 0 } }, 1)).Empty(rwExtension).End()
        .End()
        .Empty(rwExtension)
        .End();
    return b.Take();
}

} // namespace

TEST(Model, AWorldShowsEverySectorWithTheWorldsMaterials)
{
    // Before RW 3.6.0.2 a triangle's material comes first, from then on last.
    for (const uint32_t stamp : { StampRW35, 0x1C02FFFFu }) {
        SCOPED_TRACE(stamp);
        Fixture f;
        ASSERT_TRUE(f.Open(TwoSectorWorld(stamp), "two.bsp"));
        const TDocument& doc = f.app.Doc;
        const TSecNode* world = doc.Tree.Top(0);
        const TSecNode* plane = FindType(f.app, rwPlaneSection);
        const TSecNode* sector = FindType(f.app, rwWorldSector);
        EXPECT_EQ(ModelSectionOf(sector->FirstChild()), world);
        EXPECT_EQ(ModelSectionOf(FindType(f.app, rwMaterial)), world);

        const std::optional<TModel> model = BuildModel(doc, sector);
        ASSERT_TRUE(model);
        EXPECT_THAT(model->Notes, testing::IsEmpty());
        ASSERT_EQ(model->Parts.size(), 2u);
        const TModelPart& a = model->Parts[0];
        const TModelPart& b = model->Parts[1];
        EXPECT_EQ(a.Geometry, sector);
        EXPECT_THAT(a.Indices, testing::ElementsAre(0, 1, 2, 0, 2, 3));
        EXPECT_THAT(a.TriangleMaterial, testing::ElementsAre(0, 0));
        EXPECT_THAT(b.TriangleMaterial, testing::ElementsAre(1)); // its base 1 plus 0
        EXPECT_THAT(std::vector<float>(a.Normals.begin(), a.Normals.begin() + 3), testing::ElementsAre(0.f, 0.f, 127.f / 128));
        EXPECT_THAT(std::vector<uint8_t>(a.Colors.begin(), a.Colors.begin() + 4), testing::ElementsAre(10, 20, 30, 255));
        EXPECT_EQ(a.Uvs.size(), 8u);
        EXPECT_EQ(a.Uvs[2], 1.f);
        EXPECT_TRUE(a.PrelightPlusLight);
        ASSERT_EQ(b.Materials.size(), 2u);
        EXPECT_EQ(b.Materials[1].Color[0], 200);
        EXPECT_THAT(model->Min, testing::ElementsAre(0.f, 0.f, 0.f));
        EXPECT_THAT(model->Max, testing::ElementsAre(3.f, 1.f, 0.f));
        EXPECT_FLOAT_EQ(a.Sphere[0], 0.5f);
        EXPECT_FLOAT_EQ(a.Sphere[3], std::sqrt(2.f) / 2);

        // The sector, all of it; the plane, both sectors; the second material, the second sector's triangle.
        EXPECT_THAT(HighlightOf(*model, sector->FirstChild()).WholePart, testing::ElementsAre(true, false));
        EXPECT_THAT(HighlightOf(*model, plane).WholePart, testing::ElementsAre(true, true));
        const THighlight h = HighlightOf(*model, world->Child(1)->Child(2));
        EXPECT_THAT(h.Triangles[0], testing::IsEmpty());
        EXPECT_THAT(h.Triangles[1], testing::ElementsAre(0));
    }

    // A triangle naming a vertex the sector lacks is left out; a sector cut inside its arrays draws nothing.
    Fixture f;
    ASSERT_TRUE(f.Open(TwoSectorWorld(StampRW35, 9), "bad.bsp"));
    std::optional<TModel> model = BuildModel(f.app.Doc, f.app.Doc.Tree.Top(0));
    ASSERT_TRUE(model);
    EXPECT_EQ(model->Triangles(), 2u);
    EXPECT_THAT(model->Notes, testing::ElementsAre(testing::HasSubstr("1 triangles that name a missing or unusable vertex")));
    TSecNode* s = FindType(f.app, rwWorldSector)->FirstChild();
    s->Rec.Data.SetSize(60);
    model = BuildModel(f.app.Doc, f.app.Doc.Tree.Top(0));
    ASSERT_TRUE(model);
    EXPECT_EQ(model->Triangles(), 1u);
    EXPECT_THAT(model->Notes, testing::Contains(testing::HasSubstr("run past the end of its Struct")));
}

TEST(Model, EveryWorldOfTheCorpusDrawsItsTriangles)
{
    size_t worlds = 0;
    for (const auto& e : std::filesystem::directory_iterator(STRANDEL_CORPUS_DIR)) {
        const std::string ext = e.path().extension().string();
        if (ext != ".bsp" && ext != ".rws") continue;
        SCOPED_TRACE(e.path().filename().string());
        Fixture f;
        f.ui.AnswerTo[TMsgId::LoadErrors] = mbOK;
        ASSERT_TRUE(f.app.OpenFile(false, e.path()));
        const TSecNode* world = FindType(f.app, rwWorld);
        if (!world) continue;
        ++worlds;
        const std::optional<TModel> model = BuildModel(f.app.Doc, world);
        ASSERT_TRUE(model);
        EXPECT_THAT(model->Notes, testing::IsEmpty());
        // Every triangle the World's Struct counts is drawn, with a material of the world's.
        const TSecNode* s = world->FirstChild();
        EXPECT_EQ(model->Triangles(), U32LE(s->Rec.Data.Memory() + 16));
        for (const TModelPart& p : model->Parts) {
            for (uint32_t i : p.Indices) ASSERT_LT(i, p.Positions.size() / 3);
            for (int32_t m : p.TriangleMaterial) ASSERT_GE(m, 0);
        }
    }
    EXPECT_GE(worlds, 4u);
}
