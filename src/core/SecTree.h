// The section tree: one node per section of the open stream file, each owning its record.
//
// A stream file is a sequence of sections; each is a 12-byte header (type, body size, version stamp,
// little-endian) and a body that is either raw data or a sequence of complete child sections. The tree
// holds the file in that shape. Nodes are allocated from slabs owned by the tree (a big texture
// dictionary has hundreds of thousands of sections) and are only ever freed by the tree.
#pragma once

#include "FileBytes.h"
#include "MemoryStream.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace strandel {

struct TSecHeader {
    uint32_t SecType = 0;
    uint32_t Size = 0;
    uint32_t Version = 0;
};
static_assert(sizeof(TSecHeader) == 12);

constexpr uint32_t HeaderSize = 12;
// The furthest a stream position or a section size can reach (sizes and offsets are 32-bit).
constexpr uint64_t MaxStreamPos = 0xFFFFFFFFu;

struct TSecRecord {
    uint32_t SecType = 0;
    uint32_t Size = 0;
    uint32_t Version = 0;
    uint32_t Offset = 0; // file position of the body, 12 bytes past the header
    // The body's bytes; holds something only while HasData is set. The flags below live in its tail
    // padding (a record is 40 bytes, and hundreds of thousands of them make a big document).
    [[no_unique_address]] TMemoryStream Data;
    bool IsContainer = false;
    bool HasData = false;

    // Drops the data buffer and clears HasData.
    void FreeData()
    {
        Data.Clear();
        HasData = false;
    }
};

enum TSecImage : uint8_t {
    imgData = 0,
    imgContainer = 1,
    imgEmpty = 2,
    imgBadVersion = 3,
};

class TSecTree;

class TSecNode {
public:
    // The node's own fields live in the record's tail padding: a big dictionary has hundreds of
    // thousands of nodes, and 56 bytes each instead of 64 is a tenth of the memory of a loaded file.
    [[no_unique_address]] TSecRecord Rec;

    TSecNode* Parent() const { return parent_; }
    // Children in file order.
    TSecNode* const* begin() const { return kids_ ? kids_->items : nullptr; }
    TSecNode* const* end() const { return kids_ ? kids_->items + kids_->count : nullptr; }
    uint32_t ChildCount() const { return kids_ ? kids_->count : 0; }
    bool HasChildren() const { return ChildCount() != 0; }
    TSecNode* Child(uint32_t i) const { return kids_->items[i]; }
    TSecNode* FirstChild() const { return HasChildren() ? kids_->items[0] : nullptr; }
    TSecNode* NextSibling() const;
    // Position among the parent's children (or among the top-level nodes).
    uint32_t Row() const { return row_; }
    // Depth below the top level (0 for a top-level node).
    int Level() const;

    TSecImage ImageIndex() const { return static_cast<TSecImage>(image_); }
    int SelectedIndex() const { return image_ + 4; }
    void SetImageIndex(TSecImage i) { image_ = i; }

    // Child list: one heap block, count and capacity in front of the pointers.
    struct Kids {
        uint32_t count;
        uint32_t cap;
        TSecNode* items[1]; // really cap entries
    };

private:
    friend class TSecTree;
    uint8_t image_ : 2 = imgEmpty;
    bool gap_ : 1 = false; // the tree keeps bytes after this node's children (see TSecTree::Gap)
    uint32_t row_ = 0;
    TSecNode* parent_ = nullptr;
    Kids* kids_ = nullptr;
};

// The first child of a type; none when there is none (or no node).
inline const TSecNode* ChildOfType(const TSecNode* n, uint32_t type)
{
    if (!n) return nullptr;
    for (const TSecNode* c : *n)
        if (c->Rec.SecType == type) return c;
    return nullptr;
}

// What a view of the tree is told. Inserts and removals come in begin/end pairs around the change; inside
// a batch update they are replaced by one reset (when the shape changed) or one AllChanged (when only
// records, captions and icons changed).
class TSecTreeObserver {
public:
    virtual ~TSecTreeObserver() = default;
    // count nodes (with their subtrees) go in at row of parent.
    virtual void BeginInsert(TSecNode* parent, uint32_t row, uint32_t count) = 0;
    virtual void EndInsert() = 0;
    virtual void BeginRemove(TSecNode* parent, uint32_t row, uint32_t count) = 0;
    virtual void EndRemove() = 0;
    // A node moves with its subtree from row of oldParent to before newRow of newParent (rows counted
    // before the move, as a view's move notification counts them).
    virtual void BeginMove(TSecNode* oldParent, uint32_t oldRow, TSecNode* newParent, uint32_t newRow) = 0;
    virtual void EndMove() = 0;
    virtual void BeginReset() = 0;
    virtual void EndReset() = 0;
    virtual void NodeChanged(TSecNode* node) = 0;
    virtual void AllChanged() = 0;
    virtual void SelectionChanged(TSecNode* node) = 0;
    // Expansion requests: node none means the whole tree.
    virtual void Expand(TSecNode* node, bool expand, bool recursive) = 0;
    virtual void MakeVisible(TSecNode* node) = 0;
};

