// No byte of an opened file is lost: what the sections do not cover is kept as a container's gap or as
// the file's tail, written back in its place, counted by the recalculation and reported to the user.
#include "ChunkBuilder.h"
#include "Errors.h"
#include "ScriptedUi.h"

#include <gmock/gmock.h>

using namespace strandel;
using namespace strandel::test;

namespace {
constexpr uint32_t V = 0x1803FFFF;

Bytes Fill(size_t n, uint8_t v = 0xAB) { return Bytes(n, v); }
Bytes ToBytes(const TMemoryStream& s) { return Bytes(s.Memory(), s.Memory() + s.Size()); }

// Streams that once lost bytes when saved unchanged.
struct EdgeCase {
    const char* name;
    Bytes bytes;
    size_t sections;    // nodes the loader makes
    bool loadError;     // the load reports a problem (and asks one question)
};

std::vector<EdgeCase> EdgeCases()
{
    std::vector<EdgeCase> cases;
    {
        ChunkBuilder b; // 5 spare bytes in a clump, then a second clump
        b.Begin(0x10).Data(0x01, Fill(4)).Raw(Fill(5, 1)).End().Begin(0x10).Data(0x01, Fill(4)).End();
        cases.push_back({ "spare bytes then a second clump", b.Take(), 4, false });
    }
    {
        ChunkBuilder b; // a child claims 20 bytes of a 16-byte body; two more sections follow
        b.Begin(0x10).Header(0x01, 20, V).Raw(Fill(4)).End().Raw(Fill(16, 2)).Data(0x03, Fill(4)).Empty(0x03);
        cases.push_back({ "child past its parent's end", b.Take(), 4, true });
    }
    {
        ChunkBuilder b; // a game file padded with zeros to a 2 KB sector
        b.Begin(0x10).Data(0x01, Fill(100)).End();
        Bytes bytes = b.Take();
        bytes.resize(2048);
        cases.push_back({ "padding to a sector", bytes, 2, false });
    }
    {
        ChunkBuilder b; // a second top-level section with another stamp and everything after it
        b.Data(0x1B, Fill(40)).DataV(0x1B, 0x1003FFFF, Fill(60)).Data(0x1B, Fill(8));
        cases.push_back({ "section of another version", b.Take(), 1, false });
    }
    {
        std::string text = "This is not a RenderWare file at all, just some text.\n";
        cases.push_back({ "a text file", Bytes(text.begin(), text.end()), 1, true });
    }
    {
        ChunkBuilder b; // a section in a container that runs past the end of the file
        b.Begin(0x10).Data(0x01, Fill(4)).Header(0x03, 500, V).Raw(Fill(30)).End();
        cases.push_back({ "nested section past the end of the file", b.Take(), 3, true });
    }
    {
        ChunkBuilder b; // a child past its parent's end and past the end of the file: its rest is the tail
        b.Begin(0x0F).Data(0x01, Fill(4)).Header(0x253F2F8, 400, V).Raw(Fill(20, 7)).End().Raw(Fill(9, 8));
        cases.push_back({ "child past its parent and past the end of the file", b.Take(), 3, true });
    }
    {
        ChunkBuilder b; // a container cut short by the end of the file, 7 bytes after its last child
        b.Header(0x10, 400, V).Data(0x01, Fill(4)).Raw(Fill(7, 3));
        cases.push_back({ "truncated container", b.Take(), 2, true });
    }
    {
        ChunkBuilder b; // 49 levels: the body at depth 47 is not read as sections
        for (int d = 0; d < 49; ++d) b.Begin(0x03);
        b.Data(0x01, Fill(9));
        for (int d = 0; d < 49; ++d) b.End();
        cases.push_back({ "nesting limit", b.Take(), 48, true });
    }
    {
        ChunkBuilder b; // gaps at several depths, a foreign child and an empty file end
        b.Begin(0x10).Begin(0x0E).Data(0x01, Fill(56)).Raw(Fill(3, 4)).End().DataV(0x02, 0x310, Fill(4));
        b.Raw(Fill(11, 5)).End().Raw(Fill(11, 6));
        cases.push_back({ "gaps at several depths", b.Take(), 4, false });
    }
    cases.push_back({ "an empty file", Bytes(), 0, false });
    return cases;
}
} // namespace

