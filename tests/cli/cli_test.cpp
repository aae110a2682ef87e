// strandel-cli as a user runs it: output, exit status and one clear line on stderr for every failure. The
// commands run in process (RunCli); a command that could hang runs as the program.
#include "ChunkBuilder.h"
#include "CliRun.h"
#include "FileUtil.h"
#include "Models.h"
#include "PngReader.h"
#include "ProgramVersion.h"
#include "Samples.h"
#include "ScopedEnv.h"
#include "ScriptedUi.h"
#include "TreeDump.h"

#include <gmock/gmock.h>

#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace strandel;
using namespace strandel::test;

namespace {
// A D3D8 dictionary of 1 x 1 8888 textures named as given (the bytes as they are, control bytes and all).
Bytes Dictionary(const std::vector<std::string>& names)
{
    ChunkBuilder c;
    c.Begin(0x16).Data(0x01, ByteWriter().U16(uint16_t(names.size())).U16(0).Take());
    for (const std::string& name : names) {
        ByteWriter b;
        b.U32(8).U32(0x1102).Fixed(name, 32).Fixed("", 32).U32(0x500).U32(1).U16(1).U16(1).U8(32).U8(1).U8(4).U8(0);
        b.U32(4).U32(0xFF336699);
        c.Begin(0x15).Data(0x01, b.Take()).Begin(0x03).End().End();
    }
    c.Begin(0x03).End().End();
    return c.Take();
}

std::string Text(const std::string& path)
{
    const Bytes b = ReadBytes(path);
    return std::string(b.begin(), b.end());
}
} // namespace

TEST(Cli, TreeAndSave)
{
    TempDir tmp;
    ChunkBuilder b;
    b.Begin(0x10).Data(0x01, Bytes(4)).End().Raw(Bytes(3));
    WriteBytes(tmp / "a.dff", b.Get());
    CliResult r = Cli({ "tree", tmp / "a.dff" });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Clump  (16 bytes @ 0x0C) - [0x10]\n\tStruct  (4 bytes @ 0x18) - [0x01]\n");
    EXPECT_EQ(r.err, "strandel-cli: 3 bytes after the last section are kept as they are\n");

    r = Cli({ "save", tmp / "a.dff", tmp / "b.dff" });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadBytes(tmp / "b.dff"), b.Get());
}

// The tests' tree printer is the command's text: what a test expects reads as what a user sees.
TEST(Cli, TreeIsTheTestsTreeDump)
{
    for (const std::string name : { "gtasa_infernus_rwparser.dff", "gta3mod_hud.txd" }) {
        SCOPED_TRACE(name);
        Fixture f;
        ASSERT_TRUE(f.Open(ReadBytes(CorpusDir() + "/" + name)));
        const CliResult r = Cli({ "tree", CorpusDir() + "/" + name });
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, TreeDump(f.app));
        EXPECT_GT(std::count(r.out.begin(), r.out.end(), '\n'), 10);
    }
}

TEST(Cli, ShowPrintsTheDisplayOfOneSection)
{
    TempDir tmp;
    ChunkBuilder b;
    ByteWriter w;
    w.U16(0x1102).U16(1);
    b.Begin(0x06).Data(0x01, w.Get()).Data(0x02, RwString("body")).End();
    WriteBytes(tmp / "t.dff", b.Get());
    CliResult r = Cli({ "show", tmp / "t.dff", "1", "--hex", "--dec-offset" });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
        "[0x01] Struct\nTexture > Struct\nSize: 4 Bytes\nOffset: 24\n"
        "\nFilter Flags: 0x1102\nUnknown: 1\n"
        "\n00000018  02 11 01 00              ....\n");
    r = Cli({ "show", tmp / "t.dff", "0" });
    EXPECT_EQ(r.out, "[0x06] Texture\nTexture\nSize: 36 Bytes\nOffset: 0x0C\nThis section contains child sections.\n");
    for (const char* bad : { "3", "-1", "x" }) {
        r = Cli({ "show", tmp / "t.dff", bad });
        EXPECT_EQ(r.status, 1) << bad;
        EXPECT_EQ(Lines(r.err), 1) << r.err;
    }
}

TEST(Cli, ShowNeverWritesControlBytesFromTheFile)
{
    TempDir tmp;
    std::string evil = "\x1b[31mred\r\nFrame Name: injected\x7f";
    ChunkBuilder b;
    b.Begin(0x03).Data(0x02, RwString(evil)).Data(0x0253F2FE, Bytes(evil.begin(), evil.end())).End();
    WriteBytes(tmp / "s.dff", b.Get());
    CliResult r = Cli({ "show", tmp / "s.dff", "1" });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("String: \\x1B[31mred\\x0D\\x0AFrame Name: injected\\x7F\n"), std::string::npos) << r.out;
    r = Cli({ "show", tmp / "s.dff", "2" });
    EXPECT_NE(r.out.find("Frame Name: \\x1B[31mred\\x0D\\x0AFrame Name: injected\\x7F\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
}

TEST(Cli, RecalcAndParseErrors)
{
    TempDir tmp;
    ChunkBuilder b;
    b.Begin(0x10).Data(0x01, Bytes(4)).DataV(0x02, 0x310, Bytes(4)).End();
    WriteBytes(tmp / "bad.dff", b.Get());
    CliResult r = Cli({ "save", tmp / "bad.dff", tmp / "out.dff", "--recalc" });
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(Lines(r.err), 1) << r.err;
    EXPECT_NE(r.err.find("--force"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(tmp / "out.dff"));
    r = Cli({ "save", tmp / "bad.dff", tmp / "out.dff", "--recalc", "--force" });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadBytes(tmp / "out.dff").size(), b.Get().size());
}

TEST(Cli, FailuresGiveOneLineAndNonZeroStatus)
{
    TempDir tmp;
    WriteBytes(tmp / "a.dff", ChunkBuilder().Data(0x10, Bytes(4)).Take());
    WriteBytes(tmp / "locked.dff", ChunkBuilder().Data(0x10, Bytes(4)).Take());
    ::chmod((tmp / "locked.dff").c_str(), 0);
    bool root = ::geteuid() == 0; // root reads files whatever their mode
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* says;
    };
    const Case cases[] = {
        { { "tree", tmp / "missing.dff" }, 1, "no such file" },
        { { "tree", tmp.Path().string() }, 1, "is a folder" },
        { { "save", tmp / "a.dff", tmp.Path().string() }, 1, "is a folder" },
        { { "save", tmp / "a.dff", tmp / "nofolder/out.dff" }, 1, "Cannot" },
        { { "save", tmp / "a.dff", tmp / "a.dff/out.dff" }, 1, "Cannot" },
        { { "tree" }, 2, "usage" },
        { { "save", tmp / "a.dff", tmp / "b.dff", "--bogus" }, 2, "unknown option" },
        { { "frobnicate", "x" }, 2, "usage" },
        { { "tree", tmp / "locked.dff" }, root ? 0 : 1, root ? "" : "Permission denied" },
    };
    for (const auto& c : cases) {
        CliResult r = Cli(c.args);
        std::string what = c.args[0] + " " + (c.args.size() > 1 ? c.args.back() : "");
        EXPECT_EQ(r.status, c.status) << what;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << what << ": " << r.err;
        if (c.status == 1) {
            EXPECT_EQ(Lines(r.err), 1) << what << ": " << r.err;
        }
    }
}

