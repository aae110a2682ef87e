// The section display: labels, states, hex table, entry blocks and the value notations.
#include "DecodeFixture.h"

#include <chrono>
#include <filesystem>

using namespace strandel;
using namespace strandel::test;

namespace {
// In pre-order: 0 is the 0x10, 1 its 12-byte Struct, 2 the 0x0E, 3 the empty Struct in it, 4 the
// 0x03 with the foreign stamp 0x310, 5 and 6 the two top-level sections. The tests below pick
// sections by these indices.
Bytes Model()
{
    ChunkBuilder b;
    b.Begin(0x10).Data(0x01, Bytes(12, 1)).Begin(0x0E).Empty(0x01).End().DataV(0x03, 0x310, Bytes(4, 7)).End();
    b.Data(0x01, Bytes(8, 2));           // a Struct without a parent
    b.Data(0x7777, RwString("abc"));     // a type without a decoder
    return b.Take();
}
} // namespace

TEST(Display, LabelsPathAndStates)
{
    // What the labels must say for one section, and whether the data views are enabled for it.
    struct Case {
        size_t index;
        const char* id;
        const char* name;
        const char* path;
        const char* info;
        bool enabled;
    };
    const Case cases[] = {
        { 0, "[0x10]", "Clump", "Clump", "This section contains child sections.", false },
        { 2, "[0x0E]", "Frame List", "Clump > Frame List", "This section contains child sections.", false },
        { 3, "[0x01]", "Struct", "Clump > Frame List > Struct", "This section is empty.", false },
        { 4, "[0x03]", "Extension", "Clump > Extension", "An error occured, the section doesn't have a correct header!", true },
        { 5, "[0x01]", "Struct", "Struct", "", true },
        { 6, "[0x7777]", "UNKNOWN", "UNKNOWN", "Data format unknown.", true },
    };
    for (const Case& c : cases) {
        Inspect t;
        EXPECT_TRUE(t.Open(Model()));
        // Loading has already set this flag because of the section stamped 0x310. Cleared here, it
        // tells below what showing the section does by itself.
        t.app.Doc.ParseError = false;
        t.ShowIndex(c.index);
        const TDisplay& d = t.app.Display;
        EXPECT_EQ(d.lblSecID, c.id) << c.index;
        EXPECT_EQ(d.lblSecName, c.name);
        EXPECT_EQ(d.MemoSecPath, c.path);
        EXPECT_EQ(d.lblSecInfo, c.info) << c.index;
        EXPECT_EQ(d.ViewsEnabled, c.enabled) << c.index;
        EXPECT_TRUE(d.vlData.empty()) << c.index;
        // The busy state and the progress value must be back at zero for containers, empty
        // sections and unreadable ones as well.
        EXPECT_EQ(t.ui.Busy, 0);
        EXPECT_EQ(d.prg, 0);
        // A foreign stamp is never decoded (no hex either) and marks the document.
        EXPECT_EQ(t.app.Doc.ParseError, c.index == 4);
        // Just the last two sections have a hex view: 0 and 2 are containers, 3 is empty and 4 has
        // the wrong stamp.
        EXPECT_EQ(d.HexNode != nullptr, c.index >= 5) << c.index;
    }
    Inspect t;
    // The three options work independently of each other: the type turns to decimal, the size to
    // hex, the offset to decimal. The body starts at 24, after its parent's header and its own.
    t.app.Options.DecSize = false;
    t.app.Options.DecOffset = true;
    t.app.Options.DecSecType = true;
    t.Show(Model(), 1);
    EXPECT_EQ(t.app.Display.lblSecID, "[1]");
    EXPECT_EQ(t.app.Display.lblSecSize, "Size: 0x0C Bytes");
    EXPECT_EQ(t.app.Display.lblSecOffset, "Offset: 24");
}

TEST(Display, ShowingChangesNothingInTheDocument)
{
    Inspect t;
    EXPECT_TRUE(t.Open(Model()));
    TMemoryStream& body = t.app.Doc.Tree.Item(3)->Rec.Data;
    body.SetPosition(5);
    t.ShowIndex(3);
    // The stream position belongs to the document, so displaying a section must leave it at 5.
    EXPECT_EQ(body.Position(), 5u);
    EXPECT_FALSE(t.app.Doc.Modified);
}

