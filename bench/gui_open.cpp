// Whole-window benchmark of the editor on the big generated texture dictionary (600,003 sections, about
// 27 MB): the real main window runs offscreen and we time
//   - opening the file until the fully expanded tree has been painted, and the peak memory of the process
//     (VmHWM) against the file size; then opening it again over itself (Reopen);
//   - scrolling to the bottom, the middle and the top with the scroll bar, and to a node;
//   - resizing the window with the whole tree open (within a frame: 17 ms), and the start-up of an empty
//     window with and without a remembered place, size and panes;
//   - collapsing and expanding the dictionary's root (200,000 children, each with two of its own) the
//     ways a user does: double click, Left/Right and * keys, the Collapse/Expand Children commands; the
//     root alone over its collapsed children (a branch of 200,000 rows); the expand button of a small
//     branch midway; the view's collapseAll, expandRecursively and expandAll.
// Every figure includes the events the action leaves behind and a repaint of the tree.
//
//   gui_open_bench [--runs N] [--textures N] [--file PATH]
//
// Every run is a process of its own (the program starts itself with --child), so each peak memory figure
// is that of one fresh window opening one file. The input is generated once into a fresh folder under /tmp
// (removed at the end) unless --file names an existing one. The catalogue (RW_Secs.ini) is copied from
// beside the executable into a private settings folder, so no settings of a real user are read or written.
//
// What we aim for: the open within 2 s on a 2-core machine with a peak under 3 x file size + 150 MiB;
// expanding, collapsing and scrolling well under 100 ms each, a branch of 200,000 rows in or out within 50 ms. The view's own expandRecursively (which
// records every leaf as expanded; the window never calls it) and what follows it are shown without an aim.
#include "BigStreams.h"
#include "ProcStatus.h"
#include "StrandelU.h"
#include "TreeView.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

using namespace strandel;
namespace fs = std::filesystem;
using namespace strandel::bench;

