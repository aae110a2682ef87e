// The section tree: ownership, order, and what a view is told.
#include "ByteIO.h"
#include "SecTree.h"

#include <gtest/gtest.h>

#include <string>

using namespace strandel;

namespace {
// Turns the observer calls into one short string, so a test can compare their order as well as
// their number. An insert of one node at row 0 reads "+0.", an insert of two reads "+0x2.", with
// the dot written by the matching End call.
struct Recorder : TSecTreeObserver {
    std::string log;
    void BeginInsert(TSecNode*, uint32_t row, uint32_t count) override
    {
        log += "+" + std::to_string(row) + (count > 1 ? "x" + std::to_string(count) : "");
    }
    void EndInsert() override { log += "."; }
    void BeginRemove(TSecNode*, uint32_t row, uint32_t count) override
    {
        log += "-" + std::to_string(row) + (count > 1 ? "x" + std::to_string(count) : "");
    }
    void EndRemove() override { log += "."; }
    // Both parents are left out of the log, so "m0>2." tells the rows but not whether the node
    // changed parent.
    void BeginMove(TSecNode*, uint32_t from, TSecNode*, uint32_t to) override
    {
        log += "m" + std::to_string(from) + ">" + std::to_string(to);
    }
    void EndMove() override { log += "."; }
    void BeginReset() override { log += "R"; }
    void EndReset() override { log += "r"; }
    void NodeChanged(TSecNode*) override { log += "c"; }
    void AllChanged() override { log += "A"; }
    void SelectionChanged(TSecNode* n) override { log += n ? "S" : "s"; }
    void Expand(TSecNode*, bool, bool) override { log += "E"; }
    void MakeVisible(TSecNode*) override { log += "V"; }
};

// Appends a node under parent, or at the top level when parent is null. With zero bytes HasData
// keeps its initial value and no buffer is sized.
TSecNode* AddData(TSecTree& t, TSecNode* parent, uint32_t type, size_t bytes)
{
    TSecNode* n = t.Add(parent);
    n->Rec.SecType = type;
    if (bytes) {
        n->Rec.HasData = true;
        n->Rec.Data.SetSize(bytes);
    }
    return n;
}

// Writes the tree as "level:type " in visiting order, so one string comparison checks nesting,
// sibling order and types together.
std::string Types(const TSecTree& t)
{
    std::string s;
    t.ForEach([&](TSecNode* n) { s += std::to_string(n->Level()) + ":" + std::to_string(n->Rec.SecType) + " "; });
    return s;
}
} // namespace

TEST(SecTree, PreOrderRowsAndDeletion)
{
    TSecTree t;
    TSecNode* a = AddData(t, nullptr, 1, 0);
    TSecNode* b = AddData(t, a, 2, 0);
    AddData(t, b, 3, 100);
    AddData(t, a, 4, 10);
    AddData(t, nullptr, 5, 0);
    EXPECT_EQ(Types(t), "0:1 1:2 2:3 1:4 0:5 ");
    EXPECT_EQ(t.Count(), 5u);
    EXPECT_EQ(t.Item(3)->Rec.SecType, 4u);
    EXPECT_EQ(t.IndexOf(t.Item(4)), 4u);
    EXPECT_EQ(t.Item(5), nullptr);
    EXPECT_EQ(t.Item(3)->Row(), 1u);
    EXPECT_EQ(b->NextSibling(), t.Item(3));

    // Item 2 is the child of b, not b itself: the selection has to be dropped for a node deeper in
    // the deleted subtree.
    t.Select(t.Item(2));
    t.Delete(b); // the subtree goes, the selection inside it too
    EXPECT_EQ(Types(t), "0:1 1:4 0:5 ");
    EXPECT_EQ(t.Count(), 3u);
    EXPECT_EQ(t.Selected(), nullptr);
    EXPECT_EQ(t.Item(1)->Row(), 0u);

    // Freed nodes are reused; new ones start with an empty record.
    TSecNode* c = t.Insert(nullptr, 0);
    EXPECT_EQ(c->Rec.SecType, 0u);
    EXPECT_FALSE(c->Rec.HasData);
    EXPECT_EQ(c->Rec.Data.Size(), 0u);
    EXPECT_EQ(Types(t), "0:0 0:1 1:4 0:5 ");
    // Top counts top-level nodes and skips nested ones: types 0, 1 and 5 are at the top, so Top(2)
    // is the node of type 5.
    EXPECT_EQ(t.Top(2)->Row(), 2u);
    t.Clear();
    EXPECT_EQ(t.Count(), 0u);
    EXPECT_EQ(t.GetFirstNode(), nullptr);
}