TEST(Cli, BadCatalogueKeyIsAWarningAndTheCommandGoesOn)
{
    TempDir tmp;
    std::string ini = "[SectionTypes]\n10=Clump\n0x01=Struct\n";
    WriteBytes(tmp / "RW_Secs.ini", Bytes(ini.begin(), ini.end()));
    ChunkBuilder b;
    b.Begin(0x10).Data(0x01, Bytes(4)).End();
    WriteBytes(tmp / "a.dff", b.Get());
    const ScopedEnv home({ { "STRANDEL_HOME", tmp.Path().string() } });
    CliResult r = Cli({ "tree", tmp / "a.dff" });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Clump  (16 bytes @ 0x0C) - [0x10]\n\tUNKNOWN  (4 bytes @ 0x18) - [0x01]\n");
    EXPECT_EQ(r.err, "strandel-cli: warning: '0x01' is not a valid hexadecimal section type in RW_Secs.ini\n");
    r = Cli({ "save", tmp / "a.dff", tmp / "b.dff" });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadBytes(tmp / "b.dff"), b.Get());
}

TEST(Cli, ExportThenImportGivesBackTheFile)
{
    TempDir tmp;
    auto model = [](bool emptyFrameList) {
        ChunkBuilder b;
        b.Begin(0x10).Data(0x01, Bytes(12, 1));
        if (emptyFrameList)
            b.Empty(0x0E);
        else
            b.Begin(0x0E).Data(0x01, Bytes(8, 2)).Begin(0x03).Data(0x0253F2FE, { 'b', 'o', 'd', 'y' }).End().End();
        b.Data(0x02, RwString("abc")).End();
        return b.Take();
    };
    WriteBytes(tmp / "full.dff", model(false));
    WriteBytes(tmp / "emptied.dff", model(true));

    // Index 2 is the frame list (as `show` counts).
    CliResult r = Cli({ "export", tmp / "full.dff", "2", tmp / "frames.bin" });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(ReadBytes(tmp / "frames.bin"),
        ChunkBuilder().Data(0x01, Bytes(8, 2)).Begin(0x03).Data(0x0253F2FE, { 'b', 'o', 'd', 'y' }).End().Take());
    r = Cli({ "export", tmp / "full.dff", "5", tmp / "name.bin" });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadBytes(tmp / "name.bin"), Bytes({ 'b', 'o', 'd', 'y' }));

    r = Cli({ "import", tmp / "emptied.dff", "2", tmp / "frames.bin", "-o", tmp / "out.dff" });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(ReadBytes(tmp / "out.dff"), model(false));
    EXPECT_EQ(ReadBytes(tmp / "emptied.dff"), model(true)) << "the input stays as it was";
    // -o may come first; raw bytes make data.
    WriteBytes(tmp / "raw.bin", Bytes(5, 7));
    r = Cli({ "import", "-o", tmp / "raw.dff", tmp / "emptied.dff", "2", tmp / "raw.bin" });
    EXPECT_EQ(r.status, 0) << r.err;
    ChunkBuilder raw;
    raw.Begin(0x10).Data(0x01, Bytes(12, 1)).Data(0x0E, Bytes(5, 7)).Data(0x02, RwString("abc")).End();
    EXPECT_EQ(ReadBytes(tmp / "raw.dff"), raw.Get());
}

TEST(Cli, AppendStampsTheAppendedSectionsWithTheFilesVersion)
{
    TempDir tmp;
    const Bytes a = ChunkBuilder().Begin(0x10).Data(0x01, Bytes(4)).End().Take();
    ChunkBuilder old(0x310);
    old.Begin(0x16).Data(0x01, Bytes(4, 3)).End().Data(0x02, RwString("x"));
    WriteBytes(tmp / "a.dff", a);
    WriteBytes(tmp / "old.txd", old.Get());
    CliResult r = Cli({ "append", tmp / "a.dff", tmp / "old.txd", "-o", tmp / "out.dff" });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    Bytes expected = a;
    ChunkBuilder stamped;
    stamped.Begin(0x16).Data(0x01, Bytes(4, 3)).End().Data(0x02, RwString("x"));
    expected.insert(expected.end(), stamped.Get().begin(), stamped.Get().end());
    EXPECT_EQ(ReadBytes(tmp / "out.dff"), expected);
}

