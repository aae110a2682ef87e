// Reads the input as an IMG archive, reads every entry, and for an archive read whole makes one write to
// it, then reads it again.
//
// The input: its first byte chooses the version and the write. Odd: the rest is a version 2 archive (one
// .img file). Even: the next two bytes (little-endian) are the length of the version 1 .dir, which follows;
// the rest is its .img. The files are written to a fresh folder under /dev/shm (or the temporary folder).
//
// What must hold, and why:
//  - Reading never fails but with EArchiveError, and every entry reads (cut at the end of the file).
//  - A write either throws EArchiveError and leaves both files byte for byte as they were, or succeeds;
//    then the archive opens again, whole, with the entries the write says: the same names in the same
//    order (version 2's delete moves the last entry into the deleted one's place), the written entry
//    holding the written bytes, and every entry it did not touch holding the bytes it held before (up to
//    zeros after them: see SameButZeros). An archive keeps its users' files: a write to one entry must not
//    change another's bytes, even where two entries share sectors.
//  - A rebuild keeps every entry's bytes.

#include "Errors.h"
#include "FuzzCommon.h"
#include "Img.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace strandel;
namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

// The process's own folder, removed as it exits (a crash leaves it, with the input's files in it).
const fs::path& Folder()
{
    struct TFolder {
        fs::path Path;
        TFolder()
        {
            const fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
            Path = base / ("strandel-fuzz-img-" + std::to_string(::getpid()));
            fs::create_directories(Path);
        }
        ~TFolder()
        {
            std::error_code ec;
            fs::remove_all(Path, ec);
        }
    };
    static const TFolder folder;
    return folder.Path;
}

void Put(const fs::path& p, const uint8_t* data, size_t n)
{
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(n));
}

Bytes Get(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

struct TSnapshot {
    Bytes Img, Dir;
};

TSnapshot Take(const TImgArchive& a)
{
    return { Get(a.ImgPath), a.DirPath.empty() ? Bytes() : Get(a.DirPath) };
}

std::vector<Bytes> Contents(const TImgArchive& a)
{
    std::vector<Bytes> out;
    for (const TImgEntry& e : a.Entries) out.push_back(ReadEntry(a, e));
    return out;
}

// Whether two entries' bytes are the same file: equal but for zeros at the end of the longer. An entry's
// last sector may be cut by the end of an archive that ends in a partial sector; a write that makes the
// archive longer fills the rest of that sector with zeros, and the games read no length from the bytes.
bool SameButZeros(const Bytes& a, const Bytes& b)
{
    const Bytes& shorter = a.size() < b.size() ? a : b;
    const Bytes& longer = a.size() < b.size() ? b : a;
    return std::equal(shorter.begin(), shorter.end(), longer.begin())
        && std::all_of(longer.begin() + ptrdiff_t(shorter.size()), longer.end(), [](uint8_t x) { return x == 0; });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > (1u << 20)) return 0;
    const uint8_t mode = data[0];
    const fs::path img = Folder() / "a.img", dir = Folder() / "a.dir";
    fs::remove(img);
    fs::remove(dir);
    fs::remove(Folder() / "a.img.rebuilding");
    fs::remove(Folder() / "a.dir.rebuilt");
    if (mode & 1) {
        Put(img, data + 1, size - 1);
    } else {
        if (size < 3) return 0;
        const size_t dirLength = std::min<size_t>(size_t(data[1]) | size_t(data[2]) << 8, size - 3);
        Put(dir, data + 3, dirLength);
        Put(img, data + 3 + dirLength, size - 3 - dirLength);
    }

    TImgArchive a;
    try {
        a = OpenImg(img.string());
    } catch (const EArchiveError&) {
        return 0;
    }
    size_t bytes = 0;
    for (const TImgEntry& e : a.Entries) {
        if (bytes > (8u << 20)) break; // entries may claim far more than the file holds; reads are cut
        const Bytes file = ReadEntryFile(a, e);
        bytes += file.size();
        if (ContainedLength(file) != file.size()) fuzz::Fail("ReadEntryFile gives more than ContainedLength");
    }
    if (!a.Whole || a.Entries.size() > 64) return 0;

    // One write, chosen by the mode's other bits, to the first entry (or a new one). The first entry is the
    // one its name finds: names are compared without regard to case, and it is met first.
    const std::vector<Bytes> before = Contents(a);
    const TSnapshot files = Take(a);
    // The bytes written: the input's first ones, as many as 32 times its last byte says (a sector or more).
    const Bytes payload(data, data + std::min<size_t>(size, size_t(data[size - 1]) * 32));
    const int op = (mode >> 1) % 5;
    if (op >= 1 && op <= 3 && a.Entries.empty()) return 0;
    const std::string first = a.Entries.empty() ? std::string() : a.Entries[0].Name;
    // For each entry after the write: its place before, or -1 for the one given the payload.
    std::vector<long> origin;
    for (size_t i = 0; i < a.Entries.size(); ++i) origin.push_back(long(i));
    std::vector<std::string> names;
    for (const TImgEntry& e : a.Entries) names.push_back(e.Name);
    try {
        switch (op) {
        case 0:
            AddEntry(a, "fuzz.dff", payload);
            origin.push_back(-1);
            names.push_back("fuzz.dff");
            break;
        case 1:
            ReplaceEntry(a, first, payload);
            origin[0] = -1;
            break;
        case 2:
            DeleteEntry(a, first);
            // Version 1 closes up the list; version 2 moves the last entry into the deleted one's place.
            if (a.Version == TImgVersion::V1 || origin.size() == 1) {
                origin.erase(origin.begin());
                names.erase(names.begin());
            } else {
                origin[0] = origin.back();
                names[0] = names.back();
                origin.pop_back();
                names.pop_back();
            }
            break;
        case 3:
            RenameEntry(a, first, "renamed.txd");
            names[0] = "renamed.txd";
            break;
        default:
            RebuildImg(a);
            break;
        }
    } catch (const EArchiveError& e) {
        const TSnapshot after = Take(a);
        if (after.Img != files.Img || after.Dir != files.Dir)
            fuzz::Fail(std::string("a refused write changed the archive: ") + e.what());
        return 0;
    }

    TImgArchive again;
    try {
        again = OpenImg(img.string());
    } catch (const EArchiveError& e) {
        fuzz::Fail(std::string("the written archive does not open: ") + e.what());
    }
    if (!again.Whole) fuzz::Fail("the written archive is not whole: " + (again.Warnings.empty() ? "" : again.Warnings[0]));
    if (again.Entries.size() != names.size()) fuzz::Fail("the written archive has another number of entries");
    const std::vector<Bytes> after = Contents(again);
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string where = "entry " + std::to_string(i + 1) + " (\"" + names[i] + "\")";
        if (again.Entries[i].Name != names[i]) fuzz::Fail(where + " is named \"" + again.Entries[i].Name + "\"");
        if (origin[i] < 0) {
            if (!SameButZeros(after[i], payload)) fuzz::Fail(where + " does not hold the bytes written to it");
        } else if (!SameButZeros(after[i], before[size_t(origin[i])])) {
            fuzz::Fail(where + " lost its bytes to a write to another entry");
        }
    }
    return 0;
}
