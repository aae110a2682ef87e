// IMG archives of both versions built in code: what is read (gaps, empty entries, names of 24 bytes, odd
// archives), every write path, a write stopped between each two of its steps (the archive reopens with
// every entry old or new), and every corpus file through an archive.
#include "FileUtil.h"
#include "Img.h"
#include "ScriptedUi.h"

#include <gmock/gmock.h>

#include <map>

using namespace strandel;
using namespace strandel::test;
using testing::HasSubstr;

namespace {

struct Entry {
    std::string Name; // up to 24 bytes
    uint32_t Offset, Sectors;
    Bytes Data; // written at the offset (may be shorter than the sectors)
};

Bytes EntryRecord(const Entry& e, bool v2)
{
    ByteWriter w;
    w.U32(e.Offset);
    if (v2)
        w.U16(uint16_t(e.Sectors)).U16(0);
    else
        w.U32(e.Sectors);
    Bytes b = w.Take();
    Bytes name(24, 0);
    std::copy(e.Name.begin(), e.Name.begin() + long(std::min<size_t>(24, e.Name.size())), name.begin());
    b.insert(b.end(), name.begin(), name.end());
    return b;
}

// The data file: every entry's data at its offset, the file ending at the end of the last one's sectors
// (or at end when given).
Bytes DataFile(const std::vector<Entry>& entries, Bytes head, size_t end = 0)
{
    Bytes img = std::move(head);
    for (const Entry& e : entries) {
        const size_t at = size_t(e.Offset) * ImgSector;
        if (end == 0 && img.size() < at + size_t(e.Sectors) * ImgSector)
            img.resize(at + size_t(e.Sectors) * ImgSector, 0);
        if (img.size() < at + e.Data.size()) img.resize(at + e.Data.size(), 0);
        std::copy(e.Data.begin(), e.Data.end(), img.begin() + long(at));
    }
    if (end) img.resize(end, 0);
    return img;
}

std::string WriteV2(
    const std::string& path, const std::vector<Entry>& entries, uint32_t count = UINT32_MAX, size_t end = 0)
{
    Bytes head = ByteWriter().U32(0x32524556).U32(count == UINT32_MAX ? uint32_t(entries.size()) : count).Take();
    for (const Entry& e : entries) {
        const Bytes r = EntryRecord(e, true);
        head.insert(head.end(), r.begin(), r.end());
    }
    WriteBytes(path, DataFile(entries, head, end));
    return path;
}

std::string WriteV1(const std::string& stem, const std::vector<Entry>& entries, size_t end = 0)
{
    Bytes dir;
    for (const Entry& e : entries) {
        const Bytes r = EntryRecord(e, false);
        dir.insert(dir.end(), r.begin(), r.end());
    }
    WriteBytes(stem + ".dir", dir);
    WriteBytes(stem + ".img", DataFile(entries, {}, end));
    return stem + ".img";
}

Bytes Filled(size_t n, uint8_t v)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = uint8_t(v + i * 7);
    return b;
}

// The standard test archive: a gap of two sectors after the first entry, an empty entry, a name of 24
// bytes without its zero.
std::vector<Entry> Sample(uint32_t firstSector)
{
    return {
        { "infernus.dff", firstSector, 2, Filled(3000, 1) },
        { "infernus.txd", firstSector + 4, 1, Filled(2048, 2) },
        { "empty.col", 0, 0, {} },
        { "a_name_of_24_bytes_exact", firstSector + 5, 1, Filled(10, 3) },
    };
}

// Every entry's bytes as the archive holds them (name -> bytes up to the data's length).
std::map<std::string, Bytes> Contents(const std::string& path)
{
    const TImgArchive a = OpenImg(path);
    std::map<std::string, Bytes> out;
    for (const TImgEntry& e : a.Entries) {
        Bytes b = ReadEntry(a, e);
        b.resize(ContainedLength(b));
        out[e.Name] = b;
    }
    return out;
}

