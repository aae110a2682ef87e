// The display record: what the main window shows for the document, field by field under the names of
// its controls. The window mirrors it; without a window it is simply read.
#pragma once

#include "ProgramVersion.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace strandel {

class TSecNode;

// Writes bytes below 32 and 127 as "\xNN" (for texts read from section data that go to a terminal, which
// would act on escape sequences and line breaks).
inline std::string EscapeControlBytes(std::string_view text)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        if (c < 32 || c == 127) {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += ch;
        }
    }
    return out;
}

struct TValueRow {
    std::string Key;
    std::string Value;
};

// How a value-list row's bytes read: the number notations, lists of numbers, colours and texts the
// decoders show. None is a row that stands for no single field (a heading, a worked-out value, bytes
// shown in a form of their own); its bytes are still known, but it cannot be edited as a value.
enum class TFieldType : uint8_t {
    None,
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
    F32List, // Count floats, "f3; f3; ..." (positions, directions)
    I8List, // Count signed bytes, "a; b; ..."
    U16List, // Count 16-bit words, "a; b; ..." (a triangle's vertex indices)
    U32List, // Count words, "a; b; ..."
    Rgba, // four bytes, "r; g; b; a"
    Text, // Count bytes of text, shown up to the first NUL and padded with NULs
    Skip, // Count bytes not shown (padding, run-time pointers)
    String, // the whole body as text: a String section or a frame name, whose size follows the text
};

// The bytes of one value of a type (of one element of a list, of one character of a text); 0 for None and
// String, whose bytes are the row's own.
constexpr uint32_t FieldTypeWidth(TFieldType t)
{
    switch (t) {
    case TFieldType::I32:
    case TFieldType::U32:
    case TFieldType::Hex32:
    case TFieldType::F32:
    case TFieldType::F32List:
    case TFieldType::U32List:
    case TFieldType::Rgba:
        return 4;
    case TFieldType::I16:
    case TFieldType::U16:
    case TFieldType::Hex16:
    case TFieldType::U16List:
        return 2;
    case TFieldType::I8:
    case TFieldType::U8:
    case TFieldType::Hex8:
    case TFieldType::I8List:
    case TFieldType::Text:
    case TFieldType::Skip:
        return 1;
    case TFieldType::None:
    case TFieldType::String:
        break;
    }
    return 0;
}

// A value with a name: an enumeration value, or one bit of a flag word.
struct TNamedValue {
    uint32_t Value;
    const char* Name;
};

// What a row stands for in its section's body: where its bytes are, how they read, and whether the row may
// be edited as a value. A row whose value steers the layout of what follows (a count, a type, a size) is
// locked: Lock says which command changes it. A flag word some of whose bits steer the layout names them in
// FixedBits: the others may be edited, and Lock says why those may not.
struct TRowField {
    TFieldType Type = TFieldType::None;
    uint32_t Count = 1;
    std::span<const TNamedValue> Names = {};
    std::span<const TNamedValue> Bits = {};
    const char* Lock = nullptr;
    uint32_t FixedBits = 0;
    uint32_t Offset = 0; // in the body
    uint32_t Length = 0;

    bool Editable() const { return Type != TFieldType::None && Type != TFieldType::Skip && (!Lock || FixedBits); }
};

