// The texture list: what a document's models need and its dictionaries hold, merged by name, sorted, and
// written as a plain list and as a texture list file.
#include "ChunkBuilder.h"
#include "Errors.h"
#include "FileUtil.h"
#include "ScriptedUi.h"
#include "TextureList.h"

#include <gmock/gmock.h>

using namespace strandel;
using namespace strandel::test;

namespace {

// Version stamped on the handmade documents, and the default for StringSection. An effects String
// therefore matches its document unless a case passes another version, as the one with 0x1003FFFF
// does, and that one yields no row.
constexpr uint32_t V = 0x1803FFFF;

// Origin indexes the tag table, so the order of the tags must follow the values of toRequired,
// toIncluded and toBoth. The bar is written even without an alpha name, which makes an empty one
// visible: "Req body|". Names are not trimmed here.
std::string Row(const TTextureEntry& e)
{
    static const char* const tags[] = { "Req", "Incl", "R/I" };
    return std::string(tags[e.Origin]) + " " + std::string(StoredText(e.Name)) + "|"
        + std::string(StoredText(e.AlphaName));
}

// Keeps the order of the list, so comparing rows checks the sorting as well as the content.
std::vector<std::string> Rows(const TTextureList& list)
{
    std::vector<std::string> rows;
    for (const auto& e : list.Textures) rows.push_back(Row(e));
    return rows;
}

// A texture native's Struct body of `size` bytes: 8 bytes of platform and filter, the two names.
Bytes NativeBody(std::string_view name, std::string_view alpha, size_t size = 88)
{
    // The zeros end and pad any name shorter than its field. The size must leave room for what is
    // copied: two full names reach byte 72 (8 + 32 + 32). With 88 bytes a native is listed, with
    // 87 it is not.
    Bytes b(size, 0);
    b[0] = 9; // platform: D3D9
    // Capped at the 32 bytes of the field, so a longer name cannot run into the alpha name at byte
    // 40. A name of exactly 32 bytes has no zero after it.
    std::memcpy(b.data() + 8, name.data(), std::min<size_t>(32, name.size()));
    std::memcpy(b.data() + 40, alpha.data(), std::min<size_t>(32, alpha.size()));
    return b;
}

// Adds to whatever section is open in the builder, so the caller opens the dictionary first and
// closes it afterwards.
void Native(ChunkBuilder& c, std::string_view name, std::string_view alpha, size_t size = 88)
{
    c.Begin(0x15).Data(0x01, NativeBody(name, alpha, size)).Begin(0x03).End().End();
}

// A material whose Texture holds the given String bodies (raw, so a test can make them any length).
void Material(ChunkBuilder& c, const std::vector<Bytes>& strings, uint32_t textureParent = 0x07)
{
    // The parent type is a parameter so that a case can place the same Texture under something
    // other than a material: with 0x0E nothing is collected.
    c.Begin(textureParent).Data(0x01, Bytes(28, 1)).Begin(0x06).Data(0x01, { 6, 17, 0, 0 });
    for (const Bytes& s : strings) c.Data(0x02, s);
    // The End after the first empty 0x03 section closes the Texture, the last one closes its
    // parent. The builder is then back at the level where the caller left it.
    c.Begin(0x03).End().End().Begin(0x03).End().End();
}

// A material whose Extension holds a material effects section of the given body.
void Effects(ChunkBuilder& c, const Bytes& body)
{
    // The body goes in as raw bytes, so a case can give it String headers that are cut short or
    // state a wrong size.
    c.Begin(0x07).Data(0x01, Bytes(28, 1)).Begin(0x03).Data(0x120, body).End().End();
}

// A material effects body: 48 bytes of effect settings, then what follows.
Bytes EffectsBody(const Bytes& tail)
{
    ByteWriter w;
    w.U32(2).U32(0).U32(0x3F000000).U32(0).U32(1);
    Bytes b = w.Take();
    // The five values take 20 bytes; filling up with zeros to 48 puts the tail at offset 48, where
    // the first String is looked for.
    b.resize(48, 0);
    b.insert(b.end(), tail.begin(), tail.end());
    return b;
}

// Returns a complete section, header included, as loose bytes to be joined into an effects body.
// It has a builder of its own so that the version in its header can differ from that of the
// document around it.
Bytes StringSection(std::string_view text, uint32_t version = V, uint32_t type = 0x02)
{
    ChunkBuilder c(version);
    c.Data(type, RwString(text));
    return c.Take();
}

// build runs while the dictionary is open, after its Struct, and must close each section it opens.
// rows is the complete expected list, so an empty one means that nothing may be collected.
struct CollectCase {
    const char* what;
    std::function<void(ChunkBuilder&)> build;
    std::vector<std::string> rows;
};

} // namespace

