// get, set and apply: decoded values read and written through text, and a dump that comes back unchanged
// writing back exactly the bytes read; the 2d effect and night colour entries edited by 2dfx and night.
#include "ChunkBuilder.h"
#include "CliRun.h"
#include "FileUtil.h"
#include "Models.h"
#include "ScriptedUi.h"

#include <gmock/gmock.h>

using namespace strandel;
using namespace strandel::test;

// Every edit goes to a new file through -o, so m.dff stays as it was and each command starts from
// the same model. Because of this, all the results can be compared with the bytes kept in model.
TEST(CliValues, GetListsRowsAndSetWritesOnlyTheField)
{
    TempDir tmp;
    const Bytes model = OneMaterialModel();
    WriteBytes(tmp / "m.dff", model);

    CliResult r = Cli({ "get", tmp / "m.dff", "5" });
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.out, testing::HasSubstr("Color RGBA\t10; 20; 30; 255\trgba\t4\t4\tedit\n"));
    EXPECT_THAT(r.out, testing::HasSubstr("Texture Count\t1\t"));
    // A field name is matched whatever its case, and naming one field prints its value alone,
    // without the tabs and other columns of the row.
    EXPECT_EQ(Cli({ "get", tmp / "m.dff", "5", "color rgba" }).out, "10; 20; 30; 255\n");

    r = Cli({ "set", tmp / "m.dff", "5", "Color RGBA=200; 100; 50; 128", "-o", tmp / "out.dff" });
    ASSERT_EQ(r.status, 0) << r.err;
    const Bytes out = ReadBytes(tmp / "out.dff");
    // The sizes must agree before the loop, which reads model at every index of out. ASSERT_EQ
    // leaves the test here if they don't.
    ASSERT_EQ(out.size(), model.size());
    // The four new values each differ from the old one at the same place (10 to 200, 20 to 100, 30
    // to 50, 255 to 128), so exactly four bytes must differ. With that count, the new values found
    // from the first difference on show that no byte outside the field changed. A new colour
    // sharing a component with the old one would lower the count.
    size_t differ = 0, first = 0;
    for (size_t i = 0; i < out.size(); ++i)
        if (out[i] != model[i]) {
            if (!differ) first = i;
            ++differ;
        }
    EXPECT_EQ(differ, 4u);
    EXPECT_EQ(Bytes(out.begin() + long(first), out.begin() + long(first) + 4), (Bytes { 200, 100, 50, 128 }));
    EXPECT_EQ(Cli({ "get", tmp / "out.dff", "5", "Color RGBA" }).out, "200; 100; 50; 128\n");

    // A name grows its String section, and the sizes above it follow.
    r = Cli({ "set", tmp / "m.dff", "8", "String=wheel_chrome", "-o", tmp / "name.dff" });
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Cli({ "get", tmp / "name.dff", "8", "String" }).out, "wheel_chrome\n");
    // A string is stored with its ending zero and padded to a multiple of four: "wheel" takes 6
    // bytes, padded to 8, and "wheel_chrome" takes 13, padded to 16. Hence 8 bytes more.
    EXPECT_EQ(ReadBytes(tmp / "name.dff").size(), model.size() + 8);
    EXPECT_EQ(Cli({ "check", tmp / "name.dff" }).out.find("size"), std::string::npos);

    // Refusals: one line naming the field and the range, status 1, nothing written.
    struct Refusal {
        std::vector<std::string> args;
        // A part of the message that is enough to tell this refusal from the others; the whole
        // line is not compared.
        const char* says;
    };
    // In turn: a value over 255, a row that can be read but not edited, a name no row has, an
    // argument without '=', and one row set twice. The last pair differs only in case, which
    // counts as the same row, so neither value is taken.
    const Refusal refusals[] = {
        { { "Color RGBA=300; 0; 0; 0" }, "'Color RGBA' must be four whole numbers from 0 to 255" },
        { { "Texture Count=2" }, "'Texture Count' cannot be edited" },
        { { "Colour=1" }, "the section has no row 'Colour'" },
        { { "Color RGBA" }, "'Color RGBA' is not FIELD=VALUE" },
        { { "Color RGBA=1; 2; 3; 4", "color rgba=1; 2; 3; 5" }, "is set twice" },
    };
    for (const Refusal& c : refusals) {
        std::vector<std::string> args = { "set", tmp / "m.dff", "5" };
        // The edits go between the section index and -o, where a valid set command has them, so
        // the edit itself is all that can be refused.
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.insert(args.end(), { "-o", tmp / "refused.dff" });
        r = Cli(args);
        EXPECT_EQ(r.status, 1) << c.says;
        EXPECT_THAT(r.err, testing::HasSubstr(c.says));
        EXPECT_EQ(Lines(r.err), 1) << r.err;
        EXPECT_FALSE(FileExists(tmp / "refused.dff")) << c.says;
    }
    // The two bytes are the UTF-8 form of U+011B. A String value takes characters up to U+00FF, so
    // the text is refused rather than written with another character in its place.
    r = Cli({ "set", tmp / "m.dff", "8", "String=caf\xC4\x9B", "-o", tmp / "refused.dff" });
    EXPECT_THAT(r.err, testing::HasSubstr("beyond U+00FF"));
    EXPECT_FALSE(FileExists(tmp / "refused.dff"));
}

