// The command table: every command is offered exactly when running it would do something, and the table
// holds together (ids, keys, scopes, the commands of the open document).
#include "Commands.h"
#include "QuietObserver.h"

#include "Convert.h"
#include "Display.h"
#include "EditFixture.h"
#include "Samples.h"
#include "SectionIds.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>

using namespace strandel;
using namespace strandel::test;

namespace {

// ---------------------------------------------------------------- documents and sections

Bytes UserData(std::string_view title, int32_t type, const std::string& text)
{
    ByteWriter w;
    w.I32(1).I32(int32_t(title.size())).Fixed(title, title.size()).I32(type).I32(1);
    w.I32(int32_t(text.size())).Fixed(text, text.size());
    return w.Take();
}

// The older skin layout: bone count and vertex count, 20 bytes a vertex, then 68 bytes a bone.
Bytes OldSkin(uint32_t bones, uint32_t vertices, size_t matrixBytes)
{
    ByteWriter w;
    w.U32(bones).U32(vertices).Zeros(20 * vertices + matrixBytes);
    return w.Take();
}

// A document of the newer versions with the odd sections: Clump > [String, Extension (empty), Extension >
// [user data naming no string, user data without data], Extension > [skin without data, skin too short for
// its matrices], Extension > [Struct, five kept bytes], Texture Native > [Struct of a PS2 texture,
// Extension]].
Bytes OddModel()
{
    ChunkBuilder b(0x1803FFFF);
    b.Begin(rwClump).Data(rwString, RwString("abc")).Empty(rwExtension);
    b.Begin(rwExtension).Data(rwUserData, UserData("name", 4, "x")).Empty(rwUserData).End();
    Bytes shortSkin(4 + 100, 1);
    PutU32LE(shortSkin.data(), 24);
    b.Begin(rwExtension).Empty(rwSkin).Data(rwSkin, shortSkin).End();
    b.Begin(rwExtension).Data(rwStruct, Fill(4)).Raw({ 1, 2, 3, 4, 5 }).End();
    b.Begin(rwTextureNative).Data(rwStruct, ByteWriter().U32(0x00325350).Zeros(100).Take()).Empty(rwExtension).End();
    b.End();
    return b.Take();
}

// The same for a 0x310 model: Clump > Extension > [skin without data, skin whose vertices run past its end].
Bytes OldOddModel()
{
    ChunkBuilder b(0x310);
    Bytes cut = OldSkin(24, 9, 0);
    cut.resize(50);
    b.Begin(rwClump).Begin(rwExtension).Empty(rwSkin).Data(rwSkin, cut).End().End();
    return b.Take();
}

// A model whose last section runs past the end of the file: it loads without data, with a size.
Bytes CutShortModel()
{
    ChunkBuilder b(0x1803FFFF);
    b.Begin(rwClump).Data(rwStruct, Fill(4)).End();
    b.Header(rwString, 100, 0x1803FFFF).Raw(Fill(10));
    return b.Take();
}

using TFind = std::function<TSecNode*(TApp&)>;

TFind TypeAt(uint32_t type, int nth = 0)
{
    return [type, nth](TApp& app) {
        int seen = 0;
        for (TSecNode* n = app.Doc.Tree.GetFirstNode(); n; n = app.Doc.Tree.GetNext(n))
            if (n->Rec.SecType == type && seen++ == nth) return n;
        return static_cast<TSecNode*>(nullptr);
    };
}
TFind Index(size_t i)
{
    return [i](TApp& app) { return app.Doc.Tree.Item(i); };
}
TFind Last()
{
    return [](TApp& app) { return app.Doc.Tree.Top(app.Doc.Tree.TopCount() - 1); };
}

struct TSectionCase {
    const char* name;
    Bytes (*document)();
    TFind find;
    // Changes the found section before the commands run (a state no file loads into).
    std::function<void(TApp&, TSecNode*)> tweak = {};
};

const std::vector<TSectionCase>& SectionCases()
{
    static const std::vector<TSectionCase> cases = {
        { "the top-level clump of a model", MakeSkinnedPed, Index(0) },
        { "a struct with data", MakeSkinnedPed, Index(1) },
        { "a frame name", MakeSkinnedPed, TypeAt(rwFrameName) },
        { "an HAnim section", MakeSkinnedPed, TypeAt(rwHAnim) },
        { "a skin at RW 3.3", MakeSkinnedPed, TypeAt(rwSkin) },
        { "a frame list (a container)", MakeSkinnedPed, TypeAt(rwFrameList) },
        { "a skin of a 0x310 model", MakeOldUserDataModel, TypeAt(rwSkin) },
        { "user data naming its frame", MakeOldUserDataModel, TypeAt(rwUserData) },
        { "a frame list extension of a 0x310 model", MakeOldUserDataModel,
            [](TApp& app) { return TypeAt(rwUserData)(app)->Parent(); } },
        { "a texture dictionary", MakeDxtTxd, Index(0) },
        { "a texture native", MakeDxtTxd, TypeAt(rwTextureNative) },
        { "a texture native's struct", MakeDxtTxd, [](TApp& app) { return TypeAt(rwTextureNative)(app)->Child(0); } },
        { "a texture native's extension", MakeDxtTxd,
            [](TApp& app) { return TypeAt(rwTextureNative)(app)->Child(1); } },
        { "a texture cut short in its first level", MakeDxtTxd,
            [](TApp& app) { return TypeAt(rwTextureNative)(app)->Child(0); },
            [](TApp&, TSecNode* n) {
                Bytes head(n->Rec.Data.Memory(), n->Rec.Data.Memory() + 100);
                n->Rec.Data.Assign(head.data(), head.size());
                n->Rec.Size = 100;
            } },
        { "a PS2 texture native", OddModel, TypeAt(rwTextureNative) },
        { "a string", OddModel, TypeAt(rwString) },
        { "an empty extension", OddModel, TypeAt(rwExtension) },
        { "user data naming no string", OddModel, TypeAt(rwUserData) },
        { "user data without data", OddModel, TypeAt(rwUserData, 1) },
        { "a skin without data at RW 3.3", OddModel, TypeAt(rwSkin) },
        { "a skin too short for its matrices", OddModel, TypeAt(rwSkin, 1) },
        { "a container with bytes kept after its children", OddModel, TypeAt(rwExtension, 3) },
        { "a skin without data at 0x310", OldOddModel, TypeAt(rwSkin) },
        { "an old skin whose vertices run past its end", OldOddModel, TypeAt(rwSkin, 1) },
        { "a section cut short by the end of the file", CutShortModel, Last() },
        { "a data section the hex editor emptied", MakeSkinnedPed, Index(1),
            [](TApp&, TSecNode* n) {
                n->Rec.Data.Clear();
                n->Rec.HasData = true;
                n->Rec.Size = 0;
            } },
        { "an empty section still flagged a container", OddModel, TypeAt(rwExtension),
            [](TApp&, TSecNode* n) { n->Rec.IsContainer = true; } },
    };
    return cases;
}

// ---------------------------------------------------------------- what running a command did

// Records the expansion requests the window would get.
struct ExpandRecorder : QuietObserver {
    std::vector<const TSecNode*> Requests;
    void Expand(TSecNode* node, bool, bool) override { Requests.push_back(node); }
};

struct TDocumentState {
    Bytes Written;
    size_t Steps;
    bool Modified;
    bool operator==(const TDocumentState&) const = default;
};
TDocumentState StateOf(const TApp& app)
{
    return { ToBytes(app.Doc.WriteStream()), app.Doc.History.Count(), app.Doc.Modified };
}

// A document opened for one command, with every answer the command could ask for: a type unlike the
// section's, a new text, a file to import or a place to export to, a hex editor that changes the bytes
// and Yes to reimporting them, and the matrices the skin repair reads.
struct CommandRun : EditFixture {
    TSecNode* node = nullptr;
    std::string output;
    ExpandRecorder expands;

