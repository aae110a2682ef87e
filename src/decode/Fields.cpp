/*
 * Turns typed field descriptions into inspector rows. ShowField does the central work: it notes
 * the start offset, reads the value by type, formats it, then adds a row carrying the offset and
 * size that RowField derives. ShowFields, ShowFieldBlock and ShowWordOrOpaque build on it, while
 * ShowRead adds a row for a value the caller has already read. All reading moves the inspector's
 * one shared position, so fields must be shown in their stored order.
 */
#include "Fields.h"

#include <cstring>

namespace strandel {

std::string NamedText(uint32_t v, const std::string& text, std::span<const TNamedValue> names)
{
    // The first entry with the value wins, so a duplicate further down the list has no effect.
    for (const TNamedValue& n : names)
        if (n.Value == v) return std::string(n.Name) + " (" + text + ")";
    return text;
}

std::string BitsText(uint32_t v, std::span<const TNamedValue> bits)
{
    std::string s = TInspector::Hex2(v), names;
    for (const TNamedValue& b : bits) {
        // Any shared bit is enough: a mask of 0x06 is named for a value of 0x02. An entry of value
        // 0 can never match, and set bits without a name show only in the hex number.
        if (!(v & b.Value)) continue;
        if (!names.empty()) names += ", ";
        names += b.Name;
    }
    return names.empty() ? s : s + " (" + names + ")";
}

std::string FixedText(const TInspector& in, const uint8_t* bytes, uint32_t n)
{
    const std::string_view text(reinterpret_cast<const char*>(bytes), strnlen(reinterpret_cast<const char*>(bytes), n));
    return in.App.EscapeDataText ? EscapeControlBytes(text) : std::string(text);
}

namespace {
uint32_t FieldSize(const TField& f)
{
    // Count matters only for these types; a scalar's size ignores it.
    switch (f.Type) {
    case TFieldType::F32List:
    case TFieldType::U32List:
    case TFieldType::U16List:
    case TFieldType::I8List:
    case TFieldType::Text:
    case TFieldType::Skip:
        return FieldTypeWidth(f.Type) * f.Count;
    default:
        return FieldTypeWidth(f.Type);
    }
}

// Appends a number to a "; "-separated list.
void Joined(int64_t v, std::string& s)
{
    if (!s.empty()) s += "; ";
    s += std::to_string(v);
}
} // namespace

void ShowFieldBlock(TInspector& in, int32_t count, const TField& field, std::string_view blockName,
    const std::string& status, std::string_view prefix, std::string_view suffix)
{
    const uint32_t size = FieldSize(field);
    std::string key;
    in.ShowEntryBlock(count, size, blockName, status, [&](TInspector& r, uint32_t i, const uint8_t*) {
        // The entry is read again as its field, from where it starts.
        r.SetPosition(r.Position() - size);
        key.assign(prefix).append(std::to_string(i)).append(suffix);
        TField f = field;
        // Key points into the reused string, so it is taken after the appends, which may
        // reallocate, and holds only until the next entry.
        f.Key = key.c_str();
        ShowField(r, f);
    });
}

void ShowWordOrOpaque(TInspector& in, const char* key)
{
    if (in.Size() == 4) {
        ShowField(in, { key, TFieldType::U32 });
        return;
    }
    in.AddSkippedRow("Data:", std::to_string(in.Size()) + " bytes, not decoded", int64_t(in.Remaining()));
}

uint32_t FieldsSize(std::span<const TField> fields)
{
    uint32_t n = 0;
    // Skip fields count here too, although they show no row.
    for (const TField& f : fields) n += FieldSize(f);
    return n;
}

TRowField RowField(const TField& f, uint32_t at)
{
    return { f.Type, f.Count, f.Names, f.Bits, f.Lock, f.FixedBits, at, FieldSize(f) };
}

void ShowRead(TInspector& in, const TField& f, uint32_t at, std::string_view value, std::string hint)
{
    if (hint.empty())
        in.AddFieldRow(f.Key, value, RowField(f, at));
    else
        in.AddFieldRow(f.Key, value, RowField(f, at), std::move(hint));
}

int64_t ShowField(TInspector& in, const TField& f, std::string_view indent)
{
    // Taken before any read, since the row needs the field's first byte and reading moves the
    // position.
    const uint32_t start = in.Position();
    int64_t number = 0;
    std::string value;
    switch (f.Type) {
    case TFieldType::I32:
        number = in.I32();
        break;
    case TFieldType::U32:
    case TFieldType::Hex32:
        number = in.U32();
        break;
    case TFieldType::I16:
        // The cast restores the sign: 0xFFFF becomes -1.
        number = int16_t(in.U16());
        break;
    case TFieldType::U16:
    case TFieldType::Hex16:
        number = in.U16();
        break;
    case TFieldType::I8:
        number = int8_t(in.U8());
        break;
    case TFieldType::U8:
    case TFieldType::Hex8:
        number = in.U8();
        break;
    case TFieldType::F32:
        value = in.F3(in.F32());
        break;
    case TFieldType::F32List: {
        // A table's lists are short (a position, a matrix): read in pieces of 16 floats.
        float v[16];
        // A list of 20 floats takes two passes, 16 and then 4, joined by the same separator.
        for (uint32_t done = 0; done < f.Count;) {
            const uint32_t n = std::min<uint32_t>(16, f.Count - done);
            for (uint32_t i = 0; i < n; ++i) v[i] = in.F32();
            if (!value.empty()) value += "; ";
            value += in.F3List(v, int(n));
            done += n;
        }
        break;
    }
    case TFieldType::I8List:
        for (uint32_t i = 0; i < f.Count; ++i) Joined(int8_t(in.U8()), value);
        break;
    case TFieldType::U32List:
        for (uint32_t i = 0; i < f.Count; ++i) Joined(in.U32(), value);
        break;
    case TFieldType::U16List:
        for (uint32_t i = 0; i < f.Count; ++i) Joined(in.U16(), value);
        break;
    case TFieldType::Rgba: {
        uint8_t b[4];
        in.Read(b, 4);
        value = TInspector::Bytes4(b);
        break;
    }
    case TFieldType::Text:
        value = in.Text(f.Count);
        break;
    case TFieldType::Skip:
        in.Skip(f.Count);
        return 0;
    // Nothing is read for these, yet a row with an empty value is still added.
    case TFieldType::None:
    case TFieldType::String:
        break;
    }
    switch (f.Type) {
    case TFieldType::Hex32:
    case TFieldType::Hex16:
    case TFieldType::Hex8:
        value = f.Bits.empty() ? TInspector::Hex2(uint32_t(number)) : BitsText(uint32_t(number), f.Bits);
        break;
    case TFieldType::I32:
    case TFieldType::U32:
    case TFieldType::I16:
    case TFieldType::U16:
    case TFieldType::I8:
    case TFieldType::U8:
        value = std::to_string(number);
        break;
    default:
        break;
    }
    // Negative numbers are sign-extended before the lookup: an I8 byte 0xFF is -1 and matches a
    // name stored as 0xFFFFFFFF, not 0xFF.
    if (!f.Names.empty()) value = NamedText(uint32_t(number), value, f.Names);
    std::string key(indent);
    key += f.Key;
    in.AddFieldRow(key, value, RowField(f, start));
    return number;
}

void ShowFields(TInspector& in, std::span<const TField> fields, std::string_view indent)
{
    for (const TField& f : fields) ShowField(in, f, indent);
}

} // namespace strandel
