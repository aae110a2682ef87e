// Editing decoded values: a row of the value list names its field (bytes, type, lock), so a value typed as
// text is checked against the field's type and written at the field's place as one undoable step. The
// window's editors, the command line's get, set and apply, and the entry lists of plugin sections all go
// through these functions.
#pragma once

#include "App.h"
#include "Display.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace strandel {

// The text without the blanks and tabs around it (a view into text).
std::string_view TrimBlanks(std::string_view text);

// The name a row is known by: its key without the surrounding blanks and brackets and the trailing colon
// ("   Color RGBA:" is "Color RGBA", "[Frame 2 of 5]" is "Frame 2 of 5").
std::string FieldName(std::string_view key);

// The row a field text names: a row's name, matched without regard to case, or NAME[k] for the k-th row
// of that name (from 1). nullopt with the reason in error when no row (or more than one) fits.
std::optional<size_t> FindField(const TValueList& rows, std::string_view field, std::string& error);

// Why a row cannot be edited as a value; empty when it can.
std::string ReadOnlyReason(const TValueList& rows, size_t row);

// The values of a whole-number type (of one element of a list, one channel of a colour); {0, 0} for the
// other types.
struct TWholeRange {
    int64_t Min, Max;
};
TWholeRange WholeRange(TFieldType type);
// The whole number of a type stored at p (its first element), signed types sign-extended.
int64_t WholeAt(TFieldType type, const uint8_t* p);

// What a field's value may be, in words ("a whole number from 0 to 255"), for messages and hints.
std::string FieldRange(const TRowField& field);

// The bytes a value text stands for in the field (text is single-byte, as the file's texts are). For a
// String field the bytes are the new body. False with the reason, naming the range, in error.
bool EncodeValue(const TRowField& field, std::string_view text, std::vector<uint8_t>& bytes, std::string& error);

// One value to write: the field of a node's row and the bytes for it.
struct TValueEdit {
    TSecNode* Node = nullptr;
    TRowField Field;
    std::vector<uint8_t> Bytes;
    std::string Name; // the row's name, for the step and for messages
};

// Checks the value text for the row of the node's decoded rows and makes the edit; false with the reason
// in error (nothing changes then).
bool PrepareEdit(TSecNode* node, const TValueList& rows, size_t row, std::string_view text, TValueEdit& edit,
    std::string& error);

// Writes the edits as one undoable step of that name (sections whose size follows the edit are
// recalculated). Edits that write what is already there make no step. Returns whether a step was made.
bool WriteEdits(TApp& app, std::span<const TValueEdit> edits, const std::string& stepName);

// Sets one value of a section, as the window's editor does: rows are the node's decoded rows (the display's
// or DecodeRows'); the row's value text is checked and written as the step "Edit NAME". False with the
// reason in error when refused; nothing changes then.
bool SetValue(TApp& app, TSecNode* node, const TValueList& rows, size_t row, std::string_view text,
    std::string& error);

// The edits that a dump (the JSON lines dump --json prints), edited, asks for: every row whose value differs
// from what its section decodes to now. False with one error naming the line and key when a line is not a
// dump's, a section is not the one dumped, or a changed row is read-only or out of range; edits is empty
// then. Write the edits with WriteEdits.
bool PrepareApply(TApp& app, std::string_view json, std::vector<TValueEdit>& edits, std::string& error);

// A row's field as dump --json lists it: {"at":OFFSET,"size":LENGTH,"type":"u8","edit":true}, or null for a
// row that stands for no bytes.
std::string FieldJson(const TRowField& field);

// The single-byte text of UTF-8 input: nullopt when it holds a character beyond U+00FF or is not UTF-8.
std::optional<std::string> Latin1FromUtf8(std::string_view text);

// The type of a field as a word, for dumps and listings ("u8", "rgba", "text", ...; "" for None).
std::string_view FieldTypeName(TFieldType type);

} // namespace strandel
