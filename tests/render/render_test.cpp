// Pictures of models drawn through the offscreen OpenGL context: the cube built in code checked at chosen
// pixels, the SA Infernus with its dictionary against a stored picture, and what is drawn without its
// texture.
#include "Model.h"
#include "Models.h"
#include "PngReader.h"
#include "Render.h"
#include "ScriptedUi.h"
#include "SectionIds.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cstdlib>
#include <set>

using namespace strandel;
using namespace strandel::test;

namespace {

TImageLevel Solid(uint8_t r, uint8_t g, uint8_t b)
{
    TImageLevel l;
    l.Width = l.Height = 4;
    for (int i = 0; i < 16; ++i) l.Rgba.insert(l.Rgba.end(), { r, g, b, 255 });
    return l;
}

struct TPixel {
    int R, G, B;
};
TPixel At(const TImageLevel& p, uint32_t x, uint32_t y)
{
    const uint8_t* q = &p.Rgba[(size_t(y) * p.Width + x) * 4];
    return { q[0], q[1], q[2] };
}

// A picture of the model from its fixed camera; the test is skipped where the system gives no offscreen
// context (CI installs Mesa's).
std::optional<TImageLevel> Picture(const TModel& model, const TTexturePictures& pictures, uint32_t size)
{
    std::string error;
    std::optional<TImageLevel> p = RenderOffscreen(model, pictures, TCamera::Framing(model), size, {}, error);
    if (!p) ADD_FAILURE() << error;
    return p;
}

} // namespace

TEST(Render, TheCubeShowsItsTexturedAndItsColouredFacesOnTheBackground)
{
    Fixture f;
    ASSERT_TRUE(f.Open(CubeClump()));
    const std::optional<TModel> model = BuildModel(f.app.Doc, f.app.Doc.Tree.Top(0));
    ASSERT_TRUE(model);
    const std::optional<TImageLevel> p = Picture(*model, { { "brick", Solid(0, 200, 0) } }, 96);
    ASSERT_TRUE(p);
    ASSERT_EQ(p->Width, 96u);
    // The corners are the background, exactly.
    const TRenderOptions o;
    for (auto [x, y] : { std::pair { 0u, 0u }, { 95u, 0u }, { 0u, 95u }, { 95u, 95u } }) {
        const TPixel c = At(*p, x, y);
        EXPECT_EQ(c.R, int(o.Background[0] * 255 + 0.5f));
        EXPECT_EQ(c.G, int(o.Background[1] * 255 + 0.5f));
        EXPECT_EQ(c.B, int(o.Background[2] * 255 + 0.5f));
    }
    // From the front right and above: the top (material 0, the green picture) and two sides (material 1,
    // red) are seen. Counted over the picture: both, and nothing else but the background.
    int green = 0, red = 0, other = 0;
    for (uint32_t y = 0; y < 96; ++y)
        for (uint32_t x = 0; x < 96; ++x) {
            const TPixel c = At(*p, x, y);
            if (c.G > 60 && c.R < 20 && c.B < 20) ++green;
            else if (c.R > 60 && c.G < 20 && c.B < 20) ++red;
            else if (!(c.R == 59 && c.G == 64 && c.B == 71)) ++other;
        }
    EXPECT_GT(green, 300);
    EXPECT_GT(red, 600);
    EXPECT_LT(other, (green + red) / 10); // the edges, blended
    // The centre of the picture is the cube.
    const TPixel centre = At(*p, 48, 48);
    EXPECT_TRUE((centre.G > 60 && centre.R < 20) || (centre.R > 60 && centre.G < 20)) << centre.R << " " << centre.G;
}

TEST(Render, ATextureWithoutAPictureIsDrawnInItsMaterialsColour)
{
    Fixture f;
    ASSERT_TRUE(f.Open(CubeClump()));
    const std::optional<TModel> model = BuildModel(f.app.Doc, f.app.Doc.Tree.Top(0));
    ASSERT_TRUE(model);
    const std::optional<TImageLevel> p = Picture(*model, {}, 64);
    ASSERT_TRUE(p);
    // The textured faces take their material's white: grey to white where lit.
    int white = 0;
    for (uint32_t y = 0; y < 64; ++y)
        for (uint32_t x = 0; x < 64; ++x) {
            const TPixel c = At(*p, x, y);
            white += c.R > 100 && c.R == c.G && c.G == c.B;
        }
    EXPECT_GT(white, 100);
}

