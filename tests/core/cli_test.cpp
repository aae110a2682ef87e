// strandel-cli as a user runs it: output, exit status and one clear line on stderr for every failure.
#include "ChunkBuilder.h"
#include "FileUtil.h"
#include "ScriptedUi.h"

#include <array>
#include <cstdio>
#include <sys/stat.h>
#include <sys/wait.h>

using namespace strandel;
using namespace strandel::test;

namespace {
// status is the exit code, or -1 when the program did not exit normally, for example when a signal
// ended it. The streams are kept apart so that tests can check that messages stay out of the
// output.
struct Result {
    int status;
    std::string out, err;
};

// Makes one shell word of any text. A single quote cannot stand inside single quotes, so it closes
// them, adds an escaped quote and opens them again: it's becomes 'it'\''s'.
std::string Quote(const std::string& s)
{
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Runs strandel-cli of the build folder; env is put in front of the command ("NAME=value").
Result Cli(const std::vector<std::string>& args, const TempDir& tmp, const std::string& env = "")
{
    // env goes in as it is, so that the shell sees an assignment; the caller has to quote the
    // value.
    std::string cmd = (env.empty() ? "" : env + " ") + Quote(ProgramFolder() + "strandel-cli");
    for (const auto& a : args) cmd += " " + Quote(a);
    // popen captures only standard output, so errors go to a file. Each run overwrites it, and
    // r.err never holds messages of an earlier call.
    cmd += " 2>" + Quote(tmp / "stderr.txt");
    Result r;
    FILE* p = ::popen(cmd.c_str(), "r");
    std::array<char, 4096> buf;
    size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) r.out.append(buf.data(), n);
    // Waits for the program to end, so stderr.txt is complete when it is read below.
    int st = ::pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    Bytes err = ReadBytes(tmp / "stderr.txt");
    r.err.assign(err.begin(), err.end());
    return r;
}

// Counts newlines, so a message without a final newline counts as 0 and fails a check for one
// line.
int Lines(const std::string& s) { return int(std::count(s.begin(), s.end(), '\n')); }
} // namespace

TEST(Cli, TreeAndSave)
{
    TempDir tmp;
    ChunkBuilder b;
    // The clump holds a 12-byte header and 4 bytes of data, 16 in all. Captions give the offset of
    // the body: 12 for the clump, 12 + 12 = 24 (0x18) for the struct. The 3 raw bytes lie after
    // the clump's end.
    b.Begin(0x10).Data(0x01, Bytes(4)).End().Raw(Bytes(3));
    WriteBytes(tmp / "a.dff", b.Get());
    Result r = Cli({ "tree", tmp / "a.dff" }, tmp);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Clump  (16 bytes @ 0x0C) - [0x10]\r\n\tStruct  (4 bytes @ 0x18) - [0x01]\r\n");
    EXPECT_EQ(r.err, "strandel-cli: 3 bytes after the last section are kept as they are\n");

    r = Cli({ "save", tmp / "a.dff", tmp / "b.dff" }, tmp);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadBytes(tmp / "b.dff"), b.Get());
}

TEST(Cli, ShowPrintsTheDisplayOfOneSection)
{
    TempDir tmp;
    ChunkBuilder b;
    ByteWriter w;
    w.U16(0x1102).U16(1);
    b.Begin(0x06).Data(0x01, w.Get()).Data(0x02, RwString("body")).End();
    WriteBytes(tmp / "t.dff", b.Get());
    // Sections are numbered from 0 in tree order, parent before children: 0 is the texture, 1 its
    // struct, 2 the string. The dump keeps hex addresses even with --dec-offset.
    Result r = Cli({ "show", tmp / "t.dff", "1", "--hex", "--dec-offset" }, tmp);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "[0x01] Struct\r\nTexture > Struct\r\nSize: 4 Bytes\r\nOffset: 24\r\n"
                     "\r\nFilter Flags: 0x1102\r\nUnknown: 1\r\n"
                     "\r\n00000018  02 11 01 00              ....\r\n");
    r = Cli({ "show", tmp / "t.dff", "0" }, tmp);
    EXPECT_EQ(r.out, "[0x06] Texture\r\nTexture\r\nSize: 36 Bytes\r\nOffset: 0x0C\r\nThis section contains child sections.\r\n");
    // The numbers end at 2, so 3 is just past the last section.
    for (const char* bad : { "3", "-1", "x" }) {
        r = Cli({ "show", tmp / "t.dff", bad }, tmp);
        EXPECT_EQ(r.status, 1) << bad;
        EXPECT_EQ(Lines(r.err), 1) << r.err;
    }
}

