// Undo and redo. Every change to the document goes through a TCommand, which makes the change and records
// how to take it back; a finished command is one step of the history.
//
// A step stores what it changed and no more: a deleted branch as a copy of its records and bytes, a changed
// record as its old fields, a move as two places. Nodes are named by their paths (the row at each level),
// so a step stays good when the tree is rebuilt with the same shape (a save that reloads the file).
// Sizes and offsets follow from the tree: undoing a step recalculates them, except back to a file whose
// recorded sizes disagree with its contents, whose loaded sizes and offsets are kept once for that.
#pragma once

#include "SecTree.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace strandel {

class TApp;
class TDocument;

// Rows from the top level down to a node.
using TNodePath = std::vector<uint32_t>;
TNodePath PathOf(const TSecNode* node);
// The node at a path; none when the path does not lead to one.
TSecNode* NodeAt(const TSecTree& tree, const TNodePath& path);

// A copy of a run of sibling subtrees: every record field, the data bytes and the kept gaps, in pre-order.
class TSubtreeImage {
public:
    void Take(const TSecTree& tree, TSecNode* const* roots, uint32_t count);
    // Builds the copy as the children of a loose node (see TSecTree::NewLoose, TSecTree::PutIn).
    TSecNode* Build(TSecTree& tree) const;
    bool Empty() const { return nodes_.empty(); }
    void Clear();
    size_t Bytes() const { return nodes_.capacity() * sizeof(Entry) + bytes_.capacity(); }

private:
    struct Entry {
        uint32_t SecType, Size, Version, Offset;
        uint32_t Kids, DataLen, GapLen;
        uint8_t Flags; // 1 IsContainer, 2 HasData
        uint8_t Image;
    };
    std::vector<Entry> nodes_;
    std::vector<uint8_t> bytes_;
};

// One recorded change; applying it forward redoes it, backward undoes it.
struct TChange {
    enum TKind : uint8_t { Insert, Remove, Move, Record, Versions };
    TKind Kind = Insert;
    // Insert, Remove: the nodes' parent (empty: the top level), first row and count, the same before and
    // after the change. Record: the node.
    TNodePath Path;
    uint32_t Row = 0;
    uint32_t Count = 1;
    // Move, as paths before it: the node, the new parent, and the row given to TSecTree::Move; as paths
    // after it: the node, its old parent, and its old row (in Row).
    TNodePath NodeBefore, ParentBefore, NodeAfter;
    uint32_t MoveRow = 0;
    // Insert, Remove: the branch while it is out of the tree.
    TSubtreeImage Image;
    // Record: the other record (swapped in and out), its icon and its gap.
    std::unique_ptr<TSecRecord> Rec;
    uint8_t RecImage = 0;
    std::vector<uint8_t> Gap;
    // Versions: the other stamps of every section in pre-order, and the other document version.
    std::vector<uint32_t> Stamps;
    uint32_t FileVersion = 0;

    size_t Bytes() const;
};

struct TStep {
    std::string Name;
    std::vector<TChange> Changes;
    bool HadSelBefore = false, HadSelAfter = false;
    TNodePath SelBefore, SelAfter;
    bool Recalc = false;
    // Before the step the document had the sizes it was loaded with, which recalculation would not give.
    bool BeforeLoaded = false;
    size_t Bytes() const;
};

// Sizes, offsets and flags that recalculation sets, per node in pre-order, with the node's child count
// (the shape they belong to).
struct TDerived {
    uint32_t Size, Offset, Kids;
    uint8_t IsContainer, Image;
};

class THistory {
public:
    // Memory the steps may hold together; the oldest go first past it (the newest always stays).
    static constexpr size_t CapBytes = size_t(512) << 20;
    static constexpr size_t MaxSteps = 1000;

    bool CanUndo() const { return pos_ > 0; }
    bool CanRedo() const { return pos_ < steps_.size(); }
    const std::string& UndoName() const;
    const std::string& RedoName() const;
    size_t Count() const { return steps_.size(); }
    size_t Position() const { return pos_; }
    size_t Bytes() const;

    // Forgets everything (a document was opened or closed).
    void Clear();
    // The document now equals the file on disk.
    void MarkSaved() { saved_ = pos_; }
    bool AtSaved() const { return saved_ == pos_; }

    // The loaded sizes, once per document, when they are not what recalculation gives.
    bool BaselineChecked = false;
    // A command is being made: no second one may start until it is committed or dropped (its changes are
    // recorded by paths that a second command's changes would shift).
    bool CommandOpen = false;
    std::vector<TDerived> Baseline;
    uint64_t BaselineSize = 0; // the stream size that went with them

private:
    friend class TCommand;
    friend void Undo(TDocument& doc);
    friend void Redo(TDocument& doc);
    void Push(std::unique_ptr<TStep> step);
    std::vector<std::unique_ptr<TStep>> steps_;
    size_t pos_ = 0;
    static constexpr size_t NotSaved = size_t(-1);
    size_t saved_ = 0;
};

// A change in the making. Make the change through it (or tell it what was done); Commit records the step.
// A command that leaves without Commit (an error) takes back what it did.
class TCommand {
public:
    // Throws std::logic_error when another command is open.
    TCommand(TDocument& doc, std::string name);
    // A command on the application's open document.
    TCommand(TApp& app, std::string name);
    ~TCommand();
    TCommand(const TCommand&) = delete;
    TCommand& operator=(const TCommand&) = delete;

    // A node, with its subtree, has just been put into the tree.
    void Inserted(TSecNode* node) { Inserted(node->Parent(), node->Row(), 1); }
    // count nodes from row of parent on have just been put into the tree.
    void Inserted(TSecNode* parent, uint32_t row, uint32_t count);
    // Deletes a node with its subtree.
    void Remove(TSecNode* node) { Remove(node->Parent(), node->Row(), 1); }
    // Deletes count nodes from row of parent on.
    void Remove(TSecNode* parent, uint32_t row, uint32_t count);
    // Moves a node with its subtree before row of newParent, row counted before the move (TSecTree::Move).
    void Move(TSecNode* node, TSecNode* newParent, uint32_t row);
    // Call before changing a node's record (type, version, data) or its gap.
    void ChangeRecord(TSecNode* node);
    // Call before restamping every section and the document version.
    void ChangeVersions();
    // Records the step; with recalc, sizes and offsets are recalculated first (RecalcSizes). A step that
    // put in, took out or moved sections is always recalculated: sizes of the old shape fit no other.
    void Commit(bool recalc);
    // Whether the change so far alters the document: a section put in, taken out or moved, a record whose
    // type, stamp, flags, data or kept bytes differ from before, a restamp that changes a stamp.
    bool ChangesSomething() const;
    // Commit for a command that may find nothing to do: when it changed nothing, no step is recorded and
    // sizes, flags and title stay as they are (a file whose sizes disagree keeps them); the status bar
    // says "NAME: nothing to change.". Returns whether a step was recorded.
    bool CommitIfChanged(bool recalc);

private:
    TDocument& doc_;
    std::unique_ptr<TStep> step_;
    bool done_ = false;
    bool open_ = false;
    void Rollback();
    // Lets the next command start.
    void Close();
};

void Undo(TDocument& doc);
void Redo(TDocument& doc);
// The same on the application's open document.
void Undo(TApp& app);
void Redo(TApp& app);

} // namespace strandel
