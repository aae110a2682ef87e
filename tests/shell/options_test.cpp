// The options dialog's document side: what a confirmed working copy changes (every option, the recent
// count with its cut of the list only when it changed, the captions always), clearing the recent list, and
// the hex editor chooser.
#include "Decode.h"
#include "OptionsDialog.h"
#include "QuietObserver.h"
#include "ScriptedUi.h"

#include <gmock/gmock.h>

#include <sys/stat.h>

using namespace strandel;
using namespace strandel::test;

namespace {

struct OptionsFixture : Fixture {
    int menuRebuilds = 0;
    OptionsFixture()
    {
        InstallInspector(app);
        app.OnRecentChanged = [this] { ++menuRebuilds; };
        // Five paths, e.dff the newest.
        for (const char* name : { "a.dff", "b.dff", "c.dff", "d.dff", "e.dff" }) app.RecentFiles.Add(tmp / name, 25);
    }
    std::vector<std::string> Recent(std::initializer_list<const char*> names)
    {
        std::vector<std::string> out;
        for (const char* n : names) out.push_back(tmp / n);
        return out;
    }
};

// Counts the tree's announcements that redraw captions.
struct CaptionWatch : QuietObserver {
    int changes = 0;
    void NodeChanged(TSecNode*) override { ++changes; }
    void AllChanged() override { ++changes; }
};

} // namespace

TEST(Options, EverySwitchPathAndLimitIsTakenOver)
{
    struct Switch {
        const char* name;
        bool TOptions::*field;
    };
    const Switch switches[] = { { "DecSize", &TOptions::DecSize }, { "DecOffset", &TOptions::DecOffset },
        { "DecSecType", &TOptions::DecSecType }, { "AbsOffset", &TOptions::AbsOffset },
        { "EnableHex", &TOptions::EnableHex }, { "LoadLastFile", &TOptions::LoadLastFile },
        { "ColorBG", &TOptions::ColorBG }, { "SkipCoords", &TOptions::SkipCoords } };
    for (const Switch& s : switches) {
        OptionsFixture f;
        TOptions work = OptionsWorkingCopy(f.app.Options);
        work.*s.field = !(f.app.Options.*s.field);
        const TOptions before = f.app.Options;
        ApplyOptions(f.app, work);
        // The one switch changed, no other.
        for (const Switch& o : switches)
            EXPECT_EQ(f.app.Options.*o.field, o.field == s.field ? !(before.*o.field) : before.*o.field)
                << s.name << " " << o.name;
    }
    OptionsFixture f;
    TOptions work = OptionsWorkingCopy(f.app.Options);
    work.HexEditor = "/opt/some tools/hex editor";
    work.MaxSecLength = 2048;
    ApplyOptions(f.app, work);
    EXPECT_EQ(f.app.Options.HexEditor, "/opt/some tools/hex editor");
    EXPECT_EQ(f.app.Options.MaxSecLength, 2048);
}

TEST(Options, WorkingCopyShowsNumbersAtTheNearestEndOfTheirRange)
{
    struct Case {
        int32_t secLength;
        int32_t shownSecLength;
        uint8_t recent;
        uint8_t shownRecent;
    };
    const Case cases[]
        = { { 0, 1, 3, 3 }, { -7, 1, 2, 3 }, { 1, 1, 25, 25 }, { 10240, 10240, 26, 25 }, { 999999, 10240, 255, 25 } };
    for (const Case& c : cases) {
        TOptions o;
        o.MaxSecLength = c.secLength;
        o.MaxNumRecent = c.recent;
        o.HexEditor = "/usr/bin/hexedit";
        TOptions w = OptionsWorkingCopy(o);
        EXPECT_EQ(w.MaxSecLength, c.shownSecLength) << c.secLength;
        EXPECT_EQ(int(w.MaxNumRecent), int(c.shownRecent)) << int(c.recent);
        EXPECT_EQ(w.HexEditor, o.HexEditor);
        // OK stores what the dialog showed.
        ScriptedUi ui;
        TApp app(ui);
        app.Options = o;
        ApplyOptions(app, w);
        EXPECT_EQ(app.Options.MaxSecLength, c.shownSecLength);
    }
}

