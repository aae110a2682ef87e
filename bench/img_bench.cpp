// Benchmarks of IMG archives on generated version 2 archives, each figure against its aim (a line each; the
// process fails when one is missed):
//   - listing an archive of 16,000 entries (OpenImg): under 100 ms;
//   - reading one entry of it, a 1 MB model, as a document (OpenImg, FindEntry of the last entry, ReadEntry,
//     TApp::LoadDocument on a TMemReadStream): under 20 ms, with the share of each step;
//   - replacing an entry of a 1 GiB archive: what the write costs is the entry's own bytes, not a copy of the
//     archive. The archive is sparse (made with ftruncate, its entries zeros: it takes no disk), so the blocks
//     it takes (st_blocks) grow by what is written: by no more than 3 times the entry's bytes. New bytes that
//     fit the entry's sectors are written to free sectors first and then copied back: to the end of the
//     archive, cut off again, or to a gap an earlier replacement left (the half of an entry it no longer
//     uses), where that first copy stays (twice the bytes). Bytes that do not fit stay at the end. The wall
//     time: under 100 ms (a copy of the archive would take seconds), shown beside writing the entry's bytes
//     to a new file and syncing it (the replacement syncs five times: the data, the directory entry, the
//     data in its own sectors, the entry again, the cut end).
// Times are medians of the runs, the page cache warm.
//
//   img_bench [--entries N] [--runs N]      (IMG_BENCH_EACH=1: a line per replacement)
//
// The inputs are generated into a fresh folder under /tmp and removed at exit.
#include "AimReport.h"
#include "App.h"
#include "BigDocuments.h"
#include "BigStreams.h"
#include "ByteIO.h"
#include "Img.h"
#include "ProcStatus.h"
#include "ReadStream.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace strandel;
using namespace strandel::bench;
namespace fs = std::filesystem;

namespace {

[[noreturn]] void Fail(const std::string& what)
{
    throw std::runtime_error(what);
}

std::vector<uint8_t> ReadFile(const std::string& path)
{
    TMemoryStream m;
    m.LoadFromFile(path);
    return std::vector<uint8_t>(m.Memory(), m.Memory() + m.Size());
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Bytes the file takes on disk.
uint64_t Allocated(const std::string& path)
{
    struct stat st { };
    if (::stat(path.c_str(), &st) != 0) Fail("cannot stat " + path);
    return uint64_t(st.st_blocks) * 512;
}

// Data of an entry: bytes that are never zero, different for each seed.
std::vector<uint8_t> Pattern(size_t size, unsigned seed)
{
    std::vector<uint8_t> b(size);
    uint32_t x = 2463534242u + seed;
    for (uint8_t& c : b) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        c = uint8_t(x | 1);
    }
    return b;
}

// Writes the bytes to a new file and syncs it: the least a durable write of them costs.
double WriteAndSync(const std::string& path, const std::vector<uint8_t>& bytes)
{
    const auto t0 = Clock::now();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size()) || ::fsync(fd) != 0)
        Fail("cannot write " + path);
    ::close(fd);
    const double ms = MsSince(t0);
    ::unlink(path.c_str());
    return ms;
}

std::string Mb(uint64_t bytes)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f MiB", double(bytes) / (1024.0 * 1024.0));
    return text;
}