// ContainedLength keeps everything up to the last byte that is not zero: test data ends in such a byte.
Bytes Trimmed(Bytes b)
{
    b.resize(ContainedLength(b));
    return b;
}

} // namespace

TEST(Img, ReadsBothVersions)
{
    TempDir tmp;
    for (const bool v2 : { true, false }) {
        SCOPED_TRACE(v2 ? "v2" : "v1");
        const std::string path = v2 ? WriteV2(tmp / "gta3.img", Sample(1)) : WriteV1(tmp / "gta3", Sample(0));
        const TImgArchive a = OpenImg(path);
        EXPECT_EQ(a.Version, v2 ? TImgVersion::V2 : TImgVersion::V1);
        EXPECT_TRUE(a.Whole);
        EXPECT_THAT(a.Warnings, testing::IsEmpty());
        ASSERT_EQ(a.Entries.size(), 4u);
        EXPECT_EQ(a.Entries[3].Name, "a_name_of_24_bytes_exact");
        EXPECT_EQ(a.Entries[0].ByteSize(), 4096u);
        EXPECT_EQ(a.Entries[2].Sectors, 0u);
        EXPECT_EQ(*FindEntry(a, "INFERNUS.TXD"), 1u);
        const Bytes first = ReadEntry(a, a.Entries[0]);
        ASSERT_EQ(first.size(), 4096u);
        EXPECT_EQ(Bytes(first.begin(), first.begin() + 3000), Filled(3000, 1));
        EXPECT_TRUE(ReadEntry(a, a.Entries[2]).empty());
        // Opened by its .dir, version 1 is the same archive.
        if (!v2) {
            EXPECT_EQ(OpenImg(tmp / "gta3.dir").Entries.size(), 4u);
        }
    }
}

