// Benchmarks of the document core on big generated files: load, size recalculation, writing the stream,
// saving and the tree text. Each reports the file's bytes per second and the time per section
// ("per_section"); the load also reports the heap it keeps per byte of file ("heap_per_byte").
//
// The inputs are generated once per process into a fresh folder under /tmp, removed at exit; set
// STRANDEL_BENCH_DIR to generate them into (and keep them in) a folder of your own.
#include "Diff.h"
#include "App.h"
#include "BigDocuments.h"
#include "BigStreams.h"
#include "Edit.h"
#include "TextExport.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <malloc.h>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>
#include "TextureList.h"

using namespace strandel;
using namespace strandel::bench;

namespace {

enum class Kind { Txd, Dff };

class TInputs {
public:
    static const TInputs& Get()
    {
        static TInputs inputs;
        return inputs;
    }
    const TBigFile& File(Kind k) const { return k == Kind::Txd ? txd_ : dff_; }
    std::string Path(const char* name) const { return dir_ + "/" + name; }

    ~TInputs()
    {
        if (own_) {
            std::error_code ec;
            std::filesystem::remove_all(dir_, ec);
        }
    }

private:
    TInputs()
    {
        if (const char* d = std::getenv("STRANDEL_BENCH_DIR"); d && *d) {
            dir_ = d;
            std::filesystem::create_directories(dir_);
        } else {
            char tmpl[] = "/tmp/strandel-bench-XXXXXX";
            if (!::mkdtemp(tmpl)) throw std::runtime_error("cannot make a folder under /tmp");
            dir_ = tmpl;
            own_ = true;
        }
        txd_ = WriteBigTxd(Path("big.txd"));
        dff_ = WriteBigDff(Path("big.dff"));
    }

    std::string dir_;
    bool own_ = false;
    TBigFile txd_, dff_;
};

// An application object with the catalogue beside the executable, optionally with a file loaded.
struct TDoc {
    TBenchUi ui;
    TApp app { ui };

    TDoc() { app.LoadSectionTypes(); }
    explicit TDoc(const TBigFile& f)
        : TDoc()
    {
        app.OpenFile(false, f.Path);
    }
    bool Matches(const TBigFile& f) const { return app.Doc.Tree.Count() == f.Sections && !app.Doc.ParseError; }
};

size_t HeapInUse()
{
    struct mallinfo2 mi = ::mallinfo2();
    return mi.uordblks + mi.hblkhd;
}

void Report(benchmark::State& state, const TBigFile& f)
{
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.Bytes));
    state.counters["sections"] = double(f.Sections);
    state.counters["per_section"]
        = benchmark::Counter(double(f.Sections), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Loads the file into a fresh application object; making and freeing the object is not timed. Small blocks
// freed by the previous iteration are mostly reused, so fewer pages are faulted in than in a new process;
// a body as big as the model's 40 MB is mapped afresh every time all the same.
void BM_Load(benchmark::State& state, Kind kind)
{
    const TBigFile& f = TInputs::Get().File(kind);
    double heap = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto doc = std::make_unique<TDoc>();
        size_t before = HeapInUse();
        state.ResumeTiming();
        doc->app.OpenFile(false, f.Path);
        state.PauseTiming();
        heap = double(HeapInUse() - before);
        if (!doc->Matches(f)) state.SkipWithError("the loaded tree does not match the generated file");
        doc.reset();
        state.ResumeTiming();
    }
    Report(state, f);
    state.counters["heap_per_byte"] = heap / double(f.Bytes);
}

// The same with the freed memory handed back to the system before each load, so that every page the
// tree takes is faulted in afresh, as in a new process (the command-line tool's case).
void BM_LoadCold(benchmark::State& state, Kind kind)
{
    const TBigFile& f = TInputs::Get().File(kind);
    for (auto _ : state) {
        state.PauseTiming();
        auto doc = std::make_unique<TDoc>();
        ::malloc_trim(0);
        state.ResumeTiming();
        doc->app.OpenFile(false, f.Path);
        state.PauseTiming();
        if (!doc->Matches(f)) state.SkipWithError("the loaded tree does not match the generated file");
        doc.reset();
        state.ResumeTiming();
    }
    Report(state, f);
}