// The figures, the inputs generated into work.
int Run(const fs::path& work, size_t count, int runs)
{
    // The archive of many entries: names as the games' archives have them, each entry a sector of zeros but
    // the last, a model of about 1 MB.
    const TBigFile model = WriteBigDff((work / "model.dff").string(), 22000);
    const std::vector<uint8_t> modelBytes = ReadFile(model.Path);
    const std::string big = (work / "gta3.img").string();
    WriteManyEntryImg(big, count, modelBytes);
    std::printf("archive of %zu entries: %s (%s on disk); the entry read: %s, %llu sections\n", count,
        Mb(fs::file_size(big)).c_str(), Mb(Allocated(big)).c_str(), Mb(modelBytes.size()).c_str(),
        (unsigned long long)model.Sections);

    std::vector<double> list, read, open, find, entry, load;
    for (int r = 0; r < runs; ++r) {
        const auto t0 = Clock::now();
        const TImgArchive a = OpenImg(big);
        list.push_back(MsSince(t0));
        if (a.Entries.size() != count || !a.Whole) Fail("the generated archive does not read back whole");
    }
    TBenchUi ui;
    TApp loaded(ui);
    loaded.LoadSectionTypes();
    for (int r = 0; r < runs; ++r) {
        TApp app(ui);
        app.Catalogue = loaded.Catalogue;
        const auto t0 = Clock::now();
        const TImgArchive a = OpenImg(big);
        const auto t1 = Clock::now();
        const auto i = FindEntry(a, "LAE2_LASTMODEL.DFF");
        if (!i) Fail("the last entry is not found");
        const auto t2 = Clock::now();
        const std::vector<uint8_t> bytes = ReadEntry(a, a.Entries[*i]);
        TMemReadStream stream(bytes.data(), ContainedLength(bytes));
        const auto t3 = Clock::now();
        app.Doc.FileName = big + ":" + a.Entries[*i].Name;
        app.LoadDocument(stream);
        read.push_back(MsSince(t0));
        open.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        find.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
        entry.push_back(std::chrono::duration<double, std::milli>(t3 - t2).count());
        load.push_back(MsSince(t3));
        if (app.Doc.Tree.Count() != model.Sections || app.Doc.ParseError) Fail("the entry does not load as the model");
    }
    Report("list the archive (OpenImg)", Median(list), "ms", 100);
    Report("read its last entry as a document", Median(read), "ms", 20);
    std::printf("  of which OpenImg %.2f ms, FindEntry %.2f ms, ReadEntry %.2f ms, LoadDocument %.2f ms\n",
        Median(open), Median(find), Median(entry), Median(load));
    fs::remove(big);

    // The sparse archive of 1 GiB: 512 entries of 2 MiB, all zeros.
    constexpr uint32_t EntrySectors = 1024;
    std::vector<TGenImgEntry> huge(512);
    for (size_t i = 0; i < huge.size(); ++i) huge[i] = { "stream" + std::to_string(i) + ".dff", EntrySectors, nullptr };
    const std::string sparse = (work / "sparse.img").string();
    WriteImgV2(sparse, huge);
    std::printf("sparse archive: %s (%s on disk), entries of %s\n", Mb(fs::file_size(sparse)).c_str(),
        Mb(Allocated(sparse)).c_str(), Mb(uint64_t(EntrySectors) * ImgSector).c_str());
    TImgArchive archive = OpenImg(sparse);
    // Into its own sectors (1 MiB), then past them (3 MiB: moved to the end of the archive).
    struct TCase {
        const char* what;
        size_t bytes;
        size_t first; // the first entry replaced; each run the next one
    };
    const TCase cases[]
        = { { "in its own sectors", size_t(1) << 20, 100 }, { "moved to the end", size_t(3) << 20, 300 } };
    for (const TCase& c : cases) {
        std::vector<double> ms, base;
        double worst = 0;
        uint64_t grown = 0;
        const int n = std::min(runs, 9);
        for (int r = 0; r < n; ++r) {
            const std::vector<uint8_t> data = Pattern(c.bytes, unsigned(r + 1));
            base.push_back(WriteAndSync((work / "baseline.bin").string(), data));
            const uint64_t before = Allocated(sparse), sizeBefore = fs::file_size(sparse);
            const auto t0 = Clock::now();
            ReplaceEntry(archive, huge[c.first + size_t(r)].Name, data);
            ms.push_back(MsSince(t0));
            grown = Allocated(sparse) - before;
            if (std::getenv("IMG_BENCH_EACH"))
                std::printf("    run %d: %.1f ms, %s more\n", r, ms.back(), Mb(grown).c_str());
            worst = std::max(worst, double(grown) / double(c.bytes));
            if (Allocated(sparse) < before) Fail("the archive took fewer blocks after a replacement");
            if (c.bytes <= uint64_t(EntrySectors) * ImgSector && fs::file_size(sparse) != sizeBefore)
                Fail("an entry that fits its sectors changed the archive's size");
        }
        std::printf("replace an entry %s, %s: %.1f ms (writing and syncing them to a new file: %.1f ms); the "
                    "archive took %s more on disk (the last run), now %s of %s\n",
            c.what, Mb(c.bytes).c_str(), Median(ms), Median(base), Mb(grown).c_str(), Mb(Allocated(sparse)).c_str(),
            Mb(fs::file_size(sparse)).c_str());
        Report((std::string("  blocks grown per byte of the entry, ") + c.what).c_str(), worst, "x", 3);
        Report((std::string("  time, ") + c.what).c_str(), Median(ms), "ms", 100);
    }
    // The entries replaced read back as written.
    archive = OpenImg(sparse);
    const std::vector<uint8_t> back = ReadEntry(archive, archive.Entries[*FindEntry(archive, huge[100].Name)]);
    if (std::vector<uint8_t>(back.begin(), back.begin() + (1 << 20)) != Pattern(size_t(1) << 20, 1))
        Fail("a replaced entry does not read back");
    return failures ? 1 : 0;
}

} // namespace

int main(int argc, char** argv)
{
    size_t count = 16000;
    int runs = 21;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--entries")
            count = size_t(std::max(2, std::atoi(argv[i + 1])));
        else if (a == "--runs")
            runs = std::max(1, std::atoi(argv[i + 1]));
    }
    char tmpl[] = "/tmp/strandel-img-XXXXXX";
    if (!::mkdtemp(tmpl)) {
        std::fprintf(stderr, "img_bench: cannot make a folder under /tmp\n");
        return 2;
    }
    int status = 2;
    try {
        status = Run(tmpl, count, runs);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "img_bench: %s\n", e.what());
    }
    std::error_code ec;
    fs::remove_all(tmpl, ec);
    return status;
}