TEST(Display, SelectSectionShowsWithoutAWindow)
{
    Inspect t;
    EXPECT_TRUE(t.Open(Model()));
    t.app.SelectSection(t.app.Doc.Tree.Item(1));
    EXPECT_EQ(t.app.Doc.Tree.Selected(), t.app.Doc.Tree.Item(1));
    EXPECT_EQ(t.app.Display.lblSecID, "[0x01]");
    EXPECT_EQ(t.app.Display.ShownNode, t.app.Doc.Tree.Item(1));
    // A null section clears the selection and the labels together, so the display does not keep
    // showing a section that is no longer selected.
    t.app.SelectSection(nullptr);
    EXPECT_EQ(t.app.Doc.Tree.Selected(), nullptr);
    EXPECT_EQ(t.app.Display.lblSecID, "");
}

TEST(Display, InfoNamesTheBytesKeptAfterTheChildren)
{
    ChunkBuilder b;
    // One byte and eleven bytes are both too few for a 12-byte header, so neither can be read as
    // another child. They also check the singular and the plural wording.
    b.Begin(0x10).Begin(0x0E).Empty(0x01).Raw(Bytes(1)).End().Raw(Bytes(11)).End();
    Inspect t;
    t.Show(b.Take(), 0);
    EXPECT_EQ(t.Info(), "This section contains child sections. The 11 bytes after them are kept as they are.");
    t.ShowIndex(1);
    EXPECT_EQ(t.Info(), "This section contains child sections. The 1 byte after them is kept as it is.");

    ChunkBuilder deep; // past the nesting limit the body at depth 47 stays bytes; recalculated, it is no container
    for (int d = 0; d < 49; ++d) deep.Begin(0x03);
    deep.Data(0x01, Bytes(4));
    for (int d = 0; d < 49; ++d) deep.End();
    Inspect u;
    u.ui.Answers.push_back(mbOK);
    EXPECT_TRUE(u.Open(deep.Take()));
    u.app.RecalcSizes();
    u.app.Doc.ParseError = false;
    u.ShowIndex(47);
    // The body at depth 47 holds the header of the section at depth 48 and the innermost one with
    // its header and four bytes: 12 + 12 + 4 = 28.
    EXPECT_EQ(u.Info(), "The 28 bytes of this section are kept as they are.");
}

TEST(Display, HexTableLayout)
{
    Inspect t;
    ChunkBuilder b;
    ByteWriter w;
    w.U8(1).U8(0).U8(0).U8(0).U8('H').U8('e').U8('l').U8('l').U8('o').U8(0).U8(0x0A).U8(0x20);
    b.Raw(Bytes(0x44, 0)); // so that the body starts at 0x50
    // The first section fills 12 + 0x38 = 0x44 bytes, and the 12-byte header of the second brings
    // its body to 0x50.
    Bytes bytes = ChunkBuilder().Data(0x7777, Bytes(0x38, 0xEE)).Data(0x7777, w.Get()).Take();
    t.Show(bytes, 1);
    ASSERT_EQ(t.app.Doc.Tree.Item(1)->Rec.Offset, 0x50u);
    // Twelve bytes make one full line and a line of four, padded so that the text column stays
    // aligned. Bytes such as 0x00 and 0x0A print as dots, the blank 0x20 as itself.
    EXPECT_EQ(HexViewText(t.app), "00000050  01 00 00 00 48 65 6C 6C  ....Hell\r\n"
                                  "00000058  6F 00 0A 20              o.. ");
    // With this option off the offsets count from the start of the body. WriteHexTable is given
    // the record directly; for the view, the section is shown again first.
    t.app.Options.AbsOffset = false;
    EXPECT_EQ(WriteHexTable(t.app, t.app.Doc.Tree.Item(1)->Rec).substr(0, 8), "00000000");
    t.ShowIndex(1);
    EXPECT_EQ(HexViewText(t.app).substr(0, 8), "00000000");

    // Exactly 8 bytes: one full line. 5 bytes: padded with nine blanks before the gap. High bytes are
    // single-byte characters.
    std::string line;
    const uint8_t eight[] = { 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48 };
    FormatHexLine(line, eight, 8, 0, 0x1C);
    EXPECT_EQ(line, "0000001C  41 42 43 44 45 46 47 48  ABCDEFGH");
    // A length that is a multiple of eight must not add an empty line.
    EXPECT_EQ(HexLineCount(8), 1u);
    line.clear();
    const uint8_t five[] = { 0xFF, 0x1F, 0x20, 0x7F, 0x80 };
    FormatHexLine(line, five, 5, 0, 0);
    // Three bytes are missing and each would take three columns, hence nine blanks before the
    // usual gap of two. Of these bytes just 0x1F turns into a dot; 0x7F and 0x80 are passed
    // through.
    EXPECT_EQ(line, std::string("00000000  FF 1F 20 7F 80") + std::string(9, ' ') + "  \xFF. \x7F\x80");
}