// Many small real files in one process, as a batch or a check over a folder opens them: every file of
// the corpus below 1 MiB opened in turn by one application (BM_LoadSmallFiles), against reading the same
// files into a buffer as `cat` does (BM_ReadSmallFiles): what we aim for is within 1.2 x of it.
std::vector<std::string> SmallCorpusFiles()
{
    std::vector<std::string> files;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(STRANDEL_CORPUS_DIR, ec)) {
        const std::string ext = e.path().extension().string();
        if (e.is_regular_file() && e.file_size() < TFileBytes::MapFrom && ext != ".tsv") files.push_back(e.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

void SmallFilesReport(benchmark::State& state, const std::vector<std::string>& files)
{
    uint64_t bytes = 0;
    for (const std::string& f : files) bytes += std::filesystem::file_size(f);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
    state.counters["files"] = double(files.size());
}

// The document read from each file (the loader and the tree).
void BM_LoadSmallFiles(benchmark::State& state)
{
    const std::vector<std::string> files = SmallCorpusFiles();
    if (files.empty()) return state.SkipWithError("no corpus files");
    TDoc doc;
    for (auto _ : state)
        for (const std::string& f : files) {
            TFileReadStream stream(f);
            doc.app.Doc.Load(stream, doc.app.LoadOptions());
        }
    SmallFilesReport(state, files);
}
BENCHMARK(BM_LoadSmallFiles)->UseRealTime()->Unit(benchmark::kMillisecond);

// The same through the window's Open (the file's stored name, the recent files, the labels, the load's
// report).
void BM_OpenSmallFiles(benchmark::State& state)
{
    const std::vector<std::string> files = SmallCorpusFiles();
    if (files.empty()) return state.SkipWithError("no corpus files");
    TDoc doc;
    doc.app.ShowLoadProblems = false;
    for (auto _ : state)
        for (const std::string& f : files) doc.app.OpenFile(false, f);
    SmallFilesReport(state, files);
}
BENCHMARK(BM_OpenSmallFiles)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_ReadSmallFiles(benchmark::State& state)
{
    const std::vector<std::string> files = SmallCorpusFiles();
    if (files.empty()) return state.SkipWithError("no corpus files");
    std::vector<char> buf(1 << 17);
    for (auto _ : state)
        for (const std::string& f : files) {
            const int fd = ::open(f.c_str(), O_RDONLY | O_CLOEXEC);
            while (::read(fd, buf.data(), buf.size()) > 0) { }
            ::close(fd);
        }
    SmallFilesReport(state, files);
}
BENCHMARK(BM_ReadSmallFiles)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_RecalcSizes(benchmark::State& state, Kind kind)
{
    const TBigFile& f = TInputs::Get().File(kind);
    TDoc doc(f);
    if (!doc.Matches(f)) state.SkipWithError("the loaded tree does not match the generated file");
    for (auto _ : state) doc.app.RecalcSizes();
    Report(state, f);
}

// Assembles the whole file in memory (what a save does before it touches the disk).
void BM_WriteStream(benchmark::State& state, Kind kind)
{
    const TBigFile& f = TInputs::Get().File(kind);
    TDoc doc(f);
    if (!doc.Matches(f)) state.SkipWithError("the loaded tree does not match the generated file");
    for (auto _ : state) {
        TMemoryStream out = doc.app.Doc.WriteStream();
        benchmark::DoNotOptimize(out.Memory());
        if (out.Size() != f.Bytes) state.SkipWithError("the written stream has another size");
    }
    Report(state, f);
}

// The assembled stream written with plain stdio and no sync: SaveFile less its safe-write steps.
void BM_WriteStreamToFile(benchmark::State& state, Kind kind)
{
    const TBigFile& f = TInputs::Get().File(kind);
    TDoc doc(f);
    const std::string target = TInputs::Get().Path("out.nosync");
    for (auto _ : state) {
        TMemoryStream out = doc.app.Doc.WriteStream();
        std::FILE* file = std::fopen(target.c_str(), "wb");
        if (!file || std::fwrite(out.Memory(), 1, out.Size(), file) != out.Size()) state.SkipWithError("write failed");
        if (file) std::fclose(file);
    }
    std::remove(target.c_str());
    Report(state, f);
}

// SaveFile as the Save Copy As command runs it: assemble, write to a new file, sync, rename.
void BM_SaveFile(benchmark::State& state, Kind kind)
{
    const TBigFile& f = TInputs::Get().File(kind);
    TDoc doc(f);
    doc.ui.SaveTarget = TInputs::Get().Path("out.save");
    for (auto _ : state) {
        if (!doc.app.SaveFile(true, false)) state.SkipWithError("the save was refused");
    }
    std::remove(doc.ui.SaveTarget.c_str());
    Report(state, f);
}

// The texture list of the big dictionary, its names first scrambled so that the sort has work to do.
void BM_CollectTextures(benchmark::State& state)
{
    const TBigFile& f = TInputs::Get().File(Kind::Txd);
    TDoc doc(f);
    TSecNode* dict = doc.app.Doc.Tree.Top(0);
    for (uint32_t k = 1; k + 1 < dict->ChildCount(); ++k) {
        char name[32] = {};
        std::snprintf(name, sizeof name, "tex%08x", k * 2654435761u);
        std::memcpy(dict->Child(k)->FirstChild()->Rec.Data.Writable() + 8, name, 32);
    }
    TTextureList list;
    for (auto _ : state) {
        CollectTextures(list, doc.app);
        benchmark::DoNotOptimize(list.Textures.data());
    }
    state.counters["textures"] = double(list.Textures.size());
}
BENCHMARK(BM_CollectTextures)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_WriteTreeText(benchmark::State& state, Kind kind)
{
    const TBigFile& f = TInputs::Get().File(kind);
    TDoc doc(f);
    size_t text = 0;
    for (auto _ : state) {
        text = 0;
        doc.app.WriteTreeText([&text](std::string_view chunk) { text += chunk.size(); });
        benchmark::DoNotOptimize(text);
    }
    Report(state, f);
    state.counters["text_bytes"] = double(text);
}

// Save as text of the section tree, as the menu command runs it on the big dictionary: the text written
// to a new file as it is made, synced, and renamed to the name chosen. Its rate is of the text written
// ("text_bytes" a run). replace: the name chosen holds the previous run's file, which the new one replaces
// (the file system frees the old one in the rename); new: a name not taken (the previous file is removed
// untimed).
void BM_SaveTreeAsText(benchmark::State& state, bool replace)
{
    const TBigFile& f = TInputs::Get().File(Kind::Txd);
    TDoc doc(f);
    if (!doc.Matches(f)) state.SkipWithError("the loaded tree does not match the generated file");
    doc.ui.SaveTarget = TInputs::Get().Path("tree.txt");
    for (auto _ : state) {
        if (!replace) {
            state.PauseTiming();
            std::remove(doc.ui.SaveTarget.c_str());
            state.ResumeTiming();
        }
        if (!SaveViewAsText(doc.app, tvSectionTree)) state.SkipWithError("nothing was written");
    }
    const auto text = std::filesystem::file_size(doc.ui.SaveTarget);
    std::remove(doc.ui.SaveTarget.c_str());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text));
    state.counters["text_bytes"] = double(text);
    state.counters["sections"] = double(f.Sections);
}
BENCHMARK_CAPTURE(BM_SaveTreeAsText, new, false)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SaveTreeAsText, replace, true)->UseRealTime()->Unit(benchmark::kMillisecond);

