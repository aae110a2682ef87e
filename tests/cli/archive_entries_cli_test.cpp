// check, repair and batch over IMG archives: each entry of the right extension is taken as a file is and
// named ARCHIVE:ENTRY, a model is checked against the dictionary of its name in the same archive, and what
// is repaired or converted goes back into the archive.
#include "ChunkBuilder.h"
#include "CliRun.h"
#include "FileUtil.h"
#include "Img.h"
#include "Samples.h"
#include "ScriptedUi.h"

#include <gmock/gmock.h>

#include <filesystem>

using namespace strandel;
using namespace strandel::test;
using testing::HasSubstr;

namespace {

struct TEntryFile {
    std::string name;
    Bytes bytes;
};

Bytes Corpus(const std::string& name)
{
    return ReadBytes(CorpusDir() + "/" + name);
}

// An archive of these entries: version 1 made as gta3.dir beside gta3.img, version 2 as the .img alone.
TImgArchive MakeArchive(const std::string& path, TImgVersion version, const std::vector<TEntryFile>& entries)
{
    TImgArchive archive = CreateImg(path, version);
    for (const TEntryFile& e : entries) AddEntry(archive, e.name, e.bytes);
    return archive;
}

// Stores another name for an entry, as tools that do not look leave two entries of one name.
void StoreName(const TImgArchive& archive, size_t index, const std::string& name)
{
    const bool v1 = archive.Version == TImgVersion::V1;
    Bytes dir = ReadBytes(v1 ? archive.DirPath : archive.ImgPath);
    const size_t at = (v1 ? 0 : 8) + 32 * index + 8;
    std::fill(dir.begin() + std::ptrdiff_t(at), dir.begin() + std::ptrdiff_t(at + 24), 0);
    std::copy(name.begin(), name.end(), dir.begin() + std::ptrdiff_t(at));
    WriteBytes(v1 ? archive.DirPath : archive.ImgPath, dir);
}

// The bytes an entry holds now, as the archive reads them.
Bytes EntryBytes(const std::string& archive, const std::string& name)
{
    const TImgArchive a = OpenImg(archive);
    const auto i = FindEntry(a, name);
    if (!i) return {};
    Bytes bytes = ReadEntry(a, a.Entries[*i]);
    bytes.resize(ContainedLength(bytes));
    return bytes;
}

// The bytes of an archive's files (the .img, then the .dir of version 1).
Bytes ArchiveFiles(const TImgArchive& archive)
{
    Bytes bytes = ReadBytes(archive.ImgPath);
    const Bytes dir = archive.DirPath.empty() ? Bytes() : ReadBytes(archive.DirPath);
    bytes.insert(bytes.end(), dir.begin(), dir.end());
    return bytes;
}

// A file as an entry holds it: without the zeros after its sections, which the archive cannot tell from
// its padding.
Bytes Contained(Bytes bytes)
{
    bytes.resize(ContainedLength(bytes));
    return bytes;
}

// A clump whose Struct counts an atomic it lacks.
Bytes BadClump()
{
    ChunkBuilder bad;
    bad.Begin(0x10).Data(0x01, Bytes { 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 }).End();
    return bad.Get();
}

// The archives the tests run over: made as, and named on the command line as.
struct TArchiveCase {
    TImgVersion version;
    const char* made;
    const char* given;
};
const TArchiveCase ArchiveCases[] = {
    { TImgVersion::V2, "sa.img", "sa.img" }, // San Andreas
    { TImgVersion::V1, "gta3.dir", "gta3.dir" }, // GTA III and Vice City, named by the .dir
    { TImgVersion::V1, "gta3.dir", "gta3.img" }, // or by the .img, the .dir found beside it
};

} // namespace

