// The window's batch conversions, offscreen, over the folder batch_bench uses (1,000 models, 1,000
// dictionaries), against the same baseline: a process that reads each file and writes it back safely.
// The folder browser answers with the folder and the question is answered Yes; every file becomes the
// window's document in turn, as it does for a user.
//
//   gui_batch_bench [--files N]
//
// What we aim for: both batches together within 3x the baseline's wall time.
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
#include <sys/wait.h>
#include <unistd.h>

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

} // namespace

int main(int argc, char** argv)
{
    int files = 2000;
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]) == "--files" && i + 1 < argc) files = std::max(2, std::atoi(argv[++i]));
    if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const fs::path work = bench::PrivateProgramFolder("gui-batch");
    const fs::path dir = work / "files";
    GenerateBatchFolder(dir, files);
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
    auto t0 = Clock::now();
    form.Action("BatchConversion1")->trigger();
    const double dff = MsSince(t0);
    const std::string dffStatus = form.statusBar()->currentMessage().toStdString();
    t0 = Clock::now();
    form.Action("BatchConversion2")->trigger();
    const double txd = MsSince(t0);
    const std::string txdStatus = form.statusBar()->currentMessage().toStdString();
    std::printf("%d files: baseline %.0f ms; window batch dff-rw34 %.0f ms (%s); batch txd-xbox %.0f ms (%s)\n", files,
        base, dff, dffStatus.c_str(), txd, txdStatus.c_str());
    const double ratio = (dff + txd) / base;
    const bool ok = ratio <= 3 && unexpected == 0;
    std::printf("%-46s %9.2f x    (aim <= 3)%s\n", "both window batches against the baseline", ratio, ok ? "" : "  MISSED");
    std::error_code ec;
    fs::remove_all(work, ec);
    return ok ? 0 : 1;
}