TEST(TextureList, CollectsNativesMaterialTexturesAndEffectTextures)
{
    // Eight bytes more than a stored name holds. The case's lambda captures it by reference, so it
    // has to stay alive until the loop has run.
    const std::string name40(40, 'n');
    const CollectCase cases[] = {
        { "a texture native with its alpha name", [](ChunkBuilder& c) { Native(c, "wheel", "wheelm"); },
            { "Incl wheel|wheelm" } },
        { "a texture native shorter than its two names", [](ChunkBuilder& c) { Native(c, "wheel", "", 87); }, {} },
        // A PS2 texture native: an 8-byte header, the name and mask in the Strings after it.
        { "a PS2 texture native names itself in its Strings",
            [](ChunkBuilder& c) {
                // These two values are the whole 8-byte Struct, which leaves no room for names in
                // it.
                c.Begin(0x15).Data(0x01, ByteWriter().U32(0x00325350).U32(0x1102).Take());
                c.Data(0x02, RwString("ps2tex")).Data(0x02, RwString("ps2texm")).Begin(0x01).End().End();
            },
            { "Incl ps2tex|ps2texm" } },
        { "a PS2 texture native without Strings",
            [](ChunkBuilder& c) { c.Begin(0x15).Data(0x01, ByteWriter().U32(0x00325350).U32(0).Take()).End(); }, {} },
        { "a material texture with name and alpha name",
            [](ChunkBuilder& c) {
                Material(c, { RwString("body"), RwString("bodymask") });
            },
            { "Req body|bodymask" } },
        { "one String: no alpha name", [](ChunkBuilder& c) { Material(c, { RwString("body") }); }, { "Req body|" } },
        { "no String: nothing", [](ChunkBuilder& c) { Material(c, {}); }, {} },
        { "a String of 40 bytes gives its first 32",
            [&](ChunkBuilder& c) { Material(c, { Bytes(name40.begin(), name40.end()) }); },
            { "Req " + std::string(32, 'n') + "|" } },
        { "a third String is not read",
            [](ChunkBuilder& c) {
                Material(c, { RwString("a"), RwString("b"), RwString("c") });
            },
            { "Req a|b" } },
        { "a Texture outside a material", [](ChunkBuilder& c) { Material(c, { RwString("x") }, 0x0E); }, {} },
        { "an effects texture with its alpha",
            [](ChunkBuilder& c) {
                Bytes tail = StringSection("env");
                Bytes alpha = StringSection("envmask");
                tail.insert(tail.end(), alpha.begin(), alpha.end());
                Effects(c, EffectsBody(tail));
            },
            { "Req env|envmask" } },
        { "an effects texture whose second section is no String",
            [](ChunkBuilder& c) {
                Bytes tail = StringSection("env");
                // Same layout as an alpha String but of type 0x03: the alpha name stays empty,
                // while the name read before it is kept.
                Bytes other = StringSection("xx", V, 0x03);
                tail.insert(tail.end(), other.begin(), other.end());
                Effects(c, EffectsBody(tail));
            },
            { "Req env|" } },
        { "an effects String of another version",
            [](ChunkBuilder& c) { Effects(c, EffectsBody(StringSection("env", 0x1003FFFF))); }, {} },
        { "an effects String header past the end",
            [](ChunkBuilder& c) {
                // Five bytes cannot hold a section header, which is three 32-bit values or 12
                // bytes, so there is no size or version to go by.
                Effects(c, EffectsBody({ 2, 0, 0, 0, 8 }));
            },
            {} },
        { "an effects String of size 0",
            [](ChunkBuilder& c) {
                ByteWriter w;
                // A header written by hand: type, size, version. Size 0 must give no entry at all,
                // not one with an empty name.
                w.U32(2).U32(0).U32(V);
                Effects(c, EffectsBody(w.Take()));
            },
            {} },
        { "an effects String whose size runs past the end reads what is there",
            [](ChunkBuilder& c) {
                ByteWriter w;
                // The text starts at offset 60 of the body (48 + 12). Adding 0xFFFFFFF0 to that in
                // 32 bits would wrap round to 44 and look like an end inside the body, so the size
                // has to be limited to the three bytes present.
                w.U32(2).U32(0xFFFFFFF0).U32(V).Fixed("abc", 3);
                Effects(c, EffectsBody(w.Take()));
            },
            { "Req abc|" } },
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.what);
        // A new application and list for each case, so no entry of an earlier case can merge into
        // this one.
        Fixture f;
        ChunkBuilder c(V);
        c.Begin(0x16).Data(0x01, { 2, 0, 9, 0 });
        tc.build(c);
        c.End();
        ASSERT_TRUE(f.Open(c.Take()));
        TTextureList list;
        CollectTextures(list, f.app);
        EXPECT_EQ(Rows(list), tc.rows);
    }
}

