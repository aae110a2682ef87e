// The loader's rules: what becomes a container, data or an empty section, and how the load ends.
#include "ChunkBuilder.h"
#include "Errors.h"
#include "FileUtil.h"
#include "ScriptedUi.h"

#include <gmock/gmock.h>

using namespace strandel;
using namespace strandel::test;

namespace {
constexpr uint32_t V = 0x1803FFFF;

std::vector<uint8_t> Body(size_t n, uint8_t fill = 0xAB)
{
    return std::vector<uint8_t>(n, fill);
}

// One line per node: depth, type, size, icon, flags, kept bytes after its children; then the file's tail.
std::string Shape(const TApp& app)
{
    std::string s;
    app.Doc.Tree.ForEach([&](TSecNode* n) {
        uint32_t gap = app.Doc.Tree.GapSize(n);
        s += std::string(size_t(n->Level()), ' ') + FormatNum(n->Rec.SecType, false) + " " + std::to_string(n->Rec.Size)
            + " i" + std::to_string(n->ImageIndex()) + (n->Rec.IsContainer ? " C" : "") + (n->Rec.HasData ? " D" : "")
            + (gap ? " g" + std::to_string(gap) : "") + "\n";
    });
    if (!app.Doc.Tree.Tail().empty()) s += "tail " + std::to_string(app.Doc.Tree.Tail().size()) + "\n";
    return s;
}
} // namespace

TEST(Loader, ShortFileOpensAsEmptyDocument)
{
    for (size_t len : { 0, 1, 11 }) {
        Fixture f;
        ASSERT_TRUE(f.Open(Body(len)));
        EXPECT_EQ(f.app.Doc.Tree.Count(), 0u);
        EXPECT_EQ(f.app.Doc.FileVersion, 0u);
        EXPECT_EQ(f.app.Display.lblFileVersion, "");
        EXPECT_TRUE(f.app.Display.CommandEnabled("Save1"));
        EXPECT_EQ(f.app.Display.lblFileSize, "Size: " + std::to_string(len) + " Bytes");
    }
}

TEST(Loader, SectionShapes)
{
    struct Case {
        const char* name;
        Bytes bytes;
        const char* shape;
        bool loadError = false;
    };
    ChunkBuilder b12; // body of 12 bytes that is a header with the document's stamp
    b12.Begin(0x10).Empty(0x01).End();
    ChunkBuilder b8; // body of 8 bytes that looks like the start of a header
    ByteWriter w8;
    w8.U32(1).U32(0);
    b8.Data(0x10, w8.Take());
    ChunkBuilder spare; // container whose body ends with 5 spare bytes
    spare.Begin(0x10).Data(0x01, Body(4)).Raw(Body(5)).End();
    ChunkBuilder foreignFirst; // first child with another stamp: the body is data
    foreignFirst.Begin(0x10).DataV(0x01, 0x0C02FFFF, Body(4)).End();
    ChunkBuilder foreignSecond; // a later child with another stamp: marked, container stays
    foreignSecond.Begin(0x10).Data(0x01, Body(4)).DataV(0x02, 0x0C02FFFF, Body(4)).End();
    ChunkBuilder three; // two sections with the stamp, a third with another stamp is dropped
    three.Data(0x16, Body(4)).Empty(0x03).DataV(0x16, 0x0C02FFFF, Body(8)).Data(0x16, Body(4));
    ChunkBuilder past; // top-level section running past the end, then nothing more is read
    past.Header(0x10, 100, V).Raw(Body(30));
    ChunkBuilder childPast; // a child running past its parent's end is read whole
    childPast.Begin(0x10).Header(0x01, 20, V).Raw(Body(4)).End().Raw(Body(16)).Data(0x03, Body(4));
    ChunkBuilder childCut;
    childCut.Begin(0x0F).Data(0x01, Body(4)).Header(0x253F2F8, 400, V).Raw(Body(20)).End().Raw(Body(9));

    const Case cases[] = {
        { "size 0 is empty", ChunkBuilder().Empty(0x10).Take(), "0x10 0 i2\n" },
        { "12-byte header body is a container", b12.Take(), "0x10 12 i1 C\n 0x01 0 i2\n" },
        { "8-byte body is never a container", b8.Take(), "0x10 8 i0 D\n" },
        { "spare bytes kept as the container's gap", spare.Take(), "0x10 21 i1 C g5\n 0x01 4 i0 D\n" },
        { "foreign first child", foreignFirst.Take(), "0x10 16 i0 D\n" },
        { "foreign later child", foreignSecond.Take(), "0x10 32 i1 C\n 0x01 4 i0 D\n 0x02 4 i3 D\n" },
        { "third stamp and what follows kept as the tail", three.Take(), "0x16 4 i0 D\n0x03 0 i2\ntail 36\n" },
        { "top level past end: its body is the tail", past.Take(), "0x10 100 i2\ntail 30\n", true },
        // read whole; reading goes on at the child's end, so the bytes after the parent are read once
        { "child past parent end", childPast.Take(), "0x10 16 i1 C\n 0x01 20 i0 D\n0x03 4 i0 D\n", true },
        // cut short by the end of the file: what is left of it belongs to the tail, not to its parent
        { "child past parent end and past the file's end", childCut.Take(),
            "0x0F 48 i1 C\n 0x01 4 i0 D\n 0x253F2F8 400 i2\ntail 29\n", true },
    };
    for (const auto& c : cases) {
        Fixture f;
        if (c.loadError) f.ui.Answers.push_back(mbOK);
        ASSERT_TRUE(f.Open(c.bytes)) << c.name;
        EXPECT_EQ(Shape(f.app), c.shape) << c.name;
        if (c.loadError) {
            EXPECT_TRUE(f.app.Doc.ParseError) << c.name;
        }
        EXPECT_EQ(f.ui.Asked.size(), c.loadError ? 1u : 0u) << c.name;
    }
}

