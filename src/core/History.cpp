/*
 * Makes document changes reversible by letting tree and history trade content: a branch is either
 * in the tree or in a step's image, and a changed record or stamp is swapped with the one the step
 * holds. A TCommand gathers changes while it runs, and Commit hands them to THistory as one step.
 * Undo applies that step's changes from last to first, Redo from first to last, both through
 * Apply. Paths hold only for the tree shape they were taken in, so this order must be kept. Sizes
 * and the selection are put right after the changes, the modified flag after pos_ has moved.
 */
#include "History.h"

#include "App.h"
#include "Errors.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace strandel {

// A null node gives the empty path, which stands for the top level when a parent is meant. The
// climb collects rows from the node upwards, so they are reversed: row 4 under top row 1 is
// collected as 4, 1 and returned as 1, 4.
TNodePath PathOf(const TSecNode* node)
{
    TNodePath path;
    for (const TSecNode* n = node; n; n = n->Parent()) path.push_back(n->Row());
    std::reverse(path.begin(), path.end());
    return path;
}

// Bounds are tested at each level before stepping down, so a path from another tree shape yields
// null instead of reading past a child list. The empty path yields null too; ParentAt tells that
// case from a failed lookup.
TSecNode* NodeAt(const TSecTree& tree, const TNodePath& path)
{
    if (path.empty() || path[0] >= tree.TopCount()) return nullptr;
    TSecNode* n = tree.Top(path[0]);
    for (size_t i = 1; i < path.size(); ++i) {
        if (path[i] >= n->ChildCount()) return nullptr;
        n = n->Child(path[i]);
    }
    return n;
}

namespace {
// The parent a path names: none for the empty path (the top level). A path that leads nowhere means the
// tree is not in the shape the step was recorded in, which the history never lets happen.
TSecNode* ParentAt(const TSecTree& tree, const TNodePath& path)
{
    if (path.empty()) return nullptr;
    TSecNode* n = NodeAt(tree, path);
    if (!n) throw std::logic_error("The undo history does not match the document.");
    return n;
}

// Counts capacity, not size, because the reserved memory is what weighs on CapBytes.
template <class T> size_t VectorBytes(const std::vector<T>& v)
{
    return v.capacity() * sizeof(T);
}
} // namespace

// ---------------------------------------------------------------- subtree images

void TSubtreeImage::Clear()
{
    // Swapped with empty vectors: assigning {} would keep the capacity, and so the memory.
    std::vector<Entry>().swap(nodes_);
    // Both vectors go together: the entries hold the lengths by which Build cuts up these bytes.
    std::vector<uint8_t>().swap(bytes_);
}

// Copies in three walks: the first adds up sizes, the second copies records and data, the third
// the gaps. Two nodes with 10 and 4 data bytes and gaps of 0 and 3 fill 17 bytes: data at 0 to 9
// and 10 to 13, the gap at 14 to 16. No offsets are stored, so Build must read in this same order.
// The tree itself is not changed.
void TSubtreeImage::Take(const TSecTree& tree, TSecNode* const* roots, uint32_t rootCount)
{
    Clear();
    size_t count = 0, bytes = 0;
    for (uint32_t i = 0; i < rootCount; ++i)
        TSecTree::WalkSubtree(
            roots[i],
            [&](const TSecNode* n) {
                ++count;
                bytes += n->Rec.Data.Size();
            },
            [&](const TSecNode* n) { bytes += tree.GapSize(n); });
    nodes_.reserve(count);
    // Sized once, before p is taken: a later resize could move the buffer and leave p dangling.
    bytes_.resize(bytes);
    uint8_t* p = bytes_.data();
    for (uint32_t i = 0; i < rootCount; ++i)
        TSecTree::WalkSubtree(
            roots[i],
            [&](const TSecNode* n) {
                const TSecRecord& r = n->Rec;
                // The child count is what lets Build recover the nesting from a flat list, so the
                // entries must stay in pre-order.
                Entry e { r.SecType, r.Size, r.Version, r.Offset, n->ChildCount(), r.Data.Size(), tree.GapSize(n),
                    uint8_t((r.IsContainer ? 1 : 0) | (r.HasData ? 2 : 0)), uint8_t(n->ImageIndex()) };
                if (e.DataLen) std::memcpy(p, r.Data.Memory(), e.DataLen);
                p += e.DataLen;
                nodes_.push_back(e);
            },
            [&](const TSecNode*) {});
    // The gaps follow the data of all nodes, in pre-order of their nodes.
    for (uint32_t i = 0; i < rootCount; ++i)
        TSecTree::WalkSubtree(
            roots[i],
            [&](const TSecNode* n) {
                if (const TKeptBytes* g = tree.Gap(n); g && !g->empty()) {
                    std::memcpy(p, g->data(), g->size());
                    p += g->size();
                }
            },
            [&](const TSecNode*) {});
}

