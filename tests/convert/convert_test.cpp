// Conversions: user data to frame names, models restamped to RW 3.4, dictionaries rewritten for the Xbox.
#include "Convert.h"
#include "EditFixture.h"
#include "Samples.h"

#include <gmock/gmock.h>

using namespace strandel;
using namespace strandel::test;
using testing::ElementsAre;

namespace {

// A user data body: entry count, title, data type, then the strings (each its length and bytes).
Bytes UserData(int32_t entries, std::string_view title, int32_t type, std::vector<std::string> strings,
    int32_t stringCount = -1)
{
    ByteWriter w;
    w.I32(entries).I32(int32_t(title.size())).Fixed(title, title.size()).I32(type);
    w.I32(stringCount >= 0 ? stringCount : int32_t(strings.size()));
    for (const std::string& s : strings) w.I32(int32_t(s.size())).Fixed(s, s.size());
    return w.Take();
}

// Clump > Frame List > [Struct, Extension > user data, Extension > user data], Geometry List > Geometry >
// Extension > user data; and a user data section right under the frame list.
Bytes FrameModel(const Bytes& first, const Bytes& second)
{
    ChunkBuilder b;
    b.Begin(0x10).Data(0x01, Fill(12, 1));
    b.Begin(0x0E).Data(0x01, Fill(8, 2)).Begin(0x03).Data(0x11F, first).End().Begin(0x03).Data(0x11F, second).End();
    b.Data(0x11F, UserData(1, "", 3, { std::string("list\0", 5) })).End();
    b.Begin(0x1A).Begin(0x0F).Begin(0x03).Data(0x11F, UserData(1, "", 3, { std::string("geom\0", 5) })).End().End().End();
    b.End();
    return b.Take();
}

std::string DataText(const TSecNode* n) { return std::string(reinterpret_cast<const char*>(n->Rec.Data.Memory()), n->Rec.Data.Size()); }

// A texture header of 88 bytes, then pixel bytes.
Bytes Texture(const std::string& name, uint32_t constant, uint8_t depth, uint8_t compression, size_t pixels = 16)
{
    ByteWriter w;
    w.U32(constant).U32(0x1101).Fixed(name, 32).Fixed("", 32).U32(0).U32(0).U16(4).U16(4).U8(depth).U8(1).U8(4).U8(compression);
    Bytes b = w.Take();
    b.resize(b.size() + pixels, 0x5A);
    return b;
}

Bytes Dictionary(const std::vector<Bytes>& textures, uint32_t version = 0x1003FFFF)
{
    ChunkBuilder b(version);
    b.Begin(0x16).Data(0x01, Fill(4));
    for (const Bytes& t : textures) b.Begin(0x15).Data(0x01, t).Begin(0x03).End().End();
    b.Begin(0x03).Data(0x01, Texture("loose", 8, 16, 1)).End(); // a struct outside a native
    b.End();
    return b.Take();
}

} // namespace

