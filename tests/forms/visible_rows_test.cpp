// The shown rows of the section tree kept as counts, against the rows a walk of the tree finds, through
// the tree's own edits as its observer announces them.
#include "VisibleRows.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <vector>

using namespace strandel;

namespace {

// Hands the tree's announcements to the counts, as the view does through its model.
struct TFollower : TSecTreeObserver {
    const TSecTree& tree;
    TVisibleRows& rows;
    const TSecNode* parent = nullptr;
    uint32_t row = 0, count = 0;
    const TSecNode* moving = nullptr;
    TFollower(const TSecTree& t, TVisibleRows& r)
        : tree(t)
        , rows(r)
    {
    }
    void BeginInsert(TSecNode* p, uint32_t r, uint32_t c) override
    {
        parent = p;
        row = r;
        count = c;
    }
    void EndInsert() override { rows.Inserted(parent, row, count); }
    void BeginRemove(TSecNode* p, uint32_t r, uint32_t c) override
    {
        parent = p;
        row = r;
        count = c;
        rows.AboutToRemove(p, r, c);
    }
    void EndRemove() override { rows.Removed(parent, row, count); }
    void BeginMove(TSecNode* oldParent, uint32_t oldRow, TSecNode*, uint32_t) override
    {
        moving = oldParent ? oldParent->Child(oldRow) : tree.Top(oldRow);
        rows.AboutToMove(moving);
    }
    void EndMove() override { rows.Moved(moving); }
    void BeginReset() override { }
    void EndReset() override { rows.Reset(); }
    void NodeChanged(TSecNode*) override { }
    void AllChanged() override { }
    void SelectionChanged(TSecNode*) override { }
    void Expand(TSecNode*, bool, bool) override { }
    void MakeVisible(TSecNode*) override { }
};

// What the rows should be: the expanded sections as a set, the rows by a walk.
struct TReference {
    const TSecTree& tree;
    std::set<const TSecNode*> expanded;
    std::vector<const TSecNode*> Rows() const
    {
        std::vector<const TSecNode*> out;
        std::vector<const TSecNode*> stack;
        for (uint32_t i = tree.TopCount(); i-- > 0;) stack.push_back(tree.Top(i));
        while (!stack.empty()) {
            const TSecNode* n = stack.back();
            stack.pop_back();
            out.push_back(n);
            if (expanded.count(n))
                for (uint32_t i = n->ChildCount(); i-- > 0;) stack.push_back(n->Child(i));
        }
        return out;
    }
    void ForgetSubtree(const TSecNode* root)
    {
        TSecTree::WalkSubtree(root, [&](const TSecNode* n) { expanded.erase(n); }, [](const TSecNode*) {});
    }
};

void ExpectSame(const TVisibleRows& rows, const TReference& ref, const TSecTree& tree)
{
    ASSERT_TRUE(rows.Consistent());
    const std::vector<const TSecNode*> want = ref.Rows();
    ASSERT_EQ(rows.Count(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        ASSERT_EQ(rows.NodeAt(i), want[i]) << "row " << i;
        ASSERT_EQ(rows.RowOf(want[i]), i) << "row " << i;
        if (i + 1 < want.size()) {
            ASSERT_EQ(rows.Below(want[i]), want[i + 1]) << "row " << i;
        }
        if (i > 0) {
            ASSERT_EQ(rows.Above(want[i]), want[i - 1]) << "row " << i;
        }
    }
    EXPECT_EQ(rows.NodeAt(want.size()), nullptr);
    EXPECT_EQ(rows.Last(), want.empty() ? nullptr : want.back());
    const std::set<const TSecNode*> shown(want.begin(), want.end());
    tree.ForEach([&](const TSecNode* n) {
        EXPECT_EQ(rows.Expanded(n), ref.expanded.count(n) == 1);
        if (!shown.count(n)) {
            EXPECT_EQ(rows.RowOf(n), TVisibleRows::None);
        }
    });
}

// A node of the tree picked at random (none when empty).
TSecNode* Pick(const TSecTree& tree, std::mt19937& rng)
{
    if (tree.Count() == 0) return nullptr;
    return tree.Item(std::uniform_int_distribution<size_t>(0, tree.Count() - 1)(rng));
}

// A loose branch of a few sections, some with many children.
TSecNode* LooseBranch(TSecTree& tree, std::mt19937& rng)
{
    TTreeSilence quiet(tree);
    TSecNode* loose = tree.NewLoose();
    const int tops = 1 + int(rng() % 3);
    for (int i = 0; i < tops; ++i) {
        TSecNode* n = tree.Add(loose);
        const int kids = rng() % 4 == 0 ? 40 + int(rng() % 20) : int(rng() % 4);
        for (int k = 0; k < kids; ++k) {
            TSecNode* c = tree.Add(n);
            if (rng() % 5 == 0) tree.Add(c);
        }
    }
    return loose;
}

} // namespace

// Random edits and expansions of a tree with long lists of children (whose counts are kept as sums)
// and short ones, each followed by the whole comparison.
TEST(VisibleRows, FollowEditsAndExpansionsOfTheTree)
{
    for (unsigned seed : { 1u, 2u, 3u, 4u, 5u, 6u }) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        TSecTree tree;
        TVisibleRows rows(tree);
        TReference ref { tree, {} };
        TFollower follower(tree, rows);
        tree.SetObserver(&follower);
        tree.PutIn(LooseBranch(tree, rng), nullptr, 0);
        tree.PutIn(LooseBranch(tree, rng), nullptr, tree.TopCount());
        rows.SetBranchExpanded(nullptr, true);
        tree.ForEach([&](const TSecNode* n) {
            if (n->HasChildren()) ref.expanded.insert(n);
        });
        ExpectSame(rows, ref, tree);
        for (int step = 0; step < 300 && !testing::Test::HasFatalFailure(); ++step) {
            TSecNode* n = Pick(tree, rng);
            const int what = int(rng() % 9);
            SCOPED_TRACE(testing::Message() << "step " << step << ", edit " << what);
            if (!n || what == 0) {
                // A branch in, under a node or at the top level (new sections come in collapsed).
                TSecNode* parent = n && rng() % 3 ? n : nullptr;
                const uint32_t room = parent ? parent->ChildCount() : tree.TopCount();
                tree.PutIn(LooseBranch(tree, rng), parent, uint32_t(rng() % (room + 1)));
            } else if (what == 1) {
                ref.ForgetSubtree(n);
                tree.Delete(n);
            } else if (what == 2 && n->Parent()) {
                // A run of siblings goes as one.
                const uint32_t count = std::min<uint32_t>(1 + rng() % 5, n->Parent()->ChildCount() - n->Row());
                for (uint32_t i = 0; i < count; ++i) ref.ForgetSubtree(n->Parent()->Child(n->Row() + i));
                tree.DeleteRange(n->Parent(), n->Row(), count);
            } else if (what == 3) {
                TSecNode* to = rng() % 4 ? Pick(tree, rng) : nullptr;
                const uint32_t room = to ? to->ChildCount() : tree.TopCount();
                tree.Move(n, to, uint32_t(rng() % (room + 1)));
            } else if (what == 4) {
                rows.SetExpanded(n, true);
                if (n->HasChildren()) ref.expanded.insert(n);
            } else if (what == 5) {
                rows.SetExpanded(n, false);
                ref.expanded.erase(n);
            } else if (what == 6) {
                rows.SetBranchExpanded(n, true);
                TSecTree::WalkSubtree(n, [&](const TSecNode* m) { if (m->HasChildren()) ref.expanded.insert(m); }, [](const TSecNode*) {});
            } else if (what == 7) {
                rows.SetBranchExpanded(n, false);
                ref.ForgetSubtree(n);
            } else if (n->HasChildren()) {
                // The children of a node go, one announcement each.
                for (const TSecNode* c : *n) ref.ForgetSubtree(c);
                tree.DeleteChildren(n);
            }
            ExpectSame(rows, ref, tree);
        }
        tree.SetObserver(nullptr);
    }
}