TEST(Cli, ExportImportAppendFailures)
{
    TempDir tmp;
    ChunkBuilder b;
    b.Begin(0x10).Data(0x01, Bytes(4)).Empty(0x03).End();
    WriteBytes(tmp / "a.dff", b.Get());
    ChunkBuilder bad;
    bad.Begin(0x10).Data(0x01, Bytes(4)).DataV(0x02, 0x310, Bytes(4)).End();
    WriteBytes(tmp / "bad.dff", bad.Get());
    Bytes note = b.Get();
    note.push_back(7);
    WriteBytes(tmp / "note.dff", note);
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* says;
    };
    const std::string out = tmp / "out.bin";
    const Case cases[] = {
        { { "export", tmp / "a.dff", "3", out }, 1, "out of range" },
        { { "export", tmp / "a.dff", "x", out }, 1, "not a valid section index" },
        { { "export", tmp / "a.dff", "2", out }, 1, "Error, nothing exported!" },
        { { "export", tmp / "missing.dff", "0", out }, 1, "no such file" },
        { { "export", tmp / "a.dff", "0", tmp.Path().string() }, 1, "is a folder" },
        { { "export", tmp / "a.dff", "0", tmp / "nofolder/out.bin" }, 1, "Cannot" },
        { { "import", tmp / "a.dff", "1", tmp / "missing.bin", "-o", out }, 1, "no such file" },
        { { "import", tmp / "a.dff", "1", tmp.Path().string(), "-o", out }, 1, "is a folder" },
        { { "import", tmp / "a.dff", "9", tmp / "a.dff", "-o", out }, 1, "out of range" },
        { { "import", tmp / "bad.dff", "1", tmp / "a.dff", "-o", out }, 1, "--force" },
        { { "append", tmp / "a.dff", tmp / "missing.bin", "-o", out }, 1, "no such file" },
        { { "append", tmp / "missing.dff", tmp / "a.dff", "-o", out }, 1, "no such file" },
        { { "append", tmp / "bad.dff", tmp / "a.dff", "-o", out }, 1, "--force" },
        { { "append", tmp / "a.dff", tmp / "a.dff", "-o", tmp.Path().string() }, 1, "is a folder" },
        { { "import", tmp / "a.dff", "1", tmp / "a.dff" }, 2, "needs -o OUT" },
        { { "append", tmp / "a.dff", tmp / "a.dff", "-o", out, "--bogus" }, 2, "unknown option" },
        { { "append", tmp / "a.dff", "-o", out }, 2, "usage" },
        { { "export", tmp / "a.dff", "0" }, 2, "usage" },
        // Digits only: no blanks, no sign.
        { { "export", tmp / "a.dff", " 1", out }, 1, "' 1' is not a valid section index" },
        { { "export", tmp / "a.dff", "+1", out }, 1, "'+1' is not a valid section index" },
        { { "import", tmp / "a.dff", "-1", tmp / "a.dff", "-o", out }, 1, "'-1' is not a valid section index" },
        { { "show", tmp / "a.dff", "0", "--max-sec-length", "+4" }, 1, "not a valid section length" },
        // A bad IN is the one line, before any note about FILE (whose trailing bytes give one).
        { { "import", tmp / "note.dff", "1", tmp / "missing.bin", "-o", out }, 1, "no such file" },
        { { "append", tmp / "note.dff", tmp / "missing.bin", "-o", out }, 1, "no such file" },
    };
    for (const auto& c : cases) {
        std::string what;
        for (const auto& a : c.args) what += " " + a;
        CliResult r = Cli(c.args);
        EXPECT_EQ(r.status, c.status) << what;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << what << ": " << r.err;
        if (c.status == 1) {
            EXPECT_EQ(Lines(r.err), 1) << what << ": " << r.err;
        }
        EXPECT_FALSE(std::filesystem::exists(out)) << what;
    }
    EXPECT_EQ(ReadBytes(tmp / "a.dff"), b.Get());

    // With --force the file with errors is written.
    CliResult r = Cli({ "append", tmp / "bad.dff", tmp / "a.dff", "-o", out, "--force" });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadBytes(out).size(), bad.Get().size() + b.Get().size());
}

TEST(Cli, ConvertBatchAndSkin)
{
    TempDir tmp;
    // Single files: converted, written elsewhere or in place; a second run finds it converted already.
    WriteBytes(tmp / "old.dff", MakeOldUserDataModel());
    CliResult r = Cli({ "convert", "dff-rw34", tmp / "old.dff", "-o", tmp / "new.dff" });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, tmp / "old.dff" + ": converted to " + tmp / "new.dff" + "\n");
    EXPECT_EQ(ReadBytes(tmp / "old.dff"), MakeOldUserDataModel());
    const Bytes converted = ReadBytes(tmp / "new.dff");
    EXPECT_EQ(U32LE(converted.data() + 8), 0x1003FFFFu);
    r = Cli({ "convert", "dff-rw34", tmp / "new.dff" });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, tmp / "new.dff" + ": unchanged (already converted)\n");
    WriteBytes(tmp / "t.txd", MakeDxtTxd());
    r = Cli({ "convert", "txd-xbox", tmp / "t.txd" });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(U32LE(ReadBytes(tmp / "t.txd").data() + 8), 0x1400FFFFu);
    // A dictionary that cannot be converted is not written.
    ChunkBuilder pc;
    pc.Begin(0x16).Data(0x01, Bytes(4, 0)).Begin(0x15).Data(0x01, Bytes(88, 0)).End().End();
    WriteBytes(tmp / "pc.txd", pc.Get());
    r = Cli({ "convert", "txd-xbox", tmp / "pc.txd" });
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(ReadBytes(tmp / "pc.txd"), pc.Get());
    EXPECT_NE(r.err.find("no textures converted"), std::string::npos);
    EXPECT_NE(r.err.find("First constant was not 8 but 0!"), std::string::npos) << r.err;

    // A folder: every file reported, then the summary; the status says whether all are converted now.
    const std::string dir = tmp / "models";
    ::mkdir(dir.c_str(), 0755);
    WriteBytes(dir + "/a.dff", MakeOldUserDataModel());
    WriteBytes(dir + "/b.dff", converted);
    WriteBytes(dir + "/c.dff", Bytes { 1, 2, 3 });
    ::mkdir((dir + "/d.dff").c_str(), 0755);
    r = Cli({ "batch", "dff-rw34", dir, "--dry-run" });
    EXPECT_EQ(ReadBytes(dir + "/a.dff"), MakeOldUserDataModel());
    r = Cli({ "batch", "dff-rw34", dir });
    EXPECT_EQ(r.out,
        dir + "/a.dff: converted\n" + dir + "/b.dff: unchanged (already converted)\n" + dir
            + "/c.dff: failed (c.dff is not a RenderWare stream: it holds 3 bytes, fewer than the 12 of a section "
              "header)\n1 converted, 1 unchanged, 1 failed\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(ReadBytes(dir + "/a.dff"), converted);
    // A dictionary the conversion refuses: failed, with its problems on its line, and not written.
    const std::string txds = tmp / "txds";
    ::mkdir(txds.c_str(), 0755);
    WriteBytes(txds + "/a.txd", MakeDxtTxd());
    WriteBytes(txds + "/pc.txd", pc.Get());
    r = Cli({ "batch", "txd-xbox", txds });
    const std::string problem = "Problem converting \"\": ";
    EXPECT_EQ(r.out,
        txds + "/a.txd: converted\n" + txds + "/pc.txd: failed (" + problem + "First constant was not 8 but 0!; "
            + problem + "Bit depth was not 16 but 0!; " + problem + "Compression must be either DXT1 or DXT3!)\n"
            + "1 converted, 0 unchanged, 1 failed\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(ReadBytes(txds + "/pc.txd"), pc.Get());
    r = Cli({ "batch", "txd-xbox", tmp / "nowhere" });
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(Lines(r.err), 1);

    // Skins: the ped's matrices out, the old model's skin rebuilt with them.
    WriteBytes(tmp / "ped.dff", MakeSkinnedPed());
    r = Cli({ "tree", tmp / "ped.dff" });
    size_t skin = 0;
    for (size_t at = 0, line = 0; at < r.out.size(); at = r.out.find('\n', at) + 1, ++line)
        if (r.out.compare(r.out.find_first_not_of('\t', at), 8, "Skin PLG") == 0) skin = line;
    ASSERT_GT(skin, 0u);
    r = Cli({ "skin", "export-ibm", tmp / "ped.dff", std::to_string(skin), tmp / "ibm.bin" });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadBytes(tmp / "ibm.bin"), SampleIbmRecords());
    r = Cli({ "skin", "repair", tmp / "ped.dff", std::to_string(skin), tmp / "ibm.bin", "-o", tmp / "x.dff" });
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(Lines(r.err), 1);
}

