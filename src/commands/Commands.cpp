/*
 * Keeps the program's commands as one constant table, with the rules that decide whether a row is
 * shown, enabled, the default entry, and run. Callers reach the rows through Commands or
 * FindCommand, ask Visible, CanRun, IsDefault and HintText how to present one, and start it with
 * Run, which asks CanRun once more before it calls the row's Action. The rows keep no state: their
 * functions read and change the TApp handed in, and the section rows also work on the node handed
 * in. Rows flagged cfFrontEnd have no Action here, and Run answers false for them.
 */
#include "Commands.h"

#include "Associate.h"
#include "Convert.h"
#include "Decode.h"
#include "Edit.h"
#include "Entries.h"
#include "Find.h"
#include "SectionIds.h"
#include "OptionsDialog.h"
#include "Repair.h"
#include "ShellCommands.h"
#include "TextExport.h"
#include "TextureExport.h"
#include "Transplant.h"
#include "Version.h"

#include <algorithm>

namespace strandel {

namespace {

using S = TCommandScope;
using E = TCommandEffect;

// The repairs' entries run the repair of that id.
template <const char* Id> bool CanRepairNamed(const TApp& app, const TSecNode*)
{
    // The id has to be one that FindRepair knows, since the result is used without a test for
    // null, here and in RunRepairNamed. Whoever renames a repair changes the matching id constant
    // below as well.
    const TRepair* r = FindRepair(Id);
    // Removing sections asks which types first: it can run on any document with sections.
    if (r->TakesTypes) return app.Doc.Tree.Count() > 0;
    // Reached by the repairs that need no choice of types, where CanRepair can judge the document
    // as it stands. The strip repair has left above: with an empty tree its count is 0 and the
    // answer is false, with a single section it is already true.
    return CanRepair(app, *r);
}
// The id is a template argument, so each repair gets a function of its own with the signature that
// Action expects, and the row needs no extra field to carry the id. The node is ignored, because a
// repair works on the whole document.
template <const char* Id> void RunRepairNamed(TApp& app, TSecNode*) { RepairDocument(app, *FindRepair(Id)); }
// Named arrays, because a string literal cannot be a template argument while the address of a
// constant with static storage can. The text inside is what FindRepair looks up, and the
// constant's name is what the rows below pass as their template argument.
constexpr char BinMeshId[] = "bin-mesh", BoundsId[] = "bounds", TextureSetsId[] = "texture-sets",
               StructCountsId[] = "struct-counts", NamesId[] = "names", SkinWeightsId[] = "skin-weights",
               CollisionBoundsId[] = "collision-bounds", StripId[] = "strip";
// The entry of a repair of the Tools > Исправить menu: a document edit, offered where it would change
// something (worked out as the menu opens).
template <const char* Repair>
constexpr TCommandDef RepairEntry(std::string_view id, std::string_view caption, std::string_view hint)
{
    // Condition and Action are filled from the same template argument, so a row cannot test one
    // repair and run another. Fields not named here keep their defaults: without Shown the row is
    // visible at all times, and without a Shortcut it gets no line among the manual page's keys.
    // RepairStrip1 is written out in the table instead, with the same scope and effect but without
    // cfOnMenuShow.
    return { .Id = id,
        .Caption = caption,
        .Hint = hint,
        .Scope = S::Document,
        .Effect = E::Edit,
        .Flags = cfOnMenuShow,
        .Condition = CanRepairNamed<Repair>,
        .Action = RunRepairNamed<Repair> };
}

// Undo and redo name the step they would take back or make again.
std::string StepHint(const char* verb, bool can, const std::string& step)
{
    // With the verb "Undo" and a step called "Delete section" the result is "Undo Delete section";
    // when nothing can be undone it is "Undo" alone and the step is ignored. The step's name is an
    // argument, so UndoName or RedoName has been called by then, even with nothing to take back.
    return can ? std::string(verb) + " " + step : std::string(verb);
}

// Designated initialisers must follow the order in which TCommandDef declares its fields, so a new
// field goes in its proper place in a row, not at the end. An Id must stay unique, since captions
// are not: three rows share the caption of CurrentFile1, and FindCommand returns the first match.
// Several key sequences stand in one Shortcut, parted by a semicolon as in Redo1, which EditorKeys
// relies on. The functions of Section rows may use their node without a null test, because Visible
// and CanRun turn a null node away first.
const TCommandDef Table[] = {
    // ---------------------------------------------------------------- File
    { .Id = "Open1",
        .Caption = "&Открыть...",
        .Hint = "Open a RenderWare stream file",
        .Shortcut = "Ctrl+O",
        .Flags = cfDefault,
        .Action = [](TApp& app, TSecNode*) { app.Open1Click(); } },
    { .Id = "Reopen1",
        .Caption = "&Переоткрыть",
        .Hint = "Read the file of the document again",
        .Shortcut = "F5",
        .Scope = S::Document,
        .Action = [](TApp& app, TSecNode*) { app.Reopen1Click(); } },
    { .Id = "Save1",
        .Caption = "&Сохранить",
        .Hint = "Save the document to its file",
        .Shortcut = "Ctrl+S",
        .Scope = S::Document,
        .Action = [](TApp& app, TSecNode*) { app.Save1Click(); } },
    { .Id = "SaveAs1",
        .Caption = "Сохранить &Как...",
        .Hint = "Save the document under another name",
        .Scope = S::Document,
        .Action = [](TApp& app, TSecNode*) { app.SaveAs1Click(); } },
    { .Id = "SaveCopyAs1",
        .Caption = "Сохранить &Сохранить Как...",
        .Hint = "Save a copy of the document under another name; the document keeps its file",
        .Scope = S::Document,
        .Action = [](TApp& app, TSecNode*) { app.SaveCopyAs1Click(); } },
    { .Id = "CompareWith1",
        .Caption = "Сра&внить с...",
        .Hint = "Compare the document with another file: the sections that differ, in a list under the tree",
        .Scope = S::Document,
        .Flags = cfFrontEnd },
    { .Id = "Close1",
        .Caption = "З&акрыть",
        .Hint = "Close the document",
        .Scope = S::Document,
        .Action = [](TApp& app, TSecNode*) { app.Close1Click(); } },
    { .Id = "Exit1", .Caption = "Выход", .Hint = "Quit Strandel", .Shortcut = "Ctrl+X", .Flags = cfFrontEnd },

    // ---------------------------------------------------------------- Edit
    { .Id = "Undo1",
        .Caption = "&Отменить",
        .Hint = "Undo",
        .Shortcut = "Ctrl+Z",
        .Effect = E::Edit,
        .Condition = [](const TApp& app, const TSecNode*) { return app.Doc.History.CanUndo(); },
        .StateHint = [](const TApp& app) { return StepHint("Undo", app.Doc.History.CanUndo(), app.Doc.History.UndoName()); },
        .StepName = [](const TApp& app) { return app.Doc.History.CanUndo() ? app.Doc.History.UndoName() : std::string(); },
        .Action = [](TApp& app, TSecNode*) { Undo1Click(app); } },
    { .Id = "Redo1",
        .Caption = "&Повторить",
        .Hint = "Redo",
        .Shortcut = "Ctrl+Y;Ctrl+Shift+Z",
        .Effect = E::Edit,
        .Condition = [](const TApp& app, const TSecNode*) { return app.Doc.History.CanRedo(); },
        .StateHint = [](const TApp& app) { return StepHint("Redo", app.Doc.History.CanRedo(), app.Doc.History.RedoName()); },
        .StepName = [](const TApp& app) { return app.Doc.History.CanRedo() ? app.Doc.History.RedoName() : std::string(); },
        .Action = [](TApp& app, TSecNode*) { Redo1Click(app); } },

    // ---------------------------------------------------------------- Tools
    { .Id = "Options1",
        .Caption = "&Опции...",
        .Hint = "Change the options of Strandel",
        .Shortcut = "F8",
        .Flags = cfDefault | cfFrontEnd },
    { .Id = "ReloadSectionTypes1",
        .Caption = "&Перезагрузить типы секций",
        .Hint = "Read the section type catalogue RW_Secs.ini again",
        .Action = [](TApp& app, TSecNode*) { app.ReloadSectionTypes1Click(); } },
    // F9 is the hex editor's key: the check takes F7.
    { .Id = "CheckFile1",
        .Caption = "Проверить файл",
        .Hint = "Check the file for what games and hosts reject, in a panel under the tree",
        .Shortcut = "F7",
        .Scope = S::Document,
        .Flags = cfFrontEnd },
    RepairEntry<BinMeshId>("RepairBinMesh1", "Построить &Bin Mesh",
        "Build the Bin Mesh PLG of each geometry from its triangles where it is missing or disagrees"),
    RepairEntry<BoundsId>("RepairBounds1", "Пересчитать &ограничивающие сферы",
        "Recompute the bounding sphere of each morph target that leaves vertices out"),
    RepairEntry<TextureSetsId>("RepairTextureSets1", "Исправить флаги &наборов текстурных координат",
        "Set the geometry flags' texture coordinate bits and count to the sets stored"),
    RepairEntry<StructCountsId>("RepairStructCounts1", "Исправить &счётчики Struct",
        "Set the counts of clumps, frame lists, geometry lists, material lists, materials and dictionaries "
        "to the sections they hold"),
    RepairEntry<NamesId>("RepairNames1", "Обрезать &имена текстур до 31 байта",
        "Cut texture and mask names to the 31 bytes games and hosts read"),
    RepairEntry<SkinWeightsId>("RepairSkinWeights1", "Нормализовать &веса скина",
        "Divide each skinned vertex's weights by their sum where they do not sum to 1"),
    RepairEntry<CollisionBoundsId>("RepairCollisionBounds1", "Расширить &границы коллизии",
        "Grow the bounding box and sphere of each collision record to hold its vertices, spheres and boxes"),
    { .Id = "RepairStrip1",
        .Caption = "&Удалить секции типа...",
        .Hint = "Remove every section of the types you tick (Right To Render, a modeller's lock, 2d effects ...)",
        .Scope = S::Document,
        .Effect = E::Edit,
        .Condition = CanRepairNamed<StripId>,
        .Action = RunRepairNamed<StripId> },
    { .Id = "TransplantSections1",
        .Caption = "&Перенести секции из...",
        .Hint = "Copy 2d effects, night colours, collision or other sections from another model into this one",
        .Scope = S::Document,
        .Effect = E::Edit,
        .Action = [](TApp& app, TSecNode*) { TransplantFromFile(app); } },
    { .Id = "FindSection1",
        .Caption = "&Найти секцию...",
        .Hint = "Select the first section of a type you choose",
        .Shortcut = "Ctrl+F",
        .Scope = S::Document,
        .Effect = E::View,
        .Action = [](TApp& app, TSecNode*) { FindSection1Click(app); } },
    { .Id = "FindNextSection1",
        .Caption = "Найти &Следующую секцию",
        .Hint = "Select the next section of the selected section's type",
        .Shortcut = "F3",
        .Scope = S::Document,
        .Effect = E::View,
        .Action = [](TApp& app, TSecNode*) { FindNextSection1Click(app); } },
    // The version entries stand in a submenu that is enabled with a document; they change nothing without
    // one.
    { .Id = "N0x0C02FFFF1",
        .Caption = "RW 3.3 (0x0C02FFFF)",
        .Hint = "Stamp every section 0x0C02FFFF (RW 3.3)",
        .Effect = E::Edit,
        .Action = [](TApp& app, TSecNode*) { app.SetFileVersion(StampRW33); } },
    { .Id = "N0x1003FFFF1",
        .Caption = "RW 3.4 (0x1003FFFF)",
        .Hint = "Stamp every section 0x1003FFFF (RW 3.4)",
        .Effect = E::Edit,
        .Action = [](TApp& app, TSecNode*) { app.SetFileVersion(StampRW34); } },
    { .Id = "N0x1400FFFF1",
        .Caption = "RW 3.5 (0x1400FFFF)",
        .Hint = "Stamp every section 0x1400FFFF (RW 3.5)",
        .Effect = E::Edit,
        .Action = [](TApp& app, TSecNode*) { app.SetFileVersion(StampRW35); } },
    { .Id = "N0x1803FFFF1",
        .Caption = "RW 3.6 (0x1803FFFF)",
        .Hint = "Stamp every section 0x1803FFFF (RW 3.6, San Andreas)",
        .Effect = E::Edit,
        .Action = [](TApp& app, TSecNode*) { app.SetFileVersion(StampRW36); } },
    { .Id = "Other1",
        .Caption = "&Другое...",
        .Hint = "Stamp every section with a version you enter",
        .Shortcut = "Ctrl+V",
        .Effect = E::Edit,
        .Flags = cfDefault,
        .Action = [](TApp& app, TSecNode*) { app.Other1Click(); } },
    { .Id = "ShowRWVersion1",
        .Caption = "&Покахать версию RW (бета)",
        .Hint = "Show the RenderWare version the document's stamp stands for",
        .Action = [](TApp& app, TSecNode*) { app.ShowRWVersion1Click(); } },
    { .Id = "AppendFile1",
        .Caption = "&Добавить в конец файла...",
        .Hint = "Append the sections of another file after the last section",
        .Shortcut = "Ctrl+A",
        .Scope = S::Document,
        .Effect = E::Edit,
        .Action = [](TApp& app, TSecNode*) { AppendFile1Click(app); } },
    { .Id = "UserDatatoFrameConversion1",
        .Caption = "&Данные пользователя, чтобы создавать преобразования",
        .Hint = "Turn the user data of the frame list into frame names",
        .Shortcut = "Ctrl+U",
        .Scope = S::Document,
        .Effect = E::Edit,
        .Action = [](TApp& app, TSecNode*) { UserDatatoFrameConversion1Click(app); } },
    { .Id = "CurrentFile1",
        .Caption = "&Текущий файл",
        .Hint = "Convert the model to RW 3.4",
        .Shortcut = "Ctrl+D",
        .Scope = S::Document,
        .Effect = E::Edit,
        .Action = [](TApp& app, TSecNode*) { ConvertDFFtoRW341Click(app); } },
    { .Id = "BatchConversion1",
        .Caption = "&Преобразование...",
        .Hint = "Convert every model of a folder to RW 3.4",
        .Action = [](TApp& app, TSecNode*) { BatchConversion1Click(app); } },
    { .Id = "CurrentFile2",
        .Caption = "&Текущий файл",
        .Hint = "Convert the texture dictionary for the Xbox",
        .Shortcut = "Ctrl+T",
        .Scope = S::Document,
        .Effect = E::Edit,
        .Action = [](TApp& app, TSecNode*) { ConvertTXDtoXBOX1Click(app); } },
    { .Id = "BatchConversion2",
        .Caption = "&Преобразование...",
        .Hint = "Convert every texture dictionary of a folder for the Xbox",
        .Action = [](TApp& app, TSecNode*) { BatchConversion2Click(app); } },
    { .Id = "CurrentFile3",
        .Caption = "&Текущий файл",
        .Hint = "Convert the PS2 texture dictionary for the PC",
        .Scope = S::Document,
        .Effect = E::Edit,
        .Action = [](TApp& app, TSecNode*) { ConvertTXDtoPC1Click(app); } },
    { .Id = "BatchConversion3",
        .Caption = "&Преобразование...",
        .Hint = "Convert every PS2 texture dictionary of a folder for the PC",
        .Action = [](TApp& app, TSecNode*) { BatchConvert(app, *FindConversion("txd-pc")); } },
    { .Id = "RecalculateSectionSizes1",
        .Caption = "&Пересчитать размеры секции",
        .Hint = "Recalculate every section's size and offset from its contents",
        .Scope = S::Document,
        .Effect = E::Edit,
        .Action = [](TApp& app, TSecNode*) { app.RecalculateSectionSizes1Click(); } },
    { .Id = "TextureList1",
        .Caption = "&Список текстур...",
        .Hint = "List the textures the document names or holds",
        .Shortcut = "F4",
        .Scope = S::Document,
        .Flags = cfFrontEnd },
    // The four text exports stand in a submenu that is enabled with a document.
    { .Id = "SectionTree1",
        .Caption = "&Дерево секций...",
        .Hint = "Save the section tree as text",
        .Effect = E::Output,
        .Action = [](TApp& app, TSecNode*) { SectionTree1Click(app); } },
    { .Id = "HexView1",
        .Caption = "&Hex-вид...",
        .Hint = "Save the hex view as text",
        .Effect = E::Output,
        .Action = [](TApp& app, TSecNode*) { HexView1Click(app); } },
    { .Id = "ValueList1",
        .Caption = "&Важный лист...",
        .Hint = "Save the value list as text",
        .Effect = E::Output,
        .Action = [](TApp& app, TSecNode*) { ValueList1Click(app); } },
    { .Id = "DataView1",
        .Caption = "&Вид даты...",
        .Hint = "Save the data view as text",
        .Effect = E::Output,
        .Action = [](TApp& app, TSecNode*) { DataView1Click(app); } },
    { .Id = "AssociateWithDFFFiles1",
        .Caption = "&Ассоциировать с DFF-файлами...",
        .Hint = "Make Strandel the program that opens .dff files",
        .Action = [](TApp& app, TSecNode*) { AssociateWithDFFFiles1Click(app); } },
    { .Id = "NewInstance1",
        .Caption = "Новый случай",
        .Hint = "Start Strandel again on the document's file",
        .Action = [](TApp& app, TSecNode*) { NewInstance1Click(app); } },

    // ---------------------------------------------------------------- Help
    { .Id = "ViewReadme1",
        .Caption = "Показать Readme",
        .Hint = "Open the user guide",
        .Shortcut = "F1",
        .Action = [](TApp& app, TSecNode*) { ViewReadme1Click(app); } },
    { .Id = "VisitHomepage1",
        .Caption = "&Домашняя страница",
        .Hint = "Visit the homepage",
        .Shown = [](const TApp& app, const TSecNode*) { return IsRealAddress(app.Homepage); },
        .StateHint = [](const TApp& app) { return "Посетить " + app.Homepage; },
        .Action = [](TApp& app, TSecNode*) { VisitHomepage1Click(app); } },
    { .Id = "SendEmail1",
        .Caption = "&Послать e-mail",
        .Hint = "Write a mail to the developers",
        .Shown = [](const TApp& app, const TSecNode*) { return IsRealAddress(app.Mail); },
        .Action = [](TApp& app, TSecNode*) { SendEmail1Click(app); } },
    { .Id = "About1",
        .Caption = "&О программе...",
        .Hint = "Show the name, version and makers of Strandel",
        .Flags = cfDefault | cfFrontEnd },

    // ---------------------------------------------------------------- the tree's popup menu
    // The string editor is the default entry of string sections, the hex editor of the others.
    { .Id = "EditString1",
        .Caption = "Редактировать цепь...",
        .Hint = "Edit the text of a string or frame name",
        .Scope = S::Section,
        .Effect = E::Edit,
        .Shown = [](const TApp&, const TSecNode* n) { return CanEditString(n); },
        .Condition = [](const TApp&, const TSecNode* n) { return CanEditString(n); },
        .Preferred = [](const TApp&, const TSecNode* n) { return CanEditString(n); },
        .Action = [](TApp& app, TSecNode* n) { EditString(app, n); } },
    { .Id = "ViewinHexEditor1",
        .Caption = "&Вид в Hex-редакторе...",
        .Hint = "Edit the section's data in the hex editor",
        .Shortcut = "F9",
        .Scope = S::Section,
        .Effect = E::Edit,
        .Flags = cfDefault,
        .Condition = [](const TApp&, const TSecNode* n) { return CanViewInHexEditor(n); },
        .Preferred = [](const TApp&, const TSecNode* n) { return !CanEditString(n); },
        .Action = [](TApp& app, TSecNode* n) {
            // The last argument lets ViewInHexEditor ask for an editor program without knowing how
            // the question is put. The path goes by reference, so the chooser can change it in
            // place, and the chooser's answer is handed back unaltered. The lambda holds app by
            // reference and must not be kept longer than app lives.
            ViewInHexEditor(app, n, [&app](std::string& path) { return ChooseHexEditor(app.Ui, path); });
        } },
    // Expand and collapse open or close the node's whole branch in the window.
    { .Id = "ExpandChildren1",
        .Caption = "&Расширить начальные секции",
        .Hint = "Expand the section and every section below it",
        .Scope = S::Section,
        .Effect = E::View,
        .Condition = [](const TApp&, const TSecNode* n) { return n->HasChildren(); },
        .Action =
            [](TApp& app, TSecNode* n) {
                // The Condition above uses the node untested, since CanRun has already refused a
                // null one. The Action tests both the node and its children again, so a direct
                // call that goes around Run does nothing on null or on a section without children.
                // The first true opens, the second takes in the whole branch.
                if (n && n->HasChildren()) app.Doc.Tree.Expand(n, true, true);
            } },
    { .Id = "CollapseChildren1",
        .Caption = "&Уменьшить начальные секции",
        .Hint = "Collapse the section and every section below it",
        .Scope = S::Section,
        .Effect = E::View,
        .Condition = [](const TApp&, const TSecNode* n) { return n->HasChildren(); },
        .Action =
            [](TApp& app, TSecNode* n) {
                // Differs from ExpandChildren1 in the first flag alone, where false closes. The
                // second stays true, so the sections further down are closed as well and not just
                // the one chosen.
                if (n && n->HasChildren()) app.Doc.Tree.Expand(n, false, true);
            } },
    { .Id = "ImportSectionData1",
        .Caption = "&Импорт данных секции...",
        .Hint = "Replace the section's contents with a file's",
        .Shortcut = "Ctrl+I",
        .Scope = S::Section,
        .Effect = E::Edit,
        .Action = [](TApp& app, TSecNode* n) { ImportSectionData(app, n); } },
    { .Id = "ExportSectionData1",
        .Caption = "&Экспорт данных секции...",
        .Hint = "Write the section's contents to a file",
        .Shortcut = "Ctrl+E",
        .Scope = S::Section,
        .Effect = E::Output,
        .Condition = [](const TApp& app, const TSecNode* n) { return HasExportBody(app, n); },
        .Action = [](TApp& app, TSecNode* n) { ExportSectionData(app, n); } },
    { .Id = "AddSection1",
        .Caption = "&Добавить секцию...",
        .Hint = "Add an empty section of a type you choose",
        .Shortcut = "Ins",
        .Scope = S::Section,
        .Effect = E::Edit,
        .Condition = [](const TApp&, const TSecNode* n) { return CanAddSection(n); },
        .Action = [](TApp& app, TSecNode* n) { AddSection(app, n); } },
    { .Id = "CopySection1",
        .Caption = "Копировать секцию",
        .Hint = "Add a copy of the section after its siblings",
        .Shortcut = "Ctrl+C",
        .Scope = S::Section,
        .Effect = E::Edit,
        .Action = [](TApp& app, TSecNode* n) { CopySection(app, n); } },
    { .Id = "ChangeSection1",
        .Caption = "Заменить секцию...",
        .Hint = "Give the section another type",
        .Shortcut = "F2",
        .Scope = S::Section,
        .Effect = E::Edit,
        .Action = [](TApp& app, TSecNode* n) { ChangeSection(app, n); } },
    { .Id = "ClearSection1",
        .Caption = "Очистить сецию",
        .Hint = "Remove the section's data or the sections below it",
        .Shortcut = "Ctrl+Del",
        .Scope = S::Section,
        .Effect = E::Edit,
        .Condition = [](const TApp& app, const TSecNode* n) { return CanClearSection(app, n); },
        .Action = [](TApp& app, TSecNode* n) { ClearSection(app, n); } },
    { .Id = "DeleteSection1",
        .Caption = "&Удалить секцию",
        .Hint = "Delete the section with everything below it",
        .Shortcut = "Del",
        .Scope = S::Section,
        .Effect = E::Edit,
        .Action = [](TApp& app, TSecNode* n) { DeleteSection(app, n); } },
    // The entries of one kind of section: shown for that kind, enabled when the section qualifies.
    { .Id = "ConverttoFrame1",
        .Caption = "Конвертировать к структуре",
        .Hint = "Turn the user data section into a frame name",
        .Scope = S::Section,
        .Effect = E::Edit,
        .Shown = [](const TApp&, const TSecNode* n) { return n->Rec.SecType == rwUserData; },
        .Condition = [](const TApp&, const TSecNode* n) { return CanConvertToFrame(n); },
        .Action = [](TApp& app, TSecNode* n) { ConvertToFrame(app, n); } },
    { .Id = "MakeValidSkin1",
        .Caption = "Сделать шкуру имеющимся данным",
        .Hint = "Rebuild the old skin in the RW 3.3 layout with the matrices of PlayerIBMs.bin",
        .Scope = S::Section,
        .Effect = E::Edit,
        .Shown = [](const TApp& app, const TSecNode* n) { return IsOldSkin(app, n); },
        .Condition = [](const TApp& app, const TSecNode* n) { return CanMakeValidSkin(app, n); },
        .Action = [](TApp& app, TSecNode* n) { MakeValidSkin(app, n); } },
    { .Id = "ExportIBMData1",
        .Caption = "Экспорт IBM-данных",
        .Hint = "Write the skin's inverse bone matrices to PlayerIBMs.bin",
        .Scope = S::Section,
        .Effect = E::Output,
        .Shown = [](const TApp& app, const TSecNode* n) { return IsNewerSkin(app, n); },
        .Condition = [](const TApp& app, const TSecNode* n) { return CanExportIbmData(app, n); },
        .Action = [](TApp& app, TSecNode* n) { ExportIbmData(app, n); } },
    { .Id = "ExportTexture1",
        .Caption = "Export texture as PNG...",
        .Hint = "Write the texture's picture as a PNG file",
        .Scope = S::Section,
        .Effect = E::Output,
        .Shown = [](const TApp&, const TSecNode* n) { return IsTextureSection(n); },
        .Condition = [](const TApp&, const TSecNode* n) { return CanExportTexture(n); },
        .Action = [](TApp& app, TSecNode* n) { ExportTexture(app, n); } },
    // The entry lists of plugin sections (Entries.h): each asks for the entry and what to change.
    { .Id = "Add2dEffect1",
        .Caption = "Add 2d effect...",
        .Hint = "Add an entry of a type you choose at the end of the 2d effects",
        .Scope = S::Section,
        .Effect = E::Edit,
        .Shown = [](const TApp&, const TSecNode* n) { return Is2dEffectSection(n); },
        .Condition = [](const TApp&, const TSecNode* n) { return Can2dEffects(n, 0); },
        .Action = [](TApp& app, TSecNode* n) { Add2dEffect(app, n); } },
    { .Id = "Duplicate2dEffect1",
        .Caption = "Duplicate 2d effect...",
        .Hint = "Put a copy of a 2d effect entry right after it",
        .Scope = S::Section,
        .Effect = E::Edit,
        .Shown = [](const TApp&, const TSecNode* n) { return Is2dEffectSection(n); },
        .Condition = [](const TApp&, const TSecNode* n) { return Can2dEffects(n, 1); },
        .Action = [](TApp& app, TSecNode* n) { Duplicate2dEffect(app, n); } },
    { .Id = "Delete2dEffect1",
        .Caption = "Delete 2d effect...",
        .Hint = "Remove a 2d effect entry",
        .Scope = S::Section,
        .Effect = E::Edit,
        .Shown = [](const TApp&, const TSecNode* n) { return Is2dEffectSection(n); },
        .Condition = [](const TApp&, const TSecNode* n) { return Can2dEffects(n, 1); },
        .Action = [](TApp& app, TSecNode* n) { Delete2dEffect(app, n); } },
    { .Id = "Move2dEffectUp1",
        .Caption = "Move 2d effect up...",
        .Hint = "Swap a 2d effect entry with the one before it",
        .Scope = S::Section,
        .Effect = E::Edit,
        .Shown = [](const TApp&, const TSecNode* n) { return Is2dEffectSection(n); },
        .Condition = [](const TApp&, const TSecNode* n) { return Can2dEffects(n, 2); },
        .Action = [](TApp& app, TSecNode* n) { Move2dEffect(app, n, true); } },
    { .Id = "Move2dEffectDown1",
        .Caption = "Move 2d effect down...",
        .Hint = "Swap a 2d effect entry with the one after it",
        .Scope = S::Section,
        .Effect = E::Edit,
        .Shown = [](const TApp&, const TSecNode* n) { return Is2dEffectSection(n); },
        .Condition = [](const TApp&, const TSecNode* n) { return Can2dEffects(n, 2); },
        .Action = [](TApp& app, TSecNode* n) { Move2dEffect(app, n, false); } },
    { .Id = "SetNightColor1",
        .Caption = "Set night color...",
        .Hint = "Give one vertex another night colour",
        .Scope = S::Section,
        .Effect = E::Edit,
        .Shown = [](const TApp&, const TSecNode* n) { return IsNightColorsSection(n); },
        .Condition = [](const TApp&, const TSecNode* n) { return CanNightColors(n); },
        .Action = [](TApp& app, TSecNode* n) { SetNightColor(app, n); } },
    { .Id = "SetAllNightColors1",
        .Caption = "Set all night colors...",
        .Hint = "Give every vertex the same night colour",
        .Scope = S::Section,
        .Effect = E::Edit,
        .Shown = [](const TApp&, const TSecNode* n) { return IsNightColorsSection(n); },
        .Condition = [](const TApp&, const TSecNode* n) { return CanNightColors(n); },
        .Action = [](TApp& app, TSecNode* n) { SetAllNightColors(app, n); } },
    { .Id = "ScaleNightColors1",
        .Caption = "Scale night colors...",
        .Hint = "Darken or brighten every night colour by a factor; alpha stays",
        .Scope = S::Section,
        .Effect = E::Edit,
        .Shown = [](const TApp&, const TSecNode* n) { return IsNightColorsSection(n); },
        .Condition = [](const TApp&, const TSecNode* n) { return CanNightColors(n); },
        .Action = [](TApp& app, TSecNode* n) { ScaleNightColors(app, n); } },
    { .Id = "SetEffectTexture1",
        .Caption = "Set effect texture...",
        .Hint = "Name the texture and mask of a bump, environment or dual map of the material",
        .Scope = S::Section,
        .Effect = E::Edit,
        .Shown = [](const TApp&, const TSecNode* n) { return IsMaterialEffectsSection(n); },
        .Condition = [](const TApp&, const TSecNode* n) { return CanSetEffectTexture(n); },
        .Action = [](TApp& app, TSecNode* n) { SetEffectTexture(app, n); } },
    { .Id = "ClearEffectTexture1",
        .Caption = "Clear effect texture...",
        .Hint = "Remove the texture of a bump, environment or dual map of the material",
        .Scope = S::Section,
        .Effect = E::Edit,
        .Shown = [](const TApp&, const TSecNode* n) { return IsMaterialEffectsSection(n); },
        .Condition = [](const TApp&, const TSecNode* n) { return CanClearEffectTexture(n); },
        .Action = [](TApp& app, TSecNode* n) { ClearEffectTexture(app, n); } },
};

} // namespace

// Decides whether the row has a place in the menu, which is a separate question from whether it is
// enabled. ConverttoFrame1 shows the difference: it is visible on every user data section, but
// CanRun also wants CanConvertToFrame to agree, so the entry can stand there greyed out.
bool TCommandDef::Visible(const TApp& app, const TSecNode* node) const
{
    // Has to come before Shown is called: the Shown functions of section rows look into the node,
    // as ConverttoFrame1 does with its section type, and would read through a null pointer when
    // nothing is selected.
    if (Scope == TCommandScope::Section && !node) return false;
    // A row without Shown is visible as far as this test goes. A row of another scope can reach
    // its Shown with a null node, so such a function must not rely on one; the two address rows in
    // the Help part look at app alone.
    return !Shown || Shown(app, node);
}

// Two tests in a row: first what the scope demands, then the row's own Condition. Take
// ExpandChildren1: with no node the scope refuses it, on a section without children the scope lets
// it through and the Condition refuses it, and on a section with children both agree. Nothing is
// changed here, so it can be asked as often as a menu is drawn.
bool TCommandDef::CanRun(const TApp& app, const TSecNode* node) const
{
    // The cases can only refuse. A scope that is satisfied breaks out of the switch, so that the
    // Condition at the end still has its say; returning true from a case would skip it.
    switch (Scope) {
    case TCommandScope::Section:
        // Asking Visible as well means that a section command which is hidden for this node cannot
        // be run by its key or by its Id either. ExportTexture1 on a section that is no texture is
        // refused here, before CanExportTexture sees a section of the wrong kind.
        if (!node || !Visible(app, node)) return false;
        break;
    case TCommandScope::Document:
        // The display keeps the enabled state of document commands under their Id, so the Id is
        // more than a label: changed in the table alone, it would no longer match the entry looked
        // up here. The node plays no part, so a document command can run with nothing selected.
        if (!app.Display.CommandEnabled(Id)) return false;
        break;
    // A program command demands neither a document nor a node. What else it needs stands in its
    // Condition or is left to its Action.
    case TCommandScope::Program:
        break;
    }
    // No Condition counts as a yes. Because the scope was tested first, the repairs' conditions,
    // which have to look through the document, are not worked out while the display has the
    // command disabled. RepairStrip1, for example, is refused here when it is enabled but the tree
    // holds 0 sections.
    return !Condition || Condition(app, node);
}

// The default can depend on the section or be fixed. A row with Preferred answers for the node at
// hand; a row without it, or a call without a node, falls back on the cfDefault flag.
bool TCommandDef::IsDefault(const TApp& app, const TSecNode* node) const
{
    // When there is a node, Preferred outranks the flag. On a string section ViewinHexEditor1
    // answers false although it carries cfDefault, and EditString1 answers true; on other sections
    // it is the other way round. Their two Preferred functions are exact opposites, so one section
    // never gets both as default, and a change to one has to be mirrored in the other. With a null
    // node the flag decides: true for the hex editor, false for the string editor.
    return Preferred && node ? Preferred(app, node) : (Flags & cfDefault) != 0;
}

// Gives the hint as it should read at this moment, so it is to be asked again whenever the
// document changes: after an edit, Undo1 names another step than before.
std::string TCommandDef::HintText(const TApp& app) const
{
    // StateHint replaces the fixed Hint and is not added to it, so it has to return a complete
    // text of its own, as StepHint does by giving the bare verb when there is no step. The Hint is
    // a view and is copied into a string, so the caller owns the result in both cases.
    return StateHint ? StateHint(app) : std::string(Hint);
}

// True means that the Action was called, not that it achieved anything: its outcome is not looked
// at, and an exception thrown in it passes through to the caller. False means that nothing was
// done.
bool TCommandDef::Run(TApp& app, TSecNode* node) const
{
    // CanRun is asked again even if the caller asked before, since the document or the selection
    // may have changed after the menu was drawn, and a key press may come without any menu. Action
    // is tested first, so a front-end row such as CompareWith1 leaves before its scope is looked
    // at. The two reasons for false look alike from outside; the caller tells them apart by
    // cfFrontEnd.
    if (!Action || !CanRun(app, node)) return false;
    // The Action may take the node out of the tree, as DeleteSection1 does, or replace the whole
    // document, as Reopen1 does. A caller should therefore not use its node pointer after Run
    // without looking it up again.
    Action(app, node);
    return true;
}

// Hands out a view of the table, not a copy. The rows live as long as the program and are
// constant, so pointers to them can be kept. They come in the order of the table, which is also
// the order in which EditorKeys lists the keys in the manual page.
std::span<const TCommandDef> Commands()
{
    // The span takes its length from the array's type, so a row added to the table is counted
    // without any number to keep in step.
    return Table;
}

// The way to a row for callers that know only its Id. The comparison is exact, including upper and
// lower case and the final digit: "Undo1" finds its row, while "undo1" and "Undo" give null, which
// the caller has to test for before using the result.
const TCommandDef* FindCommand(std::string_view id)
{
    // The projection compares the Id field alone and copies no row. The search goes from the top
    // and stops at the first match, so of two rows with the same Id the lower one could not be
    // reached.
    auto it = std::ranges::find(Table, id, &TCommandDef::Id);
    // Turns the end position, which must not be dereferenced, into a null pointer; otherwise the
    // address returned is that of the row in the table itself.
    return it == std::end(Table) ? nullptr : &*it;
}

} // namespace strandel
