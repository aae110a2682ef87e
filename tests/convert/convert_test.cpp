// Conversions: user data to frame names, models restamped to RW 3.4, dictionaries rewritten for the Xbox.
#include "Convert.h"
#include "Decode.h"
#include "EditFixture.h"
#include "Samples.h"
#include "TextureImage.h"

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

// A D3D8 texture: its 88-byte header, then each level led by its size (whole DXT blocks: 8 bytes each
// for DXT1, 16 for the others). The bytes of level k are 0x50 + k, so that a level out of place shows.
struct TTex {
    std::string name;
    uint32_t constant = 8;
    uint8_t depth = 16, compression = 1;
    uint16_t width = 4, height = 4;
    uint8_t levels = 1;
};

Bytes TextureHeader(const TTex& t)
{
    ByteWriter w;
    w.U32(t.constant).U32(0x1101).Fixed(t.name, 32).Fixed("", 32).U32(0x200).U32(0);
    w.U16(t.width).U16(t.height).U8(t.depth).U8(t.levels).U8(4).U8(t.compression);
    return w.Take();
}

Bytes Level(const TTex& t, int k)
{
    const uint32_t w = std::max(1, t.width >> k), h = std::max(1, t.height >> k);
    return Bytes(size_t((w + 3) / 4) * ((h + 3) / 4) * (t.compression == 1 ? 8 : 16), uint8_t(0x50 + k));
}

Bytes Texture(const TTex& t, const Bytes& after = {})
{
    ByteWriter w;
    w.Raw(TextureHeader(t));
    for (int k = 0; k < t.levels; ++k) w.U32(uint32_t(Level(t, k).size())).Raw(Level(t, k));
    w.Raw(after);
    return w.Take();
}

Bytes Texture(const std::string& name, uint32_t constant, uint8_t depth, uint8_t compression)
{
    return Texture(TTex { name, constant, depth, compression });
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
        // Twice: nothing left to convert, so no step, and the status bar says so; one undo takes each
        // step back.
        f.ui.Answers.push_back(mbYes);
        UserDatatoFrameConversion1Click(f.app);
        EXPECT_EQ(f.app.Doc.History.Count(), 2u);
        EXPECT_EQ(f.ui.Status, "User Data to Frames: nothing to change.");
        Undo(f.app);
        Undo(f.app);
        EXPECT_EQ(f.Node(5)->Rec.SecType, 0x11Fu);
        EXPECT_FALSE(f.app.Doc.Modified);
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
        EXPECT_EQ(f.app.Doc.FileVersion, 0x1003FFFFu);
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
    f.app.Doc.Tree.ForEach([](const TSecNode* n) { EXPECT_EQ(n->Rec.Version, 0x1003FFFFu); });
    EXPECT_EQ(f.app.Display.lblFileVersion, "Ver.: 0x1003FFFF");
    EXPECT_EQ(f.app.Doc.History.UndoName(), "Convert DFF to RW 3.4");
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
        f.app.Doc.Tree.ForEach([&](TSecNode* n) {
            if (!list && n->Rec.SecType == 0x0E) list = n;
        });
        return ToBytes(f.app.Doc.WriteBody(list));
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
    EXPECT_TRUE(f.ui.Reports.empty());
    for (size_t i : { size_t(3), size_t(6), size_t(9) }) {
        const TSecNode* s = f.Node(i);
        const uint8_t* d = s->Rec.Data.Memory();
        const uint32_t level = i == 9 ? 16 : 8;
        EXPECT_EQ(U32LE(d), 5u);
        EXPECT_EQ(d[84], 32);
        EXPECT_EQ(d[87], i == 9 ? 0x0E : 0x0C);
        EXPECT_EQ(U32LE(d + 88), level); // the size of all levels, then the pixels as they were
        EXPECT_EQ(d[92], 0x50);
        EXPECT_EQ(s->Rec.Size, 88u + 4 + level);
    }
    EXPECT_EQ(U32LE(f.app.Doc.Tree.Top(0)->Child(4)->Child(0)->Rec.Data.Memory()), 8u); // a struct outside a native
    f.app.Doc.Tree.ForEach([](const TSecNode* n) { EXPECT_EQ(n->Rec.Version, 0x1400FFFFu); });
}

