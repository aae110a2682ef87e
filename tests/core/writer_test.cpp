// The writer, save, close and the unsaved-changes question.
#include "ChunkBuilder.h"
#include "Errors.h"
#include "FileUtil.h"
#include "ScriptedUi.h"

#include <sys/stat.h>

using namespace strandel;
using namespace strandel::test;

namespace {
// Four sections: 0x10 holds a 4-byte data section and a 0x0E, which holds a 10-byte one. With four
// 12-byte headers that makes 48 + 14 = 62 bytes, the size the later checks build on.
Bytes Model()
{
    ChunkBuilder b;
    b.Begin(0x10).Data(0x01, Bytes(4, 1)).Begin(0x0E).Data(0x01, Bytes(10, 2)).End().End();
    return b.Take();
}

// Starts each test from the model opened as file.dff in the temporary folder, without errors or
// changes.
struct Doc : Fixture {
    Doc() { EXPECT_TRUE(Open(Model())); }
    std::string path() const { return tmp / "file.dff"; }
    // Marks the document as modified through the ordinary size calculation. When no buffer was
    // resized before it, the sizes come out the same and the bytes still equal the model.
    void Modify() { app.RecalcSizes(); }
};
} // namespace

TEST(Writer, WritesTheRecordsAsTheyStand)
{
    Doc d;
    TMemoryStream whole = d.app.Doc.WriteStream();
    EXPECT_EQ(Bytes(whole.Memory(), whole.Memory() + whole.Size()), Model());

    // No size is computed: a grown buffer is written with the old size from its header.
    d.app.Doc.Tree.Item(1)->Rec.Data.SetSize(2);
    TMemoryStream s = d.app.Doc.WriteStream();
    // Checked with ASSERT because the next line indexes into the stream.
    ASSERT_EQ(s.Size(), Model().size());
    // Two headers and the two data bytes that are left come first, so offset 26 is the first
    // padding byte. The model had a 1 there, so a 0 proves the padding.
    EXPECT_EQ(s.Memory()[12 + 12 + 2], 0); // padded where the buffer ran short
}

TEST(Writer, PastEndSectionIsWrittenAsItsHeaderThenWhatFollowedIt)
{
    Fixture f;
    ChunkBuilder b;
    // The second header claims 100 bytes but just 20 follow. The section keeps its claimed size
    // and the 20 bytes go to the tree's tail, which lets the writer give back the input byte for
    // byte.
    b.Data(0x10, Bytes(4)).Header(0x03, 100, 0x1803FFFF).Raw(Bytes(20, 7));
    Bytes in = b.Take();
    ASSERT_TRUE(f.Open(in));
    EXPECT_EQ(f.app.Doc.Tree.Count(), 2u);
    EXPECT_EQ(f.app.Doc.Tree.Tail(), Bytes(20, 7)); // the 20 bytes of its body are not section data
    TMemoryStream s = f.app.Doc.WriteStream();
    EXPECT_EQ(Bytes(s.Memory(), s.Memory() + s.Size()), in);
}

TEST(Save, SaveReloadsAndClearsTheStar)
{
    Doc d;
    d.app.Doc.Tree.Item(1)->Rec.Data.SetSize(12); // a body that reads as a header with the stamp
    TMemoryStream& data = d.app.Doc.Tree.Item(1)->Rec.Data;
    uint32_t stamp = 0x1803FFFF;
    std::memcpy(data.Writable() + 8, &stamp, 4);
    d.Modify();
    d.app.Save1Click();
    EXPECT_FALSE(d.app.Doc.Modified);
    EXPECT_EQ(d.app.Display.Caption, "Strandel 0.4 BETA - file.dff");
    EXPECT_EQ(ReadBytes(d.path()).size(), 12u + 12 + 12 + 12 + 22);
    // Rebuilt by the loader: the data section now is a container with one empty child.
    EXPECT_TRUE(d.app.Doc.Tree.Item(1)->Rec.IsContainer);
    EXPECT_EQ(d.app.Doc.Tree.Count(), 5u);
}

