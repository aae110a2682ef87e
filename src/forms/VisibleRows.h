// The rows a tree view shows: every top-level section, and below each expanded section the rows of its
// children, each followed by the rows of its own children when it is expanded too.
//
// Kept as counts, not as a list: each section that has been expanded keeps whether it is expanded now and
// how many rows its children take (its own rows excluded), and a section with many children keeps its
// children's row counts in a Fenwick tree. So the section of a row (the view's paint, a click), the row of
// a section, and each insert, removal, move, expand and collapse cost the depth of the tree times the
// logarithm of the number of children, with no walk over the rows; a long list of children that gains or
// loses some has its sums built again (a pass over that one list) at its next lookup. A section that was
// never expanded, or whose branch was collapsed whole, is collapsed and costs nothing.
//
// The counts follow the tree through the calls below, made around each change of its shape as the tree's
// observer announces it. Sections are named by address: the counts of a removed section are dropped as it
// goes, so that a new section at the same address starts collapsed.
#pragma once

#include "SecTree.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace strandel {

class TVisibleRows {
public:
    static constexpr size_t None = size_t(-1);

    explicit TVisibleRows(const TSecTree& tree);

    // Starts again with every section collapsed; a tree not shown has no rows at all.
    void Reset(bool shown = true);
    size_t Count() const { return shown_ ? top_.below : 0; }

    // The section shown in a row (none past the last), and the row of a section (None while a section
    // above it is collapsed).
    TSecNode* NodeAt(size_t row) const;
    size_t RowOf(const TSecNode* node) const;
    // The sections of the next and the previous row (none after the last, before the first).
    TSecNode* Below(const TSecNode* node) const;
    TSecNode* Above(const TSecNode* node) const;
    TSecNode* Last() const;

    bool Expanded(const TSecNode* node) const;
    // Expands or collapses one section; its descendants keep their own state. A section without children
    // cannot be expanded.
    void SetExpanded(const TSecNode* node, bool expand);
    // Expands every section of a branch (none: the whole tree), or collapses them all.
    void SetBranchExpanded(const TSecNode* node, bool expand);

    // The tree's changes. count sections went in at row of parent (none: the top level); are about to go
    // and have gone from there; node is about to move and has moved (with its subtree).
    void Inserted(const TSecNode* parent, uint32_t row, uint32_t count);
    void AboutToRemove(const TSecNode* parent, uint32_t row, uint32_t count);
    void Removed(const TSecNode* parent, uint32_t row, uint32_t count);
    void AboutToMove(const TSecNode* node);
    void Moved(const TSecNode* node);

    // Whether every count agrees with a walk of the tree (for the tests).
    bool Consistent() const;
    // How many sections keep counts.
    size_t Branches() const { return branches_.size(); }

private:
    // The row counts of a long list of children: one per child, with their Fenwick sums (empty when they
    // are to be built again).
    struct TCounts {
        std::vector<uint32_t> rows;
        mutable std::vector<uint32_t> sums;
        void Build() const;
        uint32_t Prefix(uint32_t end) const; // the rows of children [0, end)
        // The child whose rows hold the row counted from the first child, and the rows before it.
        uint32_t Find(uint32_t row, uint32_t& before) const;
        void Add(uint32_t i, int64_t d);
    };
    struct TBranch {
        bool expanded = false;
        uint32_t below = 0; // rows of the children
        mutable std::unique_ptr<TCounts> counts;
    };
    static constexpr uint32_t LongList = 32;

    const TBranch* Find(const TSecNode* node) const;
    TBranch* Find(const TSecNode* node);
    uint32_t ChildCount(const TSecNode* parent) const;
    TSecNode* Child(const TSecNode* parent, uint32_t row) const;
    // Rows of a section with its shown descendants.
    uint32_t RowsOf(const TSecNode* node) const;
    uint32_t SumChildren(const TSecNode* node) const;
    // The counts of a branch's children when its list is long (built on first use), none otherwise.
    const TCounts* CountsOf(const TSecNode* parent, const TBranch& b) const;
    uint32_t Prefix(const TSecNode* parent, const TBranch& b, uint32_t end) const;
    // A section's rows changed by d: its parent's counts and every expanded ancestor's follow.
    void RowsChanged(const TSecNode* node, int64_t d);
    // The rows of a section's children changed by d.
    void ChildrenChanged(const TSecNode* parent, int64_t d);
    void Forget(const TSecNode* root); // drops the counts of a subtree

    const TSecTree& tree_;
    bool shown_ = true;
    TBranch top_; // the top level, always expanded
    std::unordered_map<const TSecNode*, TBranch> branches_;
    // Between AboutToRemove and Removed, AboutToMove and Moved: the rows going.
    int64_t going_ = 0;
};

} // namespace strandel
