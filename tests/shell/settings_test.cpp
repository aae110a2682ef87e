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