// Every .dff, .txd and .anm entry (any letter case) is checked and named ARCHIVE:ENTRY; a model against the
// dictionary of its name in the archive (also in another letter case); of two entries of one name only the
// first, which the games read. Other entries are left alone.
TEST(CliArchiveEntries, CheckTakesEachStreamEntryAsAFile)
{
    for (const TArchiveCase& c : ArchiveCases) {
        SCOPED_TRACE(c.given);
        TempDir tmp;
        TImgArchive archive = MakeArchive(tmp / c.made, c.version,
            { { "gtasa_lamppost1.dff", Corpus("gtasa_lamppost1.dff") },
                { "GTASA_LAMPPOST1.TXD", Corpus("mta_race_nitro.txd") },
                { "mta_race_nitro.dff", Corpus("mta_race_nitro.dff") },
                { "mta_race_nitro.txd", Corpus("mta_race_nitro.txd") },
                { "hands.anm", Corpus("gtavc_xbox_SLhandWF.anm") }, { "readme.txt", Bytes { 'n', 'o', 't', 'e' } },
                { "bad.DFF", BadClump() }, { "twice.dff", BadClump() } });
        StoreName(archive, 7, "BAD.dff");
        const std::string given = tmp / c.given, lamp = given + ":gtasa_lamppost1.dff";
        const std::string dictionary = "the dictionary " + std::string(c.given) + ":GTASA_LAMPPOST1.TXD";
        const std::string material = "Clump > Geometry List > Geometry > Material List > Material > Texture";
        const CliResult r = Cli({ "check", given });
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_EQ(r.out,
            lamp + ": warning model.missing-textures " + material + " (index 16, byte 0xAA6): the texture "
                + "\"Metal1_128\" is not in " + dictionary + "\n" + lamp + ": warning model.missing-textures "
                + material + " (index 24, byte 0xB36): the texture \"white64\" is not in " + dictionary + "\n" + lamp
                + ": note model.unused-textures (the file): " + dictionary
                + " holds 1 texture the model does not name: \"nitro\"\n" + given
                + ":bad.DFF: error structure.struct-count Clump (index 0, byte 0x0): its Struct counts 1 atomics; it "
                  "holds 0\n1 error, 2 warnings, 1 note in 6 files\n");
        EXPECT_EQ(r.err,
            "strandel-cli: " + given
                + ": the name \"BAD.dff\" is used twice (entries 6 and 7); the games take the first\n");
    }
}

// Archives among files: an entry named alone, a dictionary given in an archive, an archive that cannot be
// read (said once, status 2, the rest checked), JSON naming entries as the lines do.
TEST(CliArchiveEntries, CheckArchivesAmongFiles)
{
    TempDir tmp;
    const std::string img = tmp / "sa.img";
    MakeArchive(
        img, TImgVersion::V2, { { "mta_race_nitro.txd", Corpus("mta_race_nitro.txd") }, { "bad.dff", BadClump() } });
    WriteBytes(tmp / "lamp.dff", Corpus("gtasa_lamppost1.dff"));

    CliResult r = Cli({ "check", tmp / "lamp.dff", "--txd", img + ":MTA_RACE_NITRO.TXD" });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.out, HasSubstr("the texture \"white64\" is not in the dictionary sa.img:MTA_RACE_NITRO.TXD\n"));
    r = Cli({ "check", tmp / "lamp.dff", "--txd", img + ":none.txd" });
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "strandel-cli: Cannot open the dictionary " + img + ":none.txd.\n");

    r = Cli({ "check", img + ":bad.dff" });
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.out, testing::StartsWith(img + ":bad.dff: error structure.struct-count Clump (index 0"));
    EXPECT_THAT(r.out, HasSubstr("in 1 file\n"));

    WriteBytes(tmp / "iv.img", Bytes { 0x52, 0x2A, 0x4E, 0xA9, 3, 0, 0, 0 });
    r = Cli({ "check", tmp / "iv.img", img, tmp / "lamp.dff" });
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(Lines(r.err), 1) << r.err;
    EXPECT_THAT(r.err, HasSubstr(tmp / "iv.img: " + tmp / "iv.img is a version 3 archive"));
    EXPECT_THAT(r.out, HasSubstr(img + ":bad.dff: error structure.struct-count"));
    EXPECT_THAT(r.out, HasSubstr("1 error, 0 warnings, 1 note in 4 files\n")); // lamp.dff's bytes after its sections

    r = Cli({ "check", img, "--json" });
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(Lines(r.out), 1);
    EXPECT_THAT(r.out, HasSubstr("{\"file\":\"" + img + ":bad.dff\""));
}