// A catalogue of state.range(0) keys (a user's RW_Secs.ini can be big); it loads in O(n log n).
void BM_LoadCatalogue(benchmark::State& state)
{
    const std::string path = TInputs::Get().Path("catalogue.ini");
    {
        std::FILE* file = std::fopen(path.c_str(), "wb");
        if (!file) {
            state.SkipWithError("cannot write the catalogue");
            return;
        }
        std::fputs("[SectionTypes]\n", file);
        for (int64_t i = 0; i < state.range(0); ++i) std::fprintf(file, "%llX=Section type %lld\n", (long long)(state.range(0) - i), (long long)i);
        std::fclose(file);
    }
    for (auto _ : state) {
        TSecCatalogue cat;
        cat.LoadSectionTypes(path);
        if (cat.SecTypes.size() != size_t(state.range(0))) state.SkipWithError("keys missing");
    }
    std::remove(path.c_str());
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_LoadCatalogue)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond);

// The editing commands on the big dictionary without a window: the command path's own share of an edit
// (change, undo history, recalculation), each followed by its undo and redo.
enum class EditOp { Delete, Add, Change, Move };
void BM_EditUndoRedo(benchmark::State& state, EditOp op)
{
    const TBigFile& f = TInputs::Get().File(Kind::Txd);
    struct TChooserUi : TBenchUi {
        bool ChooseSecType(const std::string&, uint32_t& type) override
        {
            type = 3;
            return true;
        }
    } ui;
    TApp app(ui);
    app.LoadSectionTypes();
    app.OpenFile(false, f.Path);
    TSecNode* dict = app.Doc.Tree.Top(0);
    const uint32_t natives = dict->ChildCount() - 2;
    for (auto _ : state) {
        app.SelectSection(dict->Child(natives / 2));
        switch (op) {
        case EditOp::Delete: DeleteSection1Click(app); break;
        case EditOp::Add: AddSection1Click(app); break;
        case EditOp::Change: ChangeSection1Click(app); break;
        case EditOp::Move: treeDragDrop(app, TDropArea::AfterAll, nullptr); break;
        }
        Undo(app);
        Redo(app);
        Undo(app);
    }
    state.counters["history_bytes"] = double(app.Doc.History.Bytes());
}
BENCHMARK_CAPTURE(BM_EditUndoRedo, delete, EditOp::Delete)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_EditUndoRedo, add, EditOp::Add)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_EditUndoRedo, change, EditOp::Change)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_EditUndoRedo, move, EditOp::Move)->UseRealTime()->Unit(benchmark::kMillisecond);