TEST(Cli, ConvertUserDataFramesRunsTheWindowsCommandWithoutAsking)
{
    // The window's question is answered by the command line: nothing of it on stderr. A second run finds
    // no user data left and writes nothing.
    TempDir tmp;
    WriteBytes(tmp / "old.dff", MakeOldUserDataModel());
    CliResult r = Cli({ "convert", "userdata-frames", tmp / "old.dff", "-o", tmp / "new.dff" });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, tmp / "old.dff" + ": converted to " + tmp / "new.dff" + "\n");
    EXPECT_EQ(r.err, "");
    EXPECT_NE(Cli({ "find", tmp / "new.dff", "0x0253F2FE" }).out, "");
    EXPECT_EQ(Cli({ "find", tmp / "new.dff", "0x11F" }).out, "");
    r = Cli({ "convert", "userdata-frames", tmp / "new.dff", "-o", tmp / "again.dff" });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, tmp / "new.dff" + ": unchanged (no user data to convert in its frame list)\n");
    EXPECT_EQ(r.err, "strandel-cli: User Data to Frames: nothing to change.\n");
    EXPECT_FALSE(std::filesystem::exists(tmp / "again.dff"));
}

TEST(Cli, CheckSaysWhatIsWrongInFilesAndFolders)
{
    // A folder with a sound dictionary, a clump whose Struct counts an atomic it lacks, a file of another
    // kind (not checked) and a folder below with a file cut short.
    TempDir tmp;
    const std::string dir = tmp / "models";
    std::filesystem::create_directories(dir + "/sub");
    WriteBytes(dir + "/a.txd", MakeDxtTxd());
    ChunkBuilder bad;
    bad.Begin(0x10).Data(0x01, Bytes { 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 }).End();
    WriteBytes(dir + "/B.DFF", bad.Get());
    WriteBytes(dir + "/notes.ini", Bytes { 'x' });
    WriteBytes(dir + "/sub/c.anm", Bytes { 1, 2, 3 });
    CliResult r = Cli({ "check", dir });
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out,
        dir + "/B.DFF: error structure.struct-count Clump (index 0, byte 0x0): its Struct counts 1 atomics; it holds 0\n"
            + dir + "/sub/c.anm: error structure.load-error (the file): c.anm is not a RenderWare stream: it holds 3 "
            + "bytes, fewer than the 12 of a section header.\n2 errors, 0 warnings, 0 notes in 3 files\n");
    // A sound file: status 0; a file that cannot be read at all: said once, status 2.
    r = Cli({ "check", dir + "/a.txd" });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "0 errors, 0 warnings, 0 notes in 1 file\nThe version stamps suggest --game gta3 for the rules of that game.\n");
    // Files of different games suggest none.
    ChunkBuilder old(StampRW34);
    old.Begin(0x10).Data(0x01, Bytes(12, 0)).End();
    WriteBytes(tmp / "old.dff", old.Get());
    r = Cli({ "check", dir + "/a.txd", tmp / "old.dff" });
    EXPECT_EQ(r.out, "0 errors, 0 warnings, 0 notes in 2 files\n");
    // A dictionary given for the models: one that is not there is a usage error.
    EXPECT_EQ(Cli({ "check", dir + "/B.DFF", "--txd", tmp / "none.txd" }).status, 2);
    r = Cli({ "check", tmp / "old.dff", "--txd", dir + "/a.txd", "--game", "vc" });
    EXPECT_EQ(r.status, 0) << r.err;
    r = Cli({ "check", dir + "/a.txd", tmp / "missing.dff" });
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(Lines(r.err), 1);
    // JSON: one object per finding, nothing else.
    r = Cli({ "check", dir + "/B.DFF", "--json", "--game", "sa" });
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out.rfind("{", 0), 0u);
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1);
    EXPECT_NE(r.out.find("\"rule\":\"structure.struct-count\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"index\":0"), std::string::npos);
    // A game that is none: a usage error.
    EXPECT_EQ(Cli({ "check", dir, "--game", "gta5" }).status, 2);
}

TEST(Cli, FindListsEverySectionOfAType)
{
    TempDir tmp;
    const std::string model = CorpusDir() + "/gtasa_infernus_rwparser.dff";
    CliResult r = Cli({ "find", model, "0x0F" });
    EXPECT_EQ(r.status, 0);
    ASSERT_GT(Lines(r.out), 2);
    EXPECT_EQ(r.out.substr(r.out.find('\t') + 1, r.out.find('\n') - r.out.find('\t') - 1),
        "Clump > Geometry List > Geometry");
    EXPECT_EQ(Cli({ "find", model, "$0F" }).out, r.out);
    r = Cli({ "find", model, "x" });
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(Lines(r.err), 1);
}

TEST(Cli, TexturesMergesAModelAndItsDictionary)
{
    TempDir tmp;
    const std::string model = CorpusDir() + "/gtasa_infernus_rwparser.dff";
    const std::string dict = CorpusDir() + "/gtasa_infernus_rwparser.txd";
    CliResult alone = Cli({ "textures", model });
    EXPECT_EQ(alone.status, 0);
    ASSERT_GT(Lines(alone.out), 3);
    EXPECT_EQ(alone.out.find("Incl"), std::string::npos);

    CliResult r = Cli({ "textures", model, dict, "--txdlist", tmp / "list.txt" });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\nR/I  "), std::string::npos);
    // Textures the dictionary lacks are still required; every line has one of the three tags.
    EXPECT_NE(r.out.find("Req  vehiclegeneric256\n"), std::string::npos);
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);)
        EXPECT_TRUE(line.starts_with("Req  ") || line.starts_with("Incl ") || line.starts_with("R/I  ")) << line;
    Bytes list = ReadBytes(tmp / "list.txt");
    std::string text(list.begin(), list.end());
    EXPECT_TRUE(
        text.starts_with("[TXDList]\r\ncount=" + std::to_string(Lines(r.out)) + "\r\napp=Strandel 0.4 BETA\r\n"));
    EXPECT_NE(text.find("path=" + ExtractFilePath(DiskPathName(model))), std::string::npos);

    r = Cli({ "textures", tmp / "missing.dff" });
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(Lines(r.err), 1);
}

