// Benchmarks of the section display on a big geometry: the Struct of a generated geometry with one
// million vertices (prelit, textured, normals) shown with SkipCoords off -- every element a row -- and on.
// Reports the time per show, rows per second and the value list's memory per row: 16 bytes of
// bookkeeping (offsets and lengths) plus the row's text ("text_per_row").
#include "App.h"
#include "BigDocuments.h"
#include "Decode.h"
#include "MemoryStream.h"
#include "ReadStream.h"
#include "Samples.h"
#include "SectionIds.h"
#include "TextureImage.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>

using namespace strandel;

namespace {

constexpr uint32_t Stamp = BigDocumentStamp;

// One document: Geometry { Struct } with V vertices and F faces, built straight into the record.
struct TBigGeometry {
    TBenchUi Ui;
    TApp App { Ui };
    TSecNode* Struct = nullptr;

    TBigGeometry(uint32_t verts, uint32_t faces)
    {
        App.Doc.FileVersion = Stamp;
        Struct = AddBigGeometry(App, verts, faces);
    }
};

void ShowGeometry(benchmark::State& state, bool skipCoords)
{
    const uint32_t verts = uint32_t(state.range(0)), faces = uint32_t(state.range(1));
    auto doc = std::make_unique<TBigGeometry>(verts, faces);
    doc->App.Options.SkipCoords = skipCoords;
    doc->App.Options.EnableHex = false;
    for (auto _ : state) {
        ShowSection(doc->App, doc->Struct);
        benchmark::DoNotOptimize(doc->App.Display.vlData.size());
    }
    const TValueList& rows = doc->App.Display.vlData;
    const double n = double(rows.size());
    state.counters["rows"] = n;
    state.counters["rows_per_s"] = benchmark::Counter(n, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["text_per_row"] = n ? double(rows.TextBytes()) / n : 0;
    state.counters["bytes_per_row"] = n ? 16 + double(rows.TextBytes()) / n : 0;
    state.counters["body_MB"] = double(doc->Struct->Rec.Size) / 1e6;
}

void BM_GeometryListed(benchmark::State& state)
{
    ShowGeometry(state, false);
}
void BM_GeometrySkipped(benchmark::State& state)
{
    ShowGeometry(state, true);
}

// One million vertices with no faces (the 4V rows), with as many faces, and with twice as many (a closed
// mesh's usual ratio).
BENCHMARK(BM_GeometryListed)
    ->Args({ 1000000, 0 })
    ->Args({ 1000000, 1000000 })
    ->Args({ 1000000, 2000000 })
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_GeometrySkipped)->Args({ 1000000, 2000000 })->Unit(benchmark::kMicrosecond);

// A 10 MB data section with the hex view on (limit raised to 10240 KB): the display only points the hex
// view at the body, and the view formats the rows it draws. Measures the show plus formatting one
// screen of rows (40 lines), which is what happens before the first paint.
void BM_ShowTenMegabyteSectionWithHex(benchmark::State& state)
{
    TBenchUi ui;
    TApp app(ui);
    app.Doc.FileVersion = Stamp;
    app.Options.MaxSecLength = 10240;
    TSecNode* n = app.Doc.Tree.Add(nullptr);
    n->Rec.SecType = 0x7777;
    n->Rec.Version = Stamp;
    n->Rec.HasData = true;
    n->Rec.Data.SetSize(10u << 20);
    n->Rec.Size = n->Rec.Data.Size();
    std::string line;
    for (auto _ : state) {
        ShowSection(app, n);
        for (uint32_t l = 0; l < 40; ++l) {
            line.clear();
            FormatHexLine(line, n->Rec.Data.Memory(), n->Rec.Data.Size(), l, app.Display.HexBase);
        }
        benchmark::DoNotOptimize(line);
    }
    state.counters["body_MB"] = double(n->Rec.Size) / 1e6;
}
BENCHMARK(BM_ShowTenMegabyteSectionWithHex)->Unit(benchmark::kMicrosecond);

// A 512 x 512 PS2 texture (PSMT8, swizzled, 8888 palette in CSM1 order) with its 7 levels, decoded as the
// window decodes it: first the one level a 512-pixel view needs, then every level. Aim: within a frame
// (16 ms) for both together.
void BM_Ps2Texture512(benchmark::State& state)
{
    std::vector<uint32_t> palette;
    for (uint32_t i = 0; i < 256; ++i) palette.push_back(i | (255 - i) << 8 | (i * 7 & 0xFF) << 16 | 0xFF000000u);
    const Bytes file = MakePs2Txd({ { "big", 512, 512, 7, 8, false,
        [](uint32_t level, uint32_t x, uint32_t y) { return (x * 3 + y * 5 + level) & 0xFF; }, palette } });
    TBenchUi ui;
    TApp app(ui);
    TMemReadStream stream(file.data(), file.size());
    app.LoadDocument(stream);
    const TSecNode* native = nullptr;
    app.Doc.Tree.ForEach([&](const TSecNode* n) {
        if (n->Rec.SecType == rwTextureNative) native = n;
    });
    const std::vector<uint8_t> bytes = TextureImageBytes(native);
    for (auto _ : state) {
        TTextureImage first = DecodeTextureImage(bytes.data(), bytes.size(), 512);
        TTextureImage all = DecodeTextureImage(bytes.data(), bytes.size());
        if (!first.Ok() || all.Levels.size() != 7) state.SkipWithError("the texture did not decode");
        benchmark::DoNotOptimize(all.Levels.back().Rgba.data());
    }
}
BENCHMARK(BM_Ps2Texture512)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