// Entries of one name become a single entry whose origin combines those added: required plus
// included gives toBoth, shown as R/I.
TEST(TextureList, MergesByTrimmedNameIgnoringCaseAndSorts)
{
    TTextureList list;
    auto entry = [](std::string_view name, std::string_view alpha, uint8_t origin) {
        TTextureEntry e;
        std::memcpy(e.Name.data(), name.data(), std::min<size_t>(32, name.size()));
        std::memcpy(e.AlphaName.data(), alpha.data(), std::min<size_t>(32, alpha.size()));
        e.Origin = origin;
        return e;
    };
    list.AddTexture(entry("Wheel", "", toRequired));
    list.AddTexture(entry("wheel", "wheelmask", toIncluded)); // first met keeps its case and empty alpha
    // The blanks are ignored in comparing but kept in the entry: "\tbody" merges into this one,
    // and the row still reads "body  ".
    list.AddTexture(entry("body  ", "bodym", toRequired));
    list.AddTexture(entry("\tbody", "", toRequired)); // same origin: unchanged
    list.AddTexture(entry("abc", "", toIncluded));
    // Shows which case is used for sorting. In upper case B (0x42) comes before the underscore
    // (0x5F), so abc precedes a_b; in lower case b (0x62) would put it after.
    list.AddTexture(entry("a_b", "", toIncluded));
    list.AddTexture(entry("A1", "", toIncluded));
    list.AddTexture(entry(std::string(32, 'z'), "", toRequired)); // no terminator
    list.AddTexture(entry("\xE9t\xE9", "", toRequired)); // bytes above 127 are kept as they are
    // The name starting with 0xE9 is expected last, after the z's, so bytes must compare as
    // unsigned; as signed values they would be negative and come first.
    list.Sort();
    EXPECT_THAT(Rows(list),
        testing::ElementsAre("Incl A1|", "Incl abc|", "Incl a_b|", "Req body  |bodym", "R/I Wheel|",
            "Req " + std::string(32, 'z') + "|", "Req \xE9t\xE9|"));
    // Sorting keeps the index: a later entry still merges.
    list.AddTexture(entry("ABC", "", toRequired));
    // abc was at index 2 when added and is at 1 after sorting. A lookup still holding the old
    // position would have marked a_b instead.
    EXPECT_EQ(Row(list.Textures[1]), "R/I abc|");
}

TEST(TextureList, BothFileFormatsByteForByte)
{
    TTextureList list;
    TTextureEntry body, wheel;
    std::memcpy(body.Name.data(), " body ", 6);
    std::memcpy(body.AlphaName.data(), "bodymask\x01", 9);
    std::memcpy(wheel.Name.data(), "wheel", 5);
    // Set directly, without AddTexture, so the writers are tested on exactly these two entries in
    // this order.
    list.Textures = { body, wheel };
    list.TextureDir = "/cars/";
    // Blanks and control bytes around the names are cut on writing, and a texture without an alpha
    // name gets no bar.
    EXPECT_EQ(PlainTextureListText(list), "body | bodymask\r\nwheel\r\n");
    // A path is the folder, the trimmed name and ".bmp" joined as they are, so TextureDir has to
    // end in a slash. The two alpha lines are left out for wheel, which has no alpha name.
    EXPECT_EQ(TxdListText(list),
        "[TXDList]\r\ncount=2\r\napp=Strandel 0.4 BETA\r\n"
        "[Texture1]\r\nname=body\r\npath=/cars/body.bmp\r\nalpha=bodymask\r\nalphapath=/cars/bodymask.bmp\r\n"
        "[Texture2]\r\nname=wheel\r\npath=/cars/wheel.bmp\r\n");
    EXPECT_EQ(TextureListFileName("/cars/car.dff"), "car.txt");
    // A leading dot does not start an extension: ".txt" is appended here, where for car.dff it
    // replaces the old ending.
    EXPECT_EQ(TextureListFileName("/cars/.hidden"), ".hidden.txt");
    EXPECT_EQ(TextureListCaption("/cars/car.dff"), "Texture List for car.dff");
}

