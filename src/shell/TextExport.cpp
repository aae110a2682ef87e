#include "TextExport.h"

#include "Decode.h"
#include "FileUtil.h"

namespace strandel {

bool ViewHasText(const TApp& app, int view)
{
    const TDisplay& d = app.Display;
    switch (view) {
    case tvSectionTree: return app.Doc.Tree.GetFirstNode() != nullptr;
    case tvHexView: return d.HexNode ? d.HexNode->Rec.Data.Size() > 0 : !d.memoHex.empty();
    case tvValueList: return !d.vlData.empty();
    case tvDataView: return !d.memoData.empty();
    default: return false;
    }
}

std::string ViewText(const TApp& app, int view)
{
    switch (view) {
    case tvSectionTree: return app.TreeText();
    case tvHexView: return HexViewText(app);
    case tvValueList: return ValueListText(app.Display.vlData);
    case tvDataView: return app.Display.memoData;
    default: return {};
    }
}

bool SaveViewAsText(TApp& app, int view)
{
    if (!ViewHasText(app, view)) return false;
    TFileDialog& dlg = app.DlgSaveAsText;
    if (!app.Ui.SaveDialog(dlg)) return false;
    TBusy busy(app.Ui); // the tree of a big file takes a moment
    if (view == tvSectionTree) {
        // Written as it is made: a tree of hundreds of thousands of sections is tens of megabytes of text,
        // which needs no buffer of its size.
        WriteFileSafely(dlg.FileName, [&app](const auto& put) { app.WriteTreeText(put); });
        return true;
    }
    WriteFileSafely(dlg.FileName, ViewText(app, view));
    return true;
}

} // namespace strandel
