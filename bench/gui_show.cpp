// Whole-window benchmark of the section display: the real main window runs offscreen and we time
//   - showing the Struct of a geometry with 1,000,000 vertices with SkipCoords off (about 4 million value
//     rows) until the value list has been painted, then scrolling the list to the bottom, middle and top;
//   - showing a 10 MB data section with the hex view on (limit raised to 10240 KB) until the hex view has
//     been painted, then scrolling it.
// The documents are built in memory (no file is written). Aims: the geometry within 2 s with smooth
// scrolling; the 10 MB section under 50 ms before the first paint.
#include "BigDocuments.h"
#include "StrandelU.h"

#include <QApplication>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>

using namespace strandel;

namespace {

using Clock = std::chrono::steady_clock;
double MsSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

uint64_t VmHwmKb()
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::strtoull(line.c_str() + 6, nullptr, 10);
    return 0;
}

constexpr uint32_t Stamp = BigDocumentStamp;

TSecNode* AddBlob(TApp& app, uint32_t bytes)
{
    TSecNode* n = app.Doc.Tree.Add(nullptr);
    n->Rec.SecType = 0x7777;
    n->Rec.Version = Stamp;
    n->Rec.Offset = 12;
    n->Rec.HasData = true;
    n->Rec.Data.SetSize(bytes);
    for (uint32_t i = 0; i < bytes; ++i) n->Rec.Data.Writable()[i] = uint8_t(i * 37);
    n->Rec.Size = bytes;
    return n;
}

double Paint(QWidget* w)
{
    auto t0 = Clock::now();
    w->repaint();
    QCoreApplication::processEvents();
    return MsSince(t0);
}

double ScrollTo(QAbstractScrollArea* area, double fraction)
{
    auto t0 = Clock::now();
    QScrollBar* bar = area->verticalScrollBar();
    bar->setValue(int(bar->maximum() * fraction));
    area->viewport()->repaint();
    QCoreApplication::processEvents();
    return MsSince(t0);
}

} // namespace

int main(int argc, char** argv)
{
    if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("STRANDEL_HOME", home.path().toLocal8Bit());
    QApplication qapp(argc, argv);
    SetupApplication();
    TForm1 form({});
    form.show();
    QCoreApplication::processEvents();
    TApp& app = form.App();
    app.Doc.FileVersion = Stamp;
    app.Options.SkipCoords = false;
    app.Options.MaxSecLength = 10240;

    TSecNode* geometry = AddBigGeometry(app, 1000000, 0);
    TSecNode* blob = AddBlob(app, 10u << 20);
    QCoreApplication::processEvents();

    std::printf("%-52s %10s\n", "step", "ms");
    auto t0 = Clock::now();
    app.Doc.Tree.Select(geometry);
    QCoreApplication::processEvents();
    double show = MsSince(t0);
    double paint = Paint(form.vlData->viewport());
    std::printf("%-52s %10.1f\n", "show geometry struct (1,000,000 vertices), listed", show);
    std::printf("%-52s %10.1f   (%zu rows)\n", "  + first paint of the value list", paint, app.Display.vlData.size());
    std::printf("%-52s %10.1f\n", "  scroll value list to the bottom", ScrollTo(form.vlData, 1.0));
    std::printf("%-52s %10.1f\n", "  scroll value list to the middle", ScrollTo(form.vlData, 0.5));
    std::printf("%-52s %10.1f\n", "  scroll value list to the top", ScrollTo(form.vlData, 0.0));

    t0 = Clock::now();
    app.Doc.Tree.Select(blob);
    QCoreApplication::processEvents();
    double blobShow = MsSince(t0);
    double hexPaint = Paint(form.memoHex->viewport());
    std::printf("%-52s %10.1f\n", "show 10 MB section, hex view on", blobShow);
    std::printf("%-52s %10.1f   (%d lines)\n", "  + first paint of the hex view", hexPaint, form.memoHex->LineCount());
    std::printf("%-52s %10.1f\n", "  scroll hex view to the bottom", ScrollTo(form.memoHex, 1.0));
    std::printf("%-52s %10.1f\n", "  scroll hex view to the middle", ScrollTo(form.memoHex, 0.5));
    std::printf("%-52s %10.1f\n", "peak memory (VmHWM), MB", double(VmHwmKb()) / 1024.0);
    return 0;
}
