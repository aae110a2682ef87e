/*
 * Keeps a tree of sections whose nodes are carved from slabs and whose child lists come from pools
 * by capacity, and tells observers of each edit outside silent mode. A node's row_ is its index in
 * its parent's list or in top_, so the edits renumber whatever follows the place they touch. An
 * edit is announced with a Begin call, made, then closed with an End call; inside an update the
 * first structural edit opens one reset instead, which EndUpdate closes. Freed nodes and lists are
 * chained for reuse, and their memory is given back as a whole by Clear or with the tree.
 */
#include "SecTree.h"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <sys/mman.h>

namespace strandel {

static_assert(sizeof(TSecNode) <= 56, "a node should stay within 56 bytes");

namespace {
// Slabs grow from 128 nodes (a small file costs little) to 4096, and from 32k nodes on are 2 MB.
constexpr size_t FirstSlabNodes = 128;
constexpr size_t SmallSlabNodes = 4096;
// Slab number s holds 128 << s nodes, capped at 4096: 128, 256, 512, 1024, 2048, then seven of
// 4096. These twelve make 32640 nodes, after which the 2 MB slabs begin.
constexpr size_t SmallSlabs = 12;
constexpr size_t HugeSlabBytes = size_t(2) << 20;
// Child lists come from chunks of 64 KB, and once a pool has a few of them (a big document) from 2 MB
// chunks on huge pages, as the nodes do.
constexpr size_t KidChunkBytes = 64 * 1024;
// Counted per pool, so each capacity class takes 256 KB in small chunks before its fifth chunk is
// a 2 MB one.
constexpr size_t SmallKidChunks = 4;

size_t KidsBytes(uint32_t cap)
{
    // The items array runs past the end of the struct: with 8-byte pointers a capacity of 4 adds
    // 32 bytes to the offset of items.
    return offsetof(TSecNode::Kids, items) + size_t(cap) * sizeof(TSecNode*);
}

// Pool class of a capacity: 2 -> 0, 4 -> 1, 8 -> 2, 16 -> 3; -1 for heap blocks.
int KidClass(uint32_t cap)
{
    // The match is exact, not a range. Reserve starts at 2 and doubles, so lists pass through
    // these four sizes and leave the pools at 32.
    switch (cap) {
    case 2: return 0;
    case 4: return 1;
    case 8: return 2;
    case 16: return 3;
    default: return -1;
    }
}
} // namespace

// The block comes back with count and cap unset. The caller must fill in cap before the block can
// reach FreeKids, which picks the pool by it.
TSecNode::Kids* TSecTree::NewKids(uint32_t cap)
{
    int c = KidClass(cap);
    if (c < 0) {
        auto* k = static_cast<TSecNode::Kids*>(std::malloc(KidsBytes(cap)));
        if (!k) throw std::bad_alloc();
        return k;
    }
    KidPool& pool = kidPools_[c];
    // A free block holds the pointer to the next free one in its own first bytes, so the list
    // needs no memory of its own.
    if (pool.free) {
        void* p = pool.free;
        pool.free = *static_cast<void**>(p);
        return static_cast<TSecNode::Kids*>(p);
    }
    size_t bytes = KidsBytes(cap);
    // Blocks are cut one after another from the newest chunk; a remainder too small for one block
    // stays unused. The pool's blocks all have one size, so a freed block fits any later request
    // of its class.
    if (pool.chunks.empty() || pool.used + bytes > pool.chunkBytes) {
        const bool huge = pool.chunks.size() >= SmallKidChunks;
        pool.chunkBytes = huge ? HugeSlabBytes : KidChunkBytes;
        void* c = huge ? std::aligned_alloc(HugeSlabBytes, HugeSlabBytes) : std::malloc(KidChunkBytes);
        if (!c) throw std::bad_alloc();
        if (huge) ::madvise(c, HugeSlabBytes, MADV_HUGEPAGE);
        pool.chunks.emplace_back(static_cast<unsigned char*>(c));
        pool.used = 0;
    }
    void* p = pool.chunks.back().get() + pool.used;
    pool.used += bytes;
    return static_cast<TSecNode::Kids*>(p);
}

void TSecTree::FreeKids(TSecNode::Kids* k)
{
    if (!k) return;
    // The capacity has to be read before the block goes on the free list, since the link
    // overwrites the start of the block.
    int c = KidClass(k->cap);
    if (c < 0) {
        std::free(k);
        return;
    }
    *reinterpret_cast<void**>(k) = kidPools_[c].free;
    kidPools_[c].free = k;
}

TSecNode* TSecNode::NextSibling() const
{
    if (parent_) return row_ + 1 < parent_->ChildCount() ? parent_->kids_->items[row_ + 1] : nullptr;
    return nullptr; // top-level siblings are found through the tree
}

// Top-level nodes are at level 0. The parents are walked on each call, so the cost grows with the
// depth.
int TSecNode::Level() const
{
    int l = 0;
    for (const TSecNode* p = parent_; p; p = p->parent_) ++l;
    return l;
}

namespace {
// Returns null when there is no memory and leaves the reaction to the caller. With touch set, the
// page faults are taken here, on the calling thread, rather than later when nodes are written.
unsigned char* AllocateHugeSlab(bool touch)
{
    auto* p = static_cast<unsigned char*>(std::aligned_alloc(HugeSlabBytes, HugeSlabBytes));
    if (!p) return nullptr;
    ::madvise(p, HugeSlabBytes, MADV_HUGEPAGE);
    // One write a page makes the system supply every page (a huge page at once where it can).
    if (touch)
        for (size_t at = 0; at < HugeSlabBytes; at += 4096) reinterpret_cast<volatile unsigned char*>(p)[at] = 0;
    return p;
}
} // namespace

// One slab made ready ahead of need: the thread waits until the slab it made is taken, then makes the next.
struct TSecTree::TSlabMaker {
    std::mutex lock;
    std::condition_variable changed;
    // Guarded by lock, as are stop and finished. The slab belongs to the maker until Take hands it
    // over.
    unsigned char* ready = nullptr;
    bool stop = false;
    bool finished = false; // the thread gave up (no memory): nothing more comes
    // Declared last because members are initialised in this order: Run may start at once and uses
    // all the others.
    std::thread thread;