TEST(Options, RecentCountCutsTheListOnlyWhenItChanged)
{
    OptionsFixture f;
    f.app.Options.MaxNumRecent = 5;
    TOptions work = OptionsWorkingCopy(f.app.Options);
    // Unchanged: neither list nor menu is touched.
    ApplyOptions(f.app, work);
    EXPECT_EQ(f.menuRebuilds, 0);
    EXPECT_EQ(f.app.RecentFiles.Items(), f.Recent({ "e.dff", "d.dff", "c.dff", "b.dff", "a.dff" }));

    // 5 to 3: the two oldest go, the menu is rebuilt once.
    work.MaxNumRecent = 3;
    ApplyOptions(f.app, work);
    EXPECT_EQ(int(f.app.Options.MaxNumRecent), 3);
    EXPECT_EQ(f.app.RecentFiles.Items(), f.Recent({ "e.dff", "d.dff", "c.dff" }));
    EXPECT_EQ(f.menuRebuilds, 1);

    // Raised again: the list stays as it is (what was dropped does not come back).
    work.MaxNumRecent = 25;
    ApplyOptions(f.app, work);
    EXPECT_EQ(int(f.app.Options.MaxNumRecent), 25);
    EXPECT_EQ(f.app.RecentFiles.Items(), f.Recent({ "e.dff", "d.dff", "c.dff" }));
    // Further files are kept up to the new count.
    for (int i = 0; i < 30; ++i) f.app.RecentFiles.Add(f.tmp / ("n" + std::to_string(i)), f.app.Options.MaxNumRecent);
    EXPECT_EQ(f.app.RecentFiles.Count(), 25u);
}

TEST(Options, CaptionsAndTheShownSectionFollowAtOnce)
{
    OptionsFixture f;
    ChunkBuilder b;
    b.Begin(0x10).Data(0x01, Bytes(300, 7)).End();
    ASSERT_TRUE(f.Open(b.Take()));
    TSecNode* data = f.app.Doc.Tree.Item(1);
    f.app.SelectSection(data);
    f.app.Options.DecSize = true;
    f.app.Options.AbsOffset = true;
    const std::string shownSize = f.app.Display.lblSecSize;
    const uint64_t views = f.app.Display.ViewsVersion;
    CaptionWatch watch;
    f.app.Doc.Tree.SetObserver(&watch);

    // Nothing changed: the captions are announced and the section shown again all the same.
    ApplyOptions(f.app, OptionsWorkingCopy(f.app.Options));
    EXPECT_GT(watch.changes, 0);
    EXPECT_GT(f.app.Display.ViewsVersion, views);

    TOptions work = OptionsWorkingCopy(f.app.Options);
    work.DecSize = false;
    work.AbsOffset = false;
    ApplyOptions(f.app, work);
    EXPECT_NE(f.app.Display.lblSecSize, shownSize);
    EXPECT_EQ(f.app.Caption(data), "Struct  (0x12C bytes @ 0x18) - [0x01]");
    EXPECT_EQ(f.app.Display.HexBase, 0u);
    f.app.Doc.Tree.SetObserver(nullptr);
}

TEST(Options, ClearingTheRecentListIsImmediate)
{
    OptionsFixture f;
    ClearRecentFiles(f.app);
    EXPECT_TRUE(f.app.RecentFiles.Empty());
    EXPECT_EQ(f.menuRebuilds, 1);
    // A confirmed dialog afterwards, with a changed count, has nothing to bring back.
    TOptions work = OptionsWorkingCopy(f.app.Options);
    work.MaxNumRecent = 10;
    ApplyOptions(f.app, work);
    EXPECT_TRUE(f.app.RecentFiles.Empty());
}

TEST(Options, HexEditorChooser)
{
    ScriptedUi ui;
    TempDir tmp;
    const std::string program = tmp / "hexedit";
    WriteBytes(program, { '#', '!' });
    ::chmod(program.c_str(), 0755);

    // No current program: the dialog starts without a name; a cancel keeps the path.
    std::string path;
    ui.Files.push_back(std::nullopt);
    EXPECT_FALSE(ChooseHexEditor(ui, path));
    EXPECT_EQ(path, "");
    // A path that names no file is not proposed either.
    path = tmp / "gone";
    ui.Files.push_back(program);
    EXPECT_TRUE(ChooseHexEditor(ui, path));
    EXPECT_EQ(path, program);
    // The current program is proposed.
    ui.Files.push_back(std::nullopt);
    EXPECT_FALSE(ChooseHexEditor(ui, path));
    EXPECT_EQ(path, program);

    ASSERT_EQ(ui.DialogStates.size(), 3u);
    for (const TFileDialog& d : ui.DialogStates) {
        EXPECT_EQ(d.Name, "OpenHexEd");
        EXPECT_EQ(d.Filter, "Programs (*)|*");
        EXPECT_TRUE(d.MustExist);
        EXPECT_TRUE(d.ProgramsOnly);
    }
    EXPECT_EQ(ui.DialogStates[0].FileName, "");
    EXPECT_EQ(ui.DialogStates[1].FileName, "");
    EXPECT_EQ(ui.DialogStates[2].FileName, program);
}