// Rebuilds the nesting from child counts with a stack of nodes still waiting for children. For A
// (2 children), B (1), D (0), C (0): B goes under A, D fills B and B is popped, then C fills A and
// A is popped. The image stays as it is; PutBack clears it once the nodes are in the tree.
TSecNode* TSubtreeImage::Build(TSecTree& tree) const
{
    TTreeSilence silence(tree);
    struct Open {
        TSecNode* node;
        uint32_t left;
    };
    TSecNode* root = tree.NewLoose();
    // The loose root starts with the largest count, so the popping loop stops at it and the stack
    // keeps a parent for the next top node of the run.
    std::vector<Open> stack { { root, uint32_t(-1) } };
    const uint8_t* data = bytes_.data();
    // Gaps start where the data of all nodes ends, so the data lengths are summed before the two
    // read pointers can advance separately.
    size_t dataBytes = 0;
    for (const Entry& e : nodes_) dataBytes += e.DataLen;
    const uint8_t* gap = bytes_.data() + dataBytes;
    try {
        for (const Entry& e : nodes_) {
            TSecNode* n = tree.Add(stack.back().node);
            --stack.back().left;
            TSecRecord& r = n->Rec;
            r.SecType = e.SecType;
            r.Size = e.Size;
            r.Version = e.Version;
            r.Offset = e.Offset;
            r.IsContainer = e.Flags & 1;
            r.HasData = e.Flags & 2;
            if (e.DataLen) r.Data.Assign(data, e.DataLen);
            data += e.DataLen;
            n->SetImageIndex(TSecImage(e.Image));
            if (e.GapLen) {
                tree.SetGap(n, std::vector<uint8_t>(gap, gap + e.GapLen));
                gap += e.GapLen;
            }
            // A leaf is never pushed. Popping is a loop because one last child can complete
            // several ancestors at once.
            if (e.Kids) stack.push_back({ n, e.Kids });
            while (stack.back().left == 0) stack.pop_back();
        }
    } catch (...) {
        // Nodes built so far hang under the loose root and not in the document, so freeing it
        // undoes a partial build.
        tree.FreeLoose(root);
        throw;
    }
    return root;
}

// An estimate for the memory cap. It changes over a step's life: an insertion holds no branch
// until it is undone, a removal holds one until then.
size_t TChange::Bytes() const
{
    size_t b = sizeof(TChange) + VectorBytes(Path) + VectorBytes(NodeBefore) + VectorBytes(ParentBefore)
        + VectorBytes(NodeAfter) + Image.Bytes() + VectorBytes(Gap) + VectorBytes(Stamps);
    if (Rec) b += sizeof(TSecRecord) + Rec->Data.Size();
    return b;
}

size_t TStep::Bytes() const
{
    size_t b = sizeof(TStep) + Name.capacity() + VectorBytes(SelBefore) + VectorBytes(SelAfter);
    for (const TChange& c : Changes) b += c.Bytes();
    return b;
}

// ---------------------------------------------------------------- history

const std::string& THistory::UndoName() const
{
    // The name is returned by reference, so the empty answer needs an object that outlives the
    // call.
    static const std::string none;
    return CanUndo() ? steps_[pos_ - 1]->Name : none;
}

const std::string& THistory::RedoName() const
{
    static const std::string none;
    return CanRedo() ? steps_[pos_]->Name : none;
}

size_t THistory::Bytes() const
{
    size_t b = VectorBytes(Baseline);
    for (const auto& s : steps_) b += s->Bytes();
    return b;
}

// Position and saved position both become 0, so AtSaved holds afterwards. Resetting
// BaselineChecked makes the next document's first command on loaded sizes test them anew.
void THistory::Clear()
{
    steps_.clear();
    steps_.shrink_to_fit();
    pos_ = 0;
    saved_ = 0;
    BaselineChecked = false;
    std::vector<TDerived>().swap(Baseline);
    BaselineSize = 0;
}

