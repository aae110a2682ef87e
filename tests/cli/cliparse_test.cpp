// The command line as the table defines it: what is not understood is one usage line and status 2, the
// help is made from the table, and what the commands print ends its lines with LF.
#include "ChunkBuilder.h"
#include "CliRun.h"
#include "CliSupport.h"

#include <gmock/gmock.h>

#include <sstream>

using namespace strandel;
using namespace strandel::test;

namespace {

std::string UsageLine(const std::string& reason, const std::string& synopsis)
{
    return "strandel-cli: " + reason + "; usage: strandel-cli " + synopsis + "\n";
}

const TCliCommand& Command(const std::string& name)
{
    for (const TCliCommand& c : CliCommands())
        if (c.Name == name) return c;
    throw std::runtime_error("no command " + name);
}

// The words of a command name and its arguments.
std::vector<std::string> Words(const TCliCommand& c, std::vector<std::string> args = {})
{
    std::vector<std::string> words;
    std::istringstream name(c.Name);
    for (std::string w; name >> w;) words.push_back(w);
    words.insert(words.end(), args.begin(), args.end());
    return words;
}

// A model with a frame list and a texture, for commands that would run when their command line is taken.
Bytes SmallModel()
{
    ChunkBuilder b;
    b.Begin(0x10).Data(0x01, Bytes(12)).Begin(0x0E).Data(0x01, Bytes(4)).End().Begin(0x06).Data(0x01, Bytes(4));
    b.Data(0x02, RwString("tex")).End().End();
    return b.Take();
}

} // namespace

TEST(CliUsage, EveryCommandRefusesUnknownOptionsAndMissingArguments)
{
    // Each command is given arguments it could run with, and then an unknown option (first or last), one
    // required argument less, or an option without its value: the command line is refused before
    // anything is read or written, as one line naming the reason and the command's usage.
    TempDir tmp;
    WriteBytes(tmp / "a.dff", SmallModel());
    const std::string out = tmp / "out.bin";
    for (const TCliCommand& c : CliCommands()) {
        if (c.Name == "help") continue;
        // Arguments that make a command line the command takes: one word per positional, a value per
        // required option.
        std::vector<std::vector<std::string>> parts;
        for (const TCliArg& a : c.Args) {
            if (a.Kind == TCliArg::Positional) {
                std::string word = tmp / "a.dff";
                if (!a.Choices.empty()) word = a.Choices.front();
                if (a.Name == "INDEX" || a.Name == "TYPE") word = "1";
                if (a.Name == "OUT") word = out;
                if (a.Name == "FOLDER") word = tmp.Path().string();
                parts.push_back({ word });
            } else if (a.Required) {
                parts.push_back({ a.Name, out });
            } else {
                parts.push_back({});
            }
        }
        // Every part but the one at skip, and no positional after the first one left out (a later one
        // would take its place).
        auto join = [&](size_t skip) {
            std::vector<std::string> words;
            bool positionalLeftOut = false;
            for (size_t i = 0; i < parts.size(); ++i) {
                const bool positional = c.Args[i].Kind == TCliArg::Positional;
                if (i == skip || (positional && positionalLeftOut)) {
                    positionalLeftOut = positionalLeftOut || positional;
                    continue;
                }
                words.insert(words.end(), parts[i].begin(), parts[i].end());
            }
            return words;
        };
        const std::string synopsis = CliSynopsis(c);
        struct Case {
            std::vector<std::string> args;
            std::string line;
        };
        std::vector<Case> cases;
        std::vector<std::string> bogusLast = join(SIZE_MAX), bogusFirst = bogusLast;
        bogusLast.push_back("--bogus");
        bogusFirst.insert(bogusFirst.begin(), "-x");
        cases.push_back({ bogusLast, UsageLine("unknown option '--bogus'", synopsis) });
        cases.push_back({ bogusFirst, UsageLine("unknown option '-x'", synopsis) });
        for (size_t i = 0; i < c.Args.size(); ++i) {
            const TCliArg& a = c.Args[i];
            if (a.Required) {
                // Named as the usage line shows it.
                std::string what = a.Name;
                if (a.Kind == TCliArg::Value) what += " " + a.ValueName;
                if (!a.Choices.empty()) {
                    what.clear();
                    for (const std::string& choice : a.Choices) what += (what.empty() ? "" : "|") + choice;
                }
                if (a.Many) what += "...";
                cases.push_back({ join(i), UsageLine(c.Name + " needs " + what, synopsis) });
            }
            if (a.Kind == TCliArg::Value) {
                std::vector<std::string> args = join(i);
                args.push_back(a.Name);
                cases.push_back({ args, UsageLine(a.Name + " needs a value (" + a.ValueName + ")", synopsis) });
            }
        }
        for (const Case& k : cases) {
            std::string what = c.Name;
            for (const std::string& w : k.args) what += " " + w;
            SCOPED_TRACE(what);
            const CliResult r = Cli(Words(c, k.args));
            EXPECT_EQ(r.status, 2);
            EXPECT_EQ(r.err, k.line);
            EXPECT_EQ(r.out, "");
            EXPECT_FALSE(std::filesystem::exists(out));
        }
    }
}