// The D3D8 levels, each led by its size, become the Xbox ones: one size of them all, then the levels back
// to back; bytes after the last level stay after them. One step, which undo takes back to the bytes the
// file had; the sizes above the structs follow, in memory and in the saved file.
TEST(ConvertTxdToXbox, LevelsFollowOneTotalSize)
{
    struct Case {
        const char* name;
        TTex tex;
        Bytes after;
    };
    const Case cases[] = {
        { "DXT1 16 x 16, five levels", { "five", 8, 16, 1, 16, 16, 5 }, {} },
        { "DXT3 8 x 4, four levels", { "wide", 8, 16, 3, 8, 4, 4 }, {} },
        { "DXT1 4 x 8, one level", { "tall", 8, 16, 1, 4, 8, 1 }, {} },
        { "bytes after the last level", { "extra", 8, 16, 1, 8, 8, 2 }, Bytes { 1, 2, 3, 4, 5, 6, 7 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditFixture f;
        const Bytes file = Dictionary({ Texture(c.tex, c.after), Texture("other", 8, 16, 3) });
        ASSERT_TRUE(f.Open(file, "a.txd"));
        const std::string before = Picture(f.app);
        const uint32_t dictionarySize = f.Node(0)->Rec.Size;
        const TTextureImage pixels = TextureImage(f.Node(3));
        ASSERT_EQ(ConvertTxdToXbox(f.app, false).Converted, 2u);
        // Every level shows the pixels it showed (DXT3 keeps its explicit alpha: the Xbox code of DXT3).
        const TTextureImage converted = TextureImage(f.Node(3));
        ASSERT_TRUE(pixels.Ok() && converted.Ok()) << converted.Error;
        EXPECT_EQ(converted.Format, pixels.Format);
        ASSERT_EQ(converted.Levels.size(), size_t(c.tex.levels));
        for (size_t k = 0; k < converted.Levels.size(); ++k)
            EXPECT_EQ(converted.Levels[k].Rgba, pixels.Levels[k].Rgba) << "level " << k;
        Bytes expected = TextureHeader(c.tex);
        PutU32LE(expected.data(), 5);
        expected[84] = 32;
        expected[87] = c.tex.compression == 1 ? 0x0C : 0x0E;
        Bytes levels;
        for (int k = 0; k < c.tex.levels; ++k) {
            const Bytes l = Level(c.tex, k);
            levels.insert(levels.end(), l.begin(), l.end());
        }
        ByteWriter w;
        w.Raw(expected).U32(uint32_t(levels.size())).Raw(levels).Raw(c.after);
        const TSecNode* s = f.Node(3);
        EXPECT_EQ(Bytes(s->Rec.Data.Memory(), s->Rec.Data.Memory() + s->Rec.Data.Size()), w.Get());
        // Each struct lost a size word per level and gained the total: 4 * (levels - 1), 0 for the other.
        EXPECT_EQ(s->Rec.Size, w.Get().size());
        EXPECT_EQ(f.Node(0)->Rec.Size, dictionarySize - 4 * (c.tex.levels - 1u));
        // Without the interactive flag: no message, no stamp.
        EXPECT_TRUE(f.ui.Messages.empty());
        EXPECT_EQ(f.app.Doc.FileVersion, 0x1003FFFFu);

        // Saved and read back: the headers' sizes are those of the bodies.
        ASSERT_TRUE(f.app.SaveFile(false, true));
        EXPECT_FALSE(f.app.Doc.ParseError);
        EXPECT_EQ(f.Node(3)->Rec.Size, w.Get().size());
        EXPECT_EQ(ReadBytes(f.app.Doc.FileName).size(), file.size() - 4 * (c.tex.levels - 1u));
        Undo(f.app);
        EXPECT_EQ(Picture(f.app), before);
        EXPECT_EQ(ToBytes(f.app.Doc.WriteStream()), file);
    }
}

TEST(ConvertTxdToXbox, AnyFailedCheckLeavesTheWholeDictionary)
{
    struct Case {
        const char* name;
        std::vector<Bytes> textures;
        std::vector<std::string> messages;
    };
    const std::string p = "Problem converting \"";
    const TTex mip { "mip", 8, 16, 1, 8, 8, 3 }; // levels of 32, 8 and 8 bytes
    Bytes pastEnd = Texture(mip);
    PutU32LE(pastEnd.data() + 88 + 4 + 32, 21); // the second level claims one byte more than the 20 left
    Bytes cutShort = Texture(mip);
    cutShort.resize(cutShort.size() - 8 - 4); // the last level missing
    Bytes wrongSize = Texture(mip);
    PutU32LE(wrongSize.data() + 88 + 4 + 32, 4); // 8 bytes follow, but the level says 4
    const Case cases[] = {
        { "uncompressed", { Texture("flat", 8, 16, 0) },
            { p + "flat\":\r\nCompression must be either DXT1 or DXT3!" } },
        { "constant 9 and depth 32", { Texture("pc", 9, 32, 1) },
            { p + "pc\":\r\nFirst constant was not 8 but 9!", p + "pc\":\r\nBit depth was not 16 but 32!" } },
        { "a good texture before a bad one", { Texture("good", 8, 16, 1), Texture("bad", 8, 8, 1) },
            { p + "bad\":\r\nBit depth was not 16 but 8!" } },
        { "a header cut short", { Bytes(40, 0) }, { p + "\":\r\nThe texture header holds 40 of its 88 bytes!" } },
        { "no textures", {}, {} },
        { "a level size past the body", { Texture("good", 8, 16, 1), pastEnd },
            { p + "mip\":\r\nLevel 1 says it holds 21 bytes, but 20 follow!" } },
        { "fewer levels than the count", { cutShort }, { p + "mip\":\r\nThe texture holds 2 of its 3 levels!" } },
        { "a level of the wrong size", { wrongSize },
            { p + "mip\":\r\nLevel 1 holds 4 bytes; a 4 x 4 DXT1 level holds 8!" } },
        { "more levels than the sides allow", { Texture(TTex { "many", 8, 16, 3, 4, 2, 4 }) },
            { p + "many\":\r\nA 4 x 2 texture holds 1 to 3 levels, not 4!" } },
        { "no level", { Texture(TTex { "none", 8, 16, 1, 4, 4, 0 }) },
            { p + "none\":\r\nA 4 x 4 texture holds 1 to 3 levels, not 0!" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditFixture f;
        ASSERT_TRUE(f.Open(Dictionary(c.textures), "a.txd"));
        const std::string before = Picture(f.app);
        const TTxdConversion result = ConvertTxdToXbox(f.app, true);
        EXPECT_EQ(result.Converted, 0u);
        EXPECT_EQ(result.Problems, c.messages);
        // The problems in one report, in order, under the closing text; without any, that text alone.
        if (c.messages.empty()) {
            EXPECT_THAT(f.ui.Messages, ElementsAre("No textures converted."));
            EXPECT_TRUE(f.ui.Reports.empty());
        } else {
            EXPECT_TRUE(f.ui.Messages.empty());
            ASSERT_EQ(f.ui.Reports.size(), 1u);
            EXPECT_EQ(f.ui.Reports[0].Caption, "Strandel");
            EXPECT_EQ(f.ui.Reports[0].Text, "No textures converted.");
            EXPECT_EQ(f.ui.Reports[0].Lines, c.messages);
        }
        EXPECT_EQ(Picture(f.app), before);
        EXPECT_FALSE(f.app.Doc.Modified);
        EXPECT_FALSE(f.app.Doc.History.CanUndo());
        // Without the interactive flag the same problems come back, and nothing is shown.
        EditFixture quiet;
        ASSERT_TRUE(quiet.Open(Dictionary(c.textures), "a.txd"));
        EXPECT_EQ(ConvertTxdToXbox(quiet.app, false).Problems, c.messages);
        EXPECT_TRUE(quiet.ui.Messages.empty());
        EXPECT_TRUE(quiet.ui.Reports.empty());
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
    EXPECT_EQ(ConvertTxdToXbox(f.app, true).Converted, 0u);
    ASSERT_EQ(f.ui.Reports.size(), 1u);
    EXPECT_THAT(f.ui.Reports[0].Lines,
        ElementsAre("Problem converting \"ps2tex\":\r\nThe texture header holds 8 of its 88 bytes!"));
    EXPECT_FALSE(f.app.Doc.Modified);
}

// Real dictionaries: the D3D8 DXT1 ones convert (the Vice City hands with eight levels), every level of every
// texture shows the pixels it showed before, and the file reads back with the sizes of its bodies; undo
// gives the file's bytes back. The palettised one is refused whole, with one report of every problem.
TEST(ConvertTxdToXbox, CorpusDictionaries)
{
    size_t textures = 0, levels = 0;
    for (const char* name : { "gta3mod_subwinerack.txd", "gtavc_xbox_CSHands.txd" }) {
        SCOPED_TRACE(name);
        EditFixture f;
        const Bytes bytes = ReadBytes(CorpusDir() + "/" + name);
        ASSERT_TRUE(f.Open(bytes, "c.txd"));
        const size_t count = f.app.Doc.Tree.Count();
        std::vector<TTextureImage> pictures;
        f.app.Doc.Tree.ForEach([&](const TSecNode* n) {
            if (IsTexture(n)) pictures.push_back(TextureImage(n));
        });
        ASSERT_EQ(ConvertTxdToXbox(f.app, true).Converted, pictures.size());
        size_t i = 0;
        f.app.Doc.Tree.ForEach([&](const TSecNode* n) {
            if (!IsTexture(n)) return;
            SCOPED_TRACE(TextureNativeName(n));
            const TTextureImage after = TextureImage(n), &before = pictures[i++];
            ASSERT_TRUE(before.Ok() && after.Ok()) << after.Error;
            EXPECT_EQ(after.Format, "DXT1");
            ASSERT_EQ(after.Levels.size(), before.Levels.size());
            for (size_t k = 0; k < after.Levels.size(); ++k, ++levels) {
                EXPECT_EQ(after.Levels[k].Width, before.Levels[k].Width);
                EXPECT_EQ(after.Levels[k].Rgba, before.Levels[k].Rgba) << "level " << k;
            }
        });
        textures += pictures.size();
        const std::string converted = Picture(f.app);
        ASSERT_TRUE(f.app.SaveFile(false, true));
        EXPECT_FALSE(f.app.Doc.ParseError);
        EXPECT_EQ(f.app.Doc.Tree.Count(), count);
        EXPECT_EQ(Picture(f.app), converted);
        Undo(f.app);
        EXPECT_EQ(ToBytes(f.app.Doc.WriteStream()), bytes);
    }
    EXPECT_GT(levels, textures); // some textures have more than one level
    EditFixture f;
    ASSERT_TRUE(f.Open(ReadBytes(CorpusDir() + "/gta3mod_hud.txd"), "hud.txd"));
    const std::string before = Picture(f.app);
    const TTxdConversion result = ConvertTxdToXbox(f.app, true);
    EXPECT_EQ(result.Converted, 0u);
    EXPECT_EQ(Picture(f.app), before);
    ASSERT_EQ(f.ui.Reports.size(), 1u);
    EXPECT_EQ(f.ui.Reports[0].Text, "No textures converted.");
    EXPECT_EQ(f.ui.Reports[0].Lines, result.Problems);
    EXPECT_GT(result.Problems.size(), 2u);
    EXPECT_TRUE(f.ui.Messages.empty());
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
        const size_t count = f.app.Doc.Tree.Count();
        ConvertDffToRW34(f.app);
        ASSERT_TRUE(f.app.SaveFile(false, true));
        EXPECT_EQ(f.app.Doc.Tree.Count(), count);
        EXPECT_FALSE(f.app.Doc.ParseError);
        f.app.Doc.Tree.ForEach([](const TSecNode* n) { EXPECT_EQ(n->Rec.Version, 0x1003FFFFu); });
        // Restamped back, the file is what it was.
        f.app.SetFileVersion(0x1803FFFF);
        EXPECT_EQ(ToBytes(f.app.Doc.WriteStream()), bytes);
    }
}

// A conversion with nothing to do changes nothing: no step, not marked modified, and a file whose clump
// size runs past its end keeps that size (no recalculation); the status bar says so.
TEST(NothingToConvert, LeavesTheDocumentAsItWas)
{
    ChunkBuilder b(0x1003FFFF);
    b.Begin(0x10).Data(0x01, Bytes(12)).Begin(0x0E).Data(0x01, Bytes(4, 0)).End().End();
    Bytes bytes = b.Take();
    PutU32LE(bytes.data() + 4, U32LE(bytes.data() + 4) + 40); // the clump claims 40 bytes more than it holds
    struct Case {
        const char* name;
        std::function<void(EditFixture&)> run;
        std::string status;
    };
    const Case cases[] = {
        { "user data to frames", [](EditFixture& f) {
             f.ui.Answers.push_back(mbYes);
             UserDatatoFrameConversion1Click(f.app);
         }, "User Data to Frames: nothing to change." },
        { "convert to frame on a section without user data", [](EditFixture& f) {
             f.Select(1);
             ConverttoFrame1Click(f.app);
         }, "Convert to Frame: nothing to change." },
        { "DFF to RW 3.4 on a model that is RW 3.4", [](EditFixture& f) {
             f.ui.Answers.push_back(mbYes);
             ConvertDFFtoRW341Click(f.app);
         }, "Convert DFF to RW 3.4: nothing to change." },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditFixture f;
        ASSERT_TRUE(f.Open(bytes));
        const std::string before = Picture(f.app);
        const std::string title = f.app.Display.Caption;
        c.run(f);
        EXPECT_EQ(Picture(f.app), before);
        EXPECT_EQ(f.app.Display.Caption, title);
        EXPECT_FALSE(f.app.Doc.Modified);
        EXPECT_EQ(f.app.Doc.History.Count(), 0u);
        EXPECT_EQ(f.ui.Status, c.status);
        EXPECT_EQ(ToBytes(f.app.Doc.WriteStream()), bytes);
    }
}

// In a batch, user data that cannot become a frame name stops no run with a box of its own: the file is
// converted (the section stays user data) and the reason, naming the section, is in the run's report.
TEST(NothingToConvert, BatchCollectsUserDataThatStays)
{
    EditFixture f;
    const std::string dir = f.tmp / "d";
    std::filesystem::create_directory(dir);
    WriteBytes(dir + "/m.dff", FrameModel(UserData(2, "", 3, { std::string("abcd\0", 5) }),
                                   UserData(1, "", 3, { std::string("first\0", 6) })));
    f.ui.Folders.push_back(dir);
    f.ui.Answers.push_back(mbYes);
    const TBatchCounts counts = BatchConvert(f.app, *FindConversion("dff-rw34"));
    EXPECT_EQ(counts.Converted, 1);
    EXPECT_TRUE(f.ui.Messages.empty());
    ASSERT_EQ(f.ui.Reports.size(), 1u);
    ASSERT_EQ(f.ui.Reports[0].Lines.size(), 1u);
    EXPECT_THAT(f.ui.Reports[0].Lines[0], testing::StartsWith(dir + "/m.dff:\r\n"));
    EXPECT_THAT(f.ui.Reports[0].Lines[0], testing::EndsWith(": Not possible!"));
}
