// Where the settings live and where the shipped files are found: a build or portable copy keeps both
// beside the executable, an installed program reads its shipped files from share/strandel/ and keeps the
// user's settings in the configuration folder; STRANDEL_HOME overrides the settings folder.
#include "App.h"
#include "Errors.h"
#include "FileUtil.h"
#include "ScopedEnv.h"
#include "ScriptedUi.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace strandel;
using namespace strandel::test;

namespace {

void Touch(const std::string& path, const std::string& text = "")
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    WriteBytes(path, Bytes(text.begin(), text.end()));
}

// An installed program (prefix/bin with prefix/share/strandel) and a portable copy (the catalogue beside
// the executable) in one temporary folder.
struct Layouts {
    TempDir tmp;
    std::string installedBin = tmp / "prefix/bin/";
    std::string portable = tmp / "portable/";
    std::string home = tmp / "home";
    std::string config = tmp / "config";
    Layouts()
    {
        std::filesystem::create_directories(installedBin);
        Touch(tmp / "prefix/share/strandel/RW_Secs.ini");
        Touch(tmp / "prefix/share/strandel/readme.txt");
        Touch(portable + "RW_Secs.ini");
        std::filesystem::create_directories(home);
    }
};

} // namespace

TEST(SettingsFolder, ChosenByEnvironmentAndLayout)
{
    Layouts l;
    using Env = std::optional<std::string>;
    struct Case {
        const char* what;
        Env strandelHome, xdgConfig, home;
        std::string exeFolder;
        std::string expected;
    };
    const Case cases[] = {
        { "STRANDEL_HOME wins, a slash added", "/srv/strandel", l.config, l.home, l.portable, "/srv/strandel/" },
        { "STRANDEL_HOME wins over an installed layout", l.tmp / "own/", l.config, l.home, l.installedBin,
            l.tmp / "own/" },
        { "an empty STRANDEL_HOME counts as unset", "", l.config, l.home, l.portable, l.portable },
        { "a writable portable copy keeps its settings beside it", std::nullopt, l.config, l.home, l.portable,
            l.portable },
        { "a writable bin folder of an installation is not used", std::nullopt, l.config, l.home, l.installedBin,
            l.config + "/strandel/" },
        { "without XDG_CONFIG_HOME, ~/.config", std::nullopt, std::nullopt, l.home, l.installedBin,
            l.home + "/.config/strandel/" },
        { "an empty XDG_CONFIG_HOME is ignored", std::nullopt, "", l.home, l.installedBin,
            l.home + "/.config/strandel/" },
        { "a relative XDG_CONFIG_HOME is ignored", std::nullopt, "relative/config", l.home, l.installedBin,
            l.home + "/.config/strandel/" },
    };
    for (const Case& c : cases) {
        ScopedEnv env { { "STRANDEL_HOME", c.strandelHome }, { "XDG_CONFIG_HOME", c.xdgConfig }, { "HOME", c.home } };
        EXPECT_EQ(SettingsFolderFor(c.exeFolder), c.expected) << c.what;
    }
    // The folder of the configuration is named, not made: nothing is made until something is written.
    EXPECT_FALSE(std::filesystem::exists(l.config + "/strandel"));
    EXPECT_FALSE(std::filesystem::exists(l.home + "/.config"));
}

TEST(SettingsFolder, AReadOnlyProgramFolderSendsTheSettingsToTheConfigFolder)
{
    Layouts l;
    ::chmod(l.portable.c_str(), 0555);
    if (::access(l.portable.c_str(), W_OK) == 0) GTEST_SKIP() << "this user may write a folder of mode 0555 (root)";
    ScopedEnv env { { "STRANDEL_HOME", std::nullopt }, { "XDG_CONFIG_HOME", l.config }, { "HOME", l.home } };
    EXPECT_EQ(SettingsFolderFor(l.portable), l.config + "/strandel/");
}

