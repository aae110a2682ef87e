// Skin repair with exported inverse bone matrices, and batch conversion over folders.
#include "Convert.h"
#include "EditFixture.h"
#include "Errors.h"
#include "FileUtil.h"
#include "Samples.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using namespace strandel;
using namespace strandel::test;
using testing::ElementsAre;

namespace {
TSecNode* FirstOfType(TApp& app, uint32_t type)
{
    TSecNode* found = nullptr;
    app.Doc.Tree.ForEach([&](TSecNode* n) {
        if (!found && n->Rec.SecType == type) found = n;
    });
    return found;
}

// A skin body: a 32-bit bone count, then (old layout) a vertex count and 20 bytes per vertex, or (3.3)
// 20 bytes per vertex and 68 per bone.
Bytes OldSkin(uint32_t bones, uint32_t vertices, size_t extra = 0)
{
    ByteWriter w;
    w.U32(bones).U32(vertices);
    Bytes b = w.Take();
    for (uint32_t i = 0; i < 20 * vertices + extra; ++i) b.push_back(uint8_t(i));
    return b;
}
} // namespace

// Exporting the ped's matrices and repairing the old model with them gives the ped, byte for byte.
TEST(Skin, ExportThenRepairGivesThePed)
{
    EditFixture ped;
    // The settings folder of an installed program does not exist until something is written there.
    ped.app.HomeFolder = ped.tmp / "config/strandel/";
    ASSERT_TRUE(ped.Open(MakeSkinnedPed(), "ped.dff"));
    ped.app.SelectSection(FirstOfType(ped.app, 0x116));
    ExportIBMData1Click(ped.app);
    EXPECT_EQ(ReadBytes(PlayerIbmsPath(ped.app)), SampleIbmRecords());
    EXPECT_FALSE(ped.app.Doc.Modified);

    EditFixture old;
    old.app.HomeFolder = ped.app.HomeFolder;
    ASSERT_TRUE(old.Open(MakeOldUserDataModel(), "old.dff"));
    old.ui.Answers.push_back(mbYes);
    UserDatatoFrameConversion1Click(old.app);
    old.app.SelectSection(FirstOfType(old.app, 0x116));
    MakeValidSkin1Click(old.app);
    EXPECT_TRUE(old.ui.Messages.empty());
    EXPECT_EQ(old.app.Doc.FileVersion, SampleStamp33);
    EXPECT_EQ(ToBytes(old.app.Doc.WriteStream()), MakeSkinnedPed());
    // Offered only to 0x310 documents: now stamped 3.3, the command does nothing.
    const std::string done = Picture(old.app);
    MakeValidSkin1Click(old.app);
    EXPECT_EQ(Picture(old.app), done);
    Undo(old.app);
    EXPECT_EQ(old.app.Doc.FileVersion, SampleStampOld);
}