class TSecTree {
public:
    TSecTree();
    ~TSecTree();
    TSecTree(const TSecTree&) = delete;
    TSecTree& operator=(const TSecTree&) = delete;

    void SetObserver(TSecTreeObserver* o) { observer_ = o; }

    // Appends a node with an empty record as the last child of parent (none: the last top-level node).
    TSecNode* Add(TSecNode* parent);
    // Inserts a node with an empty record before the given row of parent.
    TSecNode* Insert(TSecNode* parent, uint32_t row);
    // Add for a tree being built while silenced (the loader's): nothing is announced, nothing renumbered.
    TSecNode* AppendSilently(TSecNode* parent);
    // Deletes the node with its subtree; records and data buffers are freed.
    void Delete(TSecNode* node);
    // Deletes the children of node (with their subtrees).
    void DeleteChildren(TSecNode* node);
    // Moves node with its subtree to newParent before row (row == child count: at the end), counted before
    // the move. Moving a node into its own subtree, or to where it is, does nothing.
    void Move(TSecNode* node, TSecNode* newParent, uint32_t row);
    void Clear();

    // Loose subtrees: built outside the tree, unseen by the view, then put in with one announcement (a
    // run of 600,000 sections goes in as one insert, not as 600,000).
    // A new node outside the tree (no parent); build under it while the tree is silenced.
    TSecNode* NewLoose();
    // Moves all children of a loose node, with their subtrees and in order, before row of parent (none:
    // the top level; row == child count: at the end), announced as one insert, and frees the loose node.
    void PutIn(TSecNode* loose, TSecNode* parent, uint32_t row);
    // Frees a loose node with its subtree.
    void FreeLoose(TSecNode* loose) { FreeSubtree(loose); }
    // Deletes count nodes (with their subtrees) from row of parent on, announced as one removal.
    void DeleteRange(TSecNode* parent, uint32_t row, uint32_t count);
    // The children of parent (none: the top-level nodes), in order.
    TSecNode* const* Children(const TSecNode* parent) const { return parent ? parent->begin() : top_.data(); }
    // While silenced (nesting), inserts and changes are not announced: for building under a loose node.
    void BeginSilence() { ++silent_; }
    void EndSilence() { --silent_; }

    uint32_t TopCount() const { return static_cast<uint32_t>(top_.size()); }
    TSecNode* Top(uint32_t i) const { return top_[i]; }
    TSecNode* GetFirstNode() const { return top_.empty() ? nullptr : top_[0]; }
    // Siblings of node (the top-level list for a top-level node).
    uint32_t SiblingCount(const TSecNode* node) const;
    TSecNode* Sibling(const TSecNode* node, uint32_t row) const;
    // Next node in pre-order, none after the last.
    TSecNode* GetNext(const TSecNode* node) const;
    // Number of nodes in the whole tree.
    size_t Count() const { return count_; }
    // Node at a pre-order index, none when out of range.
    TSecNode* Item(size_t index) const;
    // Pre-order index of a node.
    size_t IndexOf(const TSecNode* node) const;

    TSecNode* Selected() const { return selected_; }
    void Select(TSecNode* node);

    // Tells the view that a node's record, caption or icon changed.
    void Changed(TSecNode* node);
    void ExpandAll() { Notify([&](auto* o) { o->Expand(nullptr, true, true); }); }
    void Expand(TSecNode* node, bool expand, bool recursive)
    {
        Notify([&](auto* o) { o->Expand(node, expand, recursive); });
    }
    void MakeVisible(TSecNode* node) { Notify([&](auto* o) { o->MakeVisible(node); }); }

    // Kept bytes. A stream file is more than its sections: a container may hold bytes after its last
    // child that are too few for a header or that the loader could not read as sections (its gap), and a
    // file may go on after its last section (padding to a 2 KB sector, sections of another version, the
    // rest of a section cut short by the end of the file: the tail). Both are kept as they are and written
    // back in their place: a gap right after the node's subtree, the tail at the end of the stream.
    const TKeptBytes* Gap(const TSecNode* node) const;
    uint32_t GapSize(const TSecNode* node) const;
    // Sets or (with no bytes) removes the gap of a node.
    void SetGap(TSecNode* node, TKeptBytes bytes);
    size_t GapCount() const { return gaps_.size(); }
    uint64_t GapBytes() const;
    const TKeptBytes& Tail() const { return tail_; }
    void SetTail(TKeptBytes bytes) { tail_ = std::move(bytes); }

    // The files whose bytes sections of the tree view (bodies, gaps, the tail: see TMemoryStream::View),
    // kept until the tree is cleared.
    void Keep(std::shared_ptr<TFileBytes> bytes);
    const std::vector<std::shared_ptr<TFileBytes>>& Kept() const { return kept_; }
    // Gives every body and kept byte that is a view a copy of its own (before the file they view is
    // overwritten by something that cannot leave the mapping as it is).
    void OwnAllBytes();

