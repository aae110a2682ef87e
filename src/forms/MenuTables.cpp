/*
 * Describes the main menu and the tree's popup menu as two constant tables in which each entry
 * names its parent. A submenu's entry stands before the entries that name it, so one pass from top
 * to bottom meets each parent first: Tools1, then Commands1, then ChangeFileVersion1, then its
 * versions. Keep that order when adding entries. Names are unique across both tables, which is why
 * there are CurrentFile1 and CurrentFile2. Submenus carry a caption here; commands and separators
 * leave it empty.
 */
#include "MenuTables.h"

namespace strandel {

namespace {
// The main menu, in order.
const MenuDef MainMenuDefs[] = {
    { "", "File1", mfSubmenu, "&Файл" },
    { "File1", "Open1", mfCommand },
    { "File1", "Reopen1", mfCommand },
    { "File1", "OpenRecent1", mfSubmenu, "Недавно открытые" },
    { "File1", "N3", mfSeparator },
    { "File1", "Save1", mfCommand },
    { "File1", "SaveAs1", mfCommand },
    { "File1", "SaveCopyAs1", mfCommand },
    { "File1", "N2", mfSeparator },
    { "File1", "Close1", mfCommand },
    { "File1", "N1", mfSeparator },
    { "File1", "Exit1", mfCommand },
    { "", "Edit1", mfSubmenu, "&Правка" },
    { "Edit1", "Undo1", mfCommand },
    { "Edit1", "Redo1", mfCommand },
    { "", "Tools1", mfSubmenu, "&Инструменты" },
    { "Tools1", "Options1", mfCommand },
    { "Tools1", "ReloadSectionTypes1", mfCommand },
    { "Tools1", "N8", mfSeparator },
    { "Tools1", "FindSection1", mfCommand },
    { "Tools1", "FindNextSection1", mfCommand },
    { "Tools1", "N6", mfSeparator },
    { "Tools1", "Commands1", mfSubmenu, "&Команды" },
    { "Commands1", "ChangeFileVersion1", mfSubmenu, "&Выбрать версию файла" },
    { "ChangeFileVersion1", "N0x0C02FFFF1", mfCommand },
    { "ChangeFileVersion1", "N0x1003FFFF1", mfCommand },
    { "ChangeFileVersion1", "N0x1400FFFF1", mfCommand },
    { "ChangeFileVersion1", "N14", mfSeparator },
    { "ChangeFileVersion1", "Other1", mfCommand },
    { "ChangeFileVersion1", "ShowRWVersion1", mfCommand },
    { "Commands1", "N13", mfSeparator },
    { "Commands1", "AppendFile1", mfCommand },
    { "Commands1", "UserDatatoFrameConversion1", mfCommand },
    { "Commands1", "ConvertDFFtoRW341", mfSubmenu, "Сконвертировать DFF к RW 3.4" },
    { "ConvertDFFtoRW341", "CurrentFile1", mfCommand },
    { "ConvertDFFtoRW341", "BatchConversion1", mfCommand },
    { "Commands1", "ConvertTXDtoXBOX1", mfSubmenu, "Сконвертировать &TXD для XBOX" },
    { "ConvertTXDtoXBOX1", "CurrentFile2", mfCommand },
    { "ConvertTXDtoXBOX1", "BatchConversion2", mfCommand },
    { "Commands1", "N16", mfSeparator },
    { "Commands1", "RecalculateSectionSizes1", mfCommand },
    { "Tools1", "TextureList1", mfCommand },
    { "Tools1", "SaveAsText1", mfSubmenu, "&Сохранить как текст" },
    { "SaveAsText1", "SectionTree1", mfCommand },
    { "SaveAsText1", "HexView1", mfCommand },
    { "SaveAsText1", "ValueList1", mfCommand },
    { "SaveAsText1", "DataView1", mfCommand },
    { "Tools1", "N9", mfSeparator },
    { "Tools1", "AssociateWithDFFFiles1", mfCommand },
    { "Tools1", "NewInstance1", mfCommand },
    { "", "Help1", mfSubmenu, "&Помощь" },
    { "Help1", "ViewReadme1", mfCommand },
    { "Help1", "N12", mfSeparator },
    { "Help1", "VisitHomepage1", mfCommand },
    { "Help1", "SendEmail1", mfCommand },
    { "Help1", "N15", mfSeparator },
    { "Help1", "About1", mfCommand },
};

// The tree's popup menu.
const MenuDef PopupMenuDefs[] = {
    { "popup", "EditString1", mfHidden },
    { "popup", "ViewinHexEditor1", mfCommand },
    { "popup", "N5", mfSeparator },
    { "popup", "ExpandChildren1", mfCommand },
    { "popup", "CollapseChildren1", mfCommand },
    { "popup", "N4", mfSeparator },
    { "popup", "ImportSectionData1", mfCommand },
    { "popup", "ExportSectionData1", mfCommand },
    { "popup", "N7", mfSeparator },
    { "popup", "AddSection1", mfCommand },
    { "popup", "CopySection1", mfCommand },
    { "popup", "ChangeSection1", mfCommand },
    { "popup", "ClearSection1", mfCommand },
    { "popup", "DeleteSection1", mfCommand },
    { "popup", "N11", mfSeparator },
    { "popup", "ConverttoFrame1", mfCommand },
    { "popup", "MakeValidSkin1", mfCommand },
    { "popup", "ExportIBMData1", mfCommand },
    { "popup", "ExportTexture1", mfHidden },
};
} // namespace

// The span points at a constant array that lives as long as the program, so callers may keep it
// and free nothing. Place an entry by its parent and not by the submenu met last: TextureList1
// goes back to Tools1 after the whole Commands1 branch. OpenRecent1 is the one submenu with no
// entries of its own in the table.
std::span<const MenuDef> MainMenu() { return MainMenuDefs; }
// The parent name "popup" has no entry of its own, so whoever walks the table must already have a
// menu for it. mfCommand is 0 and cannot be tested as a bit: EditString1 and ExportTexture1 are
// commands too, though their flags are mfHidden. An entry is a command when neither mfSeparator
// nor mfSubmenu is set.
std::span<const MenuDef> PopupMenu() { return PopupMenuDefs; }

} // namespace strandel
