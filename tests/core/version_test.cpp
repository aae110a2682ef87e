// Version stamps: decoding, restamping the document, and the typed-stamp command.
#include "ChunkBuilder.h"
#include "ScriptedUi.h"
#include "Version.h"

using namespace strandel;
using namespace strandel::test;

TEST(Version, PackedVersionAndText)
{
    const std::tuple<uint32_t, uint32_t, const char*> cases[] = {
        { 0x0C02FFFF, 0x33002, "3.3.0.2" },
        { 0x1003FFFF, 0x34003, "3.4.0.3" },
        { 0x1400FFFF, 0x35000, "3.5.0.0" },
        { 0x1803FFFF, 0x36003, "3.6.0.3" },
        { 0x310, 0x30000, "3.0.0.0" },
        { 0x001AFFFF, 0x3001A, "3.0.0.1A" },
        { 0xFFFFFFFF, 0x6F3FF, "6.F.3.FF" },
    };
    for (auto [stamp, packed, text] : cases) {
        EXPECT_EQ(LibIdToVersion(stamp), packed) << std::hex << stamp;
        EXPECT_EQ(VersionText(stamp), text);
    }
}

namespace {
// Opens a three-section file in which the last section carries the stamp 0x310 while the others
// carry 0x1003FFFF. That mismatch makes the loader set ParseError, and it leaves the stamps uneven
// until a command restamps the tree.
struct Doc : Fixture {
    Doc()
    {
        ChunkBuilder b(0x1003FFFF);
        b.Begin(0x10).Data(0x01, Bytes(12)).DataV(0x02, 0x310, Bytes(4)).End();
        EXPECT_TRUE(Open(b.Take()));
    }
    // Compares the stamp of every node with v; an empty tree gives true.
    bool AllStamped(uint32_t v) const
    {
        bool all = true;
        app.Doc.Tree.ForEach([&](TSecNode* n) { all = all && n->Rec.Version == v; });
        return all;
    }
};
} // namespace

TEST(Version, OtherStampAnswers)
{
    struct Case {
        std::optional<std::string> answer;
        uint32_t stamp;     // FileVersion afterwards
        bool modified;
        bool errorMessage;
    };
    // After trimming, the answer is compared with the preset as text, so "1003ffff" modifies the
    // document although its value is the same. It is then read as hex with an optional "0x" in
    // lower case. 7FFFFFFF is the highest value taken; 80000000 and above give the error message
    // and change nothing.
    const Case cases[] = {
        { std::nullopt, 0x1003FFFF, false, false },         // cancel gives the preset
        { "0x1003FFFF", 0x1003FFFF, false, false },         // the preset itself
        { "  0x1003FFFF \t", 0x1003FFFF, false, false },    // blanks are trimmed
        { "1003ffff", 0x1003FFFF, true, false },            // another case counts as a change
        { "0x1400ffff", 0x1400FFFF, true, false },
        { "310", 0x310, true, false },
        { "7FFFFFFF", 0x7FFFFFFF, true, false },
        { "80000000", 0x1003FFFF, false, true },
        { "", 0x1003FFFF, false, true },
        { "0X1400FFFF", 0x1003FFFF, false, true },
        { "$1400FFFF", 0x1003FFFF, false, true },
        { "14 00", 0x1003FFFF, false, true },
        { "xyz", 0x1003FFFF, false, true },
        { "100000000", 0x1003FFFF, false, true },
    };
    for (const auto& c : cases) {
        // A new document for each answer keeps the stamp and the modified flag of one case out of
        // the next.
        Doc d;
        d.ui.Inputs.push_back(c.answer);
        d.app.Other1Click();
        std::string label = c.answer.value_or("(cancel)");
        EXPECT_EQ(d.app.Doc.FileVersion, c.stamp) << label;
        EXPECT_EQ(d.app.Doc.Modified, c.modified) << label;
        EXPECT_EQ(d.app.Display.Caption.ends_with("*"), c.modified) << label;
        EXPECT_EQ(d.ui.Messages, c.errorMessage ? std::vector<std::string> { "An error occured, file version not changed." }
                                                : std::vector<std::string> {})
            << label;
        // The unchanged cases can't be checked this way: there the last section still has its own
        // stamp 0x310.
        if (c.modified) {
            EXPECT_TRUE(d.AllStamped(c.stamp)) << label;
            EXPECT_EQ(d.app.Display.lblFileVersion, "Ver.: 0x" + Hex8(c.stamp));
        }
    }
}

TEST(Version, SetFileVersionKeepsIconsAndParseError)
{
    Doc d;
    ASSERT_TRUE(d.app.Doc.ParseError);
    d.app.SetFileVersion(StampRW33);
    EXPECT_TRUE(d.AllStamped(StampRW33));
    // Restamping leaves the icons alone, so the section that had the foreign stamp still shows the
    // bad-version image. RecalcSizes refreshes it, but ParseError outlives both steps and a later
    // save still asks its question.
    EXPECT_EQ(d.app.Doc.Tree.Item(2)->ImageIndex(), imgBadVersion);
    EXPECT_TRUE(d.app.Doc.ParseError);
    EXPECT_EQ(d.app.Display.Caption, "Strandel 0.4 BETA - file.dff*");
    d.app.RecalcSizes();
    EXPECT_EQ(d.app.Doc.Tree.Item(2)->ImageIndex(), imgData);
    EXPECT_TRUE(d.app.Doc.ParseError);
}

TEST(Version, EmptyDocumentIsLeftAlone)
{
    Fixture f;
    // Five bytes are too few for a 12-byte section header, so the tree is empty. There is nothing
    // to stamp, FileVersion stays 0 and a click on the version label shows no message.
    ASSERT_TRUE(f.Open(Bytes(5)));
    f.app.SetFileVersion(StampRW35);
    EXPECT_EQ(f.app.Doc.FileVersion, 0u);
    EXPECT_FALSE(f.app.Doc.Modified);
    f.app.lblFileVersionClick();
    EXPECT_TRUE(f.ui.Messages.empty());
}

TEST(Version, ShowRWVersion)
{
    Doc d;
    d.app.ShowRWVersion1Click();
    d.app.lblFileVersionClick();
    // The menu command and the label click give the same text, decoded from the document stamp
    // 0x1003FFFF.
    EXPECT_EQ(d.ui.Messages, (std::vector<std::string> { "RW Version: 3.4.0.3", "RW Version: 3.4.0.3" }));
}
