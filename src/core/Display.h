// The display record: what the main window shows for the document, field by field under the names of
// its controls. The window mirrors it; without a window it is simply read.
#pragma once

#include <array>
#include <cstdint>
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

// The rows of the value list: keys and values in one text pool, 16 bytes of bookkeeping per row, so a
// geometry listed vertex by vertex (millions of rows) costs little more than its text.
class TValueList {
public:
    size_t size() const { return rows_.size(); }
    bool empty() const { return rows_.empty(); }
    void clear()
    {
        rows_.clear();
        rows_.shrink_to_fit();
        text_.clear();
        text_.shrink_to_fit();
        hints_.clear();
    }
    void Add(std::string_view key, std::string_view value)
    {
        if (text_.size() + key.size() + value.size() > UINT32_MAX) return; // beyond what a view can show
        Row r { uint32_t(text_.size()), uint32_t(key.size()), 0, uint32_t(value.size()) };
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

private:
    struct Row {
        uint32_t keyAt, keyLen, valueAt, valueLen;
    };
    std::vector<Row> rows_;
    std::string text_;
    std::vector<std::pair<uint32_t, std::string>> hints_;
};

// The commands that need an open document.
inline constexpr std::array<std::string_view, 16> DocCommands = {
    "Reopen1", "Save1", "SaveAs1", "SaveCopyAs1", "Close1", "FindSection1", "FindNextSection1",
    "ChangeFileVersion1", "AppendFile1", "UserDatatoFrameConversion1", "CurrentFile1", "CurrentFile2",
    "RecalculateSectionSizes1", "TextureList1", "SaveAsText1", "CheckFile1",
};

struct TDisplay {
    std::string Caption = "Strandel 0.4 BETA"; // window caption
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