TEST(Img, OddArchivesAreListedWithWarningsOrRefused)
{
    TempDir tmp;
    struct Case {
        const char* Name;
        std::function<std::string()> Make;
        const char* Says;
        bool Whole;
    };
    const Case cases[] = {
        { "count past the file", [&] { return WriteV2(tmp / "a.img", Sample(1), 1000); },
            "counts 1,000 entries; the file holds", false },
        { "entry past the end",
            [&] {
                auto e = Sample(1);
                e[1].Offset = 40;
                return WriteV2(tmp / "b.img", e, UINT32_MAX, 6 * ImgSector);
            },
            "lies past the end of the file", false },
        { "entry in the directory",
            [&] {
                auto e = Sample(1);
                e[0].Offset = 0;
                e[0].Data.clear();
                return WriteV2(tmp / "c.img", e);
            },
            "lies in the archive's directory", false },
        { "overlapping entries",
            [&] {
                auto e = Sample(1);
                e[1].Offset = 2;
                return WriteV2(tmp / "d.img", e);
            },
            "overlap", true },
        { "a name twice",
            [&] {
                auto e = Sample(1);
                e[1].Name = "INFERNUS.DFF";
                return WriteV2(tmp / "e.img", e);
            },
            "is used twice", true },
        { "control bytes in a name",
            [&] {
                auto e = Sample(1);
                e[1].Name = "bad\nname.txd";
                return WriteV2(tmp / "f.img", e);
            },
            "bad\\x0Aname.txd", true },
        { "a partial .dir entry",
            [&] {
                const std::string p = WriteV1(tmp / "g", Sample(0));
                Bytes dir = ReadBytes(tmp / "g.dir");
                dir.resize(dir.size() + 5);
                WriteBytes(tmp / "g.dir", dir);
                return p;
            },
            "bytes of a partial entry", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string path = c.Make();
        const TImgArchive a = OpenImg(path);
        EXPECT_EQ(a.Whole, c.Whole);
        std::string warnings;
        for (const std::string& w : a.Warnings) warnings += w + "\n";
        EXPECT_THAT(warnings, HasSubstr(c.Says));
        if (!c.Whole) {
            // Nothing is written to an archive that could not be read whole.
            const Bytes before = ReadBytes(path);
            TImgArchive w = a;
            EXPECT_THROW(RenameEntry(w, "infernus.dff", "x.dff"), EArchiveError);
            EXPECT_EQ(ReadBytes(path), before);
        }
    }
    // What is no archive of these games is refused, saying what it is.
    const std::pair<Bytes, const char*> refused[] = {
        { ByteWriter().U32(0xA94E2A52).U32(3).Take(), "version 3 archive" },
        { ByteWriter().U32(0x46524556).U32(0).Take(), "VERF" },
        { ByteWriter().U32(0x12345678).Take(), "encrypted or unknown" },
    };
    for (const auto& [bytes, says] : refused) {
        WriteBytes(tmp / "x.img", bytes);
        try {
            OpenImg(tmp / "x.img");
            ADD_FAILURE() << says;
        } catch (const EArchiveError& e) {
            EXPECT_THAT(e.what(), HasSubstr(says));
        }
    }
}

TEST(Img, EveryWritePath)
{
    TempDir tmp;
    for (const bool v2 : { true, false }) {
        SCOPED_TRACE(v2 ? "v2" : "v1");
        const std::string path = v2 ? WriteV2(tmp / "w.img", Sample(1)) : WriteV1(tmp / "w", Sample(0));
        TImgArchive a = OpenImg(path);
        const uint64_t size = a.ImgSize;
        std::map<std::string, Bytes> want = Contents(path);

        // Smaller than its sectors: in place, the archive does not grow.
        const uint32_t at = a.Entries[0].Offset;
        ReplaceEntry(a, "infernus.dff", Filled(100, 9));
        want["infernus.dff"] = Filled(100, 9);
        EXPECT_EQ(OpenImg(path).Entries[0].Offset, at);
        EXPECT_EQ(OpenImg(path).ImgSize, size);
        EXPECT_EQ(Contents(path), want);
        // Two sectors fit the gap after the first entry (its own sector and the two free ones do not all
        // hold three; the gap holds two).
        ReplaceEntry(a, "infernus.txd", Filled(4000, 4));
        want["infernus.txd"] = Trimmed(Filled(4000, 4));
        EXPECT_EQ(OpenImg(path).ImgSize, size);
        EXPECT_EQ(Contents(path), want);
        // Bigger than any gap: at the end.
        ReplaceEntry(a, "a_name_of_24_bytes_exact", Filled(9000, 5));
        want["a_name_of_24_bytes_exact"] = Trimmed(Filled(9000, 5));
        EXPECT_GT(OpenImg(path).ImgSize, size);
        EXPECT_EQ(Contents(path), want);

        // Added entries: version 2's directory grows over the first entry's sectors, which move.
        for (int k = 0; k < 70; ++k) {
            const std::string name = "added" + std::to_string(k) + ".dff";
            AddEntry(a, name, Filled(50 + size_t(k), uint8_t(k)));
            want[name] = Trimmed(Filled(50 + size_t(k), uint8_t(k)));
        }
        EXPECT_EQ(Contents(path), want);
        EXPECT_TRUE(OpenImg(path).Whole);
        EXPECT_THAT(OpenImg(path).Warnings, testing::IsEmpty());
        EXPECT_THROW(AddEntry(a, "Added3.DFF", Filled(5, 1)), EArchiveError);
        EXPECT_THROW(AddEntry(a, "a/b.dff", Filled(5, 1)), EArchiveError);
        EXPECT_THROW(AddEntry(a, std::string(24, 'n'), Filled(5, 1)), EArchiveError);

        DeleteEntry(a, "added3.dff");
        want.erase("added3.dff");
        RenameEntry(a, "infernus.txd", "cheetah.txd");
        want["cheetah.txd"] = want["infernus.txd"];
        want.erase("infernus.txd");
        EXPECT_EQ(Contents(path), want);
        EXPECT_THROW(RenameEntry(a, "cheetah.txd", "added4.dff"), EArchiveError);

        // Rebuilt: the same entries, no sector unused.
        RebuildImg(a);
        const TImgArchive r = OpenImg(path);
        EXPECT_EQ(Contents(path), want);
        uint64_t sectors = v2 ? (8 + 32 * r.Entries.size() + ImgSector - 1) / ImgSector : 0;
        for (const TImgEntry& e : r.Entries) sectors += e.Sectors;
        EXPECT_EQ(r.ImgSize, sectors * ImgSector);
        EXPECT_FALSE(FileExists(path + ".rebuilding"));
    }
}

// Two entries that share a sector (an odd archive, still written to): new bytes for one of them go where
// the other's bytes are not, even where they would fit the entry's own sectors.
TEST(Img, AWriteToAnEntryThatSharesSectorsKeepsTheOthersBytes)
{
    TempDir tmp;
    for (const bool v2 : { true, false }) {
        SCOPED_TRACE(v2 ? "v2" : "v1");
        auto entries = Sample(v2 ? 1 : 0);
        entries[1].Offset = entries[0].Offset + 1; // the .txd in the .dff's second sector
        const std::string path = v2 ? WriteV2(tmp / "s.img", entries) : WriteV1(tmp / "s", entries);
        TImgArchive a = OpenImg(path);
        ASSERT_TRUE(a.Whole);
        std::map<std::string, Bytes> want = Contents(path);
        ReplaceEntry(a, "infernus.txd", Filled(100, 9));
        want["infernus.txd"] = Filled(100, 9);
        EXPECT_EQ(Contents(path), want);
        EXPECT_NE(OpenImg(path).Entries[1].Offset, entries[1].Offset);
    }
}

// An archive that ends inside its last entry's sector (the games read it): that entry's new bytes, which
// fit its sector, are all there, though the file ended before the end of the sector.
TEST(Img, TheLastEntryOfAnArchiveEndingInAPartialSectorTakesNewBytesWhole)
{
    TempDir tmp;
    for (const bool v2 : { true, false }) {
        SCOPED_TRACE(v2 ? "v2" : "v1");
        const uint32_t first = v2 ? 1 : 0;
        const std::vector<Entry> entries = { { "infernus.dff", first, 2, Filled(3000, 1) },
            { "infernus.txd", first + 2, 1, Filled(10, 2) } };
        const size_t end = size_t(first + 2) * ImgSector + 10;
        const std::string path = v2 ? WriteV2(tmp / "p.img", entries, UINT32_MAX, end) : WriteV1(tmp / "p", entries, end);
        TImgArchive a = OpenImg(path);
        ASSERT_TRUE(a.Whole);
        std::map<std::string, Bytes> want = Contents(path);
        ReplaceEntry(a, "infernus.txd", Filled(1500, 6));
        want["infernus.txd"] = Trimmed(Filled(1500, 6));
        EXPECT_EQ(Contents(path), want);
        EXPECT_EQ(OpenImg(path).ImgSize, size_t(first + 3) * ImgSector);
    }
}

TEST(Img, AWriteStoppedBetweenItsStepsLeavesEachEntryOldOrNew)
{
    TempDir tmp;
    struct Op {
        const char* Name;
        std::function<void(TImgArchive&)> Run;
        bool FullDirectory = false; // the archive's directory fills its first sector: adding moves an entry
    };
    const Op ops[] = {
        { "replace in place", [](TImgArchive& a) { ReplaceEntry(a, "infernus.dff", Filled(100, 9)); } },
        { "replace at the end", [](TImgArchive& a) { ReplaceEntry(a, "infernus.dff", Filled(20000, 9)); } },
        { "add",
            [](TImgArchive& a) {
                for (int k = 0; k < 3; ++k) AddEntry(a, "n" + std::to_string(k) + ".dff", Filled(60, uint8_t(k)));
            },
            true },
        { "delete", [](TImgArchive& a) { DeleteEntry(a, "infernus.dff"); } },
        { "rename", [](TImgArchive& a) { RenameEntry(a, "infernus.dff", "banshee.dff"); } },
        { "rebuild", [](TImgArchive& a) { RebuildImg(a); } },
    };
    for (const bool v2 : { true, false }) {
        for (const Op& op : ops) {
            // The archive after every step the operation makes, to compare with: each stop must leave
            // every entry as it was before or as it is after.
            for (int stopAfter = 1;; ++stopAfter) {
                SCOPED_TRACE(
                    std::string(v2 ? "v2 " : "v1 ") + op.Name + ", stopped after step " + std::to_string(stopAfter));
                const std::string dir = tmp / (std::string(v2 ? "v2" : "v1") + op.Name + std::to_string(stopAfter));
                std::filesystem::create_directories(dir);
                std::vector<Entry> sample = Sample(v2 ? 1 : 0);
                for (int k = 0; op.FullDirectory && k < 58; ++k)
                    sample.push_back({ "e" + std::to_string(k) + ".col", 0, 0, {} });
                const std::string path = v2 ? WriteV2(dir + "/s.img", sample) : WriteV1(dir + "/s", sample);
                const std::map<std::string, Bytes> before = Contents(path);
                int steps = 0;
                bool stopped = false;
                ImgStepHook = [&](std::string_view) {
                    if (++steps == stopAfter) throw std::runtime_error("stopped");
                };
                TImgArchive a = OpenImg(path);
                try {
                    op.Run(a);
                } catch (const std::runtime_error& e) {
                    stopped = std::string(e.what()) == "stopped";
                }
                ImgStepHook = nullptr;
                const TImgArchive back = OpenImg(path);
                EXPECT_TRUE(back.Whole);
                // Each entry of the archive now holds its old bytes or the operation's.
                for (const auto& [name, bytes] : Contents(path)) {
                    const bool old = before.count(name) && before.at(name) == bytes;
                    const bool fresh = name.starts_with("n") || name == "banshee.dff"
                        || bytes == Trimmed(Filled(100, 9)) || bytes == Trimmed(Filled(20000, 9))
                        || (before.count(name) && before.at(name) == bytes);
                    EXPECT_TRUE(old || fresh) << name;
                }
                if (!stopped) break;
            }
        }
    }
}

TEST(Img, EveryCorpusFileGoesThroughAnArchive)
{
    TempDir tmp;
    TImgArchive a = CreateImg(tmp / "corpus.img", TImgVersion::V2);
    std::map<std::string, Bytes> files;
    for (const std::string& file : CorpusFiles()) {
        const std::string name = std::filesystem::path(file).filename().string();
        if (!BadEntryName(name).empty()) continue;
        files[name] = ReadBytes(file);
        AddEntry(a, name, files[name]);
    }
    ASSERT_GT(files.size(), 30u); // (the names of 24 bytes and more cannot be entries)
    const TImgArchive back = OpenImg(tmp / "corpus.img");
    size_t exact = 0;
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        const auto i = FindEntry(back, name);
        ASSERT_TRUE(i);
        const Bytes held = ReadEntry(back, back.Entries[*i]);
        // The archive pads each file with zeros to its sectors; what is read back is the file, up to the
        // zeros it may end with itself (which no reader can tell from the padding).
        ASSERT_GE(held.size(), bytes.size());
        EXPECT_EQ(Bytes(held.begin(), held.begin() + long(bytes.size())), bytes);
        EXPECT_TRUE(std::all_of(held.begin() + long(bytes.size()), held.end(), [](uint8_t b) { return b == 0; }));
        exact += ContainedLength(held) == bytes.size();
    }
    EXPECT_GT(exact, files.size() / 2);
}

TEST(Img, ArchivePathsNameAnEntry)
{
    TempDir tmp;
    const std::string path = WriteV2(tmp / "gta3.img", Sample(1));
    const auto p = SplitArchivePath(path + ":infernus.dff");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->Archive, path);
    EXPECT_EQ(p->Entry, "infernus.dff");
    EXPECT_FALSE(SplitArchivePath(tmp / "missing.img:infernus.dff"));
    EXPECT_FALSE(SplitArchivePath(tmp / "model.dff"));
}