TEST(UserDataToFrame, ConvertsTheFirstStringAndTheExtensionShrinks)
{
    for (std::string_view title : { "", "a", "a longer title of any length" }) {
        SCOPED_TRACE(std::string(title));
        EditFixture f;
        ASSERT_TRUE(f.Open(FrameModel(UserData(1, title, 3, { std::string("abcd\0", 5) }),
            UserData(1, "", 3, { std::string("first\0", 6), std::string("second\0", 7) }))));
        TSecNode* ext = f.Node(4); // Frame List > Extension
        const uint32_t extBefore = ext->Rec.Size;
        f.ui.Answers.push_back(mbYes);
        UserDatatoFrameConversion1Click(f.app);
        EXPECT_EQ(f.ui.Asked.back().Caption, "Strandel - Section Conversion");
        EXPECT_EQ(f.ui.Asked.back().Text, "All user data sections within the frame list will be converted to frames.\r\nDo you want to continue?");
        TSecNode* name = ext->Child(0);
        EXPECT_EQ(name->Rec.SecType, 0x0253F2FEu);
        EXPECT_EQ(DataText(name), "abcd");
        EXPECT_EQ(name->Rec.Size, 4u);
        EXPECT_EQ(ext->Rec.Size, extBefore - (uint32_t(UserData(1, title, 3, { std::string("abcd\0", 5) }).size()) - 4));
        EXPECT_EQ(DataText(f.Node(7)), "first"); // of several strings only the first
        // Only extensions of the frame list: the one right under the list and the geometry's stay.
        EXPECT_EQ(f.Node(8)->Rec.SecType, 0x11Fu);
        EXPECT_EQ(f.Node(12)->Rec.SecType, 0x11Fu);
        EXPECT_TRUE(f.ui.Messages.empty());
        // The popup command converts any user data section.
        f.Select(12);
        ConverttoFrame1Click(f.app);
        EXPECT_EQ(DataText(f.Node(12)), "geom");
        // Twice: nothing left to convert, the document still marked; one undo takes each step back.
        f.ui.Answers.push_back(mbYes);
        UserDatatoFrameConversion1Click(f.app);
        EXPECT_EQ(f.app.History.Count(), 3u);
        Undo(f.app);
        Undo(f.app);
        Undo(f.app);
        EXPECT_EQ(f.Node(5)->Rec.SecType, 0x11Fu);
        EXPECT_FALSE(f.app.Modified);
    }
}

TEST(UserDataToFrame, SectionsThatDoNotQualifyStayWithOneMessage)
{
    struct Case {
        const char* name;
        Bytes body;
        const char* message;
    };
    Bytes pastEnd = UserData(1, "", 3, { "abc" });
    PutU32LE(pastEnd.data() + 16, 40); // the string claims 40 bytes
    Bytes titlePastEnd = UserData(1, "xy", 3, { "abc" });
    PutU32LE(titlePastEnd.data() + 4, 1000);
    const Case cases[] = {
        { "two entries", UserData(2, "", 3, { std::string("ab\0", 3) }), "Not possible!" },
        { "three bytes", Bytes { 1, 0, 0 }, "Not possible!" },
        { "integers", UserData(1, "", 1, { std::string("ab\0", 3) }), "Wrong data type!" },
        { "title past the end", titlePastEnd, "Wrong data type!" },
        { "no type", Bytes { 1, 0, 0, 0, 0, 0, 0, 0 }, "Wrong data type!" },
        { "no strings", UserData(1, "", 3, {}), "No strings there..." },
        { "count but no string", UserData(1, "", 3, {}, 1), "No strings there..." },
        { "a string of length 0", UserData(1, "", 3, { "" }), "No strings there..." },
        { "a string past the end", pastEnd, "No strings there..." },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditFixture f;
        ASSERT_TRUE(f.Open(FrameModel(c.body, UserData(1, "", 3, { std::string("ok\0", 3) }))));
        TSecNode* bad = f.Node(5);
        const std::string before = DataText(bad);
        ConvertDffToRW34(f.app);
        EXPECT_THAT(f.ui.Messages, ElementsAre(c.message));
        EXPECT_EQ(bad->Rec.SecType, 0x11Fu);
        EXPECT_EQ(DataText(bad), before);
        EXPECT_EQ(DataText(f.Node(7)), "ok"); // the walk goes on
        EXPECT_EQ(f.app.FileVersion, 0x1003FFFFu);
    }
}

TEST(ConvertDffToRW34, RestampsEverythingAndIsOneStep)
{
    EditFixture f;
    ASSERT_TRUE(f.Open(ModelFile()));
    const std::string before = Picture(f.app);
    f.ui.Answers.push_back(mbNo);
    ConvertDFFtoRW341Click(f.app);
    EXPECT_EQ(Picture(f.app), before);
    EXPECT_EQ(f.ui.Asked[0].Text, "Convert dff file to RW 3.4?\r\n(Only works on versions higher than 3.4!)");
    f.ui.Answers.push_back(mbYes);
    ConvertDFFtoRW341Click(f.app);
    f.app.Tree.ForEach([](const TSecNode* n) { EXPECT_EQ(n->Rec.Version, 0x1003FFFFu); });
    EXPECT_EQ(f.app.Display.lblFileVersion, "Ver.: 0x1003FFFF");
    EXPECT_EQ(f.app.History.UndoName(), "Convert DFF to RW 3.4");
    Undo(f.app);
    EXPECT_EQ(Picture(f.app), before);
}