TEST(Loader, ForeignVersionSetsParseErrorAndRecordKeepsItsStamp)
{
    Fixture f;
    ChunkBuilder b;
    b.Begin(0x10).Data(0x01, Body(4)).DataV(0x02, 0x310, Body(4)).End();
    ASSERT_TRUE(f.Open(b.Take()));
    EXPECT_TRUE(f.app.Doc.ParseError);
    EXPECT_EQ(f.app.Doc.Tree.Item(2)->Rec.Version, 0x310u);
    EXPECT_EQ(f.app.Doc.Tree.Item(2)->SelectedIndex(), 7);
    EXPECT_TRUE(f.ui.Asked.empty());
}

TEST(Loader, FirstStampZeroLetsTheNextSectionSetTheVersion)
{
    Fixture f;
    ChunkBuilder b;
    b.DataV(0x10, 0, Body(4)).DataV(0x16, V, Body(4));
    ASSERT_TRUE(f.Open(b.Take()));
    EXPECT_EQ(f.app.Doc.Tree.Count(), 2u);
    EXPECT_EQ(f.app.Doc.FileVersion, V);
    EXPECT_EQ(f.app.Display.lblFileVersion, "Ver.: 0x1803FFFF");
}

TEST(Loader, DocumentStateAfterOpen)
{
    Fixture f;
    ChunkBuilder b;
    b.Begin(0x10).Data(0x01, Body(12)).End();
    ASSERT_TRUE(f.Open(b.Take(), "model.dff"));
    EXPECT_EQ(f.app.Doc.FileName, f.tmp / "model.dff");
    EXPECT_EQ(f.app.Display.Caption, "Strandel 0.4 BETA - model.dff");
    EXPECT_EQ(f.app.Display.lblFile, f.app.Doc.FileName);
    EXPECT_EQ(f.app.Display.lblFileHint, f.app.Doc.FileName);
    EXPECT_EQ(f.app.Display.lblFileSize, "Size: 36 Bytes");
    EXPECT_EQ(f.app.Display.lblFileVersion, "Ver.: 0x1803FFFF");
    EXPECT_EQ(f.app.RecentFiles.Items(), std::vector<std::string> { f.app.Doc.FileName });
    EXPECT_EQ(f.app.open.FileName, f.app.Doc.FileName);
    EXPECT_FALSE(f.app.Doc.Modified);
    EXPECT_EQ(f.ui.Busy, 0);
    for (auto name : DocCommands) EXPECT_TRUE(f.app.Display.CommandEnabled(name)) << name;
    EXPECT_EQ(f.app.Caption(f.app.Doc.Tree.Item(0)), "Clump  (24 bytes @ 0x0C) - [0x10]");
    EXPECT_EQ(f.app.Doc.Tree.Item(1)->Rec.Offset, 24u);
}