TEST(Render, AGeometryWithNeitherNormalsNorPrelightIsShadedByItsFaces)
{
    // The cube's stored normals all point one way, so its two red sides in view are lit alike; without
    // normals (and without prelight) each side takes the light of its own plane.
    Fixture f;
    ASSERT_TRUE(f.Open(CubeClump()));
    std::optional<TModel> model = BuildModel(f.app.Doc, f.app.Doc.Tree.Top(0));
    ASSERT_TRUE(model);
    const auto reds = [&] {
        const std::optional<TImageLevel> p = Picture(*model, {}, 64);
        std::set<int> levels; // the red channel of the red faces, to the nearest 8
        for (uint32_t y = 0; p && y < 64; ++y)
            for (uint32_t x = 0; x < 64; ++x)
                if (const TPixel c = At(*p, x, y); c.R > 60 && c.G == 0 && c.B == 0) levels.insert(c.R / 8);
        return levels;
    };
    EXPECT_EQ(reds().size(), 1u);
    model->Parts[0].Normals.clear();
    const std::set<int> shaded = reds();
    ASSERT_GE(shaded.size(), 2u);
    EXPECT_GE(*shaded.rbegin() - *shaded.begin(), 2); // 16 levels of 255 apart at least
}

TEST(Render, AWorldLitOnlyByItsLightsIsShadedByThem)
{
    // The SDK's collision world: normals and the light flag, no prelight, textures not at hand. The light
    // adds to a black prelight, so the faces turned from it are darker, not all white.
    Fixture f;
    ASSERT_TRUE(f.app.OpenFile(false, std::string(STRANDEL_CORPUS_DIR) + "/sdk37_collis2_world.bsp"));
    const std::optional<TModel> model = BuildModel(f.app.Doc, f.app.Doc.Tree.Top(0));
    ASSERT_TRUE(model);
    ASSERT_TRUE(model->Parts.at(0).PrelightPlusLight);
    ASSERT_TRUE(model->Parts[0].Colors.empty());
    const std::optional<TImageLevel> p = Picture(*model, {}, 64);
    ASSERT_TRUE(p);
    int darkest = 255, lit = 0;
    for (uint32_t y = 0; y < 64; ++y)
        for (uint32_t x = 0; x < 64; ++x)
            if (const TPixel c = At(*p, x, y); c.R == c.G && c.G == c.B) {
                darkest = std::min(darkest, c.R);
                ++lit;
            }
    EXPECT_GT(lit, 300);
    EXPECT_LT(darkest, 160);
}

TEST(Render, TheCollisionIsDrawnOverTheCarWhenAskedFor)
{
    Fixture f;
    ASSERT_TRUE(f.app.OpenFile(false, std::string(STRANDEL_CORPUS_DIR) + "/mtarw_infernus.dff"));
    const std::optional<TModel> car = BuildModel(f.app.Doc, FindType(f.app, rwClump));
    ASSERT_TRUE(car && car->Collision);
    const auto cyan = [&](bool collision) {
        TRenderOptions o;
        o.Collision = collision;
        std::string error;
        const std::optional<TImageLevel> p = RenderOffscreen(*car, {}, TCamera::Framing(*car), 128, o, error);
        EXPECT_TRUE(p) << error;
        int n = 0;
        for (uint32_t y = 0; p && y < 128; ++y)
            for (uint32_t x = 0; x < 128; ++x) {
                const TPixel c = At(*p, x, y);
                n += c.R < 80 && c.G > 200 && c.B > 220;
            }
        return n;
    };
    EXPECT_EQ(cyan(false), 0);
    EXPECT_GT(cyan(true), 300);
}

