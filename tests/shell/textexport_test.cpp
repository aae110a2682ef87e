// Save as text: the four views written as the window shows them, through the text-export dialog, replacing
// an existing file without a question, and a failed write that leaves nothing half-written behind.
#include "Decode.h"
#include "Errors.h"
#include "FileUtil.h"
#include "IniFile.h"
#include "ScriptedUi.h"
#include "Settings.h"
#include "TextExport.h"

#include <gmock/gmock.h>

#include <csignal>
#include <sys/resource.h>

using namespace strandel;
using namespace strandel::test;

namespace {

std::string ReadText(const std::string& path)
{
    std::vector<uint8_t> b = ReadBytes(path);
    return std::string(b.begin(), b.end());
}

std::vector<std::string> FolderEntries(const std::filesystem::path& dir)
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Clump > [Frame List > [Struct of 10 bytes], Extension]: four sections, the first child with a child.
Bytes FourSections()
{
    ChunkBuilder b;
    Bytes body = { 'H', 'e', 'l', 'l', 'o', 0, 1, 0x7F, 0xE9, 0x20 };
    b.Begin(0x10).Begin(0x0E).Data(0x01, body).End().Empty(0x03).End();
    return b.Take();
}

struct ExportFixture : Fixture {
    ExportFixture()
    {
        InstallInspector(app);
        EXPECT_TRUE(Open(FourSections()));
    }
    // Runs the export of a view into tmp/name; returns what the file holds.
    std::string Export(int view, const std::string& name = "out.txt")
    {
        ui.Files.push_back(tmp / name);
        EXPECT_TRUE(SaveViewAsText(app, view));
        return ReadText(tmp / name);
    }
};

} // namespace

TEST(TextExport, TreeIsEveryNodeInPreOrderWithATabPerLevel)
{
    ExportFixture f;
    // Neither the selection nor a collapsed branch matters: the whole tree is written.
    f.app.SelectSection(f.app.Doc.Tree.Item(2));
    EXPECT_EQ(f.Export(tvSectionTree), "Clump  (46 bytes @ 0x0C) - [0x10]\r\n"
                                       "\tFrame List  (22 bytes @ 0x18) - [0x0E]\r\n"
                                       "\t\tStruct  (10 bytes @ 0x24) - [0x01]\r\n"
                                       "\tExtension  (0 bytes @ 0x3A) - [0x03]\r\n");
    // Exactly what the command-line tool's tree prints, and the captions follow the options.
    EXPECT_EQ(ReadText(f.tmp / "out.txt"), f.app.TreeText());
    f.app.Options.DecOffset = true;
    EXPECT_THAT(f.Export(tvSectionTree), testing::HasSubstr("\t\tStruct  (10 bytes @ 36) - [0x01]\r\n"));
}

TEST(TextExport, HexAndDataViewsAreTheirTextWithoutALastLineEnd)
{
    ExportFixture f;
    f.app.Options.AbsOffset = false;
    f.app.SelectSection(f.app.Doc.Tree.Item(2));
    // Two rows of the hex table; control bytes as dots, bytes from 127 up as they are (single-byte text).
    EXPECT_EQ(f.Export(tvHexView), "00000000  48 65 6C 6C 6F 00 01 7F  Hello..\x7F\r\n"
                                   "00000008  E9 20                    \xE9 ");
    // The message in place of the table of a section over the size limit.
    f.app.Options.MaxSecLength = 0;
    f.app.RefreshCaptions();
    EXPECT_EQ(f.Export(tvHexView), "Section too big (more than 0 KB), hex disabled.");
    // With the hex view switched off there is nothing to write.
    f.app.Options.EnableHex = false;
    f.app.Options.MaxSecLength = 100;
    f.app.RefreshCaptions();
    EXPECT_FALSE(SaveViewAsText(f.app, tvHexView));
    EXPECT_EQ(f.ui.DialogsShown.size(), 2u);

    f.app.Display.memoData = "-- first line --\r\nsecond line\r\n\r\nlast";
    EXPECT_EQ(f.Export(tvDataView), "-- first line --\r\nsecond line\r\n\r\nlast");
}