TEST(CliUsage, WhatIsNotUnderstoodIsOneLineWithTheUsage)
{
    TempDir tmp;
    WriteBytes(tmp / "a.dff", SmallModel());
    const std::string a = tmp / "a.dff";
    const std::string top = "COMMAND [ARGS] (strandel-cli help lists the commands)";
    const std::string skin = "skin export-ibm|repair ARGS";
    struct Case {
        std::vector<std::string> args;
        std::string line;
    };
    const Case cases[] = {
        // An option is never taken for a file.
        { { "textures", a, "--bogus" },
            UsageLine("unknown option '--bogus'", "textures FILE... [--txdlist OUT] [--sheet OUT.png]") },
        { { "import", a, "1", a }, UsageLine("import needs -o OUT", "import FILE INDEX IN -o OUT [--force]") },
        { { "tree" }, UsageLine("tree needs FILE", "tree FILE") },
        { { "tree", a, "b.dff" }, UsageLine("unexpected argument 'b.dff'", "tree FILE") },
        { { "export", a, "0" }, UsageLine("export needs OUT", "export FILE INDEX OUT") },
        { { "convert", "dff-rw35", a },
            UsageLine("unknown KIND 'dff-rw35'", "convert dff-rw34|txd-xbox|txd-pc|userdata-frames IN [-o OUT] [--force]") },
        { { "batch", "userdata-frames", tmp.Path().string() },
            UsageLine("unknown KIND 'userdata-frames'", "batch dff-rw34|txd-xbox|txd-pc FOLDER [--dry-run] [--force]") },
        // Options of other commands are unknown here.
        { { "convert", "dff-rw34", a, "--dry-run" },
            UsageLine(
                "unknown option '--dry-run'", "convert dff-rw34|txd-xbox|txd-pc|userdata-frames IN [-o OUT] [--force]") },
        { { "batch", "dff-rw34", tmp.Path().string(), "-o", a },
            UsageLine("unknown option '-o'", "batch dff-rw34|txd-xbox|txd-pc FOLDER [--dry-run] [--force]") },
        { { "texture", a, "2", "-o" },
            UsageLine("-o needs a value (OUT.png)", "texture FILE INDEX -o OUT.png [--level N]") },
        { { "show", a, "0", "--max-sec-length" },
            UsageLine("--max-sec-length needs a value (KB)", "show FILE INDEX [--hex] [OPTIONS]") },
        // A flag takes no value (CLI11 would count --force=false as --force).
        { { "save", a, tmp / "out.dff", "--force=false" },
            UsageLine("--force takes no value", "save IN OUT [--recalc] [--force]") },
        { { "skin" }, UsageLine("skin needs a command", skin) },
        { { "skin", "frob", a }, UsageLine("unknown skin command 'frob'", skin) },
        { { "skin", "repair", a, "1", a },
            UsageLine("skin repair needs -o OUT", "skin repair FILE INDEX IBMFILE -o OUT [--force]") },
        { {}, UsageLine("no command given", top) },
        { { "frobnicate", "x" }, UsageLine("unknown command 'frobnicate'", top) },
        { { "--bogus" }, UsageLine("unknown option '--bogus'", top) },
        { { "help", "frobnicate" }, UsageLine("unknown command 'frobnicate'", "help [COMMAND...]") },
        { { "help", "--bogus" }, UsageLine("unknown option '--bogus'", "help [COMMAND...]") },
    };
    for (const Case& c : cases) {
        std::string what;
        for (const std::string& w : c.args) what += " " + w;
        SCOPED_TRACE(what);
        const CliResult r = Cli(c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, c.line);
        EXPECT_EQ(r.out, "");
    }
}

TEST(CliUsage, OptionsGoAnywhereAndTheLastOfOneSettingCounts)
{
    TempDir tmp;
    ChunkBuilder b;
    b.Begin(0x06).Data(0x01, Bytes(4)).End();
    WriteBytes(tmp / "t.dff", b.Get());
    // --dec-offset then --hex-offset: hexadecimal; the other way round: decimal.
    CliResult r = Cli({ "show", "--dec-offset", tmp / "t.dff", "--hex-offset", "1" });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.out, testing::HasSubstr("\nOffset: 0x18\n"));
    r = Cli({ "show", tmp / "t.dff", "1", "--hex-offset", "--dec-offset" });
    EXPECT_THAT(r.out, testing::HasSubstr("\nOffset: 24\n"));
    // An option given twice: the last value counts, and --name=value is the same as --name value.
    r = Cli({ "save", tmp / "t.dff", tmp / "x.dff", "--recalc", "--recalc" });
    EXPECT_EQ(r.status, 0) << r.err;
    r = Cli({ "append", tmp / "t.dff", tmp / "x.dff", "-o", tmp / "first.dff", "-o", tmp / "last.dff" });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(std::filesystem::exists(tmp / "first.dff"));
    EXPECT_TRUE(std::filesystem::exists(tmp / "last.dff"));
    r = Cli({ "textures", tmp / "t.dff", "--txdlist=" + tmp / "list.txt" });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(std::filesystem::exists(tmp / "list.txt"));
}

