// Structural edits and drag-and-drop moves on a small model file.
#include "EditFixture.h"

#include <gmock/gmock.h>

using namespace strandel;
using namespace strandel::test;

TEST(Add, AppendsAnEmptySectionOfTheChosenTypeAndSelectsIt)
{
    EditFixture f;
    ASSERT_TRUE(f.Open(ModelFile()));
    // On an empty leaf: it becomes a container of one empty child.
    f.Select(GeometryExt);
    f.ui.Types.push_back(0x1F);
    AddSection1Click(f.app);
    TSecNode* ext = f.Node(GeometryExt);
    ASSERT_EQ(ext->ChildCount(), 1u);
    TSecNode* added = ext->Child(0);
    EXPECT_EQ(f.app.Doc.Tree.Selected(), added);
    EXPECT_EQ(added->Rec.SecType, 0x1Fu);
    EXPECT_EQ(added->Rec.Size, 0u);
    EXPECT_EQ(added->Rec.Version, V);
    EXPECT_TRUE(ext->Rec.IsContainer);
    EXPECT_EQ(ext->Rec.Size, 12u);
    EXPECT_EQ(added->ImageIndex(), imgEmpty);
    EXPECT_TRUE(f.app.Doc.Modified);

    // On a data section (also by its key) and on a cancelled chooser: nothing at all.
    const std::string before = Picture(f.app);
    f.Select(ClumpStruct);
    AddSection1Click(f.app); // no chooser is shown: the scripted Ui would fail the test
    f.Select(Clump);
    f.ui.Types.push_back(std::nullopt);
    AddSection1Click(f.app);
    EXPECT_EQ(Picture(f.app), before);
    EXPECT_EQ(f.app.Doc.History.Count(), 1u);
}

TEST(Copy, AppendsAnIndependentDeepCopyAfterTheLastSibling)
{
    EditFixture f;
    ASSERT_TRUE(f.Open(ModelFile()));
    const Bytes original = ToBytes(f.app.Doc.WriteStream());
    // A nested container: the copy lands after the parent's last child.
    f.Select(FrameList);
    CopySection1Click(f.app);
    TSecNode* clump = f.Node(Clump);
    TSecNode* copy = clump->Child(clump->ChildCount() - 1);
    EXPECT_EQ(f.app.Doc.Tree.Selected(), copy);
    EXPECT_EQ(f.app.Doc.WriteBody(copy).Size(), f.app.Doc.WriteBody(f.Node(FrameList)).Size());
    EXPECT_EQ(ToBytes(f.app.Doc.WriteBody(copy)), ToBytes(f.app.Doc.WriteBody(f.Node(FrameList))));
    EXPECT_EQ(clump->Rec.Size, Bytes(original.begin() + 4, original.begin() + 8)[0] + 0u + 12 + copy->Rec.Size);

    // Changing the copy's data leaves the source alone.
    TSecNode* copiedName = copy->Child(1)->Child(0);
    ASSERT_EQ(copiedName->Rec.SecType, 0x0253F2FEu);
    copiedName->Rec.Data.Writable()[0] = 'X';
    EXPECT_EQ(f.Node(FrameName)->Rec.Data.Memory()[0], 'b');

    // A top-level section: after the last top-level section.
    f.Select(Clump);
    CopySection1Click(f.app);
    ASSERT_EQ(f.app.Doc.Tree.TopCount(), 3u);
    EXPECT_EQ(f.app.Doc.Tree.Selected(), f.app.Doc.Tree.Top(2));
    EXPECT_EQ(f.app.Doc.Tree.Top(2)->Rec.SecType, 0x10u);
}

TEST(Change, ReplacesOnlyTheType)
{
    EditFixture f;
    ASSERT_TRUE(f.Open(ModelFile()));
    f.Select(GeoStruct);
    TSecNode* n = f.Node(GeoStruct);
    const TSecRecord& r = n->Rec;
    const auto size = r.Size, offset = r.Offset, version = r.Version;
    f.ui.Types.push_back(0x116);
    ChangeSection1Click(f.app);
    EXPECT_EQ(r.SecType, 0x116u);
    EXPECT_EQ(r.Size, size);
    EXPECT_EQ(r.Offset, offset);
    EXPECT_EQ(r.Version, version);
    EXPECT_TRUE(r.HasData);
    EXPECT_TRUE(f.app.Doc.Modified);
    EXPECT_EQ(f.app.Doc.History.UndoName(), "Change Section");
}