TEST(TextureList, CommandShowsTheListOrSaysThereIsNone)
{
    Fixture f;
    int shown = 0;
    auto show = [&](const TTextureList&) { ++shown; };
    TextureList1Click(f.app, show); // no document: nothing at all
    EXPECT_EQ(shown, 0);
    EXPECT_TRUE(f.ui.Messages.empty());

    ASSERT_TRUE(f.app.OpenFile(false, CorpusDir() + "/gtavc_xbox_SLhandWF.anm"));
    TextureList1Click(f.app, show);
    EXPECT_EQ(shown, 0);
    EXPECT_THAT(f.ui.Messages, testing::ElementsAre("No textures found."));

    // A model and its dictionary appended to it: every texture present in both is R/I.
    const std::string model = CorpusDir() + "/gtasa_infernus_rwparser.dff";
    ASSERT_TRUE(f.app.OpenFile(false, model));
    TTextureList modelOnly;
    TextureList1Click(f.app, [&](const TTextureList& l) { modelOnly = l; });
    // Without this check an empty list would pass the loop below unnoticed.
    ASSERT_FALSE(modelOnly.Textures.empty());
    EXPECT_EQ(modelOnly.TextureDir, ExtractFilePath(f.app.Doc.FileName));
    for (const auto& e : modelOnly.Textures) EXPECT_EQ(e.Origin, toRequired) << Row(e);

    TTextureList both;
    // Each document's entries are collected with its own file version; both calls add to the same
    // list, which is what lets the names of model and dictionary merge.
    AddTextures(both, f.app.Doc.Tree, f.app.Doc.FileVersion);
    Fixture g;
    ASSERT_TRUE(g.app.OpenFile(false, CorpusDir() + "/gtasa_infernus_rwparser.txd"));
    AddTextures(both, g.app.Doc.Tree, g.app.Doc.FileVersion);
    both.Sort();
    TTextureList dict;
    CollectTextures(dict, g.app);
    int rI = 0;
    for (const auto& e : both.Textures) rI += e.Origin == toBoth;
    EXPECT_GT(rI, 0);
    // A name found in both was counted twice and is taken off once: 5 required and 6 included with
    // 4 shared would leave 7.
    EXPECT_EQ(both.Textures.size(), modelOnly.Textures.size() + dict.Textures.size() - size_t(rI));
}

TEST(TextureList, SavingAsksForTheFileAndWritesAllOrNothing)
{
    Fixture f;
    ChunkBuilder c(V);
    c.Begin(0x16).Data(0x01, { 2, 0, 9, 0 });
    Native(c, "wheel", "");
    c.End();
    ASSERT_TRUE(f.Open(c.Take(), "car.txd"));
    TTextureList list;
    TextureList1Click(f.app, [&](const TTextureList& l) { list = l; });
    ASSERT_EQ(list.Textures.size(), 1u);

    // The dialogs' answers, used up in this order by the four saves below; nullopt stands for
    // cancelling.
    f.ui.Files = { std::nullopt, f.tmp / "plain.txt", f.tmp / "list.txt", f.tmp / "missing/list.txt" };
    SaveTextureList(f.app, list, 2); // cancelled
    EXPECT_FALSE(FileExists(f.tmp / "list.txt"));
    SaveTextureList(f.app, list, 1);
    SaveTextureList(f.app, list, 2);
    auto text = [](const std::string& p) {
        Bytes b = ReadBytes(p);
        return std::string(b.begin(), b.end());
    };
    EXPECT_EQ(text(f.tmp / "plain.txt"), "wheel\r\n");
    // The folder in path= is the one the document was opened from. The slash operator binds before
    // the plus, so the line end is simply carried along behind the file name.
    EXPECT_EQ(text(f.tmp / "list.txt"),
        "[TXDList]\r\ncount=1\r\napp=Strandel 0.4 BETA\r\n[Texture1]\r\nname=wheel\r\npath=" + f.tmp / "wheel.bmp\r\n");
    // The last answer lies in a folder that does not exist. Saving must fail without creating that
    // folder.
    EXPECT_THROW(SaveTextureList(f.app, list, 2), EFCreateError);
    EXPECT_FALSE(std::filesystem::exists(f.tmp / "missing"));
}