TEST(KeptBytes, OpenAndSaveUnchangedWritesWhatWasRead)
{
    for (const EdgeCase& c : EdgeCases()) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.ui.Answers.assign(2, mbOK);
        ASSERT_TRUE(f.Open(c.bytes));
        EXPECT_EQ(f.app.Doc.Tree.Count(), c.sections);
        EXPECT_EQ(f.ui.Asked.size(), c.loadError ? 1u : 0u);
        EXPECT_EQ(ToBytes(f.app.Doc.WriteStream()), c.bytes);

        // Through the file: Save writes the same bytes (after the load-error question if there was one).
        f.ui.Answers.assign(3, mbYes);
        ASSERT_TRUE(f.app.SaveFile(false, true));
        EXPECT_EQ(ReadBytes(f.app.Doc.FileName), c.bytes);
    }
}

TEST(KeptBytes, RecalculationCountsGapsAndTheTail)
{
    Fixture f;
    ChunkBuilder b;
    b.Begin(0x10).Data(0x01, Fill(4)).Raw(Fill(5, 1)).End().Raw(Fill(3, 9));
    ASSERT_TRUE(f.Open(b.Take()));
    TSecNode* clump = f.app.Doc.Tree.Item(0);
    TSecNode* data = f.app.Doc.Tree.Item(1);
    data->Rec.Data.SetSize(10); // the struct grows by 6 bytes
    f.app.RecalcSizes();
    EXPECT_EQ(clump->Rec.Size, 12u + 10 + 5);
    EXPECT_EQ(f.app.Display.lblFileSize, "Size: " + std::to_string(12 + 27 + 3) + " Bytes");

    // The gap stays after the children, the tail at the end; the file reloads with the same shape.
    f.ui.Files.push_back(f.tmp / "out.dff");
    ASSERT_TRUE(f.app.SaveFile(true, true));
    Bytes out = ReadBytes(f.tmp / "out.dff");
    ChunkBuilder expected;
    Bytes grown = Fill(4);
    grown.resize(10);
    expected.Begin(0x10).Data(0x01, grown).Raw(Fill(5, 1)).End().Raw(Fill(3, 9));
    EXPECT_EQ(out, expected.Take());
    EXPECT_EQ(f.app.Doc.Tree.GapSize(f.app.Doc.Tree.Item(0)), 5u);
    EXPECT_EQ(f.app.Doc.Tree.Tail(), Fill(3, 9));
    EXPECT_FALSE(f.app.Doc.ParseError);

    // A node that goes takes its gap with it; offsets after a gap count it.
    ChunkBuilder two;
    two.Begin(0x10).Data(0x01, Fill(4)).Raw(Fill(5, 1)).End().Begin(0x10).Data(0x01, Fill(4)).End();
    ASSERT_TRUE(f.Open(two.Take()));
    f.app.RecalcSizes();
    EXPECT_EQ(f.app.Doc.Tree.Item(2)->Rec.Offset, 12u + 21 + 12);
    EXPECT_EQ(f.app.Doc.Tree.Item(3)->Rec.Offset, 12u + 21 + 24);
    f.app.Doc.Tree.Delete(f.app.Doc.Tree.Item(0));
    EXPECT_EQ(f.app.Doc.Tree.GapCount(), 0u);
    f.app.RecalcSizes();
    EXPECT_EQ(f.app.Doc.Tree.Item(0)->Rec.Offset, 12u);
}

TEST(KeptBytes, BodyOfAContainerIncludesItsGap)
{
    Fixture f;
    ChunkBuilder b;
    b.Begin(0x10).Begin(0x0E).Data(0x01, Fill(4)).Raw(Fill(2, 1)).End().Raw(Fill(3, 2)).End();
    Bytes bytes = b.Take();
    ASSERT_TRUE(f.Open(bytes));
    EXPECT_EQ(ToBytes(f.app.Doc.WriteBody(f.app.Doc.Tree.Item(0))), Bytes(bytes.begin() + 12, bytes.end()));
    EXPECT_EQ(ToBytes(f.app.Doc.WriteBody(f.app.Doc.Tree.Item(1))), Bytes(bytes.begin() + 24, bytes.end() - 3));
    EXPECT_EQ(ToBytes(f.app.Doc.WriteBody(f.app.Doc.Tree.Item(2))), Fill(4));
}