TEST(SecTree, MoveKeepsSubtreeAndRefusesItsOwnDescendants)
{
    TSecTree t;
    TSecNode* a = AddData(t, nullptr, 1, 0);
    TSecNode* b = AddData(t, a, 2, 0);
    AddData(t, b, 3, 4);
    TSecNode* d = AddData(t, nullptr, 4, 0);
    // b is a child of a, so this move would hang a below itself. It is refused and the tree stays
    // as it was.
    t.Move(a, b, 0);
    EXPECT_EQ(Types(t), "0:1 1:2 2:3 0:4 ");
    t.Move(b, d, 0);
    EXPECT_EQ(Types(t), "0:1 0:4 1:2 2:3 ");
    t.Move(d, nullptr, 0);
    EXPECT_EQ(Types(t), "0:4 1:2 2:3 0:1 ");
    t.Move(d, nullptr, 2); // to the end, counted before the removal
    EXPECT_EQ(Types(t), "0:1 0:4 1:2 2:3 ");

    // A view is told of one move; moves to where the node is already are no moves.
    Recorder r;
    t.SetObserver(&r);
    // The node a stands at row 0. Since target rows are counted before the removal, rows 0 and 1
    // both mean its present place, and just the move to row 2 is logged.
    t.Move(a, nullptr, 0);
    t.Move(a, nullptr, 1);
    t.Move(a, nullptr, 2);
    EXPECT_EQ(Types(t), "0:4 1:2 2:3 0:1 ");
    EXPECT_EQ(r.log, "m0>2.");
}

TEST(SecTree, NotificationsOutsideAndInsideABatch)
{
    TSecTree t;
    Recorder r;
    t.SetObserver(&r);
    TSecNode* a = t.Add(nullptr);
    t.Add(a);
    t.Changed(a);
    t.Select(a);
    t.Delete(t.Item(1));
    // The deleted child was not the selected node, so no "s" comes before the removal.
    EXPECT_EQ(r.log, "+0.+0.cS-0.");
    t.Select(t.Item(0));
    r.log.clear();
    t.Delete(t.Item(0)); // the selection goes before the node does
    EXPECT_EQ(r.log, "s-0.");
    a = t.Add(nullptr);
    t.Select(a);

    r.log.clear();
    t.BeginUpdate();
    t.Changed(a);
    t.Changed(a);
    t.EndUpdate();
    EXPECT_EQ(r.log, "A"); // only records changed

    r.log.clear();
    // Batches nest. The two adds share one reset, which stays open after the inner EndUpdate and
    // closes with the outer one; the record change inside it gets no "A" of its own.
    t.BeginUpdate();
    t.BeginUpdate();
    t.Add(a);
    t.Add(a);
    t.Changed(a);
    t.EndUpdate();
    EXPECT_EQ(r.log, "R");
    t.EndUpdate();
    EXPECT_EQ(r.log, "Rr");

    r.log.clear();
    t.Clear();
    // Clear reports a reset, and the loss of the selected node comes after it, unlike Delete,
    // where "s" comes first.
    EXPECT_EQ(r.log, "Rrs");
}

TEST(SecTree, DeepTreesAreFreedWithoutRecursion)
{
    TSecTree t;
    TSecNode* n = nullptr;
    // Each node becomes the parent of the next, giving a chain of 100000 levels. Freeing it with
    // one call per level could exhaust the stack. Every seventh node carries data, so buffers are
    // freed along the way too.
    for (int i = 0; i < 100000; ++i) n = AddData(t, n, 3, i % 7 == 0 ? 16 : 0);
    EXPECT_EQ(t.Count(), 100000u);
    EXPECT_EQ(n->Level(), 99999);
    t.Delete(t.Item(1));
    EXPECT_EQ(t.Count(), 1u);
}

TEST(ByteReader, ReadsInsideItsRangeOnly)
{
    const uint8_t bytes[] = { 1, 2, 3, 4, 5, 6 };
    TByteReader r(bytes, 6);
    EXPECT_EQ(r.U32LE(), 0x04030201u);
    EXPECT_EQ(r.U32LE(), 0x0605u); // the two missing bytes read as zero
    EXPECT_EQ(r.Position(), 6u);
    EXPECT_EQ(r.U8(), 0);
    // Skip stops at both ends of the range: going back 100 from 6 gives 0, going forward 100 gives
    // 6.
    r.Skip(-100);
    EXPECT_EQ(r.Position(), 0u);
    r.Skip(100);
    EXPECT_EQ(r.Position(), 6u);
    EXPECT_EQ(r.U32At(4), 0x0605u);
    // Adding 4 to this offset wraps round to 2, which would look like a position inside the six
    // bytes. The bounds check must not be fooled by that sum.
    EXPECT_EQ(r.U32At(size_t(-2)), 0u);
    EXPECT_EQ(r.TextAt(2, 10), std::string_view("\3\4\5\6", 4));
    // A null pointer counts as an empty range even though a length of 10 is given with it.
    TByteReader empty(nullptr, 10);
    EXPECT_EQ(empty.U32LE(), 0u);
    EXPECT_EQ(empty.TextAt(0, 5), "");
}
