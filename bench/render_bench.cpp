// render_bench: drawing a model of a million vertices with Mesa's software renderer through the offscreen
// context the render command uses, as the model view draws it: building the model from the document,
// handing it to OpenGL, the first frame, and then frames of an orbit (the camera turned a little each).
//
//   render_bench [--vertices N] [--size PIXELS]
//
// What we aim for: the first frame within 300 ms of selecting the geometry (building, handing over and
// drawing), and the orbit at 30 frames a second or more, at 800 x 800 pixels. Also timed: a click's pick
// of the triangle under the middle of the view (every triangle tried, on the CPU), which should feel
// immediate (under 100 ms). And the orbit of a material that is seen through, whose triangles are sorted
// farthest first for each frame, against the same triangles opaque.
#include "App.h"
#include "BigDocuments.h"
#include "BigStreams.h"
#include "Model.h"
#include "ProcStatus.h"
#include "Render.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

using namespace strandel;
using namespace strandel::bench;

int main(int argc, char** argv)
{
    uint32_t vertices = 1000000, size = 800;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--vertices") vertices = uint32_t(std::strtoul(argv[i + 1], nullptr, 10));
        else if (a == "--size") size = uint32_t(std::strtoul(argv[i + 1], nullptr, 10));
    }
    char tmpl[] = "/tmp/strandel-render-bench-XXXXXX";
    if (!::mkdtemp(tmpl)) return 1;
    const std::string dir = tmpl;
    const TBigFile file = WriteBigDff(dir + "/big.dff", vertices);
    TBenchUi ui;
    TApp app(ui);
    app.LoadSectionTypes();
    app.OpenFile(false, file.Path);
    const TSecNode* geometry = nullptr;
    for (const TSecNode* n = app.Doc.Tree.GetFirstNode(); n && !geometry; n = app.Doc.Tree.GetNext(n))
        if (n->Rec.SecType == 0x0F) geometry = n;

    std::string error;
    auto t0 = Clock::now();
    TOffscreenContext context;
    if (!context.Open(size, error)) {
        std::fprintf(stderr, "render_bench: %s\n", error.c_str());
        return 1;
    }
    TModelRenderer renderer;
    if (!renderer.Init(error)) {
        std::fprintf(stderr, "render_bench: %s\n", error.c_str());
        return 1;
    }
    const double openMs = MsSince(t0);

    t0 = Clock::now();
    const std::optional<TModel> model = BuildModel(app.Doc, geometry);
    const double buildMs = MsSince(t0);
    auto t1 = Clock::now();
    renderer.SetModel(*model, {});
    const double uploadMs = MsSince(t1);
    // The view's first frame of a big model is its coarse drawing, as are the frames while it turns; the
    // whole is drawn once it rests.
    TRenderOptions coarse;
    coarse.Coarse = true;
    auto t2 = Clock::now();
    TCamera camera = TCamera::Framing(*model);
    renderer.Draw(camera, int(size), int(size), coarse);
    context.Finish();
    const double drawMs = MsSince(t2);
    const double firstMs = MsSince(t0);
    auto t4 = Clock::now();
    renderer.Draw(camera, int(size), int(size), {});
    context.Finish();
    const double wholeMs = MsSince(t4);

    constexpr int Frames = 30;
    auto t3 = Clock::now();
    for (int f = 0; f < Frames; ++f) {
        camera.Yaw += 3;
        renderer.Draw(camera, int(size), int(size), coarse);
        context.Finish();
    }
    const double orbitMs = MsSince(t3) / Frames;

    auto t5 = Clock::now();
    const std::optional<TPicked> picked = PickTriangle(*model, camera, float(size), float(size), float(size) / 2, float(size) / 2);
    const double pickMs = MsSince(t5);

    // A material that is seen through, of as many triangles as are sorted for each view: its orbit against
    // the same triangles opaque, both drawn whole (it is below the coarse drawing's size).
    const auto orbitOf = [&](uint8_t alpha) {
        TModel glass = *model;
        TModelPart& part = glass.Parts.at(0);
        const size_t keep = std::min(part.TriangleMaterial.size(), TModelRenderer::SortedTriangles);
        part.Indices.resize(3 * keep);
        part.TriangleMaterial.assign(keep, 0);
        part.Materials.assign(1, TModelMaterial {});
        part.Materials[0].Color[3] = alpha;
        renderer.SetModel(glass, {});
        TCamera view = TCamera::Framing(glass);
        auto t = Clock::now();
        for (int f = 0; f < Frames; ++f) {
            view.Yaw += 3;
            renderer.Draw(view, int(size), int(size), {});
            context.Finish();
        }
        return MsSince(t) / Frames;
    };
    const bool firstCoarse = renderer.HasCoarse();
    const double opaqueMs = orbitOf(255), glassMs = orbitOf(128);

    std::printf("model: %u vertices, %zu triangles, %u x %u pixels\n", vertices, model->Triangles(), size, size);
    std::printf("%-40s %9.1f ms\n", "context and shaders (once)", openMs);
    std::printf("%-40s %9.1f ms\n", "building the model from the document", buildMs);
    std::printf("%-40s %9.1f ms\n", "handing it to OpenGL", uploadMs);
    std::printf("%-40s %9.1f ms   (%s)\n", "drawing the first frame", drawMs, firstCoarse ? "coarse" : "whole");
    std::printf("%-40s %9.1f ms\n", "drawing the whole model once at rest", wholeMs);
    std::printf("%-40s %9.1f ms   (aim <= 300)%s\n", "first frame after selecting", firstMs, firstMs <= 300 ? "" : "  MISSED");
    std::printf("%-40s %9.1f ms = %.1f frames/s   (aim >= 30)%s\n", "orbit, a frame", orbitMs, 1000 / orbitMs,
        1000 / orbitMs >= 30 ? "" : "  MISSED");
    std::printf("%-40s %9.1f ms   (aim <= 100, %s)%s\n", "a click's pick of the triangle under it", pickMs,
        picked ? "a triangle" : "none", pickMs <= 100 ? "" : "  MISSED");
    std::printf("%-40s %9.1f ms, opaque %.1f ms   (%zu triangles sorted farthest first)\n", "orbit of a seen-through material, a frame",
        glassMs, opaqueMs, TModelRenderer::SortedTriangles);
    std::filesystem::remove_all(dir);
    return 0;
}
