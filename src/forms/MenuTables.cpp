#include "MenuTables.h"

namespace strandel {

namespace {
// The main menu, in order.
const MenuDef MainMenuDefs[] = {
    { "", "File1", "&Файл", "", mfSubmenu },
    { "File1", "Open1", "&Открыть...", "Ctrl+O", mfDefault },
    { "File1", "Reopen1", "&Переоткрыть", "F5", 0 },
    { "File1", "OpenRecent1", "Недавно открытые", "", mfSubmenu },
    { "File1", "N3", "-", "", mfSeparator },
    { "File1", "Save1", "&Сохранить", "Ctrl+S", 0 },
    { "File1", "SaveAs1", "Сохранить &Как...", "", 0 },
    { "File1", "SaveCopyAs1", "Сохранить &Сохранить Как...", "", 0 },
    { "File1", "N2", "-", "", mfSeparator },
    { "File1", "Close1", "З&акрыть", "", 0 },
    { "File1", "N1", "-", "", mfSeparator },
    { "File1", "Exit1", "Выход", "Ctrl+X", 0 },
    { "", "Edit1", "&Правка", "", mfSubmenu },
    { "Edit1", "Undo1", "&Отменить", "Ctrl+Z", 0 },
    { "Edit1", "Redo1", "&Повторить", "Ctrl+Y;Ctrl+Shift+Z", 0 },
    { "", "Tools1", "&Инструменты", "", mfSubmenu },
    { "Tools1", "Options1", "&Опции...", "F8", mfDefault },
    { "Tools1", "ReloadSectionTypes1", "&Перезагрузить типы секций", "", 0 },
    { "Tools1", "N8", "-", "", mfSeparator },
    { "Tools1", "FindSection1", "&Найти секцию...", "Ctrl+F", 0 },
    { "Tools1", "FindNextSection1", "Найти &Следующую секцию", "F3", 0 },
    { "Tools1", "N6", "-", "", mfSeparator },
    { "Tools1", "Commands1", "&Команды", "", mfSubmenu },
    { "Commands1", "ChangeFileVersion1", "&Выбрать версию файла", "", mfSubmenu },
    { "ChangeFileVersion1", "N0x0C02FFFF1", "RW 3.3 (0x0C02FFFF)", "", 0 },
    { "ChangeFileVersion1", "N0x1003FFFF1", "RW 3.4 (0x1003FFFF)", "", 0 },
    { "ChangeFileVersion1", "N0x1400FFFF1", "RW 3.5 (0x1400FFFF)", "", 0 },
    { "ChangeFileVersion1", "N14", "-", "", mfSeparator },
    { "ChangeFileVersion1", "Other1", "&Другое...", "Ctrl+V", mfDefault },
    { "ChangeFileVersion1", "ShowRWVersion1", "&Покахать версию RW (бета)", "", 0 },
    { "Commands1", "N13", "-", "", mfSeparator },
    { "Commands1", "AppendFile1", "&Добавить в конец файла...", "Ctrl+A", 0 },
    { "Commands1", "UserDatatoFrameConversion1", "&Данные пользователя, чтобы создавать преобразования", "Ctrl+U", 0 },
    { "Commands1", "ConvertDFFtoRW341", "Сконвертировать DFF к RW 3.4", "", mfSubmenu },
    { "ConvertDFFtoRW341", "CurrentFile1", "&Текущий файл", "Ctrl+D", 0 },
    { "ConvertDFFtoRW341", "BatchConversion1", "&Преобразование...", "", 0 },
    { "Commands1", "ConvertTXDtoXBOX1", "Сконвертировать &TXD для XBOX", "", mfSubmenu },
    { "ConvertTXDtoXBOX1", "CurrentFile2", "&Текущий файл", "Ctrl+T", 0 },
    { "ConvertTXDtoXBOX1", "BatchConversion2", "&Преобразование...", "", 0 },
    { "Commands1", "N16", "-", "", mfSeparator },
    { "Commands1", "RecalculateSectionSizes1", "&Пересчитать размеры секции", "", 0 },
    { "Tools1", "TextureList1", "&Список текстур...", "F4", 0 },
    { "Tools1", "SaveAsText1", "&Сохранить как текст", "", mfSubmenu },
    { "SaveAsText1", "SectionTree1", "&Дерево секций...", "", 0 },
    { "SaveAsText1", "HexView1", "&Hex-вид...", "", 0 },
    { "SaveAsText1", "ValueList1", "&Важный лист...", "", 0 },
    { "SaveAsText1", "DataView1", "&Вид даты...", "", 0 },
    { "Tools1", "N9", "-", "", mfSeparator },
    { "Tools1", "AssociateWithDFFFiles1", "&Ассоциировать с DFF-файлами...", "", 0 },
    { "Tools1", "NewInstance1", "Новый случай", "", 0 },
    { "", "Help1", "&Помощь", "", mfSubmenu },
    { "Help1", "ViewReadme1", "Показать Readme", "F1", 0 },
    { "Help1", "N12", "-", "", mfSeparator },
    { "Help1", "VisitHomepage1", "&Домашняя страница", "", 0 },
    { "Help1", "SendEmail1", "&Послать e-mail", "", 0 },
    { "Help1", "N15", "-", "", mfSeparator },
    { "Help1", "About1", "&О программе...", "", mfDefault },
};

// The tree's popup menu.
const MenuDef PopupMenuDefs[] = {
    { "popup", "EditString1", "Редактировать цепь...", "", 0 },
    { "popup", "ViewinHexEditor1", "&Вид в Hex-редакторе...", "F9", mfDefault },
    { "popup", "N5", "-", "", mfSeparator },
    { "popup", "ExpandChildren1", "&Расширить начальные секции", "", 0 },
    { "popup", "CollapseChildren1", "&Уменьшить начальные секции", "", 0 },
    { "popup", "N4", "-", "", mfSeparator },
    { "popup", "ImportSectionData1", "&Импорт данных секции...", "Ctrl+I", 0 },
    { "popup", "ExportSectionData1", "&Экспорт данных секции...", "Ctrl+E", 0 },
    { "popup", "N7", "-", "", mfSeparator },
    { "popup", "AddSection1", "&Добавить секцию...", "Ins", 0 },
    { "popup", "CopySection1", "Копировать секцию", "Ctrl+C", 0 },
    { "popup", "ChangeSection1", "Заменить секцию...", "F2", 0 },
    { "popup", "ClearSection1", "Очистить сецию", "Ctrl+Del", 0 },
    { "popup", "DeleteSection1", "&Удалить секцию", "Del", 0 },
    { "popup", "N11", "-", "", mfSeparator },
    { "popup", "ConverttoFrame1", "Конвертировать к структуре", "", 0 },
    { "popup", "MakeValidSkin1", "Сделать шкуру имеющимся данным", "", 0 },
    { "popup", "ExportIBMData1", "Экспорт IBM-данных", "", 0 },
    { "popup", "ExportTexture1", "Export texture as PNG...", "", 0 },
};
} // namespace

std::span<const MenuDef> MainMenu() { return MainMenuDefs; }
std::span<const MenuDef> PopupMenu() { return PopupMenuDefs; }

} // namespace strandel