// Steps below pos_ are done, those from pos_ on can be redone. A new step cuts off the redo part,
// then the oldest steps are dropped until both limits hold or only the new one is left.
void THistory::Push(std::unique_ptr<TStep> step)
{
    // What could be redone is gone; so is the saved state if it lay there.
    if (saved_ != NotSaved && saved_ > pos_) saved_ = NotSaved;
    steps_.resize(pos_);
    steps_.push_back(std::move(step));
    pos_ = steps_.size();
    size_t total = 0;
    for (const auto& s : steps_) total += s->Bytes();
    // Drops are counted first and erased in one go, which shifts the vector once. With MaxSteps
    // 1000, a 1001st step gives drop 1 and pos_ goes from 1001 to 1000.
    size_t drop = 0;
    while (steps_.size() - drop > 1 && (total > CapBytes || steps_.size() - drop > MaxSteps)) {
        total -= steps_[drop]->Bytes();
        ++drop;
    }
    if (drop) {
        steps_.erase(steps_.begin(), steps_.begin() + std::ptrdiff_t(drop));
        pos_ -= drop;
        // The saved position shifts with the steps: saved at 3 with 2 dropped becomes 1. Saved at
        // 1 with 2 dropped can no longer be reached by undoing, so it becomes NotSaved, which no
        // real position equals.
        saved_ = saved_ != NotSaved && saved_ >= drop ? saved_ - drop : NotSaved;
    }
}

// ---------------------------------------------------------------- applying changes

