/*
 * Turns the text typed for a row of a value list into bytes and writes them into the section's
 * body under one command. A row is found by name, its text is parsed and range-checked by field
 * type, and the result is checked against the node's current body before anything is written.
 * PrepareEdit does all the refusing and leaves the node alone; WriteEdits copies bytes without
 * checks of its own, so it must get edits that passed PrepareEdit on the same body. WholeRange is
 * the shared source of integer limits for parsing, decoding and messages.
 */
#include "Values.h"

#include "ByteIO.h"
#include "Catalogue.h"
#include "History.h"
#include "IniFile.h"
#include "SectionIds.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>

namespace strandel {

// Returns a view into the caller's text, so that text must outlive the result. Spaces and tabs are
// cut but line breaks are not: a number followed by a newline is refused by the parsers below.
std::string_view TrimBlanks(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// For a list or a colour the range is that of one element. Types that are no whole number get 0 to
// 0.
TWholeRange WholeRange(TFieldType t)
{
    switch (t) {
    case TFieldType::I32:
        return { INT32_MIN, INT32_MAX };
    case TFieldType::U32:
    case TFieldType::Hex32:
    case TFieldType::U32List:
        return { 0, UINT32_MAX };
    case TFieldType::I16:
        return { INT16_MIN, INT16_MAX };
    case TFieldType::U16:
    case TFieldType::Hex16:
    case TFieldType::U16List:
        return { 0, UINT16_MAX };
    case TFieldType::I8:
    case TFieldType::I8List:
        return { INT8_MIN, INT8_MAX };
    case TFieldType::U8:
    case TFieldType::Hex8:
    case TFieldType::Rgba:
        return { 0, UINT8_MAX };
    default:
        return { 0, 0 };
    }
}

// Reads the number little-endian, byte by byte, so p needs no alignment but must have the full
// width of one element behind it. The sign follows from WholeRange: as I8 the byte 0xFE is first
// 254, its top bit is set, and 254 - 256 wraps to the bit pattern of -2. An Rgba is read as a
// single channel.
int64_t WholeAt(TFieldType t, const uint8_t* p)
{
    const TWholeRange r = WholeRange(t);
    const uint32_t width = t == TFieldType::Rgba ? 1 : FieldTypeWidth(t);
    uint64_t v = 0;
    for (uint32_t i = 0; i < width; ++i) v |= uint64_t(p[i]) << (8 * i);
    // A signed type's top bit is its sign.
    if (r.Min < 0 && (v >> (8 * width - 1))) v -= uint64_t(1) << (8 * width);
    return int64_t(v);
}

namespace {

// A whole number: decimal with an optional sign, or hexadecimal after "0x" or "$".
std::optional<int64_t> ParseWhole(std::string_view s)
{
    // The sign and the hex prefix are taken off by hand because from_chars accepts neither a plus
    // nor a "0x". The sign comes first, so "-0x10" is -16, while "0x-10" is refused.
    s = TrimBlanks(s);
    bool negative = false;
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    int base = 10;
    // A prefix counts only with a digit place after it. A bare "0x" or "$" stays decimal and fails
    // below, since the parse must use up the whole text.
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.remove_prefix(2);
    } else if (s.size() > 1 && s[0] == '$') {
        base = 16;
        s.remove_prefix(1);
    }
    if (s.empty()) return std::nullopt;
    uint64_t v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, base);
    // The 2^40 bound keeps the negation and the cast to int64_t free of overflow. It is wider than
    // any field, so a value such as 5000000000 gets through here and the caller's range check must
    // refuse it.
    if (ec != std::errc() || end != s.data() + s.size() || v > (uint64_t(1) << 40)) return std::nullopt;
    return negative ? -int64_t(v) : int64_t(v);
}

std::optional<float> ParseFloat(std::string_view s)
{
    // from_chars ignores the locale, so the comma has to become a point first: "1,5" reads as 1.5.
    // A thousands separator does not pass, as "1,234.5" becomes "1.234.5" and the parse stops at
    // the second point. A number too large for a float is refused through ec.
    s = TrimBlanks(s);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    std::string t(s);
    // The display writes the locale's decimal separator; either is read.
    std::replace(t.begin(), t.end(), ',', '.');
    if (t.empty()) return std::nullopt;
    float v = 0;
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    if (ec != std::errc() || end != t.data() + t.size()) return std::nullopt;
    return v;
}

// The parts of a "; "-separated list.
std::vector<std::string_view> SplitList(std::string_view s, char sep)
{
    // There is always at least one part: empty text gives one empty part, and "1; 2;" gives three,
    // the last one empty. Callers that compare the count or parse each part therefore refuse a
    // stray separator. The parts are views into s.
    std::vector<std::string_view> parts;
    size_t from = 0;
    for (;;) {
        const size_t at = s.find(sep, from);
        parts.push_back(TrimBlanks(s.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from)));
        if (at == std::string_view::npos) break;
        from = at + 1;
    }
    return parts;
}



