// Size recalculation and caption refresh.
#include "ChunkBuilder.h"
#include "ScriptedUi.h"

using namespace strandel;
using namespace strandel::test;

namespace {
// Clump { Struct(4), Frame List { Struct(10) }, Extension(empty) }, then a top-level Extension(8).
Bytes Model()
{
    // Tree order, as Item() counts it: 0 Clump, 1 its Struct, 2 Frame List, 3 the Struct in it, 4
    // the inner Extension, 5 the top-level Extension. With 12-byte headers the Clump's body is 16
    // + 34 + 12 = 62 bytes and the file 74 + 20 = 94.
    ChunkBuilder b;
    b.Begin(0x10).Data(0x01, Bytes(4, 1)).Begin(0x0E).Data(0x01, Bytes(10, 2)).End().Empty(0x03).End();
    b.Data(0x03, Bytes(8, 3));
    return b.Take();
}

// One pair per node, parents before their children. The offset is that of the body, just past the
// header, so the first section of a file has 12, not 0.
std::vector<std::pair<uint32_t, uint32_t>> SizesAndOffsets(const TApp& app)
{
    std::vector<std::pair<uint32_t, uint32_t>> v;
    app.Doc.Tree.ForEach([&](TSecNode* n) { v.emplace_back(n->Rec.Size, n->Rec.Offset); });
    return v;
}
using SO = std::vector<std::pair<uint32_t, uint32_t>>;
} // namespace

TEST(Recalc, LoadedDocumentIsUnchangedButModified)
{
    Fixture f;
    ASSERT_TRUE(f.Open(Model()));
    SO before = SizesAndOffsets(f.app);
    f.app.RecalcSizes();
    EXPECT_EQ(SizesAndOffsets(f.app), before);
    EXPECT_TRUE(f.app.Doc.Modified);
    EXPECT_EQ(f.app.Display.Caption, "Strandel 0.4 BETA - file.dff*");
    f.app.RecalcSizes();
    EXPECT_EQ(f.app.Display.Caption, "Strandel 0.4 BETA - file.dff*"); // one star only
    EXPECT_EQ(f.app.Display.lblFileSize, "Size: " + std::to_string(Model().size()) + " Bytes");
}

TEST(Recalc, GrownDataMovesAncestorsAndEverythingAfter)
{
    Fixture f;
    ASSERT_TRUE(f.Open(Model()));
    TSecNode* frameStruct = f.app.Doc.Tree.Item(3);
    // Only the data grows here; the sizes and offsets follow in RecalcSizes. The 10 extra bytes
    // raise Frame List from 22 to 32 and the Clump from 62 to 72, and move the two Extensions from
    // 74 and 86 to 84 and 96.
    frameStruct->Rec.Data.SetSize(20);
    f.app.RecalcSizes();
    EXPECT_EQ(SizesAndOffsets(f.app), (SO { { 72, 12 }, { 4, 24 }, { 32, 40 }, { 20, 52 }, { 0, 84 }, { 8, 96 } }));
}

TEST(Recalc, EmptiedContainerAndPastEndSectionBecomeEmpty)
{
    Fixture f;
    ChunkBuilder b;
    b.Begin(0x10).Data(0x01, Bytes(4)).End().Header(0x03, 500, 0x1803FFFF);
    ASSERT_TRUE(f.Open(b.Take()));
    // Removes the Clump's only child, so the section that claims 500 bytes but has none moves up
    // to index 1. Two bare headers remain, hence 24 bytes.
    f.app.Doc.Tree.Delete(f.app.Doc.Tree.Item(1));
    f.app.RecalcSizes();
    TSecNode* clump = f.app.Doc.Tree.Item(0);
    EXPECT_EQ(clump->Rec.Size, 0u);
    EXPECT_FALSE(clump->Rec.IsContainer);
    EXPECT_EQ(clump->ImageIndex(), imgEmpty);
    EXPECT_EQ(clump->SelectedIndex(), 6);
    EXPECT_EQ(f.app.Doc.Tree.Item(1)->Rec.Size, 0u);
    EXPECT_EQ(f.app.Display.lblFileSize, "Size: 24 Bytes");
}

TEST(Recalc, DataWinsOverChildrenAndOffsetsFollowTheWriter)
{
    Fixture f;
    ChunkBuilder b;
    b.Data(0x01, Bytes(4)).Empty(0x03);
    ASSERT_TRUE(f.Open(b.Take()));
    EXPECT_EQ(SizesAndOffsets(f.app), (SO { { 4, 12 }, { 0, 28 } }));
    TSecNode* extra = f.app.Doc.Tree.Add(f.app.Doc.Tree.Item(0)); // a state no command makes
    extra->Rec.SecType = 2;
    f.app.RecalcSizes();
    // The parent keeps size 4 from its own data. The child's header still takes 12 bytes in the
    // offsets (16 + 12 = 28, then 40), while the file size below leaves the child out.
    EXPECT_EQ(SizesAndOffsets(f.app), (SO { { 4, 12 }, { 0, 28 }, { 0, 40 } }));
    EXPECT_EQ(f.app.Display.lblFileSize, "Size: 28 Bytes");
}

TEST(Recalc, EmptyTree)
{
    Fixture f;
    ASSERT_TRUE(f.Open(Bytes(3)));
    f.app.RecalcSizes();
    EXPECT_EQ(f.app.Display.lblFileSize, "Size: 3 Bytes"); // the three bytes are kept
    EXPECT_TRUE(f.app.Doc.Modified);
}

TEST(Recalc, ShowsTheSelectedSectionAgain)
{
    Fixture f;
    ASSERT_TRUE(f.Open(Model()));
    std::vector<TSecNode*> shown;
    // Set after the load, so only later calls are recorded: none without a selection, then one
    // each from RecalcSizes and RefreshCaptions.
    f.app.OnShowSection = [&](TSecNode* n) { shown.push_back(n); };
    f.app.RecalcSizes();
    EXPECT_TRUE(shown.empty());
    f.app.Doc.Tree.Select(f.app.Doc.Tree.Item(2));
    f.app.RecalcSizes();
    f.app.RefreshCaptions();
    EXPECT_EQ(shown, (std::vector<TSecNode*> { f.app.Doc.Tree.Item(2), f.app.Doc.Tree.Item(2) }));
}

TEST(RefreshCaptions, ChangesOnlyTheNumberFormat)
{
    Fixture f;
    ASSERT_TRUE(f.Open(Model()));
    std::string before = f.app.TreeText();
    f.app.Options.DecOffset = true;
    f.app.RefreshCaptions();
    std::string after = f.app.TreeText();
    EXPECT_NE(after, before);
    // The first row of the tree text: the offset turns from 0x0C to 12, the type stays
    // hexadecimal.
    EXPECT_EQ(after.substr(0, after.find("\r\n")), "Clump  (62 bytes @ 12) - [0x10]");
    EXPECT_FALSE(f.app.Doc.Modified);
    EXPECT_EQ(f.app.Display.Caption.find('*'), std::string::npos);
}