TEST(Save, SaveAsAndSaveCopyAs)
{
    Doc d;
    d.Modify();
    // File dialogs take their answers from this queue, so the path has to be there before the
    // command runs.
    d.ui.Files.push_back(d.tmp / "copy.dff");
    d.app.SaveCopyAs1Click();
    EXPECT_EQ(ReadBytes(d.tmp / "copy.dff"), Model());
    // Saving a copy leaves the document with its old name and its star; just the save dialog
    // remembers the new path. Save As below moves the document to the new file, puts it first
    // among the recent files and clears the star.
    EXPECT_EQ(d.app.Doc.FileName, d.path());
    EXPECT_TRUE(d.app.Doc.Modified);
    EXPECT_EQ(d.app.Display.Caption, "Strandel 0.4 BETA - file.dff*");
    EXPECT_EQ(d.app.save.FileName, d.tmp / "copy.dff");

    d.ui.Files.push_back(d.tmp / "other.dff");
    d.app.SaveAs1Click();
    EXPECT_EQ(d.app.Doc.FileName, d.tmp / "other.dff");
    EXPECT_EQ(d.app.Display.Caption, "Strandel 0.4 BETA - other.dff");
    EXPECT_EQ(d.app.RecentFiles[0], d.tmp / "other.dff");
    EXPECT_FALSE(d.app.Doc.Modified);
    EXPECT_EQ(d.ui.DialogsShown, (std::vector<std::string> { "save", "save" }));

    // An empty optional stands for a cancelled dialog, and SaveFile reports it as false.
    d.ui.Files.push_back(std::nullopt); // cancelled: nothing written
    EXPECT_FALSE(d.app.SaveFile(true, true));
}

TEST(Save, EmptyDocumentSavesAsEmptyFile)
{
    Fixture f;
    ASSERT_TRUE(f.Open(Bytes()));
    f.ui.Files.push_back(f.tmp / "out.dff");
    f.app.SaveCopyAs1Click();
    EXPECT_TRUE(FileExists(f.tmp / "out.dff"));
    EXPECT_TRUE(ReadBytes(f.tmp / "out.dff").empty());

    // Bytes too few for a header are no section, but they are kept (saved once the user agrees).
    ASSERT_TRUE(f.Open(Bytes(7, 1)));
    // This answer is tied to the message rather than to the order of questions. The seven stray
    // bytes count as a load error, so the save has to ask first.
    f.ui.AnswerTo[TMsgId::SaveDespiteErrors] = mbYes;
    f.ui.Files.push_back(f.tmp / "out.dff");
    f.app.SaveCopyAs1Click();
    EXPECT_EQ(ReadBytes(f.tmp / "out.dff"), Bytes(7, 1));
}

TEST(Save, ParseErrorWarningGuardsTheWrite)
{
    ChunkBuilder b;
    b.Begin(0x10).Data(0x01, Bytes(4)).DataV(0x02, 0x310, Bytes(4)).End();
    for (TMsgButton answer : { mbNo, mbYes }) {
        Fixture f;
        ASSERT_TRUE(f.Open(b.Get()));
        f.app.RecalcSizes();
        f.app.Doc.Tree.Item(1)->Rec.Data.Writable()[0] = 9; // a change the file does not have
        f.ui.Answers.push_back(answer);
        EXPECT_EQ(f.app.SaveFile(false, false), answer == mbYes);
        ASSERT_EQ(f.ui.Asked.size(), 1u);
        EXPECT_EQ(f.ui.Asked[0].Caption, "Strandel - Error Warning");
        EXPECT_EQ(f.ui.Asked[0].Text, "Errors occured while parsing the file, saving might corrupt it!\nSave anyway?");
        EXPECT_EQ(f.ui.Asked[0].Buttons, unsigned(mbYes | mbNo));
        EXPECT_EQ(f.ui.Asked[0].Default, mbNo);
        EXPECT_EQ(ReadBytes(f.tmp / "file.dff") == b.Get(), answer == mbNo);
    }
}

