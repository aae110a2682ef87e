/*
 * Copies sections of chosen types from the Extensions of one tree into those of the open document,
 * and offers the same as a dialog command. TransplantSections works in two passes: the first pairs
 * owners through TMatcher, which asks a TModelView of either tree for names when counts differ,
 * and gathers TCarry entries; the second edits the destination under one TCommand. The first pass
 * has to end before the second begins, because matches, remembered answers and reported indexes
 * describe the destination as it was. TransplantFromFile loads the source into a second TApp and
 * turns the report into text.
 */
#include "Transplant.h"

#include "Catalogue.h"
#include "Edit.h"
#include "GeometryLayout.h"
#include "History.h"
#include "RepairSupport.h"
#include "RuleSupport.h"

#include <algorithm>
#include <map>
#include <unordered_map>

namespace strandel {

using rules::ChildOfType;
using rules::ChildrenOfType;
using rules::Num;
using rules::StructOf;

namespace {

// The children of a parent (none: the top level) of one type, in order.
std::vector<const TSecNode*> OfType(const TSecTree& tree, const TSecNode* parent, uint32_t type)
{
    // The tree is consulted only for a null parent; otherwise the parent alone decides the result.
    // Positions in this list count sections of the one type, not rows among the children.
    std::vector<const TSecNode*> out;
    const uint32_t n = parent ? parent->ChildCount() : tree.TopCount();
    for (uint32_t i = 0; i < n; ++i) {
        const TSecNode* c = parent ? parent->Child(i) : tree.Top(i);
        if (c->Rec.SecType == type) out.push_back(c);
    }
    return out;
}

// The position of n in the list, or the list's size when it is absent. Find indexes with the
// result unchecked, which holds because n comes from the same parent and type as the list.
size_t Ordinal(const std::vector<const TSecNode*>& list, const TSecNode* n)
{
    return size_t(std::find(list.begin(), list.end(), n) - list.begin());
}

// What one model shows of its clump's frames, geometries and atomics, to match them by name.
class TModelView {
public:
    explicit TModelView(const TSecTree& tree)
        : tree_(tree)
    {
    }

    // The name of frame k of a frame list (its Frame PLG); empty when it has none.
    std::string FrameName(const TSecNode* frameList, size_t k) const
    {
        const auto exts = OfType(tree_, frameList, rwExtension);
        // The frame index may come straight from an atomic's Struct, so one past the last
        // Extension gives an empty name instead of a read out of range.
        if (k >= exts.size()) return {};
        const TSecNode* name = ChildOfType(exts[k], rwFrameName);
        return name && name->Rec.HasData ? rules::NameIn(name->Rec.Data.Memory(), name->Rec.Data.Size())
                                         : std::string();
    }
    // The frame an atomic hangs from, by its Struct.
    std::string AtomicName(const TSecNode* atomic) const
    {
        const TSecNode* s = StructOf(atomic);
        // The Struct begins with two 32-bit indexes, the frame at byte 0 and the geometry at byte
        // 4, hence the eight bytes asked for.
        if (!s || s->Rec.Data.Size() < 8 || !atomic->Parent()) return {};
        return FrameName(ChildOfType(atomic->Parent(), rwFrameList), U32LE(s->Rec.Data.Memory()));
    }
    // A geometry of a clump's geometry list is named by the frame of the first atomic that draws it.
    std::string GeometryName(const TSecNode* clump, size_t k) const
    {
        for (const TSecNode* a : OfType(tree_, clump, rwAtomic)) {
            const TSecNode* s = StructOf(a);
            // The search ends at the first atomic that draws geometry k, even when its frame has
            // no name; the geometry then counts as nameless, and ByName finds nothing for it.
            if (s && s->Rec.Data.Size() >= 8 && U32LE(s->Rec.Data.Memory() + 4) == k) return AtomicName(a);
        }
        return {};
    }
    const TSecTree& Tree() const { return tree_; }

private:
    const TSecTree& tree_;
};

// The one entry of a list whose name is name; none when no entry or several have it.
template <class NameOf>
const TSecNode* ByName(const std::vector<const TSecNode*>& list, const std::string& name, NameOf nameOf)
{
    // Nameless entries would all equal one another, so an empty name matches nothing.
    if (name.empty()) return nullptr;
    const TSecNode* found = nullptr;
    for (size_t i = 0; i < list.size(); ++i)
        if (nameOf(i) == name) {
            // A second hit makes the name ambiguous. Among "door", "wheel", "wheel", the name
            // "door" gives its entry and "wheel" gives none, so data is not put on an arbitrary
            // one of the two.
            if (found) return nullptr;
            found = list[i];
        }
    return found;
}

// Pairs source nodes with destination nodes from the top of the tree down: Match remembers
// answers, Find works them out and calls Match for the parent. Both trees are held by reference
// and read as they stand, so finish matching before editing the destination.
class TMatcher {
public:
    TMatcher(const TApp& app, const TSecTree& from)
        : app_(app)
        , src_(from)
        , dst_(app.Doc.Tree)
    {
    }