TEST(Clear, LeavesAnEmptySectionOfSizeZero)
{
    EditFixture f;
    ASSERT_TRUE(f.Open(ModelFile()));
    for (size_t i : { size_t(Geometry), size_t(ClumpStruct) }) {
        f.Select(i);
        ClearSection1Click(f.app);
        TSecNode* n = f.Node(i);
        EXPECT_EQ(n->Rec.Size, 0u);
        EXPECT_FALSE(n->Rec.HasData);
        EXPECT_FALSE(n->Rec.IsContainer);
        EXPECT_FALSE(n->HasChildren());
        EXPECT_EQ(n->ImageIndex(), imgEmpty);
    }
}

TEST(Delete, RemovesTheSubtreeAndSelectsANeighbour)
{
    EditFixture f;
    ASSERT_TRUE(f.Open(ModelFile()));
    f.Select(FrameList);
    DeleteSection1Click(f.app);
    EXPECT_EQ(f.app.Doc.Tree.Count(), size_t(ModelNodes) - 4);
    EXPECT_EQ(f.app.Doc.Tree.Selected()->Rec.SecType, 0x1Au); // the geometry list took its place

    // The only top-level section: an empty tree of size 0.
    f.ui.AnswerTo[TMsgId::SaveChanges] = mbNo;
    ASSERT_TRUE(f.Open(ModelFile()));
    f.Select(TopString);
    DeleteSection1Click(f.app);
    EXPECT_EQ(f.app.Doc.Tree.Selected(), f.Node(Clump)); // the one before it
    DeleteSection1Click(f.app);
    EXPECT_EQ(f.app.Doc.Tree.Count(), 0u);
    EXPECT_EQ(f.app.Doc.Tree.Selected(), nullptr);
    EXPECT_EQ(f.app.Display.lblFileSize, "Size: 0 Bytes");
}

// The drop areas: where the selected node goes for each area and target, and which drops are refused.
TEST(DragDrop, DropAreas)
{
    struct Case {
        const char* name;
        size_t dragged;
        TDropArea area;
        size_t target;
        bool accepted;
        const char* topTypesAfter; // types of the top level and the clump's children, or "" for unchanged
    };
    const Case cases[] = {
        { "onto a container: its last child", TopString, TDropArea::OnNode, Clump, true, "10[1 e 1a 2 2]" },
        { "onto an empty leaf: its first child", TopString, TDropArea::OnNode, GeometryExt, true, "10[1 e 1a 2]" },
        { "onto a data section: refused", TopString, TDropArea::OnNode, ClumpStruct, false, "" },
        { "after all: last top-level", FrameList, TDropArea::AfterAll, 0, true, "10[1 1a 2] 2 e" },
        { "before a node: its sibling before it", TopString, TDropArea::BeforeNode, GeoList, true, "10[1 e 2 1a 2]" },
        { "before a data section: allowed", ClumpString, TDropArea::BeforeNode, ClumpStruct, true, "10[2 1 e 1a] 2" },
        { "into its own subtree: stays", Clump, TDropArea::OnNode, Geometry, true, "" },
        { "onto itself: stays", FrameList, TDropArea::OnNode, FrameList, true, "" },
        { "before the next node: stays", FrameList, TDropArea::BeforeNode, GeoList, true, "" },
        { "elsewhere: nothing", FrameList, TDropArea::Elsewhere, 0, true, "" },
    };
    auto shape = [](const TApp& app) {
        std::ostringstream s;
        for (uint32_t i = 0; i < app.Doc.Tree.TopCount(); ++i) {
            const TSecNode* t = app.Doc.Tree.Top(i);
            s << (i ? " " : "") << std::hex << t->Rec.SecType;
            if (i == 0) {
                s << "[";
                for (uint32_t k = 0; k < t->ChildCount(); ++k) s << (k ? " " : "") << t->Child(k)->Rec.SecType;
                s << "]";
            }
        }
        return s.str();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditFixture f;
        ASSERT_TRUE(f.Open(ModelFile()));
        const std::string before = shape(f.app);
        f.Select(c.dragged);
        TSecNode* dragged = f.Node(c.dragged);
        TSecNode* target = c.area == TDropArea::AfterAll || c.area == TDropArea::Elsewhere ? nullptr : f.Node(c.target);
        EXPECT_EQ(treeDragOver(f.app, c.area, target), c.accepted);
        treeDragDrop(f.app, c.area, target);
        EXPECT_EQ(shape(f.app), *c.topTypesAfter ? c.topTypesAfter : before);
        EXPECT_EQ(f.app.Doc.Tree.Selected(), dragged); // the moved node stays selected
        // Every drop in the three areas recalculates (and so marks the document), even when nothing moved.
        EXPECT_EQ(f.app.Doc.Modified, c.accepted && c.area != TDropArea::Elsewhere);
        if (f.app.Doc.Modified) {
            EXPECT_EQ(f.app.Doc.History.UndoName(), "Move Section");
        }
    }
}