// Appends the low bytes of v, lowest first. A negative number arrives as its 64-bit two's
// complement, so -2 with width 2 gives FE FF; higher bytes are dropped, which is why the range is
// checked before the call.
void PutLE(std::vector<uint8_t>& out, uint64_t v, uint32_t width)
{
    for (uint32_t i = 0; i < width; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

std::string RangeWords(TWholeRange r)
{
    return "a whole number from " + std::to_string(r.Min) + " to " + std::to_string(r.Max);
}

// A number of an enumeration: the number, a value's name, or "Name (number)" as the display writes it.
std::optional<int64_t> ParseNamed(std::string_view s, std::span<const TNamedValue> names)
{
    // A plain number is taken even when no name belongs to it, and its range is left to the
    // caller. In the form "Name (number)" both must belong to the same entry, so changing only one
    // half is refused. The last " (" is the one searched for, which lets the name hold brackets
    // itself.
    s = TrimBlanks(s);
    if (std::optional<int64_t> v = ParseWhole(s)) return v;
    for (const TNamedValue& n : names)
        if (SameText(s, n.Name)) return n.Value;
    const size_t open = s.rfind(" (");
    if (open != std::string_view::npos && s.back() == ')') {
        const std::optional<int64_t> v = ParseWhole(s.substr(open + 2, s.size() - open - 3));
        const std::string_view name = TrimBlanks(s.substr(0, open));
        for (const TNamedValue& n : names)
            if (v && int64_t(n.Value) == *v && SameText(name, n.Name)) return v;
    }
    return std::nullopt;
}

// A flag word: the number, the names of the set bits ("fog, day"), or "0x.. (names)" as the display writes
// it, where the names must be those of the number's bits (a name taken out of the brackets alone would
// otherwise be silently ignored).
std::optional<int64_t> ParseBits(std::string_view s, std::span<const TNamedValue> bits, std::string& why)
{
    // With fog = 1 and day = 2, "0x5 (fog)" is accepted: the known bits are 3, 5 & 3 is 1, and
    // that equals fog. The unnamed bit 4 is kept and needs no name. "0x5 (fog, day)" gives 3
    // against 1 and is refused through why. In the other failures why stays empty, and EncodeValue
    // then names the field's range.
    s = TrimBlanks(s);
    auto namesOf = [&](std::string_view list) -> std::optional<int64_t> {
        int64_t v = 0;
        for (std::string_view part : SplitList(list, ',')) {
            bool found = false;
            for (const TNamedValue& b : bits)
                if (SameText(part, b.Name)) {
                    v |= b.Value;
                    found = true;
                }
            if (!found) return std::nullopt;
        }
        return v;
    };
    if (std::optional<int64_t> v = ParseWhole(s)) return v;
    const size_t open = s.find(" (");
    if (open != std::string_view::npos && s.back() == ')') {
        const std::optional<int64_t> v = ParseWhole(s.substr(0, open));
        const std::optional<int64_t> named = namesOf(s.substr(open + 2, s.size() - open - 3));
        if (v && named) {
            int64_t known = 0;
            for (const TNamedValue& b : bits) known |= b.Value;
            if ((*v & known) == *named) return v;
            why = "the names in brackets are not those of the bits of " + std::string(TrimBlanks(s.substr(0, open)));
            return std::nullopt;
        }
    }
    if (!s.empty())
        if (std::optional<int64_t> v = namesOf(s)) return v;
    return std::nullopt;
}

std::string NameList(std::span<const TNamedValue> names)
{
    std::string s;
    for (const TNamedValue& n : names) {
        if (!s.empty()) s += ", ";
        s += n.Name;
    }
    return s;
}

} // namespace

// Strips the decoration from a row's key, so "[Effect 1 of 3]" becomes "Effect 1 of 3". Only the
// ends are touched.
std::string FieldName(std::string_view key)
{
    while (!key.empty() && (key.front() == ' ' || key.front() == '[')) key.remove_prefix(1);
    while (!key.empty() && (key.back() == ' ' || key.back() == ':' || key.back() == ']')) key.remove_suffix(1);
    return std::string(key);
}

// Finds a row by its shown name. A plain name must fit exactly one row; with several, the error
// tells the user to add a number. That number counts from 1 while the returned row counts from 0:
// "Color[2]" gives wanted = 2 and name "Color", and the result is the second matching row.
std::optional<size_t> FindField(const TValueList& rows, std::string_view field, std::string& error)
{
    std::string_view name = TrimBlanks(field);
    size_t wanted = 0; // 0: the only row of the name
    // NAME[k]: the k-th row of that name.
    if (!name.empty() && name.back() == ']') {
        const size_t open = name.rfind('[');
        if (open != std::string_view::npos && open > 0) {
            const std::string_view digits = name.substr(open + 1, name.size() - open - 2);
            size_t k = 0;
            auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), k);
            if (ec == std::errc() && end == digits.data() + digits.size() && k > 0) {
                wanted = k;
                name = TrimBlanks(name.substr(0, open));
            }
        }
    }
    std::vector<size_t> found;
    for (size_t i = 0; i < rows.size(); ++i)
        if (SameText(FieldName(rows.Key(i)), name)) found.push_back(i);
    // A whole key with brackets of its own ("[Frame 2 of 5]") is a name too.
    if (found.empty() && wanted) {
        for (size_t i = 0; i < rows.size(); ++i)
            if (SameText(FieldName(rows.Key(i)), FieldName(field))) found.push_back(i);
        // The number was part of the key after all, so it no longer picks among the rows; several
        // rows with that same key are then ambiguous like any plain name.
        if (!found.empty()) wanted = 0;
    }
    const std::string shown(TrimBlanks(field));
    if (found.empty()) {
        error = "the section has no row '" + shown + "'";
        return std::nullopt;
    }
    if (wanted == 0) {
        if (found.size() == 1) return found[0];
        error = "the section has " + std::to_string(found.size()) + " rows '" + std::string(name) + "': say "
            + std::string(name) + "[1] to " + std::string(name) + "[" + std::to_string(found.size()) + "]";
        return std::nullopt;
    }
    if (wanted > found.size()) {
        error = "the section has " + std::to_string(found.size()) + " row" + (found.size() == 1 ? "" : "s") + " '"
            + std::string(name) + "', not " + std::to_string(wanted);
        return std::nullopt;
    }
    return found[wanted - 1];
}