namespace {

// Exchanges the node's record, icon and gap with those in the change. A swap is its own inverse,
// so undo and redo run the same code and need no direction.
void SwapRecord(TDocument& doc, TChange& c)
{
    TSecTree& tree = doc.Tree;
    TSecNode* n = NodeAt(tree, c.Path);
    if (!n) throw std::logic_error("The undo history does not match the document.");
    std::swap(n->Rec, *c.Rec);
    // The history outlives the file the document was read from (a save reads the new file back and keeps
    // the history): what it keeps is its own.
    c.Rec->Data.MakeOwn();
    uint8_t img = uint8_t(n->ImageIndex());
    n->SetImageIndex(TSecImage(c.RecImage));
    c.RecImage = img;
    std::vector<uint8_t> gap;
    if (const TKeptBytes* g = tree.Gap(n)) gap = g->ToVector();
    tree.SetGap(n, std::move(c.Gap));
    c.Gap = std::move(gap);
    tree.Changed(n);
    doc.View->RecordChanged(n);
}

// Stamps are matched to nodes by their place in the walk alone, so the count is checked before the
// first swap; a mismatch then throws with the document untouched.
void SwapVersions(TDocument& doc, TChange& c)
{
    if (c.Stamps.size() != doc.Tree.Count()) throw std::logic_error("The undo history does not match the document.");
    size_t i = 0;
    doc.Tree.ForEach([&](TSecNode* n) {
        if (i < c.Stamps.size()) std::swap(n->Rec.Version, c.Stamps[i]);
        ++i;
    });
    std::swap(doc.FileVersion, c.FileVersion);
    doc.View->VersionChanged();
}

// Row may equal the child count, which appends. The check comes before Build, so a mismatch throws
// with nothing allocated, and the image is cleared only after the nodes are in the tree.
void PutBack(TSecTree& tree, TChange& c)
{
    TSecNode* parent = ParentAt(tree, c.Path);
    if (c.Row > (parent ? parent->ChildCount() : tree.TopCount()))
        throw std::logic_error("The undo history does not match the document.");
    TSecNode* loose = c.Image.Build(tree);
    tree.PutIn(loose, parent, c.Row);
    c.Image.Clear();
}

void TakeOut(TSecTree& tree, TChange& c)
{
    TSecNode* parent = ParentAt(tree, c.Path);
    // Added in 64 bits: in 32 bits, row 4294967295 plus count 1 would wrap to 0 and pass the
    // check.
    if (uint64_t(c.Row) + c.Count > (parent ? parent->ChildCount() : tree.TopCount()))
        throw std::logic_error("The undo history does not match the document.");
    // The copy must come before the deletion. If it fails for lack of memory, the branch is still
    // in the tree.
    c.Image.Take(tree, tree.Children(parent) + c.Row, c.Count);
    tree.DeleteRange(parent, c.Row, c.Count);
}

// Insert and Remove are mirror images, so they share PutBack and TakeOut with the direction
// reversed. Record and Versions swap and ignore the direction.
void Apply(TDocument& doc, TChange& c, bool forward)
{
    TSecTree& tree = doc.Tree;
    switch (c.Kind) {
    case TChange::Insert:
        if (forward)
            PutBack(tree, c);
        else
            TakeOut(tree, c);
        break;
    case TChange::Remove:
        if (forward)
            TakeOut(tree, c);
        else
            PutBack(tree, c);
        break;
    case TChange::Move:
        if (forward) {
            TSecNode* n = NodeAt(tree, c.NodeBefore);
            if (!n) throw std::logic_error("The undo history does not match the document.");
            tree.Move(n, ParentAt(tree, c.ParentBefore), c.MoveRow);
        } else {
            TSecNode* n = NodeAt(tree, c.NodeAfter);
            if (!n) throw std::logic_error("The undo history does not match the document.");
            TSecNode* parent = ParentAt(tree, c.Path);
            // TSecTree::Move counts rows before the move: a later row of the same list is one further.
            uint32_t row = n->Parent() == parent && c.Row > n->Row() ? c.Row + 1 : c.Row;
            tree.Move(n, parent, row);
        }
        break;
    case TChange::Record:
        SwapRecord(doc, c);
        break;
    case TChange::Versions:
        SwapVersions(doc, c);
        break;
    }
}

// The order of this walk is the only link between entry and node; ApplyBaseline reads the list
// back with the same ForEach.
std::vector<TDerived> TakeDerived(const TSecTree& tree)
{
    std::vector<TDerived> d;
    d.reserve(tree.Count());
    tree.ForEach([&](const TSecNode* n) {
        d.push_back(
            { n->Rec.Size, n->Rec.Offset, n->ChildCount(), uint8_t(n->Rec.IsContainer), uint8_t(n->ImageIndex()) });
    });
    return d;
}

// Whether recalculation would leave sizes, offsets, flags and icons as they are (a file written by a
// careful tool), walking the tree as RecalcSizes does but writing nothing.
bool SizesAgree(const TDocument& doc)
{
    const TSecTree& tree = doc.Tree;
    bool ok = true;
    uint64_t pos = 0;
    std::vector<uint64_t> body; // body sizes of the open nodes so far
    tree.WalkFileOrder(
        [&](const TSecNode* n) {
            const TSecRecord& r = n->Rec;
            pos += HeaderSize;
            // pos has already passed the node's header here, so an offset names the start of the
            // body. It is compared with the capped value because larger positions are stored as
            // MaxStreamPos.
            if (r.Offset != std::min(pos, MaxStreamPos)) ok = false;
            if (r.IsContainer != n->HasChildren()) ok = false;
            if (n->ImageIndex() != (r.HasData ? imgData : n->HasChildren() ? imgContainer : imgEmpty)) ok = false;
            // The place of the gap depends on the node: with data it follows the data and comes
            // before the children, without data it follows the last child and is added on leaving.
            uint64_t own = r.HasData ? uint64_t(r.Data.Size()) + tree.GapSize(n) : 0;
            pos += own;
            body.push_back(own);
        },
        [&](const TSecNode* n) {
            const TSecRecord& r = n->Rec;
            uint64_t size = body.back();
            body.pop_back();
            if (!r.HasData) {
                size += tree.GapSize(n);
                pos += tree.GapSize(n);
            }
            // The sum is kept in 64 bits, so an oversized body cannot wrap round and match a small
            // recorded size by chance.
            if (size != r.Size) ok = false;
            // A parent's body holds each child's header as well as its body: children with bodies
            // of 10 and 4 add 14 plus twice HeaderSize.
            if (!body.empty()) body.back() += HeaderSize + size;
        });
    return ok;
}

// Puts the loaded sizes, offsets, flags and icons back on the nodes. Equal node counts and equal
// child counts in walk order prove the shape is the loaded one, and this is settled before
// anything is written.
void ApplyBaseline(TDocument& doc)
{
    const std::vector<TDerived>& d = doc.History.Baseline;
    // The loaded sizes belong to the loaded shape: on any other they would land on the wrong nodes.
    bool sameShape = doc.Tree.Count() == d.size();
    size_t i = 0;
    if (sameShape)
        doc.Tree.ForEach([&](const TSecNode* n) {
            if (n->ChildCount() != d[i++].Kids) sameShape = false;
        });
    if (!sameShape) throw std::logic_error("The loaded sizes do not fit the document's shape.");
    i = 0;
    {
        // The inner scope ends the tree update before the view is told of the new sizes.
        TTreeUpdate update(doc.Tree);
        doc.Tree.ForEach([&](TSecNode* n) {
            if (i < d.size()) {
                n->Rec.Size = d[i].Size;
                n->Rec.Offset = d[i].Offset;
                n->Rec.IsContainer = d[i].IsContainer;
                n->SetImageIndex(TSecImage(d[i].Image));
                doc.Tree.Changed(n);
            }
            ++i;
        });
    }
    doc.SizesFromFile = true;
    doc.View->SizesChanged(doc.History.BaselineSize);
}

// Needs the tree back in its shape from before the step, since ApplyBaseline throws on another
// one; both callers take the changes back first.
void RestoreDerived(TDocument& doc, const TStep& s)
{
    if (s.BeforeLoaded)
        ApplyBaseline(doc);
    else
        doc.UpdateSizes();
}

// Call it once the tree has the shape the path was taken in. Without a recorded selection, or when
// the path leads nowhere, the selection is cleared.
void SelectPath(TDocument& doc, bool had, const TNodePath& path)
{
    doc.View->Select(had ? NodeAt(doc.Tree, path) : nullptr);
}

} // namespace

