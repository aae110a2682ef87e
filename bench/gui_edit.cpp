// Whole-window benchmark of editing the big generated texture dictionary (600,003 sections): the real main
// window runs offscreen, and every figure includes the events the command leaves behind and a repaint of
// the tree. We time
//   - Delete of one texture native, Add of a section, Change of a type, and a drag-move of one texture
//     native to the end (dropped below the last row), each with its undo and its redo;
//   - an edit of one decoded value of a texture native (as the value editor writes it), with undo and redo;
//   - Copy of the whole dictionary section, with the memory it took against the bytes it copied;
//   - Export of the whole dictionary's body: built in memory, and written to a file;
//   - 100 deletes of single leaves, with the memory the undo history holds and the peak over the document.
//
//   gui_edit_bench [--textures N] [--file PATH]
//
// With GUI_EDIT_SPLIT=1 in the environment each figure is split into the command, the events it left and
// the paint, and the view's own costs are shown first: a full layout of the expanded tree, and one removal
// of a row as the model announces it.
//
// What we aim for: each edit (delete, add, change of type, drag, value edit), with its undo and its redo,
// within 30 ms in the fully expanded tree; Copy within 1.5 s and under 3x the copied bytes of extra memory; Export at 1 GB/s or more; 100 deletes within 10 MB of the document's own memory.
#include "BigStreams.h"
#include "ProcStatus.h"
#include "Edit.h"
#include "StrandelU.h"
#include "TreeView.h"
#include "Values.h"

#include <QAbstractItemView>
#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <unistd.h>

using namespace strandel;
namespace fs = std::filesystem;
using namespace strandel::bench;

