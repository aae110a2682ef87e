// Documents read from mapped files: bodies view the file until they change, saves over the mapped file,
// and files that another program changes or cuts short while they are open.
#include "ChunkBuilder.h"
#include "Errors.h"
#include "FileUtil.h"
#include "History.h"
#include "ScriptedUi.h"

#include <memory>
#include <set>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

using namespace strandel;
using namespace strandel::test;

namespace {

constexpr size_t BigBody = 700000; // two of them make a file past the size from which files are mapped

// A Clump of a small Struct, two big data sections and a small one after them.
Bytes BigModel()
{
    ChunkBuilder b;
    b.Begin(0x10).Data(0x01, Bytes(4, 1)).Data(0x02, Bytes(BigBody, 2)).Data(0x03, Bytes(BigBody, 3)).Data(0x01, Bytes(8, 4)).End();
    return b.Take();
}

Bytes SmallModel()
{
    ChunkBuilder b;
    b.Begin(0x10).Data(0x01, Bytes(4, 1)).Data(0x02, Bytes(100, 2)).End();
    return b.Take();
}

Bytes Written(const TDocument& doc)
{
    const TMemoryStream s = doc.WriteStream();
    return Bytes(s.Memory(), s.Memory() + s.Size());
}

// Changes the first byte of a section's body as one undoable step.
void SetFirstByte(TApp& app, TSecNode* n, uint8_t value)
{
    TCommand cmd(app, "Change Byte");
    cmd.ChangeRecord(n);
    n->Rec.Data.Writable()[0] = value;
    cmd.Commit(false);
}

bool InFile(const TDocument& doc, const TMemoryStream& body)
{
    const TFileBytes& f = *doc.Tree.Kept().at(0);
    return body.IsView() && body.Memory() >= f.Data() && body.Memory() + body.Size() <= f.Data() + f.Size();
}

// Moves the file's modification time a second back, so a rewrite within the same tick still shows.
void Backdate(const std::string& path)
{
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    const timespec times[2] = { st.st_atim, { st.st_mtim.tv_sec - 1, st.st_mtim.tv_nsec } };
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

} // namespace

TEST(MappedFile, BodiesViewTheFileUntilTheyChangeAndTheHistoryOutlivesIt)
{
    Fixture f;
    const Bytes model = BigModel();
    ASSERT_TRUE(f.Open(model));
    TDocument& doc = f.app.Doc;
    ASSERT_EQ(doc.Tree.Kept().size(), 1u);
    EXPECT_TRUE(doc.Tree.Kept()[0]->Mapped());
    for (size_t i = 1; i <= 4; ++i) EXPECT_TRUE(InFile(doc, doc.Tree.Item(i)->Rec.Data)) << i;

    TSecNode* big = doc.Tree.Item(2);
    SetFirstByte(f.app, big, 9);
    EXPECT_FALSE(big->Rec.Data.IsView());
    EXPECT_EQ(big->Rec.Data.Memory()[0], 9);
    EXPECT_TRUE(InFile(doc, doc.Tree.Item(3)->Rec.Data)); // the others still view the file
    EXPECT_EQ(ReadBytes(f.tmp / "file.dff"), model);       // which is not touched

    Undo(doc);
    EXPECT_EQ(doc.Tree.Item(2)->Rec.Data.Memory()[0], 2);
    Redo(doc);
    EXPECT_EQ(doc.Tree.Item(2)->Rec.Data.Memory()[0], 9);

    // Saved over itself and read back: the new file is mapped, the history stays and still undoes,
    // though the file its bytes came from is gone.
    ASSERT_TRUE(f.app.SaveFile(false, true));
    Bytes expected = model;
    expected[12 + 12 + 4 + 12] = 9;
    EXPECT_EQ(ReadBytes(f.tmp / "file.dff"), expected);
    EXPECT_TRUE(InFile(doc, doc.Tree.Item(2)->Rec.Data));
    ASSERT_TRUE(doc.History.CanUndo());
    Undo(doc);
    EXPECT_EQ(Written(doc), model);
    Redo(doc);
    EXPECT_EQ(Written(doc), expected);
}

TEST(MappedFile, SmallFilesAreReadWholeAndViewedAsWell)
{
    Fixture f;
    ASSERT_TRUE(f.Open(SmallModel()));
    ASSERT_EQ(f.app.Doc.Tree.Kept().size(), 1u);
    EXPECT_FALSE(f.app.Doc.Tree.Kept()[0]->Mapped());
    EXPECT_TRUE(InFile(f.app.Doc, f.app.Doc.Tree.Item(2)->Rec.Data));
    EXPECT_EQ(Written(f.app.Doc), SmallModel());
}

TEST(MappedFile, SmallFilesBlocksAreUsedAgainOnlyOnceTheirDocumentsAreGone)
{
    // Files of sizes that fit each other's blocks, every other one kept open and the rest closed at once,
    // so later files get the blocks of closed ones: every document still reads its own bytes, and no
    // block serves two open documents.
    const auto small = [](size_t i) {
        ChunkBuilder b;
        b.Begin(0x10).Data(0x02, Bytes(100000 + 37000 * (i % 7), uint8_t(i))).End();
        return b.Take();
    };
    std::vector<std::unique_ptr<Fixture>> open;
    for (size_t i = 0; i < 24; ++i) {
        auto f = std::make_unique<Fixture>();
        ASSERT_TRUE(f->Open(small(i)));
        ASSERT_EQ(Written(f->app.Doc), small(i));
        if (i % 2) open.push_back(std::move(f));
    }
    std::set<const uint8_t*> blocks;
    for (size_t k = 0; k < open.size(); ++k) {
        EXPECT_EQ(Written(open[k]->app.Doc), small(2 * k + 1));
        EXPECT_TRUE(blocks.insert(open[k]->app.Doc.Tree.Kept().at(0)->Data()).second);
    }
}

TEST(MappedFile, ASaveInPlaceOverTheMappedFileKeepsWhatTheDocumentReads)
{
    // A file with a second hard link is written in place: the mapping would show the new bytes, so it
    // gets a copy of the old ones first.
    Fixture f;
    const Bytes model = BigModel();
    ASSERT_TRUE(f.Open(model));
    ASSERT_EQ(::link((f.tmp / "file.dff").c_str(), (f.tmp / "link.dff").c_str()), 0);
    TDocument& doc = f.app.Doc;
    SetFirstByte(f.app, doc.Tree.Item(3), 7);
    // A section that shrinks moves everything after it in the file.
    {
        TCommand cmd(f.app, "Shrink");
        cmd.ChangeRecord(doc.Tree.Item(2));
        doc.Tree.Item(2)->Rec.Data.SetSize(10);
        cmd.Commit(true);
    }
    const Bytes expected = Written(doc);
    ASSERT_TRUE(f.app.SaveFile(false, false)); // a copy: the document is not read back
    EXPECT_EQ(ReadBytes(f.tmp / "link.dff"), expected);
    EXPECT_EQ(Written(doc), expected);
    Undo(doc);
    Undo(doc);
    EXPECT_EQ(Written(doc), model);
}

TEST(MappedFile, AFileChangedByAnotherProgramIsAskedAboutBeforeASave)
{
    struct Case {
        const char* What;
        bool Big;
        std::function<void(const std::string& path, const Bytes& model)> Change;
        const char* Said;
    };
    const std::vector<Case> cases {
        { "rewritten in place", true,
            [](const std::string& path, const Bytes& model) {
                Bytes other = model;
                other.back() ^= 0xFF;
                Backdate(path);
                std::FILE* out = std::fopen(path.c_str(), "r+b");
                std::fwrite(other.data(), 1, other.size(), out);
                std::fclose(out);
            },
            "has been modified since" },
        { "replaced", false,
            [](const std::string& path, const Bytes& model) {
                WriteBytes(path + ".new", model);
                std::rename((path + ".new").c_str(), path.c_str());
            },
            "another file has been put in its place" },
        { "grown", false,
            [](const std::string& path, const Bytes&) {
                std::FILE* out = std::fopen(path.c_str(), "ab");
                std::fputc(0, out);
                std::fclose(out);
            },
            "is now" },
        { "removed", true, [](const std::string& path, const Bytes&) { std::remove(path.c_str()); }, "can no longer be read" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        for (TMsgButton answer : { mbNo, mbYes }) {
            Fixture f;
            const Bytes model = c.Big ? BigModel() : SmallModel();
            ASSERT_TRUE(f.Open(model));
            const std::string path = f.tmp / "file.dff";
            SetFirstByte(f.app, f.app.Doc.Tree.Item(1), 5);
            c.Change(path, model);
            const bool existed = FileExists(path);
            const Bytes before = existed ? ReadBytes(path) : Bytes();
            f.ui.Answers.push_back(answer);
            EXPECT_EQ(f.app.SaveFile(false, true), answer == mbYes);
            ASSERT_EQ(f.ui.Asked.size(), 1u);
            EXPECT_EQ(f.ui.Asked[0].Id, TMsgId::FileChangedOnDisk);
            EXPECT_NE(f.ui.Asked[0].Text.find(c.Said), std::string::npos) << f.ui.Asked[0].Text;
            EXPECT_EQ(f.ui.Asked[0].Default, mbNo);
            if (answer == mbNo) {
                EXPECT_EQ(FileExists(path), existed);
                if (existed) {
                    EXPECT_EQ(ReadBytes(path), before);
                }
                EXPECT_TRUE(f.app.Doc.Modified);
            } else {
                EXPECT_EQ(ReadBytes(path)[12 + 12], 5);
                EXPECT_FALSE(f.app.Doc.Modified);
            }
        }
    }
}

TEST(MappedFile, AFileCutShortWhileOpenReadsAsZerosAndKeepsTheChanges)
{
    Fixture f;
    const Bytes model = BigModel();
    ASSERT_TRUE(f.Open(model));
    TDocument& doc = f.app.Doc;
    const std::string path = f.tmp / "file.dff";
    SetFirstByte(f.app, doc.Tree.Item(1), 5);
    ASSERT_EQ(::truncate(path.c_str(), 100000), 0);

    // Reading what is gone gives zeros instead of ending the program with SIGBUS.
    TSecNode* lost = doc.Tree.Item(3);
    const TMemoryStream& body = lost->Rec.Data;
    uint64_t sum = 0;
    for (uint32_t i = 0; i < body.Size(); ++i) sum += body.Memory()[i];
    EXPECT_EQ(sum, 0u);
    EXPECT_EQ(doc.Tree.Item(2)->Rec.Data.Memory()[0], 2); // before the cut: still there
    ASSERT_EQ(doc.FilesCutShort().size(), 1u);

    // Told once, when a section is shown.
    f.ui.Answers.push_back(mbOK);
    f.app.ShowSection(lost);
    f.app.ShowSection(lost);
    ASSERT_EQ(f.ui.Asked.size(), 1u);
    EXPECT_EQ(f.ui.Asked[0].Id, TMsgId::FileCutShort);
    EXPECT_NE(f.ui.Asked[0].Text.find("cut short by another program while it was open: it is now 100,000 bytes long"),
        std::string::npos)
        << f.ui.Asked[0].Text;

    // The change is kept; a save asks, saying what happens to the lost bytes.
    EXPECT_EQ(doc.Tree.Item(1)->Rec.Data.Memory()[0], 5);
    f.ui.Answers.push_back(mbNo);
    EXPECT_FALSE(f.app.SaveFile(false, true));
    EXPECT_NE(f.ui.Asked.back().Text.find("written as zeros"), std::string::npos) << f.ui.Asked.back().Text;
    EXPECT_EQ(std::filesystem::file_size(path), 100000u);
}