TEST(Save, FailedWriteKeepsTheOldFileAndTheDocument)
{
    Doc d;
    d.Modify();
    WriteBytes(d.tmp / "blocker", Bytes { 9 });
    // No file can be created below a regular file, so the write fails whatever rights the user
    // has. The exception must leave the name, the modified flag and the tree as they were.
    d.ui.Files.push_back(d.tmp / "blocker/x.dff"); // a folder that is a file
    EXPECT_THROW(d.app.SaveAs1Click(), EFCreateError);
    EXPECT_TRUE(d.app.Doc.Modified);
    EXPECT_EQ(d.app.Doc.FileName, d.path());
    EXPECT_EQ(d.app.Doc.Tree.Count(), 4u);

    // The target is replaced only by a complete file: its mode is kept, no temporary file is left.
    ::chmod(d.path().c_str(), 0640);
    d.app.Save1Click();
    struct stat st;
    ASSERT_EQ(::stat(d.path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // The folder holds file.dff and blocker. A temporary file left by the save would make it
    // three.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(d.tmp.Path()), {}), 2);
}

TEST(QuerySaveChanges, Answers)
{
    struct Case {
        TMsgButton answer;
        bool result;
        bool written;
    };
    for (Case c : { Case { mbYes, true, true }, Case { mbNo, true, false }, Case { mbCancel, false, false } }) {
        Doc d;
        // Growing the body from 4 to 8 bytes makes a written file 66 bytes long instead of 62, so
        // its size tells whether the answer led to a write.
        d.app.Doc.Tree.Item(1)->Rec.Data.SetSize(8);
        d.Modify();
        d.ui.Answers.push_back(c.answer);
        EXPECT_EQ(d.app.QuerySaveChanges(), c.result);
        ASSERT_EQ(d.ui.Asked.size(), 1u);
        EXPECT_EQ(d.ui.Asked[0].Caption, "Strandel - Save Changes?");
        EXPECT_EQ(d.ui.Asked[0].Text, "Save changes to file.dff before closing?");
        EXPECT_EQ(d.ui.Asked[0].Icon, TMsgIcon::Question);
        EXPECT_EQ(d.ui.Asked[0].Buttons, unsigned(mbYes | mbNo | mbCancel));
        EXPECT_EQ(d.ui.Asked[0].Default, mbYes); // Enter saves the work
        EXPECT_EQ(ReadBytes(d.path()).size(), c.written ? Model().size() + 4 : Model().size());
        EXPECT_TRUE(d.app.Doc.Modified); // the Yes answer writes without reloading
    }
    // Without changes the answer is true at once and no question is put.
    Doc clean;
    EXPECT_TRUE(clean.app.QuerySaveChanges());
    EXPECT_TRUE(clean.ui.Asked.empty());

    // Yes, then No to saving a file that had errors while loading: nothing is saved, so nothing may be
    // closed either.
    Doc d;
    d.Modify();
    d.app.Doc.ParseError = true;
    // Used in order: Yes to saving the changes, then No to the warning about load errors. The
    // refused save makes the whole query false.
    d.ui.Answers = { mbYes, mbNo };
    EXPECT_FALSE(d.app.QuerySaveChanges());
    EXPECT_EQ(d.ui.Asked.size(), 2u);
    EXPECT_EQ(ReadBytes(d.path()).size(), Model().size());
    EXPECT_TRUE(d.app.Doc.Modified);
}

TEST(Close, CancelKeepsTheDocumentYesWritesAndCloses)
{
    Doc d;
    d.Modify();
    d.ui.Answers.push_back(mbCancel);
    d.app.Close1Click();
    EXPECT_EQ(d.app.Doc.Tree.Count(), 4u);
    EXPECT_TRUE(d.app.Doc.Modified);

    // Six bytes instead of four leave a mark in the file, which the reopen at the end finds again
    // as Size 6. That proves that Yes wrote the file before the document was closed.
    d.app.Doc.Tree.Item(1)->Rec.Data.SetSize(6);
    d.app.RecalcSizes();
    d.ui.Answers.push_back(mbYes);
    d.app.Close1Click();
    EXPECT_EQ(d.app.Doc.Tree.Count(), 0u);
    EXPECT_FALSE(d.app.Doc.Modified);
    EXPECT_EQ(d.app.Display.Caption, "Strandel 0.4 BETA");
    EXPECT_EQ(d.app.Display.lblFile, "No file loaded.");
    EXPECT_EQ(d.app.Display.lblFileSize, "");
    EXPECT_EQ(d.app.Display.lblFileVersion, "");
    // Closing empties the tree but keeps the file name, so the file can be opened again while the
    // other document commands go off.
    EXPECT_TRUE(d.app.Display.CommandEnabled("Reopen1"));
    for (auto name : DocCommands)
        if (name != "Reopen1") {
            EXPECT_FALSE(d.app.Display.CommandEnabled(name)) << name;
        }
    EXPECT_EQ(d.app.Doc.FileName, d.path());

    d.app.Close1Click(); // nothing to ask
    // The two questions are the cancelled close and the one answered Yes. The third close finds an
    // unmodified document and asks nothing.
    EXPECT_EQ(d.ui.Asked.size(), 2u);
    d.app.Reopen1Click();
    EXPECT_EQ(d.app.Doc.Tree.Count(), 4u);
    EXPECT_EQ(d.app.Doc.Tree.Item(1)->Rec.Size, 6u);
}

TEST(Close, ReopenDisabledWhenTheFileIsGone)
{
    Doc d;
    // Removed before the close, because the command state checked below is worked out when the
    // document closes and depends on the file being there.
    std::filesystem::remove(d.path());
    d.app.Close1Click();
    EXPECT_FALSE(d.app.Display.CommandEnabled("Reopen1"));
}