TEST(SettingsFolder, ShippedFilesBesideTheExecutableFirstThenTheShareFolder)
{
    Layouts l;
    EXPECT_EQ(ShippedFileFor(l.portable, "RW_Secs.ini"), l.portable + "RW_Secs.ini");
    // Installed: the path is normalised, no "bin/.." in it.
    EXPECT_EQ(ShippedFileFor(l.installedBin, "RW_Secs.ini"), l.tmp / "prefix/share/strandel/RW_Secs.ini");
    EXPECT_EQ(ShippedFileFor(l.installedBin, "readme.txt"), l.tmp / "prefix/share/strandel/readme.txt");
    // A copy beside the executable wins over the installed one.
    Touch(l.installedBin + "readme.txt");
    EXPECT_EQ(ShippedFileFor(l.installedBin, "readme.txt"), l.installedBin + "readme.txt");
    EXPECT_EQ(ShippedFileFor(l.portable, "readme.txt"), "");
    // A folder of that name is no file.
    std::filesystem::create_directories(l.portable + "readme.txt");
    EXPECT_EQ(ShippedFileFor(l.portable, "readme.txt"), "");

    // The build folder holds both shipped files beside the test executables.
    EXPECT_EQ(ShippedFile("RW_Secs.ini"), ExecutableFolder() + "RW_Secs.ini");
    EXPECT_EQ(ReadmePath(), ExecutableFolder() + "readme.txt");
    EXPECT_TRUE(FileExists(ReadmePath()));
}

TEST(SettingsFolder, FoldersAreMadeWhenAFileIsToGoThere)
{
    TempDir tmp;
    const std::string deep = tmp / "a/b/c/";
    EXPECT_EQ(ForceDirectories(deep), 0);
    EXPECT_TRUE(DirectoryExists(deep));
    // New folders are the user's own; an existing one is fine.
    EXPECT_EQ(std::filesystem::status(tmp / "a/b").permissions(), std::filesystem::perms::owner_all);
    EXPECT_EQ(ForceDirectories(deep), 0);
    MakeFolderFor(tmp / "x/y/Strandel.ini");
    EXPECT_TRUE(DirectoryExists(tmp / "x/y"));
    EXPECT_FALSE(std::filesystem::exists(tmp / "x/y/Strandel.ini"));

    // A file where a folder should be: the error names the file that was to be written.
    Touch(tmp / "file");
    EXPECT_EQ(ForceDirectories(tmp / "file/sub/"), ENOTDIR);
    EXPECT_EQ(ForceDirectories(tmp / "file/"), ENOTDIR);
    try {
        MakeFolderFor(tmp / "file/sub/Strandel.ini");
        ADD_FAILURE() << "no error";
    } catch (const EFCreateError& e) {
        EXPECT_NE(std::string(e.what()).find(tmp / "file/sub/Strandel.ini"), std::string::npos) << e.what();
    }
}

TEST(SettingsFolder, OwnCatalogueWinsTheShippedOneIsTheFallback)
{
    Fixture f;
    f.app.HomeFolder = f.tmp / "settings/";
    // No catalogue in the settings folder (not even the folder): the shipped one.
    EXPECT_EQ(f.app.CataloguePath(), ExecutableFolder() + "RW_Secs.ini");
    f.app.LoadSectionTypes();
    EXPECT_EQ(f.app.SecTypeName(0x10), "Clump");
    ASSERT_TRUE(f.Open(ChunkBuilder().Begin(0x10).Data(0x01, Bytes(4)).End().Take()));

    // The user's own, found by the reload; the captions follow.
    Touch(f.tmp / "settings/RW_Secs.ini", "[Main]\nUnknown=Mystery\n[SectionTypes]\n10=My Clump\n");
    f.app.ReloadSectionTypes1Click();
    EXPECT_EQ(f.app.CataloguePath(), f.tmp / "settings/RW_Secs.ini");
    EXPECT_EQ(f.app.Caption(f.app.Doc.Tree.Top(0)), "My Clump  (16 bytes @ 0x0C) - [0x10]");
    EXPECT_EQ(f.app.SecTypeName(0x01), "Mystery");

    // A bad key in it stops the reload as before: the error, the catalogue and the captions as they were.
    Touch(f.tmp / "settings/RW_Secs.ini", "[SectionTypes]\n10=Other\nzz=Bad\n");
    EXPECT_THROW(f.app.ReloadSectionTypes1Click(), EConvertError);
    EXPECT_EQ(f.app.SecTypeName(0x10), "My Clump");
    EXPECT_EQ(f.app.Caption(f.app.Doc.Tree.Top(0)), "My Clump  (16 bytes @ 0x0C) - [0x10]");

    // Gone again: back to the shipped catalogue.
    std::filesystem::remove(f.tmp / "settings/RW_Secs.ini");
    f.app.ReloadSectionTypes1Click();
    EXPECT_EQ(f.app.Caption(f.app.Doc.Tree.Top(0)), "Clump  (16 bytes @ 0x0C) - [0x10]");
}