TEST(Render, NormalsTheSphereAndTheFramesAreDrawnWhenAskedFor)
{
    Fixture f;
    ASSERT_TRUE(f.Open(CubeClump()));
    const std::optional<TModel> model = BuildModel(f.app.Doc, f.app.Doc.Tree.Top(0));
    ASSERT_TRUE(model);
    const auto count = [&](bool normals, bool sphere, bool frames = false) {
        TRenderOptions o;
        o.Normals = normals;
        o.Sphere = sphere;
        o.Frames = frames;
        TCamera camera = TCamera::Framing(*model);
        camera.Distance *= 1.5f; // the sphere is bigger than the cube
        std::string error;
        const std::optional<TImageLevel> p = RenderOffscreen(*model, {}, camera, 96, o, error);
        EXPECT_TRUE(p) << error;
        std::array<int, 3> n {}; // yellow, blue, magenta
        for (uint32_t y = 0; p && y < 96; ++y)
            for (uint32_t x = 0; x < 96; ++x) {
                const TPixel c = At(*p, x, y);
                n[0] += c.R > 200 && c.G > 170 && c.B < 90;
                n[1] += c.B > 200 && c.R < 120;
                n[2] += c.R > 200 && c.G < 120 && c.B > 180;
            }
        return n;
    };
    EXPECT_EQ(count(false, false), (std::array<int, 3> { 0, 0, 0 }));
    EXPECT_GT(count(false, true)[0], 50);
    EXPECT_GT(count(true, false)[1], 0); // short lines: a fiftieth of the model each
    EXPECT_GT(count(false, false, true)[2], 10); // the frame's cross in the cube, over it
}

namespace {

// Two squares seen from above (the camera on the z axis): material 0, green, one unit over material 1, red;
// the green one half-transparent by its material's alpha, or by the alpha of its picture "glass".
TModel TwoSquares(bool byPicture)
{
    TModel model;
    TModelPart part;
    for (const float z : { 1.f, 0.f })
        part.Positions.insert(part.Positions.end(), { -1, -1, z, 1, -1, z, 1, 1, z, -1, 1, z });
    part.Uvs.assign(16, 0.5f);
    part.Colors.assign(32, 255); // a white prelight without normals: drawn unlit
    part.Indices = { 0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7 };
    part.TriangleMaterial = { 0, 0, 1, 1 };
    TModelMaterial green, red;
    green.Color = { 0, 255, 0, uint8_t(byPicture ? 255 : 128) };
    if (byPicture) green.Texture = "glass";
    red.Color = { 255, 0, 0, 255 };
    part.Materials = { green, red };
    model.Parts.push_back(std::move(part));
    model.Min = { -1, -1, 0 };
    model.Max = { 1, 1, 1 };
    return model;
}

TCamera FromAbove()
{
    TCamera camera;
    camera.Pitch = 90;
    camera.Distance = 6;
    return camera;
}

} // namespace

TEST(Render, WhatIsSeenThroughShowsWhatLiesBehindItWhereverItStandsInTheFile)
{
    // The green square is drawn first (material 0), over the red one.
    for (const bool byPicture : { false, true }) {
        SCOPED_TRACE(byPicture ? "by its picture's alpha" : "by its material's alpha");
        TImageLevel glass = Solid(255, 255, 255);
        for (size_t i = 3; i < glass.Rgba.size(); i += 4) glass.Rgba[i] = 128;
        std::string error;
        const std::optional<TImageLevel> p = RenderOffscreen(TwoSquares(byPicture), { { "glass", glass } }, FromAbove(), 32, {}, error);
        ASSERT_TRUE(p) << error;
        const TPixel c = At(*p, 16, 16);
        EXPECT_NEAR(c.R, 127, 4);
        EXPECT_NEAR(c.G, 128, 4);
        EXPECT_EQ(c.B, 0);
    }
}