    CommandRun(const TSectionCase& c, const TCommandDef& command)
    {
        app.HomeFolder = tmp / "";
        if (!Open(c.document())) ADD_FAILURE() << "the document does not open";
        node = c.find(app);
        if (!node) return;
        if (c.tweak) c.tweak(app, node);
        app.SelectSection(node);
        ui.Types.push_back(node->Rec.SecType == 0x7777 ? 0x7778 : 0x7777);
        ui.Inputs.push_back("a new text");
        output = tmp / "out.bin";
        if (command.Effect == TCommandEffect::Output) {
            ui.Files.push_back(output);
        } else {
            WriteBytes(tmp / "import.bin", Bytes(5, 0xEE));
            ui.Files.push_back(tmp / "import.bin");
            WriteBytes(PlayerIbmsPath(app), SampleIbmRecords());
        }
        app.Options.HexEditor = app.Doc.FileName; // any file that exists
        ui.Program = [](const std::string&, const std::string& file) {
            WriteBytes(file, { 1, 2, 3, 4, 5 });
            return true;
        };
        ui.AnswerTo[TMsgId::ReimportData] = mbYes;
        app.Doc.Tree.SetObserver(&expands);
    }
    ~CommandRun() { app.Doc.Tree.SetObserver(nullptr); }
};

// ---------------------------------------------------------------- the commands, by the rule they keep

const std::set<std::string_view> SectionEdits
    = { "EditString1", "ViewinHexEditor1", "ImportSectionData1", "AddSection1", "CopySection1", "ChangeSection1",
          "ClearSection1", "DeleteSection1", "ConverttoFrame1", "MakeValidSkin1", "Add2dEffect1", "Duplicate2dEffect1",
          "Delete2dEffect1", "Move2dEffectUp1", "Move2dEffectDown1", "SetNightColor1", "SetAllNightColors1",
          "ScaleNightColors1", "SetEffectTexture1", "ClearEffectTexture1" };
const std::set<std::string_view> SectionOutputs = { "ExportSectionData1", "ExportIBMData1", "ExportTexture1" };
const std::set<std::string_view> SectionViews = { "ExpandChildren1", "CollapseChildren1" };
// Commands of the open document: they run while one is open and say themselves when there is nothing to
// change.
const std::set<std::string_view> DocumentCommands
    = { "Reopen1", "Save1", "SaveAs1", "SaveCopyAs1", "Close1", "FindSection1", "FindNextSection1", "AppendFile1",
          "UserDatatoFrameConversion1", "CurrentFile1", "CurrentFile2", "CurrentFile3", "RecalculateSectionSizes1",
          "TextureList1", "CheckFile1", "RepairBinMesh1", "RepairBounds1", "RepairTextureSets1", "RepairStructCounts1",
          "RepairNames1", "RepairSkinWeights1", "RepairCollisionBounds1", "RepairStrip1", "TransplantSections1", "CompareWith1" };
// Commands that need no document: always there (those in a submenu of the document are reached only
// through it).
const std::set<std::string_view> ProgramCommands = { "Open1", "Exit1", "Options1", "ReloadSectionTypes1",
    "N0x0C02FFFF1", "N0x1003FFFF1", "N0x1400FFFF1", "N0x1803FFFF1", "Other1", "ShowRWVersion1", "BatchConversion1",
    "BatchConversion2", "BatchConversion3", "SectionTree1", "HexView1", "ValueList1", "DataView1",
    "AssociateWithDFFFiles1", "NewInstance1", "ViewReadme1", "VisitHomepage1", "SendEmail1", "About1" };
// They follow the history.
const std::set<std::string_view> HistoryCommands = { "Undo1", "Redo1" };
// They need a window of their own: the front end runs them.
const std::set<std::string_view> FrontEndCommands
    = { "Exit1", "Options1", "About1", "TextureList1", "CheckFile1", "CompareWith1" };

} // namespace

