// Field tables: the small fixed-layout records of plugin sections described as lists of (row key, type),
// read one after the other through the inspector's bounds-checked reader. A body that ends inside a field
// shows where in place of that field's row, and nothing after it.
#pragma once

#include "Decode.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace strandel {

// The lock of a count of entries that follow in the same body.
inline constexpr const char* EntryCountLock
    = "Counts the entries that follow: Import Section Data changes it together with them.";

struct TField {
    const char* Key;
    TFieldType Type;
    uint32_t Count = 1;
    // Enumeration names: the value shows as "Name (number)", an unnamed value as the bare number.
    std::span<const TNamedValue> Names = {};
    // Bit names: the value shows as "0x.. (name, name)" with the names of the set bits.
    std::span<const TNamedValue> Bits = {};
    // Set for a field whose value steers the layout of what follows: the row is read-only, and this says
    // which command changes it.
    const char* Lock = nullptr;
    // Bits of a flag word that steer the layout: an edit may change the others only (Lock says why).
    uint32_t FixedBits = 0;
};

// Reads one field and appends its row (none for Skip) with the key prefixed by indent; the row knows the
// field's bytes and type. Returns the
// number read (0 for lists and texts), for the decoders that go on from a count or a type.
int64_t ShowField(TInspector& in, const TField& f, std::string_view indent = {});
void ShowFields(TInspector& in, std::span<const TField> fields, std::string_view indent = {});
// A block of count entries of one field each (the list-or-skip pattern of ShowEntryBlock): every entry is the
// typed row "prefix i suffix" (i from 1).
void ShowFieldBlock(TInspector& in, int32_t count, const TField& field, std::string_view blockName,
    const std::string& status, std::string_view prefix, std::string_view suffix);
// A plugin seen only as one 32-bit word: its row under key; a body of another size is kept as it is and
// said to be so.
void ShowWordOrOpaque(TInspector& in, const char* key);
// The bytes a table reads.
uint32_t FieldsSize(std::span<const TField> fields);

// The row field of f read from the body offset at.
TRowField RowField(const TField& f, uint32_t at);
// Appends the row of a field the decoder has read itself from the body offset at and shows in a notation of
// its own (for an editable field one that its type reads back: a bare name, "0.###"); a non-empty hint says
// what the number means.
void ShowRead(TInspector& in, const TField& f, uint32_t at, std::string_view value, std::string hint = {});

// "Name (text)" when v has a name in the list, else text.
std::string NamedText(uint32_t v, const std::string& text, std::span<const TNamedValue> names);
// "0x.." followed by the names of the set bits in brackets.
std::string BitsText(uint32_t v, std::span<const TNamedValue> bits);
// The text of n bytes up to the first NUL (a fixed-size name field that may lack one), escaped like the
// inspector's texts.
std::string FixedText(const TInspector& in, const uint8_t* bytes, uint32_t n);

} // namespace strandel
