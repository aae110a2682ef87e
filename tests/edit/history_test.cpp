// Undo and redo: every command's step gives back the document exactly, record field by record field and
// byte by byte, and the history keeps the saved state, its bounds and its memory in check.
#include "EditFixture.h"

#include "Errors.h"

#include <gmock/gmock.h>

#include <functional>

using namespace strandel;
using namespace strandel::test;

namespace {

struct Op {
    const char* name;
    size_t select; // pre-order index of the node to select first
    std::function<void(EditFixture&)> run;
};

std::vector<Op> Ops(EditFixture& f)
{
    ChunkBuilder other(0x1003FFFF);
    other.Begin(0x16).Data(0x01, Fill(4, 7)).Begin(0x15).Data(0x01, Fill(9, 8)).End().End().Data(0x03, Fill(2, 9));
    WriteBytes(f.tmp / "other.txd", other.Take());
    ChunkBuilder same;
    same.Begin(0x0E).Data(0x01, Fill(8, 5)).End().Data(0x02, RwString("imported"));
    WriteBytes(f.tmp / "same.bin", same.Take());
    WriteBytes(f.tmp / "raw.bin", Fill(7, 6));

    return {
        { "add", Clump, [](EditFixture& f) { f.ui.Types.push_back(0x1F); AddSection1Click(f.app); } },
        { "copy a container", FrameList, [](EditFixture& f) { CopySection1Click(f.app); } },
        { "copy the clump", Clump, [](EditFixture& f) { CopySection1Click(f.app); } },
        { "change", GeoStruct, [](EditFixture& f) { f.ui.Types.push_back(0x116); ChangeSection1Click(f.app); } },
        { "clear a container", Clump, [](EditFixture& f) { ClearSection1Click(f.app); } },
        { "clear data", ClumpStruct, [](EditFixture& f) { ClearSection1Click(f.app); } },
        { "delete a leaf", FrameName, [](EditFixture& f) { DeleteSection1Click(f.app); } },
        { "delete a branch", GeoList, [](EditFixture& f) { DeleteSection1Click(f.app); } },
        { "move onto a node", TopString, [](EditFixture& f) { treeDragDrop(f.app, TDropArea::OnNode, f.Node(Geometry)); } },
        { "move up before a node", ClumpString, [](EditFixture& f) { treeDragDrop(f.app, TDropArea::BeforeNode, f.Node(FrameList)); } },
        { "move down before a node", FrameList, [](EditFixture& f) { treeDragDrop(f.app, TDropArea::BeforeNode, f.Node(TopString)); } },
        { "move after all", FrameExt, [](EditFixture& f) { treeDragDrop(f.app, TDropArea::AfterAll, nullptr); } },
        { "edit a string", ClumpString, [](EditFixture& f) { f.ui.Inputs.push_back("a longer text"); EditString(f.app, f.Node(ClumpString)); } },
        { "edit a frame name to nothing", FrameName, [](EditFixture& f) { f.ui.Inputs.push_back(""); EditString(f.app, f.Node(FrameName)); } },
        { "import sections", FrameList, [](EditFixture& f) { ImportSection(f.app, f.Node(FrameList), f.tmp / "same.bin"); } },
        { "import raw", Geometry, [](EditFixture& f) { ImportSection(f.app, f.Node(Geometry), f.tmp / "raw.bin"); } },
        { "append", TopString, [](EditFixture& f) { AppendFile(f.app, f.tmp / "other.txd"); } },
        { "restamp", Clump, [](EditFixture& f) { f.app.SetFileVersion(0x1003FFFF); } },
        { "recalculate", Clump, [](EditFixture& f) { f.app.RecalculateSectionSizes1Click(); } },
    };
}

// Runs every command on a freshly opened copy of bytes, then checks undo, redo and undo again.
void CheckEveryCommand(const Bytes& bytes, size_t loadQuestions)
{
    EditFixture probe;
    for (const Op& op : Ops(probe)) {
        SCOPED_TRACE(op.name);
        EditFixture f;
        Ops(f); // the files the commands read
        f.ui.Answers.assign(loadQuestions, mbOK);
        ASSERT_TRUE(f.Open(bytes));
        f.Select(op.select);
        const std::string before = Picture(f.app);
        const size_t selBefore = f.Selected();
        op.run(f);
        ASSERT_EQ(f.app.Doc.History.Count(), 1u);
        EXPECT_TRUE(f.app.Doc.Modified);
        const std::string after = Picture(f.app);
        const size_t selAfter = f.Selected();

        Undo(f.app);
        EXPECT_EQ(Picture(f.app), before);
        EXPECT_EQ(f.Selected(), selBefore);
        EXPECT_FALSE(f.app.Doc.Modified);
        EXPECT_EQ(f.app.Display.Caption.back(), 'f'); // "... - file.dff", no star
        EXPECT_FALSE(f.app.Doc.History.CanUndo());

        Redo(f.app);
        EXPECT_EQ(Picture(f.app), after);
        EXPECT_EQ(f.Selected(), selAfter);
        EXPECT_TRUE(f.app.Doc.Modified);
        EXPECT_EQ(f.app.Display.Caption.back(), '*');

        Undo(f.app);
        EXPECT_EQ(Picture(f.app), before);
        EXPECT_EQ(ToBytes(f.app.Doc.WriteStream()), bytes);
    }
}

} // namespace

