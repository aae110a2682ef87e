// The drawable model of geometries, atomics and clumps: a cube built in code placed by its frames, damaged
// geometries drawn without what cannot be drawn, and every model of the corpus.
#include "ChunkBuilder.h"
#include "Model.h"
#include "Models.h"
#include "ScriptedUi.h"
#include "SectionIds.h"

#include <gmock/gmock.h>

#include <cmath>
#include <filesystem>
#include <limits>

using namespace strandel;
using namespace strandel::test;

namespace {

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
