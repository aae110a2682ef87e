// The checks a command makes before it writes its first file: which names are one file, which files can
// be written, and writing several files all or none.
#include "Errors.h"
#include "FileUtil.h"
#include "InChild.h"
#include "OutputFiles.h"
#include "ScriptedUi.h"

#include <gmock/gmock.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace strandel;
using namespace strandel::test;

namespace {

// Copies the bytes one for one into a string, so a file's content can be compared with a literal.
std::string Text(const std::string& path)
{
    const Bytes b = ReadBytes(path);
    return std::string(b.begin(), b.end());
}

} // namespace

TEST(OutputFiles, SameFileComparesFilesNotSpellings)
{
    TempDir tmp;
    // The temporary folder's own name, needed for the spelling below that leaves the folder by
    // ".." and comes back in.
    const std::string dir = tmp.Path().filename().string();
    WriteBytes(tmp / "a.txt", Bytes { 'a' });
    WriteBytes(tmp / "b.txt", Bytes { 'a' });
    ASSERT_EQ(::link((tmp / "a.txt").c_str(), (tmp / "hard.txt").c_str()), 0);
    // A relative link target is resolved from the folder that holds the link, so this means
    // tmp/a.txt whatever the working directory is.
    ASSERT_EQ(::symlink("a.txt", (tmp / "soft.txt").c_str()), 0);
    // later.txt is never created: dangling names a file that does not exist yet, and chain reaches
    // the same name over two links (chain, dangling, later.txt).
    ASSERT_EQ(::symlink("later.txt", (tmp / "dangling").c_str()), 0);
    ASSERT_EQ(::symlink("dangling", (tmp / "chain").c_str()), 0);
    ASSERT_EQ(::mkdir((tmp / "sub").c_str(), 0700), 0);
    ASSERT_EQ(::symlink("sub", (tmp / "subLink").c_str()), 0);
    struct Case {
        std::string a, b;
        bool same;
    };
    // Where neither file exists, as with new.txt or sub/x.png, there is no inode to compare, so
    // the answer has to come from the folder and the name after links are followed.
    const Case cases[] = {
        { tmp / "a.txt", tmp / "a.txt", true },
        { tmp / "a.txt", tmp / "./sub/../a.txt", true },
        { tmp / "a.txt", tmp / ("../" + dir + "/a.txt"), true },
        { tmp / "a.txt", tmp / "hard.txt", true },
        { tmp / "a.txt", tmp / "soft.txt", true },
        { tmp / "a.txt", tmp / "b.txt", false }, // the same bytes, two files
        { tmp / "new.txt", tmp / "./new.txt", true },
        { tmp / "new.txt", tmp / "other.txt", false },
        { tmp / "dangling", tmp / "later.txt", true },
        { tmp / "chain", tmp / "later.txt", true },
        { tmp / "sub/x.png", tmp / "subLink/x.png", true },
        { tmp / "a.txt", tmp / "new.txt", false },
    };
    for (const Case& c : cases) {
        // Asked both ways round, since the answer must not depend on which of the two exists or is
        // the link.
        EXPECT_EQ(SameFile(c.a, c.b), c.same) << c.a << " / " << c.b;
        EXPECT_EQ(SameFile(c.b, c.a), c.same) << c.b << " / " << c.a;
    }
}