TEST(Undo, EveryCommandGivesBackTheDocumentExactly)
{
    CheckEveryCommand(ModelFile(), 0);
}

// Files whose recorded sizes are not what recalculation gives: undo brings back the loaded sizes, offsets
// and icons, not recalculated ones.
TEST(Undo, GivesBackLoadedSizesThatDisagreeWithTheTree)
{
    ChunkBuilder foreign; // a section of another version keeps its red icon until recalculated
    foreign.Begin(0x10).Data(0x01, Fill(12, 1));
    foreign.Begin(0x0E).Data(0x01, Fill(8, 2)).Begin(0x03).Data(0x0253F2FE, { 'b', 'o', 'd', 'y' }).End().End();
    foreign.Begin(0x1A).Data(0x01, Fill(4, 3)).Begin(0x0F).Data(0x01, Fill(20, 4)).Empty(0x03).End().End();
    foreign.DataV(0x02, 0x310, RwString("abc")).End().Data(0x02, RwString("top"));
    CheckEveryCommand(foreign.Take(), 0);

    ChunkBuilder overflow; // the clump's string claims 4 bytes more than the clump holds (a load error)
    overflow.Begin(0x10).Data(0x01, Fill(12, 1));
    overflow.Begin(0x0E).Data(0x01, Fill(8, 2)).Begin(0x03).Data(0x0253F2FE, { 'b', 'o', 'd', 'y' }).End().End();
    overflow.Begin(0x1A).Data(0x01, Fill(4, 3)).Begin(0x0F).Data(0x01, Fill(20, 4)).Empty(0x03).End().End();
    overflow.Header(0x02, 20, V).Raw(Fill(16, 4)).End().Raw(Fill(4, 5)).Data(0x02, RwString("top"));
    CheckEveryCommand(overflow.Take(), 1);
}

TEST(Undo, CorpusFilesComeBackByteForByte)
{
    for (const char* name : { "gtasa_wuzimu.dff", "gtavc_xbox_CSHands.txd", "gta3mod_bankvault.dff" }) {
        SCOPED_TRACE(name);
        EditFixture f;
        const Bytes bytes = ReadBytes(CorpusDir() + "/" + name);
        ASSERT_FALSE(bytes.empty());
        f.ui.Answers.assign(2, mbOK);
        ASSERT_TRUE(f.Open(bytes));
        const std::string loaded = Picture(f.app);
        // A run of edits all over the file, then all undone, then all redone.
        std::vector<std::string> states { loaded };
        const size_t n = f.app.Doc.Tree.Count();
        for (size_t i : { n / 2, n / 3, size_t(1), n - 1 }) {
            f.Select(std::min(i, f.app.Doc.Tree.Count() - 1));
            if (i % 2) DeleteSection1Click(f.app);
            else CopySection1Click(f.app);
            states.push_back(Picture(f.app));
        }
        f.Select(2);
        treeDragDrop(f.app, TDropArea::AfterAll, nullptr);
        states.push_back(Picture(f.app));
        f.app.SetFileVersion(f.app.Doc.FileVersion == 0x310 ? 0x0C02FFFF : 0x310);
        states.push_back(Picture(f.app));

        for (size_t k = states.size() - 1; k > 0; --k) {
            Undo(f.app);
            EXPECT_EQ(Picture(f.app), states[k - 1]) << "after undoing step " << k;
        }
        EXPECT_EQ(ToBytes(f.app.Doc.WriteStream()), bytes);
        EXPECT_FALSE(f.app.Doc.Modified);
        for (size_t k = 1; k < states.size(); ++k) {
            Redo(f.app);
            EXPECT_EQ(Picture(f.app), states[k]) << "after redoing step " << k;
        }
    }
}