TEST(CliHelp, TheListNamesEveryCommandOfTheTable)
{
    const CliResult help = Cli({ "help" });
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    EXPECT_THAT(help.out, testing::StartsWith("usage: strandel-cli COMMAND [ARGS]\n"));
    for (const TCliCommand& c : CliCommands()) {
        EXPECT_THAT(help.out, testing::HasSubstr("\n  " + CliSynopsis(c) + "\n")) << c.Name;
        EXPECT_THAT(help.out, testing::HasSubstr(c.Summary)) << c.Name;
    }
    for (const char* flag : { "--help", "-h" }) {
        const CliResult r = Cli({ flag });
        EXPECT_EQ(r.status, 0) << flag;
        EXPECT_EQ(r.out, help.out) << flag;
        EXPECT_EQ(r.err, "") << flag;
    }
}

TEST(CliHelp, EachCommandsHelpShowsItsUsageArgumentsAndOptions)
{
    for (const TCliCommand& c : CliCommands()) {
        SCOPED_TRACE(c.Name);
        const CliResult r = Cli(Words(c, { "--help" }));
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_THAT(r.out, testing::StartsWith("usage: strandel-cli " + CliSynopsis(c) + "\n"));
        for (const TCliArg& a : c.Args) EXPECT_THAT(r.out, testing::HasSubstr("\n  " + a.Name)) << a.Name;
        // help COMMAND says the same; so does -h, and --help among other arguments, even wrong ones.
        std::vector<std::string> help = Words(c);
        help.insert(help.begin(), "help");
        EXPECT_EQ(Cli(help).out, r.out);
        EXPECT_EQ(Cli(Words(c, { "-h" })).out, r.out);
        const CliResult among = Cli(Words(c, { "x", "--bogus-later", "--help" }));
        EXPECT_EQ(among.status, 0);
        EXPECT_EQ(among.out, r.out);
    }
    // A group lists its commands.
    const CliResult skin = Cli({ "help", "skin" });
    EXPECT_EQ(skin.status, 0);
    EXPECT_THAT(skin.out, testing::HasSubstr("\n  " + CliSynopsis(Command("skin repair")) + "\n"));
    EXPECT_THAT(skin.out, testing::HasSubstr("\n  " + CliSynopsis(Command("skin export-ibm")) + "\n"));
    EXPECT_EQ(Cli({ "skin", "--help" }).out, skin.out);
}

TEST(CliHelp, LinesFitEightyColumns)
{
    std::vector<std::vector<std::string>> helps = { { "help" }, { "help", "skin" } };
    for (const TCliCommand& c : CliCommands()) helps.push_back(Words(c, { "--help" }));
    for (const auto& args : helps) {
        const CliResult r = Cli(args);
        std::istringstream lines(r.out);
        // The usage line is the one that usage errors print: never broken.
        for (std::string line; std::getline(lines, line);) {
            if (!line.starts_with("usage: ")) {
                EXPECT_LE(line.size(), 80u) << args[0] << ": " << line;
            }
        }
    }
}

TEST(CliOutput, PrintedLinesEndWithLineFeedOnly)
{
    // The document's texts end their lines with CR LF (the files the program writes keep them); on the
    // terminal every line ends with LF.
    const std::string model = CorpusDir() + "/gtasa_lamppost1.dff", dict = CorpusDir() + "/gta3mod_hud.txd";
    const std::vector<std::vector<std::string>> commands = {
        { "tree", model },
        { "show", model, "3", "--hex" },
        { "show", dict, "2", "--hex", "--no-skip" },
        { "dump", model },
        { "dump", dict, "--json" },
        { "find", model, "0x0F" },
        { "textures", model, dict },
        { "help" },
        { "show", "--help" },
    };
    for (const auto& args : commands) {
        SCOPED_TRACE(args[0] + " " + args.back());
        const CliResult r = Cli(args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_GE(Lines(r.out), 1);
        EXPECT_EQ(r.out.find('\r'), std::string::npos);
        EXPECT_TRUE(r.out.ends_with('\n'));
    }
}

TEST(CliOutput, OnlyACarriageReturnBeforeALineFeedIsLeftOut)
{
    // The texts come in blocks: a CR at the end of one block and the LF at the start of the next are one
    // line end; a CR that no LF follows stays.
    TStringOutput to;
    {
        TLfOutput lf(to);
        for (const char* piece : { "a\r", "\nb\r\r\n", "c\r", "d\r", "", "\r\n" }) lf.Write(piece);
        EXPECT_TRUE(lf.Flush());
        lf.Write("e\r");
    }
    EXPECT_EQ(to.Text, "a\nb\r\nc\rd\r\ne\r");
}
