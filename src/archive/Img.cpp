/*
 * Reads and edits IMG archives in two layouts: version 1 keeps its directory in a separate .dir,
 * version 2 at the front of the .img. OpenImg or CreateImg fills a TImgArchive, and the reading
 * and editing functions work on that struct, opening the file anew for each call. An edit first
 * requires that the archive was read whole, then writes and syncs entry data before the directory
 * that points at it, so a stop in between leaves a directory naming complete data. The struct is
 * updated along with the disk, so one struct can serve several edits in a row. Failures are thrown
 * as exceptions.
 */
#include "Img.h"

#include "ByteIO.h"
#include "Catalogue.h"
#include "FileUtil.h"
#include "IniFile.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

namespace strandel {

// Receives the name of each write stage once that stage is done, such as "data" or "directory";
// while it is unset, the stages pass unreported.
std::function<void(std::string_view step)> ImgStepHook;

namespace {

// The magics are compared with a little-endian read, so the bytes 56 45 52 32 ("VER2" in file
// order) become 0x32524556.
constexpr uint32_t MagicV2 = 0x32524556; // "VER2"
constexpr uint32_t MagicV3 = 0xA94E2A52; // the later games' archives
constexpr uint32_t MagicVerF = 0x46524556; // "VERF"

void Step(std::string_view step)
{
    // Calling an empty std::function throws, hence the test.
    if (ImgStepHook) ImgStepHook(step);
}

bool EndsWithNoCase(const std::string& s, std::string_view end)
{
    // Only s is lowered, so end must be given in lower case. The length test comes first because
    // the subtraction would wrap for a shorter s.
    return s.size() >= end.size() && Lower(s.substr(s.size() - end.size())) == end;
}

// A file of the same stem with the other extension, as the folder spells it; empty when there is none.
std::string Sibling(const std::string& path, std::string_view ext)
{
    // Takes off the last four characters, a dot and three letters: "models/gta3.img" with ".dir"
    // looks for "models/gta3.dir".
    const std::string want = path.substr(0, path.size() - 4) + std::string(ext);
    const std::string found = DiskFileName(want);
    return found.empty() ? std::string() : ExtractFilePath(want) + found;
}

uint32_t SectorsFor(uint64_t bytes)
{
    // Rounds up: with sectors of 2,048 bytes, 0 bytes need 0 sectors, 2,048 need 1 and 2,049 need
    // 2.
    return uint32_t((bytes + ImgSector - 1) / ImgSector);
}

// An open file descriptor, closed when it goes.
class TFile {
public:
    // Throws when the file cannot be opened, so a TFile that exists has a valid descriptor. The
    // mode matters only when the flags create the file.
    TFile(const std::string& path, int flags, mode_t mode = 0644)
        : path_(path)
        , fd_(::open(path.c_str(), flags | O_CLOEXEC, mode))
    {
        if (fd_ < 0) Fail("cannot open");
    }
    ~TFile()
    {
        if (fd_ >= 0) ::close(fd_);
    }
    // A copy would close the same descriptor a second time.
    TFile(const TFile&) = delete;
    TFile& operator=(const TFile&) = delete;

