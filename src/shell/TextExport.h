// Save as text: one of the main window's four views written to a text file the user names -- the whole
// section tree, or the hex view, value list or data view of the selected section, as they show it.
// Single-byte text with CR LF line ends, nothing added (no header, file name or date).
#pragma once

#include "App.h"

#include <string>

namespace strandel {

enum TTextView : int {
    tvSectionTree = 0,
    tvHexView = 1,
    tvValueList = 2,
    tvDataView = 3,
};

// True when the view shows something to save: a tree with a node, a hex or data view with text, a value
// list with a row.
bool ViewHasText(const TApp& app, int view);
// The text the export writes for a view: the tree a line per node in pre-order (a TAB per level of depth,
// the caption, CR LF after every line); the hex and data views as shown, lines joined by CR LF with none
// after the last; the value list a line per row (the description, a blank and the trimmed value, or the
// description alone when the value is blank), CR LF after every line.
std::string ViewText(const TApp& app, int view);

// Asks for a file with the text-export dialog and writes the view's text to it, replacing an existing file
// without asking. A view with nothing in it, or a cancelled dialog, writes nothing. Returns true when the
// file was written; throws EFCreateError (an existing file stays as it was) when it cannot be.
bool SaveViewAsText(TApp& app, int view);

inline void SectionTree1Click(TApp& app) { SaveViewAsText(app, tvSectionTree); }
inline void HexView1Click(TApp& app) { SaveViewAsText(app, tvHexView); }
inline void ValueList1Click(TApp& app) { SaveViewAsText(app, tvValueList); }
inline void DataView1Click(TApp& app) { SaveViewAsText(app, tvDataView); }

} // namespace strandel
