// Whole-window benchmark of the problems panel following edits: the real main window runs offscreen with
// the panel open on a big generated file, and a timer ticking every 5 ms stands for a user typing. We time
//   - the command that starts a check (the copy of the document it checks off the window's thread is
//     then made a slice each turn of the event loop), and the check as a whole until its findings show;
//   - the longest the window's event loop was held while a delete and its undo were made and the panel
//     checked again after each: what a keystroke would wait for at worst, the edit itself included;
//   - the same gaps with the panel closed, to tell the edit's own part from the check's.
//
//   gui_check_bench [--file PATH]...   (default: the big dictionary and the big model, generated)
//
// What we aim for: no keystroke waits longer than 100 ms for the check (the gap with the panel open at
// most the gap without it plus 50 ms); a check of the big dictionary shown within 2 s of the edit.
#include "BigStreams.h"
#include "ProblemsPanel.h"
#include "AimReport.h"
#include "ProcStatus.h"
#include "StrandelU.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QTreeView>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

using namespace strandel;
namespace fs = std::filesystem;
using namespace strandel::bench;

namespace {


// Runs the event loop for ms milliseconds with a 5 ms timer ticking; the longest time between two ticks
// beyond those 5 ms.
double LongestWait(int ms, const std::function<void()>& during = {})
{
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0, longest = 0;
    QTimer tick;
    tick.setInterval(5);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longest = std::max(longest, now - last - 5);
        last = now;
    });
    tick.start();
    if (during) QTimer::singleShot(20, during);
    while (clock.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    return double(std::max<qint64>(longest, 0));
}

int Run(const std::string& path)
{
    TForm1 form(QStringList {});
    form.show();
    QCoreApplication::processEvents();
    TApp& app = form.App();
    if (!app.OpenFile(false, path)) throw std::runtime_error("cannot open " + path);
    QCoreApplication::processEvents();
    TSecTree& t = app.Doc.Tree;
    std::printf("%s: %zu sections\n", path.c_str(), t.Count());
    // A leaf midway, to delete and bring back.
    TSecNode* leaf = t.Top(0);
    while (leaf->HasChildren()) leaf = leaf->Child(leaf->ChildCount() / 2);
    auto edit = [&] {
        app.SelectSection(leaf);
        form.Action("DeleteSection1")->trigger();
        QCoreApplication::processEvents();
        form.Action("Undo1")->trigger();
        leaf = t.Selected() ? t.Selected() : leaf;
    };

    // The panel closed: the edits alone.
    const double closed = LongestWait(1500, edit);

    // The panel opened: the first check.
    auto t0 = Clock::now();
    form.Action("CheckFile1")->trigger();
    const double start = MsSince(t0);
    while (!form.CheckIdle() && MsSince(t0) < 30000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    const double first = MsSince(t0);
    Report("  the command starting a check", start, "ms", 100);
    Report("  a check until its findings are shown", first, "ms", 2000);

    // The panel open: the edits, each followed by a check.
    const double open = LongestWait(std::max(3000, int(3 * first) + 1000), edit);
    std::printf("%-52s %10.2f ms\n", "  longest wait of a keystroke, panel closed", closed);
    Report("  longest wait of a keystroke, panel open", open, "ms", std::max(100.0, closed + 50));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        std::vector<std::string> files;
        for (int i = 1; i < argc; ++i) {
            std::string a = argv[i];
            if (a == "--file" && i + 1 < argc) files.push_back(argv[++i]);
            else {
                std::fprintf(stderr, "usage: %s [--file PATH]...\n", argv[0]);
                return 2;
            }
        }
        if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        const fs::path dir = bench::PrivateProgramFolder("gui-check");
        if (files.empty()) {
            files.push_back(bench::WriteBigTxd((dir / "big.txd").string()).Path);
            files.push_back(bench::WriteBigDff((dir / "big.dff").string()).Path);
        }
        int qargc = 1;
        char arg0[] = "gui_check_bench";
        char* qargv[] = { arg0, nullptr };
        QApplication qapp(qargc, qargv);
        SetupApplication();
        for (const std::string& f : files) Run(f);
        std::error_code ec;
        fs::remove_all(dir, ec);
        return failures ? 1 : 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "gui_check_bench: %s\n", e.what());
        return 1;
    }
}