TEST(Display, HexLimitAndSwitch)
{
    const int limitKB = 1;
    // The limit itself is still allowed: 1024 bytes are shown at 1 KB, one byte more is refused.
    for (uint32_t size : { 1024u, 1025u }) {
        Inspect t;
        t.app.Options.MaxSecLength = limitKB;
        t.Show(ChunkBuilder().Data(0x7777, Bytes(size, 0x41)).Take(), 0);
        if (size == 1024) {
            EXPECT_NE(t.app.Display.HexNode, nullptr);
            // 1024 bytes give 128 lines of 43 characters: 8 for the offset, 2 blanks, 23 for the
            // hex, 2 blanks and 8 for the text. The 127 line breaks of two characters stand
            // between lines, with none at the end.
            EXPECT_EQ(HexViewText(t.app).size(), 128 * 43 + 127 * 2);
        } else {
            EXPECT_EQ(t.app.Display.HexNode, nullptr);
            EXPECT_EQ(HexViewText(t.app), "Section too big (more than 1 KB), hex disabled.");
        }
        EXPECT_EQ(t.Info(), "Data format unknown."); // the decoder still runs
    }
    Inspect t;
    t.app.Options.EnableHex = false;
    t.Show(ChunkBuilder().Data(0x7777, Bytes(16, 0x41)).Take(), 0);
    EXPECT_EQ(HexViewText(t.app), "");
    // Switching hex off empties the hex text but leaves the data views enabled.
    EXPECT_TRUE(t.app.Display.ViewsEnabled);
}

TEST(Display, EntryBlocksListOrSkip)
{
    // A body of a count and three 4-byte entries, then a trailing word.
    ByteWriter w;
    w.I32(3).U32(10).U32(20).U32(30).U32(0xABCD);
    for (bool skip : { true, false }) {
        Inspect t;
        t.app.Options.SkipCoords = skip;
        EXPECT_TRUE(t.Open(ChunkBuilder().Data(0x7777, w.Get()).Take()));
        // An inspector can be run on a node directly, without a registered decoder. It reads the
        // body from the start and adds its rows to the display of the application.
        TInspector in(t.app, t.app.Doc.Tree.Item(0));
        int32_t n = in.I32();
        // The block starts after the count, at byte 4, and takes 3 * 4 = 12 bytes, so the next
        // read is at byte 16. The callback gets an entry number starting at 1 and a pointer to the
        // entry; its first byte is enough for 10, 20 and 30.
        in.ShowEntryBlock(n, 4, " Things", "Reading things...",
            [](TInspector& in, uint32_t i, const uint8_t* e) { in.AddValueRow("   Thing " + std::to_string(i) + ":", TInspector::Dec(e[0])); });
        EXPECT_EQ(in.U32(), 0xABCDu); // the position is right after the block either way
        Rows expected = skip ? Rows { { "[3 Things]", "skipped" } }
                             : Rows { { "[3 Things]", "" }, { "   Thing 1:", "10" }, { "   Thing 2:", "20" }, { "   Thing 3:", "30" } };
        EXPECT_EQ(t.AllRows(), expected);
    }
    // Counts from damaged data: negative lists and skips nothing; huge lists what the body holds.
    for (int32_t count : { -5, 2000000000 }) {
        Inspect t;
        t.app.Options.SkipCoords = false;
        EXPECT_TRUE(t.Open(ChunkBuilder().Data(0x7777, Bytes(10, 1)).Take()));
        TInspector in(t.app, t.app.Doc.Tree.Item(0));
        in.ShowEntryBlock(count, 4, " Things", "", [](TInspector& in, uint32_t, const uint8_t*) { in.AddValueRow("x", ""); });
        // The heading row is there in both cases. Ten bytes hold two whole entries of four, which
        // gives three rows for the huge count. That count times four is 8000000000, more than 32
        // bits hold, so it has to be limited without such a product wrapping.
        EXPECT_EQ(t.AllRows().size(), count < 0 ? 1u : 3u);
    }
}