// The whole tree expanded and collapsed, a tree not shown, and a section that loses all its children and
// gains new ones (it stays expanded, as it was).
TEST(VisibleRows, WholeTreeAndEmptiedSections)
{
    TSecTree tree;
    TVisibleRows rows(tree);
    TFollower follower(tree, rows);
    tree.SetObserver(&follower);
    TSecNode* dict = tree.Add(nullptr);
    for (int i = 0; i < 100; ++i) tree.Add(tree.Add(dict));
    TReference ref { tree, {} };
    EXPECT_EQ(rows.Count(), 1u);
    rows.SetBranchExpanded(nullptr, true);
    tree.ForEach([&](const TSecNode* n) {
        if (n->HasChildren()) ref.expanded.insert(n);
    });
    ExpectSame(rows, ref, tree);
    EXPECT_EQ(rows.Count(), 201u);
    TSecNode* native = dict->Child(50);
    tree.DeleteChildren(native);
    ExpectSame(rows, ref, tree);
    EXPECT_TRUE(rows.Expanded(native));
    tree.Add(native);
    ExpectSame(rows, ref, tree);
    EXPECT_EQ(rows.RowOf(native->Child(0)), 1 + 2 * 50 + 1u);
    rows.SetBranchExpanded(nullptr, false);
    ref.expanded.clear();
    ExpectSame(rows, ref, tree);
    EXPECT_EQ(rows.Branches(), 0u);
    rows.Reset(false);
    EXPECT_EQ(rows.Count(), 0u);
    EXPECT_EQ(rows.NodeAt(0), nullptr);
    EXPECT_EQ(rows.RowOf(dict), TVisibleRows::None);
    EXPECT_TRUE(rows.Consistent());
    tree.SetObserver(nullptr);
}