TEST(TextExport, ValueListRowsWithTrimmedValues)
{
    ExportFixture f;
    TValueList& rows = f.app.Display.vlData;
    rows.clear();
    struct Row {
        const char* key;
        const char* value;
    };
    const Row table[] = {
        { "Frame Count:", "2" },             // description, a blank, the value
        { "[Frame 1 of 2]", "" },            // a group title: the description alone
        { "  Rotation:", "  1.000; 0.000  " }, // leading blanks of a description kept, the value trimmed
        { "  Name:", " \t  \r " },           // a value of blanks and control characters only
        { "Flags:", "\t0x0001\r\n" },        // control characters around a value go too
        { "", "7" },                          // an empty description still gets its blank
    };
    for (const Row& r : table) rows.Add(r.key, r.value);
    EXPECT_EQ(f.Export(tvValueList), "Frame Count: 2\r\n"
                                     "[Frame 1 of 2]\r\n"
                                     "  Rotation: 1.000; 0.000\r\n"
                                     "  Name:\r\n"
                                     "Flags: 0x0001\r\n"
                                     " 7\r\n");
}

TEST(TextExport, ValueListAsTheDecoderFillsIt)
{
    Fixture f;
    InstallInspector(f.app);
    ASSERT_TRUE(f.app.OpenFile(false, CorpusDir() + "/gtasa_lamppost1.dff"));
    TSecNode* frames = nullptr;
    f.app.Doc.Tree.ForEach([&](TSecNode* n) {
        if (!frames && n->Rec.SecType == 0x01 && n->Parent() && n->Parent()->Rec.SecType == 0x0E) frames = n;
    });
    ASSERT_NE(frames, nullptr);
    f.app.SelectSection(frames);
    const TValueList& rows = f.app.Display.vlData;
    ASSERT_GT(rows.size(), 2u);
    f.ui.Files.push_back(f.tmp / "values.txt");
    ASSERT_TRUE(SaveViewAsText(f.app, tvValueList));
    const std::string text = ReadText(f.tmp / "values.txt");
    // One line per row, each ending in CR LF.
    size_t lines = 0;
    for (size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos; at += 2) ++lines;
    EXPECT_EQ(lines, rows.size());
    EXPECT_TRUE(text.ends_with("\r\n"));
    EXPECT_EQ(text.find('\n'), text.find("\r\n") + 1);
    EXPECT_THAT(text, testing::StartsWith(std::string(rows.Key(0)) + " " + Trim(std::string(rows.Value(0))) + "\r\n"));
}

TEST(TextExport, AnEmptyViewWritesNothingAndAsksNothing)
{
    // No document: not even the tree has something to write.
    {
        Fixture f;
        for (int view : { 0, 1, 2, 3, 4, -1 }) EXPECT_FALSE(SaveViewAsText(f.app, view));
        EXPECT_TRUE(f.ui.DialogsShown.empty());
    }
    // A section without data: empty hex view, value list and data view (the scripted Ui fails the test on
    // any dialog it did not expect).
    ExportFixture f;
    f.app.SelectSection(f.app.Doc.Tree.Item(3));
    ASSERT_EQ(f.app.Doc.Tree.Item(3)->Rec.Data.Size(), 0u);
    for (int view : { 1, 2, 3 }) EXPECT_FALSE(SaveViewAsText(f.app, view)) << view;
    EXPECT_TRUE(f.ui.DialogsShown.empty());
    EXPECT_EQ(FolderEntries(f.tmp.Path()), std::vector<std::string> { "file.dff" });
}