TEST(Cli, DumpShowsEverySectionAsTextAndJson)
{
    TempDir tmp;
    // A String whose text holds a quote, a backslash, a control byte and a byte above 127.
    ChunkBuilder b;
    b.Begin(0x10).Data(0x02, RwString("a\"b\\c\x01\xE9")).End();
    WriteBytes(tmp / "s.dff", b.Take());
    CliResult r = Cli({ "dump", tmp / "s.dff", "--json" });
    EXPECT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(Lines(r.out), 2);
    std::string second = r.out.substr(r.out.find('\n') + 1);
    EXPECT_THAT(second,
        testing::StartsWith("{\"index\":1,\"path\":\"Clump > String\",\"type\":2,\"name\":\"String\",\"size\":8,"));
    EXPECT_THAT(second, testing::HasSubstr("a\\\"b\\\\c\\u0001\xC3\xA9"));
    EXPECT_THAT(second, testing::EndsWith("}\n"));

    // Every section of a real model, in the tree's order; the text form has the rows show prints.
    const std::string model = CorpusDir() + "/gtasa_lamppost1.dff";
    CliResult tree = Cli({ "tree", model });
    r = Cli({ "dump", model, "--json" });
    EXPECT_EQ(Lines(r.out), Lines(tree.out));
    CliResult text = Cli({ "dump", model });
    CliResult show = Cli({ "show", model, "3" });
    const std::string rows = show.out.substr(show.out.find("\n\n") + 2);
    EXPECT_NE(text.out.find("== 3  Clump > Frame List > Struct\n"), std::string::npos);
    EXPECT_NE(text.out.find(rows), std::string::npos);
    EXPECT_EQ(Cli({ "dump", model, "--bogus" }).status, 2);
}

TEST(Cli, DumpOfManySectionsKeepsTheirOrderAcrossItsBlocks)
{
    // More sections than dump describes in one block, each telling its number: every section comes once,
    // in the tree's order, with its own rows, as text and as JSON.
    TempDir tmp;
    constexpr int Strings = 3000;
    ChunkBuilder b;
    b.Begin(0x10);
    for (int i = 0; i < Strings; ++i) b.Data(0x02, RwString("s" + std::to_string(i)));
    b.End();
    WriteBytes(tmp / "many.dff", b.Take());
    for (bool json : { false, true }) {
        SCOPED_TRACE(json ? "json" : "text");
        CliResult r = json ? Cli({ "dump", tmp / "many.dff", "--json" }) : Cli({ "dump", tmp / "many.dff" });
        ASSERT_EQ(r.status, 0) << r.err;
        size_t at = 0;
        for (int i = 0; i <= Strings; ++i) {
            const std::string head = json ? "{\"index\":" + std::to_string(i) + "," : "== " + std::to_string(i) + "  ";
            const size_t found = r.out.find(head, at);
            ASSERT_EQ(found, at) << "section " << i;
            const size_t next = r.out.find(json ? "\n{" : "\n== ", found + 1);
            const std::string section = r.out.substr(found, next == std::string::npos ? std::string::npos : next + 1 - found);
            if (i > 0) {
                EXPECT_NE(section.find("s" + std::to_string(i - 1) + (json ? "\"" : "\n")), std::string::npos) << section;
            }
            at = next == std::string::npos ? r.out.size() : next + 1;
        }
        EXPECT_EQ(at, r.out.size());
    }
}

TEST(Cli, VersionIsTheBuildsAndSaidAlone)
{
    CliResult r = Cli({ "--version" });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, std::string("strandel-cli ") + ProgramVersion + "\n");
    EXPECT_EQ(std::string(ProgramTitle), "Strandel " + std::string(ProgramVersion));
    EXPECT_TRUE(r.err.empty());
    EXPECT_THAT(Cli({ "--help" }).out, testing::HasSubstr("strandel-cli --version prints the version"));
}

TEST(Cli, RenderDrawsAModelIntoAPngOrSaysWhyNot)
{
    TempDir tmp;
    WriteBytes(tmp / "cube.dff", CubeClump());
    // The first model of the file by default; a section of it; the dictionary beside it is not there.
    CliResult r = Cli({ "render", tmp / "cube.dff", "-o", tmp / "cube.png", "--size", "64" });
    ASSERT_EQ(r.status, 0) << r.err;
    TPngPicture p = ReadPng(ReadPngFile(tmp / "cube.png"));
    EXPECT_EQ(p.Width, 64u);
    EXPECT_EQ(p.Height, 64u);
    EXPECT_EQ(Cli({ "render", tmp / "cube.dff", "3", "-o", tmp / "frames.png" }).status, 0); // inside the clump
    // A world: every sector, the world in the middle of the picture.
    r = Cli({ "render", CorpusDir() + "/sdk37_tutorial5.rws", "-o", tmp / "world.png", "--size", "64" });
    ASSERT_EQ(r.status, 0) << r.err;
    p = ReadPng(ReadPngFile(tmp / "world.png"));
    const auto pixel = [&](size_t x, size_t y) { return std::vector<uint8_t>(&p.Rgba[4 * (y * 64 + x)], &p.Rgba[4 * (y * 64 + x) + 4]); };
    EXPECT_NE(pixel(32, 32), pixel(0, 0));
    // A cube whose triangles all name a vertex it lacks is no picture; notes say what was left out.
    ChunkBuilder b;
    Bytes none = CubeGeometryStruct({});
    for (size_t at = 16 + 8 * CubeVerts; at < 16 + 8 * CubeVerts + 8 * CubeFaces; at += 8) none[at + 2] = 0x40;
    b.Begin(0x0F).Data(0x01, none).End();
    WriteBytes(tmp / "bad.dff", b.Take());
    r = Cli({ "render", tmp / "bad.dff", "-o", tmp / "bad.png" });
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.err, testing::HasSubstr("note: Geometry at byte 0: 12 triangles that name a missing or unusable vertex"));
    EXPECT_THAT(r.err, testing::HasSubstr("no triangle that can be drawn"));
    EXPECT_FALSE(FileExists(tmp / "bad.png"));
    const std::string dict = CorpusDir() + "/mtarw_infernus.txd";
    r = Cli({ "render", dict, "-o", tmp / "t.png" });
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.err, testing::HasSubstr("holds no model"));
    r = Cli({ "render", tmp / "cube.dff", "-o", tmp / "c.png", "--size", "8" });
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.err, testing::HasSubstr("is no side from 16 to 4096"));
    // The camera turned: from straight above the cube shows its top alone, unlike the fixed camera's view.
    ASSERT_EQ(Cli({ "render", tmp / "cube.dff", "-o", tmp / "top.png", "--size", "64", "--yaw", "0", "--pitch", "89" }).status, 0);
    EXPECT_NE(ReadPngFile(tmp / "top.png"), ReadPngFile(tmp / "cube.png"));
    // The view's drawing options: the wireframe leaves the faces' insides the background.
    const auto background = [&](const std::string& png) {
        const TPngPicture q = ReadPng(ReadPngFile(png));
        size_t n = 0;
        for (size_t i = 0; i < q.Rgba.size(); i += 4) n += std::equal(&q.Rgba[i], &q.Rgba[i] + 4, &q.Rgba[0]);
        return n;
    };
    ASSERT_EQ(Cli({ "render", tmp / "cube.dff", "-o", tmp / "wire.png", "--size", "64", "--wireframe" }).status, 0);
    EXPECT_GT(background(tmp / "wire.png"), background(tmp / "cube.png") + 500);
    for (const char* option : { "--normals", "--sphere" }) {
        ASSERT_EQ(Cli({ "render", tmp / "cube.dff", "-o", tmp / "lines.png", "--size", "64", option }).status, 0) << option;
        EXPECT_NE(ReadPngFile(tmp / "lines.png"), ReadPngFile(tmp / "cube.png")) << option;
    }
    for (const auto& [option, value] : { std::pair { "--pitch", "90" }, { "--yaw", "east" }, { "--yaw", "1e9" } }) {
        r = Cli({ "render", tmp / "cube.dff", "-o", tmp / "bad.png", option, value });
        EXPECT_EQ(r.status, 1) << option << " " << value;
        EXPECT_THAT(r.err, testing::HasSubstr("is no angle from")) << option << " " << value;
    }
    EXPECT_FALSE(FileExists(tmp / "bad.png"));
}