// The same --no-skip is needed to read an array entry and to set it: without it the row is not
// listed, and a row that is not listed cannot be named.
TEST(CliValues, ArrayEntriesAreReachedWithNoSkip)
{
    TempDir tmp;
    // The lamppost's geometry Struct: its faces are listed only when every entry is.
    const std::string model = CorpusDir() + "/gtasa_lamppost1.dff";
    EXPECT_EQ(Cli({ "get", model, "11", "--no-skip", "Face 3 BAFC" }).out, "30; 28; 0; 36\n");
    EXPECT_THAT(Cli({ "get", model, "11", "Face 3 BAFC" }).err, testing::HasSubstr("no row 'Face 3 BAFC'"));
    CliResult r = Cli({ "set", model, "11", "--no-skip", "Face 3 BAFC=30; 28; 1; 36", "-o", tmp / "out.dff" });
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Cli({ "get", tmp / "out.dff", "11", "--no-skip", "face 3 bafc" }).out, "30; 28; 1; 36\n");
    const Bytes before = ReadBytes(model), after = ReadBytes(tmp / "out.dff");
    // std::mismatch is given only the start of the second range, so a shorter file would be read
    // past its end.
    ASSERT_EQ(before.size(), after.size());
    // The left side is the offset of the first byte that differs, the right side that of the last:
    // base() of a reverse iterator points one past its element, hence the - 1. They are equal only
    // when exactly one byte differs, as when the third number goes from 0 to 1. For identical
    // files the sides would be the file size and -1, so an edit that did nothing fails too.
    EXPECT_EQ(std::mismatch(before.begin(), before.end(), after.begin()).first - before.begin(),
        std::mismatch(before.rbegin(), before.rend(), after.rbegin()).first.base() - before.begin() - 1);
}

// A dump holds every listed row as text, so this round trip shows that reading a value back from
// its text gives the same bytes, and that rows left as they were cause no other change to the
// file.
TEST(CliValues, ApplyOfAnUnchangedDumpWritesTheBytesReadOnEveryCorpusFile)
{
    TempDir tmp;
    for (const std::string& file : CorpusFiles()) {
        SCOPED_TRACE(file);
        CliResult dump = Cli({ "dump", file, "--json" });
        ASSERT_EQ(dump.status, 0) << dump.err;
        WriteBytes(tmp / "edits.json", Bytes(dump.out.begin(), dump.out.end()));
        CliResult r = Cli({ "apply", file, tmp / "edits.json", "-o", tmp / "out", "--force" });
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(ReadBytes(tmp / "out") == ReadBytes(file));
    }
    // A dump that lists every array entry comes back the same way.
    const std::string model = CorpusDir() + "/gtasa_lamppost1.dff";
    // apply is not told that this dump was made with --no-skip; it has to accept the longer list
    // of rows from the dump itself.
    CliResult dump = Cli({ "dump", model, "--json", "--no-skip" });
    WriteBytes(tmp / "edits.json", Bytes(dump.out.begin(), dump.out.end()));
    ASSERT_EQ(Cli({ "apply", model, tmp / "edits.json", "-o", tmp / "out" }).status, 0);
    EXPECT_TRUE(ReadBytes(tmp / "out") == ReadBytes(model));
}