// The old sample model converted: its frame list is the ped's, byte for byte.
TEST(ConvertDffToRW34, OldSampleModelGetsThePedsFrameNames)
{
    EditFixture ped, old;
    ASSERT_TRUE(ped.Open(MakeSkinnedPed(), "ped.dff"));
    ASSERT_TRUE(old.Open(MakeOldUserDataModel(), "old.dff"));
    TCommand cmd(old.app, "test");
    EXPECT_EQ(ConvertFrameUserData(old.app, cmd), SampleFrameCount);
    cmd.ChangeVersions();
    old.app.StampAll(SampleStamp33);
    cmd.Commit(true);
    auto frameList = [](EditFixture& f) {
        TSecNode* list = nullptr;
        f.app.Tree.ForEach([&](TSecNode* n) {
            if (!list && n->Rec.SecType == 0x0E) list = n;
        });
        return ToBytes(f.app.WriteBody(list));
    };
    EXPECT_EQ(frameList(old), frameList(ped));
    EXPECT_TRUE(old.ui.Messages.empty());
}

TEST(ConvertTxdToXbox, RewritesEveryTextureHeaderAndStamps)
{
    EditFixture f;
    ASSERT_TRUE(f.Open(Dictionary({ Texture("one", 8, 16, 1), Texture("two", 8, 16, 1), Texture("three", 8, 16, 3) }), "a.txd"));
    f.ui.Answers.push_back(mbYes);
    ConvertTXDtoXBOX1Click(f.app);
    EXPECT_EQ(f.ui.Asked[0].Text, "Convert txd file to XBOX?");
    EXPECT_THAT(f.ui.Messages, ElementsAre("Successfully converted 3 of 3 textures."));
    for (size_t i : { size_t(3), size_t(6), size_t(9) }) {
        const TSecNode* s = f.Node(i);
        EXPECT_EQ(U32LE(s->Rec.Data.Memory()), 5u);
        EXPECT_EQ(s->Rec.Data.Memory()[84], 32);
        EXPECT_EQ(s->Rec.Data.Memory()[87], i == 9 ? 15 : 12);
        EXPECT_EQ(s->Rec.Data.Memory()[88], 0x5A); // pixels untouched
        EXPECT_EQ(s->Rec.Size, 88u + 16);
    }
    EXPECT_EQ(U32LE(f.app.Tree.Top(0)->Child(4)->Child(0)->Rec.Data.Memory()), 8u); // a struct outside a native
    f.app.Tree.ForEach([](const TSecNode* n) { EXPECT_EQ(n->Rec.Version, 0x1400FFFFu); });
}