TEST(Loader, MissingFileOrCancelledDialogChangesNothing)
{
    Fixture f;
    EXPECT_FALSE(f.app.OpenFile(false, f.tmp / "missing.dff"));
    EXPECT_FALSE(f.app.OpenFile(false, f.tmp.Path().string())); // a folder is not a file
    f.ui.Files.push_back(std::nullopt);
    EXPECT_FALSE(f.app.OpenFile(true, ""));
    EXPECT_EQ(f.app.Doc.FileName, "");
    EXPECT_TRUE(f.app.RecentFiles.Empty());
    EXPECT_EQ(f.ui.DialogsShown, std::vector<std::string> { "open" });
}

TEST(Loader, OpenThroughDialogTakesTheChosenFile)
{
    Fixture f;
    WriteBytes(f.tmp / "a.dff", ChunkBuilder().Data(0x10, Body(4)).Take());
    f.ui.Files.push_back(f.tmp / "a.dff");
    ASSERT_TRUE(f.app.OpenFile(true, "preset"));
    EXPECT_EQ(f.app.Doc.FileName, f.tmp / "a.dff");
}

TEST(Loader, PathIsSpelledAsStored)
{
    Fixture f;
    std::filesystem::create_directory(f.tmp.Path() / "Sub");
    WriteBytes(f.tmp / "Sub/Model.DFF", ChunkBuilder().Data(0x10, Body(4)).Take());
    // Another letter case finds the stored name; dots and relative parts are resolved.
    EXPECT_EQ(DiskPathName(f.tmp / "SUB/model.dff"), f.tmp / "Sub/Model.DFF");
    ASSERT_TRUE(f.app.OpenFile(false, f.tmp / "Sub/../Sub/./Model.DFF"));
    EXPECT_EQ(f.app.Doc.FileName, f.tmp / "Sub/Model.DFF");
    EXPECT_EQ(f.app.Display.Caption, "Strandel 0.4 BETA - Model.DFF");
}

TEST(Loader, NestingLimitMarksDepth47AndWarnsOnce)
{
    // 49 levels: containers at depth 0..47 whose first child carries the stamp, and two sections at 48.
    ChunkBuilder b;
    for (int d = 0; d < 49; ++d) b.Begin(0x03);
    b.Empty(0x01);
    for (int d = 0; d < 49; ++d) b.End();
    Fixture f;
    f.ui.Answers.push_back(mbOK);
    ASSERT_TRUE(f.Open(b.Take()));
    ASSERT_EQ(f.ui.Asked.size(), 1u);
    EXPECT_EQ(f.ui.Asked[0].Caption, "Strandel - Error");
    EXPECT_EQ(f.ui.Asked[0].Icon, TMsgIcon::Warning);
    EXPECT_THAT(f.ui.Asked[0].Text,
        testing::StartsWith("Maximum section recurse limit of 48 reached!\n"
                            "Don't save this file, it will get corrupted.\n\n"
                            "Please report this error to "));
    EXPECT_THAT(f.ui.Asked[0].Text, testing::EndsWith("\nand you will get a fixed version."));
    EXPECT_TRUE(f.app.Doc.ParseError);
    ASSERT_EQ(f.app.Doc.Tree.Count(), 48u);
    TSecNode* deepest = f.app.Doc.Tree.Item(47);
    EXPECT_EQ(deepest->Level(), 47);
    EXPECT_EQ(deepest->ImageIndex(), imgBadVersion);
    EXPECT_EQ(deepest->SelectedIndex(), 7);
    EXPECT_FALSE(deepest->HasChildren());
}

TEST(Loader, SectionEndingBeyond4GiBStopsTheLoad)
{
    ChunkBuilder top, nested;
    top.Data(0x10, Body(4)).Header(0x10, 0xFFFFFFFF, V).Raw(Body(5));
    nested.Data(0x10, Body(4)).Begin(0x10).Data(0x01, Body(2)).Header(0x10, 0xFFFFFFFF, V).Raw(Body(5)).End();
    for (const auto& [name, bytes, read] :
        { std::tuple { "at the top", top.Take(), 1u }, { "nested", nested.Take(), 3u } }) {
        SCOPED_TRACE(name);
        Fixture f;
        EXPECT_THROW(f.Open(bytes), ERangeError);
        EXPECT_EQ(f.app.Doc.Tree.Count(), read); // what was read stays
        // The section it stopped at and everything after it are kept as the tail: no byte is lost.
        const TMemoryStream written = f.app.Doc.WriteStream();
        EXPECT_EQ(Bytes(written.Memory(), written.Memory() + written.Size()), bytes);
        EXPECT_TRUE(f.app.Doc.ParseError);
        EXPECT_FALSE(f.app.Display.CommandEnabled("Save1"));
        EXPECT_EQ(f.ui.Busy, 0);
        EXPECT_EQ(f.app.Display.prg, 0);
    }
}

