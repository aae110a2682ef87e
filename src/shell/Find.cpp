#include "Find.h"

#include "Catalogue.h"

namespace strandel {

void FindSectionOfType(TApp& app, bool ask)
{
    TSecTree& tree = app.Doc.Tree;
    if (!tree.GetFirstNode()) return;
    TSecNode* selected = tree.Selected();
    uint32_t wanted = selected ? selected->Rec.SecType : 1;
    app.Ui.SetStatus("");
    if (ask && !app.Ui.ChooseSecType("Find Section", wanted)) return;
    // The walk goes on in pre-order from the section after the selection and never wraps to the top.
    TSecNode* n = ask || !selected ? tree.GetFirstNode() : tree.GetNext(selected);
    while (n && n->Rec.SecType != wanted) n = tree.GetNext(n);
    const std::string what = "Section " + FormatNum(wanted, app.Options.DecSecType) + " (" + app.SecTypeName(wanted) + ")";
    if (!n) {
        app.Ui.SetStatus(what + " not found.");
        return;
    }
    app.SelectSection(n);
    tree.MakeVisible(n);
    app.Ui.SetStatus(what + " found!");
}

} // namespace strandel