namespace {

std::string SelfExe()
{
    std::error_code ec;
    fs::path p = fs::read_symlink("/proc/self/exe", ec);
    if (ec) throw std::runtime_error("cannot find the program's own path");
    return p.string();
}

// ---------------------------------------------------------------- one run (child process)

// Name, value pairs in the order measured; printed as "name value" lines for the parent.
struct TFigures {
    std::vector<std::pair<std::string, double>> items;
    void Add(const std::string& name, double v) { items.emplace_back(name, v); }
};

void Settle()
{
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

// Runs an action on the window, lets pending events (delayed layouts, update requests) through and paints
// the tree synchronously; milliseconds for all of it.
template <class F> double Timed(QAbstractItemView* tree, F&& action)
{
    auto t0 = Clock::now();
    action();
    QCoreApplication::processEvents();
    tree->viewport()->repaint();
    return MsSince(t0);
}

// No dialog may open during a run: one that does is reported with its text, closed, and fails the run.
void WatchForDialogs()
{
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, [] {
        QWidget* w = QApplication::activeModalWidget();
        if (!w) return;
        auto* box = qobject_cast<QMessageBox*>(w);
        std::fprintf(stderr, "gui_open_bench: a dialog opened: %s\n", box ? qPrintable(box->text()) : qPrintable(w->windowTitle()));
        if (auto* d = qobject_cast<QDialog*>(w)) d->reject();
        std::_Exit(3);
    });
    timer->start(200);
}

int Child(const std::string& path)
{
    if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    int argc = 1;
    char arg0[] = "gui_open_bench";
    char* argv[] = { arg0, nullptr };
    QApplication qapp(argc, argv);
    SetupApplication();
    WatchForDialogs();

    TFigures out;
    const double fileMb = double(fs::file_size(path)) / 1048576.0;

    TForm1 form(QStringList {});
    form.show();
    Settle();
    auto* tree = form.tree;
    const uint64_t hwmBefore = StatusKb("VmHWM");

    // Opening: the load with its model reset, expand-all and scroll to the first node, then the posted
    // events and a paint of the whole window.
    auto t0 = Clock::now();
    if (!form.App().OpenFile(false, path)) throw std::runtime_error("the window did not open " + path);
    const double tOpenCall = MsSince(t0);
    QCoreApplication::processEvents();
    const double tEvents = MsSince(t0);
    form.repaint();
    const double tShown = MsSince(t0);
    const uint64_t hwmOpen = StatusKb("VmHWM");
    const uint64_t rssOpen = StatusKb("VmRSS");

    TSecTreeModel& model = form.Model();
    auto checkOpened = [&](const char* what) {
        const QModelIndex r = model.index(0, 0);
        const int k = model.rowCount(r);
        if (form.App().Doc.Tree.Count() < 3 || !tree->isExpanded(r) || !tree->isExpanded(model.index(k / 2, 0, r)))
            throw std::runtime_error(std::string("the tree is not fully expanded after ") + what);
    };
    checkOpened("opening");

    out.Add("sections", double(form.App().Doc.Tree.Count()));
    out.Add("file_mb", fileMb);
    out.Add("open_call_ms", tOpenCall);
    out.Add("open_events_ms", tEvents);
    out.Add("open_shown_ms", tShown);
    out.Add("hwm_before_mb", double(hwmBefore) / 1024.0);
    out.Add("hwm_open_mb", double(hwmOpen) / 1024.0);
    out.Add("rss_open_mb", double(rssOpen) / 1024.0);
    out.Add("peak_per_file", double(hwmOpen) / 1024.0 / fileMb);
    out.Add("budget_mb", 3 * fileMb + 150);

    // Opening the same file again over the loaded one (Reopen), with the peak counted afresh.
    ResetPeak();
    t0 = Clock::now();
    form.App().Reopen1Click();
    QCoreApplication::processEvents();
    form.repaint();
    out.Add("reopen_shown_ms", MsSince(t0));
    out.Add("hwm_reopen_mb", double(StatusKb("VmHWM")) / 1024.0);
    checkOpened("reopening");
    const QModelIndex root = model.index(0, 0);
    const int kids = model.rowCount(root);

    // Scrolling with the scroll bar, as a drag of its thumb does.
    QScrollBar* vsb = tree->verticalScrollBar();
    out.Add("scroll_bottom_ms", Timed(tree, [&] { vsb->setValue(vsb->maximum()); }));
    out.Add("scroll_middle_ms", Timed(tree, [&] { vsb->setValue(vsb->maximum() / 2); }));
    out.Add("scroll_top_ms", Timed(tree, [&] { vsb->setValue(0); }));
    // Scrolling to a node, as finding a section does.
    const QModelIndex lastNative = model.index(kids - 2, 0, root);
    const QModelIndex deepest = model.index(model.rowCount(lastNative) - 1, 0, lastNative);
    out.Add("scrollto_last_ms", Timed(tree, [&] { tree->scrollTo(deepest); }));
    out.Add("scrollto_first_ms", Timed(tree, [&] { tree->scrollTo(root); }));

    // A whole branch: the root with its 200,000 children, each with children of its own. The view keeps
    // the state of the nodes below a collapsed one: collapsing the root and expanding it again shows the
    // whole tree again.
    TSecNode* rootNode = model.NodeOf(root);
    const QModelIndex midNative = model.index(kids / 2, 0, root);
    auto expect = [&](bool midExpanded, const char* what) {
        if (tree->isExpanded(midNative) != midExpanded) throw std::runtime_error(std::string("unexpected state after ") + what);
    };
    // The user's ways with the root (a top-level node shows no expand button): a double click on its
    // caption, and the Left and Right keys.
    vsb->setValue(0);
    const QPoint onRoot = tree->visualRect(root).center();
    // As the window system delivers it: press, release, double click, release.
    auto doubleClick = [&] {
        QWidget* vp = tree->viewport();
        QTest::mousePress(vp, Qt::LeftButton, {}, onRoot);
        QTest::mouseRelease(vp, Qt::LeftButton, {}, onRoot);
        QTest::mouseDClick(vp, Qt::LeftButton, {}, onRoot);
        QTest::mouseRelease(vp, Qt::LeftButton, {}, onRoot);
    };
    out.Add("dblclick_collapse_root_ms", Timed(tree, doubleClick));
    if (tree->isExpanded(root)) throw std::runtime_error("a double click did not collapse the root");
    out.Add("dblclick_expand_root_ms", Timed(tree, doubleClick));
    expect(true, "a double click on the root");
    tree->setFocus();
    tree->setCurrentIndex(root);
    out.Add("key_left_root_ms", Timed(tree, [&] { QTest::keyClick(tree, Qt::Key_Left); }));
    if (tree->isExpanded(root)) throw std::runtime_error("the Left key did not collapse the root");
    out.Add("key_right_root_ms", Timed(tree, [&] { QTest::keyClick(tree, Qt::Key_Right); }));
    expect(true, "the Right key on the root");
    out.Add("key_left_root2_ms", Timed(tree, [&] { QTest::keyClick(tree, Qt::Key_Left); }));
    out.Add("key_star_root_ms", Timed(tree, [&] { QTest::keyClick(tree, Qt::Key_Asterisk); }));
    expect(true, "the * key on the root");
    // The expand button of a small branch in the middle of the fully expanded tree: the view's own way.
    tree->scrollTo(midNative, QAbstractItemView::PositionAtCenter);
    QCoreApplication::processEvents();
    const QRect mid = tree->visualRect(midNative);
    const QPoint onButton(mid.left() - tree->indentation() / 2, mid.center().y());
    out.Add("button_collapse_ms", Timed(tree, [&] { QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, onButton); }));
    expect(false, "a click on the expand button");
    out.Add("button_expand_ms", Timed(tree, [&] { QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, onButton); }));
    expect(true, "a second click on the expand button");
    // The window's commands (Collapse/Expand Children of the popup menu): every node of the branch.
    out.Add("cmd_collapse_branch_ms", Timed(tree, [&] { form.App().Doc.Tree.Expand(rootNode, false, true); }));
    expect(false, "collapsing the branch");
    out.Add("cmd_expand_branch_ms", Timed(tree, [&] { form.App().Doc.Tree.Expand(rootNode, true, true); }));
    expect(true, "expanding the branch");
    // The root alone over its 200,000 collapsed children: a branch of 200,000 rows in and out.
    form.App().Doc.Tree.Expand(rootNode, false, true);
    Settle();
    out.Add("expand_200k_rows_ms", Timed(tree, [&] { form.App().Doc.Tree.Expand(rootNode, true, false); }));
    if (!tree->isExpanded(root) || tree->isExpanded(midNative)) throw std::runtime_error("unexpected state after expanding the root alone");
    out.Add("collapse_200k_rows_ms", Timed(tree, [&] { form.App().Doc.Tree.Expand(rootNode, false, false); }));
    if (tree->isExpanded(root)) throw std::runtime_error("unexpected state after collapsing the root alone");
    form.App().Doc.Tree.Expand(rootNode, true, true);
    Settle();
    expect(true, "expanding the branch again");
    // The view's own recursive expansion from a collapsed tree (it records leaves too), and the whole tree.
    out.Add("collapse_all_ms", Timed(tree, [&] { tree->collapseAll(); }));
    expect(false, "collapse-all");
    out.Add("view_expand_root_rec_ms", Timed(tree, [&] { tree->expandRecursively(root); }));
    expect(true, "expandRecursively");
    out.Add("collapse_all2_ms", Timed(tree, [&] { tree->collapseAll(); }));
    out.Add("expand_all_ms", Timed(tree, [&] { tree->expandAll(); }));
    expect(true, "expand-all");
    out.Add("scroll_bottom2_ms", Timed(tree, [&] { vsb->setValue(vsb->maximum()); }));
    out.Add("hwm_steps_mb", double(StatusKb("VmHWM")) / 1024.0);

    // Selecting a node far down (the inspection area follows it).
    const QModelIndex farNode = model.index(kids - 2, 0, root);
    out.Add("select_far_ms", Timed(tree, [&] { tree->setCurrentIndex(farNode); }));

    // Resizing the window with the whole tree open: the splitters share the new room, the panes lay out
    // and the whole window paints.
    auto resized = [&](QSize size) {
        return Timed(tree, [&] {
            form.resize(size);
            QCoreApplication::processEvents();
            form.repaint();
        });
    };
    out.Add("resize_big_ms", resized(QSize(1600, 1000)));
    out.Add("resize_medium_ms", resized(QSize(1024, 768)));
    out.Add("resize_small_ms", resized(form.minimumSize()));
    out.Add("resize_big2_ms", resized(QSize(1600, 1000)));
    // What a paint of the whole window alone costs at that size, for comparison.
    out.Add("repaint_big_ms", Timed(tree, [&] { form.repaint(); }));

    // Start-up of an empty window, without and with a remembered place, size and panes (both after the
    // first window, so neither pays for loading fonts and styles).
    const std::string settings = form.App().HomeFolder + "Strandel.ini";
    auto startup = [&] {
        const auto s0 = Clock::now();
        TForm1 w(QStringList {});
        w.show();
        QCoreApplication::processEvents();
        w.repaint();
        return MsSince(s0);
    };
    std::filesystem::remove(settings);
    out.Add("startup_plain_ms", startup());
    std::ofstream(settings) << "[Window]\nLeft=20\nTop=20\nWidth=1200\nHeight=800\nTreeWidth=600\nViewHeight=300\n";
    out.Add("startup_kept_ms", startup());
    std::filesystem::remove(settings);

    for (const auto& [name, v] : out.items) std::printf("%s %.3f\n", name.c_str(), v);
    std::fflush(stdout);
    // Skip the settings save of a real close: the window is simply destroyed.
    return 0;
}