TEST(Render, TrianglesOfOneMaterialThatIsSeenThroughAreDrawnFarthestFirst)
{
    // Two panes of one half-transparent white material, the near one (z 1, green by its prelight) first in
    // the file, the far one (z 0, red) after it. Drawn farthest first, the near pane's half lies over the
    // far one's quarter: green outweighs red however the file orders them.
    TModel model = TwoSquares(false);
    TModelPart& part = model.Parts[0];
    TModelMaterial pane;
    pane.Color = { 255, 255, 255, 128 };
    part.Materials = { pane };
    part.TriangleMaterial = { 0, 0, 0, 0 };
    for (size_t v = 0; v < 8; ++v) {
        const bool nearPane = v < 4;
        part.Colors[4 * v] = nearPane ? 0 : 255;
        part.Colors[4 * v + 1] = nearPane ? 255 : 0;
        part.Colors[4 * v + 2] = 0;
    }
    for (const bool nearFirst : { true, false }) {
        SCOPED_TRACE(nearFirst ? "the near pane first in the file" : "the far pane first");
        TModel m = model;
        if (!nearFirst) std::rotate(m.Parts[0].Indices.begin(), m.Parts[0].Indices.begin() + 6, m.Parts[0].Indices.end());
        std::string error;
        const std::optional<TImageLevel> p = RenderOffscreen(m, {}, FromAbove(), 32, {}, error);
        ASSERT_TRUE(p) << error;
        const TPixel c = At(*p, 16, 16);
        EXPECT_GT(c.G, c.R + 40) << c.R << " " << c.G;
    }
}

TEST(Render, APointOfTheViewPicksTheNearestTriangleUnderIt)
{
    TModel model = TwoSquares(false);
    const TCamera camera = FromAbove();
    // The middle: the green square's, five units from the eye; a corner of a 100 x 50 view: none.
    std::optional<TPicked> hit = PickTriangle(model, camera, 100, 50, 50, 25);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->Part, 0u);
    EXPECT_LT(hit->Triangle, 2u);
    EXPECT_NEAR(hit->Distance, 5.f, 1e-4f);
    EXPECT_FALSE(PickTriangle(model, camera, 100, 50, 1, 1));
    // Right of the middle (+x on the screen from above, as the camera turns), still on the squares.
    EXPECT_TRUE(PickTriangle(model, camera, 100, 50, 60, 25));
    // The part's matrix places it: moved one unit down, it is a unit farther.
    model.Parts[0].Matrix[14] = -1;
    hit = PickTriangle(model, camera, 100, 50, 50, 25);
    ASSERT_TRUE(hit);
    EXPECT_NEAR(hit->Distance, 6.f, 1e-4f);
    // The section of a triangle: none here, with no sections behind the model.
    EXPECT_EQ(SectionOfTriangle(model, *hit), nullptr);

    // The picture and the picking agree: over the cube from its fixed camera, a pixel of the background has no
    // triangle under it, a green one (the textured top) a triangle of material 0, whose section is the
    // Material; a red one material 1.
    Fixture f;
    ASSERT_TRUE(f.Open(CubeClump()));
    const std::optional<TModel> cube = BuildModel(f.app.Doc, f.app.Doc.Tree.Top(0));
    ASSERT_TRUE(cube);
    const std::optional<TImageLevel> p = Picture(*cube, { { "brick", Solid(0, 200, 0) } }, 96);
    ASSERT_TRUE(p);
    const TCamera framing = TCamera::Framing(*cube);
    int agree = 0, disagree = 0;
    for (uint32_t y = 0; y < 96; y += 3)
        for (uint32_t x = 0; x < 96; x += 3) {
            const TPixel c = At(*p, x, y);
            const int seen = c.R == 59 && c.G == 64 && c.B == 71 ? -1 : c.G > 60 && c.R < 20 ? 0 : c.R > 60 && c.G < 20 ? 1 : -2;
            if (seen == -2) continue; // an edge, blended
            const std::optional<TPicked> h = PickTriangle(*cube, framing, 96, 96, float(x) + 0.5f, float(y) + 0.5f);
            const int picked = h ? cube->Parts[h->Part].TriangleMaterial[h->Triangle] : -1;
            (picked == seen ? agree : disagree)++;
            if (h && picked == 0) {
                EXPECT_EQ(SectionOfTriangle(*cube, *h), cube->Parts[0].Materials[0].Node);
            }
        }
    EXPECT_GT(agree, 900);
    EXPECT_LT(disagree, agree / 50);

    // A point projected into the view is where picking finds it: the middle of each triangle facing the
    // camera unhidden picks that triangle.
    const TModelPart& part = cube->Parts[0];
    int found = 0;
    for (uint32_t t = 0; t < part.TriangleMaterial.size(); ++t) {
        std::array<float, 3> mid {};
        for (int v = 0; v < 3; ++v)
            for (int k = 0; k < 3; ++k) mid[size_t(k)] += part.Positions[3 * part.Indices[3 * t + v] + size_t(k)] / 3;
        for (int k = 0; k < 3; ++k) mid[size_t(k)] += part.Matrix[size_t(12 + k)];
        const auto at = ProjectToView(framing, 96, 96, mid);
        ASSERT_TRUE(at);
        const std::optional<TPicked> h = PickTriangle(*cube, framing, 96, 96, (*at)[0], (*at)[1]);
        ASSERT_TRUE(h);
        found += h->Triangle == t;
    }
    EXPECT_EQ(found, 6); // the three faces seen, two triangles each
    // A point behind the camera (twice as far from the target as the eye, on its side) has no place in the view.
    const float yaw = framing.Yaw * 3.14159265f / 180, pitch = framing.Pitch * 3.14159265f / 180;
    const std::array<float, 3> away { std::cos(pitch) * std::sin(yaw), -std::cos(pitch) * std::cos(yaw), std::sin(pitch) };
    std::array<float, 3> behind {};
    for (int k = 0; k < 3; ++k) behind[size_t(k)] = framing.Target[size_t(k)] + 2 * framing.Distance * away[size_t(k)];
    EXPECT_FALSE(ProjectToView(framing, 96, 96, behind));
    for (int k = 0; k < 3; ++k) behind[size_t(k)] = framing.Target[size_t(k)] + 0.5f * framing.Distance * away[size_t(k)];
    EXPECT_TRUE(ProjectToView(framing, 96, 96, behind)); // between the eye and the target
}

