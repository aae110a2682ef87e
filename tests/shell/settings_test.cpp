// The settings file in a settings folder that does not exist yet (an installed program's
// ~/.config/strandel before its first run): the first write makes it, and what was written reads back.
#include "Errors.h"
#include "FileUtil.h"
#include "ScriptedUi.h"
#include "Settings.h"

#include <gtest/gtest.h>

using namespace strandel;
using namespace strandel::test;

TEST(Settings, TheFirstWriteMakesTheSettingsFolder)
{
    TempDir tmp;
    {
        ScriptedUi ui;
        TApp app(ui);
        app.HomeFolder = tmp / "config/strandel/";
        ReadSettings(app); // nothing there yet: the defaults, and nothing made
        EXPECT_FALSE(std::filesystem::exists(tmp / "config"));
        app.Options.DecSize = !app.Options.DecSize;
        app.Options.MaxNumRecent = 7;
        WriteSettings(app);
        EXPECT_TRUE(FileExists(tmp / "config/strandel/Strandel.ini"));
        EXPECT_EQ(std::filesystem::status(tmp / "config").permissions(), std::filesystem::perms::owner_all);

        ScriptedUi ui2;
        TApp again(ui2);
        again.HomeFolder = app.HomeFolder;
        ReadSettings(again);
        EXPECT_EQ(again.Options.DecSize, app.Options.DecSize);
        EXPECT_EQ(again.Options.MaxNumRecent, 7);
    }
    {
        // Something else where the folder should be: the error names the settings file.
        WriteBytes(tmp / "file", { 1 });
        ScriptedUi ui;
        TApp app(ui);
        app.HomeFolder = tmp / "file/strandel/";
        try {
            WriteSettings(app);
            ADD_FAILURE() << "no error";
        } catch (const EFCreateError& e) {
            EXPECT_NE(std::string(e.what()).find("\"" + tmp / "file/strandel/Strandel.ini" + "\""), std::string::npos)
                << e.what();
        }
    }
}

// Command-line arguments that name no file are told in one message (the file that is there still opens);
// a recent-files entry whose file is gone says so and offers to remove the entry.
TEST(Settings, FilesThatAreNotThereAreSaidSo)
{
    TempDir tmp;
    ChunkBuilder b;
    b.Begin(0x10).Data(0x01, Bytes(4)).End();
    WriteBytes(tmp / "a.dff", b.Get());
    std::filesystem::create_directory(tmp / "folder.dff");
    {
        ScriptedUi ui;
        TApp app(ui);
        app.HomeFolder = tmp / "home/";
        StartUp(app, { tmp / "folder.dff", tmp / "gone.dff", tmp / "a.dff" });
        EXPECT_EQ(ui.Messages,
            std::vector<std::string> { "Cannot open what the command line names:\r\n\"" + tmp / "folder.dff"
                + "\" is a folder, not a file.\r\n\"" + tmp / "gone.dff" + "\" does not exist." });
        EXPECT_EQ(app.Doc.FileName, tmp / "a.dff");
    }
    for (TMsgButton answer : { mbNo, mbYes }) {
        ScriptedUi ui;
        TApp app(ui);
        int changed = 0;
        app.OnRecentChanged = [&] { ++changed; };
        WriteBytes(tmp / "b.dff", b.Get());
        app.AddRecentFile(tmp / "b.dff");
        app.AddRecentFile(tmp / "a.dff");
        std::filesystem::remove(tmp / "b.dff");
        changed = 0;
        ui.Answers.push_back(answer);
        OpenRecentFile(app, 1);
        ASSERT_EQ(ui.Asked.size(), 1u);
        EXPECT_EQ(ui.Asked[0].Id, TMsgId::RemoveRecent);
        EXPECT_EQ(ui.Asked[0].Text, "\"" + tmp / "b.dff" + "\" does not exist.\r\nRemove it from the recent files?");
        EXPECT_EQ(ui.Asked[0].Default, mbYes);
        EXPECT_EQ(app.RecentFiles.Count(), answer == mbYes ? 1u : 2u);
        EXPECT_EQ(changed, answer == mbYes ? 1 : 0);
        EXPECT_TRUE(app.Doc.FileName.empty()); // nothing opened
        // An entry whose file is there opens it.
        OpenRecentFile(app, 0);
        EXPECT_EQ(app.Doc.FileName, tmp / "a.dff");
    }
}
