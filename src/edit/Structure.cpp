// Structural edits: add, copy, change type, clear, delete, and moves by drag and drop.
#include "Edit.h"

#include <vector>

namespace strandel {

bool CanAddSection(const TSecNode* node)
{
    return node && !node->Rec.HasData;
}

bool CanClearSection(const TApp& app, const TSecNode* node)
{
    return node && (node->Rec.HasData || node->HasChildren() || app.Doc.Tree.GapSize(node) > 0);
}

void AddSection(TApp& app, TSecNode* node)
{
    if (!CanAddSection(node)) return; // data sections get no children
    uint32_t type = 3;
    if (!app.Ui.ChooseSecType("New Section", type)) return;
    TCommand cmd(app, "Add Section");
    TSecNode* n = app.Doc.Tree.Add(node);
    n->Rec.SecType = type;
    n->Rec.Version = app.Doc.FileVersion;
    cmd.Inserted(n);
    app.Doc.Tree.Expand(node, true, false);
    app.SelectSection(n);
    cmd.Commit(true);
    app.Doc.Tree.MakeVisible(n);
}

TSecNode* CloneSection(TApp& app, const TSecNode* source, TSecNode* parent)
{
    return CloneSection(app, app.Doc.Tree, source, parent, parent ? parent->ChildCount() : app.Doc.Tree.TopCount());
}

TSecNode* CloneSection(TApp& app, const TSecTree& from, const TSecNode* source, TSecNode* parent, uint32_t row,
    uint32_t version)
{
    TSecTree& tree = app.Doc.Tree;
    // A copy views the bytes its source views (a body is copied only when it is changed): the files they
    // lie in are kept for as long as this tree has sections.
    if (&from != &tree)
        for (const auto& bytes : from.Kept()) tree.Keep(bytes);
    TSecNode* loose = tree.NewLoose();
    try {
        TTreeSilence silence(tree);
        // Walks the source in file order, keeping the copy of each open node's parent on a stack.
        std::vector<TSecNode*> open { loose };
        TSecTree::WalkSubtree(
            source,
            [&](const TSecNode* s) {
                TSecNode* c = tree.Add(open.back());
                const TSecRecord& rec = s->Rec;
                TSecRecord& to = c->Rec;
                to.SecType = rec.SecType;
                to.Size = rec.Size;
                to.Version = version ? version : rec.Version;
                if (rec.HasData) {
                    to.Data.Share(rec.Data);
                    to.HasData = true;
                } else {
                    to.IsContainer = rec.IsContainer || s->HasChildren();
                }
                c->SetImageIndex(s->ImageIndex());
                if (const TKeptBytes* g = from.Gap(s)) tree.SetGap(c, g->Share());
                open.push_back(c);
            },
            [&](const TSecNode*) { open.pop_back(); });
    } catch (...) {
        tree.FreeLoose(loose);
        throw;
    }
    tree.PutIn(loose, parent, row);
    return tree.Children(parent)[row];
}

void CopySection(TApp& app, TSecNode* node)
{
    if (!node) return;
    TCommand cmd(app, "Copy Section");
    TBusy busy(app.Ui);
    TSecNode* copy = CloneSection(app, node, node->Parent());
    cmd.Inserted(copy);
    // The copy opens with everything below it; a big one (a whole dictionary) opens one level, as
    // expanding hundreds of thousands of rows would cost the view more memory than the copy itself.
    app.Doc.Tree.Expand(copy, true, !MoreBelow(copy, 4096));
    app.SelectSection(copy);
    cmd.Commit(true);
    app.Doc.Tree.MakeVisible(copy);
}

void ChangeSection(TApp& app, TSecNode* node)
{
    if (!node) return;
    uint32_t type = node->Rec.SecType;
    if (!app.Ui.ChooseSecType("Change Section", type)) return;
    TCommand cmd(app, "Change Section");
    cmd.ChangeRecord(node);
    node->Rec.SecType = type;
    app.Doc.Tree.Changed(node);
    app.ShowSection(node);
    cmd.CommitIfChanged(false);
}

void ClearSection(TApp& app, TSecNode* node)
{
    // Where CanClearSection sees nothing to remove, the step below finds no change and says so.
    if (!node) return;
    TCommand cmd(app, "Clear Section");
    // The body goes: data, children, and the bytes kept after the children.
    if (node->Rec.HasData || app.Doc.Tree.GapSize(node)) {
        cmd.ChangeRecord(node);
        node->Rec.FreeData();
        app.Doc.Tree.SetGap(node, {});
    }
    cmd.Remove(node, 0, node->ChildCount());
    cmd.CommitIfChanged(true);
}

void DeleteSection(TApp& app, TSecNode* node)
{
    if (!node) return;
    TSecTree& tree = app.Doc.Tree;
    TSecNode* parent = node->Parent();
    const uint32_t row = node->Row();
    TCommand cmd(app, "Delete Section");
    cmd.Remove(node);
    // The selection goes to the section that took its place, else the one before it, else the parent.
    const uint32_t left = parent ? parent->ChildCount() : tree.TopCount();
    TSecNode* next = row < left ? tree.Children(parent)[row] : row > 0 ? tree.Children(parent)[row - 1] : parent;
    app.SelectSection(next);
    cmd.Commit(true);
}

bool InSubtree(const TSecNode* node, const TSecNode* root)
{
    for (const TSecNode* n = node; n; n = n->Parent())
        if (n == root) return true;
    return false;
}

bool treeDragOver(const TApp&, TDropArea area, const TSecNode* target)
{
    return !(area == TDropArea::OnNode && target && target->Rec.HasData);
}

void treeDragDrop(TApp& app, TDropArea area, TSecNode* target)
{
    TSecNode* node = app.Doc.Tree.Selected();
    if (!node || area == TDropArea::Elsewhere || !treeDragOver(app, area, target)) return;
    if (area != TDropArea::AfterAll && !target) return;
    TSecNode* parent = nullptr;
    uint32_t row = app.Doc.Tree.TopCount();
    if (area == TDropArea::OnNode) {
        parent = target;
        row = target->ChildCount();
    } else if (area == TDropArea::BeforeNode) {
        parent = target->Parent();
        row = target->Row();
    }
    TCommand cmd(app, "Move Section");
    // Into its own subtree it cannot go; onto itself, or before the node that follows it, it stays.
    if (!(area != TDropArea::AfterAll && InSubtree(target, node))) {
        cmd.Move(node, parent, row);
        if (parent) app.Doc.Tree.Expand(parent, true, false);
    }
    cmd.Commit(true);
    app.Doc.Tree.MakeVisible(node);
}

void AddSection1Click(TApp& app)
{
    AddSection(app, app.Doc.Tree.Selected());
}
void CopySection1Click(TApp& app)
{
    CopySection(app, app.Doc.Tree.Selected());
}
void ChangeSection1Click(TApp& app)
{
    ChangeSection(app, app.Doc.Tree.Selected());
}
void ClearSection1Click(TApp& app)
{
    ClearSection(app, app.Doc.Tree.Selected());
}
void DeleteSection1Click(TApp& app)
{
    DeleteSection(app, app.Doc.Tree.Selected());
}

void Undo1Click(TApp& app) { Undo(app); }
void Redo1Click(TApp& app) { Redo(app); }

} // namespace strandel