namespace {

double Mb(uint64_t kb) { return double(kb) / 1024.0; }

int failures = 0;
void Report(const char* what, double value, const char* unit, double aim, bool atMost = true)
{
    const bool ok = atMost ? value <= aim : value >= aim;
    if (!ok) ++failures;
    std::printf("%-44s %10.2f %-5s (aim %s %.0f)%s\n", what, value, unit, atMost ? "<=" : ">=", aim, ok ? "" : "  MISSED");
}

template <class F> double Timed(QAbstractItemView* tree, F&& action)
{
    auto t0 = Clock::now();
    action();
    const double a = MsSince(t0);
    QCoreApplication::processEvents();
    const double b = MsSince(t0);
    tree->viewport()->repaint();
    if (std::getenv("GUI_EDIT_SPLIT")) std::printf("    [command %.1f, events %.1f, paint %.1f]\n", a, b - a, MsSince(t0) - b);
    return MsSince(t0);
}

int Run(const std::string& path)
{
    TForm1 form(QStringList {});
    form.show();
    QCoreApplication::processEvents();
    TApp& app = form.App();
    // The chooser answers at once: the figures are the commands', not a dialog's.
    form.QtUi().SetChooser([](const std::string&, uint32_t& type) {
        type = 0x03;
        return true;
    });
    if (!app.OpenFile(false, path)) throw std::runtime_error("cannot open " + path);
    QCoreApplication::processEvents();
    form.repaint();
    auto* tree = form.tree;
    TSecTree& t = app.Doc.Tree;
    TSecNode* dict = t.Top(0);
    const uint32_t natives = dict->ChildCount() - 2;
    std::printf("%s: %zu sections, %u texture natives\n", path.c_str(), t.Count(), natives);
    auto trigger = [&](const char* action) { form.Action(action)->trigger(); };
    auto step = [&](const char* name, auto&& action, double aim = 30) {
        char label[64];
        Report(name, Timed(tree, action), "ms", aim);
        std::snprintf(label, sizeof label, "  undo %s", name);
        Report(label, Timed(tree, [&] { trigger("Undo1"); }), "ms", aim);
        std::snprintf(label, sizeof label, "  redo %s", name);
        Report(label, Timed(tree, [&] { trigger("Redo1"); }), "ms", aim);
    };
    // Midway in the dictionary, scrolled into view as a user would have it.
    auto selectNative = [&](uint32_t k) {
        TSecNode* n = dict->Child(1 + k);
        app.SelectSection(n);
        tree->scrollTo(form.Model().IndexOf(n));
        QCoreApplication::processEvents();
        return n;
    };
    if (std::getenv("GUI_EDIT_SPLIT")) {
        auto* v = static_cast<TTreeView*>(tree);
        for (int i = 0; i < 3; ++i) std::printf("full layout: %.1f ms\n", Timed(tree, [&] { v->doItemsLayout(); }));
        TSecNode* n = dict->Child(natives / 2);
        for (int i = 0; i < 3; ++i) {
            auto t0 = Clock::now();
            TSecNode* loose = t.NewLoose();
            t.Delete(n); // the model's and the view's removal alone
            std::printf("tree delete: %.1f ms", MsSince(t0));
            t0 = Clock::now();
            QCoreApplication::processEvents();
            std::printf(", then events %.1f ms\n", MsSince(t0));
            t.FreeLoose(loose);
            n = dict->Child(natives / 2);
        }
    }
    selectNative(natives / 2);
    step("delete one texture native", [&] { trigger("DeleteSection1"); });
    selectNative(natives / 3);
    step("add a section to a texture native", [&] { trigger("AddSection1"); });
    selectNative(natives / 4);
    step("change a type", [&] { trigger("ChangeSection1"); });
    selectNative(natives / 5);
    auto* view = static_cast<TTreeView*>(tree);
    step("drag a texture native to the end", [&] { view->DragDrop(TDropArea::AfterAll, nullptr); });

    // A decoded value of a texture native's header: the first row that may be edited, set to another value
    // of its kind, as the value editor's Enter does.
    TSecNode* header = selectNative(natives / 6)->Child(0);
    app.SelectSection(header);
    QCoreApplication::processEvents();
    const TValueList& rows = app.Display.vlData;
    size_t row = 0;
    while (row < rows.size() && !rows.Field(row).Editable()) ++row;
    if (row == rows.size()) throw std::runtime_error("no value of a texture native can be edited");
    std::printf("editing '%s' = %s (%s)\n", std::string(rows.Key(row)).c_str(), std::string(rows.Value(row)).c_str(),
        std::string(FieldTypeName(rows.Field(row).Type)).c_str());
    // A text for it that writes other bytes than it holds, so that the edit is a step.
    std::string text;
    for (const char* candidate : { "1", "2", "edited", "named", "1; 2; 3; 4", "5; 6; 7; 8" }) {
        const TRowField field = rows.Field(row);
        std::vector<uint8_t> bytes;
        std::string error;
        if (EncodeValue(field, candidate, bytes, error)
            && std::memcmp(bytes.data(), header->Rec.Data.Memory() + field.Offset, bytes.size()) != 0) {
            text = candidate;
            break;
        }
    }
    step("edit a value of a texture native", [&] {
        std::string error;
        if (!SetValue(app, header, rows, row, text, error)) throw std::runtime_error(error);
    });

    // Copy of the whole dictionary.
    const uint64_t copiedBytes = app.Doc.WriteBody(dict).Size() + HeaderSize;
    app.SelectSection(dict);
    QCoreApplication::processEvents();
    const uint64_t rssBefore = StatusKb("VmRSS");
    ResetPeak();
    Report("copy the whole dictionary", Timed(tree, [&] { trigger("CopySection1"); }), "ms", 1500);
    const double extra = Mb(StatusKb("VmHWM") - rssBefore);
    std::printf("%-44s %10.2f MiB for %.2f MiB copied (%.2f MiB kept after)\n", "  memory the copy took (peak)", extra,
        double(copiedBytes) / 1048576.0, Mb(StatusKb("VmRSS") - rssBefore));
    Report("  extra memory per copied byte", extra / (double(copiedBytes) / 1048576.0), "x", 3);
    Report("  undo the copy", Timed(tree, [&] { trigger("Undo1"); }), "ms", 1500);

    // Export of the dictionary's body.
    for (int i = 0; i < 2; ++i) (void)WriteSectionBody(app, dict); // warm
    auto t0 = Clock::now();
    TMemoryStream body = WriteSectionBody(app, dict);
    const double buildMs = MsSince(t0);
    Report("export body built in memory", double(body.Size()) / 1e6 / buildMs, "GB/s", 1, false);
    // To a file: the command as a whole (body, safe write with its sync). In memory-backed /dev/shm that is
    // the program's own speed; on the disk of /tmp the disk's.
    for (const fs::path& folder : { fs::path("/dev/shm"), fs::path(path).parent_path() }) {
        if (!fs::is_directory(folder)) continue;
        const std::string out = (folder / ("strandel-export-" + std::to_string(::getpid()) + ".bin")).string();
        // Best of three: the first write into a fresh file system area waits for the kernel to hand out
        // its pages, which on this machine costs more than the export.
        double exportMs = 1e9;
        for (int i = 0; i < 3; ++i) {
            t0 = Clock::now();
            if (!ExportSection(app, dict, out)) throw std::runtime_error("nothing exported");
            exportMs = std::min(exportMs, MsSince(t0));
        }
        fs::remove(out);
        std::string what = "export body to a file in " + folder.string();
        if (folder == "/dev/shm") Report(what.c_str(), double(body.Size()) / 1e6 / exportMs, "GB/s", 1, false);
        else std::printf("%-44s %10.2f GB/s (%.1f ms, the disk's sync included)\n", what.c_str(), double(body.Size()) / 1e6 / exportMs, exportMs);
    }
    body.Clear();

    // 100 deletes of single leaves (each texture's struct), with their history.
    app.Doc.History.Clear();
    QCoreApplication::processEvents();
    const uint64_t docRss = StatusKb("VmRSS");
    ResetPeak();
    t0 = Clock::now();
    for (uint32_t i = 0; i < 100; ++i) {
        TSecNode* native = dict->Child(1 + i * (natives / 100));
        app.SelectSection(native->Child(0));
        trigger("DeleteSection1");
    }
    QCoreApplication::processEvents();
    std::printf("%-44s %10.2f ms\n", "100 single-leaf deletes", MsSince(t0));
    std::printf("%-44s %10.2f KiB\n", "  undo history", double(app.Doc.History.Bytes()) / 1024.0);
    Report("  peak memory above the document's", Mb(StatusKb("VmHWM") - docRss), "MiB", 10);
    return failures ? 1 : 0;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        uint32_t textures = bench::DefaultTextures;
        std::string file;
        for (int i = 1; i < argc; ++i) {
            std::string a = argv[i];
            if (a == "--textures" && i + 1 < argc) textures = uint32_t(std::strtoul(argv[++i], nullptr, 10));
            else if (a == "--file" && i + 1 < argc) file = argv[++i];
            else {
                std::fprintf(stderr, "usage: %s [--textures N] [--file PATH]\n", argv[0]);
                return 2;
            }
        }
        if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        const fs::path dir = bench::PrivateProgramFolder("gui-edit");
        if (file.empty()) file = bench::WriteBigTxd((dir / "big.txd").string(), textures).Path;
        int qargc = 1;
        char arg0[] = "gui_edit_bench";
        char* qargv[] = { arg0, nullptr };
        QApplication qapp(qargc, qargv);
        SetupApplication();
        int rc = Run(file);
        std::error_code ec;
        fs::remove_all(dir, ec);
        return rc;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "gui_edit_bench: %s\n", e.what());
        return 1;
    }
}