TEST(Display, ReaderStaysInsideTheBody)
{
    Inspect t;
    EXPECT_TRUE(t.Open(ChunkBuilder().Data(0x7777, Bytes { 1, 2, 3 }).Take()));
    TInspector in(t.app, t.app.Doc.Tree.Item(0));
    EXPECT_EQ(in.U32(), 0x030201u); // the missing byte reads as zero
    EXPECT_EQ(in.U32(), 0u);
    EXPECT_EQ(in.Remaining(), 0u);
    // The position is held between 0 and the body size of 3, however far the skip goes.
    in.Skip(-100);
    EXPECT_EQ(in.Position(), 0u);
    in.Skip(1000);
    EXPECT_EQ(in.Position(), 3u);
    // At the end of the body not even one entry of one byte fits, so a count of 5 is cut to 0.
    EXPECT_EQ(in.Fit(5, 1), 0u);
}

TEST(Display, Notations)
{
    Inspect t;
    EXPECT_TRUE(t.Open(ChunkBuilder().Data(0x7777, Bytes(4)).Take()));
    TInspector in(t.app, t.app.Doc.Tree.Item(0));
    // Two digits are the least, not the most: 5 is padded and 0x1234 is not shortened.
    EXPECT_EQ(TInspector::Hex2(5), "0x05");
    EXPECT_EQ(TInspector::Hex2(0x1234), "0x1234");
    EXPECT_EQ(TInspector::Dec(-1), "-1");
    EXPECT_EQ(TInspector::UDec(4294967295u), "4294967295");
    // F3 keeps three decimals, while G3 rounds to three and then drops the trailing zeros. A tiny
    // negative value shows the difference: F3 keeps the sign in "-0.000", G3 gives a plain "0".
    const std::tuple<float, const char*, const char*> floats[] = { { 1.0f, "1.000", "1" }, { 0.5f, "0.500", "0.5" },
        { 0.12345f, "0.123", "0.123" }, { -2.0f, "-2.000", "-2" }, { 1234.5678f, "1234.568", "1234.568" },
        { -0.0001f, "-0.000", "0" } };
    for (auto [v, f3, g3] : floats) {
        EXPECT_EQ(in.F3(v), f3);
        EXPECT_EQ(in.G3(v), g3);
    }
    const float three[] = { 1, 2.5f, -3 };
    EXPECT_EQ(in.F3List(three, 3), "1.000; 2.500; -3.000");
    // The same inspector follows the change at once, so the separator is looked up while
    // formatting. Lists are joined with semicolons, which keeps them readable with a decimal
    // comma.
    t.app.DecimalSeparator = ',';
    EXPECT_EQ(in.F3(0.5f), "0,500");
    EXPECT_EQ(in.G3(0.25f), "0,25");
    const uint8_t rgba[] = { 255, 0, 128, 7 };
    EXPECT_EQ(TInspector::Bytes4(rgba), "255; 0; 128; 7");
}

TEST(Display, ValueListExportFormat)
{
    TValueList rows;
    rows.Add("Frame Count:", "2");
    rows.Add("[Frame 1 of 2]", "");
    rows.Add("   Position:", "  1.000; 2.000 \t");
    rows.Add("Blank:", "   ");
    // Values lose the blanks at both ends, keys keep their indentation. When nothing is left of a
    // value, the blank after the key goes too, and the last row also ends with a line break.
    EXPECT_EQ(ValueListText(rows), "Frame Count: 2\r\n[Frame 1 of 2]\r\n   Position: 1.000; 2.000\r\nBlank:\r\n");
}

TEST(Display, EverySectionOfTheCorpusShows)
{
    for (const std::string& file : CorpusFiles()) {
        SCOPED_TRACE(file);
        // Both settings are run on a newly opened file, so entry blocks are skipped once and
        // listed once for each model.
        for (bool skip : { true, false }) {
            Inspect t;
            t.app.Options.SkipCoords = skip;
            ASSERT_TRUE(t.app.OpenFile(false, file));
            size_t shown = 0;
            t.app.Doc.Tree.ForEach([&](TSecNode* n) {
                ShowSection(t.app, n);
                ++shown;
                // Checked after every section, so a decoder that leaves the busy state set is
                // caught where it happens.
                EXPECT_EQ(t.ui.Busy, 0);
            });
            EXPECT_EQ(shown, t.app.Doc.Tree.Count());
            // Showing a section with a foreign stamp would set ParseError. After the full walk the
            // flag must still agree with what loading reported.
            EXPECT_EQ(t.app.Doc.ParseError, !t.app.Doc.LoadProblem.empty()); // one model is cut short
        }
    }
}
