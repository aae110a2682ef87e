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

enum class TFieldType : uint8_t {
    I32, // dec
    U32, // dec
    Hex32, // 0x..
    I16,
    U16,
    Hex16,
    I8,
    U8,
    Hex8,
    F32, // f3
    F32List, // Count floats, "f3; f3; ..."
    I8List, // Count signed bytes, "a; b; ..."
    U32List, // Count words, "a; b; ..."
    Rgba, // four bytes, "r; g; b; a"
    Text, // Count bytes of text, shown up to the first NUL
    Skip, // Count bytes not shown (padding, run-time pointers)
};

// A value with a name: an enumeration value, or one bit of a flag word.
struct TNamedValue {
    uint32_t Value;
    const char* Name;
};

struct TField {
    const char* Key;
    TFieldType Type;
    uint32_t Count = 1;
    // Enumeration names: the value shows as "Name (number)", an unnamed value as the bare number.
    std::span<const TNamedValue> Names = {};
    // Bit names: the value shows as "0x.. (name, name)" with the names of the set bits.
    std::span<const TNamedValue> Bits = {};
};

// Reads one field and appends its row (none for Skip) with the key prefixed by indent. Returns the
// number read (0 for lists and texts), for the decoders that go on from a count or a type.
int64_t ShowField(TInspector& in, const TField& f, std::string_view indent = {});
void ShowFields(TInspector& in, std::span<const TField> fields, std::string_view indent = {});
// The bytes a table reads.
uint32_t FieldsSize(std::span<const TField> fields);

// "Name (text)" when v has a name in the list, else text.
std::string NamedText(uint32_t v, const std::string& text, std::span<const TNamedValue> names);
// "0x.." followed by the names of the set bits in brackets.
std::string BitsText(uint32_t v, std::span<const TNamedValue> bits);
// The text of n bytes up to the first NUL (a fixed-size name field that may lack one), escaped like the
// inspector's texts.
std::string FixedText(const TInspector& in, const uint8_t* bytes, uint32_t n);

} // namespace strandel