TEST(Cli, TextureWritesAPngOfALevel)
{
    TempDir tmp;
    const std::string dict = CorpusDir() + "/gta3mod_hud.txd";
    CliResult r = Cli({ "texture", dict, "2", "-o", tmp / "a.png" }); // the first texture native
    EXPECT_EQ(r.status, 0) << r.err;
    Bytes png = ReadBytes(tmp / "a.png");
    ASSERT_GT(png.size(), 33u);
    EXPECT_EQ(std::string(png.begin(), png.begin() + 8), std::string("\x89PNG\r\n\x1a\n", 8));
    auto be = [&](size_t at) {
        return uint32_t(png[at]) << 24 | uint32_t(png[at + 1]) << 16 | uint32_t(png[at + 2]) << 8 | png[at + 3];
    };
    EXPECT_EQ(be(16), 128u); // width and height of siteM16
    EXPECT_EQ(be(20), 128u);
    // A GTA III wall with eight levels: the second, through the native's Struct, is half the size.
    r = Cli({ "texture", CorpusDir() + "/gta3mod_sewers.txd", "3", "-o", tmp / "b.png", "--level", "1" });
    EXPECT_EQ(r.status, 0) << r.err;
    png = ReadBytes(tmp / "b.png");
    EXPECT_EQ(be(16), 64u);

    // Not a texture, a level it lacks, no output: one line each, nothing written.
    r = Cli({ "texture", dict, "0", "-o", tmp / "c.png" });
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(Lines(r.err), 1);
    r = Cli({ "texture", dict, "2", "-o", tmp / "c.png", "--level", "40" });
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(FileExists(tmp / "c.png"));
    EXPECT_EQ(Cli({ "texture", dict, "2" }).status, 2);

    // A PS2 texture: its picture, and the dictionary converted for the PC.
    std::vector<uint32_t> palette(256, 0xFF00FF00);
    WriteBytes(tmp / "ps2.txd",
        MakePs2Txd({ { "road", 128, 64, 3, 8, false, [](uint32_t, uint32_t x, uint32_t) { return x & 0xFF; }, palette } }));
    r = Cli({ "texture", tmp / "ps2.txd", "2", "-o", tmp / "ps2.png", "--level", "2" });
    EXPECT_EQ(r.status, 0) << r.err;
    png = ReadBytes(tmp / "ps2.png");
    EXPECT_EQ(be(16), 32u);
    EXPECT_EQ(be(20), 16u);
    r = Cli({ "convert", "txd-pc", tmp / "ps2.txd", "-o", tmp / "pc.txd" });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(U32LE(ReadBytes(tmp / "pc.txd").data() + 12 + 16 + 12 + 12), 8u); // the native's Struct: D3D8
    r = Cli({ "check", tmp / "pc.txd" });
    EXPECT_EQ(r.status, 0) << r.out;
}

TEST(Cli, TexturesSheetShowsEveryTextureOfTheFiles)
{
    TempDir tmp;
    const std::string hud = CorpusDir() + "/gta3mod_hud.txd", hands = CorpusDir() + "/gtavc_xbox_CSHands.txd";
    CliResult r = Cli({ "textures", hud, "--sheet", tmp / "hud.png" });
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.out, testing::HasSubstr("siteM16")); // the list is printed as without --sheet
    const size_t natives = size_t(std::count(r.out.begin(), r.out.end(), '\n'));
    TPngPicture sheet = ReadPng(ReadPngFile(tmp / "hud.png"));
    EXPECT_EQ(sheet.ColourType, 2); // opaque: alpha is shown over a checkerboard
    const uint32_t columns = sheet.Width / 152, rows = sheet.Height / 170;
    EXPECT_EQ(sheet.Width % 152, 0u);
    EXPECT_GE(columns * rows, natives);
    EXPECT_LT((columns - 1) * rows, natives);

    // Two dictionaries (a PC one and an Xbox one) on one sheet.
    r = Cli({ "textures", hud, hands, "--sheet", tmp / "both.png" });
    ASSERT_EQ(r.status, 0) << r.err;
    TPngPicture both = ReadPng(ReadPngFile(tmp / "both.png"));
    EXPECT_GT(uint64_t(both.Width) * both.Height, uint64_t(sheet.Width) * sheet.Height);

    // A model holds no texture natives: nothing written, and said why.
    r = Cli({ "textures", CorpusDir() + "/gtasa_lamppost1.dff", "--sheet", tmp / "none.png" });
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.err, testing::HasSubstr("no texture natives"));
    EXPECT_FALSE(FileExists(tmp / "none.png"));
    EXPECT_NE(Cli({ "textures", hud, "--sheet" }).status, 0);
}

TEST(Cli, OutputsThatAreNotTheDocumentNeverReplaceAnInput)
{
    // A picture, a list or a section's body written over the file read would lose that file: refused,
    // whatever the path looks like (the same name, another spelling, a link).
    TempDir tmp;
    const Bytes original = ReadBytes(CorpusDir() + "/gta3mod_hud.txd");
    WriteBytes(tmp / "hud.txd", original);
    ASSERT_EQ(::symlink("hud.txd", (tmp / "link.txd").c_str()), 0);
    const std::string in = tmp / "hud.txd";
    const std::vector<std::vector<std::string>> commands = {
        { "textures", in, "--sheet", tmp / "link.txd" },
        { "textures", tmp / "other.txd", in, "--txdlist", tmp / "./hud.txd" },
        { "texture", in, "2", "-o", in },
        { "export", in, "2", tmp / ("../" + tmp.Path().filename().string() + "/hud.txd") },
    };
    WriteBytes(tmp / "other.txd", original);
    for (const auto& c : commands) {
        SCOPED_TRACE(c[0] + " " + c.back());
        const CliResult r = Cli(c);
        EXPECT_EQ(r.status, 1);
        EXPECT_THAT(r.err, testing::HasSubstr("is the input file"));
        EXPECT_TRUE(ReadBytes(in) == original);
    }
}