    uint64_t Size() const
    {
        struct stat st { };
        if (::fstat(fd_, &st) != 0) Fail("cannot read the size of");
        return uint64_t(st.st_size);
    }
    mode_t Mode() const
    {
        struct stat st { };
        // Keeps the permission bits alone, without the file type, so that RebuildImg can create
        // its new files with the mode of the old ones.
        return ::fstat(fd_, &st) == 0 ? st.st_mode & 07777 : 0644;
    }
    // Reads n bytes at off; fewer only at the end of the file. Returns how many.
    size_t Read(void* to, size_t n, uint64_t off) const
    {
        // pread may return less than asked or be interrupted by a signal, so it is repeated until
        // n bytes are there or it returns 0, the end of the file. Callers compare the count with n
        // where a short read matters.
        size_t got = 0;
        while (got < n) {
            const ssize_t k = ::pread(fd_, static_cast<char*>(to) + got, n - got, off_t(off + got));
            if (k < 0 && errno == EINTR) continue;
            if (k < 0) Fail("cannot read");
            if (k == 0) break;
            got += size_t(k);
        }
        return got;
    }
    void Write(const void* from, size_t n, uint64_t off)
    {
        size_t put = 0;
        while (put < n) {
            const ssize_t k = ::pwrite(fd_, static_cast<const char*>(from) + put, n - put, off_t(off + put));
            if (k < 0 && errno == EINTR) continue;
            // Zero bytes written counts as a failure too; trying again could loop for ever.
            if (k <= 0) Fail("cannot write");
            put += size_t(k);
        }
    }
    void Sync()
    {
        if (::fsync(fd_) != 0) Fail("cannot sync");
    }
    void Truncate(uint64_t size)
    {
        if (::ftruncate(fd_, off_t(size)) != 0) Fail("cannot cut");
    }
    void Chmod(mode_t mode) { (void)::fchmod(fd_, mode); }

private:
    // Call it right after the failing system call, while errno still holds the reason.
    [[noreturn]] void Fail(const char* what) const
    {
        throw EFCreateError(std::string(what) + " " + path_ + ": " + std::strerror(errno));
    }
    std::string path_;
    int fd_;
};

void SyncFolderOf(const std::string& path)
{
    // A new or renamed file's name lies in its folder, which needs a sync of its own to survive a
    // crash. A bare file name has no folder part and means the current one. The sync is a best
    // effort: when the folder cannot be opened or synced, the work goes on.
    const std::string dir = ExtractFilePath(path).empty() ? "." : ExtractFilePath(path);
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        (void)::fsync(fd);
        ::close(fd);
    }
}

void Rename(const std::string& from, const std::string& to)
{
    // rename replaces the target in one step, so whoever opens that name gets the whole old file
    // or the whole new one.
    if (::rename(from.c_str(), to.c_str()) != 0)
        throw EFCreateError("cannot rename " + from + " to " + to + ": " + std::strerror(errno));
    SyncFolderOf(to);
}

// The 32 bytes of an entry as its version stores it.
std::array<uint8_t, 32> EntryBytes(const TImgArchive& a, const TImgEntry& e)
{
    // Bytes 0-3 hold the first sector, 4-7 the size (one 32-bit count in version 1, two 16-bit
    // ones in version 2) and 8-31 the name. The array starts zeroed, which pads a short name; a
    // name of 24 bytes fills its field without a terminator.
    std::array<uint8_t, 32> b {};
    PutU32LE(b.data(), e.Offset);
    if (a.Version == TImgVersion::V1) {
        PutU32LE(b.data() + 4, e.Sectors);
    } else {
        b[4] = uint8_t(e.Streaming);
        b[5] = uint8_t(e.Streaming >> 8);
        b[6] = uint8_t(e.Stored);
        b[7] = uint8_t(e.Stored >> 8);
    }
    std::memcpy(b.data() + 8, e.Name.data(), std::min<size_t>(e.Name.size(), 24));
    return b;
}

// Version 2's header: the magic, the count and the entries, in sectors (as the data after it must start).
uint32_t HeaderSectors(size_t entries)
{
    // 63 entries take 8 + 2,016 = 2,024 bytes, one sector; the 64th makes 2,056 bytes and needs a
    // second.
    return SectorsFor(8 + 32 * uint64_t(entries));
}

std::string Printable(std::string_view name)
{
    // Names come from the file and may hold any byte. What is not printable ASCII is written as
    // its code, such as \x0A for a line feed, so a message stays on one line.
    std::string out;
    for (unsigned char c : name) {
        if (c >= 0x20 && c < 0x7F) {
            out += char(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out;
}

// Finishes or drops a version 1 rebuild that stopped between its renames: the new .dir waits beside the
// old one. When the new .img is still beside the archive too, nothing was renamed: both go, the old archive
// stands. Else the new .img is in place, and its .dir follows it.
void RecoverRebuild(const std::string& imgPath, const std::string& dirPath)
{
    const std::string newDir = dirPath + ".rebuilt", newImg = imgPath + ".rebuilding";
    if (!FileExists(newDir)) {
        // A copy without a waiting .dir comes from a rebuild that stopped before its directory was
        // written, so it is of no use.
        if (FileExists(newImg)) ::unlink(newImg.c_str());
        return;
    }
    if (FileExists(newImg)) {
        ::unlink(newImg.c_str());
        ::unlink(newDir.c_str());
    } else {
        // The .img is renamed only after the new .dir was written and synced, so a .dir found
        // waiting alone is complete.
        Rename(newDir, dirPath);
    }
}

// Adds the warnings for the entries read. Those that reach past the file or into the directory
// also clear Whole, which bars later edits; odd, missing or repeated names and overlaps are only
// reported. Version 1 passes 0 as firstDataSector, since its data may begin at sector 0.
void CheckEntries(TImgArchive& a, uint32_t firstDataSector)
{
    // A partial last sector counts as a whole one: a file of 5,000 bytes has 3 sectors, so an
    // entry in sector 2 still lies inside it.
    const uint64_t sectorsInFile = SectorsFor(a.ImgSize);
    // (Names are quoted only for a warning: an archive of 16,000 entries is listed in a few milliseconds.)
    auto named = [&](size_t i) { return "entry " + std::to_string(i) + " \"" + Printable(a.Entries[i].Name) + "\""; };
    std::vector<size_t> order;
    order.reserve(a.Entries.size());
    std::unordered_map<std::string, size_t> first;
    first.reserve(a.Entries.size());
    for (size_t i = 0; i < a.Entries.size(); ++i) {
        const TImgEntry& e = a.Entries[i];
        // Added in 64 bits, because two 32-bit values from the file could wrap round to a small
        // sum and pass.
        if (e.Sectors > 0 && uint64_t(e.Offset) + e.Sectors > sectorsInFile) {
            a.Warnings.push_back(named(i) + " lies past the end of the file (sectors " + std::to_string(e.Offset)
                + " to " + std::to_string(uint64_t(e.Offset) + e.Sectors) + " of " + std::to_string(sectorsInFile)
                + ")");
            a.Whole = false;
        }
        if (e.Sectors > 0 && e.Offset < firstDataSector) {
            a.Warnings.push_back(named(i) + " lies in the archive's directory");
            a.Whole = false;
        }
        for (unsigned char c : e.Name)
            if (c < 0x20 || c >= 0x7F) {
                a.Warnings.push_back("entry " + std::to_string(i) + " has control or non-ASCII bytes in its name: \""
                    + Printable(e.Name) + "\"");
                break;
            }
        if (e.Name.empty()) a.Warnings.push_back("entry " + std::to_string(i) + " has no name");
        if (e.Sectors > 0) order.push_back(i);
        // emplace leaves the first index in place, so a third use of a name is also reported
        // against the first.
        if (const auto [it, fresh] = first.emplace(Lower(e.Name), i); !fresh)
            a.Warnings.push_back("the name \"" + Printable(e.Name) + "\" is used twice (entries "
                + std::to_string(it->second) + " and " + std::to_string(i) + "); the games take the first");
    }
    std::sort(
        order.begin(), order.end(), [&](size_t x, size_t y) { return a.Entries[x].Offset < a.Entries[y].Offset; });
    // In order of their start, comparing neighbours is enough to notice that an archive has
    // overlaps: if an entry reaches into a later one, it also reaches into the one right after it.
    for (size_t k = 1; k < order.size(); ++k) {
        const TImgEntry &p = a.Entries[order[k - 1]], &e = a.Entries[order[k]];
        if (uint64_t(p.Offset) + p.Sectors > e.Offset)
            a.Warnings.push_back("entries \"" + Printable(p.Name) + "\" and \"" + Printable(e.Name) + "\" overlap");
    }
}

void RequireWhole(const TImgArchive& a)
{
    // Edits write the directory or its count from a.Entries. With a list cut short or wrong, they
    // would drop entries or overwrite data still in use.
    if (!a.Whole)
        throw EArchiveError(a.ImgPath + " could not be read whole (" + (a.Warnings.empty() ? "" : a.Warnings[0])
            + "): nothing is written to it; rebuild it with another tool first");
}

// The first run of free sectors of that length at or after from: a gap between entries, else the end of
// the data. Sectors in use: every entry's, and the header's.
uint32_t FreeRun(const TImgArchive& a, uint32_t need, uint32_t from)
{
    std::vector<std::pair<uint64_t, uint64_t>> used;
    for (const TImgEntry& e : a.Entries)
        if (e.Sectors > 0) used.emplace_back(e.Offset, uint64_t(e.Offset) + e.Sectors);
    std::sort(used.begin(), used.end());
    uint64_t at = from;
    for (const auto& [begin, end] : used) {
        // With sectors 10-13 and 20-24 in use and a search from 10, a need of 6 fits at 14, since
        // 20 >= 14 + 6. A need of 7 does not, and goes on to the end.
        if (need > 0 && begin >= at + need) return uint32_t(at);
        // The larger of the two, as a long entry may end after one that starts later.
        at = std::max(at, end);
    }
    // Behind the last entry the run starts at the end of the file, not of that entry, so trailing
    // bytes that belong to no entry are not overwritten.
    at = std::max<uint64_t>(at, SectorsFor(a.ImgSize) > from ? SectorsFor(a.ImgSize) : from);
    // Sector numbers are stored in 32 bits. This limit also keeps the callers' at + need from
    // wrapping.
    if (at + need > 0xFFFFFFFFull) throw EArchiveError("the archive would grow past 8 TB");
    return uint32_t(at);
}

uint32_t FirstDataSector(const TImgArchive& a, size_t entries)
{
    // The count is a parameter because AddEntry asks for the directory as it will be with one
    // entry more.
    return a.Version == TImgVersion::V2 ? HeaderSectors(entries) : 0;
}

// Writes data at a sector, zero-padded to the end of its last sector, and syncs it.
void WriteData(TFile& img, uint32_t sector, std::span<const uint8_t> data)
{
    img.Write(data.data(), data.size(), uint64_t(sector) * ImgSector);
    // 5,000 bytes take 3 sectors or 6,144 bytes, so 1,144 zeros follow. Data that ends on a sector
    // boundary, or is empty, gets none.
    const size_t pad = size_t(uint64_t(SectorsFor(data.size())) * ImgSector - data.size());
    if (pad) {
        const std::vector<uint8_t> zeros(pad, 0);
        img.Write(zeros.data(), pad, uint64_t(sector) * ImgSector + data.size());
    }
    // The data must be on disk before the directory names it; otherwise a crash could leave an
    // entry pointing at sectors never written.
    img.Sync();
    Step("data");
}

// Writes the directory as it stands in a: the whole .dir of version 1 (through a temporary file), or
// version 2's entry at index (one 32-byte write).
void WriteDirectory(TImgArchive& a, TFile& img, size_t index)
{
    // The index is ignored for version 1, whose .dir is written whole.
    if (a.Version == TImgVersion::V1) {
        std::vector<uint8_t> dir;
        dir.reserve(a.Entries.size() * 32);
        for (const TImgEntry& e : a.Entries) {
            const auto b = EntryBytes(a, e);
            dir.insert(dir.end(), b.begin(), b.end());
        }
        WriteFileSafely(a.DirPath, dir.data(), dir.size());
    } else {
        const auto b = EntryBytes(a, a.Entries[index]);
        // The entries follow the 8 bytes of magic and count: entry 3 starts at byte 8 + 96 = 104.
        img.Write(b.data(), b.size(), 8 + 32 * uint64_t(index));
        img.Sync();
    }
    Step("directory");
}

void WriteCount(TImgArchive& a, TFile& img)
{
    // Version 1 stores no count; the length of its .dir gives it.
    if (a.Version != TImgVersion::V2) return;
    uint8_t b[4];
    PutU32LE(b, uint32_t(a.Entries.size()));
    img.Write(b, 4, 4);
    img.Sync();
    Step("count");
}

TImgEntry EntryAt(const TImgArchive& a, const std::string& name, uint32_t sector, uint32_t sectors)
{
    // Version 2 holds the size in 16 bits. New data has passed CheckFits by now, so the cast below
    // loses nothing.
    TImgEntry e;
    e.Name = name;
    e.Offset = sector;
    e.Sectors = sectors;
    if (a.Version == TImgVersion::V2) {
        // Stock archives keep the streaming size and leave the size in the archive 0.
        e.Streaming = uint16_t(sectors);
        e.Stored = 0;
    }
    return e;
}

void CheckFits(const TImgArchive& a, uint64_t bytes)
{
    // Tested before the archive is opened for writing, so data that is too big changes nothing on
    // disk. Version 1 stores 32-bit sector counts and has no such limit.
    if (a.Version == TImgVersion::V2 && SectorsFor(bytes) > 0xFFFF)
        throw EArchiveError("an entry of a version 2 archive holds at most 65,535 sectors (128 MB); this one needs "
            + GroupThousands(SectorsFor(bytes)));
}

size_t IndexOf(const TImgArchive& a, std::string_view name)
{
    const auto i = FindEntry(a, name);
    if (!i) throw EArchiveError(a.ImgPath + " holds no entry \"" + std::string(name) + "\"");
    return *i;
}

// Whether an entry other than entry i uses any of the sectors [at, at + n).
bool OthersUse(const TImgArchive& a, size_t i, uint32_t at, uint32_t n)
{
    for (size_t k = 0; k < a.Entries.size(); ++k) {
        const TImgEntry& e = a.Entries[k];
        // The ranges exclude their ends: sectors 10 to 14 and 14 to 16 only touch and do not count
        // as shared. The sums are 64-bit so that they cannot wrap.
        if (k != i && e.Sectors > 0 && e.Offset < uint64_t(at) + n && at < uint64_t(e.Offset) + e.Sectors) return true;
    }
    return false;
}

// Puts bytes into an entry's place: written to free sectors and pointed at; when they fit the entry's own
// sectors and no other entry shares those, then copied back into them and pointed at again (the end cut
// back when they went there).
void PutEntry(TImgArchive& a, TFile& img, size_t i, std::span<const uint8_t> data, uint32_t from)
{
    // A copy, since the entry is overwritten below while its old place is still needed. Example:
    // the entry has 4 sectors at 10, the archive is 20 sectors long without gaps, and the new data
    // needs 3. It is written at 20 and pointed at, copied to 10 and pointed at there, and the file
    // is cut back to 20 sectors. After each step the directory names a complete copy, old or new.
    const TImgEntry old = a.Entries[i];
    const uint32_t need = SectorsFor(data.size());
    const uint64_t endBefore = a.ImgSize;
    // Empty data needs no sectors: nothing is written, and the entry keeps its offset with a size
    // of 0.
    const uint32_t at = need ? FreeRun(a, need, from) : old.Offset;
    if (need) WriteData(img, at, data);
    a.ImgSize = std::max(a.ImgSize, uint64_t(at + need) * ImgSector);
    a.Entries[i] = EntryAt(a, old.Name, at, need);
    WriteDirectory(a, img, i);
    // Data that fits the entry's own sectors goes back into them, and what it took at the end is cut off;
    // not where another entry shares those sectors (an odd archive), whose bytes they still are.
    if (need && need <= old.Sectors && old.Offset >= from && at != old.Offset && !OthersUse(a, i, old.Offset, need)) {
        // The directory already points at the other copy, so a stop during this write loses
        // nothing. The test against from keeps an entry that AddEntry moves out of the directory's
        // way from being put back there.
        WriteData(img, old.Offset, data);
        a.Entries[i] = EntryAt(a, old.Name, old.Offset, need);
        WriteDirectory(a, img, i);
        // Not below the end of the entry's own sectors: an archive that ended inside them (a partial last
        // sector) now holds the whole of the new data there.
        const uint64_t end = std::max(endBefore, (uint64_t(old.Offset) + need) * ImgSector);
        // Holds only when the first copy was appended at the end. A copy placed in a gap lies
        // below the end, and there is nothing to cut off.
        if (uint64_t(at) * ImgSector >= end) {
            img.Truncate(end);
            img.Sync();
            a.ImgSize = end;
        }
    }
}

} // namespace

bool IsArchiveName(const std::string& path)
{
    return EndsWithNoCase(path, ".img") || EndsWithNoCase(path, ".dir");
}

// Returns the reason a name is refused, or an empty string for a usable one; callers throw the
// reason as their message.
std::string BadEntryName(std::string_view name)
{
    if (name.empty()) return "an entry needs a name";
    // The field holds 24 bytes; 23 leave room for a terminating zero.
    if (name.size() > 23)
        return "\"" + Printable(name) + "\" is " + std::to_string(name.size()) + " bytes long; 23 fit";
    for (unsigned char c : name)
        if (c < 0x20 || c >= 0x7F || c == '/' || c == '\\')
            return "\"" + Printable(name) + "\" holds a character the games do not read in a name";
    return {};
}

TImgArchive OpenImg(const std::string& path)
{
    // Either file of a version 1 pair may be named. Opening can change the disk even for a mere
    // listing, because it finishes or removes what an interrupted rebuild left behind.
    TImgArchive a;
    if (!FileExists(path)) throw EArchiveError("cannot open " + path + ": no such file");
    if (EndsWithNoCase(path, ".dir")) {
        a.Version = TImgVersion::V1;
        a.DirPath = path;
        a.ImgPath = Sibling(path, ".img");
        if (a.ImgPath.empty()) a.ImgPath = Sibling(path, ".IMG");
        if (a.ImgPath.empty()) throw EArchiveError(path + " has no .img beside it");
    } else {
        a.ImgPath = path;
        TFile f(path, O_RDONLY);
        uint8_t magic[4] = {};
        const size_t got = f.Read(magic, 4, 0);
        // A file shorter than 4 bytes matches no magic and is taken for version 1; the empty .img
        // that CreateImg makes for that version comes this way.
        const uint32_t m = got == 4 ? U32LE(magic) : 0;
        if (m == MagicV3) throw EArchiveError(path + " is a version 3 archive (GTA IV): it is not read here");
        if (m == MagicVerF)
            throw EArchiveError(path + " is an extended \"VERF\" archive of another tool: it is not read here");
        if (m == MagicV2) {
            a.Version = TImgVersion::V2;
        } else {
            a.Version = TImgVersion::V1;
            a.DirPath = Sibling(path, ".dir");
            if (a.DirPath.empty()) a.DirPath = Sibling(path, ".DIR");
            if (a.DirPath.empty())
                throw EArchiveError(
                    path + " has no \"VER2\" header and no .dir beside it: an encrypted or unknown archive");
        }
    }
    if (a.Version == TImgVersion::V1) {
        // Must come before the .dir is read: after a rebuild stopped between its renames, the old
        // .dir does not describe the new .img.
        RecoverRebuild(a.ImgPath, a.DirPath);
        TFile dir(a.DirPath, O_RDONLY);
        const uint64_t size = dir.Size();
        // Rounded down to whole entries: a .dir of 100 bytes gives 96, three entries, and the 4
        // left over are reported below.
        std::vector<uint8_t> b(size_t(size / 32 * 32));
        dir.Read(b.data(), b.size(), 0);
        if (size % 32) {
            a.Warnings.push_back(a.DirPath + " ends with " + std::to_string(size % 32) + " bytes of a partial entry");
            a.Whole = false;
        }
        a.Entries.reserve(b.size() / 32);
        for (size_t at = 0; at + 32 <= b.size(); at += 32) {
            TImgEntry e;
            e.Offset = U32LE(b.data() + at);
            e.Sectors = U32LE(b.data() + at + 4);
            e.Streaming = uint16_t(e.Sectors);
            // strnlen stops at the first zero or after 24 bytes, as a full field has no
            // terminator.
            e.Name.assign(reinterpret_cast<const char*>(b.data() + at + 8),
                strnlen(reinterpret_cast<const char*>(b.data() + at + 8), 24));
            a.Entries.push_back(std::move(e));
        }
        a.ImgSize = TFile(a.ImgPath, O_RDONLY).Size();
        CheckEntries(a, 0);
        return a;
    }
    // A rebuild that stopped before its rename left its copy beside the archive.
    if (FileExists(a.ImgPath + ".rebuilding")) ::unlink((a.ImgPath + ".rebuilding").c_str());
    TFile img(a.ImgPath, O_RDONLY);
    a.ImgSize = img.Size();
    uint8_t head[8] = {};
    if (img.Read(head, 8, 0) < 8) throw EArchiveError(path + " ends inside its header");
    const uint32_t count = U32LE(head + 4);
    // The header check above guarantees at least 8 bytes, so the subtraction cannot wrap. A file
    // of 2,056 bytes has room for 64 entries.
    const uint64_t fit = (a.ImgSize - 8) / 32;
    if (count > fit) {
        a.Warnings.push_back(
            "the directory counts " + GroupThousands(count) + " entries; the file holds " + GroupThousands(fit));
        a.Whole = false;
    }
    // The smaller number bounds the allocation by the file's real size, whatever the count claims.
    const size_t n = size_t(std::min<uint64_t>(count, fit));
    std::vector<uint8_t> b(n * 32);
    img.Read(b.data(), b.size(), 8);
    a.Entries.reserve(n);
    for (size_t at = 0; at < b.size(); at += 32) {
        TImgEntry e;
        e.Offset = U32LE(b.data() + at);
        e.Streaming = U16LE(b.data() + at + 4);
        e.Stored = U16LE(b.data() + at + 6);
        // A stored size other than 0 wins: streaming 12 and stored 0 give 12 sectors, streaming 12
        // and stored 9 give 9.
        e.Sectors = e.Stored ? e.Stored : e.Streaming;
        e.Name.assign(reinterpret_cast<const char*>(b.data() + at + 8),
            strnlen(reinterpret_cast<const char*>(b.data() + at + 8), 24));
        a.Entries.push_back(std::move(e));
    }
    // A count that does not fit says nothing about where the directory ends, so then only sector
    // 0, which holds the header, is treated as taken.
    CheckEntries(a, HeaderSectors(count > fit ? 0 : n));
    return a;
}

TImgArchive CreateImg(const std::string& path, TImgVersion version)
{
    TImgArchive a;
    a.Version = version;
    if (version == TImgVersion::V2) {
        a.ImgPath = path;
    } else {
        // For version 1, "x.img", "x.dir" and "x" all create the pair x.img and x.dir. Version 2
        // uses the path as given.
        const std::string stem = path.substr(0, IsArchiveName(path) ? path.size() - 4 : path.size());
        a.ImgPath = stem + ".img";
        a.DirPath = stem + ".dir";
    }
    // Both names are tested before either file is written, so a refusal leaves no half of a pair.
    // DirPath is empty for version 2.
    for (const std::string& p : { a.ImgPath, a.DirPath })
        if (!p.empty() && FileExists(p)) throw EArchiveError(p + " exists already");
    if (version == TImgVersion::V2) {
        uint8_t head[8];
        PutU32LE(head, MagicV2);
        PutU32LE(head + 4, 0);
        WriteFileSafely(a.ImgPath, head, sizeof head);
        a.ImgSize = 8;
    } else {
        WriteFileSafely(a.ImgPath, "", 0);
        WriteFileSafely(a.DirPath, "", 0);
    }
    return a;
}

std::string EntryType(std::string_view name)
{
    // The last dot counts: "a.b.DFF" gives "dff". A name without a dot, or ending in one, gives an
    // empty type.
    const size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string() : Lower(name.substr(dot + 1));
}

std::optional<size_t> FindEntry(const TImgArchive& archive, std::string_view name)
{
    // Compared in place: a copy of each of 16,000 names would cost more than the comparisons.
    auto same = [&](const std::string& entry) {
        // The sizes are compared first because std::equal gets no end for name. The casts are
        // needed as tolower is undefined for negative char values.
        return entry.size() == name.size()
            && std::equal(entry.begin(), entry.end(), name.begin(), [](char a, char b) {
                   return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
               });
    };
    // The first match wins, so a repeated name can only be reached through its first entry.
    for (size_t i = 0; i < archive.Entries.size(); ++i)
        if (same(archive.Entries[i].Name)) return i;
    return std::nullopt;
}

std::vector<uint8_t> ReadEntry(const TImgArchive& archive, const TImgEntry& entry)
{
    // Also keeps the subtraction below from wrapping for an entry that starts past the end.
    if (entry.ByteOffset() >= archive.ImgSize) return {};
    const uint64_t n = std::min(entry.ByteSize(), archive.ImgSize - entry.ByteOffset());
    std::vector<uint8_t> out(static_cast<size_t>(n));
    TFile img(archive.ImgPath, O_RDONLY);
    // Cut to what was really read, in case the file has become shorter since it was opened. The
    // result still includes the padding of the last sector.
    out.resize(img.Read(out.data(), out.size(), entry.ByteOffset()));
    return out;
}

std::vector<uint8_t> ReadEntryFile(const TImgArchive& archive, const TImgEntry& entry)
{
    std::vector<uint8_t> bytes = ReadEntry(archive, entry);
    bytes.resize(ContainedLength(bytes));
    return bytes;
}

size_t ContainedLength(std::span<const uint8_t> bytes)
{
    // Steps over the top-level sections, each a 12-byte header (type, body size, stamp) and its
    // body, then drops the zeros behind them. In an entry of 2,048 bytes with one section of size
    // 100, covered becomes 112, the zero type after it ends the walk, and the result is 112. Zeros
    // inside a section stay, since trimming stops at covered.
    size_t covered = 0;
    while (bytes.size() - covered >= 12) {
        const uint32_t type = U32LE(bytes.data() + covered), size = U32LE(bytes.data() + covered + 4);
        const uint32_t stamp = U32LE(bytes.data() + covered + 8);
        // A body that runs past the bytes at hand is not counted as a section; its bytes stay,
        // except zeros at the very end.
        if (type == 0 || stamp == 0 || size > bytes.size() - covered - 12) break;
        covered += 12 + size_t(size);
    }
    // Other bytes behind the sections are kept up to the last one that is not zero. Data without
    // sections loses only its trailing zeros.
    size_t last = bytes.size();
    while (last > covered && bytes[last - 1] == 0) --last;
    return last;
}

void ReplaceEntry(TImgArchive& a, std::string_view name, std::span<const uint8_t> data)
{
    // The checks come before the file is opened for writing, so a refused replacement leaves the
    // archive untouched.
    RequireWhole(a);
    const size_t i = IndexOf(a, name);
    CheckFits(a, data.size());
    TFile img(a.ImgPath, O_RDWR);
    PutEntry(a, img, i, data, FirstDataSector(a, a.Entries.size()));
}

void AddEntry(TImgArchive& a, std::string_view name, std::span<const uint8_t> data)
{
    RequireWhole(a);
    if (const std::string why = BadEntryName(name); !why.empty()) throw EArchiveError(why);
    if (FindEntry(a, name)) throw EArchiveError(a.ImgPath + " holds \"" + std::string(name) + "\" already");
    CheckFits(a, data.size());
    TFile img(a.ImgPath, O_RDWR);
    // Going from 63 to 64 entries moves the first data sector of version 2 from 1 to 2, so an
    // entry in sector 1 has to make way.
    const uint32_t from = FirstDataSector(a, a.Entries.size() + 1);
    if (a.Version == TImgVersion::V2) {
        // The directory grows by an entry: what lies where it grows moves out first, one entry at a time.
        for (size_t i = 0; i < a.Entries.size(); ++i) {
            const TImgEntry e = a.Entries[i];
            if (e.Sectors == 0 || e.Offset >= from) continue;
            // Read with its padding, not through ReadEntryFile, so the moved entry keeps its size
            // in sectors.
            const std::vector<uint8_t> bytes = ReadEntry(a, e);
            PutEntry(a, img, i, bytes, from);
        }
    }
    const uint32_t need = SectorsFor(data.size());
    const uint32_t at = FreeRun(a, need, from);
    if (need) WriteData(img, at, data);
    a.ImgSize = std::max(a.ImgSize, uint64_t(at + need) * ImgSector);
    a.Entries.push_back(EntryAt(a, std::string(name), at, need));
    // Version 2: the entry, then the count that takes it in.
    WriteDirectory(a, img, a.Entries.size() - 1);
    WriteCount(a, img);
}

void DeleteEntry(TImgArchive& a, std::string_view name)
{
    // Only the directory changes. The entry's sectors stay in the file and count as free for
    // FreeRun; RebuildImg is what closes such gaps.
    RequireWhole(a);
    const size_t i = IndexOf(a, name);
    TFile img(a.ImgPath, O_RDWR);
    if (a.Version == TImgVersion::V1) {
        a.Entries.erase(a.Entries.begin() + ptrdiff_t(i));
        WriteDirectory(a, img, 0);
        return;
    }
    // Version 2: the last entry takes its slot, then the count drops it from the end.
    const size_t last = a.Entries.size() - 1;
    if (i != last) {
        // This changes the order of the entries, while version 1 keeps it. A stop before the count
        // is written leaves the last entry listed twice, but no remaining entry is lost.
        a.Entries[i] = a.Entries[last];
        WriteDirectory(a, img, i);
    }
    a.Entries.pop_back();
    WriteCount(a, img);
}

void RenameEntry(TImgArchive& a, std::string_view from, std::string_view to)
{
    RequireWhole(a);
    const size_t i = IndexOf(a, from);
    if (const std::string why = BadEntryName(to); !why.empty()) throw EArchiveError(why);
    // Finding the entry itself is allowed, so a change of letter case alone, "Foo.dff" to
    // "foo.dff", goes through.
    if (const auto j = FindEntry(a, to); j && *j != i)
        throw EArchiveError(a.ImgPath + " holds \"" + std::string(to) + "\" already");
    TFile img(a.ImgPath, O_RDWR);
    a.Entries[i].Name = std::string(to);
    WriteDirectory(a, img, i);
}

void RebuildImg(TImgArchive& a)
{
    RequireWhole(a);
    TFile old(a.ImgPath, O_RDONLY);
    const std::string newImg = a.ImgPath + ".rebuilding";
    // The new offsets go into a copy, so that a still describes the old archive if anything below
    // throws.
    std::vector<TImgEntry> entries = a.Entries;
    uint64_t size = 0;
    {
        TFile out(newImg, O_RDWR | O_CREAT | O_TRUNC, old.Mode());
        // Entries are packed from here in directory order without gaps. Those that shared sectors
        // each get a copy of their own.
        uint32_t at = FirstDataSector(a, entries.size());
        std::vector<uint8_t> buf;
        for (TImgEntry& e : entries) {
            buf.resize(size_t(e.ByteSize()));
            buf.resize(old.Read(buf.data(), buf.size(), e.ByteOffset()));
            WriteData(out, at, buf);
            e = EntryAt(a, e.Name, at, e.Sectors);
            // Moves on by the size in the directory, not by the bytes read, so the offsets match
            // the sizes written there.
            at += e.Sectors;
        }
        size = uint64_t(at) * ImgSector;
        if (a.Version == TImgVersion::V2) {
            // The directory goes in after the data, once every new offset is known; its sectors
            // were left free for it.
            std::vector<uint8_t> head(8 + 32 * entries.size());
            PutU32LE(head.data(), MagicV2);
            PutU32LE(head.data() + 4, uint32_t(entries.size()));
            for (size_t i = 0; i < entries.size(); ++i) {
                const auto b = EntryBytes(a, entries[i]);
                std::memcpy(head.data() + 8 + 32 * i, b.data(), 32);
            }
            out.Write(head.data(), head.size(), 0);
            const uint64_t headEnd = uint64_t(FirstDataSector(a, entries.size())) * ImgSector;
            if (headEnd > head.size()) {
                const std::vector<uint8_t> zeros(size_t(headEnd - head.size()), 0);
                out.Write(zeros.data(), zeros.size(), head.size());
            }
            size = std::max(size, headEnd);
        }
        out.Truncate(size);
        out.Sync();
    }
    if (a.Version == TImgVersion::V1) {
        // The new .dir waits beside the old one until the new .img is in place (OpenImg finishes the job
        // when it finds it waiting).
        std::vector<uint8_t> dir;
        for (const TImgEntry& e : entries) {
            const auto b = EntryBytes(a, e);
            dir.insert(dir.end(), b.begin(), b.end());
        }
        {
            TFile d(a.DirPath + ".rebuilt", O_RDWR | O_CREAT | O_TRUNC, TFile(a.DirPath, O_RDONLY).Mode());
            d.Write(dir.data(), dir.size(), 0);
            d.Sync();
        }
        // The name of the waiting .dir must be on disk before the .img is replaced. Otherwise a
        // crash could leave the new .img with only the old .dir.
        SyncFolderOf(a.DirPath);
        Step("dir written");
        // The .img goes first, as RecoverRebuild relies on it: a missing .rebuilding file beside a
        // waiting .dir means that only the second rename is left.
        Rename(newImg, a.ImgPath);
        Step("img renamed");
        Rename(a.DirPath + ".rebuilt", a.DirPath);
        Step("dir renamed");
    } else {
        // Data and directory share one file here, so a single rename switches both.
        Rename(newImg, a.ImgPath);
        Step("img renamed");
    }
    a.Entries = std::move(entries);
    a.ImgSize = size;
}

std::optional<TArchivePath> SplitArchivePath(const std::string& path)
{
    // Tries each colon in turn, as folder names may contain one: for "a:b/gta3.img:x.dff", "a" is
    // no archive name, but "a:b/gta3.img" is, if it exists, and the entry is "x.dff". A path with
    // nothing after the colon names no entry.
    for (size_t at = path.find(':'); at != std::string::npos; at = path.find(':', at + 1)) {
        const std::string archive = path.substr(0, at);
        if (IsArchiveName(archive) && FileExists(archive) && at + 1 < path.size())
            return TArchivePath { archive, path.substr(at + 1) };
    }
    return std::nullopt;
}

} // namespace strandel
