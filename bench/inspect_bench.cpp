// Benchmarks of the section display on a big geometry: the Struct of a generated geometry with one
// million vertices (prelit, textured, normals) shown with SkipCoords off -- every element a row -- and on.
// Reports the time per show, rows per second and the value list's memory per row: 16 bytes of
// bookkeeping (offsets and lengths) plus the row's text ("text_per_row").
#include "App.h"
#include "Inspect.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>

using namespace strandel;

namespace {

class TSilentUi : public TUi {
public:
    void ShowMessage(const std::string&) override { }
    TMsgButton MessageBox(const std::string&, const std::string&, TMsgIcon, unsigned buttons, TMsgButton def) override
    {
        return (buttons & mbNo) ? mbNo : def;
    }
    bool OpenDialog(TFileDialog&) override { return false; }
    bool SaveDialog(TFileDialog&) override { return false; }
    std::string InputBox(const std::string&, const std::string&, const std::string& preset) override { return preset; }
};

constexpr uint32_t Stamp = 0x1803FFFF;
constexpr uint16_t Flags = 0x1E; // positions, textured, prelit, normals

// One document: Geometry { Struct } with V vertices and F faces, built straight into the record.
struct TBigGeometry {
    TSilentUi Ui;
    TApp App { Ui };
    TSecNode* Struct = nullptr;

    TBigGeometry(uint32_t verts, uint32_t faces)
    {
        App.FileVersion = Stamp;
        TSecNode* geo = App.Tree.Add(nullptr);
        geo->Rec.SecType = 0x0F;
        geo->Rec.Version = Stamp;
        geo->Rec.IsContainer = true;
        Struct = App.Tree.Add(geo);
        TSecRecord& r = Struct->Rec;
        const size_t size = 16 + size_t(verts) * (4 + 8 + 12 + 12) + size_t(faces) * 8 + 24;
        r.SecType = 0x01;
        r.Version = Stamp;
        r.Offset = 24;
        r.Size = uint32_t(size);
        r.HasData = true;
        r.Data.AllocateUninitialized(size);
        uint8_t* p = r.Data.Memory();
        auto put = [&p](auto v) {
            std::memcpy(p, &v, sizeof v);
            p += sizeof v;
        };
        put(Flags), put(uint16_t(1)), put(int32_t(faces)), put(int32_t(verts)), put(int32_t(1));
        for (uint32_t i = 0; i < verts; ++i) put(uint32_t(0xFF000000u | (i & 0xFFFFFF)));
        for (uint32_t i = 0; i < verts; ++i) put(float(i % 1024) / 1024.0f), put(float(i % 977) / 977.0f);
        for (uint32_t i = 0; i < faces; ++i)
            put(uint16_t(i % 65536)), put(uint16_t((i + 1) % 65536)), put(uint16_t(i % 7)),
                put(uint16_t((i + 2) % 65536));
        put(1.5f), put(-2.25f), put(30.0f), put(812.75f), put(int32_t(1)), put(int32_t(1));
        for (uint32_t i = 0; i < verts; ++i)
            put(float(i) * 0.01f), put(-float(i) * 0.003f), put(float(i % 5000) * 0.5f);
        for (uint32_t i = 0; i < verts; ++i) put(0.267f), put(0.534f), put(0.802f);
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
    TSilentUi ui;
    TApp app(ui);
    app.FileVersion = Stamp;
    app.Options.MaxSecLength = 10240;
    TSecNode* n = app.Tree.Add(nullptr);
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

} // namespace

BENCHMARK_MAIN();