TEST(TextExport, DialogStartsInTheSavedFolderProposesTheLastNameAndMayBeCancelled)
{
    ExportFixture f;
    std::filesystem::create_directory(f.tmp / "texts");
    WriteFileSafely(f.app.HomeFolder + "Strandel.ini", "[Paths]\r\ntext=" + f.tmp / "texts" + "\r\n");
    ReadSettings(f.app);

    f.ui.Files.push_back(std::nullopt);
    EXPECT_FALSE(SaveViewAsText(f.app, tvSectionTree));
    f.ui.Files.push_back(f.tmp / "texts/tree.txt");
    EXPECT_TRUE(SaveViewAsText(f.app, tvSectionTree));
    f.ui.Files.push_back(f.tmp / "texts/again.txt");
    EXPECT_TRUE(SaveViewAsText(f.app, tvSectionTree));

    ASSERT_EQ(f.ui.DialogStates.size(), 3u);
    const TFileDialog& first = f.ui.DialogStates[0];
    EXPECT_EQ(first.Name, "DlgSaveAsText");
    EXPECT_EQ(first.Filter, "Text Files (*.txt)|*.txt|All Files (*.*)|*.*");
    EXPECT_EQ(first.DefaultExt, "txt");
    EXPECT_FALSE(first.OverwritePrompt);
    EXPECT_EQ(first.InitialDir, f.tmp / "texts");
    EXPECT_EQ(first.FileName, ""); // nothing chosen yet since the start
    EXPECT_EQ(f.ui.DialogStates[1].FileName, ""); // a cancel chose nothing
    EXPECT_EQ(f.ui.DialogStates[2].FileName, f.tmp / "texts/tree.txt");
    EXPECT_EQ(FolderEntries(f.tmp / "texts"), (std::vector<std::string> { "again.txt", "tree.txt" }));
    // The folder of the last export is the one the settings keep.
    EXPECT_EQ(DialogFolder(f.app.DlgSaveAsText), f.tmp / "texts");
}

TEST(TextExport, AnExistingFileIsReplacedWithoutAQuestion)
{
    ExportFixture f;
    WriteBytes(f.tmp / "out.txt", Bytes(5000, 'x'));
    EXPECT_EQ(f.Export(tvSectionTree), f.app.TreeText());
    EXPECT_TRUE(f.ui.Asked.empty());
    EXPECT_TRUE(f.ui.Messages.empty());
}

TEST(TextExport, AFailedWriteIsReportedAndLeavesNoFile)
{
    ExportFixture f;
    // A folder that does not exist: the error names the file, nothing is created.
    f.ui.Files.push_back(f.tmp / "missing/out.txt");
    try {
        SaveViewAsText(f.app, tvSectionTree);
        ADD_FAILURE() << "no error";
    } catch (const EFCreateError& e) {
        EXPECT_THAT(e.what(), testing::HasSubstr(f.tmp / "missing/out.txt"));
    }
    EXPECT_EQ(FolderEntries(f.tmp.Path()), std::vector<std::string> { "file.dff" });

    // The disk fills up in the middle of the text (a file size limit stands in for it): the old file
    // stays as it was and no partial file is left beside it.
    WriteBytes(f.tmp / "old.txt", Bytes(4, 'o'));
    struct Limit {
        rlimit saved {};
        void (*handler)(int) = nullptr;
        Limit()
        {
            ::getrlimit(RLIMIT_FSIZE, &saved);
            handler = std::signal(SIGXFSZ, SIG_IGN); // the write fails with EFBIG instead of ending the process
            rlimit small = saved;
            small.rlim_cur = 16;
            ::setrlimit(RLIMIT_FSIZE, &small);
        }
        ~Limit()
        {
            ::setrlimit(RLIMIT_FSIZE, &saved);
            std::signal(SIGXFSZ, handler);
        }
    };
    f.ui.Files.push_back(f.tmp / "old.txt");
    {
        Limit limit;
        EXPECT_THROW(SaveViewAsText(f.app, tvSectionTree), EFCreateError);
    }
    EXPECT_EQ(ReadText(f.tmp / "old.txt"), "oooo");
    EXPECT_EQ(FolderEntries(f.tmp.Path()), (std::vector<std::string> { "file.dff", "old.txt" }));
}