TEST(CommandTable, EveryCommandIsListedUnderOneRule)
{
    std::multiset<std::string_view> listed;
    for (const auto* list :
        { &SectionEdits, &SectionOutputs, &SectionViews, &DocumentCommands, &ProgramCommands, &HistoryCommands })
        listed.insert(list->begin(), list->end());
    std::multiset<std::string_view> ids;
    for (const TCommandDef& c : Commands()) ids.insert(c.Id);
    EXPECT_EQ(ids, listed);
    for (const TCommandDef& c : Commands()) {
        SCOPED_TRACE(std::string(c.Id));
        const bool section
            = SectionEdits.contains(c.Id) || SectionOutputs.contains(c.Id) || SectionViews.contains(c.Id);
        EXPECT_EQ(c.Scope == TCommandScope::Section, section);
        EXPECT_EQ(c.Scope == TCommandScope::Document, DocumentCommands.contains(c.Id));
        if (SectionEdits.contains(c.Id)) {
            EXPECT_EQ(c.Effect, TCommandEffect::Edit);
        } else if (SectionOutputs.contains(c.Id)) {
            EXPECT_EQ(c.Effect, TCommandEffect::Output);
        } else if (SectionViews.contains(c.Id)) {
            EXPECT_EQ(c.Effect, TCommandEffect::View);
        }
        // The table runs every command but those that need a window.
        EXPECT_EQ(c.Action == nullptr, FrontEndCommands.contains(c.Id));
        EXPECT_EQ((c.Flags & cfFrontEnd) != 0, FrontEndCommands.contains(c.Id));
        EXPECT_FALSE(c.Caption.empty());
        EXPECT_FALSE(c.Hint.empty());
        EXPECT_EQ(FindCommand(c.Id), &c);
    }
    EXPECT_EQ(FindCommand("NoSuchCommand1"), nullptr);
}