TEST(Render, TheInfernusWithItsDictionaryLooksAsStored)
{
    const std::string corpus = STRANDEL_CORPUS_DIR;
    Fixture f;
    f.app.ShowLoadProblems = false;
    ASSERT_TRUE(f.app.OpenFile(false, corpus + "/mtarw_infernus.dff"));
    const std::optional<TModel> model = BuildModel(f.app.Doc, f.app.Doc.Tree.Top(0));
    ASSERT_TRUE(model);
    Fixture d;
    d.app.ShowLoadProblems = false;
    ASSERT_TRUE(d.app.OpenFile(false, corpus + "/mtarw_infernus.txd"));
    const TTexturePictures pictures = DictionaryPictures(d.app.Doc);
    EXPECT_GT(pictures.size(), 5u);
    const std::optional<TImageLevel> p = Picture(*model, pictures, 128);
    ASSERT_TRUE(p);
    // Against the picture stored beside this test (written by `strandel-cli render` at 128 pixels): the
    // software renderer of another Mesa may differ in a few edge pixels, not more.
    const TPngPicture stored = ReadPng(ReadPngFile(std::string(STRANDEL_RENDER_DIR) + "/infernus_128.png"));
    ASSERT_EQ(stored.Width, 128u);
    ASSERT_EQ(stored.Height, 128u);
    uint64_t diff = 0;
    size_t far = 0;
    for (size_t i = 0; i < size_t(128) * 128; ++i) {
        int worst = 0;
        for (int k = 0; k < 3; ++k) {
            const int d = std::abs(int(p->Rgba[i * 4 + size_t(k)]) - int(stored.Rgba[i * 4 + size_t(k)]));
            diff += uint64_t(d);
            worst = std::max(worst, d);
        }
        far += worst > 48;
    }
    EXPECT_LT(double(diff) / (128.0 * 128 * 3), 2.0);
    EXPECT_LT(far, 128u * 128 / 100);
}
