// The window's batch conversions, offscreen, over the folder batch_bench uses (1,000 models, 1,000
// dictionaries), against the command-line tool's batch over a fresh copy of the same folder and against
// batch_bench's baseline: a process that reads each file and writes it back safely. The folder browser
// answers with the folder and the question is answered Yes; every file becomes the window's document in
// turn, as it does for a user.
//
//   gui_batch_bench [--files N] [BUILD_DIR]
//
// BUILD_DIR holds strandel-cli (by default the folder of this program). Each conversion runs in the
// window and in the tool, one after the other on folders of their own; the order changes from one
// conversion to the next, since every run leaves the file system with a thousand files more to reuse.
//
// What we aim for: both window batches together within 2x the tool's two batches, and within 3x the
// baseline.
#include "BatchFolder.h"
#include "BigStreams.h"
#include "FileUtil.h"
#include "ListDialog.h"
#include "MemoryStream.h"
#include "ProcStatus.h"
#include "Samples.h"
#include "StrandelU.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>

#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace strandel;
using namespace strandel::bench;
namespace fs = std::filesystem;

namespace {

double Baseline(const fs::path& dir)
{
    auto t0 = Clock::now();
    for (const auto& e : fs::directory_iterator(dir)) {
        TMemoryStream m;
        m.LoadFromFile(e.path().string());
        m.SaveToFile(e.path().string());
    }
    return MsSince(t0);
}

// The tool's wall time over a folder, or -1 when it failed.
double RunTool(const std::vector<std::string>& argv)
{
    const TRun r = Spawn(argv);
    return r.status == 0 ? r.ms : -1;
}

} // namespace

int main(int argc, char** argv)
{
    int files = 2000;
    std::string build = fs::read_symlink("/proc/self/exe").parent_path().string();
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--files" && i + 1 < argc) files = std::max(2, std::atoi(argv[++i]));
        else build = a;
    }
    const std::string cli = build + "/strandel-cli";
    if (!fs::exists(cli)) {
        std::fprintf(stderr, "gui_batch_bench: no %s (build strandel-cli, or name its folder)\n", cli.c_str());
        return 2;
    }
    if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const fs::path work = bench::PrivateProgramFolder("gui-batch");
    const fs::path dir = work / "files";
    const fs::path tool = work / "tool";
    GenerateBatchFolder(dir, files);
    GenerateBatchFolder(tool, files);
    const double base = Baseline(dir);

    int qargc = 1;
    char arg0[] = "gui_batch_bench";
    char* qargv[] = { arg0, nullptr };
    QApplication qapp(qargc, qargv);
    SetupApplication();
    TForm1 form(QStringList {});
    form.show();
    QCoreApplication::processEvents();
    form.QtUi().SetFolderChooser([&](const std::string&, const std::string&) { return dir.string(); });
    // The question of the run is answered Yes and its closing report taken; a report of failures or a
    // message box of any other kind fails the run.
    int unexpected = 0;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* list = qobject_cast<TListDialog*>(modal);
            list && list->windowTitle() == "Strandel - Mass File Conversion") {
            if (QPushButton* yes = list->Buttons->button(QDialogButtonBox::Yes)) return yes->click();
            if (!list->Lines().isEmpty()) {
                ++unexpected;
                std::fprintf(stderr, "gui_batch_bench: %s\n%s\n", qPrintable(list->Text()),
                    qPrintable(list->Lines().join('\n')));
            }
            return list->Buttons->button(QDialogButtonBox::Ok)->click();
        }
        if (auto* dialog = qobject_cast<QDialog*>(modal)) {
            ++unexpected;
            auto* box = qobject_cast<QMessageBox*>(modal);
            std::fprintf(
                stderr, "gui_batch_bench: a message: %s\n", qPrintable(box ? box->text() : dialog->windowTitle()));
            dialog->reject();
        }
    });
    answer.start(5);
    auto window = [&](const char* action, std::string& status) {
        auto t0 = Clock::now();
        form.Action(action)->trigger();
        const double ms = MsSince(t0);
        status = form.statusBar()->currentMessage().toStdString();
        return ms;
    };
    std::string dffStatus, txdStatus;
    // dff-rw34: the window first, then the tool; txd-xbox the other way round.
    const double dff = window("BatchConversion1", dffStatus);
    const double dffTool = RunTool({ cli, "batch", "dff-rw34", tool.string() });
    const double txdTool = RunTool({ cli, "batch", "txd-xbox", tool.string() });
    const double txd = window("BatchConversion2", txdStatus);
    std::printf("%d files: baseline %.0f ms\n", files, base);
    std::printf("  window batch dff-rw34 %.0f ms (%s); strandel-cli %.0f ms\n", dff, dffStatus.c_str(), dffTool);
    std::printf("  window batch txd-xbox %.0f ms (%s); strandel-cli %.0f ms\n", txd, txdStatus.c_str(), txdTool);
    bool ok = unexpected == 0 && dffTool > 0 && txdTool > 0;
    if (dffTool <= 0 || txdTool <= 0) std::printf("  strandel-cli failed\n");
    auto report = [&](const char* what, double ratio, double aim) {
        const bool met = ratio <= aim;
        ok = ok && met;
        std::printf("%-46s %9.2f x    (aim <= %.0f)%s\n", what, ratio, aim, met ? "" : "  MISSED");
    };
    report("both window batches against strandel-cli's", (dff + txd) / (dffTool + txdTool), 2);
    report("both window batches against the baseline", (dff + txd) / base, 3);
    std::error_code ec;
    fs::remove_all(work, ec);
    return ok ? 0 : 1;
}