TEST(Skin, RepairCases)
{
    Bytes cut = OldSkin(24, 9);
    cut.resize(50);
    // What stands at PlayerIBMs.bin.
    enum TIbm { NoFile, Bytes1632, Bytes100, Empty, Fifo, DevZero, Sparse3GB };
    struct Case {
        const char* name;
        Bytes skin;
        TIbm ibm;
        std::vector<std::string> messages; // "{ibm}" stands for the file's path
        size_t size; // 0: unchanged
        bool throws = false;
    };
    const std::string wrongLength = "\r\nExport it from the original player.dff again!";
    const Case cases[] = {
        { "24 bones, 7 vertices", OldSkin(24, 7, 30), Bytes1632, {}, 4 + 20 * 7 + 1632 },
        { "20 bones: the notice, still 24", OldSkin(20, 3), Bytes1632, { "Bone count was not 24, corrected!" },
            4 + 60 + 1632 },
        { "matrices of another length", OldSkin(24, 2), Bytes100,
            { "{ibm}\r\nholds 100 bytes, not the 1632 of 24 inverse bone matrices." + wrongLength }, 0 },
        { "an empty matrix file", OldSkin(24, 2), Empty,
            { "{ibm}\r\nholds 0 bytes, not the 1632 of 24 inverse bone matrices." + wrongLength }, 0 },
        { "a 3 GB matrix file, never read", OldSkin(24, 2), Sparse3GB,
            { "{ibm}\r\nholds 3000000000 bytes, not the 1632 of 24 inverse bone matrices." + wrongLength }, 0 },
        { "a FIFO: no wait for a writer", OldSkin(24, 2), Fifo, {}, 0, true },
        { "a link to /dev/zero", OldSkin(24, 2), DevZero, {}, 0, true },
        { "vertices past the end", cut, Bytes1632,
            { "The skin holds 50 bytes, too few for its 9 vertices; it stays as it is." }, 0 },
        { "no matrix file", OldSkin(24, 2), NoFile,
            { "{ibm}\r\ndoesn't exist!\r\nExport it from the original player.dff first!" }, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditFixture f;
        f.app.HomeFolder = f.tmp / "";
        ChunkBuilder b(0x310);
        b.Begin(0x10).Begin(0x1A).Begin(0x0F).Begin(0x03).Data(0x116, c.skin).End().End().End().End();
        ASSERT_TRUE(f.Open(b.Take()));
        const std::string ibm = PlayerIbmsPath(f.app);
        switch (c.ibm) {
        case NoFile:
            break;
        case Bytes1632:
            WriteBytes(ibm, Bytes(1632, 0xEE));
            break;
        case Bytes100:
            WriteBytes(ibm, Bytes(100, 0xEE));
            break;
        case Empty:
            WriteBytes(ibm, Bytes());
            break;
        case Fifo:
            ASSERT_EQ(::mkfifo(ibm.c_str(), 0600), 0);
            break;
        case DevZero:
            ASSERT_EQ(::symlink("/dev/zero", ibm.c_str()), 0);
            break;
        case Sparse3GB:
            WriteBytes(ibm, Bytes());
            ASSERT_EQ(::truncate(ibm.c_str(), 3000000000), 0);
            break;
        }
        const std::string before = Picture(f.app);
        TSecNode* skin = f.Node(4);
        f.app.SelectSection(skin);
        if (c.throws) {
            EXPECT_THROW(MakeValidSkin1Click(f.app), EFOpenError);
        } else {
            MakeValidSkin1Click(f.app);
        }
        std::vector<std::string> messages = c.messages;
        for (std::string& m : messages)
            if (m.starts_with("{ibm}")) m = ibm + m.substr(5);
        EXPECT_EQ(f.ui.Messages, messages);
        if (!c.size) {
            EXPECT_EQ(Picture(f.app), before);
            EXPECT_FALSE(f.app.Doc.Modified);
            continue;
        }
        EXPECT_EQ(skin->Rec.Size, c.size);
        EXPECT_EQ(U32LE(skin->Rec.Data.Memory()), 24u);
        f.app.Doc.Tree.ForEach([](const TSecNode* n) { EXPECT_EQ(n->Rec.Version, 0x0C02FFFFu); });
    }
}

// A skin in its geometry's extension is read with the geometry's vertex count: the newer layout (a used-bone
// list, bare matrices, split data) exports its matrices as the 68-byte records the repair writes, each led
// by the older layout's marker; the SA ped does so for its 32 bones.
TEST(Skin, ExportFromTheNewerLayout)
{
    ByteWriter w;
    w.U8(2).U8(1).U8(4).U8(0).U8(1); // two bones, one used
    w.Zeros(20 * 3); // three vertices
    for (int b = 0; b < 2; ++b)
        for (int k = 0; k < 16; ++k) w.F32(float(10 * b + k));
    w.I32(4).I32(0).I32(0);
    ChunkBuilder c(0x1803FFFF);
    c.Begin(0x10).Begin(0x1A).Data(0x01, { 1, 0, 0, 0 }).Begin(0x0F);
    c.Data(0x01, ByteWriter().U16(2).U16(0).I32(0).I32(3).I32(1).Take());
    c.Begin(0x03).Data(0x116, w.Take()).End().End().End().End();
    EditFixture f;
    f.app.HomeFolder = f.tmp / "";
    ASSERT_TRUE(f.Open(c.Take()));
    f.app.SelectSection(FirstOfType(f.app, 0x116));
    ExportIBMData1Click(f.app);
    EXPECT_TRUE(f.ui.Messages.empty());
    ByteWriter want;
    for (int b = 0; b < 2; ++b) {
        want.U32(0xDEADDEAD);
        for (int k = 0; k < 16; ++k) want.F32(float(10 * b + k));
    }
    EXPECT_EQ(ReadBytes(PlayerIbmsPath(f.app)), want.Take());

    const std::string ped = std::string(STRANDEL_CORPUS_DIR) + "/gtasa_wuzimu.dff";
    if (!std::filesystem::exists(ped)) GTEST_SKIP() << "corpus file missing: " << ped;
    EditFixture sa;
    sa.app.HomeFolder = sa.tmp / "";
    ASSERT_TRUE(sa.app.OpenFile(false, ped));
    sa.app.SelectSection(FirstOfType(sa.app, 0x116));
    ExportIBMData1Click(sa.app);
    EXPECT_TRUE(sa.ui.Messages.empty());
    const Bytes records = ReadBytes(PlayerIbmsPath(sa.app));
    ASSERT_EQ(records.size(), 32u * 68);
    // Each matrix's last row is a position with the fourth float of a matrix row not meaningful: check the
    // marker only, and that the first row of the first matrix is a unit vector.
    for (size_t b = 0; b < 32; ++b) EXPECT_EQ(U32LE(records.data() + 68 * b), 0xDEADDEADu);
    const float x = F32LE(records.data() + 4), y = F32LE(records.data() + 8), z = F32LE(records.data() + 12);
    EXPECT_NEAR(x * x + y * y + z * z, 1.0f, 0.01f);
}

TEST(Skin, ExportCases)
{
    struct Case {
        const char* name;
        Bytes skin;
        const char* message; // none: written
        size_t written;
    };
    Bytes big(4 + 20 * 500 + 1632, 7);
    PutU32LE(big.data(), 24);
    Bytes special = big;
    special[1] = 3; // special indices
    Bytes shortSkin(4 + 100, 1);
    PutU32LE(shortSkin.data(), 24);
    const Case cases[] = {
        { "24 bones, 500 vertices", big, nullptr, 1632 },
        { "special indices", special, "Can't export IBMs!", 0 },
        { "too short for its matrices", shortSkin,
            "Can't export IBMs! The skin holds 104 bytes, too few for 24 bone matrices.", 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditFixture f;
        f.app.HomeFolder = f.tmp / "";
        ChunkBuilder b(0x1803FFFF);
        b.Begin(0x10).Data(0x116, c.skin).End();
        ASSERT_TRUE(f.Open(b.Take()));
        f.Select(1);
        ExportIBMData1Click(f.app);
        if (c.message) {
            EXPECT_THAT(f.ui.Messages, ElementsAre(c.message));
            EXPECT_FALSE(FileExists(PlayerIbmsPath(f.app)));
        } else {
            EXPECT_EQ(ReadBytes(PlayerIbmsPath(f.app)), Bytes(c.skin.end() - 1632, c.skin.end()));
        }
    }
}

TEST(Batch, ConvertsEveryMatchingFileOfTheFolder)
{
    EditFixture f;
    const std::string dir = f.tmp / "models";
    std::filesystem::create_directory(dir);
    std::filesystem::create_directory(dir + "/folder.dff"); // a folder is no file
    WriteBytes(dir + "/b.dff", ModelFile());
    WriteBytes(dir + "/A.DFF", MakeOldUserDataModel());
    WriteBytes(dir + "/c.dff", ModelFile());
    WriteBytes(dir + "/t.txd", MakeDxtTxd());
    // The file the user opened is the one recent file; the run's files are not listed.
    ASSERT_TRUE(f.Open(ModelFile(), "mine.dff"));
    f.app.open.FileName.clear();
    f.app.open.InitialDir = "/start";
    f.ui.Folders.push_back(dir);
    f.ui.Answers.push_back(mbYes);
    TBatchCounts counts = BatchConvert(f.app, *FindConversion("dff-rw34"));
    EXPECT_EQ(f.ui.FolderPrompts[0], "Choose directory with source files for conversion:|/start");
    ASSERT_EQ(f.ui.Asked.size(), 1u);
    EXPECT_EQ(f.ui.Asked[0].Id, TMsgId::BatchConvert);
    EXPECT_EQ(f.ui.Asked[0].Caption, "Strandel - Mass File Conversion");
    EXPECT_EQ(f.ui.Asked[0].Text, "Do you want to apply the DFF to RW 3.4 conversion\r\nto the following 3 files?");
    EXPECT_THAT(f.ui.Asked[0].Lines, ElementsAre("A.DFF", "b.dff", "c.dff"));
    EXPECT_EQ(counts.Converted, 3);
    EXPECT_EQ(f.app.Doc.Tree.Count(), 0u); // no document open afterwards
    EXPECT_EQ(f.ui.Statuses.back(), "3 converted, 0 unchanged, 0 failed");
    ASSERT_EQ(f.ui.Reports.size(), 1u);
    EXPECT_EQ(f.ui.Reports[0].Caption, "Strandel - Mass File Conversion");
    EXPECT_EQ(f.ui.Reports[0].Text, "The DFF to RW 3.4 conversion is done: 3 converted, 0 unchanged, 0 failed.");
    EXPECT_TRUE(f.ui.Reports[0].Lines.empty());
    EXPECT_EQ(f.ui.Reports[0].Icon, TMsgIcon::Information);
    EXPECT_TRUE(f.ui.Messages.empty());
    ASSERT_EQ(f.app.RecentFiles.Count(), 1u);
    EXPECT_EQ(f.app.RecentFiles[0], f.tmp / "mine.dff");
    for (const char* name : { "/A.DFF", "/b.dff", "/c.dff" }) {
        EditFixture check;
        ASSERT_TRUE(check.app.OpenFile(false, dir + name));
        check.app.Doc.Tree.ForEach([](const TSecNode* n) { EXPECT_EQ(n->Rec.Version, 0x1003FFFFu); });
    }
    EditFixture old;
    ASSERT_TRUE(old.app.OpenFile(false, dir + "/A.DFF"));
    EXPECT_EQ(FirstOfType(old.app, 0x11F), nullptr); // its frame names converted

    // The TXD batch: the dictionary rewritten, its stamp kept; a folder without models aborts.
    f.ui.Folders.push_back(dir);
    f.ui.Answers.push_back(mbYes);
    EXPECT_EQ(BatchConvert(f.app, *FindConversion("txd-xbox")).Converted, 1);
    EditFixture txd;
    ASSERT_TRUE(txd.app.OpenFile(false, dir + "/t.txd"));
    EXPECT_FALSE(txd.app.Doc.ParseError);
    EXPECT_EQ(txd.app.Doc.FileVersion, SampleStamp33);
    EXPECT_EQ(U32LE(txd.Node(3)->Rec.Data.Memory()), 5u);
    // Each texture's five levels follow their total size, without their four bytes each: the saved sizes
    // are those of the new bodies.
    EXPECT_EQ(ReadBytes(dir + "/t.txd").size(), MakeDxtTxd().size() - 2 * 5 * 4 + 2 * 4);
    EXPECT_EQ(txd.Node(3)->Rec.Size, 88u + 4 + 128 + 32 + 3 * 8);
    const std::string txdOnly = f.tmp / "txds";
    std::filesystem::create_directory(txdOnly);
    WriteBytes(txdOnly + "/t.txd", MakeDxtTxd());
    f.ui.Folders.push_back(txdOnly);
    BatchConvert(f.app, *FindConversion("dff-rw34"));
    EXPECT_EQ(f.ui.Messages.back(), "No matching files found in the specified directory,\r\nconversion aborted.");
    EXPECT_EQ(f.app.RecentFiles.Count(), 1u);
}

// Until the list is confirmed and the open document closed, a batch leaves the document as it is, with its
// changes and its history.
TEST(Batch, TheDocumentStaysUntilTheRunIsConfirmed)
{
    struct Case {
        const char* name;
        std::optional<std::string> folder; // nullopt: the browser cancelled
        std::vector<TMsgButton> answers; // to the list, then to the question about the changes
        bool runs;
    };
    EditFixture files;
    const std::string dir = files.tmp / "d";
    const std::string empty = files.tmp / "empty";
    std::filesystem::create_directory(dir);
    std::filesystem::create_directory(empty);
    WriteBytes(dir + "/a.dff", MakeOldUserDataModel());
    const Case cases[] = {
        { "browser cancelled", std::nullopt, {}, false },
        { "no matching file", empty, {}, false },
        { "list declined", dir, { mbNo }, false },
        { "changes question cancelled", dir, { mbYes, mbCancel }, false },
        { "changes discarded", dir, { mbYes, mbNo }, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(dir + "/a.dff", MakeOldUserDataModel());
        EditFixture f;
        ASSERT_TRUE(f.Open(ModelFile(), "mine.dff"));
        f.Select(1);
        DeleteSection1Click(f.app);
        const std::string edited = Picture(f.app);
        f.ui.Folders.push_back(c.folder);
        f.ui.Answers.assign(c.answers.begin(), c.answers.end());
        // A window is told when the run starts and ends, each time with no document open (the open one
        // closed first, the last file closed after), and never for a run that does not start.
        std::vector<std::pair<bool, size_t>> told;
        f.app.OnBatch = [&](bool running) { told.emplace_back(running, f.app.Doc.Tree.Count()); };
        const TBatchCounts counts = BatchConvert(f.app, *FindConversion("dff-rw34"));
        EXPECT_TRUE(f.ui.Answers.empty());
        using Told = std::vector<std::pair<bool, size_t>>;
        EXPECT_EQ(told, c.runs ? (Told { { true, 0 }, { false, 0 } }) : Told {});
        // The question about the changes comes after the list, only once the run is confirmed.
        if (c.answers.size() == 2) {
            EXPECT_EQ(f.ui.Asked[1].Id, TMsgId::SaveChanges);
        }
        EXPECT_EQ(counts.Converted, c.runs ? 1 : 0);
        EXPECT_EQ(ReadBytes(dir + "/a.dff") == MakeOldUserDataModel(), !c.runs);
        if (c.runs) {
            EXPECT_EQ(f.app.Doc.Tree.Count(), 0u);
            EXPECT_FALSE(f.app.Doc.History.CanUndo());
            EXPECT_EQ(ReadBytes(f.tmp / "mine.dff"), ModelFile()); // the changes were discarded
            continue;
        }
        EXPECT_EQ(Picture(f.app), edited);
        EXPECT_TRUE(f.app.Doc.Modified);
        EXPECT_EQ(f.app.Doc.FileName, f.tmp / "mine.dff");
        ASSERT_TRUE(f.app.Doc.History.CanUndo());
        EXPECT_EQ(f.app.Doc.History.UndoName(), "Delete Section");
        EXPECT_TRUE(f.ui.Reports.empty());
    }
}

TEST(Batch, DeclinedCancelledFailingAndRefusedFiles)
{
    EditFixture f;
    const std::string dir = f.tmp / "d";
    std::filesystem::create_directory(dir);
    WriteBytes(dir + "/good.txd", MakeDxtTxd());
    Bytes pc = MakeDxtTxd();
    WriteBytes(dir + "/done.txd", pc);
    // An unreadable file (not for root, who reads everything).
    WriteBytes(dir + "/locked.txd", MakeDxtTxd());
    std::filesystem::permissions(dir + "/locked.txd", std::filesystem::perms::none);
    const bool root = ::geteuid() == 0;

    // Declined: nothing touched. Cancelled browser: nothing asked.
    f.ui.Folders.push_back(dir);
    f.ui.Answers.push_back(mbNo);
    EXPECT_EQ(BatchConvert(f.app, *FindConversion("txd-xbox")).Converted, 0);
    EXPECT_EQ(ReadBytes(dir + "/good.txd"), MakeDxtTxd());
    f.ui.Folders.push_back(std::nullopt);
    BatchConvert(f.app, *FindConversion("txd-xbox"));
    EXPECT_EQ(f.ui.Asked.size(), 1u);

    // A modified document at the start: its question comes once the list is confirmed.
    ASSERT_TRUE(f.Open(ModelFile()));
    f.Select(1);
    DeleteSection1Click(f.app);
    f.ui.AnswerTo[TMsgId::SaveChanges] = mbNo;
    f.ui.Folders.push_back(dir);
    f.ui.Answers.push_back(mbYes);
    // done.txd is converted first time round; the second run finds its textures Xbox ones already.
    TBatchCounts first = BatchConvert(f.app, *FindConversion("txd-xbox"));
    EXPECT_EQ(f.ui.Asked[1].Id, TMsgId::BatchConvert);
    EXPECT_EQ(f.ui.Asked[2].Id, TMsgId::SaveChanges);
    EXPECT_EQ(first.Converted, 2 + (root ? 1 : 0));
    EXPECT_EQ(first.Failed, root ? 0 : 1);
    if (!root) {
        // The error is in the closing report, naming the file; no box of its own stopped the run.
        ASSERT_EQ(f.ui.Reports.back().Lines.size(), 1u);
        EXPECT_THAT(f.ui.Reports.back().Lines[0], testing::StartsWith(dir + "/locked.txd:\r\n"));
        EXPECT_EQ(f.ui.Reports.back().Icon, TMsgIcon::Warning);
        EXPECT_TRUE(f.ui.Messages.empty());
    }
    const Bytes converted = ReadBytes(dir + "/good.txd");
    f.ui.Folders.push_back(dir);
    f.ui.Answers.push_back(mbYes);
    TBatchCounts second = BatchConvert(f.app, *FindConversion("txd-xbox"));
    EXPECT_EQ(second.Converted, 0);
    EXPECT_EQ(second.Unchanged, 2 + (root ? 1 : 0));
    EXPECT_EQ(ReadBytes(dir + "/good.txd"), converted); // converted already: not written again
    EXPECT_TRUE(f.ui.Messages.empty());
    std::filesystem::permissions(dir + "/locked.txd", std::filesystem::perms::owner_all);
}

// A dictionary the conversion refuses fails the run's count; its problems, in order and each naming the
// file, are in the one report at the end, and the file is not written.
TEST(Batch, RefusedDictionariesAreReportedTogether)
{
    EditFixture f;
    const std::string dir = f.tmp / "d";
    std::filesystem::create_directory(dir);
    WriteBytes(dir + "/a.txd", MakeDxtTxd());
    const Bytes hud = ReadBytes(CorpusDir() + "/gta3mod_hud.txd");
    ASSERT_FALSE(hud.empty());
    WriteBytes(dir + "/hud.txd", hud);
    ChunkBuilder none(0x1003FFFF);
    none.Begin(0x16).Data(0x01, Bytes(4, 0)).End();
    WriteBytes(dir + "/none.txd", none.Take());
    f.ui.Folders.push_back(dir);
    f.ui.Answers.push_back(mbYes);
    const TBatchCounts counts = BatchConvert(f.app, *FindConversion("txd-xbox"));
    EXPECT_EQ(counts.Converted, 1);
    EXPECT_EQ(counts.Unchanged, 1); // no textures: nothing to convert
    EXPECT_EQ(counts.Failed, 1);
    EXPECT_EQ(ReadBytes(dir + "/hud.txd"), hud);
    EXPECT_TRUE(f.ui.Messages.empty());
    ASSERT_EQ(f.ui.Reports.size(), 1u);
    EXPECT_EQ(f.ui.Reports[0].Text, "The TXD to XBOX conversion is done: 1 converted, 1 unchanged, 1 failed.");
    EditFixture single;
    ASSERT_TRUE(single.Open(hud, "hud.txd"));
    const std::vector<std::string> problems = ConvertTxdToXbox(single.app, false).Problems;
    ASSERT_GT(problems.size(), 2u);
    std::vector<std::string> expected;
    for (const std::string& p : problems) expected.push_back(dir + "/hud.txd:\r\n" + p);
    EXPECT_EQ(f.ui.Reports[0].Lines, expected);
}

// In the window a file that is no whole stream is converted only when the user says so, in one question
// that names the file's problem (no box of the load's own stops the run); declined, it fails with that
// reason in the report and is not written. An empty file always fails.
TEST(Batch, FilesThatAreNoWholeStreamAskFirst)
{
    for (TMsgButton answer : { mbNo, mbYes }) {
        SCOPED_TRACE(answer == mbYes ? "converted all the same" : "declined");
        EditFixture f;
        const std::string dir = f.tmp / "d";
        std::filesystem::create_directory(dir);
        ChunkBuilder model(0x0C02FFFF);
        model.Begin(0x10).Data(0x01, Bytes(4)).Begin(0x0E).Data(0x01, Bytes(5100)).End().End();
        Bytes cut = model.Take();
        cut.resize(300);
        WriteBytes(dir + "/cut.dff", cut);
        WriteBytes(dir + "/empty.dff", {});
        f.ui.Folders.push_back(dir);
        f.ui.Answers = { mbYes, answer };
        const TBatchCounts counts = BatchConvert(f.app, *FindConversion("dff-rw34"));
        ASSERT_EQ(f.ui.Asked.size(), 2u); // the list, then the one question for the cut file
        const TAsked& q = f.ui.Asked[1];
        const std::string why = "cut.dff ends inside section Clump > Frame List > Struct (header at byte 40): the "
                                "section claims 5,100 bytes, the file holds 248 of them.";
        EXPECT_EQ(q.Id, TMsgId::ConvertDespiteErrors);
        EXPECT_EQ(q.Caption, "Strandel - Error Warning");
        EXPECT_EQ(q.Text, why + "\r\n\r\nConvert and save it anyway?");
        EXPECT_EQ(q.Default, mbNo);
        EXPECT_EQ(counts.Converted, answer == mbYes ? 1 : 0);
        EXPECT_EQ(counts.Failed, answer == mbYes ? 1 : 2);
        std::vector<std::string> failures = { dir + "/empty.dff:\r\nempty.dff is empty." };
        if (answer == mbNo) failures.insert(failures.begin(), dir + "/cut.dff:\r\n" + why);
        EXPECT_EQ(f.ui.Reports.back().Lines, failures);
        EXPECT_TRUE(f.ui.Messages.empty());
        if (answer == mbNo) {
            EXPECT_EQ(ReadBytes(dir + "/cut.dff"), cut);
        } else {
            EXPECT_EQ(U32LE(ReadBytes(dir + "/cut.dff").data() + 8), 0x1003FFFFu);
        }
        EXPECT_EQ(ReadBytes(dir + "/empty.dff"), Bytes());
        EXPECT_TRUE(f.app.ShowLoadProblems); // back as it was after the run
    }
}