// Copy of the whole dictionary section (600,003 sections) and its undo.
void BM_CopyDictionary(benchmark::State& state)
{
    const TBigFile& f = TInputs::Get().File(Kind::Txd);
    TDoc doc(f);
    for (auto _ : state) {
        doc.app.SelectSection(doc.app.Doc.Tree.Top(0));
        CopySection1Click(doc.app);
        state.PauseTiming();
        Undo(doc.app);
        doc.app.Doc.History.Clear();
        state.ResumeTiming();
    }
    Report(state, f);
}
BENCHMARK(BM_CopyDictionary)->UseRealTime()->Unit(benchmark::kMillisecond);

// Export's body of the whole dictionary, built in memory.
void BM_ExportBody(benchmark::State& state)
{
    const TBigFile& f = TInputs::Get().File(Kind::Txd);
    TDoc doc(f);
    for (auto _ : state) {
        TMemoryStream body = WriteSectionBody(doc.app, doc.app.Doc.Tree.Top(0));
        benchmark::DoNotOptimize(body.Memory());
    }
    Report(state, f);
}
BENCHMARK(BM_ExportBody)->UseRealTime()->Unit(benchmark::kMillisecond);

// diff of the dictionary against a copy of it in which 1,000 textures (spread over it) have another pixel
// word in their header Struct. What we aim for: under 2 s, both documents loaded beforehand.
void BM_DiffDictionary(benchmark::State& state)
{
    const TBigFile& f = TInputs::Get().File(Kind::Txd);
    TDoc a(f), b(f);
    TSecNode* dict = b.app.Doc.Tree.Top(0);
    const uint32_t natives = dict->ChildCount() - 2;
    for (uint32_t k = 0; k < 1000; ++k) {
        TSecRecord& rec = dict->Child(1 + k * (natives / 1000))->Child(0)->Rec;
        rec.Data.Writable()[rec.Data.Size() - 1] ^= 0x5A;
    }
    size_t found = 0;
    for (auto _ : state) found = DiffDocuments(a.app, b.app).size();
    if (found != 1000) state.SkipWithError("the diff did not find the 1,000 changed textures");
    Report(state, f);
}
BENCHMARK(BM_DiffDictionary)->UseRealTime()->Unit(benchmark::kMillisecond);

#define STRANDEL_BENCH(fn)                                                                                             \
    BENCHMARK_CAPTURE(fn, txd, Kind::Txd)->UseRealTime()->Unit(benchmark::kMillisecond);                               \
    BENCHMARK_CAPTURE(fn, dff, Kind::Dff)->UseRealTime()->Unit(benchmark::kMillisecond)

STRANDEL_BENCH(BM_Load);
STRANDEL_BENCH(BM_LoadCold);
STRANDEL_BENCH(BM_RecalcSizes);
STRANDEL_BENCH(BM_WriteStream);
STRANDEL_BENCH(BM_WriteStreamToFile);
STRANDEL_BENCH(BM_SaveFile);
STRANDEL_BENCH(BM_WriteTreeText);

} // namespace

BENCHMARK_MAIN();
