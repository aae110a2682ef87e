// The display record: what the main window shows for the document, field by field under the names of
// its controls. The window mirrors it; without a window it is simply read.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace strandel {

struct TValueRow {
    std::string Key;
    std::string Value;
};

// The commands that need an open document.
inline constexpr std::array<std::string_view, 15> DocCommands = {
    "Reopen1", "Save1", "SaveAs1", "SaveCopyAs1", "Close1", "FindSection1", "FindNextSection1",
    "ChangeFileVersion1", "AppendFile1", "UserDatatoFrameConversion1", "CurrentFile1", "CurrentFile2",
    "RecalculateSectionSizes1", "TextureList1", "SaveAsText1",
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
    std::vector<TValueRow> vlData;
    bool ViewsEnabled = true;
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
        memoData.clear();
        vlData.clear();
    }
};

} // namespace strandel