TEST(History, NamesSavedStateNewBranchesAndLifetime)
{
    EditFixture f;
    ASSERT_TRUE(f.Open(ModelFile()));
    EXPECT_FALSE(f.app.Doc.History.CanUndo());
    f.Select(FrameName);
    DeleteSection1Click(f.app);
    f.Select(Clump);
    f.ui.Types.push_back(0x99);
    ChangeSection1Click(f.app);
    EXPECT_EQ(f.app.Doc.History.UndoName(), "Change Section");
    Undo(f.app);
    EXPECT_EQ(f.app.Doc.History.UndoName(), "Delete Section");
    EXPECT_EQ(f.app.Doc.History.RedoName(), "Change Section");
    EXPECT_TRUE(f.app.Doc.Modified);

    // Saving keeps the history (the file reads back in the same shape); back at the saved state the
    // document is unmodified, one step away it is modified.
    ASSERT_TRUE(f.app.SaveFile(false, true));
    EXPECT_FALSE(f.app.Doc.Modified);
    EXPECT_TRUE(f.app.Doc.History.CanUndo());
    EXPECT_TRUE(f.app.Doc.History.CanRedo());
    const std::string saved = Picture(f.app);
    Undo(f.app);
    EXPECT_TRUE(f.app.Doc.Modified);
    Redo(f.app);
    EXPECT_FALSE(f.app.Doc.Modified);
    EXPECT_EQ(Picture(f.app), saved);

    // A new step drops what could be redone.
    Redo(f.app);
    Undo(f.app);
    f.Select(ClumpStruct);
    ClearSection1Click(f.app);
    EXPECT_FALSE(f.app.Doc.History.CanRedo());
    EXPECT_EQ(f.app.Doc.History.Count(), 2u);

    // A save whose file reads back in another shape cannot keep a history that names nodes by place: data
    // that spells a header of the document's version is read back as a container.
    f.app.Options.HexEditor = f.app.Doc.FileName;
    f.ui.Program = [](const std::string&, const std::string& file) {
        ChunkBuilder header;
        header.Empty(0x01);
        WriteBytes(file, header.Take());
        return true;
    };
    f.ui.AnswerTo[TMsgId::ReimportData] = mbYes;
    ViewInHexEditor(f.app, f.app.Doc.Tree.Top(1));
    ASSERT_TRUE(f.app.SaveFile(false, true));
    EXPECT_TRUE(f.app.Doc.Tree.Top(1)->HasChildren());
    EXPECT_EQ(f.app.Doc.History.Count(), 0u);
    EXPECT_FALSE(f.app.Doc.Modified);

    // Open and close forget it.
    f.ui.AnswerTo[TMsgId::SaveChanges] = mbNo;
    DeleteSection1Click(f.app);
    ASSERT_TRUE(f.Open(ModelFile()));
    EXPECT_EQ(f.app.Doc.History.Count(), 0u);
    f.Select(FrameName);
    DeleteSection1Click(f.app);
    f.app.Close1Click();
    EXPECT_EQ(f.app.Doc.History.Count(), 0u);
    Undo(f.app); // nothing to undo: nothing happens
    EXPECT_EQ(f.app.Doc.Tree.Count(), 0u);
}

TEST(History, CostsWhatAStepChangedAndStaysBounded)
{
    // A dictionary of 2,000 textures: deleting one texture keeps that texture, not the dictionary.
    ChunkBuilder b;
    b.Begin(0x16).Data(0x01, Fill(4));
    for (int i = 0; i < 2000; ++i) b.Begin(0x15).Data(0x01, Fill(600, uint8_t(i))).Begin(0x03).End().End();
    b.End();
    EditFixture f;
    ASSERT_TRUE(f.Open(b.Take()));
    for (int i = 0; i < 100; ++i) {
        f.Select(2 + size_t(i) * 3);
        DeleteSection1Click(f.app);
    }
    EXPECT_EQ(f.app.Doc.History.Count(), 100u);
    EXPECT_LT(f.app.Doc.History.Bytes(), 100u * 2048);
    // Copying the whole dictionary costs nothing in the history until it is undone (then the copy is
    // kept for redo, instead of in the tree).
    f.Select(0);
    CopySection1Click(f.app);
    EXPECT_LT(f.app.Doc.History.Bytes(), 101u * 2048);
    Undo(f.app);
    EXPECT_GT(f.app.Doc.History.Bytes(), 1900u * 600);
    Redo(f.app); // and back in the tree, the history lets it go
    EXPECT_LT(f.app.Doc.History.Bytes(), 101u * 2048);

    // Past the step limit the oldest steps go; the saved state with them.
    for (size_t i = 0; i < THistory::MaxSteps + 5; ++i) {
        f.Select(1);
        f.ui.Types.push_back(uint32_t(i));
        ChangeSection1Click(f.app);
    }
    EXPECT_EQ(f.app.Doc.History.Count(), THistory::MaxSteps);
    while (f.app.Doc.History.CanUndo()) Undo(f.app);
    EXPECT_TRUE(f.app.Doc.Modified); // the loaded state is no longer reachable
}

