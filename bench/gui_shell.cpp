// Whole-window benchmark of the shell's commands on the big generated texture dictionary (600,003
// sections, 200,000 texture natives): the real main window runs offscreen.
//   - Texture list: from the menu command until the window with all 200,000 rows is shown and painted.
//     The generated names come in sorted order, so they are first rewritten in a scrambled order, which
//     makes the sort do real work.
//   - Find next section (F3): steps from the first texture native on, steps up to the last one, and the
//     longest search there is (a type no later section has: the whole tree walked, "not found").
//   - Selecting a 1024 x 1024 DXT1 texture (with its mip chain) until its picture is painted, and until
//     every level is decoded. --pictures-only runs this part alone.
//
//   gui_shell_bench [--textures N] [--pictures-only]
//
// What we aim for: the texture list within 1 s; every Find next step within 50 ms; the picture within 30 ms
// and every level within 100 ms.
#include "BigStreams.h"
#include "AimReport.h"
#include "ProcStatus.h"
#include "StrandelU.h"
#include "StrandelU4.h"
#include "TreeView.h"
#include "ChunkBuilder.h"
#include "FileUtil.h"

#include <QApplication>
#include <QTimer>
#include <QTreeView>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

using namespace strandel;
using namespace strandel::bench;
namespace fs = std::filesystem;