TEST(OutputFiles, CheckWritableRefusesWhatCannotBeWritten)
{
    TempDir tmp;
    WriteBytes(tmp / "file.txt", Bytes { 'x' });
    WriteBytes(tmp / "locked.txt", Bytes { 'x' });
    ::chmod((tmp / "locked.txt").c_str(), 0400);
    // A plain open of a FIFO for writing waits for a reader, so a check that tried this would hang
    // here instead of refusing.
    ASSERT_EQ(::mkfifo((tmp / "fifo").c_str(), 0600), 0);
    ASSERT_EQ(::symlink("/dev/zero", (tmp / "zero").c_str()), 0);
    // The target's folder is absent too, so the same link is refused without makeFolders and
    // accepted with it.
    ASSERT_EQ(::symlink("missing/x", (tmp / "dangling").c_str()), 0);
    const bool root = ::geteuid() == 0; // root writes files whatever their mode
    struct Case {
        std::string path;
        bool makeFolders;
        const char* refusal; // empty: it can be written
    };
    const Case cases[] = {
        { tmp / "file.txt", false, "" },
        { tmp / "new.txt", false, "" },
        { tmp / "locked.txt", false, root ? "" : "read-only" },
        { tmp.Path().string(), false, "is a folder" },
        { tmp / "fifo", false, "not a regular file" },
        { tmp / "zero", false, "not a regular file" },
        { tmp / "no/new.txt", false, "does not exist" },
        { tmp / "no/deeper/new.txt", true, "" },
        { tmp / "file.txt/new.txt", true, "a file stands where a folder" },
        { tmp / "dangling", false, "does not exist" },
        { tmp / "dangling", true, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + (c.makeFolders ? " (folders made)" : ""));
        if (*c.refusal == 0) {
            EXPECT_NO_THROW(CheckWritable(c.path, c.makeFolders));
            continue;
        }
        // Only EFCreateError counts as a refusal; any other exception leaves the loop and fails
        // the test.
        try {
            CheckWritable(c.path, c.makeFolders);
            ADD_FAILURE() << "not refused";
        } catch (const EFCreateError& e) {
            // The message quotes the path as it was given, so for the link "zero" it names the
            // link and not /dev/zero.
            EXPECT_THAT(e.what(), testing::StartsWith("Cannot write \"" + c.path + "\": "));
            EXPECT_THAT(e.what(), testing::HasSubstr(c.refusal));
        }
    }
    // "no/deeper/new.txt" was accepted above with makeFolders set, which is where a folder could
    // have been left behind.
    EXPECT_FALSE(std::filesystem::exists(tmp / "no")) << "a check makes no folder";
}

TEST(OutputFiles, AWriteThatFailsPutsTheEarlierFilesBack)
{
    // The files pass their checks, then the third cannot be written (it is bigger than the child may
    // write): the new first file goes again, the second gets back what it held.
    TempDir tmp;
    WriteBytes(tmp / "old.txt", Bytes { 'o', 'l', 'd' });
    // The limit is set in a child because it applies to the whole process, and a lowered hard
    // limit cannot be raised again without privileges.
    const std::string said = InChild([&] {
        // By default SIGXFSZ ends the process; ignored, it lets the write over the limit fail with
        // EFBIG, which can be reported as an error.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit { 1024, 1024 };
        ::setrlimit(RLIMIT_FSIZE, &limit);
        try {
            // The order matters: 3 and 7 bytes fit under the limit of 1024, and 4096 do not, so
            // the failure comes after two good files.
            WriteFilesAllOrNone({ { tmp / "new.txt", "new" }, { tmp / "old.txt", "changed" },
                { tmp / "big.bin", std::string(4096, 'x') } });
        } catch (const EFCreateError& e) {
            return std::string(e.what());
        }
        return std::string("no error");
    });
    EXPECT_THAT(said, testing::HasSubstr(tmp / "big.bin"));
    EXPECT_FALSE(std::filesystem::exists(tmp / "new.txt"));
    EXPECT_EQ(Text(tmp / "old.txt"), "old");
    EXPECT_FALSE(std::filesystem::exists(tmp / "big.bin"));

    // Without a failure every file is written; a check that fails writes none.
    WriteFilesAllOrNone({ { tmp / "new.txt", "new" }, { tmp / "old.txt", "changed" } });
    EXPECT_EQ(Text(tmp / "new.txt"), "new");
    EXPECT_EQ(Text(tmp / "old.txt"), "changed");
    // The bad name stands second: other.txt could be written on its own, so its absence shows that
    // one refused entry holds back the whole set.
    EXPECT_THROW(WriteFilesAllOrNone({ { tmp / "other.txt", "x" }, { tmp / "no/x.txt", "x" } }), EFCreateError);
    EXPECT_FALSE(std::filesystem::exists(tmp / "other.txt"));
}