// repair over an archive: each .dff, .txd and .anm entry repaired as a file is, and with --in-place the
// repaired ones written back into the archive (the others, and entries of other kinds, left as they were).
TEST(CliArchiveEntries, RepairWritesRepairedEntriesBack)
{
    for (const TArchiveCase& c : ArchiveCases) {
        SCOPED_TRACE(c.given);
        TempDir tmp;
        const Bytes large = Corpus("rwio2_large-input.dff"), lamp = Corpus("gtasa_lamppost1.dff");
        const Bytes notes = { 'n', 'o', 't', 'e' };
        const TImgArchive made = MakeArchive(tmp / c.made, c.version,
            { { "large.dff", large }, { "Lamp.DFF", lamp }, { "notes.txt", notes }, { "again.dff", large } });
        const std::string given = tmp / c.given;
        const Bytes before = ArchiveFiles(made);

        CliResult r = Cli({ "repair", given, "--fix", "bin-mesh,bounds", "--dry-run" });
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_THAT(r.out,
            HasSubstr(given + ":large.dff: bin-mesh: Clump > Geometry List > Geometry (index 8): Bin Mesh PLG added"));
        EXPECT_THAT(r.out, HasSubstr(given + ":large.dff: would be repaired\n" + given + ":Lamp.DFF: unchanged\n"));
        EXPECT_THAT(r.out, testing::EndsWith("\n2 would be repaired, 1 unchanged, 0 failed\n"));
        EXPECT_EQ(ArchiveFiles(made), before);

        r = Cli({ "repair", given, "--fix", "bin-mesh", "--in-place" });
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_THAT(r.out, HasSubstr(given + ":large.dff: repaired\n"));
        EXPECT_THAT(r.out, HasSubstr(given + ":again.dff: repaired\n"));
        // Each repaired entry (the second read after the first had grown and moved) holds what the repair of
        // the file writes; the others are as they were.
        WriteBytes(tmp / "large.dff", large);
        EXPECT_EQ(Cli({ "repair", tmp / "large.dff", "--fix", "bin-mesh", "--in-place" }).status, 0);
        EXPECT_EQ(EntryBytes(given, "large.dff"), Contained(ReadBytes(tmp / "large.dff")));
        EXPECT_EQ(EntryBytes(given, "again.dff"), Contained(ReadBytes(tmp / "large.dff")));
        EXPECT_EQ(EntryBytes(given, "lamp.dff"), Contained(lamp));
        EXPECT_EQ(EntryBytes(given, "notes.txt"), notes);
        EXPECT_EQ(Cli({ "check", given }).out.find("geometry.bin-mesh"), std::string::npos);
        r = Cli({ "repair", given, "--fix", "bin-mesh", "--in-place" });
        EXPECT_EQ(r.out,
            given + ":large.dff: unchanged\n" + given + ":Lamp.DFF: unchanged\n" + given
                + ":again.dff: unchanged\n0 repaired, 3 unchanged, 0 failed\n");

        // An archive holds several: -o is refused.
        r = Cli({ "repair", given, "--fix", "bin-mesh", "-o", tmp / "out.dff" });
        EXPECT_EQ(r.status, 2);
        EXPECT_THAT(r.err, HasSubstr("use --in-place for several, a folder or an archive"));
    }
}

// batch over an archive: the entries of the conversion's extension (any letter case), each converted as
// convert does and written back; a dry run writes nothing.
TEST(CliArchiveEntries, BatchConvertsTheEntriesOfItsExtension)
{
    for (const TArchiveCase& c : ArchiveCases) {
        SCOPED_TRACE(c.given);
        TempDir tmp;
        WriteBytes(tmp / "old.dff", MakeOldUserDataModel());
        ASSERT_EQ(Cli({ "convert", "dff-rw34", tmp / "old.dff", "-o", tmp / "new.dff" }).status, 0);
        const Bytes converted = ReadBytes(tmp / "new.dff");
        const TImgArchive made = MakeArchive(tmp / c.made, c.version,
            { { "a.dff", MakeOldUserDataModel() }, { "b.dff", converted }, { "c.DFF", Bytes { 1, 2, 3 } },
                { "t.txd", MakeDxtTxd() } });
        const std::string given = tmp / c.given;
        const Bytes before = ArchiveFiles(made);
        auto lines = [&](const std::string& done, const std::string& fail) {
            return given + ":a.dff: " + done + "\n" + given + ":b.dff: unchanged (already converted)\n" + given
                + ":c.DFF: " + fail + " (" + c.given
                + ":c.DFF is not a RenderWare stream: it holds 3 bytes, fewer than the 12 of a section header)\n"
                + "1 converted, 1 unchanged, 1 failed\n";
        };

        CliResult r = Cli({ "batch", "dff-rw34", given, "--dry-run" });
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, lines("would be converted", "would fail"));
        EXPECT_EQ(ArchiveFiles(made), before);

        r = Cli({ "batch", "dff-rw34", given });
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, lines("converted", "failed"));
        EXPECT_EQ(EntryBytes(given, "a.dff"), Contained(converted));
        EXPECT_EQ(EntryBytes(given, "c.dff"), (Bytes { 1, 2, 3 }));
        EXPECT_EQ(EntryBytes(given, "t.txd"), Contained(MakeDxtTxd()));

        // The dictionary: as the batch of a folder converts it.
        r = Cli({ "batch", "txd-xbox", given });
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, given + ":t.txd: converted\n1 converted, 0 unchanged, 0 failed\n");
        std::filesystem::create_directories(tmp / "txds");
        WriteBytes(tmp / "txds/t.txd", MakeDxtTxd());
        ASSERT_EQ(Cli({ "batch", "txd-xbox", tmp / "txds" }).status, 0);
        EXPECT_NE(ReadBytes(tmp / "txds/t.txd"), MakeDxtTxd());
        EXPECT_EQ(EntryBytes(given, "t.txd"), Contained(ReadBytes(tmp / "txds/t.txd")));
    }
    // An archive that is not there: one line, status 1.
    TempDir tmp;
    const CliResult r = Cli({ "batch", "txd-xbox", tmp / "none.img" });
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "strandel-cli: cannot open " + tmp / "none.img" + ": no such file\n");
}