TEST(History, AFailedCommandTakesBackWhatItDid)
{
    EditFixture f;
    ASSERT_TRUE(f.Open(ModelFile()));
    const std::string before = Picture(f.app);
    // Import of a missing file: nothing emptied, nothing recorded.
    f.Select(FrameList);
    EXPECT_THROW(ImportSection(f.app, f.Node(FrameList), f.tmp / "missing.bin"), EFOpenError);
    EXPECT_EQ(Picture(f.app), before);
    EXPECT_FALSE(f.app.Doc.Modified);
    EXPECT_EQ(f.app.Doc.History.Count(), 0u);

    // A command whose recalculation fails (sizes past 4 GiB) is rolled back as a whole.
    {
        TCommand cmd(f.app, "Grow");
        cmd.ChangeRecord(f.Node(GeoStruct));
        // Two sections of 2 GiB each (never touched, so never really allocated).
        cmd.ChangeRecord(f.Node(ClumpStruct));
        f.Node(GeoStruct)->Rec.Data.AllocateUninitialized(size_t(0x80000000u));
        f.Node(ClumpStruct)->Rec.Data.AllocateUninitialized(size_t(0x80000000u));
        EXPECT_THROW(cmd.Commit(true), ERangeError);
    }
    EXPECT_EQ(Picture(f.app), before);
    EXPECT_FALSE(f.app.Doc.Modified);
    EXPECT_EQ(f.app.Doc.History.Count(), 0u);
}

// The history's rules hold: a command started while another is open is refused (the first one's paths
// would be shifted by the second's changes), and the open one goes on; a step that puts in, takes out or
// moves sections is always recalculated, so undoing back to loaded sizes finds the shape they belong to.
TEST(History, ItsRulesHold)
{
    {
        // An outer command takes out the Frame List; an inner one would take out the Clump's Struct.
        EditFixture f;
        ASSERT_TRUE(f.Open(ModelFile()));
        const Bytes loaded = ToBytes(f.app.Doc.WriteStream());
        {
            TCommand outer(f.app, "Outer");
            outer.Remove(f.Node(FrameList));
            EXPECT_THROW(
                {
                    TCommand inner(f.app, "Inner");
                    inner.Remove(f.Node(ClumpStruct));
                    inner.Commit(true);
                },
                std::logic_error);
            outer.Commit(true);
        }
        EXPECT_EQ(f.app.Doc.History.Count(), 1u);
        Undo(f.app);
        EXPECT_EQ(ToBytes(f.app.Doc.WriteStream()), loaded); // the Frame List back in its place
        // Once committed (or dropped), the next command may start.
        {
            TCommand dropped(f.app, "Dropped");
        }
        TCommand next(f.app, "Next");
        next.Remove(f.Node(ClumpStruct));
        next.Commit(true);
        EXPECT_EQ(f.app.Doc.History.Count(), 1u); // the undone step gave way to it
    }
    {
        // A file whose recorded sizes disagree (the clump claims 4 bytes it does not have, kept as its
        // gap): a section put in without recalculation, a recalculation, both undone.
        ChunkBuilder b;
        b.Begin(0x10).Data(0x01, Fill(4, 1)).Data(0x02, RwString("abc")).End();
        Bytes bytes = b.Take();
        PutU32LE(bytes.data() + 4, U32LE(bytes.data() + 4) - 4); // the string runs past the clump
        EditFixture f;
        ASSERT_TRUE(f.Open(bytes));
        {
            TCommand cmd(f.app, "Insert");
            TSecNode* n = f.app.Doc.Tree.Add(f.Node(0));
            n->Rec.SecType = 3;
            n->Rec.Version = f.app.Doc.FileVersion;
            cmd.Inserted(n);
            cmd.Commit(false);
        }
        EXPECT_FALSE(f.app.Doc.SizesFromFile); // recalculated all the same
        f.app.RecalculateSectionSizes1Click();
        Undo(f.app);
        Undo(f.app);
        EXPECT_EQ(ToBytes(f.app.Doc.WriteStream()), bytes);
    }
}