// ---------------------------------------------------------------- commands

TCommand::TCommand(TApp& app, std::string name)
    : TCommand(app.Doc, std::move(name))
{
}

TCommand::TCommand(TDocument& doc, std::string name)
    : doc_(doc)
    , step_(std::make_unique<TStep>())
{
    // Checked first, while name still holds its text for the message; it is moved into the step
    // below.
    if (doc.History.CommandOpen)
        throw std::logic_error("The command \"" + name + "\" was started while another one is being made.");
    step_->Name = std::move(name);
    if (TSecNode* sel = doc.Tree.Selected()) {
        step_->HadSelBefore = true;
        step_->SelBefore = PathOf(sel);
    }
    THistory& h = doc.History;
    // The test walks the whole tree, so its result is kept for the document. It has to run before
    // the first change, while the loaded sizes are still in the records. If they agree, Baseline
    // stays empty and undo can simply recalculate.
    if (doc.SizesFromFile && !h.BaselineChecked) {
        h.BaselineChecked = true;
        if (!SizesAgree(doc)) {
            h.Baseline = TakeDerived(doc.Tree);
            h.BaselineSize = doc.LoadedSize;
        }
    }
    step_->BeforeLoaded = doc.SizesFromFile && !h.Baseline.empty();
    // Last, so that a constructor that throws leaves no command open.
    doc.History.CommandOpen = open_ = true;
}

// Closes the command even when the rollback fails, so later commands can start. Errors are
// swallowed because an exception leaving a destructor would end the program.
TCommand::~TCommand()
{
    Close();
    if (done_) return;
    try {
        Rollback();
    } catch (...) {
        // Taking back a half-made change failed too; the document stays as it is.
    }
}

void TCommand::Close()
{
    if (open_) doc_.History.CommandOpen = false;
    open_ = false;
}

// Clearing the list makes a second call harmless: when Commit rolls back and rethrows, the
// destructor comes here again and finds only the selection to restore. Sizes are not recalculated
// here; Commit sees to that itself.
void TCommand::Rollback()
{
    for (auto it = step_->Changes.rbegin(); it != step_->Changes.rend(); ++it) Apply(doc_, *it, false);
    step_->Changes.clear();
    SelectPath(doc_, step_->HadSelBefore, step_->SelBefore);
}

// Call it after the nodes are in and before another change shifts their rows. Only the place is
// recorded; the branch is copied if the step is undone.
void TCommand::Inserted(TSecNode* parent, uint32_t row, uint32_t count)
{
    if (count == 0) return;
    TChange c;
    c.Kind = TChange::Insert;
    c.Path = PathOf(parent);
    c.Row = row;
    c.Count = count;
    step_->Changes.push_back(std::move(c));
}