// A key stands for one command.
TEST(CommandTable, EveryKeyIsOneCommands)
{
    std::map<std::string, std::string_view> owner;
    for (const TCommandDef& c : Commands()) {
        for (std::string_view rest = c.Shortcut; !rest.empty();) {
            const size_t cut = rest.find(';');
            const std::string key(rest.substr(0, cut));
            rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
            EXPECT_FALSE(key.empty()) << c.Id;
            auto [it, fresh] = owner.emplace(key, c.Id);
            EXPECT_TRUE(fresh) << key << " is the key of " << it->second << " and of " << c.Id;
        }
    }
    EXPECT_EQ(owner.at("Ctrl+Shift+Z"), "Redo1");
    EXPECT_EQ(owner.at("Del"), "DeleteSection1");
}

// The display record keeps which commands the open document enables: they are the table's document
// commands and the two submenus that hold document commands.
TEST(CommandTable, DocumentCommandsAreTheDisplaysOnes)
{
    std::set<std::string_view> display(DocCommands.begin(), DocCommands.end());
    std::set<std::string_view> table;
    for (const TCommandDef& c : Commands())
        if (c.Scope == TCommandScope::Document) table.insert(c.Id);
    std::set<std::string_view> submenus;
    std::ranges::set_difference(display, table, std::inserter(submenus, submenus.end()));
    EXPECT_EQ(submenus, (std::set<std::string_view> { "ChangeFileVersion1", "SaveAsText1", "Repair1" }));
    EXPECT_TRUE(std::ranges::includes(display, table));
}

// For every section command and every kind of section: the command can run exactly when running it on
// the section changes the document (edits), writes its file (exports) or opens or closes a branch
// (expand, collapse). A command that cannot run changes nothing, whatever it says. A command that is not
// shown for a section cannot run there.
TEST(CommandTable, SectionCommandsCanRunExactlyWhenTheyDoSomething)
{
    for (const TSectionCase& s : SectionCases()) {
        for (const TCommandDef& c : Commands()) {
            if (c.Scope != TCommandScope::Section) continue;
            SCOPED_TRACE(std::string(c.Id) + " on " + s.name);
            CommandRun run(s, c);
            ASSERT_NE(run.node, nullptr);
            const bool can = c.CanRun(run.app, run.node);
            if (can) {
                EXPECT_TRUE(c.Visible(run.app, run.node));
            }
            const TDocumentState before = StateOf(run.app);
            c.Action(run.app, run.node);
            const bool changed = !(StateOf(run.app) == before);
            const bool wrote = std::filesystem::exists(run.output)
                || (c.Effect == TCommandEffect::Output && std::filesystem::exists(PlayerIbmsPath(run.app)));
            const bool expanded = !run.expands.Requests.empty();
            switch (c.Effect) {
            case TCommandEffect::Edit:
                EXPECT_EQ(changed, can);
                break;
            case TCommandEffect::Output:
                EXPECT_EQ(wrote, can);
                EXPECT_FALSE(changed);
                break;
            case TCommandEffect::View:
                EXPECT_EQ(expanded, can);
                EXPECT_EQ(can, run.node->HasChildren());
                EXPECT_FALSE(changed);
                break;
            case TCommandEffect::Other:
                ADD_FAILURE() << "a section command does something";
                break;
            }
        }
    }
}