TEST(Cli, ImportAndAppendNeverWriteOverTheFileTheyRead)
{
    // -o naming IN (the file imported or appended), in any spelling or through a link, would replace it
    // with the document: refused, nothing written. -o naming FILE is the ordinary save of the document.
    TempDir tmp;
    ChunkBuilder model;
    model.Begin(0x10).Data(0x01, Bytes(4)).End();
    ChunkBuilder dict;
    dict.Begin(0x16).Data(0x01, Bytes(4, 0)).End();
    const std::string m = tmp / "m.dff", t = tmp / "t.txd";
    ::mkdir((tmp / "sub").c_str(), 0755);
    ASSERT_EQ(::symlink("t.txd", (tmp / "sym.txd").c_str()), 0);
    const std::vector<std::string> spellings
        = { t, tmp / "./t.txd", tmp / "sub/../t.txd", tmp / "sym.txd", tmp / "hard.txd" };
    for (const std::string& out : spellings) {
        for (bool append : { false, true }) {
            SCOPED_TRACE((append ? "append -o " : "import -o ") + out);
            WriteBytes(m, model.Get());
            WriteBytes(t, dict.Get());
            ::unlink((tmp / "hard.txd").c_str());
            ASSERT_EQ(::link(t.c_str(), (tmp / "hard.txd").c_str()), 0);
            const CliResult r = append ? Cli({ "append", m, t, "-o", out }) : Cli({ "import", m, "1", t, "-o", out });
            EXPECT_EQ(r.status, 1);
            EXPECT_THAT(r.err, testing::HasSubstr("is the input file"));
            EXPECT_EQ(Lines(r.err), 1) << r.err;
            EXPECT_EQ(ReadBytes(t), dict.Get());
            EXPECT_EQ(ReadBytes(m), model.Get());
        }
    }
    // Saving the document over FILE stays what it is.
    const CliResult r = Cli({ "append", m, t, "-o", m });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadBytes(m).size(), model.Get().size() + dict.Get().size());
}

TEST(Cli, TexturesShowsNamesEscapedAndRefusesAListTheyWouldBreak)
{
    // Names are bytes of the file: on the terminal control bytes are shown as show shows them; in the
    // texture list file a line break would end the name= line and make the rest keys and groups of
    // their own, so such a list is refused, naming the texture by its number there.
    TempDir tmp;
    WriteBytes(tmp / "evil.txd",
        Dictionary({ "a\x1b]0;title\x07x", "b\r\nReq  fake", "c\npath=/etc/passwd\n[Texture9]", "plain" }));
    CliResult r = Cli({ "textures", tmp / "evil.txd" });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
        "Incl a\\x1B]0;title\\x07x\nIncl b\\x0D\\x0AReq  fake\nIncl c\\x0Apath=/etc/passwd\\x0A[Texture9]\nIncl "
        "plain\n");

    r = Cli({ "textures", tmp / "evil.txd", "--txdlist", tmp / "list.txt" });
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(Lines(r.err), 1) << r.err;
    EXPECT_THAT(r.err, testing::HasSubstr("texture 1 (\"a\\x1B]0;title\\x07x\")"));
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(tmp / "list.txt"));

    // Only the bad names count: a clean list of the same shape is written.
    WriteBytes(tmp / "clean.txd", Dictionary({ "plain", "b \xE9t\xE9" }));
    r = Cli({ "textures", tmp / "clean.txd", "--txdlist", tmp / "list.txt" });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(Text(tmp / "list.txt"), testing::HasSubstr("[Texture1]\r\nname=b \xE9t\xE9\r\n"));
}

