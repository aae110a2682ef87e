// Section editing: the commands that change the section tree and section data, acting on the selected
// node of the application object. Each change is one undoable step (TCommand); the window only binds
// its menu entries, keys and drag events to these functions.
#pragma once

#include "App.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace strandel {

// ---------------------------------------------------------------- structural edits

// Asks for a type ("New Section", 3) and appends an empty section of it to the node. A data section gets
// no children: CanAddSection says whether the node may get one.
bool CanAddSection(const TSecNode* node);
void AddSection(TApp& app, TSecNode* node);
// Appends a copy of the node with everything below it after its last sibling.
void CopySection(TApp& app, TSecNode* node);
// Asks for a new type for the node; nothing else changes.
void ChangeSection(TApp& app, TSecNode* node);
// Removes the node's data (and its data flag), children and the bytes kept after them. CanClearSection
// says whether there is any of that to remove; without, the step changes nothing and says so.
bool CanClearSection(const TApp& app, const TSecNode* node);
void ClearSection(TApp& app, TSecNode* node);
// Deletes the node with its subtree.
void DeleteSection(TApp& app, TSecNode* node);
// The same on the selected section (none: nothing happens).
void AddSection1Click(TApp& app);
void CopySection1Click(TApp& app);
void ChangeSection1Click(TApp& app);
void ClearSection1Click(TApp& app);
void DeleteSection1Click(TApp& app);

// Whether node is root or lies below it.
bool InSubtree(const TSecNode* node, const TSecNode* root);

// Copies source with its records, data and kept bytes as the last child of parent (none: the last
// top-level section); returns the copy. The view is told of one insert.
TSecNode* CloneSection(TApp& app, const TSecNode* source, TSecNode* parent);
// The same from a tree of any document (from holds source), put in before row of parent; with a version,
// every section of the copy is stamped with it.
TSecNode* CloneSection(TApp& app, const TSecTree& from, const TSecNode* source, TSecNode* parent, uint32_t row,
    uint32_t version = 0);

// Where a drag over the tree points.
enum class TDropArea {
    OnNode,     // a node's icon or label, or the row right of its label: becomes its last child
    AfterAll,   // below the last row: becomes the last top-level section
    BeforeNode, // the indent left of a node: becomes the sibling just before it
    Elsewhere,  // an expand button, outside the tree: nothing happens
};
// Whether a drop of the selected node there is accepted.
bool treeDragOver(const TApp& app, TDropArea area, const TSecNode* target);
// Moves the selected node there; refused drops and drops elsewhere change nothing.
void treeDragDrop(TApp& app, TDropArea area, TSecNode* target);

// ---------------------------------------------------------------- import, export, append

// The body of a section as Export writes it: its data, or its children with their headers (and the
// bytes kept after them).
TMemoryStream WriteSectionBody(const TApp& app, const TSecNode* node);
// Whether that body has any bytes (without writing it).
bool HasExportBody(const TApp& app, const TSecNode* node);
// Export asks for the file with the export dialog; a node without a body to export asks nothing. Import
// asks for the file with the import dialog.
void ExportSectionData(TApp& app, const TSecNode* node);
void ImportSectionData(TApp& app, TSecNode* node);
// The same on the selected section.
void ExportSectionData1Click(TApp& app);
void ImportSectionData1Click(TApp& app);
void AppendFile1Click(TApp& app);

// The same without dialogs. ExportSection returns false (after "Error, nothing exported!") when the body
// is empty. ImportSection and AppendFile open the file first: a file that cannot be read throws
// EFOpenError and changes nothing.
bool ExportSection(TApp& app, const TSecNode* node, const std::string& path);
void ImportSection(TApp& app, TSecNode* node, const std::string& path);
void AppendFile(TApp& app, const std::string& path);
// The same from an open stream, read from its start.
void ImportSection(TApp& app, TSecNode* node, TReadStream& stream);
void AppendFile(TApp& app, TReadStream& stream);

// ---------------------------------------------------------------- strings and the hex editor

// String sections (rwString) and frame names (rwFrameName) are edited as text.
bool IsStringSection(uint32_t type);
bool CanEditString(const TSecNode* node);
void EditString(TApp& app, TSecNode* node);
// Passes a data section's bytes through the external hex editor; a node without data is left alone.
bool CanViewInHexEditor(const TSecNode* node);
// Without a hex editor set (or with one that is gone), chooseEditor, when given, lets the user pick one
// (true with the path set; false when cancelled, which ends the command quietly): it is kept in the options
// and started. Without chooseEditor the user is told to set one.
using THexEditorChooser = std::function<bool(std::string& path)>;
void ViewInHexEditor(TApp& app, TSecNode* node, const THexEditorChooser& chooseEditor = {});
void EditString1Click(TApp& app);
void ViewinHexEditor1Click(TApp& app);
// A double click: the string editor for string sections, the hex editor for the rest.
void treeDblClick(TApp& app, const THexEditorChooser& chooseEditor = {});

// Section text is one byte per character (Latin-1); the user sees and types UTF-8.
std::string Latin1ToUtf8(std::string_view bytes);
// Characters beyond Latin-1 become "?".
std::string Utf8ToLatin1(std::string_view text);

// ---------------------------------------------------------------- undo and redo

void Undo1Click(TApp& app);
void Redo1Click(TApp& app);

} // namespace strandel