// What the popup offers for the kinds of sections that had entries doing nothing.
TEST(CommandTable, PopupRulesOfTheKindsOfSections)
{
    struct Case {
        const char* section;
        const char* command;
        bool shown, can;
    };
    const Case cases[] = {
        { "a skin at RW 3.3", "ExportIBMData1", true, true },
        { "a skin at RW 3.3", "MakeValidSkin1", false, false },
        { "a skin without data at RW 3.3", "ExportIBMData1", true, false },
        { "a skin too short for its matrices", "ExportIBMData1", true, false },
        { "a skin of a 0x310 model", "MakeValidSkin1", true, true },
        { "a skin of a 0x310 model", "ExportIBMData1", false, false },
        { "a skin without data at 0x310", "MakeValidSkin1", true, false },
        { "an old skin whose vertices run past its end", "MakeValidSkin1", true, false },
        { "user data naming its frame", "ConverttoFrame1", true, true },
        { "user data without data", "ConverttoFrame1", true, false },
        { "user data naming no string", "ConverttoFrame1", true, false },
        { "a struct with data", "ConverttoFrame1", false, false },
        { "a string", "EditString1", true, true },
        { "a struct with data", "EditString1", false, false },
        { "a texture native", "ExportTexture1", true, true },
        { "a texture native's struct", "ExportTexture1", true, true },
        { "a PS2 texture native", "ExportTexture1", true, false },
        { "a texture native's extension", "ExportTexture1", false, false },
        { "an empty section still flagged a container", "ExportSectionData1", true, false },
        { "an empty section still flagged a container", "ClearSection1", true, false },
        { "an empty section still flagged a container", "ExpandChildren1", true, false },
        { "a data section the hex editor emptied", "ExportSectionData1", true, false },
        { "a data section the hex editor emptied", "ClearSection1", true, true },
        { "a data section the hex editor emptied", "AddSection1", true, false },
        { "a container with bytes kept after its children", "ClearSection1", true, true },
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.command) + " on " + k.section);
        auto it = std::ranges::find_if(
            SectionCases(), [&](const TSectionCase& s) { return std::string_view(s.name) == k.section; });
        ASSERT_NE(it, SectionCases().end());
        const TCommandDef& c = *FindCommand(k.command);
        CommandRun run(*it, c);
        EXPECT_EQ(c.Visible(run.app, run.node), k.shown);
        EXPECT_EQ(c.CanRun(run.app, run.node), k.can);
    }
}

// The string editor is the default entry of a string, the hex editor of every other section.
TEST(CommandTable, DefaultEntryFollowsTheSection)
{
    EditFixture f;
    ASSERT_TRUE(f.Open(ModelFile()));
    const TCommandDef& edit = *FindCommand("EditString1");
    const TCommandDef& hex = *FindCommand("ViewinHexEditor1");
    EXPECT_TRUE(edit.IsDefault(f.app, f.Node(ClumpString)));
    EXPECT_FALSE(hex.IsDefault(f.app, f.Node(ClumpString)));
    EXPECT_FALSE(edit.IsDefault(f.app, f.Node(ClumpStruct)));
    EXPECT_TRUE(hex.IsDefault(f.app, f.Node(ClumpStruct)));
    // Without a section the menus' own default stands.
    EXPECT_TRUE(hex.IsDefault(f.app, nullptr));
    EXPECT_TRUE(FindCommand("Open1")->IsDefault(f.app, nullptr));
    EXPECT_FALSE(FindCommand("Save1")->IsDefault(f.app, nullptr));
}