TEST(Cli, ShowNeverWritesControlBytesFromTheFile)
{
    TempDir tmp;
    // Holds a terminal colour sequence, a line break followed by what looks like a line of the
    // display, and a DEL byte. Printed raw, it could change the terminal or pass for another
    // field.
    std::string evil = "\x1b[31mred\r\nFrame Name: injected\x7f";
    ChunkBuilder b;
    // The same text goes into a string section and a node name, since each is shown under a label
    // of its own and both have to escape it.
    b.Begin(0x03).Data(0x02, RwString(evil)).Data(0x0253F2FE, Bytes(evil.begin(), evil.end())).End();
    WriteBytes(tmp / "s.dff", b.Get());
    Result r = Cli({ "show", tmp / "s.dff", "1" }, tmp);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("String: \\x1B[31mred\\x0D\\x0AFrame Name: injected\\x7F\r\n"), std::string::npos) << r.out;
    r = Cli({ "show", tmp / "s.dff", "2" }, tmp);
    EXPECT_NE(r.out.find("Frame Name: \\x1B[31mred\\x0D\\x0AFrame Name: injected\\x7F\r\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
}

TEST(Cli, RecalcAndParseErrors)
{
    TempDir tmp;
    ChunkBuilder b;
    // The second child carries a version of its own, 0x310. A recalculated save of this file is
    // refused unless it is forced.
    b.Begin(0x10).Data(0x01, Bytes(4)).DataV(0x02, 0x310, Bytes(4)).End();
    WriteBytes(tmp / "bad.dff", b.Get());
    Result r = Cli({ "save", tmp / "bad.dff", tmp / "out.dff", "--recalc" }, tmp);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(Lines(r.err), 1) << r.err;
    EXPECT_NE(r.err.find("--force"), std::string::npos);
    // The refusal has to come before the target is created.
    EXPECT_FALSE(std::filesystem::exists(tmp / "out.dff"));
    r = Cli({ "save", tmp / "bad.dff", tmp / "out.dff", "--recalc", "--force" }, tmp);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadBytes(tmp / "out.dff").size(), b.Get().size());
}

TEST(Cli, FailuresGiveOneLineAndNonZeroStatus)
{
    TempDir tmp;
    WriteBytes(tmp / "a.dff", ChunkBuilder().Data(0x10, Bytes(4)).Take());
    WriteBytes(tmp / "locked.dff", ChunkBuilder().Data(0x10, Bytes(4)).Take());
    ::chmod((tmp / "locked.dff").c_str(), 0);
    bool root = ::geteuid() == 0; // root reads files whatever their mode
    // says is a piece of text looked for in stderr; an empty one is found in any output.
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* says;
    };
    // Status 1 means that the command was understood but failed on a file; 2 means that the
    // command line itself was wrong.
    const Case cases[] = {
        { { "tree", tmp / "missing.dff" }, 1, "no such file" },
        { { "tree", tmp.Path().string() }, 1, "is a folder" },
        { { "save", tmp / "a.dff", tmp.Path().string() }, 1, "is a folder" },
        { { "save", tmp / "a.dff", tmp / "nofolder/out.dff" }, 1, "Cannot" },
        { { "save", tmp / "a.dff", tmp / "a.dff/out.dff" }, 1, "Cannot" },
        { { "tree" }, 2, "usage" },
        { { "save", tmp / "a.dff", tmp / "b.dff", "--bogus" }, 2, "unknown option" },
        { { "frobnicate", "x" }, 2, "usage" },
        { { "tree", tmp / "locked.dff" }, root ? 0 : 1, root ? "" : "Permission denied" },
    };
    for (const auto& c : cases) {
        Result r = Cli(c.args, tmp);
        std::string what = c.args[0] + " " + (c.args.size() > 1 ? c.args.back() : "");
        EXPECT_EQ(r.status, c.status) << what;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << what << ": " << r.err;
        // Only failures with status 1 are held to a single line; usage errors are not checked for
        // length.
        if (c.status == 1) {
            EXPECT_EQ(Lines(r.err), 1) << what << ": " << r.err;
        }
    }
}

TEST(Cli, BadCatalogueKeyIsAWarningAndTheCommandGoesOn)
{
    TempDir tmp;
    // Catalogue keys are bare hex digits, so 0x01 is refused and type 1 stays UNKNOWN, while the
    // good key before it still names the clump.
    std::string ini = "[SectionTypes]\n10=Clump\n0x01=Struct\n";
    WriteBytes(tmp / "RW_Secs.ini", Bytes(ini.begin(), ini.end()));
    ChunkBuilder b;
    b.Begin(0x10).Data(0x01, Bytes(4)).End();
    WriteBytes(tmp / "a.dff", b.Get());
    // Points the program at the temporary folder, so it reads this RW_Secs.ini. Only the value is
    // quoted: quotes round the whole text would make the shell take it for a command name.
    std::string home = "STRANDEL_HOME=" + Quote(tmp.Path().string());
    Result r = Cli({ "tree", tmp / "a.dff" }, tmp, home);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Clump  (16 bytes @ 0x0C) - [0x10]\r\n\tUNKNOWN  (4 bytes @ 0x18) - [0x01]\r\n");
    EXPECT_EQ(r.err, "strandel-cli: warning: '0x01' is not a valid hexadecimal section type in RW_Secs.ini\n");
    // The catalogue only supplies names, so a bad key in it must not change a byte of what is
    // saved.
    r = Cli({ "save", tmp / "a.dff", tmp / "b.dff" }, tmp, home);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadBytes(tmp / "b.dff"), b.Get());
}