TEST(KeptBytes, TheUserIsToldWhatIsKept)
{
    struct Case {
        const char* name;
        Bytes bytes;
        const char* note;
    };
    ChunkBuilder tail;
    tail.Data(0x10, Fill(4)).Raw(Fill(2048));
    ChunkBuilder oneByte;
    oneByte.Data(0x10, Fill(4)).Raw(Fill(1));
    ChunkBuilder gaps;
    gaps.Begin(0x10).Data(0x01, Fill(4)).Raw(Fill(5)).End().Begin(0x10).Data(0x01, Fill(4)).Raw(Fill(2)).End();
    ChunkBuilder both;
    both.Begin(0x10).Data(0x01, Fill(4)).Raw(Fill(5)).End().Raw(Fill(1000));
    const Case cases[] = {
        { "tail", tail.Take(), "2,048 bytes after the last section are kept as they are" },
        { "one byte", oneByte.Take(), "1 byte after the last section is kept as it is" },
        { "gaps", gaps.Take(), "7 bytes after the last child of 2 sections are kept as they are" },
        { "both", both.Take(),
            "1,000 bytes after the last section and 5 bytes after the last child of 1 section are kept as they are" },
        { "nothing kept", ChunkBuilder().Data(0x10, Fill(4)).Take(), "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        ASSERT_TRUE(f.Open(c.bytes));
        EXPECT_EQ(f.app.Doc.KeptBytesNote(), c.note);
        EXPECT_EQ(f.ui.Statuses, *c.note ? std::vector<std::string> { c.note } : std::vector<std::string> {});
    }
}

TEST(KeptBytes, ChildPastItsParentIsALoadErrorNamingPathAndOffsets)
{
    Fixture f;
    ChunkBuilder b;
    b.Begin(0x10).Data(0x01, Fill(4)).Begin(0x1A).Header(0x0F, 30, V).Raw(Fill(8)).End().End().Raw(Fill(22));
    f.ui.Answers.push_back(mbOK);
    ASSERT_TRUE(f.Open(b.Take()));
    EXPECT_TRUE(f.app.Doc.ParseError);
    ASSERT_EQ(f.ui.Asked.size(), 1u);
    EXPECT_EQ(f.ui.Asked[0].Id, TMsgId::LoadErrors);
    EXPECT_EQ(f.ui.Asked[0].Caption, "Strandel - Error");
    EXPECT_THAT(f.ui.Asked[0].Text,
        testing::StartsWith("The section Clump > Geometry List > Geometry (header at byte 40) ends at byte 82, "
                            "22 bytes past the end of its parent (byte 60).\n"));
    // Saving asks first, as for every load error.
    f.ui.AnswerTo[TMsgId::SaveDespiteErrors] = mbNo;
    EXPECT_FALSE(f.app.SaveFile(false, false));
    EXPECT_EQ(f.ui.Asked.back().Id, TMsgId::SaveDespiteErrors);
    EXPECT_EQ(f.ui.Asked.back().Caption, "Strandel - Error Warning");
}

namespace {
// A stream whose reads fail for lack of memory, as a huge body would.
class TNoMemoryStream : public TMemReadStream {
public:
    using TMemReadStream::TMemReadStream;
    size_t Read(void* dst, size_t n) override
    {
        if (n > 100) throw std::bad_alloc();
        return TMemReadStream::Read(dst, n);
    }
};
} // namespace

TEST(KeptBytes, OutOfMemoryNamesTheFile)
{
    Fixture f;
    Bytes bytes = ChunkBuilder().Data(0x10, Fill(1000)).Take();
    TNoMemoryStream s(bytes.data(), bytes.size());
    f.app.Doc.FileName = "/models/big.dff";
    try {
        f.app.LoadDocument(s);
        FAIL() << "no error";
    } catch (const EOutOfMemory& e) {
        EXPECT_STREQ(e.what(), "not enough memory to load /models/big.dff (1012 bytes)");
    }
    EXPECT_EQ(f.ui.Busy, 0);
}
