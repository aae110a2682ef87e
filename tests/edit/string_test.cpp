// Editing section data in place: string and frame name sections in the input box, any data section in an
// external hex editor through an exchange file.
#include "EditFixture.h"

#include "FileUtil.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <sys/stat.h>

using namespace strandel;
using namespace strandel::test;

namespace {

// Text of this type is stored bare, with no closing zero and no padding: "Hip" takes 3 bytes,
// while "new" in a type 2 section takes 4. The two types share the input box but not the way the
// result is written.
constexpr uint32_t FrameNameType = 0x0253F2FE;

// An embedded zero survives only if the argument carries its length, which is why the tables pass
// std::string("ab\0\0", 4). A plain literal turns into a view that ends at its first zero.
Bytes Text(std::string_view s)
{
    return Bytes(s.begin(), s.end());
}

// A clump holding one section of the type (with the bytes as its data, or empty), then a struct.
Bytes OneSection(uint32_t type, const std::optional<Bytes>& data)
{
    ChunkBuilder b;
    b.Begin(0x10);
    if (data)
        b.Data(type, *data);
    else
        b.Empty(type);
    // The struct takes 16 bytes, a 12-byte header and 4 of data. Standing after the edited
    // section, it has to move whenever that section changes size.
    b.Data(0x01, Fill(4, 1)).End();
    return b.Take();
}
constexpr size_t Edited = 1, StructAfter = 2;

} // namespace

// ---------------------------------------------------------------- the string editor