// ---------------------------------------------------------------- the driver

struct TRow {
    const char* key;
    const char* label;
    double aim; // upper bound we aim for, 0 for none
};

const TRow Rows[] = {
    { "sections", "sections", 0 },
    { "file_mb", "file size, MiB", 0 },
    { "open_call_ms", "open: OpenFile returned, ms", 0 },
    { "open_events_ms", "open: events processed, ms", 0 },
    { "open_shown_ms", "open: tree painted, ms", 2000 },
    { "hwm_before_mb", "peak memory before open, MiB", 0 },
    { "hwm_open_mb", "peak memory after open, MiB", -1 },
    { "rss_open_mb", "resident after open, MiB", 0 },
    { "peak_per_file", "peak / file size", 0 },
    { "reopen_shown_ms", "reopen: tree painted, ms", 2000 },
    { "hwm_reopen_mb", "peak memory during reopen, MiB", -1 },
    { "scroll_bottom_ms", "scroll to bottom, ms", 100 },
    { "scroll_middle_ms", "scroll to middle, ms", 100 },
    { "scroll_top_ms", "scroll to top, ms", 100 },
    { "scrollto_last_ms", "scrollTo(last node), ms", 100 },
    { "scrollto_first_ms", "scrollTo(root), ms", 100 },
    { "dblclick_collapse_root_ms", "double click: collapse root, ms", 100 },
    { "dblclick_expand_root_ms", "double click: expand root, ms", 100 },
    { "key_left_root_ms", "Left key: collapse root, ms", 100 },
    { "key_right_root_ms", "Right key: expand root, ms", 100 },
    { "key_left_root2_ms", "Left key: collapse root again, ms", 100 },
    { "key_star_root_ms", "* key: expand root's branch, ms", 100 },
    { "button_collapse_ms", "button: collapse a node midway, ms", 100 },
    { "button_expand_ms", "button: expand a node midway, ms", 100 },
    { "cmd_collapse_branch_ms", "command: collapse branch, ms", 100 },
    { "cmd_expand_branch_ms", "command: expand branch, ms", 100 },
    { "expand_200k_rows_ms", "expand the root alone (200,000 rows), ms", 50 },
    { "collapse_200k_rows_ms", "collapse the root alone (200,000 rows), ms", 50 },
    { "collapse_all_ms", "view: collapseAll, ms", 100 },
    { "view_expand_root_rec_ms", "view: expandRecursively(root), ms", 0 },
    { "collapse_all2_ms", "view: collapseAll after it, ms", 0 },
    { "expand_all_ms", "view: expandAll, ms", 0 },
    { "scroll_bottom2_ms", "scroll to bottom again, ms", 100 },
    { "select_far_ms", "select a node far down, ms", 100 },
    { "resize_big_ms", "resize to 1600 x 1000, ms", 17 },
    { "resize_medium_ms", "resize to 1024 x 768, ms", 17 },
    { "resize_small_ms", "resize to the smallest, ms", 17 },
    { "resize_big2_ms", "resize to 1600 x 1000 again, ms", 17 },
    { "repaint_big_ms", "paint alone at 1600 x 1000, ms", 0 },
    { "startup_plain_ms", "empty window: start-up, ms", 0 },
    { "startup_kept_ms", "empty window with a kept place: start-up, ms", 0 },
    { "hwm_steps_mb", "peak memory after all the steps, MiB", 0 },
};

