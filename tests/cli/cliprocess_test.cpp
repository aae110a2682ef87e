// strandel-cli as a process: its exit status and what reaches the real standard output and error.
#include "ChunkBuilder.h"
#include "CliRun.h"

#include <gmock/gmock.h>

using namespace strandel;
using namespace strandel::test;

// Runs the same command lines through CliProcess and through Cli and expects equal status, output
// and error text, so the program itself may add or lose nothing. Both tests build a tiny model in
// a temporary folder first. The second points standard output at a device that refuses writes,
// where the exit status has to change although the command itself is valid.
TEST(CliProcess, StatusAndStreamsAreTheLibrarysOwn)
{
    TempDir tmp;
    ChunkBuilder b;
    b.Begin(0x10).Data(0x01, Bytes(4)).End();
    WriteBytes(tmp / "a.dff", b.Get());
    const std::vector<std::vector<std::string>> commands = {
        { "tree", tmp / "a.dff" },
        { "show", tmp / "a.dff", "1", "--hex" },
        { "dump", tmp / "a.dff" },
        { "tree", tmp / "missing.dff" },
        { "textures", tmp / "a.dff", "--bogus" },
        {},
        { "help" },
        { "tree", "--help" },
    };
    for (const auto& args : commands) {
        // The empty command line is one of the cases, so args[0] and args.back() may only be read
        // after this check.
        SCOPED_TRACE(args.empty() ? "(no arguments)" : args[0] + " " + args.back());
        const CliResult process = CliProcess(args, tmp);
        const CliResult library = Cli(args);
        EXPECT_EQ(process.status, library.status);
        EXPECT_EQ(process.out, library.out);
        EXPECT_EQ(process.err, library.err);
    }
    // Equal results could still be equally wrong, so the text is pinned once: a 12-byte header
    // puts the Clump's data at 0x0C, and the Struct's own header puts its data at 0x18. The Clump
    // holds 12 + 4 = 16 bytes.
    const CliResult r = CliProcess({ "tree", tmp / "a.dff" }, tmp);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Clump  (16 bytes @ 0x0C) - [0x10]\n\tStruct  (4 bytes @ 0x18) - [0x01]\n");
    EXPECT_EQ(CliProcess({ "tree", tmp / "missing.dff" }, tmp).status, 1);
    EXPECT_EQ(CliProcess({ "tree" }, tmp).status, 2);
}

TEST(CliProcess, AStandardOutputThatCannotBeWrittenIsAFailure)
{
    // /dev/full takes nothing: what was printed never arrived, and the exit status says so.
    if (!FileExists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    TempDir tmp;
    ChunkBuilder b;
    b.Begin(0x10).Data(0x01, Bytes(4)).End();
    WriteBytes(tmp / "a.dff", b.Get());
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    const Case cases[] = {
        { { "tree", tmp / "a.dff" }, "strandel-cli: cannot write the tree to standard output\n" },
        { { "dump", tmp / "a.dff", "--json" }, "strandel-cli: cannot write to standard output\n" },
        { { "find", tmp / "a.dff", "1" }, "strandel-cli: cannot write to standard output\n" },
        { { "help" }, "strandel-cli: cannot write to standard output\n" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        // Only standard output is redirected; the complaint must still arrive on standard error,
        // and nothing else with it.
        const CliResult r = CliProcess(c.args, tmp, ">/dev/full");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.says);
    }
}