TEST(EditString, WritesTheTextAsTheSectionTypeWantsIt)
{
    // Each row runs on a fresh document, and its expected bytes spell out the padding. Type 2 text
    // is cut to 255 characters, gets a zero and is filled with zeros to a multiple of 4: "abcd" is
    // 4 + 1 = 5 bytes and grows to 8, "abcdefg" is 7 + 1 = 8 and stays, and empty text gives 4.
    struct Case {
        const char* name;
        uint32_t type;
        std::optional<Bytes> data; // none: the section has no data
        const char* preset; // what the input box shows (UTF-8)
        std::string input; // what the user types (UTF-8)
        std::optional<Bytes> after; // none: the section loses its data
    };
    const std::string long300(300, 'x');
    const Case cases[] = {
        { "longer string: padded to 4 with a zero", 2, RwString("abc"), "abc", "abcd",
            Text(std::string("abcd\0\0\0\0", 8)) },
        { "string of 7: one zero", 2, RwString("abc"), "abc", "abcdefg", Text(std::string("abcdefg\0", 8)) },
        { "emptied string: one zero word", 2, RwString("abc"), "abc", "", Bytes(4, 0) },
        { "blanks around the new text go", 2, RwString("abc"), "abc", "  ab  ", Text(std::string("ab\0\0", 4)) },
        { "300 characters: 255 and a zero", 2, RwString("abc"), "abc", long300,
            [] {
                // 255 characters and their zero make 256, already a multiple of 4, so no padding
                // follows. A frame name cut from the same input ends at 255 without the zero.
                Bytes b(256, 'x');
                b.back() = 0;
                return b;
            }() },
        { "string without data gets data", 2, std::nullopt, "", "new", Text(std::string("new\0", 4)) },
        { "frame name: the text alone", FrameNameType, Text("body"), "body", "Bip01 Pelvis", Text("Bip01 Pelvis") },
        { "emptied frame name: no data", FrameNameType, Text("body"), "body", "", std::nullopt },
        { "frame name of 300: 255", FrameNameType, Text("body"), "body", long300, Bytes(255, 'x') },
        { "frame name without data gets data", FrameNameType, std::nullopt, "", "Hip", Text("Hip") },
        { "Latin-1 shown as UTF-8 and written back", FrameNameType, Text("caf\xE9"), "caf\xC3\xA9", "caf\xC3\xA9s",
            Text("caf\xE9s") },
        { "beyond Latin-1: a question mark", 2, RwString("abc"), "abc",
            "\xE2\x82\xAC"
            "5",
            Text(std::string("?5\0\0", 4)) },
        { "a string section read up to its first zero", 2, Text(std::string("ab\0cd\0\0\0", 8)), "ab", "abc",
            Text(std::string("abc\0", 4)) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditFixture f;
        ASSERT_TRUE(f.Open(OneSection(c.type, c.data)));
        const std::string before = Picture(f.app);
        f.Select(Edited);
        // The answer has to be queued before the click, because the handler asks for the text and
        // applies it within that one call.
        f.ui.Inputs.push_back(c.input);
        EditString1Click(f.app);
        ASSERT_EQ(f.ui.InputsAsked.size(), 1u);
        EXPECT_EQ(f.ui.InputsAsked[0].Caption, "Edit String");
        EXPECT_EQ(f.ui.InputsAsked[0].Prompt, "Enter new string:");
        EXPECT_EQ(f.ui.InputsAsked[0].Preset, c.preset);

        const TSecRecord& r = f.Node(Edited)->Rec;
        EXPECT_EQ(r.HasData, c.after.has_value());
        EXPECT_EQ(r.Size, c.after ? c.after->size() : 0u);
        // Missing data compares as empty bytes, so an emptied frame name must also let go of its
        // old bytes, not just clear HasData.
        EXPECT_EQ(ToBytes(r.Data), c.after.value_or(Bytes {}));
        EXPECT_EQ(f.Node(Edited)->ImageIndex(), c.after ? imgData : imgEmpty);
        // The parent's size follows; the section after it moved.
        EXPECT_EQ(f.Node(0)->Rec.Size, 12 + r.Size + 16);
        // The distance between the two sections is one header plus the new data: 12 + 8 = 20 for
        // "abcd", where "abc" in 4 bytes gave 16.
        EXPECT_EQ(f.Node(StructAfter)->Rec.Offset, f.Node(Edited)->Rec.Offset + r.Size + 12);
        EXPECT_TRUE(f.app.Doc.Modified);
        EXPECT_EQ(f.app.Doc.History.UndoName(), "Edit String");
        Undo(f.app);
        EXPECT_EQ(Picture(f.app), before);
        EXPECT_FALSE(f.app.Doc.Modified);
    }
}

// The typed text is compared with the stored text, blanks and padding aside, not with the bytes.
// So "abc" typed over "abc" with five zeros does not shorten the section from 8 bytes to 4, and
// "body" typed over " body " leaves the stored blanks in place.
TEST(EditString, TheSameTextWritesNothing)
{
    struct Case {
        const char* name;
        uint32_t type;
        Bytes data;
        std::optional<std::string> input; // none: cancelled (the input box gives back its preset)
    };
    const Case cases[] = {
        { "blanks around the same text", 2, RwString("abc"), "  abc\t " },
        { "cancelled", 2, RwString("abc"), std::nullopt },
        { "string padded with more zeros than needed", 2, Text(std::string("abc\0\0\0\0\0", 8)), "abc" },
        { "frame name, blanks around", FrameNameType, Text("body"), " body" },
        { "frame name with blanks of its own", FrameNameType, Text(" body "), "body" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditFixture f;
        ASSERT_TRUE(f.Open(OneSection(c.type, c.data)));
        const std::string before = Picture(f.app);
        f.Select(Edited);
        f.ui.Inputs.push_back(c.input);
        EditString1Click(f.app);
        EXPECT_EQ(f.ui.InputsAsked.size(), 1u);
        // Checked on the raw bytes, since a section padded anew would still show the same text.
        EXPECT_EQ(ToBytes(f.Node(Edited)->Rec.Data), c.data);
        EXPECT_EQ(Picture(f.app), before);
        EXPECT_FALSE(f.app.Doc.Modified);
        EXPECT_EQ(f.app.Doc.History.Count(), 0u);
    }
}

TEST(EditString, Latin1ConversionBothWays)
{
    // A byte from 0x80 up becomes two: 0xE9 gives 0xC0 | 3 = 0xC3 and then 0x80 | 0x29 = 0xA9.
    // 0x7F is the last value that stays a single byte.
    EXPECT_EQ(Latin1ToUtf8("a\xE9\xFF\x7F"), "a\xC3\xA9\xC3\xBF\x7F");
    EXPECT_EQ(Utf8ToLatin1("a\xC3\xA9\xC3\xBF\x7F"), "a\xE9\xFF\x7F");
    // Beyond Latin-1: one "?" per character, whatever its length.
    EXPECT_EQ(Utf8ToLatin1("\xC4\x80|\xE2\x82\xAC|\xF0\x9F\x98\x80"), "?|?|?");
    // Broken sequences: each stray byte stands for itself.
    EXPECT_EQ(Utf8ToLatin1("\xC3"), "\xC3");
    EXPECT_EQ(Utf8ToLatin1("a\xE2\x82"), "a\xE2\x82");
    // "(" cannot continue a sequence, so the lead byte is kept alone and reading goes on at "("
    // without swallowing it.
    EXPECT_EQ(Utf8ToLatin1("\xC3(x"), "\xC3(x");
    EXPECT_EQ(Utf8ToLatin1("\xFF"), "\xFF");
    // All 256 values, zero included, survive the way to UTF-8 and back. The opposite round trip
    // can lose text, because a character beyond Latin-1 has already become a question mark.
    std::string all;
    for (int c = 0; c < 256; ++c) all += char(c);
    EXPECT_EQ(Utf8ToLatin1(Latin1ToUtf8(all)), all);
}

// ---------------------------------------------------------------- the hex editor

namespace {

// Sets up an editor path and lets a callback act as the running program. A test calls Edits before
// the command; the callback then runs at the start of the editor, ahead of the reimport question.
struct HexFixture : EditFixture {
    std::string editor;
    std::string exchange; // the file the editor was started on
    HexFixture()
    {
        // The path has to name an existing file: a missing one or a folder ends in the "Hex editor
        // not found" message before any start.
        editor = tmp / "hexed";
        WriteBytes(editor, Text("#!/bin/false\n"));
        app.Options.HexEditor = editor;
    }
    ~HexFixture()
    {
        // The exchange file's folder is made again when needed.
        if (!exchange.empty()) {
            // A cancelled reimport leaves its file behind, so the folder goes with its contents.
            // The error_code overload is used because an exception leaving a destructor would end
            // the whole test program.
            std::error_code ec;
            std::filesystem::remove_all(std::filesystem::path(exchange).parent_path(), ec);
        }
    }
    // The editor, once started, does this with the exchange file.
    void Edits(std::function<void(const std::string&)> what)
    {
        // The callback holds this, so the fixture must not be copied or moved once it is set. The
        // function itself is copied, but whatever it captured by reference has to outlive the
        // command. Returning true reports a successful start.
        ui.Program = [this, what](const std::string& program, const std::string& file) {
            EXPECT_EQ(program, editor);
            exchange = file;
            if (what) what(file);
            return true;
        };
    }
};

} // namespace

TEST(HexEditor, NoEditorNoStart)
{
    // "(folder)" is a marker, replaced below by the fixture's temporary folder, which does not
    // exist until the fixture does.
    for (std::string path : { std::string(), std::string("/nonexistent/hexed"), std::string("(folder)") }) {
        SCOPED_TRACE(path);
        HexFixture f;
        ASSERT_TRUE(f.Open(OneSection(0x01, Fill(8))));
        f.app.Options.HexEditor = path == "(folder)" ? f.tmp.Path().string() : path;
        f.Edits(nullptr);
        f.Select(Edited);
        ViewinHexEditor1Click(f.app);
        EXPECT_THAT(f.ui.Messages, testing::ElementsAre("Hex editor not found, please enter the correct path!"));
        EXPECT_THAT(f.ui.Started, testing::IsEmpty());
        EXPECT_THAT(f.ui.Asked, testing::IsEmpty());
        EXPECT_FALSE(f.app.Doc.Modified);
    }
}

TEST(HexEditor, WithoutAnEditorTheChooserOffersOne)
{
    // The double click and the popup entry: no editor set, so the user picks one. Picked, it is kept and
    // started at once; cancelled, nothing more is said.
    for (const bool pick : { true, false }) {
        SCOPED_TRACE(pick ? "picked" : "cancelled");
        HexFixture f;
        ASSERT_TRUE(f.Open(OneSection(0x01, Fill(8))));
        const std::string editor = f.editor;
        f.app.Options.HexEditor.clear();
        f.Edits(nullptr);
        f.ui.AnswerTo[TMsgId::ReimportData] = mbNo;
        f.Select(Edited);
        int asked = 0;
        // The chooser receives the path by reference, fills it in and returns whether one was
        // picked. It runs inside the double click, so the locals it captures are still alive.
        treeDblClick(f.app, [&](std::string& path) {
            ++asked;
            EXPECT_EQ(path, "");
            if (pick) path = editor;
            return pick;
        });
        EXPECT_EQ(asked, 1);
        EXPECT_THAT(f.ui.Messages, testing::IsEmpty());
        EXPECT_EQ(f.ui.Started.size(), pick ? 1u : 0u);
        EXPECT_EQ(f.app.Options.HexEditor, pick ? editor : "");
    }
}

TEST(HexEditor, AProgramThatDoesNotStartIsNamedOnce)
{
    HexFixture f;
    ASSERT_TRUE(f.Open(OneSection(0x01, Fill(8))));
    const std::string before = Picture(f.app);
    f.Select(Edited);
    ViewinHexEditor1Click(f.app); // ui.Program is unset: the start fails
    ASSERT_EQ(f.ui.Started.size(), 1u);
    // The entry is the program, one space and the file, so the + 1 skips the space.
    const std::string file = f.ui.Started[0].substr(f.editor.size() + 1);
    // No callback ran to record the file, so it is set by hand for the destructor.
    f.exchange = file;
    EXPECT_EQ(f.ui.Started[0], f.editor + " " + file);
    ASSERT_EQ(f.ui.Messages.size(), 1u);
    EXPECT_THAT(f.ui.Messages[0], testing::HasSubstr(f.editor));
    EXPECT_THAT(f.ui.Messages[0], testing::HasSubstr("No such file or directory"));
    EXPECT_THAT(f.ui.Asked, testing::IsEmpty());
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(Picture(f.app), before);
    EXPECT_FALSE(f.app.Doc.Modified);
}

TEST(HexEditor, TheExchangeFileIsPrivateAndHoldsTheData)
{
    HexFixture f;
    ASSERT_TRUE(f.Open(OneSection(0x01, Fill(8, 0x5A))));
    f.Select(Edited);
    // Content and folder mode are captured while the editor is running, because the file is
    // deleted after the answer "no".
    Bytes seen;
    std::filesystem::perms folderMode {};
    f.Edits([&](const std::string& file) {
        seen = ReadBytes(file);
        folderMode = std::filesystem::status(std::filesystem::path(file).parent_path()).permissions();
    });
    f.ui.AnswerTo[TMsgId::ReimportData] = mbNo;
    ViewinHexEditor1Click(f.app);
    ASSERT_FALSE(f.exchange.empty());
    EXPECT_EQ(seen, Fill(8, 0x5A));
    const std::filesystem::path file(f.exchange);
    EXPECT_EQ(file.filename(), "sec.tmp");
    EXPECT_EQ(folderMode, std::filesystem::perms::owner_all);
    // Both folders are resolved first, so that two spellings of one folder cannot pass as
    // different ones. weakly_canonical also accepts a path whose last parts do not exist.
    EXPECT_NE(std::filesystem::weakly_canonical(file.parent_path()),
        std::filesystem::weakly_canonical(std::filesystem::path(ProgramFolder())));
}

TEST(HexEditor, TheAnswerDecidesWhatComesBack)
{
    struct Case {
        const char* name;
        std::function<void(const std::string&)> edit; // what the editor does with the file
        TMsgButton answer;
        std::optional<Bytes> after; // none: the data stays
        bool fileStays;
    };
    const Bytes edited = Text("new bytes, longer than before");
    auto rewrite = [&](const std::string& file) { WriteBytes(file, edited); };
    const Case cases[] = {
        { "yes: the new bytes", rewrite, mbYes, edited, false },
        // The same bytes back change nothing: no step, the document not marked.
        { "yes, unchanged file: nothing changes", nullptr, mbYes, std::nullopt, false },
        { "yes, emptied file: zero bytes of data", [](const std::string& file) { WriteBytes(file, {}); }, mbYes,
            Bytes {}, false },
        { "no: the data stays", rewrite, mbNo, std::nullopt, false },
        { "cancel: the data and the file stay", rewrite, mbCancel, std::nullopt, true },
        { "yes, but the file is gone", [](const std::string& file) { std::filesystem::remove(file); }, mbYes,
            std::nullopt, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HexFixture f;
        ASSERT_TRUE(f.Open(OneSection(0x01, Fill(8))));
        const std::string before = Picture(f.app);
        f.Select(Edited);
        f.Edits(c.edit);
        f.ui.AnswerTo[TMsgId::ReimportData] = c.answer;
        ViewinHexEditor1Click(f.app);

        // The question comes once in each row, also where the editor left the file alone or
        // removed it.
        ASSERT_EQ(f.ui.Asked.size(), 1u);
        const TAsked& q = f.ui.Asked[0];
        EXPECT_EQ(q.Id, TMsgId::ReimportData);
        EXPECT_EQ(q.Caption, "Strandel - Reimport Section Data");
        EXPECT_EQ(q.Text,
            "Now you can edit the section in your hex editor.\r\n\r\nDo you want to reimport the data?\r\n"
            "The temporary file will be deleted afterwards.");
        EXPECT_EQ(q.Buttons, unsigned(mbYes | mbNo | mbCancel));
        EXPECT_EQ(q.Icon, TMsgIcon::Question);
        EXPECT_THAT(f.ui.Messages, testing::IsEmpty());
        EXPECT_EQ(std::filesystem::exists(f.exchange), c.fileStays);

        const TSecRecord& r = f.Node(Edited)->Rec;
        // A file emptied in the editor leaves a data section of size 0. That differs from a frame
        // name emptied in the input box, which loses its data altogether.
        EXPECT_TRUE(r.HasData);
        if (c.after) {
            EXPECT_EQ(ToBytes(r.Data), *c.after);
            EXPECT_EQ(r.Size, c.after->size());
            // For the 29 new bytes this is 12 + 29 + 16 = 57, up from 36 with the original 8.
            EXPECT_EQ(f.Node(0)->Rec.Size, 12 + r.Size + 16);
            EXPECT_TRUE(f.app.Doc.Modified);
            EXPECT_EQ(f.app.Doc.History.UndoName(), "Edit in Hex Editor");
            // Only the changed rows have a step to undo. After it, both branches meet in the same
            // comparison with the first picture.
            Undo(f.app);
        } else {
            EXPECT_FALSE(f.app.Doc.Modified);
            EXPECT_EQ(f.app.Doc.History.Count(), 0u);
        }
        EXPECT_EQ(Picture(f.app), before);
    }
}

TEST(HexEditor, ASectionWithoutDataIsNotOpened)
{
    HexFixture f;
    ASSERT_TRUE(f.Open(OneSection(0x01, std::nullopt)));
    f.Edits(nullptr);
    // The clump has children but no data of its own, and the other section has neither; both are
    // passed over without a message.
    for (size_t i : { size_t(0), Edited }) {
        f.Select(i);
        ViewinHexEditor1Click(f.app);
    }
    EXPECT_THAT(f.ui.Started, testing::IsEmpty());
    EXPECT_THAT(f.ui.Messages, testing::IsEmpty());
}

// ---------------------------------------------------------------- the double click

TEST(DoubleClick, StringEditorForTextHexEditorForTheRest)
{
    // At most one of input and hex is true; with both false the double click opens nothing. The
    // text types open even without data, since text can be entered, while other types need data.
    // The type one below the frame name's shows that the match is exact.
    struct Case {
        const char* name;
        uint32_t type;
        std::optional<Bytes> data;
        size_t node;
        bool input, hex;
    };
    const Case cases[] = {
        { "string section", 2, RwString("abc"), Edited, true, false },
        { "frame name", FrameNameType, Text("body"), Edited, true, false },
        { "string section without data", 2, std::nullopt, Edited, true, false },
        { "data section", 0x01, Fill(8), Edited, false, true },
        { "data section of a type near the frame name", 0x0253F2FD, Fill(8), Edited, false, true },
        { "section without data", 0x01, std::nullopt, Edited, false, false },
        { "container", 0x01, Fill(8), 0, false, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HexFixture f;
        ASSERT_TRUE(f.Open(OneSection(c.type, c.data)));
        f.Edits(nullptr);
        // Both editors get an answer in each row, so a wrong choice shows in the counts below and
        // not as an unanswered question.
        f.ui.AnswerTo[TMsgId::ReimportData] = mbNo;
        f.ui.Inputs.push_back(std::nullopt);
        f.Select(c.node);
        treeDblClick(f.app);
        EXPECT_EQ(f.ui.InputsAsked.size(), c.input ? 1u : 0u);
        EXPECT_EQ(f.ui.Started.size(), c.hex ? 1u : 0u);
        EXPECT_THAT(f.ui.Messages, testing::IsEmpty());
        EXPECT_FALSE(f.app.Doc.Modified);
    }
    // No selection: nothing.
    HexFixture f;
    ASSERT_TRUE(f.Open(OneSection(0x01, Fill(8))));
    f.app.SelectSection(nullptr);
    treeDblClick(f.app);
    EXPECT_THAT(f.ui.Started, testing::IsEmpty());
}