// Without a document the document's commands cannot run (Reopen once a file was closed that still
// exists); the program's commands can; undo and redo follow the history; a section command needs a
// section.
TEST(CommandTable, DocumentAndProgramCommandsFollowTheDocument)
{
    EditFixture f;
    auto runnable = [&](TSecNode* node) {
        std::set<std::string_view> can;
        for (const TCommandDef& c : Commands())
            if (c.CanRun(f.app, node)) can.insert(c.Id);
        return can;
    };
    std::set<std::string_view> program = ProgramCommands;
    EXPECT_EQ(runnable(nullptr), program);
    // Nothing runs that cannot: a section command without a section, a document command without one.
    EXPECT_FALSE(FindCommand("DeleteSection1")->Run(f.app, nullptr));
    EXPECT_FALSE(FindCommand("Save1")->Run(f.app, nullptr));
    EXPECT_TRUE(f.ui.DialogsShown.empty());

    ASSERT_TRUE(f.Open(ModelFile()));
    std::set<std::string_view> open = program;
    open.insert(DocumentCommands.begin(), DocumentCommands.end());
    // The repairs run only where they would change something: the model has no geometry, and its clump's
    // Struct does not count its atomic.
    for (const char* nothing : { "RepairBinMesh1", "RepairBounds1", "RepairNames1", "RepairTextureSets1", "RepairSkinWeights1",
             "RepairCollisionBounds1" })
        open.erase(nothing);
    EXPECT_EQ(runnable(nullptr), open);

    // One edit: Undo names it; undone, Redo does.
    ASSERT_TRUE(FindCommand("DeleteSection1")->Run(f.app, f.Node(ClumpString)));
    open.insert("Undo1");
    EXPECT_EQ(runnable(nullptr), open);
    EXPECT_EQ(FindCommand("Undo1")->HintText(f.app), "Undo Delete Section");
    EXPECT_EQ(FindCommand("Redo1")->HintText(f.app), "Redo");
    ASSERT_TRUE(FindCommand("Undo1")->Run(f.app, nullptr));
    open.erase("Undo1");
    open.insert("Redo1");
    EXPECT_EQ(runnable(nullptr), open);
    EXPECT_EQ(FindCommand("Redo1")->HintText(f.app), "Redo Delete Section");

    // Closed: the document's commands are gone but Reopen, whose file is still there.
    ASSERT_TRUE(FindCommand("Close1")->Run(f.app, nullptr));
    std::set<std::string_view> closed = program;
    closed.insert("Reopen1");
    EXPECT_EQ(runnable(nullptr), closed);
    ASSERT_TRUE(FindCommand("Reopen1")->Run(f.app, nullptr));
    EXPECT_EQ(f.app.Doc.Tree.Count(), size_t(ModelNodes));

    // The homepage entry names where it leads.
    f.app.Homepage = "https://example.org/";
    EXPECT_EQ(FindCommand("VisitHomepage1")->HintText(f.app), "Посетить https://example.org/");
}

// Without a window the table runs the commands by their ids, as the command-line tool can: the ped's
// matrices exported, the old model's frame user data converted and its skin rebuilt give the ped.
TEST(CommandTable, RunsByIdWithoutAWindow)
{
    auto run = [](EditFixture& f, std::string_view id, TSecNode* node) {
        const TCommandDef* c = FindCommand(id);
        return c && c->Run(f.app, node);
    };
    auto skin = [](EditFixture& f) { return TypeAt(rwSkin)(f.app); };
    EditFixture ped;
    ped.app.HomeFolder = ped.tmp / "";
    ASSERT_TRUE(ped.Open(MakeSkinnedPed(), "ped.dff"));
    // Offered to the 3.3 skin only: the old skin's repair does not run here.
    EXPECT_FALSE(run(ped, "MakeValidSkin1", skin(ped)));
    ASSERT_TRUE(run(ped, "ExportIBMData1", skin(ped)));

    EditFixture old;
    old.app.HomeFolder = ped.app.HomeFolder;
    ASSERT_TRUE(old.Open(MakeOldUserDataModel(), "old.dff"));
    old.ui.Answers.push_back(mbYes);
    ASSERT_TRUE(run(old, "UserDatatoFrameConversion1", nullptr));
    ASSERT_TRUE(run(old, "MakeValidSkin1", skin(old)));
    EXPECT_TRUE(old.ui.Messages.empty());
    EXPECT_EQ(ToBytes(old.app.Doc.WriteStream()), MakeSkinnedPed());
    // Stamped 3.3 now, the skin is the export's.
    EXPECT_FALSE(FindCommand("MakeValidSkin1")->CanRun(old.app, skin(old)));
    EXPECT_TRUE(FindCommand("ExportIBMData1")->CanRun(old.app, skin(old)));
    // The window's own commands are not the table's to run.
    EXPECT_FALSE(run(old, "Options1", nullptr));
}