void TCommand::Remove(TSecNode* parent, uint32_t row, uint32_t count)
{
    if (count == 0) return;
    TChange c;
    c.Kind = TChange::Remove;
    c.Path = PathOf(parent);
    c.Row = row;
    c.Count = count;
    // Recorded before the nodes go: if the list cannot grow, nothing has been deleted yet. If
    // TakeOut then throws, the entry is removed, or a rollback would try to put back nodes that
    // never left.
    step_->Changes.push_back(std::move(c));
    try {
        TakeOut(doc_.Tree, step_->Changes.back());
    } catch (...) {
        step_->Changes.pop_back();
        throw;
    }
}

void TCommand::Move(TSecNode* node, TSecNode* newParent, uint32_t row)
{
    TSecNode* oldParent = node->Parent();
    const uint32_t oldRow = node->Row();
    TChange c;
    c.Kind = TChange::Move;
    // These paths must be taken before the move and those in NodeAfter and Path after it, because
    // moving a node can shift the rows of others, even of the two parents.
    c.NodeBefore = PathOf(node);
    c.ParentBefore = PathOf(newParent);
    c.MoveRow = row;
    doc_.Tree.Move(node, newParent, row);
    // A node at row 2 put before row 2 or row 3 of its own list stays where it is, and such a move
    // must not become an undo step.
    if (node->Parent() == oldParent && node->Row() == oldRow) return; // nothing moved
    c.NodeAfter = PathOf(node);
    c.Path = PathOf(oldParent);
    c.Row = oldRow;
    step_->Changes.push_back(std::move(c));
}

// Saves the old state and leaves the change to the caller. Calling it twice for one node works:
// for a type going 1, 2, 3 the entries hold 1 and 2, and undoing from the back restores 2, then 1.
void TCommand::ChangeRecord(TSecNode* node)
{
    TChange c;
    c.Kind = TChange::Record;
    c.Path = PathOf(node);
    c.Rec = std::make_unique<TSecRecord>();
    const TSecRecord& r = node->Rec;
    c.Rec->SecType = r.SecType;
    c.Rec->Size = r.Size;
    c.Rec->Version = r.Version;
    c.Rec->Offset = r.Offset;
    c.Rec->IsContainer = r.IsContainer;
    c.Rec->HasData = r.HasData;
    if (!r.Data.Empty()) c.Rec->Data.Assign(r.Data.Memory(), r.Data.Size());
    c.RecImage = uint8_t(node->ImageIndex());
    if (const TKeptBytes* g = doc_.Tree.Gap(node)) c.Gap = g->ToVector();
    step_->Changes.push_back(std::move(c));
}

// Covers the stamps of the tree as it is now, so a later SwapVersions needs the same node count;
// changes recorded after this one are taken back before it.
void TCommand::ChangeVersions()
{
    TChange c;
    c.Kind = TChange::Versions;
    c.Stamps.reserve(doc_.Tree.Count());
    doc_.Tree.ForEach([&](const TSecNode* n) { c.Stamps.push_back(n->Rec.Version); });
    c.FileVersion = doc_.FileVersion;
    step_->Changes.push_back(std::move(c));
}

// Finishes the command: sizes first, then the selection, then the step goes to the history. If
// recalculation throws, the changes, sizes and modified flag go back to their former state and no
// step is recorded.
void TCommand::Commit(bool recalc)
{
    for (const TChange& c : step_->Changes)
        if (c.Kind == TChange::Insert || c.Kind == TChange::Remove || c.Kind == TChange::Move) recalc = true;
    step_->Recalc = recalc;
    if (recalc) {
        const bool wasModified = doc_.Modified;
        try {
            doc_.RecalcSizes();
        } catch (...) {
            Rollback();
            // Must follow Rollback: the loaded sizes fit only the shape from before the command.
            RestoreDerived(doc_, *step_);
            doc_.SetModified(wasModified);
            throw;
        }
    } else {
        doc_.MarkModified();
        // Without a recalculation nothing else tells the view of records changed in place (a value
        // written into a body): it is told of each, as an undo of them tells it.
        for (const TChange& c : step_->Changes)
            if (c.Kind == TChange::Record)
                if (TSecNode* n = NodeAt(doc_.Tree, c.Path)) doc_.View->RecordChanged(n);
    }
    if (TSecNode* sel = doc_.Tree.Selected()) {
        step_->HadSelAfter = true;
        step_->SelAfter = PathOf(sel);
    }
    // Set before the step is moved away, so the destructor does not roll back through an empty
    // step_. Closing before StepDone also means a command started in response to it is not
    // refused.
    done_ = true;
    Close();
    doc_.History.Push(std::move(step_));
    doc_.View->StepDone();
}