namespace {


int Run(const std::string& path)
{
    TForm1 form(QStringList {});
    form.show();
    QCoreApplication::processEvents();
    TApp& app = form.App();
    if (!app.OpenFile(false, path)) throw std::runtime_error("cannot open " + path);
    QCoreApplication::processEvents();
    form.repaint();
    TSecTree& t = app.Doc.Tree;
    TSecNode* dict = t.Top(0);
    const uint32_t natives = dict->ChildCount() - 2;
    std::printf("%s: %zu sections, %u texture natives\n", path.c_str(), t.Count(), natives);

    // Scrambled names: texture k is called after k times an odd constant.
    for (uint32_t k = 0; k < natives; ++k) {
        TSecRecord& r = dict->Child(1 + k)->FirstChild()->Rec;
        char name[32] = {};
        std::snprintf(name, sizeof name, "tex%08x", k * 2654435761u);
        std::memcpy(r.Data.Writable() + 8, name, 32);
    }

    for (int run = 0; run < 3; ++run) {
        double shown = -1;
        int rows = 0;
        auto t0 = Clock::now();
        QTimer::singleShot(0, &form, [&] {
            auto* list = qobject_cast<TForm4*>(QApplication::activeModalWidget());
            if (!list) return;
            list->repaint();
            shown = MsSince(t0);
            rows = list->Model()->rowCount();
            list->reject();
        });
        form.Action("TextureList1")->trigger();
        if (rows != int(natives)) throw std::runtime_error("the texture list did not show every texture");
        Report("texture list collected, sorted and shown", shown, "ms", 1000);
    }

    auto step = [&] {
        auto t0 = Clock::now();
        form.Action("FindNextSection1")->trigger();
        QCoreApplication::processEvents();
        form.tree->viewport()->repaint();
        return MsSince(t0);
    };
    auto steps = [&](TSecNode* from, int count, const char* what) {
        app.SelectSection(from);
        QCoreApplication::processEvents();
        double worst = 0, sum = 0;
        for (int i = 0; i < count; ++i) {
            double ms = step();
            worst = std::max(worst, ms);
            sum += ms;
        }
        char label[96];
        std::snprintf(label, sizeof label, "find next %s: mean", what);
        Report(label, sum / count, "ms", 50);
        std::snprintf(label, sizeof label, "find next %s: worst", what);
        Report(label, worst, "ms", 50);
    };
    steps(dict->Child(1), 500, "from the first texture native");
    steps(dict->Child(natives - 499), 499, "up to the last texture native");
    if (app.Doc.Tree.Selected() != dict->Child(natives)) throw std::runtime_error("find next missed the last texture");
    // The dictionary's type occurs once: from it the search walks every section and finds none.
    app.SelectSection(dict);
    QCoreApplication::processEvents();
    double worst = 0;
    for (int i = 0; i < 3; ++i) worst = std::max(worst, step());
    Report("find next through the whole tree (not found)", worst, "ms", 50);
    return failures ? 1 : 0;
}

// A dictionary of two 1024 x 1024 DXT1 textures with their full mip chains, then selecting one and the
// other in turn: the time until the picture is painted. Each selection decodes anew (the view keeps only
// the picture it shows); the first one also pays for the first display of a texture in the window.
int ShowBigTexture(const std::string& dir)
{
    auto native = [](const char* name, uint32_t seed) {
        ByteWriter b;
        b.U32(9).U32(0x1102).Fixed(name, 32).Fixed("", 32).U32(0x8200).U32(0x31545844);
        b.U16(1024).U16(1024).U8(16).U8(11).U8(4).U8(0x08);
        for (uint32_t side = 1024; side >= 1; side /= 2) {
            const uint32_t bytes = ((side + 3) / 4) * ((side + 3) / 4) * 8;
            b.U32(bytes);
            for (uint32_t i = 0; i < bytes; ++i) b.U8(uint8_t((seed = seed * 1103515245 + 12345) >> 16));
        }
        return b.Take();
    };
    ChunkBuilder c;
    c.Begin(0x16).Data(0x01, { 2, 0, 2, 0 });
    c.Begin(0x15).Data(0x01, native("big_a", 12345)).Begin(0x03).End().End();
    c.Begin(0x15).Data(0x01, native("big_b", 54321)).Begin(0x03).End().End();
    c.End();
    const std::string path = dir + "/big1024.txd";
    WriteFileSafely(path, c.Get().data(), c.Get().size());

    TForm1 form(QStringList {});
    form.show();
    QCoreApplication::processEvents();
    if (!form.App().OpenFile(false, path)) throw std::runtime_error("cannot open " + path);
    QCoreApplication::processEvents();
    for (int run = 0; run < 6; ++run) {
        form.App().SelectSection(form.App().Doc.Tree.Item(0));
        QCoreApplication::processEvents();
        auto t0 = Clock::now();
        form.App().SelectSection(form.App().Doc.Tree.Item(run % 2 ? 5 : 2));
        // The picture is painted once the view has one: at once when decoded within a frame, else when
        // the worker delivers the level the view needs.
        do QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        while (!form.texView->isVisible() || form.texView->Image().Levels.empty());
        form.texView->repaint();
        Report(run ? "select a 1024 x 1024 DXT1 texture: picture painted" : "the same, the first texture shown in the window",
            MsSince(t0), "ms", 30);
        // Every level, for the level chooser, follows.
        while (form.texView->Decoding()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (form.texView->Image().Levels.size() != 11) throw std::runtime_error("the big texture was not decoded");
        Report("  and every mip level decoded", MsSince(t0), "ms", 100);
    }
    return failures ? 1 : 0;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        uint32_t textures = bench::DefaultTextures;
        bool picturesOnly = false;
        for (int i = 1; i < argc; ++i) {
            std::string a = argv[i];
            if (a == "--textures" && i + 1 < argc) textures = uint32_t(std::strtoul(argv[++i], nullptr, 10));
            else if (a == "--pictures-only") picturesOnly = true;
            else {
                std::fprintf(stderr, "usage: %s [--textures N] [--pictures-only]\n", argv[0]);
                return 2;
            }
        }
        if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        const fs::path dir = bench::PrivateProgramFolder("gui-shell");
        const std::string file = picturesOnly ? "" : bench::WriteBigTxd((dir / "big.txd").string(), textures).Path;
        int qargc = 1;
        char arg0[] = "gui_shell_bench";
        char* qargv[] = { arg0, nullptr };
        QApplication qapp(qargc, qargv);
        SetupApplication();
        int rc = picturesOnly ? 0 : Run(file);
        rc |= ShowBigTexture(dir.string());
        std::error_code ec;
        fs::remove_all(dir, ec);
        return rc;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "gui_shell_bench: %s\n", e.what());
        return 1;
    }
}