TEST(CliValues, ApplyWritesTheChangedRowsOfAnEditedDump)
{
    TempDir tmp;
    WriteBytes(tmp / "m.dff", OneMaterialModel());
    std::string dump = Cli({ "dump", tmp / "m.dff", "--json" }).out;
    // Two sections edited, the others left out of the file altogether.
    std::string lines;
    size_t from = 0;
    // The dump has one line per section, in index order from 0, so k is the section's index. The
    // loop relies on the last line ending with LF: without it, find returns npos, and from would
    // wrap to 0 and start over.
    for (int k = 0; from < dump.size(); ++k) {
        const size_t end = dump.find('\n', from);
        std::string line = dump.substr(from, end - from + 1);
        from = end + 1;
        // 15 and 7 are the lengths of the old texts, quotes included for the name. If a text is
        // not in its line, replace throws std::out_of_range, so the test cannot go on with an edit
        // that was not made.
        if (k == 5) line.replace(line.find("10; 20; 30; 255"), 15, "1; 2; 3; 4");
        if (k == 8) line.replace(line.find("\"wheel\""), 7, "\"rim\"");
        if (k == 5 || k == 8) lines += line;
    }
    WriteBytes(tmp / "edits.json", Bytes(lines.begin(), lines.end()));
    CliResult r = Cli({ "apply", tmp / "m.dff", tmp / "edits.json", "-o", tmp / "out.dff" });
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Cli({ "get", tmp / "out.dff", "5", "Color RGBA" }).out, "1; 2; 3; 4\n");
    EXPECT_EQ(Cli({ "get", tmp / "out.dff", "8", "String" }).out, "rim\n");
}

