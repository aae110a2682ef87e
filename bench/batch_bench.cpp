// Whole-process benchmark of `strandel-cli batch` on a generated folder of 2,000 files: 1,000 models of
// about 30 KB with user data frames (three copies of the old sample model) and 1,000 dictionaries of four
// DXT1 textures. Against the baseline of a process that reads each file and writes it back through the
// same safe, synced write that Save uses (WriteFileSafely), in the same run, on the same files.
//
//   batch_bench [--files N] [BUILD_DIR]
//
// What we aim for: both batch runs together within 2x the baseline's wall time, and a peak memory that
// does not grow with the number of files (a run over a tenth of the files peaks at the same size). The
// check of the folder (every rule of every game and host, the files shared among the cores) within 2x
// the baseline as well; it runs first, on the files as generated. Every repair (the strip one taking the
// user data out of every model, so that each model is saved) over a fresh copy of the folder within 2x
// both batch runs.
#include "BatchFolder.h"
#include "FileUtil.h"
#include "MemoryStream.h"
#include "ProcStatus.h"
#include "Samples.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace strandel;
using namespace strandel::bench;
namespace fs = std::filesystem;

namespace {

// The baseline: each file read whole and written back safely.
int Baseline(const std::string& folder)
{
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(folder)) files.push_back(e.path());
    for (const fs::path& p : files) {
        TMemoryStream m;
        m.LoadFromFile(p.string());
        m.SaveToFile(p.string());
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    int files = 2000;
    std::string build = fs::read_symlink("/proc/self/exe").parent_path().string();
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--baseline" && i + 1 < argc) return Baseline(argv[i + 1]);
        if (a == "--files" && i + 1 < argc) files = std::max(2, std::atoi(argv[++i]));
        else build = a;
    }
    const std::string cli = build + "/strandel-cli";
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    char tmpl[] = "/tmp/strandel-batch-XXXXXX";
    if (!::mkdtemp(tmpl)) return 1;
    const fs::path work = tmpl;
    int failures = 0;
    auto report = [&](const char* what, double v, const char* unit, double aim) {
        const bool ok = v <= aim;
        failures += !ok;
        std::printf("%-46s %9.2f %-4s (aim <= %.2f)%s\n", what, v, unit, aim, ok ? "" : "  MISSED");
    };

    double smallPeak = 0;
    for (int n : { files / 10, files }) {
        const fs::path dir = work / ("f" + std::to_string(n));
        GenerateBatchFolder(dir, n);
        const TRun base = Spawn({ self, "--baseline", dir.string() });
        const TRun check = Spawn({ cli, "check", dir.string(), "--game", "sa", "--host", "samp" });
        std::printf("%d files: check %.0f ms (peak %.1f MiB, status %d)\n", n, check.ms, check.peakMb, check.status);
        if (n == files) report("check against the baseline", check.ms / base.ms, "x", 2);
        const TRun dff = Spawn({ cli, "batch", "dff-rw34", dir.string() });
        const TRun txd = Spawn({ cli, "batch", "txd-xbox", dir.string() });
        std::printf("%d files: baseline %.0f ms (peak %.1f MiB); batch dff-rw34 %.0f ms (peak %.1f MiB, status %d); "
                    "batch txd-xbox %.0f ms (peak %.1f MiB, status %d)\n",
            n, base.ms, base.peakMb, dff.ms, dff.peakMb, dff.status, txd.ms, txd.peakMb, txd.status);
        if (dff.status != 0 || txd.status != 0) ++failures;
        // Every repair over a fresh copy of the folder; stripping the user data changes and saves every model.
        const fs::path fresh = work / ("r" + std::to_string(n));
        GenerateBatchFolder(fresh, n);
        const TRun repair = Spawn({ cli, "repair", fresh.string(), "--fix", "bin-mesh,bounds,texture-sets,struct-counts,names,strip",
            "--strip", "user-data", "--in-place" });
        std::printf("%d files: repair %.0f ms (peak %.1f MiB, status %d)\n", n, repair.ms, repair.peakMb, repair.status);
        if (repair.status != 0) ++failures;
        if (n == files / 10) {
            smallPeak = std::max(dff.peakMb, txd.peakMb);
            continue;
        }
        report("both batches against the baseline", (dff.ms + txd.ms) / base.ms, "x", 2);
        report("repair against both batches", repair.ms / (dff.ms + txd.ms), "x", 2);
        report("peak memory against a tenth of the files", std::max(dff.peakMb, txd.peakMb) / smallPeak, "x", 1.1);
    }
    std::error_code ec;
    fs::remove_all(work, ec);
    return failures ? 1 : 0;
}