TEST(TextureList, ANameThatWouldBreakTheListFileIsRefused)
{
    // The texture list file is read line by line: a line break in a name would make the rest of it a key
    // (path=...) or a group ([TextureN]) of its own. Such a list is refused, naming the texture by its
    // number in the file; any other byte is written as it is.
    auto entry = [](std::string_view name, std::string_view alpha) {
        TTextureEntry e;
        std::memcpy(e.Name.data(), name.data(), std::min<size_t>(32, name.size()));
        std::memcpy(e.AlphaName.data(), alpha.data(), std::min<size_t>(32, alpha.size()));
        return e;
    };
    // The reason is compared from its start, so problem has to hold its beginning; what follows
    // may vary.
    struct Case {
        const char* what;
        std::vector<TTextureEntry> textures;
        std::string dir, problem; // problem: a part of the reason, empty when the list is written
    };
    // The first case is accepted although it holds a line break and a 0x01, because they stand at
    // the ends and are trimmed off. DEL is not trimmed: even as the last byte of a name it is
    // refused. Reasons show control bytes as two upper-case hex digits.
    const Case cases[] = {
        { "clean names, bytes above 127, blanks and controls around a name",
            { entry("body", "bodym"), entry("\xE9t\xE9 x", ""), entry("\t wheel\r\n", " \x01") }, "/cars/", "" },
        { "a line break in a name", { entry("ok", ""), entry("a\npath=/x\n[Texture9]", "") }, "/cars/",
            "texture 2 (\"a\\x0Apath=/x\\x0A[Texture9]\") has a control byte in its name" },
        { "a CR", { entry("a\rb", "") }, "/", "texture 1 (\"a\\x0Db\") has a control byte in its name" },
        { "an escape sequence", { entry("x\x1b[2J", "") }, "/",
            "texture 1 (\"x\\x1B[2J\") has a control byte in its name" },
        { "in the alpha name", { entry("a", "m\nn") }, "/",
            "texture 1 (\"a | m\\x0An\") has a control byte in its alpha name" },
        { "DEL", { entry("a\x7f", "") }, "/", "texture 1 (\"a\\x7F\") has a control byte in its name" },
        { "a line break in the folder", { entry("a", "") }, "/new\nline/",
            "the folder \"/new\\x0Aline/\" holds a control byte" },
    };
    TempDir tmp;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TTextureList list;
        list.Textures = c.textures;
        list.TextureDir = c.dir;
        const std::string problem = TxdListProblem(list);
        if (c.problem.empty()) {
            EXPECT_EQ(problem, "");
            SaveTxdList(list, tmp / "list.txt");
            EXPECT_EQ(ReadBytes(tmp / "list.txt").size(), TxdListText(list).size());
            continue;
        }
        EXPECT_THAT(problem, testing::StartsWith(c.problem));
        // The accepted case leaves this file behind; unless it is removed, the check that a
        // refused list creates no file would fail.
        std::filesystem::remove(tmp / "list.txt");
        EXPECT_THROW(SaveTxdList(list, tmp / "list.txt"), EFCreateError);
        EXPECT_FALSE(std::filesystem::exists(tmp / "list.txt"));
    }

    // The window's save button says so through the Ui, asks for no file and writes nothing.
    Fixture f;
    TTextureList list;
    list.Textures = { entry("a\nb", "") };
    list.TextureDir = f.tmp / "";
    // An answer is ready on purpose: were the dialog shown after all, the save would go on and the
    // checks below would notice.
    f.ui.Files = { f.tmp / "list.txt" };
    // Does not throw, unlike SaveTxdList with such a list: here the reason arrives as a message.
    SaveTextureList(f.app, list, 2);
    EXPECT_THAT(f.ui.Messages, testing::ElementsAre(testing::HasSubstr("texture 1 (\"a\\x0Ab\")")));
    EXPECT_TRUE(f.ui.DialogsShown.empty());
    EXPECT_FALSE(std::filesystem::exists(f.tmp / "list.txt"));
}
