// Whole-window benchmark of IMG archives: the real main window runs offscreen on a generated version 2
// archive of 16,000 entries (a San Andreas gta3.img has about that many), the last a model of about 1 MB.
//   - Listing: from the Open command on the archive until its window is shown with every entry and painted.
//   - Filtering as the user types ("lastm", one key at a time) and sorting by size, each with its repaint.
//   - Opening the last entry from the list until the main window has loaded it and painted its tree.
// Times are medians of the runs, the page cache warm.
//
//   gui_archive_bench [--entries N] [--runs N]
//
// What we aim for: the listing within 100 ms, opening the entry within 20 ms, each keystroke of the filter
// and the sort within a frame's worth of a slow machine (50 ms).
#include "AimReport.h"
#include "ArchiveWindow.h"
#include "BigStreams.h"
#include "MemoryStream.h"
#include "ProcStatus.h"
#include "StrandelU.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTreeView>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

using namespace strandel;
using namespace strandel::bench;
namespace fs = std::filesystem;

namespace {

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void Settle()
{
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

int Run(const fs::path& dir, size_t count, int runs)
{
    const TBigFile model = WriteBigDff((dir / "model.dff").string(), 22000);
    TMemoryStream m;
    m.LoadFromFile(model.Path);
    const std::string img = (dir / "gta3.img").string();
    WriteManyEntryImg(img, count, std::vector<uint8_t>(m.Memory(), m.Memory() + m.Size()));
    std::printf(
        "%s: %zu entries, the last a model of %llu sections\n", img.c_str(), count, (unsigned long long)model.Sections);

    TForm1 form(QStringList {});
    form.show();
    Settle();
    TApp& app = form.App();
    std::vector<double> list, keys, sort, open, plain;
    for (int r = 0; r < runs; ++r) {
        if (form.archiveWindow) form.archiveWindow->close();
        Settle();
        auto t0 = Clock::now();
        app.OpenFile(false, img);
        TArchiveWindow* w = form.archiveWindow;
        if (!w || !w->isVisible()) throw std::runtime_error("the archive window did not open");
        w->List->repaint();
        list.push_back(MsSince(t0));
        if (w->List->model()->rowCount() != int(count)) throw std::runtime_error("not every entry is listed");

        // Typed one key at a time, each narrowing the list, with its repaint.
        w->Filter->clear();
        for (const char* key : { "l", "a", "s", "t", "m" }) {
            t0 = Clock::now();
            QTest::keyClicks(w->Filter, key);
            w->List->repaint();
            keys.push_back(MsSince(t0));
        }
        if (w->List->model()->rowCount() != 1) throw std::runtime_error("the filter did not find the last entry");
        w->Filter->clear();
        t0 = Clock::now();
        w->List->sortByColumn(2, r % 2 ? Qt::AscendingOrder : Qt::DescendingOrder);
        w->List->repaint();
        sort.push_back(MsSince(t0));

        // The last entry, selected in the list and opened.
        w->Filter->setText("lae2_lastmodel");
        Settle(); // the list's own repaint after the filter is not the open's
        w->List->selectionModel()->select(
            w->List->model()->index(0, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        app.SetModified(false);
        t0 = Clock::now();
        w->OpenSelected();
        const double opened = MsSince(t0);
        Settle();
        const double settled = MsSince(t0);
        form.repaint();
        open.push_back(MsSince(t0));
        if (std::getenv("GUI_ARCHIVE_EACH"))
            std::printf(
                "    open: %.1f ms in OpenSelected, %.1f ms settled, %.1f ms painted\n", opened, settled, open.back());
        if (app.Doc.Tree.Count() != model.Sections) throw std::runtime_error("the entry did not open as the model");
        w->Filter->clear();

        // The same model as a file of its own, for comparison: what the window costs without the archive.
        app.SetModified(false);
        Settle();
        t0 = Clock::now();
        app.OpenFile(false, model.Path, false);
        Settle();
        form.repaint();
        plain.push_back(MsSince(t0));
    }
    Report("list 16,000 entries in the window", Median(list), "ms", 100);
    Report("a keystroke of the filter", Median(keys), "ms", 50);
    Report("sort by size", Median(sort), "ms", 50);
    Report("open the last entry from the list", Median(open), "ms", 20);
    std::printf("  the same model opened as a file: %.2f ms\n", Median(plain));
    std::printf("peak memory: %.1f MiB\n", double(StatusKb("VmHWM")) / 1024.0);
    return failures ? 1 : 0;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        size_t count = 16000;
        int runs = 11;
        for (int i = 1; i < argc; ++i) {
            const std::string a = argv[i];
            if (a == "--entries" && i + 1 < argc)
                count = size_t(std::max(2, std::atoi(argv[++i])));
            else if (a == "--runs" && i + 1 < argc)
                runs = std::max(1, std::atoi(argv[++i]));
            else {
                std::fprintf(stderr, "usage: %s [--entries N] [--runs N]\n", argv[0]);
                return 2;
            }
        }
        if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        const fs::path dir = PrivateProgramFolder("gui-archive");
        int qargc = 1;
        char arg0[] = "gui_archive_bench";
        char* qargv[] = { arg0, nullptr };
        QApplication qapp(qargc, qargv);
        SetupApplication();
        const int rc = Run(dir, count, runs);
        std::error_code ec;
        fs::remove_all(dir, ec);
        return rc;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "gui_archive_bench: %s\n", e.what());
        return 1;
    }
}