TEST(ConvertTxdToXbox, AnyFailedCheckLeavesTheWholeDictionary)
{
    struct Case {
        const char* name;
        std::vector<Bytes> textures;
        std::vector<std::string> messages;
    };
    const std::string p = "Problem converting \"";
    const Case cases[] = {
        { "uncompressed", { Texture("flat", 8, 16, 0) }, { p + "flat\":\r\nCompression must be either DXT1 or DXT3!" } },
        { "constant 9 and depth 32", { Texture("pc", 9, 32, 1) },
            { p + "pc\":\r\nFirst constant was not 8 but 9!", p + "pc\":\r\nBit depth was not 16 but 32!" } },
        { "a good texture before a bad one", { Texture("good", 8, 16, 1), Texture("bad", 8, 8, 1) },
            { p + "bad\":\r\nBit depth was not 16 but 8!" } },
        { "a header cut short", { Bytes(40, 0) }, { p + "\":\r\nThe texture header holds 40 of its 88 bytes!" } },
        { "no textures", {}, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditFixture f;
        ASSERT_TRUE(f.Open(Dictionary(c.textures), "a.txd"));
        const std::string before = Picture(f.app);
        EXPECT_FALSE(ConvertTxdToXbox(f.app, true));
        std::vector<std::string> expected = c.messages;
        expected.push_back("No textures converted.");
        EXPECT_EQ(f.ui.Messages, expected);
        EXPECT_EQ(Picture(f.app), before);
        EXPECT_FALSE(f.app.Modified);
    }
}

// A PS2 texture is refused by the same rule as any texture that is not a D3D8 one; the message names it by
// the String that holds its name.
TEST(ConvertTxdToXbox, Ps2TextureIsNamedByItsString)
{
    ChunkBuilder b(0x1803FFFF);
    b.Begin(0x16).Data(0x01, { 1, 0, 6, 0 });
    b.Begin(0x15).Data(0x01, ByteWriter().U32(0x00325350).U32(0x1102).Take()).Data(0x02, RwString("ps2tex"));
    b.Data(0x02, RwString("")).End().End();
    EditFixture f;
    ASSERT_TRUE(f.Open(b.Take(), "ps2.txd"));
    EXPECT_FALSE(ConvertTxdToXbox(f.app, true));
    EXPECT_EQ(f.ui.Messages,
        (std::vector<std::string> { "Problem converting \"ps2tex\":\r\nThe texture header holds 8 of its 88 bytes!",
            "No textures converted." }));
    EXPECT_FALSE(f.app.Modified);
}

// Real dictionaries: the D3D8 DXT1 ones convert and read back with only their headers and stamps changed;
// the palettised one is refused whole.
TEST(ConvertTxdToXbox, CorpusDictionaries)
{
    for (const char* name : { "gta3mod_subwinerack.txd", "gtavc_xbox_CSHands.txd" }) {
        SCOPED_TRACE(name);
        EditFixture f;
        const Bytes bytes = ReadBytes(CorpusDir() + "/" + name);
        ASSERT_TRUE(f.Open(bytes, "c.txd"));
        const size_t count = f.app.Tree.Count();
        ASSERT_TRUE(ConvertTxdToXbox(f.app, true));
        ASSERT_TRUE(f.app.SaveFile(false, true));
        EXPECT_EQ(f.app.Tree.Count(), count);
        Bytes after = ReadBytes(f.app.FileName);
        ASSERT_EQ(after.size(), bytes.size());
        size_t changed = 0;
        for (size_t i = 0; i < bytes.size(); ++i) changed += bytes[i] != after[i];
        EXPECT_GT(changed, 0u);
        // Per texture at most 1 + 1 + 1 header bytes, plus 4 bytes of every section's stamp.
        EXPECT_LE(changed, 3 * count + 4 * count);
    }
    EditFixture f;
    ASSERT_TRUE(f.Open(ReadBytes(CorpusDir() + "/gta3mod_hud.txd"), "hud.txd"));
    const std::string before = Picture(f.app);
    EXPECT_FALSE(ConvertTxdToXbox(f.app, true));
    EXPECT_EQ(Picture(f.app), before);
    EXPECT_EQ(f.ui.Messages.back(), "No textures converted.");
}

// Real models: an SA ped and an SA vehicle converted to RW 3.4 and read back with the same tree, every
// section stamped 0x1003FFFF and nothing else changed.
TEST(ConvertDffToRW34, CorpusModelsReadBackTheSame)
{
    for (const char* name : { "gtasa_wuzimu.dff", "gtasa_infernus_rwparser.dff" }) {
        SCOPED_TRACE(name);
        EditFixture f;
        const Bytes bytes = ReadBytes(CorpusDir() + "/" + name);
        ASSERT_TRUE(f.Open(bytes, "m.dff"));
        const size_t count = f.app.Tree.Count();
        ConvertDffToRW34(f.app);
        ASSERT_TRUE(f.app.SaveFile(false, true));
        EXPECT_EQ(f.app.Tree.Count(), count);
        EXPECT_FALSE(f.app.ParseError);
        f.app.Tree.ForEach([](const TSecNode* n) { EXPECT_EQ(n->Rec.Version, 0x1003FFFFu); });
        // Restamped back, the file is what it was.
        f.app.SetFileVersion(0x1803FFFF);
        EXPECT_EQ(ToBytes(f.app.WriteStream()), bytes);
    }
}