    // Walks the subtree of root in the order of the written file: open(node) before its children (its
    // header and data), close(node) after them (its gap).
    template <class Node, class Open, class Close> static void WalkSubtree(Node* root, Open&& open, Close&& close)
    {
        Node* n = root;
        for (;;) {
            open(n);
            if (n->HasChildren()) {
                n = n->Child(0);
                continue;
            }
            for (;;) {
                close(n);
                if (n == root) return;
                Node* p = n->parent_;
                if (n->row_ + 1 < p->ChildCount()) {
                    n = p->Child(n->row_ + 1);
                    break;
                }
                n = p;
            }
        }
    }
    // The same over the whole tree; the tail is not visited.
    template <class Open, class Close> void WalkFileOrder(Open&& open, Close&& close) const
    {
        for (const TSecNode* t : top_) WalkSubtree(t, open, close);
    }
    template <class Open, class Close> void WalkFileOrder(Open&& open, Close&& close)
    {
        for (TSecNode* t : top_) WalkSubtree(t, open, close);
    }

    // A big build ahead (a load): while it lasts, the memory of the nodes to come is made ready on a second
    // thread (the system fills every fresh page with zeros, a good part of loading 600,000 sections), one
    // slab ahead of the nodes. Brackets nest; nothing of it is seen but the time.
    void BeginBulk();
    void EndBulk();

    // Batch-update bracket; brackets nest. Changes inside are announced once, at the outermost end.
    void BeginUpdate() { ++updating_; }
    void EndUpdate();
    bool Updating() const { return updating_ > 0; }

    // Walks all nodes in pre-order.
    template <class F> void ForEach(F&& f) const
    {
        for (TSecNode* n = GetFirstNode(); n; n = GetNext(n)) f(n);
    }

private:
    template <class F> void Notify(F&& f)
    {
        if (observer_) f(observer_);
    }
    void StructureChanging();
    TSecNode* NewNode();
    void FreeSubtree(TSecNode* node);
    void Detach(TSecNode* node); // takes node out of its sibling list
    void Reserve(TSecNode* parent, uint32_t count); // room for count children in all
    void Attach(TSecNode* node, TSecNode* parent, uint32_t row);
    void Renumber(TSecNode* parent, uint32_t from);
    bool InSubtree(const TSecNode* node, const TSecNode* root) const;

    std::vector<TSecNode*> top_;
    size_t count_ = 0;
    std::unordered_map<const TSecNode*, TKeptBytes> gaps_;
    TKeptBytes tail_;
    std::vector<std::shared_ptr<TFileBytes>> kept_;
    TSecNode* selected_ = nullptr;
    TSecTreeObserver* observer_ = nullptr;
    int updating_ = 0;
    int silent_ = 0;
    bool resetOpen_ = false;   // a batch changed the shape: BeginReset was sent
    bool changedInBatch_ = false;

    // Slab allocator for nodes: fixed-size blocks, freed nodes go to a free list. The first slabs are
    // small; a big document gets 2 MB slabs backed by huge pages where the system offers them (a page
    // fault per 4 KB of nodes is a good part of loading 600,000 sections).
    struct SlabFree {
        void operator()(unsigned char* p) const { std::free(p); }
    };
    std::vector<std::unique_ptr<unsigned char, SlabFree>> slabs_;
    // The slab made ready on a second thread during a bulk build (see BeginBulk).
    struct TSlabMaker;
    std::unique_ptr<TSlabMaker> maker_;
    int bulk_ = 0;
    unsigned char* NewHugeSlab();
    size_t slabUsed_ = 0;
    size_t slabNodes_ = 0; // capacity of the last slab
    TSecNode* freeList_ = nullptr;

    // Child lists of up to 16 entries come from pools of their own (most containers have a few
    // children); longer lists are ordinary heap blocks.
    static constexpr int KidClasses = 4; // capacities 2, 4, 8, 16
    struct KidPool {
        std::vector<std::unique_ptr<unsigned char, SlabFree>> chunks;
        size_t chunkBytes = 0; // of the last chunk
        size_t used = 0; // bytes used in the last chunk
        void* free = nullptr;
    };
    KidPool kidPools_[KidClasses];
    TSecNode::Kids* NewKids(uint32_t cap);
    void FreeKids(TSecNode::Kids* k);
};

// Whether more than count sections lie below node (stops counting there).
bool MoreBelow(const TSecNode* node, size_t count);

// Silence for a scope (see TSecTree::BeginSilence).
class TTreeSilence {
public:
    explicit TTreeSilence(TSecTree& tree)
        : tree_(tree)
    {
        tree_.BeginSilence();
    }
    ~TTreeSilence() { tree_.EndSilence(); }
    TTreeSilence(const TTreeSilence&) = delete;
    TTreeSilence& operator=(const TTreeSilence&) = delete;

private:
    TSecTree& tree_;
};

// The tree's batch-update bracket for a scope: ended also when an error leaves the scope.
class TTreeUpdate {
public:
    explicit TTreeUpdate(TSecTree& tree)
        : tree_(tree)
    {
        tree_.BeginUpdate();
    }
    ~TTreeUpdate() { tree_.EndUpdate(); }
    TTreeUpdate(const TTreeUpdate&) = delete;
    TTreeUpdate& operator=(const TTreeUpdate&) = delete;

private:
    TSecTree& tree_;
};

} // namespace strandel