// An empty result means the row can be edited, and PrepareEdit relies on that. Editable is asked
// before Lock because an editable field can carry a Lock text too: the one explaining its
// FixedBits.
std::string ReadOnlyReason(const TValueList& rows, size_t row)
{
    const TRowField f = rows.Field(row);
    if (f.Editable()) return {};
    if (f.Lock) return f.Lock;
    if (f.Length == 0) return "the row stands for no bytes of its own";
    return "the row is not a single value that can be edited here; use the hex editor for these bytes";
}

// The phrase has to read on after "must be ", which EncodeValue puts in front of it.
std::string FieldRange(const TRowField& f)
{
    switch (f.Type) {
    case TFieldType::I32:
    case TFieldType::U32:
    case TFieldType::I16:
    case TFieldType::U16:
    case TFieldType::I8:
    case TFieldType::U8:
        if (!f.Names.empty()) return "one of " + NameList(f.Names) + ", or " + RangeWords(WholeRange(f.Type));
        return RangeWords(WholeRange(f.Type));
    case TFieldType::Hex32:
    case TFieldType::Hex16:
    case TFieldType::Hex8: {
        const TWholeRange r = WholeRange(f.Type);
        std::string s = "a whole number from 0 to " + FormatNum(uint32_t(r.Max), false);
        if (!f.Bits.empty()) s += ", or names of bits (" + NameList(f.Bits) + ")";
        return s;
    }
    case TFieldType::F32:
        return "a number such as 1.5";
    case TFieldType::F32List:
        return std::to_string(f.Count) + " numbers separated by \"; \"";
    case TFieldType::I8List:
    case TFieldType::U16List:
    case TFieldType::U32List: {
        const TWholeRange r = WholeRange(f.Type);
        return std::to_string(f.Count) + " whole numbers from " + std::to_string(r.Min) + " to " + std::to_string(r.Max)
            + " separated by \"; \"";
    }
    case TFieldType::Rgba:
        return "four whole numbers from 0 to 255 (red; green; blue; alpha)";
    case TFieldType::Text:
        return "at most " + std::to_string(f.Count ? f.Count - 1 : 0) + " single-byte characters";
    case TFieldType::String:
        return "at most 255 single-byte characters";
    case TFieldType::None:
    case TFieldType::Skip:
        break;
    }
    return "nothing (read-only)";
}