    // The destination's node in the place of a source node; none, with the reason, when it has none.
    const TSecNode* Match(const TSecNode* n, std::string& why)
    {
        // Failures are remembered with their reason too, so each section below an unmatched owner
        // reports the same cause without a new search.
        if (const auto it = memo_.find(n); it != memo_.end()) {
            why = it->second.second;
            return it->second.first;
        }
        const TSecNode* m = Find(n, why);
        memo_[n] = { m, why };
        return m;
    }

private:
    const TApp& app_;
    TModelView src_, dst_;
    std::unordered_map<const TSecNode*, std::pair<const TSecNode*, std::string>> memo_;

    std::string Name(uint32_t type) const { return app_.SecTypeName(type); }

    const TSecNode* Find(const TSecNode* n, std::string& why)
    {
        const uint32_t type = n->Rec.SecType;
        const TSecNode* parent = n->Parent();
        const TSecNode* to = nullptr;
        if (parent) {
            // A node can only be matched inside its parent's match, so the recursion climbs to the
            // top level first. If an ancestor fails, its reason is passed down unchanged.
            to = Match(parent, why);
            if (!to) return nullptr;
        }
        const auto mine = OfType(src_.Tree(), parent, type);
        const auto theirs = OfType(dst_.Tree(), to, type);
        const size_t k = Ordinal(mine, n);
        // Equal counts pair by position and names are not compared. Here k is below mine.size(),
        // so it is a valid index into theirs as well.
        if (mine.size() == theirs.size()) return theirs[k];
        // Counts differ: frames, atomics and geometries by name, everything else not at all.
        const TSecNode* found = nullptr;
        std::string what;
        // In a frame list the k-th Extension stands for frame k, so matching the Extension matches
        // the frame.
        if (type == rwExtension && parent && parent->Rec.SecType == rwFrameList) {
            what = "frame " + Num(uint64_t(k)) + " \"" + src_.FrameName(parent, k) + "\"";
            found = ByName(theirs, src_.FrameName(parent, k), [&](size_t i) { return dst_.FrameName(to, i); });
        } else if (type == rwAtomic && parent && parent->Rec.SecType == rwClump) {
            what = "the atomic of frame \"" + src_.AtomicName(n) + "\"";
            found = ByName(theirs, src_.AtomicName(n), [&](size_t i) { return dst_.AtomicName(theirs[i]); });
        } else if (type == rwGeometry && parent && parent->Rec.SecType == rwGeometryList && parent->Parent()
            && to->Parent()) {
            // Geometries carry no name of their own here, so the lookup goes up to each clump and
            // through its atomics. With 3 geometries against 2, one drawn by the atomic of frame
            // "wheel" pairs with the destination geometry whose first atomic hangs from "wheel",
            // whatever its index.
            const std::string name = src_.GeometryName(parent->Parent(), k);
            what = "the geometry of frame \"" + name + "\"";
            found = ByName(theirs, name, [&](size_t i) { return dst_.GeometryName(to->Parent(), i); });
        } else {
            // Materials, for example, end here: if a list holds 4 and its counterpart 3, none of
            // the 4 is matched, since nothing tells which one is gone.
            why = "the " + Name(parent ? parent->Rec.SecType : 0) + " holds " + Num(uint64_t(mine.size())) + " "
                + Name(type) + " sections here and " + Num(uint64_t(theirs.size())) + " in the destination";
            if (!parent)
                why = "the file holds " + Num(uint64_t(mine.size())) + " " + Name(type)
                    + " sections at its top and the destination " + Num(uint64_t(theirs.size()));
            return nullptr;
        }
        if (!found)
            why = "the destination has no one " + what + " (the counts differ: " + Num(uint64_t(mine.size())) + " and "
                + Num(uint64_t(theirs.size())) + ")";
        return found;
    }
};

// Data that holds a value per vertex of the geometry whose Extension holds it.
bool PerVertex(uint32_t type)
{
    return type == rwNightColors || type == rwSkin;
}

// Gives -1 when the Struct is missing or its layout cannot be read, a value that differs from any
// real count.
int64_t VertexCount(const TSecNode* geometry)
{
    const TSecNode* s = StructOf(geometry);
    if (!s) return -1;
    const auto g = GeometryLayoutOf(s->Rec.Data.Memory(), s->Rec.Data.Size(), s->Rec.Version);
    return g ? g->Verts : -1;
}

// Whether two branches hold the same sections and bytes (the copy's stamps as given).
bool SameBranch(const TSecNode* a, const TSecNode* b, uint32_t version)
{
    // With a version given, b must bear that stamp whatever a has, because a copy would be stamped
    // so; with 0, b must bear a's own.
    if (a->Rec.SecType != b->Rec.SecType || a->Rec.HasData != b->Rec.HasData || a->ChildCount() != b->ChildCount()
        || b->Rec.Version != (version ? version : a->Rec.Version))
        return false;
    // Sizes are compared first because std::equal reads as many bytes from b as a holds.
    if (a->Rec.HasData
        && (a->Rec.Data.Size() != b->Rec.Data.Size()
            || !std::equal(a->Rec.Data.Memory(), a->Rec.Data.Memory() + a->Rec.Data.Size(), b->Rec.Data.Memory())))
        return false;
    for (uint32_t i = 0; i < a->ChildCount(); ++i)
        if (!SameBranch(a->Child(i), b->Child(i), version)) return false;
    return true;
}

// One planned copy, collected in the first pass and carried out in the second. The pointers are
// borrowed from the two trees.
struct TCarry {
    const TSecNode* Source;
    const TSecNode* Owner; // the destination's section whose Extension gets the copy
    const TSecNode* Ext; // its Extension; none: one is made
};

} // namespace

std::vector<uint32_t> TransplantableTypes(const TSecTree& source)
{
    std::vector<uint32_t> out;
    source.ForEach([&](const TSecNode* n) {
        // Only direct children of an Extension count, each type once. This includes the frame
        // names that TMatcher itself relies on.
        if (n->Parent() && n->Parent()->Rec.SecType == rwExtension
            && std::find(out.begin(), out.end(), n->Rec.SecType) == out.end())
            out.push_back(n->Rec.SecType);
    });
    std::sort(out.begin(), out.end());
    return out;
}

TTransplantReport TransplantSections(TApp& app, const TSecTree& source, const std::vector<uint32_t>& types)
{
    TTransplantReport report;
    TMatcher matcher(app, source);
    std::unordered_map<const TSecNode*, size_t> srcIndex, dstIndex;
    {
        // Both trees are numbered once, in walking order, before any edit. place looks a node up
        // with at(), which throws for a node added later, so it may be given only nodes that
        // existed at this point.
        size_t i = 0;
        source.ForEach([&](const TSecNode* n) { srcIndex.emplace(n, i++); });
        i = 0;
        app.Doc.Tree.ForEach([&](const TSecNode* n) { dstIndex.emplace(n, i++); });
    }
    auto place = [&](const TSecNode* n, const std::unordered_map<const TSecNode*, size_t>& index) {
        return SecPath(app, n) + " (index " + std::to_string(index.at(n)) + ")";
    };

    // What goes where, worked out before anything changes.
    std::vector<TCarry> carries;
    repair::ForEachOutermostOfTypes(source, types, [&](const TSecNode* n) {
        const TSecNode* ext = n->Parent();
        // Returning through leave ends the callback for this section alone; the walk goes on with
        // the next one.
        auto leave = [&](const std::string& why) { report.Unmatched.push_back(place(n, srcIndex) + ": " + why); };
        if (!ext || ext->Rec.SecType != rwExtension || !ext->Parent())
            return leave("it stands in no Extension of a section");
        std::string why;
        const TSecNode* owner = nullptr;
        const TSecNode* to = nullptr;
        if (ext->Parent()->Rec.SecType == rwFrameList) {
            // A frame's Extension is the frame.
            to = matcher.Match(ext, why);
            // Here the matched Extension is already the target, and its owner is the frame list,
            // so a frame never needs an Extension made.
            owner = to ? to->Parent() : nullptr;
        } else {
            owner = matcher.Match(ext->Parent(), why);
            if (owner) to = ChildOfType(owner, rwExtension);
        }
        if (!owner) return leave(why);
        if (PerVertex(n->Rec.SecType) && ext->Parent()->Rec.SecType == rwGeometry) {
            const int64_t have = VertexCount(ext->Parent()), want = VertexCount(owner);
            // Values are stored per vertex, so data for 1,200 vertices cannot serve a geometry of
            // 1,187 and is left behind.
            if (have != want)
                return leave(
                    "it holds data for " + Num(have) + " vertices; the destination's geometry has " + Num(want));
        }
        carries.push_back({ n, owner, to });
    });

    // With nothing to carry no command is opened, and the report still lists what was left behind.
    if (carries.empty()) return report;
    TSecTree& tree = app.Doc.Tree;
    TCommand cmd(app, "Carry Sections");
    // Where the next copy of a type goes in an Extension that has had its own sections of the type taken.
    std::map<std::pair<const TSecNode*, uint32_t>, uint32_t> nextRow;
    for (const TCarry& c : carries) {
        // Matching sees the destination through const nodes, but they belong to app's own tree,
        // which is being edited here.
        TSecNode* owner = const_cast<TSecNode*>(c.Owner);
        TSecNode* ext = const_cast<TSecNode*>(c.Ext);
        // (Named before the change: the indexes are the destination's as it was.)
        const std::string to = place(ext ? ext : owner, dstIndex);
        if (!ext) {
            ext = tree.Add(owner);
            ext->Rec.SecType = rwExtension;
            ext->Rec.Version = owner->Rec.Version;
            ext->Rec.IsContainer = true;
            cmd.Inserted(ext);
        }
        const uint32_t type = c.Source->Rec.SecType;
        // A section the destination has already, the same, stays: nothing to carry.
        if (!nextRow.count({ ext, type }) && ChildrenOfType(ext, type) == 1
            && SameBranch(c.Source, ChildOfType(ext, type), ext->Rec.Version)) {
            report.Copied.push_back(app.SecTypeName(type) + " from " + place(c.Source->Parent(), srcIndex) + " to " + to
                + ": the same there already");
            ++report.Same;
            // Recording the row marks this type as handled in the Extension, so a further source
            // section of the type is added after the kept one instead of replacing it.
            nextRow[{ ext, type }] = ChildOfType(ext, type)->Row() + 1;
            continue;
        }
        uint32_t row;
        uint32_t replaced = 0;
        if (const auto it = nextRow.find({ ext, type }); it != nextRow.end()) {
            row = it->second;
        } else {
            row = ext->ChildCount();
            // Going from the last child down keeps the rows still to be visited valid, and leaves
            // row at the first section removed. With children X, Y, Y, Z and type Y, rows 2 and 1
            // go, the copy lands at row 1 and the next Y at row 2. With no Y present, row stays at
            // the end.
            for (uint32_t i = ext->ChildCount(); i-- > 0;)
                if (ext->Child(i)->Rec.SecType == type) {
                    // The selection moves up to the Extension first, so that it does not stay
                    // inside a branch about to leave the tree.
                    if (InSubtree(tree.Selected(), ext->Child(i))) app.SelectSection(ext);
                    cmd.Remove(ext, i, 1);
                    row = i;
                    ++replaced;
                }
        }
        // The copy takes the Extension's stamp, not the source's; the report line mentions it when
        // the two differ.
        TSecNode* copy = CloneSection(app, source, c.Source, ext, row, ext->Rec.Version);
        cmd.Inserted(copy);
        nextRow[{ ext, type }] = row + 1;
        std::string line = app.SecTypeName(type) + " from " + place(c.Source->Parent(), srcIndex) + " to " + to;
        if (replaced) line += replaced == 1 ? ", replacing its own" : ", replacing its " + Num(replaced);
        if (c.Source->Rec.Version != ext->Rec.Version)
            line += ", stamped " + FormatNum(ext->Rec.Version, false) + " (was "
                + FormatNum(c.Source->Rec.Version, false) + ")";
        report.Copied.push_back(line);
    }
    // If each section was the same there already, cmd has been told of no insertion or removal.
    report.Changed = cmd.CommitIfChanged(true);
    return report;
}

bool TransplantFromFile(TApp& app)
{
    if (app.Doc.Tree.Count() == 0) return false;
    TFileDialog dlg;
    dlg.Name = "transplantdlg";
    dlg.Title = "Carry Sections From";
    dlg.Filter = "RenderWare models (*.dff)|*.dff|All files (*.*)|*.*";
    dlg.MustExist = true;
    if (!app.Ui.OpenDialog(dlg)) return false;
    // The source gets a TApp with a document and a Ui of its own, apart from the open document.
    // The Ui is declared first and so outlives the TApp built on it.
    TSilentUi quiet;
    TApp source(quiet);
    source.ShowLoadProblems = false;
    if (!source.OpenFile(false, dlg.FileName, false) || source.Doc.Tree.Count() == 0) {
        app.Ui.ShowMessage("Cannot read the sections of " + dlg.FileName + ".");
        return false;
    }
    const std::vector<uint32_t> types = TransplantableTypes(source.Doc.Tree);
    if (types.empty()) {
        app.Ui.ShowMessage(dlg.FileName + " holds no sections in Extensions to carry.");
        return false;
    }
    std::vector<std::string> items;
    std::vector<bool> ticked;
    for (uint32_t t : types) {
        items.push_back(app.SecTypeName(t) + " (" + FormatNum(t, false) + ")");
        // Entry i of types, items and ticked describes the same type. The preset ticks go into the
        // dialog, and the same vector is read afterwards as the choice.
        ticked.push_back(t == rw2dEffect || t == rwNightColors || t == rwCollisionModel);
    }
    if (!app.Ui.ChooseItems("Carry Sections",
            "Copy the sections of these types from " + dlg.FileName + " into the document, replacing its own:", items,
            ticked))
        return false;
    std::vector<uint32_t> chosen;
    for (size_t i = 0; i < types.size(); ++i)
        if (ticked[i]) chosen.push_back(types[i]);
    if (chosen.empty()) return false;
    const TTransplantReport report = TransplantSections(app, source.Doc.Tree, chosen);
    std::vector<std::string> lines = report.Copied;
    for (const std::string& u : report.Unmatched) lines.push_back("not copied: " + u);
    // Copied also has a line for each section that was the same already, so those are taken off.
    // With 5 lines, 2 of them the same, and 1 unmatched, the text reads "3 sections copied; 2 the
    // same there already; 1 without a match."
    const size_t copied = report.Copied.size() - report.Same;
    std::string text = std::to_string(copied) + (copied == 1 ? " section copied" : " sections copied");
    if (report.Same) text += "; " + std::to_string(report.Same) + " the same there already";
    text += report.Unmatched.empty() ? "." : "; " + std::to_string(report.Unmatched.size()) + " without a match.";
    app.Ui.ShowReport(
        "Carry Sections", text, lines, report.Unmatched.empty() ? TMsgIcon::Information : TMsgIcon::Warning);
    return report.Changed;
}

} // namespace strandel