std::map<std::string, double> RunChild(const std::string& exe, const std::string& file)
{
    std::string cmd = "'" + exe + "' --child '" + file + "'";
    std::FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) throw std::runtime_error("cannot start " + exe);
    std::map<std::string, double> figures;
    char line[256];
    while (std::fgets(line, sizeof line, p)) {
        char name[128];
        double v;
        if (std::sscanf(line, "%127s %lf", name, &v) == 2) figures[name] = v;
        else std::fputs(line, stderr);
    }
    int status = ::pclose(p);
    if (status != 0) throw std::runtime_error("a run failed (status " + std::to_string(status) + ")");
    return figures;
}

int Driver(int runs, uint32_t textures, std::string file)
{
    const fs::path dir = PrivateProgramFolder("guibench");
    struct TCleanup {
        fs::path dir;
        ~TCleanup()
        {
            std::error_code ec;
            fs::remove_all(dir, ec);
        }
    } cleanup { dir };

    const std::string exe = SelfExe();
    if (!std::getenv("XDG_RUNTIME_DIR")) {
        fs::create_directory(dir / "xdg");
        fs::permissions(dir / "xdg", fs::perms::owner_all, fs::perm_options::replace);
        ::setenv("XDG_RUNTIME_DIR", (dir / "xdg").c_str(), 1);
    }

    if (file.empty()) {
        auto t0 = Clock::now();
        bench::TBigFile f = bench::WriteBigTxd((dir / "big.txd").string(), textures);
        std::printf("generated %s: %llu bytes, %llu sections in %.0f ms\n", f.Path.c_str(), (unsigned long long)f.Bytes,
            (unsigned long long)f.Sections, MsSince(t0));
        file = f.Path;
    }

    std::vector<std::map<std::string, double>> results;
    for (int i = 0; i < runs; ++i) {
        results.push_back(RunChild(exe, file));
        std::printf("run %d of %d done\n", i + 1, runs);
        std::fflush(stdout);
    }

    std::printf("\n%-40s", "");
    for (int i = 0; i < runs; ++i) std::printf(" %9s", ("run " + std::to_string(i + 1)).c_str());
    std::printf(" %9s %9s\n", "median", "aim");
    bool missed = false;
    for (const TRow& r : Rows) {
        std::vector<double> v;
        for (auto& m : results) v.push_back(m.count(r.key) ? m[r.key] : 0);
        std::printf("%-40s", r.label);
        for (double x : v) std::printf(" %9.1f", x);
        std::vector<double> s = v;
        std::sort(s.begin(), s.end());
        const double median = s[s.size() / 2];
        double aim = r.aim;
        if (aim < 0) aim = results.front()["budget_mb"];
        if (aim > 0) {
            std::printf(" %9.1f %9.0f%s\n", median, aim, median > aim ? "  MISSED" : "");
            missed |= median > aim;
        } else {
            std::printf(" %9.1f\n", median);
        }
    }
    std::printf("\n%s\n", missed ? "some aims were missed" : "all aims met");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        int runs = 3;
        uint32_t textures = bench::DefaultTextures;
        std::string file;
        for (int i = 1; i < argc; ++i) {
            std::string a = argv[i];
            if (a == "--child" && i + 1 < argc) return Child(argv[i + 1]);
            if (a == "--runs" && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
            else if (a == "--textures" && i + 1 < argc) textures = uint32_t(std::strtoul(argv[++i], nullptr, 10));
            else if (a == "--file" && i + 1 < argc) file = argv[++i];
            else {
                std::fprintf(stderr, "usage: %s [--runs N] [--textures N] [--file PATH]\n", argv[0]);
                return 2;
            }
        }
        return Driver(runs, textures, file);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "gui_open_bench: %s\n", e.what());
        return 1;
    }
}