// Turns text into the bytes of the field without looking at any section. On refusal bytes is empty
// and error continues a sentence that starts with the field's name. Numbers come out little-endian
// on any host.
bool EncodeValue(const TRowField& f, std::string_view text, std::vector<uint8_t>& bytes, std::string& error)
{
    bytes.clear();
    auto refuse = [&](std::string why = {}) {
        error = why.empty() ? "must be " + FieldRange(f) : why;
        bytes.clear();
        return false;
    };
    switch (f.Type) {
    case TFieldType::I32:
    case TFieldType::U32:
    case TFieldType::I16:
    case TFieldType::U16:
    case TFieldType::I8:
    case TFieldType::U8:
    case TFieldType::Hex32:
    case TFieldType::Hex16:
    case TFieldType::Hex8: {
        const bool hex = f.Type == TFieldType::Hex32 || f.Type == TFieldType::Hex16 || f.Type == TFieldType::Hex8;
        std::string why;
        // Bit names apply only to the hex types; otherwise value names are tried, and a field with
        // neither takes a number only.
        const std::optional<int64_t> v = hex && !f.Bits.empty() ? ParseBits(text, f.Bits, why)
            : !f.Names.empty()                                   ? ParseNamed(text, f.Names)
                                                                 : ParseWhole(text);
        const TWholeRange r = WholeRange(f.Type);
        if (!v || *v < r.Min || *v > r.Max) return refuse(why);
        PutLE(bytes, uint64_t(*v), FieldTypeWidth(f.Type));
        return true;
    }
    case TFieldType::F32: {
        const std::optional<float> v = ParseFloat(text);
        if (!v) return refuse();
        uint32_t bits;
        std::memcpy(&bits, &*v, 4);
        PutLE(bytes, bits, 4);
        return true;
    }
    case TFieldType::F32List:
    case TFieldType::I8List:
    case TFieldType::U16List:
    case TFieldType::U32List:
    case TFieldType::Rgba: {
        const uint32_t count = f.Type == TFieldType::Rgba ? 4 : f.Count;
        const std::vector<std::string_view> parts = SplitList(text, ';');
        // Each element must be given: a vector of 3 refuses both "1; 2" and "1; 2; 3;", the latter
        // because it splits into four parts.
        if (parts.size() != count) return refuse();
        for (std::string_view p : parts) {
            if (f.Type == TFieldType::F32List) {
                const std::optional<float> v = ParseFloat(p);
                if (!v) return refuse();
                uint32_t bits;
                std::memcpy(&bits, &*v, 4);
                PutLE(bytes, bits, 4);
            } else {
                const std::optional<int64_t> v = ParseWhole(p);
                const TWholeRange r = WholeRange(f.Type);
                if (!v || *v < r.Min || *v > r.Max) return refuse();
                // A colour's channels are a byte each.
                PutLE(bytes, uint64_t(*v), f.Type == TFieldType::Rgba ? 1 : FieldTypeWidth(f.Type));
            }
        }
        return true;
    }
    case TFieldType::Text:
    case TFieldType::String: {
        // One place of a fixed-size name is reserved for the closing NUL. With a Count of 8 the
        // text "abc" is stored as three characters and five NULs, and eight characters are
        // refused.
        const size_t max = f.Type == TFieldType::Text ? (f.Count ? f.Count - 1 : 0) : 255;
        if (text.find('\0') != std::string_view::npos) return refuse("must not hold a NUL character");
        if (text.size() > max) return refuse();
        bytes.assign(text.begin(), text.end());
        // A fixed-size name is padded with NULs to its size: nothing of the old name stays behind it.
        if (f.Type == TFieldType::Text) bytes.resize(f.Count, 0);
        return true;
    }
    case TFieldType::None:
    case TFieldType::Skip:
        break;
    }
    return refuse("cannot be edited");
}