    TSlabMaker()
        : thread([this] { Run(); })
    {
    }
    ~TSlabMaker()
    {
        {
            std::lock_guard l(lock);
            stop = true;
        }
        changed.notify_all();
        thread.join();
        // A slab nobody took is still owned here. It can be freed only after the join, when the
        // thread can no longer set ready.
        std::free(ready);
    }
    void Run()
    {
        std::unique_lock l(lock);
        while (!stop) {
            if (ready) {
                // No predicate is needed: the loop tests stop and ready again after every wake-up,
                // spurious ones included.
                changed.wait(l);
                continue;
            }
            // The slab is made without the lock, so that the destructor can set stop in the
            // meantime and Take can begin to wait.
            l.unlock();
            unsigned char* p = AllocateHugeSlab(true);
            l.lock();
            if (!p) {
                finished = true; // the nodes get their memory as without this thread
                changed.notify_all();
                return;
            }
            ready = p;
            changed.notify_all();
        }
    }
    // The slab made ready, when there is one (never waits long: at most for the one being made).
    unsigned char* Take()
    {
        std::unique_lock l(lock);
        // Once finished is set this returns at once with null, so the caller falls back instead of
        // waiting for a thread that has ended.
        changed.wait(l, [&] { return ready != nullptr || finished; });
        unsigned char* p = std::exchange(ready, nullptr);
        changed.notify_all();
        return p;
    }
};

unsigned char* TSecTree::NewHugeSlab()
{
    if (bulk_ > 0) {
        if (!maker_) {
            try {
                // The thread starts with the first huge slab asked for in a bulk, so a bulk that
                // stays within the small slabs never has one.
                maker_ = std::make_unique<TSlabMaker>();
            } catch (const std::system_error&) {
                // No second thread: the memory comes as it is needed.
            }
        }
        if (maker_)
            if (unsigned char* p = maker_->Take()) return p;
    }
    return AllocateHugeSlab(false);
}

void TSecTree::BeginBulk() { ++bulk_; }

void TSecTree::EndBulk()
{
    // Bulks nest, and only the outermost end joins the thread and frees its spare slab. A call
    // without a matching BeginBulk does nothing.
    if (bulk_ > 0 && --bulk_ == 0) maker_.reset();
}

TSecTree::TSecTree() = default;

TSecTree::~TSecTree()
{
    observer_ = nullptr;
    maker_.reset();
    // Dropping the slabs would free only raw memory. This runs the node destructors and frees the
    // child lists above 16 entries, which are separate heap blocks.
    for (TSecNode* n : top_) FreeSubtree(n);
}

TSecNode* TSecTree::NewNode()
{
    void* mem;
    if (freeList_) {
        // Free nodes are chained through parent_, and the one freed last is reused first.
        mem = freeList_;
        freeList_ = freeList_->parent_;
    } else {
        if (slabs_.empty() || slabUsed_ == slabNodes_) {
            void* p;
            if (slabs_.size() < SmallSlabs) {
                slabNodes_ = std::min(SmallSlabNodes, FirstSlabNodes << slabs_.size());
                p = std::malloc(slabNodes_ * sizeof(TSecNode));
            } else {
                // The division rounds down, so the bytes left over at the end of a slab are not
                // used.
                slabNodes_ = HugeSlabBytes / sizeof(TSecNode);
                p = NewHugeSlab();
            }
            if (!p) throw std::bad_alloc();
            slabs_.emplace_back(static_cast<unsigned char*>(p));
            slabUsed_ = 0;
        }
        mem = slabs_.back().get() + slabUsed_++ * sizeof(TSecNode);
    }
    ++count_;
    return new (mem) TSecNode();
}

// The caller must have taken root off its parent's list or be about to drop that list: only lists
// below root are changed here. For A with children B and C, and D under B, the order is C, D, B,
// A.
void TSecTree::FreeSubtree(TSecNode* root)
{
    // Post-order without a stack (trees may be deep and wide): go down to the last remaining child,
    // taking it off its parent's list, free the leaf and continue with its parent.
    TSecNode* n = root;
    for (;;) {
        if (n->kids_ && n->kids_->count > 0) {
            n = n->kids_->items[--n->kids_->count];
            continue;
        }
        // Read before the node is destroyed, and null for root, so that the climb ends there even
        // if root still has a parent.
        TSecNode* up = n == root ? nullptr : n->parent_;
        // The gaps are keyed by node address, and NewNode will hand this address out again; an
        // entry left behind would then belong to a different node.
        if (n->gap_) gaps_.erase(n);
        FreeKids(n->kids_);
        n->~TSecNode();
        n->parent_ = freeList_;
        freeList_ = n;
        --count_;
        if (!up) return;
        n = up;
    }
}

uint32_t TSecTree::SiblingCount(const TSecNode* node) const
{
    return node->parent_ ? node->parent_->ChildCount() : TopCount();
}

TSecNode* TSecTree::Sibling(const TSecNode* node, uint32_t row) const
{
    if (node->parent_) return row < node->parent_->ChildCount() ? node->parent_->Child(row) : nullptr;
    return row < top_.size() ? top_[row] : nullptr;
}

// Pre-order: the first child, else the next sibling of the node or of its nearest ancestor that
// has one. Null follows the last node of the tree.
TSecNode* TSecTree::GetNext(const TSecNode* node) const
{
    if (node->HasChildren()) return node->Child(0);
    for (const TSecNode* n = node; n; n = n->parent_) {
        if (TSecNode* s = Sibling(n, n->row_ + 1)) return s;
    }
    return nullptr;
}

TSecNode* TSecTree::Item(size_t index) const
{
    // Skips whole subtrees would need subtree sizes; a walk is fine for the few callers.
    TSecNode* n = GetFirstNode();
    while (n && index--) n = GetNext(n);
    return n;
}

// The inverse of Item, counted in the same pre-order from 0; size_t(-1) for a node that the walk
// does not meet.
size_t TSecTree::IndexOf(const TSecNode* node) const
{
    size_t i = 0;
    for (TSecNode* n = GetFirstNode(); n; n = GetNext(n), ++i)
        if (n == node) return i;
    return size_t(-1);
}

// Must be called before the structure is touched, because observers have to hear BeginReset while
// the old tree still stands. Later edits in the same update find resetOpen_ set and add nothing.
void TSecTree::StructureChanging()
{
    if (updating_ > 0 && silent_ == 0 && !resetOpen_) {
        resetOpen_ = true;
        Notify([](auto* o) { o->BeginReset(); });
    }
}

void TSecTree::Renumber(TSecNode* parent, uint32_t from)
{
    uint32_t n = parent ? parent->ChildCount() : TopCount();
    for (uint32_t i = from; i < n; ++i) (parent ? parent->kids_->items[i] : top_[i])->row_ = i;
}

void TSecTree::Attach(TSecNode* node, TSecNode* parent, uint32_t row)
{
    node->parent_ = parent;
    if (!parent) {
        top_.insert(top_.begin() + row, node);
    } else {
        const uint32_t count = parent->ChildCount();
        // May move the list to another block, so kids_ is read only afterwards.
        Reserve(parent, count + 1);
        TSecNode::Kids* k = parent->kids_;
        // Opens a slot at row. With 5 children and row 2, three pointers move up by one; an append
        // moves none.
        std::memmove(k->items + row + 1, k->items + row, (count - row) * sizeof(TSecNode*));
        k->items[row] = node;
        ++k->count;
    }
    node->row_ = row;
    if (row + 1 < SiblingCount(node)) Renumber(parent, row + 1);
}

void TSecTree::Detach(TSecNode* node)
{
    TSecNode* parent = node->parent_;
    uint32_t row = node->row_;
    if (!parent) {
        top_.erase(top_.begin() + row);
    } else {
        TSecNode::Kids* k = parent->kids_;
        std::memmove(k->items + row, k->items + row + 1, (k->count - row - 1) * sizeof(TSecNode*));
        // An empty list is not kept: a parent without children has a null kids_.
        if (--k->count == 0) {
            FreeKids(k);
            parent->kids_ = nullptr;
        }
    }
    Renumber(parent, row);
    node->parent_ = nullptr;
}

TSecNode* TSecTree::Add(TSecNode* parent)
{
    return Insert(parent, parent ? parent->ChildCount() : TopCount());
}

TSecNode* TSecTree::Insert(TSecNode* parent, uint32_t row)
{
    // Made before anything is announced, so a failed node allocation throws without leaving a
    // BeginInsert open.
    TSecNode* node = NewNode();
    if (silent_ > 0) {
        Attach(node, parent, row);
        return node;
    }
    StructureChanging();
    if (updating_ == 0) Notify([&](auto* o) { o->BeginInsert(parent, row, 1); });
    Attach(node, parent, row);
    if (updating_ == 0) Notify([](auto* o) { o->EndInsert(); });
    return node;
}

// The quick way to fill a tree in silent mode: nothing is shifted or renumbered, and Reserve is
// called only when the list is full. Outside silent mode it is a plain Add with its notices.
TSecNode* TSecTree::AppendSilently(TSecNode* parent)
{
    if (silent_ == 0) return Add(parent);
    TSecNode* node = NewNode();
    node->parent_ = parent;
    if (!parent) {
        node->row_ = uint32_t(top_.size());
        top_.push_back(node);
        return node;
    }
    TSecNode::Kids* k = parent->kids_;
    if (!k || k->count == k->cap) {
        Reserve(parent, (k ? k->count : 0) + 1);
        k = parent->kids_;
    }
    node->row_ = k->count;
    k->items[k->count++] = node;
    return node;
}

// The node is in no list, yet counted in count_. PutIn has to take it back, since the tree's
// destructor frees only what hangs from top_.
TSecNode* TSecTree::NewLoose() { return NewNode(); }

void TSecTree::PutIn(TSecNode* loose, TSecNode* parent, uint32_t row)
{
    const uint32_t n = loose->ChildCount();
    if (n > 0) {
        StructureChanging();
        if (updating_ == 0) Notify([&](auto* o) { o->BeginInsert(parent, row, n); });
        if (!parent) {
            top_.insert(top_.begin() + row, loose->begin(), loose->end());
        } else {
            const uint32_t count = parent->ChildCount();
            Reserve(parent, count + n);
            TSecNode::Kids* k = parent->kids_;
            std::memmove(k->items + row + n, k->items + row, (count - row) * sizeof(TSecNode*));
            std::memcpy(k->items + row, loose->begin(), n * sizeof(TSecNode*));
            k->count = count + n;
        }
        TSecNode* const* kids = Children(parent);
        // Only the direct children change parent; what lies below them moves along untouched.
        for (uint32_t i = row; i < row + n; ++i) kids[i]->parent_ = parent;
        Renumber(parent, row);
        FreeKids(loose->kids_);
        // The loose node must let go of the list first, or FreeSubtree below would free the
        // children that are now in the tree.
        loose->kids_ = nullptr;
        if (updating_ == 0) Notify([](auto* o) { o->EndInsert(); });
    }
    FreeSubtree(loose);
}

void TSecTree::Reserve(TSecNode* parent, uint32_t count)
{
    TSecNode::Kids* k = parent->kids_;
    const uint32_t have = k ? k->count : 0;
    if (k && k->cap >= count) return;
    // Doubles until count fits: from 4, a count of 5 gives 8; an empty list asked for 20 gets 32.
    // Where doubling would overflow 32 bits, the exact count is taken.
    uint32_t cap = k ? k->cap : 2;
    while (cap < count) cap = cap > 0x7FFFFFFFu ? count : cap * 2;
    TSecNode::Kids* nk;
    // Only a heap block that stays one may be reallocated; going from 16 to 32 leaves a pool and
    // needs a copy. If realloc fails, the old block is still the parent's list.
    if (k && KidClass(k->cap) < 0 && KidClass(cap) < 0) {
        nk = static_cast<TSecNode::Kids*>(std::realloc(k, KidsBytes(cap)));
        if (!nk) throw std::bad_alloc();
    } else {
        nk = NewKids(cap);
        if (k) {
            std::memcpy(nk->items, k->items, have * sizeof(TSecNode*));
            FreeKids(k);
        }
    }
    nk->cap = cap;
    nk->count = have;
    parent->kids_ = nk;
}

void TSecTree::DeleteRange(TSecNode* parent, uint32_t row, uint32_t count)
{
    if (count == 0) return;
    StructureChanging();
    TSecNode* const* kids = Children(parent);
    // The selection is dropped before the removal is announced, while its node still exists.
    if (selected_) {
        for (uint32_t i = row; i < row + count; ++i)
            if (InSubtree(selected_, kids[i])) {
                Select(nullptr);
                break;
            }
    }
    const bool announce = updating_ == 0 && silent_ == 0;
    if (announce) Notify([&](auto* o) { o->BeginRemove(parent, row, count); });
    // A copy is needed because closing the hole overwrites these entries, or frees the whole list,
    // before the nodes are freed.
    std::vector<TSecNode*> gone(kids + row, kids + row + count);
    if (!parent) {
        top_.erase(top_.begin() + row, top_.begin() + row + count);
    } else {
        TSecNode::Kids* k = parent->kids_;
        std::memmove(k->items + row, k->items + row + count, (k->count - row - count) * sizeof(TSecNode*));
        k->count -= count;
        if (k->count == 0) {
            FreeKids(k);
            parent->kids_ = nullptr;
        }
    }
    Renumber(parent, row);
    for (TSecNode* n : gone) {
        n->parent_ = nullptr;
        FreeSubtree(n);
    }
    if (announce) Notify([](auto* o) { o->EndRemove(); });
}

bool TSecTree::InSubtree(const TSecNode* node, const TSecNode* root) const
{
    for (const TSecNode* n = node; n; n = n->parent_)
        if (n == root) return true;
    return false;
}

void TSecTree::Delete(TSecNode* node)
{
    StructureChanging();
    // A selection inside the subtree is dropped first, while its node still exists for the view.
    if (selected_ && InSubtree(selected_, node)) Select(nullptr);
    const bool announce = updating_ == 0 && silent_ == 0;
    if (announce) Notify([&](auto* o) { o->BeginRemove(node->parent_, node->row_, 1); });
    Detach(node);
    FreeSubtree(node);
    if (announce) Notify([](auto* o) { o->EndRemove(); });
}

// Goes from the last child to the first, so that no sibling has to be shifted or renumbered.
// Outside an update each child is announced as a removal of its own.
void TSecTree::DeleteChildren(TSecNode* node)
{
    while (node->HasChildren()) Delete(node->Child(node->ChildCount() - 1));
}

// The row is a position in the list as it stands before the move; the node lands in front of
// whatever is there.
void TSecTree::Move(TSecNode* node, TSecNode* newParent, uint32_t row)
{
    // A branch put below itself would form a ring cut off from the tree, so such a move is
    // ignored.
    if (newParent && InSubtree(newParent, node)) return;
    TSecNode* oldParent = node->parent_;
    const uint32_t oldRow = node->row_;
    if (oldParent == newParent && (row == oldRow || row == oldRow + 1)) return;
    StructureChanging();
    // Announced as one move, so that a view keeps the branch's expansion and selection.
    if (updating_ == 0) Notify([&](auto* o) { o->BeginMove(oldParent, oldRow, newParent, row); });
    Detach(node);
    // Taking the node out shifts the rows behind it. In A B C D E, moving B from row 1 to row 4
    // attaches it at row 3: A C D B E.
    Attach(node, newParent, oldParent == newParent && oldRow < row ? row - 1 : row);
    if (updating_ == 0) Notify([](auto* o) { o->EndMove(); });
}

void TSecTree::Clear()
{
    bool hadSelection = selected_ != nullptr;
    selected_ = nullptr;
    if (updating_ == 0) Notify([](auto* o) { o->BeginReset(); });
    else StructureChanging();
    for (TSecNode* n : top_) FreeSubtree(n);
    top_.clear();
    top_.shrink_to_fit();
    gaps_.clear();
    tail_ = TKeptBytes();
    // No view is left: the files the tree was read from can go.
    kept_.clear();
    // The slabs and pools go as a whole.
    slabs_.clear();
    slabUsed_ = 0;
    // The free list now points into slabs that are gone, so it must be emptied before the next
    // NewNode.
    freeList_ = nullptr;
    for (KidPool& pool : kidPools_) pool = KidPool();
    count_ = 0;
    if (updating_ == 0) Notify([](auto* o) { o->EndReset(); });
    // Told last, when observers already see the emptied tree.
    if (hadSelection) Notify([](auto* o) { o->SelectionChanged(nullptr); });
}

// Tells whether node has more than count descendants, and stops as soon as that is certain. With
// two children, one of which has two, the sum goes 2, 4: true for a count of 3, false for 4.
bool MoreBelow(const TSecNode* node, size_t count)
{
    size_t below = 0;
    std::vector<const TSecNode*> stack { node };
    while (!stack.empty()) {
        const TSecNode* n = stack.back();
        stack.pop_back();
        below += n->ChildCount();
        if (below > count) return true;
        for (const TSecNode* c : *n)
            if (c->HasChildren()) stack.push_back(c);
    }
    return false;
}

const TKeptBytes* TSecTree::Gap(const TSecNode* node) const
{
    if (!node->gap_) return nullptr;
    auto it = gaps_.find(node);
    return it == gaps_.end() ? nullptr : &it->second;
}

uint32_t TSecTree::GapSize(const TSecNode* node) const
{
    const TKeptBytes* g = Gap(node);
    return g ? uint32_t(g->size()) : 0;
}

// The flag and the map entry must agree: Gap looks nothing up without the flag, and FreeSubtree
// erases nothing without it. Empty bytes remove the gap.
void TSecTree::SetGap(TSecNode* node, TKeptBytes bytes)
{
    if (bytes.empty()) {
        if (node->gap_) gaps_.erase(node);
        node->gap_ = false;
        return;
    }
    gaps_[node] = std::move(bytes);
    node->gap_ = true;
}

uint64_t TSecTree::GapBytes() const
{
    uint64_t n = 0;
    for (const auto& [node, bytes] : gaps_) n += bytes.size();
    return n;
}

void TSecTree::Keep(std::shared_ptr<TFileBytes> bytes)
{
    if (bytes && std::find(kept_.begin(), kept_.end(), bytes) == kept_.end()) kept_.push_back(std::move(bytes));
}

// Visits the three places that can hold views: the nodes' data, the gaps and the tail. The list in
// kept_ is left as it is.
void TSecTree::OwnAllBytes()
{
    ForEach([](TSecNode* n) { n->Rec.Data.MakeOwn(); });
    for (auto& [node, bytes] : gaps_)
        if (bytes.IsView()) bytes = TKeptBytes(bytes);
    if (tail_.IsView()) tail_ = TKeptBytes(tail_);
}

// Observers hear of this at once, even inside an update, and selected_ is already the new node by
// then.
void TSecTree::Select(TSecNode* node)
{
    if (node == selected_) return;
    selected_ = node;
    Notify([&](auto* o) { o->SelectionChanged(node); });
}

void TSecTree::Changed(TSecNode* node)
{
    if (silent_ > 0) return;
    if (updating_ > 0) changedInBatch_ = true;
    else Notify([&](auto* o) { o->NodeChanged(node); });
}

// Only the outermost call sends anything, and a surplus call is ignored. A reset makes observers
// read everything anew, so changes noted in the same update need no notice of their own.
void TSecTree::EndUpdate()
{
    if (updating_ == 0 || --updating_ > 0) return;
    if (resetOpen_) {
        resetOpen_ = false;
        changedInBatch_ = false;
        Notify([](auto* o) { o->EndReset(); });
    } else if (changedInBatch_) {
        changedInBatch_ = false;
        Notify([](auto* o) { o->AllChanged(); });
    }
}

} // namespace strandel
