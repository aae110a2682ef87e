/*
 * Maps row numbers to sections and back by going down or up the tree, skipping siblings by the
 * number of rows they take. Each change is worked out as a signed difference in rows, which
 * ChildrenChanged or RowsChanged adds to the parent's total and carries upwards until a collapsed
 * section stops it. Per-child counts exist only for long lists, built by the first lookup that
 * needs them and then kept in step by the change calls. The paired calls around a removal or a
 * move share going_, and no lookup should come between a change of the tree and the call that
 * reports it.
 */
#include "VisibleRows.h"

#include <bit>
#include <utility>

namespace strandel {

// Builds the sums in one pass: each entry is complete when reached and is then added to the next
// entry that covers it. Rows {1, 3, 1, 2} give sums {0, 1, 4, 1, 7}. The unused entry 0 keeps the
// vector non-empty even without children, so an empty vector can only mean that the sums are out
// of date.
void TVisibleRows::TCounts::Build() const
{
    const size_t n = rows.size();
    sums.assign(n + 1, 0);
    for (size_t i = 1; i <= n; ++i) {
        sums[i] += rows[i - 1];
        const size_t j = i + (i & (~i + 1));
        if (j <= n) sums[j] += sums[i];
    }
}

uint32_t TVisibleRows::TCounts::Prefix(uint32_t end) const
{
    if (sums.empty()) Build();
    uint32_t s = 0;
    // Clearing the lowest set bit steps to the range that ends just before this one. With rows {1,
    // 3, 1, 2}, end 3 adds sums[3] = 1 and sums[2] = 4, giving 5.
    for (uint32_t i = end; i > 0; i &= i - 1) s += sums[i];
    return s;
}

// Goes down by powers of two, passing a range while its sum still fits in the rest. With rows {1,
// 3, 1, 2}, row 3 passes only the first child: the result is child 1 with before = 1, so the row
// is 2 below that child's own. The row must be less than the total, or the result is the index
// past the last child.
uint32_t TVisibleRows::TCounts::Find(uint32_t row, uint32_t& before) const
{
    if (sums.empty()) Build();
    const uint32_t n = uint32_t(rows.size());
    uint32_t pos = 0, rest = row;
    for (uint32_t step = n ? std::bit_floor(n) : 0; step; step >>= 1)
        if (pos + step <= n && sums[pos + step] <= rest) {
            pos += step;
            rest -= sums[pos];
        }
    before = row - rest;
    return pos;
}

void TVisibleRows::TCounts::Add(uint32_t i, int64_t d)
{
    rows[i] = uint32_t(int64_t(rows[i]) + d);
    // Sums that are out of date need no change here, as the next lookup builds them from rows.
    if (sums.empty()) return;
    for (size_t j = size_t(i) + 1; j < sums.size(); j += j & (~j + 1)) sums[j] = uint32_t(int64_t(sums[j]) + d);
}

TVisibleRows::TVisibleRows(const TSecTree& tree)
    : tree_(tree)
{
    Reset();
}

void TVisibleRows::Reset(bool shown)
{
    shown_ = shown;
    branches_.clear();
    top_ = {};
    top_.expanded = true;
    // With everything collapsed, each top-level section takes exactly one row.
    top_.below = shown ? tree_.TopCount() : 0;
}

// No section stands for the top level, which has its counts in top_ and not in the map. A null
// result means that the section has no entry, which counts as collapsed.
const TVisibleRows::TBranch* TVisibleRows::Find(const TSecNode* node) const
{
    if (!node) return &top_;
    const auto it = branches_.find(node);
    return it == branches_.end() ? nullptr : &it->second;
}

TVisibleRows::TBranch* TVisibleRows::Find(const TSecNode* node)
{
    return const_cast<TBranch*>(std::as_const(*this).Find(node));
}

uint32_t TVisibleRows::ChildCount(const TSecNode* parent) const
{
    return parent ? parent->ChildCount() : tree_.TopCount();
}

TSecNode* TVisibleRows::Child(const TSecNode* parent, uint32_t row) const
{
    return parent ? parent->Child(row) : tree_.Top(row);
}

uint32_t TVisibleRows::RowsOf(const TSecNode* node) const
{
    if (!node->HasChildren()) return 1; // (a section whose children all went keeps a count of 0)
    const TBranch* b = Find(node);
    return b && b->expanded ? 1 + b->below : 1;
}

uint32_t TVisibleRows::SumChildren(const TSecNode* node) const
{
    uint32_t s = 0;
    const uint32_t n = ChildCount(node);
    TSecNode* const* kids = tree_.Children(node);
    for (uint32_t i = 0; i < n; ++i) s += kids[i]->HasChildren() ? RowsOf(kids[i]) : 1;
    return s;
}

const TVisibleRows::TCounts* TVisibleRows::CountsOf(const TSecNode* parent, const TBranch& b) const
{
    const uint32_t n = ChildCount(parent);
    // A list that has shrunk to 32 children or fewer drops its counts here and is summed directly.
    // If it grows again, they are built afresh from the children's current state.
    if (n <= LongList) {
        b.counts.reset();
        return nullptr;
    }
    if (!b.counts) {
        b.counts = std::make_unique<TCounts>();
        b.counts->rows.resize(n);
        TSecNode* const* kids = tree_.Children(parent);
        for (uint32_t i = 0; i < n; ++i) b.counts->rows[i] = kids[i]->HasChildren() ? RowsOf(kids[i]) : 1;
    }
    return b.counts.get();
}

uint32_t TVisibleRows::Prefix(const TSecNode* parent, const TBranch& b, uint32_t end) const
{
    if (const TCounts* c = CountsOf(parent, b)) return c->Prefix(end);
    uint32_t s = 0;
    TSecNode* const* kids = tree_.Children(parent);
    for (uint32_t i = 0; i < end; ++i) s += kids[i]->HasChildren() ? RowsOf(kids[i]) : 1;
    return s;
}

// At each level r becomes the row within the child found: 0 is the child itself, otherwise its own
// row is taken off and the search goes on among its children. If the first top-level section is
// expanded with two leaves, row 2 becomes 1 below it, and passing the first leaf leaves 0 at the
// second.
TSecNode* TVisibleRows::NodeAt(size_t row) const
{
    if (row >= Count()) return nullptr;
    const TSecNode* parent = nullptr;
    const TBranch* b = &top_;
    uint32_t r = uint32_t(row);
    for (;;) {
        TSecNode* child;
        uint32_t before = 0;
        if (const TCounts* c = CountsOf(parent, *b)) {
            child = Child(parent, c->Find(r, before));
        } else {
            TSecNode* const* kids = tree_.Children(parent);
            const uint32_t n = ChildCount(parent);
            uint32_t i = 0;
            for (;; ++i) {
                // The last child is taken without counting its rows, since the row must be in it
                // once the others are passed.
                if (i + 1 == n) break;
                const uint32_t rows = kids[i]->HasChildren() ? RowsOf(kids[i]) : 1;
                if (before + rows > r) break;
                before += rows;
            }
            child = kids[i];
        }
        r -= before;
        if (r == 0) return child;
        --r;
        parent = child;
        b = Find(child);
        if (!b || !b->expanded) return nullptr; // counts that disagree with the tree: never reached
    }
}

size_t TVisibleRows::RowOf(const TSecNode* node) const
{
    if (!node || !shown_) return None;
    size_t row = 0;
    for (const TSecNode* n = node; n; n = n->Parent()) {
        const TSecNode* parent = n->Parent();
        const TBranch* b = Find(parent);
        if (!b || !b->expanded) return None;
        // Adds the rows of the siblings before this section, and one for the parent's own row,
        // which the top level doesn't have.
        row += Prefix(parent, *b, n->Row()) + (parent ? 1 : 0);
    }
    return row;
}

// Expects a section that is shown, as it doesn't check whether the ancestors it climbs through are
// expanded.
TSecNode* TVisibleRows::Below(const TSecNode* node) const
{
    if (node->HasChildren() && Expanded(node)) return node->Child(0);
    for (const TSecNode* n = node; n; n = n->Parent())
        if (n->Row() + 1 < ChildCount(n->Parent())) return Child(n->Parent(), n->Row() + 1);
    return nullptr;
}

TSecNode* TVisibleRows::Above(const TSecNode* node) const
{
    if (node->Row() == 0) return node->Parent();
    // The row above is the last one shown in the previous sibling's branch, so the walk follows
    // last children for as long as they are expanded.
    TSecNode* n = Child(node->Parent(), node->Row() - 1);
    while (n->HasChildren() && Expanded(n)) n = n->Child(n->ChildCount() - 1);
    return n;
}

TSecNode* TVisibleRows::Last() const
{
    if (Count() == 0) return nullptr;
    TSecNode* n = tree_.Top(tree_.TopCount() - 1);
    while (n->HasChildren() && Expanded(n)) n = n->Child(n->ChildCount() - 1);
    return n;
}

bool TVisibleRows::Expanded(const TSecNode* node) const
{
    const TBranch* b = node ? Find(node) : nullptr;
    return b && b->expanded;
}

void TVisibleRows::RowsChanged(const TSecNode* node, int64_t d)
{
    while (d != 0) {
        const TSecNode* parent = node->Parent();
        TBranch* b = Find(parent);
        if (!b) return; // a collapsed parent that keeps no counts
        if (b->counts) b->counts->Add(node->Row(), d);
        b->below = uint32_t(int64_t(b->below) + d);
        // A collapsed parent takes one row whatever its children take, so nothing above it
        // changes. Its own total was still updated, ready for when it is expanded again.
        if (!parent || !b->expanded) return;
        node = parent;
    }
}

// Changes only the total of the children's rows and what lies above it. A caller that adds or
// removes children must update the parent's per-child counts itself.
void TVisibleRows::ChildrenChanged(const TSecNode* parent, int64_t d)
{
    TBranch* b = Find(parent);
    if (!b) return;
    b->below = uint32_t(int64_t(b->below) + d);
    if (parent && b->expanded) RowsChanged(parent, d);
}

void TVisibleRows::SetExpanded(const TSecNode* node, bool expand)
{
    if (!node || !shown_) return;
    if (expand) {
        if (!node->HasChildren()) return;
        auto [it, added] = branches_.try_emplace(node);
        TBranch& b = it->second;
        // Only a new entry needs the sum, since an existing one has followed each change even
        // while collapsed.
        if (added) b.below = SumChildren(node);
        if (b.expanded) return;
        b.expanded = true;
        RowsChanged(node, b.below);
    } else {
        TBranch* b = Find(node);
        if (!b || !b->expanded) return;
        // The entry stays with its total, so expanding again needs no pass over the children.
        b->expanded = false;
        RowsChanged(node, -int64_t(b->below));
    }
}

void TVisibleRows::SetBranchExpanded(const TSecNode* node, bool expand)
{
    if (!shown_) return;
    if (!expand) {
        if (!node) return Reset();
        // Must be read before Forget, after which the section counts as a single row.
        const uint32_t old = RowsOf(node);
        Forget(node);
        RowsChanged(node, 1 - int64_t(old));
        return;
    }
    // After its children, each section's count is the sum of theirs (one lookup per section with
    // children).
    std::vector<uint32_t> sums;
    auto open = [&](const TSecNode*) { sums.push_back(0); };
    // Takes the total its children have left on the stack and adds its own rows to its parent's. A
    // section with a leaf and a child holding three leaves gets below = 1 + 4 = 5 and takes 6 rows
    // itself.
    auto close = [&](const TSecNode* n) {
        const uint32_t below = sums.back();
        sums.pop_back();
        uint32_t rows = 1;
        if (n->HasChildren()) {
            TBranch& b = branches_[n];
            b.expanded = true;
            b.below = below;
            // The children's row counts may all have changed, so the old list is dropped and built
            // again when next needed.
            b.counts.reset();
            rows += below;
        }
        // The stack is empty once the root of the walk closes; what lies above it is updated after
        // the walk, in one step.
        if (!sums.empty()) sums.back() += rows;
    };
    if (!node) {
        uint32_t all = 0;
        for (uint32_t i = 0; i < tree_.TopCount(); ++i) {
            TSecTree::WalkSubtree(tree_.Top(i), open, close);
            all += RowsOf(tree_.Top(i));
        }
        top_.below = all;
        top_.counts.reset();
        return;
    }
    const uint32_t old = RowsOf(node);
    TSecTree::WalkSubtree(node, open, close);
    RowsChanged(node, int64_t(RowsOf(node)) - old);
}

void TVisibleRows::Forget(const TSecNode* root)
{
    if (branches_.empty()) return;
    // (Also the sections that have lost their children since they were expanded.)
    TSecTree::WalkSubtree(root, [&](const TSecNode* n) { branches_.erase(n); }, [](const TSecNode*) {});
}

// Expects the new sections to be in the tree already, as it reads their rows there. A parent
// without an entry needs nothing, because its children are summed when it is first expanded.
void TVisibleRows::Inserted(const TSecNode* parent, uint32_t row, uint32_t count)
{
    TBranch* b = Find(parent);
    if (!b || !shown_) return;
    int64_t d = 0;
    for (uint32_t i = row; i < row + count; ++i) d += RowsOf(Child(parent, i));
    if (b->counts) {
        std::vector<uint32_t>& rows = b->counts->rows;
        rows.insert(rows.begin() + row, count, 1);
        for (uint32_t i = row; i < row + count; ++i) rows[i] = RowsOf(Child(parent, i));
        // Each child after the insertion has a new index, so the sums can't be adjusted in place.
        b->counts->sums.clear();
    }
    ChildrenChanged(parent, d);
}

void TVisibleRows::AboutToRemove(const TSecNode* parent, uint32_t row, uint32_t count)
{
    going_ = 0;
    if (!shown_) return;
    // Without an entry for the parent there is no total to reduce, but the sections going may have
    // entries of their own, so they are forgotten either way.
    const bool counted = Find(parent) != nullptr;
    for (uint32_t i = row; i < row + count; ++i) {
        const TSecNode* n = Child(parent, i);
        if (counted) going_ += RowsOf(n);
        Forget(n);
    }
}

void TVisibleRows::Removed(const TSecNode* parent, uint32_t row, uint32_t count)
{
    TBranch* b = Find(parent);
    if (!b || !shown_) return;
    if (b->counts) {
        std::vector<uint32_t>& rows = b->counts->rows;
        rows.erase(rows.begin() + row, rows.begin() + row + count);
        b->counts->sums.clear();
    }
    // The sections are gone from the tree by now, so their rows come from the count taken
    // beforehand.
    ChildrenChanged(parent, -going_);
    going_ = 0;
}

void TVisibleRows::AboutToMove(const TSecNode* node)
{
    going_ = 0;
    TBranch* b = Find(node->Parent());
    if (!b || !shown_) return;
    // Counted as a removal now and an insert at the new place once there.
    going_ = RowsOf(node);
    if (b->counts) {
        std::vector<uint32_t>& rows = b->counts->rows;
        // Row() still gives the old place here, so this has to run before the tree moves the
        // section.
        rows.erase(rows.begin() + node->Row());
        b->counts->sums.clear();
    }
    ChildrenChanged(node->Parent(), -going_);
}

void TVisibleRows::Moved(const TSecNode* node)
{
    TBranch* b = Find(node->Parent());
    if (!b || !shown_) return;
    // Entries are found by address, so the moved subtree keeps its expanded state and its rows can
    // be counted again at the new place.
    const uint32_t rows = RowsOf(node);
    if (b->counts) {
        b->counts->rows.insert(b->counts->rows.begin() + node->Row(), rows);
        b->counts->sums.clear();
    }
    ChildrenChanged(node->Parent(), rows);
    going_ = 0;
}

bool TVisibleRows::Consistent() const
{
    if (!shown_) return top_.below == 0 && branches_.empty();
    // Each branch's count against the sum over its children, each long list's counts against its
    // children's rows, and the whole against a count of the shown rows.
    auto check = [&](const TSecNode* parent, const TBranch& b) {
        const uint32_t n = ChildCount(parent);
        if (b.below != SumChildren(parent)) return false;
        if (b.counts) {
            if (b.counts->rows.size() != n) return false;
            uint32_t before = 0;
            for (uint32_t i = 0; i < n; ++i) {
                if (b.counts->Prefix(i) != before) return false;
                const uint32_t rows = RowsOf(Child(parent, i));
                if (b.counts->rows[i] != rows) return false;
                before += rows;
            }
        }
        return true;
    };
    if (!check(nullptr, top_)) return false;
    // Collapsed sections with an entry are checked too, because their totals are used as they
    // stand when expanded again.
    for (const auto& [node, b] : branches_)
        if (!check(node, b)) return false;
    size_t shown = 0;
    // Below uses only the expanded flags and the tree's shape, so this walk checks the total
    // independently of the counts.
    for (const TSecNode* n = Count() ? tree_.Top(0) : nullptr; n; n = Below(n)) ++shown;
    return shown == Count();
}

} // namespace strandel