// Checks an edit completely and fills edit, but changes nothing in the node, so several edits can
// be prepared before WriteEdits applies them together. Node, Field and Name are set only on
// success.
bool PrepareEdit(TSecNode* node, const TValueList& rows, size_t row, std::string_view text, TValueEdit& edit,
    std::string& error)
{
    edit = {};
    if (row >= rows.size()) {
        error = "no such row";
        return false;
    }
    const std::string name = FieldName(rows.Key(row));
    const std::string reason = ReadOnlyReason(rows, row);
    if (!reason.empty()) {
        error = "'" + name + "' cannot be edited: " + reason;
        return false;
    }
    const TRowField f = rows.Field(row);
    std::string why;
    if (!EncodeValue(f, text, edit.Bytes, why)) {
        error = "'" + name + "' " + why;
        return false;
    }
    // A String field is the whole body and may change its size, so the bounds check below does not
    // apply to it. In a string section "abc" takes 4 bytes, "abcd" takes 8 and empty text takes 4.
    if (f.Type == TFieldType::String) {
        // A string section ends in at least one NUL and is padded to a multiple of 4; a frame name is the text
        // alone.
        if (node->Rec.SecType == rwString) edit.Bytes.resize((edit.Bytes.size() + 1 + 3) / 4 * 4, 0);
    } else if (uint64_t(f.Offset) + edit.Bytes.size() > node->Rec.Data.Size() || edit.Bytes.size() != f.Length) {
        // Reached also when the encoded size differs from the field's length. The sum is formed in
        // 64 bits so that a large offset cannot wrap round and pass. WriteEdits depends on this
        // check for its copy.
        error = "'" + name + "' lies outside the section's data";
        return false;
    } else if (f.FixedBits) {
        // Compares old and new value bit by bit. With now = 5, wanted = 7 and FixedBits = 6 the
        // values differ in bit 2, which is fixed, so the edit is refused and the message shows
        // that bit; a change outside FixedBits passes.
        const uint32_t now = uint32_t(WholeAt(f.Type, node->Rec.Data.Memory() + f.Offset));
        const uint32_t wanted = uint32_t(WholeAt(f.Type, edit.Bytes.data()));
        if ((now ^ wanted) & f.FixedBits) {
            error = "'" + name + "' cannot change the bits " + FormatNum((now ^ wanted) & f.FixedBits, false) + ": "
                + f.Lock;
            return false;
        }
    }
    edit.Node = node;
    edit.Field = f;
    edit.Name = name;
    return true;
}