// Compares the document with what ChangeRecord and ChangeVersions saved. Size, offset and icon are
// left out, so setting a type from 5 to 5 counts as no change even where the recorded size is
// wrong.
bool TCommand::ChangesSomething() const
{
    for (const TChange& c : step_->Changes) {
        switch (c.Kind) {
        case TChange::Record: {
            const TSecNode* n = NodeAt(doc_.Tree, c.Path);
            if (!n) return true;
            const TSecRecord& now = n->Rec;
            const TSecRecord& was = *c.Rec;
            const TKeptBytes* gap = doc_.Tree.Gap(n);
            // The size test before memcmp keeps it from being called for empty data, where the
            // pointer may be null. A node without a gap is treated like one with an empty gap.
            if (now.SecType != was.SecType || now.Version != was.Version || now.IsContainer != was.IsContainer
                || now.HasData != was.HasData || now.Data.Size() != was.Data.Size()
                || (now.Data.Size() && std::memcmp(now.Data.Memory(), was.Data.Memory(), now.Data.Size()) != 0)
                || (gap ? gap->ToVector() : std::vector<uint8_t>()) != c.Gap)
                return true;
            break;
        }
        case TChange::Versions: {
            if (doc_.FileVersion != c.FileVersion) return true;
            size_t i = 0;
            bool differs = false;
            doc_.Tree.ForEach([&](const TSecNode* n) {
                if (i >= c.Stamps.size() || n->Rec.Version != c.Stamps[i]) differs = true;
                ++i;
            });
            // The walk may also end early: fewer nodes than saved stamps counts as a difference.
            if (differs || i != c.Stamps.size()) return true;
            break;
        }
        default:
            return true; // insertions, removals and moves (a move that moved nothing is not recorded)
        }
    }
    return false;
}

// Ask for this after the changes are made, since the comparison reads the current records.
bool TCommand::CommitIfChanged(bool recalc)
{
    if (ChangesSomething()) {
        Commit(recalc);
        return true;
    }
    // Nothing to take back either: the records are as they were.
    done_ = true;
    Close();
    doc_.View->Status(step_->Name + ": nothing to change.");
    return false;
}

// ---------------------------------------------------------------- undo and redo

void Undo(TDocument& doc)
{
    THistory& h = doc.History;
    if (!h.CanUndo()) return;
    TStep& s = *h.steps_[h.pos_ - 1];
    // Last change first: each path describes the tree as it stood when that change was made, so
    // the later ones must be gone before it can be followed.
    for (auto it = s.Changes.rbegin(); it != s.Changes.rend(); ++it) Apply(doc, *it, false);
    // Skipped for a step that did not recalculate, as its commit left the sizes alone.
    if (s.Recalc) RestoreDerived(doc, s);
    --h.pos_;
    SelectPath(doc, s.HadSelBefore, s.SelBefore);
    // Worked out after pos_ has moved: saved at 2 and undoing from 3 gives 2, so the document
    // counts as unmodified again.
    doc.SetModified(!h.AtSaved());
    doc.View->StepDone();
}

void Redo(TDocument& doc)
{
    THistory& h = doc.History;
    if (!h.CanRedo()) return;
    TStep& s = *h.steps_[h.pos_];
    for (TChange& c : s.Changes) Apply(doc, c, true);
    // Loaded sizes are not used here, unlike in Undo: a step with Recalc left calculated sizes
    // behind when it was committed.
    if (s.Recalc) doc.UpdateSizes();
    // Moved only after the changes and sizes succeeded, so an exception from them leaves the
    // position where it was.
    ++h.pos_;
    SelectPath(doc, s.HadSelAfter, s.SelAfter);
    doc.SetModified(!h.AtSaved());
    doc.View->StepDone();
}

void Undo(TApp& app)
{
    Undo(app.Doc);
}

void Redo(TApp& app)
{
    Redo(app.Doc);
}

} // namespace strandel