TEST(CliValues, ApplyRefusesWhatIsNotADumpOfTheFileWithTheLineAndKey)
{
    TempDir tmp;
    WriteBytes(tmp / "m.dff", OneMaterialModel());
    const std::string dump = Cli({ "dump", tmp / "m.dff", "--json" }).out;
    const std::string line0 = dump.substr(0, dump.find('\n', 0));
    // Skips k line ends and returns the next line without its LF, so that a case can place the
    // line where it wants and choose what follows it.
    auto sectionLine = [&](int k) {
        size_t from = 0;
        for (int i = 0; i < k; ++i) from = dump.find('\n', from) + 1;
        return dump.substr(from, dump.find('\n', from) - from);
    };
    // Works on its own copy of the text, so material stays as dumped for every case. Only the
    // first occurrence is replaced, and a text that is not found throws.
    auto replaced = [](std::string s, const std::string& what, const std::string& with) {
        s.replace(s.find(what), what.size(), with);
        return s;
    };
    const std::string material = sectionLine(5);
    struct Case {
        std::string text;
        const char* says;
    };
    const Case cases[] = {
        { "\n" + line0 + "\n{\"index\":", "line 3: not JSON (column" },
        { "[1, 2]", "line 1: not a section of a dump" },
        { replaced(material, "{\"index\":5,", "{\"index\":5,\"index\":3,"), "line 1: key 'index' is given twice" },
        { replaced(material, "{\"index\":5,", "{\"index\":5,\"colour\":1,"), "line 1: unknown key 'colour'" },
        { replaced(material, "{\"index\":5,", "{\"index\":\"3\","), "line 1: key 'index' must be a whole number" },
        { replaced(material, "{\"index\":5,", "{\"index\":99999999999,"), "line 1: key 'index' must be a whole number from 0 to 4294967295" },
        { replaced(material, "{\"index\":5,", "{\"index\":9,"), "line 1: section 9 does not exist" },
        { replaced(material, "{\"index\":5,", "{\"index\":2,"), "line 1: section 2 is no longer the one dumped" },
        { material + "\n" + material, "line 2: section 5 is given twice (also on line 1)" },
        { replaced(material, "[\"Texture Count:\",\"1\"]", "[\"Texture Count:\",\"2\"]"),
            "line 1: section 5, key 'Texture Count:': 'Texture Count' cannot be edited" },
        { replaced(material, "10; 20; 30; 255", "10; 20; 30; 256"),
            "line 1: section 5, key 'Color RGBA:': 'Color RGBA' must be four whole numbers from 0 to 255" },
        { replaced(material, "[\"Texture Count:\",\"1\"],", ""), "line 1: section 5 no longer has the rows dumped" },
        { replaced(material, "10; 20; 30; 255", "10; 20; 30; 255\",\"x"), "key 'rows': row 2 must be a [key, value] pair" },
        { replaced(material, "10; 20; 30; 255", "\xC4\x9B"), "beyond U+00FF" },
        { "", "no section" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        WriteBytes(tmp / "edits.json", Bytes(c.text.begin(), c.text.end()));
        CliResult r = Cli({ "apply", tmp / "m.dff", tmp / "edits.json", "-o", tmp / "out.dff" });
        EXPECT_EQ(r.status, 1);
        EXPECT_THAT(r.err, testing::HasSubstr(c.says));
        EXPECT_THAT(r.err, testing::HasSubstr("nothing written"));
        EXPECT_EQ(Lines(r.err), 1) << r.err;
        // All cases name the same output, so it must be absent after each one. This covers the
        // cases where a good section comes before the bad line: the file is not written in part.
        EXPECT_FALSE(FileExists(tmp / "out.dff"));
    }
}

// The status tells three outcomes apart: 0 for no difference, 1 for differences, 2 when the
// comparison could not be made. A script can thus tell a changed file from a missing one.
TEST(CliValues, DiffSaysWhatDiffersWithItsStatus)
{
    TempDir tmp;
    WriteBytes(tmp / "m.dff", OneMaterialModel());
    CliResult r = Cli({ "diff", tmp / "m.dff", tmp / "m.dff" });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");

    ASSERT_EQ(Cli({ "set", tmp / "m.dff", "5", "Color RGBA=1; 2; 3; 4", "-o", tmp / "b.dff" }).status, 0);
    r = Cli({ "diff", tmp / "m.dff", tmp / "b.dff" });
    EXPECT_EQ(r.status, 1);
    // The two numbers are the section's index in the first and in the second file. They are equal
    // here because set changed a value and added or removed no section.
    EXPECT_EQ(r.out, "changed\t5\t5\tClump > Material List > Material > Struct\n"
                     "    Color RGBA: 10; 20; 30; 255 -> 1; 2; 3; 4\n");
    r = Cli({ "diff", tmp / "m.dff", tmp / "b.dff", "--json" });
    EXPECT_EQ(r.out, "{\"kind\":\"changed\",\"index\":5,\"index_b\":5,\"path\":\"Clump > Material List > Material > "
                     "Struct\",\"type\":1,\"rows\":[{\"name\":\"Color RGBA\",\"old\":\"10; 20; 30; 255\",\"new\":\"1; 2; "
                     "3; 4\"}],\"bytes\":[]}\n");
    // A file that cannot be read is an error of its own (status 2 with its line), not a difference.
    r = Cli({ "diff", tmp / "m.dff", tmp / "missing.dff" });
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(Lines(r.err), 1);
    EXPECT_EQ(r.out, "");
}

TEST(CliValues, EffectNightColourAndEffectTextureEntriesAreEditedFromTheCommandLine)
{
    // The SA lamp post: one light among its 2d effects, 81 night colours.
    TempDir tmp;
    const std::string lamp = CorpusDir() + "/gtasa_lamppost1.dff";
    // Each line that find prints starts with the section's index, then a tab; the index of the
    // first match is taken.
    const auto indexOf = [&](const char* type) {
        const std::string found = Cli({ "find", lamp, type }).out;
        return found.substr(0, found.find('\t'));
    };
    // Looked up once in the unedited lamp post and used on all the edited copies. That works
    // because these edits change what a section holds, not how many sections come before it.
    const std::string effects = indexOf("0x253F2F8"), night = indexOf("0x253F2F9");
    const auto get = [&](const std::string& file, const std::string& index, const std::string& field) {
        const CliResult r = Cli({ "get", file, index, field, "--no-skip" });
        EXPECT_EQ(r.status, 0) << r.err;
        return r.out;
    };
    // Returns the path written, so that each step can edit the result of the one before. EXPECT_EQ
    // is used because ASSERT_EQ returns without a value, which a lambda returning one does not
    // allow; a failed step is reported and the test goes on.
    const auto run = [&](std::vector<std::string> args, const std::string& out) {
        args.insert(args.end(), { "-o", tmp / out });
        const CliResult r = Cli(args);
        EXPECT_EQ(r.status, 0) << r.err;
        return tmp / out;
    };
    // Entries are counted from 1. The list goes from Light to Light, Enter/Exit (add), then
    // Enter/Exit, Light (move 2 up), then Enter/Exit, Light, Light (copy 2), and ends as Light,
    // Light (delete 1).
    std::string file = run({ "2dfx", "add", lamp, effects, "enter/exit" }, "a.dff");
    EXPECT_EQ(get(file, effects, "Effect Count"), "2\n");
    EXPECT_EQ(get(file, effects, "Type[2]"), "Enter/Exit (6)\n");
    file = run({ "2dfx", "move", file, effects, "2", "up" }, "b.dff");
    EXPECT_EQ(get(file, effects, "Type[1]"), "Enter/Exit (6)\n");
    file = run({ "2dfx", "copy", file, effects, "2" }, "c.dff");
    EXPECT_EQ(get(file, effects, "Type[3]"), "Light (0)\n");
    file = run({ "2dfx", "delete", file, effects, "1" }, "d.dff");
    EXPECT_EQ(get(file, effects, "Effect Count"), "2\n");
    EXPECT_EQ(get(file, effects, "Type[1]"), "Light (0)\n");

    EXPECT_EQ(get(lamp, night, "Color 1"), "25; 25; 26; 255\n");
    // Half of 25 is 12.5, which is rounded up to 13, and half of 26 is 13. The alpha is not scaled
    // and stays 255.
    file = run({ "night", "scale", lamp, night, "0.5" }, "e.dff");
    EXPECT_EQ(get(file, night, "Color 1"), "13; 13; 13; 255\n");
    // Four numbers set the alpha as well. The 4 given here is what the next step, which gives
    // three numbers, must leave in place on vertex 81.
    file = run({ "night", "set", file, night, "81", "1; 2; 3; 4" }, "f.dff");
    EXPECT_EQ(get(file, night, "Color 81"), "1; 2; 3; 4\n");
    file = run({ "night", "set", file, night, "all", "10 20 30" }, "g.dff");
    EXPECT_EQ(get(file, night, "Color 1"), "10; 20; 30; 255\n");
    EXPECT_EQ(get(file, night, "Color 81"), "10; 20; 30; 4\n"); // each keeps its alpha

    // The Infernus's first material effects: an environment map's texture, changed, cleared and set again
    // with a mask.
    const std::string car = CorpusDir() + "/gtasa_infernus_rwparser.dff";
    const std::string found = Cli({ "find", car, "0x120" }).out, fx = found.substr(0, found.find('\t'));
    // One line per texture place: its number, where it is, the texture and the mask, with tabs
    // between. An empty mask therefore leaves a tab at the end of the line.
    const auto places = [&](const std::string& model) { return Cli({ "matfx", "list", model, fx }).out; };
    EXPECT_EQ(places(car), "1\tSlot 1, Environment Map\tvehicleenvmap128\t\n");
    file = run({ "matfx", "texture", car, fx, "1", "vehicleenvmap64" }, "h.dff");
    EXPECT_EQ(places(file), "1\tSlot 1, Environment Map\tvehicleenvmap64\t\n");
    // Clearing empties the names but keeps the place and its number, so the next step can fill
    // place 1 again.
    file = run({ "matfx", "clear", file, fx, "1" }, "i.dff");
    EXPECT_EQ(places(file), "1\tSlot 1, Environment Map\t\t\n");
    file = run({ "matfx", "texture", file, fx, "1", "chrome", "chromem" }, "j.dff");
    EXPECT_EQ(places(file), "1\tSlot 1, Environment Map\tchrome\tchromem\n");
    EXPECT_EQ(Cli({ "check", file }).status, 0);

    // A refusal is one line with the reason, status 1, and nothing written.
    struct Case {
        std::vector<std::string> Args;
        const char* Says;
    };
    // These run on the unedited files, since every edit above went to a copy: the lamp post still
    // has one effect, so entry 2 does not exist, and 82 is one past its last vertex. The name of
    // 32 letters is one over the limit of 31. In the last case the index comes from the lamp post
    // but is used on the car, where it must not fall on a material effects section.
    const Case cases[] = {
        { { "2dfx", "add", lamp, night, "light" }, "is no 2d effect section" },
        { { "2dfx", "add", lamp, effects, "lamp" }, "is no type of 2d effect; the types are Light, Particle" },
        { { "2dfx", "delete", lamp, effects, "2" }, "there is no entry 2; the 2d effect section holds entries 1 to 1" },
        { { "2dfx", "copy", lamp, effects, "0" }, "'0' is no entry number" },
        { { "2dfx", "move", lamp, effects, "1", "up" }, "entry 1 is already the first" },
        { { "night", "set", lamp, effects, "1", "1; 2; 3" }, "is no night vertex colours section" },
        { { "night", "set", lamp, night, "82", "1; 2; 3" }, "there is no vertex 82" },
        { { "night", "set", lamp, night, "1", "1; 2; 300" }, "'1; 2; 300'" },
        { { "night", "scale", lamp, night, "-1" }, "'-1' is no factor" },
        { { "night", "scale", lamp, night, "inf" }, "'inf' is no factor" },
        { { "matfx", "clear", car, fx, "2" }, "there is no texture place 2" },
        { { "matfx", "texture", car, fx, "1", std::string(32, 'n') }, "31" },
        { { "matfx", "texture", car, effects, "1", "chrome" }, "is no material effects section" },
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.Args;
        args.insert(args.end(), { "-o", tmp / "bad.dff" });
        const CliResult r = Cli(args);
        EXPECT_EQ(r.status, 1) << c.Says;
        EXPECT_THAT(r.err, testing::HasSubstr(c.Says));
        EXPECT_FALSE(FileExists(tmp / "bad.dff")) << c.Says;
    }
}