// Applies prepared edits, also of several nodes, as one command. The result is false for an empty
// list and otherwise whatever CommitIfChanged reports.
bool WriteEdits(TApp& app, std::span<const TValueEdit> edits, const std::string& stepName)
{
    if (edits.empty()) return false;
    TCommand cmd(app, stepName);
    std::vector<TSecNode*> recorded;
    bool resized = false;
    for (const TValueEdit& e : edits) {
        TSecRecord& rec = e.Node->Rec;
        if (std::find(recorded.begin(), recorded.end(), e.Node) == recorded.end()) {
            // Called once per node and before its first byte changes, however many edits the node
            // has.
            cmd.ChangeRecord(e.Node);
            recorded.push_back(e.Node);
        }
        if (e.Field.Type == TFieldType::String) {
            // The old size must be compared before Assign replaces the body. Once one edit has
            // changed a size, resized stays true for the whole command.
            resized = resized || e.Bytes.size() != rec.Data.Size();
            if (e.Bytes.empty()) {
                // Only a string outside a string section can get here, such as an empty frame
                // name; PrepareEdit pads the others to at least 4 bytes.
                rec.FreeData();
            } else {
                rec.Data.Assign(e.Bytes.data(), e.Bytes.size());
                rec.HasData = true;
            }
        } else if (!e.Bytes.empty()) { // a field of no bytes (a list of 0 entries) writes nothing
            std::memcpy(rec.Data.Writable() + e.Field.Offset, e.Bytes.data(), e.Bytes.size());
        }
    }
    for (TSecNode* n : recorded) app.Doc.Tree.Changed(n);
    return cmd.CommitIfChanged(resized);
}

bool SetValue(TApp& app, TSecNode* node, const TValueList& rows, size_t row, std::string_view text, std::string& error)
{
    TValueEdit edit;
    if (!PrepareEdit(node, rows, row, text, edit, error)) return false;
    // The result is dropped on purpose: writing the value that is already there is no refusal, so
    // false from this function always comes with a reason in error.
    WriteEdits(app, std::span(&edit, 1), "Edit " + edit.Name);
    return true;
}

// Converts typed text to the single-byte form that names are stored in. Nothing is replaced or
// skipped: a character above U+00FF, a cut-off sequence or a wrong following byte makes the whole
// conversion fail.
std::optional<std::string> Latin1FromUtf8(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            out += char(c);
            ++i;
            continue;
        }
        // Two bytes carry U+0080 to U+07FF; only up to U+00FF has a single byte.
        if ((c & 0xE0) != 0xC0 || i + 1 >= text.size()) return std::nullopt;
        const auto d = static_cast<unsigned char>(text[i + 1]);
        if ((d & 0xC0) != 0x80) return std::nullopt;
        // Five bits come from the first byte and six from the second: C3 A9 gives 3 << 6 | 0x29 =
        // 0xE9.
        const uint32_t cp = uint32_t(c & 0x1F) << 6 | (d & 0x3F);
        // The lower bound refuses two-byte spellings of plain ASCII, such as C1 81 for "A", which
        // are not valid UTF-8.
        if (cp < 0x80 || cp > 0xFF) return std::nullopt;
        out += char(cp);
        i += 2;
    }
    return out;
}

std::string_view FieldTypeName(TFieldType type)
{
    switch (type) {
    case TFieldType::None:
        return "";
    case TFieldType::I32:
        return "i32";
    case TFieldType::U32:
        return "u32";
    case TFieldType::Hex32:
        return "hex32";
    case TFieldType::I16:
        return "i16";
    case TFieldType::U16:
        return "u16";
    case TFieldType::Hex16:
        return "hex16";
    case TFieldType::I8:
        return "i8";
    case TFieldType::U8:
        return "u8";
    case TFieldType::Hex8:
        return "hex8";
    case TFieldType::F32:
        return "f32";
    case TFieldType::F32List:
        return "vector";
    case TFieldType::I8List:
        return "i8 list";
    case TFieldType::U16List:
        return "u16 list";
    case TFieldType::U32List:
        return "u32 list";
    case TFieldType::Rgba:
        return "rgba";
    case TFieldType::Text:
        return "name";
    case TFieldType::Skip:
        return "padding";
    case TFieldType::String:
        return "text";
    }
    // The switch has no default, so a type without a case of its own ends here and shows no name.
    return "";
}

} // namespace strandel