TEST(Cli, TexturesWritesAllItsOutputsOrNone)
{
    // Every check, the decoding and the compression come before the first output is written; two outputs
    // that are one file (however spelled or linked) are refused.
    TempDir tmp;
    const std::string hud = CorpusDir() + "/gta3mod_hud.txd", model = CorpusDir() + "/gtasa_lamppost1.dff";
    WriteBytes(tmp / "bad.txd", Dictionary({ "a\nb" }));
    std::vector<std::string> many(4097);
    for (size_t i = 0; i < many.size(); ++i) many[i] = "t" + std::to_string(i);
    WriteBytes(tmp / "many.txd", Dictionary(many));
    const std::string dir = tmp.Path().filename().string();
    ASSERT_EQ(::mkfifo((tmp / "fifo").c_str(), 0600), 0);
    WriteBytes(tmp / "kept.txt", Bytes { 'o', 'l', 'd' });
    ASSERT_EQ(::link((tmp / "kept.txt").c_str(), (tmp / "hard.txt").c_str()), 0);
    ASSERT_EQ(::symlink("later.png", (tmp / "dangling").c_str()), 0);
    struct Case {
        const char* what;
        std::vector<std::string> args;
        const char* says;
        // Run as the program: a FIFO opened by mistake would wait for a reader for ever.
        bool mayHang = false;
    };
    const Case cases[] = {
        { "the sheet fails after the list",
            { "textures", model, "--txdlist", tmp / "list.txt", "--sheet", tmp / "s.png" }, "no texture natives" },
        { "too many textures for a sheet",
            { "textures", tmp / "many.txd", "--txdlist", tmp / "list.txt", "--sheet", tmp / "s.png" }, "too many" },
        { "a name the list cannot hold",
            { "textures", tmp / "bad.txd", "--sheet", tmp / "s.png", "--txdlist", tmp / "list.txt" }, "texture 1" },
        { "the sheet's folder is missing",
            { "textures", hud, "--txdlist", tmp / "list.txt", "--sheet", tmp / "no/s.png" }, "does not exist" },
        { "the sheet is a FIFO", { "textures", hud, "--txdlist", tmp / "list.txt", "--sheet", tmp / "fifo" },
            "not a regular file", true },
        { "one name for both", { "textures", hud, "--txdlist", tmp / "s.png", "--sheet", tmp / "s.png" },
            "the same file" },
        { "another spelling",
            { "textures", hud, "--txdlist", tmp / "s.png", "--sheet", tmp / ("../" + dir + "/./s.png") },
            "the same file" },
        { "a link to a file not there yet",
            { "textures", hud, "--txdlist", tmp / "dangling", "--sheet", tmp / "later.png" }, "the same file" },
        { "two hard links of one file", { "textures", hud, "--txdlist", tmp / "kept.txt", "--sheet", tmp / "hard.txt" },
            "the same file" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CliResult r = c.mayHang ? CliProcess(c.args, tmp) : Cli(c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_THAT(r.err, testing::HasSubstr(c.says));
        EXPECT_EQ(r.out, "") << "nothing printed either";
        for (const char* name : { "list.txt", "s.png", "later.png", "no" })
            EXPECT_FALSE(std::filesystem::exists(tmp / name)) << name;
        EXPECT_EQ(Text(tmp / "kept.txt"), "old");
        EXPECT_EQ(std::filesystem::status(tmp / "fifo").type(), std::filesystem::file_type::fifo);
    }

    // Both written when nothing fails.
    const CliResult r = Cli({ "textures", hud, "--txdlist", tmp / "list.txt", "--sheet", tmp / "s.png" });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Text(tmp / "list.txt").starts_with("[TXDList]\r\n"));
    EXPECT_GT(ReadPng(ReadPngFile(tmp / "s.png")).Width, 0u);
}

TEST(Cli, ConvertAndBatchNeverRewriteWhatIsNoWholeStream)
{
    // A text file named .dff, a model cut short, an empty file: each fails with its reason and is never
    // written (the conversion's recalculation would rewrite the sizes the file states); the dry run says
    // exactly what the real run does; --force converts a file with sections all the same.
    TempDir tmp;
    const std::string dir = tmp / "models";
    ::mkdir(dir.c_str(), 0755);
    const std::string text = "Hello, this is just a text file.\nLine two of it here\n";
    ChunkBuilder model;
    model.Begin(0x10).Data(0x01, Bytes(4)).Begin(0x0E).Data(0x01, Bytes(5100)).End().End();
    Bytes cut = model.Take();
    cut.resize(300);
    const std::vector<std::pair<std::string, Bytes>> files = { { "cut.dff", cut }, { "empty.dff", {} },
        { "good.dff", MakeOldUserDataModel() }, { "text.dff", Bytes(text.begin(), text.end()) } };
    for (const auto& [name, bytes] : files) WriteBytes(dir + "/" + name, bytes);
    const std::string cutWhy = "cut.dff ends inside section Clump > Frame List > Struct (header at byte 40): the "
                               "section claims 5,100 bytes, the file holds 248 of them";
    const std::string textWhy
        = "text.dff is not a RenderWare stream: its first section claims 1,948,265,583 bytes, the file has 53";
    auto lines = [&](const std::string& done, const std::string& fail) {
        return dir + "/cut.dff: " + fail + " (" + cutWhy + "; use --force to convert it anyway)\n" + dir
            + "/empty.dff: " + fail + " (empty.dff is empty)\n" + dir + "/good.dff: " + done + "\n" + dir
            + "/text.dff: " + fail + " (" + textWhy + "; use --force to convert it anyway)\n"
            + "1 converted, 0 unchanged, 3 failed\n";
    };
    CliResult r = Cli({ "batch", "dff-rw34", dir, "--dry-run" });
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, lines("would be converted", "would fail"));
    EXPECT_EQ(ReadBytes(dir + "/good.dff"), MakeOldUserDataModel());
    r = Cli({ "batch", "dff-rw34", dir });
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, lines("converted", "failed"));
    for (const auto& [name, bytes] : files)
        if (name != "good.dff") {
            EXPECT_EQ(ReadBytes(dir + "/" + name), bytes) << name;
        }

    struct Case {
        std::string file;
        std::string error;
    };
    const Case cases[] = {
        { "cut.dff", cutWhy + ". It is not converted (use --force to convert it anyway)." },
        { "text.dff", textWhy + ". It is not converted (use --force to convert it anyway)." },
        { "empty.dff", "empty.dff is empty. Nothing is converted." },
    };
    for (const Case& c : cases) {
        for (const char* kind : { "dff-rw34", "userdata-frames" }) {
            SCOPED_TRACE(c.file + " " + kind);
            r = Cli({ "convert", kind, dir + "/" + c.file, "-o", tmp / "out.dff" });
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err, "strandel-cli: " + c.error + "\n");
            EXPECT_FALSE(std::filesystem::exists(tmp / "out.dff"));
        }
    }
    // --force: a file with sections is converted; an empty one still has nothing to convert.
    r = Cli({ "convert", "dff-rw34", dir + "/cut.dff", "-o", tmp / "out.dff", "--force" });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(U32LE(ReadBytes(tmp / "out.dff").data() + 8), 0x1003FFFFu);
    r = Cli({ "convert", "dff-rw34", dir + "/empty.dff", "-o", tmp / "out2.dff", "--force" });
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(std::filesystem::exists(tmp / "out2.dff"));
    r = Cli({ "batch", "dff-rw34", dir, "--force" });
    EXPECT_THAT(r.out, testing::HasSubstr(dir + "/cut.dff: converted\n"));
    EXPECT_THAT(r.out, testing::HasSubstr(dir + "/text.dff: converted\n"));
    EXPECT_THAT(r.out, testing::HasSubstr(dir + "/empty.dff: failed (empty.dff is empty)\n"));
}

TEST(Cli, AFileThatIsNoWholeStreamIsSaidSoOnStandardError)
{
    // tree, dump and save of an empty file say so; of a text file, that it is no RenderWare stream (save
    // then needs --force, as for any file with load errors).
    TempDir tmp;
    WriteBytes(tmp / "e.dff", {});
    for (const std::vector<std::string>& args : { std::vector<std::string> { "tree", tmp / "e.dff" },
             { "dump", tmp / "e.dff" }, { "save", tmp / "e.dff", tmp / "out.dff" } }) {
        SCOPED_TRACE(args[0]);
        const CliResult r = Cli(args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "strandel-cli: e.dff is empty.\n");
    }
    const std::string text = "Hello, this is just a text file.\nLine two of it here\n";
    WriteBytes(tmp / "t.dff", Bytes(text.begin(), text.end()));
    CliResult r = Cli({ "tree", tmp / "t.dff" });
    EXPECT_EQ(r.status, 0);
    EXPECT_THAT(r.err,
        testing::StartsWith("strandel-cli: t.dff is not a RenderWare stream: its first section claims "
                            "1,948,265,583 bytes, the file has 53."));
    r = Cli({ "save", tmp / "t.dff", tmp / "t2.dff" });
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(std::filesystem::exists(tmp / "t2.dff"));
    r = Cli({ "save", tmp / "t.dff", tmp / "t2.dff", "--force" });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(ReadBytes(tmp / "t2.dff"), Bytes(text.begin(), text.end()));
}