// The rows of the value list: keys and values in one text pool, 28 bytes of bookkeeping per row (the texts'
// places, the field's bytes and its kind), so a geometry listed vertex by vertex (millions of rows) costs
// little more than its text. The kinds of field (type, names, lock) are few per section and kept once.
class TValueList {
public:
    size_t size() const { return rows_.size(); }
    bool empty() const { return rows_.empty(); }
    void clear()
    {
        // The buffers stay for the next section (showing section after section, as dump does, then
        // allocates nothing), unless a big section left them big.
        rows_.clear();
        if (rows_.capacity() > KeepRows) std::vector<Row>().swap(rows_);
        text_.clear();
        if (text_.capacity() > KeepText) std::string().swap(text_);
        hints_.clear();
        kinds_.clear();
        lastKind_ = 0;
    }
    void Add(std::string_view key, std::string_view value, const TRowField& field = {})
    {
        if (text_.size() + key.size() + value.size() > UINT32_MAX) return; // beyond what a view can show
        Row r { uint32_t(text_.size()), uint32_t(key.size()), 0, uint32_t(value.size()), field.Offset, field.Length,
            KindOf(field) };
        text_.append(key);
        r.valueAt = uint32_t(text_.size());
        text_.append(value);
        rows_.push_back(r);
    }
    std::string_view Key(size_t i) const { return std::string_view(text_).substr(rows_[i].keyAt, rows_[i].keyLen); }
    std::string_view Value(size_t i) const
    {
        return std::string_view(text_).substr(rows_[i].valueAt, rows_[i].valueLen);
    }
    TValueRow operator[](size_t i) const { return { std::string(Key(i)), std::string(Value(i)) }; }
    TRowField Field(size_t i) const
    {
        const Row& r = rows_[i];
        TRowField f;
        if (r.kind) {
            const Kind& k = kinds_[r.kind - 1];
            f.Type = k.Type();
            f.Count = k.Count();
            f.Names = k.Names;
            f.Bits = k.Bits;
            f.Lock = k.Lock;
            f.FixedBits = k.FixedBits;
        }
        f.Offset = r.offset;
        f.Length = r.length;
        return f;
    }
    // What a row's number means, where its label does not say (shown as the row's tooltip). The last row
    // added gets it; few rows have one, so they are kept apart from the rows.
    void HintLast(std::string hint)
    {
        if (!rows_.empty()) hints_.emplace_back(uint32_t(rows_.size() - 1), std::move(hint));
    }
    std::string_view Hint(size_t i) const
    {
        for (const auto& [row, hint] : hints_)
            if (row == i) return hint;
        return {};
    }
    size_t TextBytes() const { return text_.size(); }
    // The row that stands for the byte at offset of the body: of the rows whose bytes hold it, the one of
    // fewest bytes (a value rather than a block around it), the first of those; size() when none does.
    size_t RowOfByte(uint32_t offset) const
    {
        size_t best = rows_.size();
        for (size_t i = 0; i < rows_.size(); ++i) {
            const Row& r = rows_[i];
            if (r.length == 0 || offset < r.offset || offset - r.offset >= r.length) continue;
            if (best == rows_.size() || r.length < rows_[best].length) best = i;
        }
        return best;
    }

private:
    struct Row {
        uint32_t keyAt, keyLen, valueAt, valueLen;
        uint32_t offset, length, kind; // kind: 0 for a plain None row, else 1 + the index in kinds_
    };
    static constexpr size_t KeepRows = 4096, KeepText = 256 * 1024, RecentKinds = 8;
    struct Kind {
        // The type and the count in one word, compared first (and as one: comparing the two narrow fields
        // of a copy made on the stack stalled the search on every row).
        uint64_t TypeCount;
        std::span<const TNamedValue> Names, Bits;
        const char* Lock;
        uint32_t FixedBits;
        static uint64_t Pack(TFieldType type, uint32_t count) { return uint64_t(type) << 32 | count; }
        TFieldType Type() const { return TFieldType(TypeCount >> 32); }
        uint32_t Count() const { return uint32_t(TypeCount); }
        bool operator==(const Kind& o) const
        {
            return TypeCount == o.TypeCount && Names.data() == o.Names.data() && Names.size() == o.Names.size()
                && Bits.data() == o.Bits.data() && Bits.size() == o.Bits.size() && Lock == o.Lock
                && FixedBits == o.FixedBits;
        }
    };
    uint32_t KindOf(const TRowField& f)
    {
        if (f.Type == TFieldType::None && !f.Lock) return 0;
        const Kind k { Kind::Pack(f.Type, f.Count), f.Names, f.Bits, f.Lock, f.FixedBits };
        // Rows of one kind come in runs (the entries of a list), or a few kinds in turn (the fields of each
        // entry): the last kind is asked first, then the last few added. A kind met again after those is
        // added again, which costs its few bytes but never a search through every kind of the section.
        if (lastKind_ && kinds_[lastKind_ - 1] == k) return lastKind_;
        for (size_t i = kinds_.size(), stop = kinds_.size() > RecentKinds ? kinds_.size() - RecentKinds : 0; i > stop; --i)
            if (kinds_[i - 1] == k) return lastKind_ = uint32_t(i);
        kinds_.push_back(k);
        return lastKind_ = uint32_t(kinds_.size());
    }
    std::vector<Row> rows_;
    std::string text_;
    std::vector<std::pair<uint32_t, std::string>> hints_;
    std::vector<Kind> kinds_;
    uint32_t lastKind_ = 0;
};

// The commands that need an open document.
inline constexpr std::array<std::string_view, 28> DocCommands = {
    "Reopen1", "Save1", "SaveAs1", "SaveCopyAs1", "Close1", "FindSection1", "FindNextSection1",
    "ChangeFileVersion1", "AppendFile1", "UserDatatoFrameConversion1", "CurrentFile1", "CurrentFile2", "CurrentFile3",
    "RecalculateSectionSizes1", "TextureList1", "SaveAsText1", "CheckFile1", "Repair1", "RepairBinMesh1",
    "RepairBounds1", "RepairTextureSets1", "RepairStructCounts1", "RepairNames1", "RepairSkinWeights1",
    "RepairCollisionBounds1", "RepairStrip1", "TransplantSections1", "CompareWith1",
};

struct TDisplay {
    std::string Caption = ProgramTitle; // window caption
    std::string lblFile = "No file loaded.";
    std::string lblFileHint;
    std::string lblFileSize;
    std::string lblFileVersion;
    std::string lblSecID;
    std::string lblSecName;
    std::string lblSecSize;
    std::string lblSecOffset;
    std::string lblSecInfo;
    std::string MemoSecPath;
    std::string memoHex;
    std::string memoData;
    TValueList vlData;
    // The section the labels and views show (none when cleared).
    TSecNode* ShownNode = nullptr;
    // The hex view: the table of this node's body (when set), else the text of memoHex.
    TSecNode* HexNode = nullptr;
    uint32_t HexBase = 0; // added to the row offsets (the body's file offset when AbsOffset is on)
    bool ViewsEnabled = true;
    // Counts the changes of the three views (hex, value list, data view), so that a window reloads them
    // only when they changed.
    uint64_t ViewsVersion = 0;
    int prg = 0;
    std::array<bool, DocCommands.size()> Enabled {};

    bool CommandEnabled(std::string_view name) const
    {
        for (size_t i = 0; i < DocCommands.size(); ++i)
            if (DocCommands[i] == name) return Enabled[i];
        return true; // commands that need no document
    }
    void SetEnabled(std::string_view name, bool on)
    {
        for (size_t i = 0; i < DocCommands.size(); ++i)
            if (DocCommands[i] == name) Enabled[i] = on;
    }
    // Empties the labels and views of the selected section.
    void ClearSection()
    {
        lblSecID.clear();
        lblSecName.clear();
        lblSecSize.clear();
        lblSecOffset.clear();
        lblSecInfo.clear();
        MemoSecPath.clear();
        memoHex.clear();
        ShownNode = nullptr;
        HexNode = nullptr;
        HexBase = 0;
        memoData.clear();
        vlData.clear();
        ++ViewsVersion;
    }
};

} // namespace strandel