TEST(Loader, VersionOverrideStampsEveryRecordAfterTheIconsAreDecided)
{
    Fixture f;
    ASSERT_TRUE(f.Open(ChunkBuilder().Data(0x10, Body(4)).Take()));
    ChunkBuilder b;
    b.Begin(0x14).Data(0x01, Body(4)).DataV(0x03, 0x310, Body(4)).End();
    Bytes bytes = b.Take();
    TMemReadStream s(bytes.data(), bytes.size());
    std::string label = f.app.Display.lblFileVersion;
    TLoadOptions o;
    o.Version = f.app.Doc.FileVersion;
    o.VersionOverride = 0x1003FFFF;
    o.Depth = 1;
    TLoadResult r = LoadSections(f.app.Doc.Tree, s, o);
    f.app.Doc.Tree.PutIn(r.Loose, f.app.Doc.Tree.Item(0), 0);
    EXPECT_TRUE(r.ParseError);
    f.app.Doc.ParseError = r.ParseError;
    ASSERT_EQ(f.app.Doc.Tree.Count(), 4u);
    EXPECT_EQ(f.app.Doc.Tree.Item(1)->Parent(), f.app.Doc.Tree.Item(0));
    for (size_t i = 1; i < 4; ++i) EXPECT_EQ(f.app.Doc.Tree.Item(i)->Rec.Version, 0x1003FFFFu);
    EXPECT_EQ(f.app.Doc.Tree.Item(3)->ImageIndex(), imgBadVersion);
    EXPECT_TRUE(f.app.Doc.ParseError);
    EXPECT_EQ(f.app.Display.lblFileVersion, label);
    EXPECT_EQ(s.Position(), bytes.size());
}

// A file that is no whole stream is said so in one plain sentence (the load's one box, or a notice for an
// empty file), and what can be shown is still shown; the next file's load clears what the status bar said
// of the last one.
TEST(Loader, FileThatIsNoWholeStreamIsSaidInOneSentence)
{
    const std::string text = "Hello, this is just a text file.\nLine two of it here\n";
    ChunkBuilder cut;
    cut.Begin(0x10).Data(0x01, Body(4)).Begin(0x0E).Data(0x01, Body(5100)).Empty(0x03).End().End();
    Bytes cutBytes = cut.Take();
    cutBytes.resize(300);
    ChunkBuilder whole;
    whole.Begin(0x10).Data(0x01, Body(4)).End();
    struct Case {
        const char* name;
        Bytes bytes;
        std::string problem;
        bool box; // else a plain notice
    };
    const Case cases[] = {
        { "empty", {}, "file.dff is empty.", false },
        { "shorter than a header", Body(5),
            "file.dff is not a RenderWare stream: it holds 5 bytes, fewer than the 12 of a section header.", true },
        { "a text file", Bytes(text.begin(), text.end()),
            "file.dff is not a RenderWare stream: its first section claims 1,948,265,583 bytes, the file has 53.",
            true },
        { "a model cut to 300 bytes", cutBytes,
            "file.dff ends inside section Clump > Frame List > Struct (header at byte 40): the section claims 5,100 "
            "bytes, "
            "the file holds 248 of them.",
            true },
        { "a whole model", whole.Take(), "", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.ui.Status = "what was said of the last file";
        ASSERT_TRUE(f.Open(c.bytes));
        EXPECT_EQ(f.app.Doc.LoadProblem, c.problem);
        EXPECT_EQ(f.app.Doc.ParseError, c.box);
        if (c.box) {
            ASSERT_EQ(f.ui.Asked.size(), 1u);
            EXPECT_EQ(f.ui.Asked[0].Text,
                c.problem + "\n\nWhat can be read is shown; every byte of the file is kept as it is.");
            EXPECT_TRUE(f.ui.Messages.empty());
        } else {
            EXPECT_TRUE(f.ui.Asked.empty());
            EXPECT_EQ(f.ui.Messages,
                c.problem.empty() ? std::vector<std::string> {} : std::vector<std::string> { c.problem });
        }
        // The status bar: nothing of the last file; the kept bytes of this one, if any.
        EXPECT_EQ(f.ui.Status, f.app.Doc.KeptBytesNote());
        // Every byte is kept all the same.
        const TMemoryStream written = f.app.Doc.WriteStream();
        EXPECT_EQ(Bytes(written.Memory(), written.Memory() + written.Size()), c.bytes);
    }
}
