// The commands that lead out of the document: a new instance, the user guide, the homepage, a mail, and
// the settings that say where the last two lead.
#include "FileUtil.h"
#include "ScriptedUi.h"
#include "Settings.h"
#include "ShellCommands.h"

#include <gmock/gmock.h>

using namespace strandel;
using namespace strandel::test;
using testing::ElementsAre;

TEST(ShellCommands, NewInstanceStartsTheProgramOnTheDocument)
{
    Fixture f;
    // No file yet: the new copy starts without an argument.
    NewInstance1Click(f.app);
    ASSERT_TRUE(f.app.OpenFile(false, CorpusDir() + "/gtasa_lamppost1.dff"));
    NewInstance1Click(f.app);
    // A name with blanks and quotes is one argument, passed as it is.
    f.app.Doc.FileName = f.tmp / "a \"b\" $c.dff";
    NewInstance1Click(f.app);
    const std::string self = ExecutablePath();
    EXPECT_EQ(ExtractFileName(self), "shell_tests");
    EXPECT_THAT(f.ui.Runs,
        ElementsAre(ElementsAre(self), ElementsAre(self, DiskPathName(CorpusDir() + "/gtasa_lamppost1.dff")),
            ElementsAre(self, f.tmp / "a \"b\" $c.dff")));
    EXPECT_TRUE(f.ui.Messages.empty());
    // A program that cannot be started is reported once.
    f.ui.RunSucceeds = false;
    NewInstance1Click(f.app);
    ASSERT_EQ(f.ui.Messages.size(), 1u);
    EXPECT_THAT(f.ui.Messages[0], testing::StartsWith("Could not start a new instance of Strandel:"));
}

TEST(ShellCommands, ReadmeHomepageAndMail)
{
    Fixture f;
    // The tests' folder has the build's readme beside them.
    ViewReadme1Click(f.app);
    ASSERT_EQ(f.ui.Opened.size(), 1u);
    EXPECT_EQ(f.ui.Opened[0], ExtractFilePath(ExecutablePath()) + "readme.txt");

    EXPECT_EQ(MailLink("Strandel developers <dev@example.org>"),
        "mailto:Strandel%20developers%20%3Cdev@example.org%3E?subject=Strandel%200.4%20BETA");
    f.app.Homepage = "https://example.net/strandel";
    VisitHomepage1Click(f.app);
    SendEmail1Click(f.app);
    EXPECT_THAT(f.ui.Opened, ElementsAre(testing::_, "https://example.net/strandel", MailLink(DefaultMail)));
    EXPECT_TRUE(f.ui.Messages.empty());
    // Nothing to open it with: one message that names what failed.
    f.ui.OpenSucceeds = false;
    SendEmail1Click(f.app);
    ASSERT_EQ(f.ui.Messages.size(), 1u);
    EXPECT_THAT(f.ui.Messages[0], testing::HasSubstr(MailLink(DefaultMail)));

    // The About box: the version and the day of the build; the addresses only where they are real.
    EXPECT_THAT(BuildDate(), testing::MatchesRegex("[0-3][0-9]\\. [01][0-9]\\. 20[0-9][0-9]"));
    EXPECT_EQ(AboutText(f.app), "Strandel\r\nVersion 0.4 BETA\r\n" + BuildDate()
            + "\r\n\r\nA RenderWare stream editor for GTA modders,\r\nby the Strandel developers.");
    f.app.Homepage = "https://strandel.dev/";
    f.app.Mail = "Strandel <team@strandel.dev>";
    EXPECT_THAT(AboutText(f.app), testing::EndsWith("developers.\r\n\r\nhttps://strandel.dev/\r\nStrandel <team@strandel.dev>"));
}

TEST(ShellCommands, OnlyRealAddressesAreOffered)
{
    struct Case {
        const char* address;
        bool real;
    } const cases[] = {
        { "", false }, { "  ", false }, { "https://strandel.example.org/", false }, { "https://example.com", false },
        { "Strandel developers <strandel@example.org>", false }, { "me@EXAMPLE.NET", false },
        { "https://strandel.dev/", true }, { "Team <team@strandel.dev>", true },
        { "https://myexample.org/", true }, // a name that only ends like the placeholder domain
    };
    for (const Case& c : cases) EXPECT_EQ(IsRealAddress(c.address), c.real) << c.address;
    EXPECT_FALSE(IsRealAddress(DefaultHomepage));
    EXPECT_FALSE(IsRealAddress(DefaultMail));
}

TEST(ShellCommands, HomepageAndMailLiveInTheSettings)
{
    Fixture f;
    f.app.HomeFolder = f.tmp / "";
    WriteSettings(f.app);
    std::string ini;
    {
        Bytes b = ReadBytes(f.tmp / "Strandel.ini");
        ini.assign(b.begin(), b.end());
    }
    EXPECT_THAT(ini, testing::HasSubstr("[About]\r\nHomepage=" + DefaultHomepage + "\r\nMail=" + DefaultMail + "\r\n"));
    WriteBytes(f.tmp / "Strandel.ini", Bytes(ini.begin(), ini.end()));
    std::string edited = "[About]\r\nHomepage=https://mods.example/\r\nMail=Me <me@example.com>\r\n";
    WriteBytes(f.tmp / "Strandel.ini", Bytes(edited.begin(), edited.end()));
    ReadSettings(f.app);
    EXPECT_EQ(f.app.Homepage, "https://mods.example/");
    EXPECT_EQ(f.app.Mail, "Me <me@example.com>");
}
