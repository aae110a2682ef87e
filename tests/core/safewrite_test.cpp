// Writing a whole file (WriteFileSafely) and opening one for reading (TFileReadStream) on what the file
// system holds besides plain files: links, hard links, FIFOs, devices, folders, files of other users.

#include "Errors.h"
#include "FileUtil.h"
#include "ReadStream.h"
#include "ScopedEnv.h"
#include "ScriptedUi.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <set>

namespace strandel::test {
namespace {

namespace fs = std::filesystem;

const std::string OldBytes = "the old content, longer than the new one\n";
const std::string NewBytes = "new content\n";
constexpr uid_t Nobody = 65534;

std::string Text(const std::string& path)
{
    auto b = ReadBytes(path);
    return std::string(b.begin(), b.end());
}

void Put(const std::string& path, const std::string& text, mode_t mode = 0644)
{
    WriteBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
    ::chmod(path.c_str(), mode);
}

struct stat Lstat(const std::string& path)
{
    struct stat st { };
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st;
}

// Every name below dir (links not followed), with the target of each symbolic link.
std::map<std::string, std::string> Listing(const fs::path& dir)
{
    std::map<std::string, std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        names[e.path().lexically_relative(dir).string()] = e.is_symlink() ? fs::read_symlink(e.path()).string() : "";
    return names;
}

// Runs action as user and group 65534 in a forked child when the test runs as root, else right here.
// Returns the text of what it threw, or nullopt when it completed.
std::optional<std::string> AsNobody(const std::function<void()>& action)
{
    auto run = [&]() -> std::optional<std::string> {
        try {
            action();
            return std::nullopt;
        } catch (const std::exception& e) {
            return std::string(e.what());
        }
    };
    if (::geteuid() != 0) return run();
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) throw std::runtime_error("pipe failed");
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeFds[0]);
        std::string out = "x";
        if (::setgroups(0, nullptr) == 0 && ::setgid(Nobody) == 0 && ::setuid(Nobody) == 0) {
            auto r = run();
            out = r ? "e" + *r : "o";
        }
        (void)!::write(pipeFds[1], out.data(), out.size());
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    std::string got;
    char buf[512];
    for (ssize_t n; (n = ::read(pipeFds[0], buf, sizeof buf)) > 0;) got.append(buf, size_t(n));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (got.empty() || got[0] == 'x') throw std::runtime_error("the child as user 65534 did not run");
    return got[0] == 'o' ? std::nullopt : std::optional<std::string>(got.substr(1));
}

class SafeWrite : public testing::Test {
protected:
    TempDir dir;
    mode_t savedMask = ::umask(022);
    ~SafeWrite() override { ::umask(savedMask); }
    std::string P(const std::string& name) const { return dir / name; }
    // Makes the temporary folder reachable and writable for user 65534.
    void OpenForNobody() const { ::chmod(dir.Path().c_str(), 0777); }
};

struct TWriteCase {
    const char* Name;
    std::function<void(const fs::path&)> Setup; // makes the files in the case's folder
    std::string Written; // the name passed to WriteFileSafely
    std::string Holder; // the file that must hold the new content afterwards
    mode_t Mode; // its mode afterwards
};

TEST_F(SafeWrite, WritesTheFileTheNameLeadsToAndLeavesNothingElse)
{
    auto real = [](mode_t mode) { return [=](const fs::path& d) { Put(d / "real.dff", OldBytes, mode); }; };
    const TWriteCase cases[] = {
        { "new file", [](const fs::path&) {}, "f.dff", "f.dff", 0644 },
        { "existing file keeps its mode", real(0604), "real.dff", "real.dff", 0604 },
        { "link to a file",
            [&](const fs::path& d) {
                real(0640)(d);
                fs::create_symlink("real.dff", d / "link");
            },
            "link", "real.dff", 0640 },
        { "chain of links",
            [&](const fs::path& d) {
                real(0640)(d);
                fs::create_symlink("real.dff", d / "l2");
                fs::create_symlink("l2", d / "l1");
            },
            "l1", "real.dff", 0640 },
        { "relative link from a subfolder",
            [&](const fs::path& d) {
                real(0640)(d);
                fs::create_directory(d / "sub");
                fs::create_symlink("../real.dff", d / "sub/link");
            },
            "sub/link", "real.dff", 0640 },
        { "absolute link into a subfolder",
            [](const fs::path& d) {
                fs::create_directory(d / "sub");
                Put(d / "sub/real.dff", OldBytes, 0600);
                fs::create_symlink(d / "sub/real.dff", d / "link");
            },
            "link", "sub/real.dff", 0600 },
        { "dangling link creates its target", [](const fs::path& d) { fs::create_symlink("made.dff", d / "link"); },
            "link", "made.dff", 0644 },
        { "dangling chain into a subfolder",
            [](const fs::path& d) {
                fs::create_directory(d / "sub");
                fs::create_symlink("made.dff", d / "sub/l2");
                fs::create_symlink("sub/l2", d / "l1");
            },
            "l1", "sub/made.dff", 0644 },
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        fs::path d = dir.Path() / std::to_string(++n);
        fs::create_directory(d);
        c.Setup(d);
        auto before = Listing(d);
        WriteFileSafely(d / c.Written, NewBytes);
        EXPECT_EQ(Text(d / c.Holder), NewBytes);
        EXPECT_EQ(Lstat(d / c.Holder).st_mode & 07777, c.Mode);
        before.emplace(c.Holder, ""); // links keep their targets, and nothing else appears
        EXPECT_EQ(Listing(d), before);
    }
}

TEST_F(SafeWrite, FileWithHardLinksIsWrittenInPlace)
{
    Put(P("a.dff"), OldBytes);
    fs::create_hard_link(P("a.dff"), P("b.dff"));
    ino_t inode = Lstat(P("a.dff")).st_ino;
    WriteFileSafely(P("a.dff"), NewBytes.data(), NewBytes.size());
    EXPECT_EQ(Text(P("a.dff")), NewBytes);
    EXPECT_EQ(Text(P("b.dff")), NewBytes);
    EXPECT_EQ(Lstat(P("a.dff")).st_ino, inode);
    EXPECT_EQ(Lstat(P("b.dff")).st_nlink, 2u);
    EXPECT_EQ(Listing(dir.Path()).size(), 2u);
}

TEST_F(SafeWrite, LinkLoopIsAnErrorNamingThePath)
{
    fs::create_symlink("self", P("self"));
    fs::create_symlink("b", P("a"));
    fs::create_symlink("a", P("b"));
    auto before = Listing(dir.Path());
    for (const char* name : { "self", "a" }) {
        try {
            WriteFileSafely(P(name), NewBytes);
            ADD_FAILURE() << name << ": no error";
        } catch (const EFCreateError& e) {
            EXPECT_EQ(e.what(), "Cannot write file \"" + P(name) + "\". " + SysErrorText(ELOOP));
        }
    }
    EXPECT_EQ(Listing(dir.Path()), before);
}

TEST_F(SafeWrite, RefusesWhatIsNotARegularFile)
{
    struct TCase {
        const char* Name;
        std::function<void(const std::string&)> Make;
        bool NeedsRoot = false;
    };
    auto fifo = [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0666), 0); };
    const TCase cases[] = {
        // A FIFO without a reader: opening it for writing would wait forever, so this would hang.
        { "fifo", fifo },
        { "folder", [](const std::string& p) { fs::create_directory(p); } },
        { "socket",
            [](const std::string& p) {
                int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
                sockaddr_un a {};
                a.sun_family = AF_UNIX;
                std::strncpy(a.sun_path, p.c_str(), sizeof a.sun_path - 1);
                ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
                ::close(s);
            } },
        { "character device",
            [](const std::string& p) { ASSERT_EQ(::mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0); }, true },
        { "link to a fifo",
            [&](const std::string& p) {
                fifo(p + ".fifo");
                fs::create_symlink(p + ".fifo", p);
            } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        if (c.NeedsRoot && ::geteuid() != 0) continue;
        std::string p = P(c.Name);
        c.Make(p);
        auto before = Listing(dir.Path());
        mode_t type = Lstat(p).st_mode;
        try {
            WriteFileSafely(p, NewBytes);
            ADD_FAILURE() << "no error";
        } catch (const EFCreateError& e) {
            EXPECT_EQ(e.what(), "Cannot write \"" + p + "\": it is not a regular file.");
        }
        EXPECT_EQ(Lstat(p).st_mode, type);
        EXPECT_EQ(Listing(dir.Path()), before);
    }
}

// As user 65534, who may not write /dev: a faulty write must not get to replace the device.
TEST_F(SafeWrite, DevNullStaysAsItIs)
{
    struct stat before = Lstat("/dev/null");
    EXPECT_EQ(AsNobody([] { WriteFileSafely("/dev/null", NewBytes); }),
        "Cannot write \"/dev/null\": it is not a regular file.");
    struct stat after = Lstat("/dev/null");
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_rdev, before.st_rdev);
    for (const auto& e : fs::directory_iterator("/dev"))
        EXPECT_FALSE(e.path().filename().string().starts_with(".null")) << e.path();
}

// A file the user may not write is refused with the cause: read-only for everybody, or another user's.
TEST_F(SafeWrite, FileTheUserMayNotWriteIsRefusedWithTheCause)
{
    OpenForNobody(); // the folder's write permission would allow replacing the file
    struct TCase {
        const char* Name;
        mode_t Mode;
        bool OwnedByNobody; // else by root (the case needs root)
        std::string Reason;
    };
    const TCase cases[] = {
        { "own file, mode 444", 0444, true, "the file is read-only." },
        { "root's file, mode 644", 0644, false,
            "the file belongs to root, and its permissions do not let you write it." },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        if (!c.OwnedByNobody && ::geteuid() != 0) continue;
        Put(P("f.dff"), OldBytes, c.Mode);
        if (::geteuid() == 0 && c.OwnedByNobody) {
            ASSERT_EQ(::chown(P("f.dff").c_str(), Nobody, Nobody), 0);
        }
        auto before = Listing(dir.Path());
        ino_t inode = Lstat(P("f.dff")).st_ino;
        auto err = AsNobody([&] { WriteFileSafely(P("f.dff"), NewBytes); });
        EXPECT_EQ(err, "Cannot write \"" + P("f.dff") + "\": " + c.Reason);
        EXPECT_EQ(Text(P("f.dff")), OldBytes);
        EXPECT_EQ(Lstat(P("f.dff")).st_ino, inode);
        EXPECT_EQ(Listing(dir.Path()), before);
        ::unlink(P("f.dff").c_str());
    }
}

TEST_F(SafeWrite, WritableFileInReadOnlyFolderIsWrittenInPlace)
{
    OpenForNobody();
    fs::create_directory(P("sub"));
    Put(P("sub/f.dff"), OldBytes, 0644);
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(P("sub/f.dff").c_str(), Nobody, Nobody), 0);
    }
    ::chmod(P("sub").c_str(), 0555);
    ino_t inode = Lstat(P("sub/f.dff")).st_ino;
    EXPECT_EQ(AsNobody([&] { WriteFileSafely(P("sub/f.dff"), NewBytes); }), std::nullopt);
    EXPECT_EQ(Text(P("sub/f.dff")), NewBytes);
    EXPECT_EQ(Lstat(P("sub/f.dff")).st_ino, inode);
    EXPECT_EQ(Listing(P("sub")).size(), 1u);
    ::chmod(P("sub").c_str(), 0755);
}

TEST_F(SafeWrite, OrdinaryUserWritesAnotherUsersWritableFileInPlace)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to give the file another owner";
    }
    OpenForNobody();
    Put(P("f.dff"), OldBytes, 0666); // owned by root
    ino_t inode = Lstat(P("f.dff")).st_ino;
    EXPECT_EQ(AsNobody([&] { WriteFileSafely(P("f.dff"), NewBytes); }), std::nullopt);
    struct stat st = Lstat(P("f.dff"));
    EXPECT_EQ(Text(P("f.dff")), NewBytes);
    EXPECT_EQ(st.st_ino, inode);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_gid, 0u);
    EXPECT_EQ(Listing(dir.Path()).size(), 1u);
}

TEST_F(SafeWrite, ReplacementKeepsOwnerGroupAndSpecialModeBits)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to give the file user 65534";
    }
    OpenForNobody();
    struct TCase {
        const char* Name;
        bool AsRoot;
        mode_t Mode;
    };
    const TCase cases[] = {
        { "root saves another user's set-user-ID program", true, 06750 },
        { "the owner saves a set-group-ID program", false, 02770 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        std::string p = P(std::string(c.AsRoot ? "root" : "owner") + ".dff");
        Put(p, OldBytes);
        ASSERT_EQ(::chown(p.c_str(), Nobody, Nobody), 0);
        ASSERT_EQ(::chmod(p.c_str(), c.Mode), 0);
        ino_t inode = Lstat(p).st_ino;
        auto write = [&] { WriteFileSafely(p, NewBytes); };
        if (c.AsRoot)
            write();
        else
            EXPECT_EQ(AsNobody(write), std::nullopt);
        struct stat st = Lstat(p);
        EXPECT_EQ(Text(p), NewBytes);
        EXPECT_NE(st.st_ino, inode) << "replaced, not written in place";
        EXPECT_EQ(st.st_uid, Nobody);
        EXPECT_EQ(st.st_gid, Nobody);
        EXPECT_EQ(st.st_mode & 07777, c.Mode);
    }
    EXPECT_EQ(Listing(dir.Path()).size(), 2u);
}

// Fills a 64 KiB tmpfs mounted in a mount namespace of its own (in a child, so nothing outside sees it):
// a plain file (replaced through a new file) and one with a second hard link (written in place) both keep
// their old content, and nothing is left beside them.
TEST_F(SafeWrite, FailedWriteLeavesTheOldFile)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to mount a small tmpfs";
    }
    for (bool hardLinked : { false, true }) {
        SCOPED_TRACE(hardLinked ? "hard-linked file" : "plain file");
        constexpr int Skip = 77;
        pid_t pid = ::fork();
        if (pid == 0) {
            std::string mnt = dir.Path().string();
            if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
                || ::mount("strandel-test", mnt.c_str(), "tmpfs", 0, "size=64k") != 0)
                ::_exit(Skip);
            Put(P("t.dff"), OldBytes);
            if (hardLinked && ::link(P("t.dff").c_str(), P("t2.dff").c_str()) != 0) ::_exit(5);
            const size_t names = hardLinked ? 2 : 1;
            int result = 1;
            try {
                WriteFileSafely(P("t.dff"), std::string(256 * 1024, 'x'));
            } catch (const EFCreateError& e) {
                if (std::string(e.what()).find("\"" + P("t.dff") + "\"") == std::string::npos)
                    result = 2;
                else if (Text(P("t.dff")) != OldBytes || (hardLinked && Text(P("t2.dff")) != OldBytes))
                    result = 3;
                else if (Listing(dir.Path()).size() != names)
                    result = 4;
                else
                    result = 0;
            }
            ::_exit(result);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        if (WEXITSTATUS(status) == Skip) {
            GTEST_SKIP() << "cannot mount a tmpfs here";
        }
        // 1: no error; 2: the message does not name the file; 3: the old content changed; 4: a file was
        // left or removed.
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
}

// A file written in place (another hard link; a folder the user may not write) is never without a whole
// copy of the old or the new content: a writer killed half way through the file leaves the new content
// in a safety copy (beside the file, or in the state folder), and a write that fails half way says where
// that copy is. A write that completes leaves no copy behind.
TEST_F(SafeWrite, InterruptedWriteInPlaceLeavesTheNewContentInASafetyCopy)
{
    OpenForNobody();
    ScopedEnv env { { "XDG_STATE_HOME", P("state") } };
    const std::string big = [] {
        std::string s(3 << 20, '\0');
        for (size_t i = 0; i < s.size(); ++i) s[i] = char('a' + i % 23);
        return s;
    }();
    struct TCase {
        const char* Name;
        bool ReadOnlyFolder; // else a second hard link beside the file
        bool Kill; // else the write fails with ENOSPC half way
    };
    const TCase cases[] = {
        { "hard link, writer killed", false, true },
        { "hard link, disk full half way", false, false },
        { "read-only folder, writer killed", true, true },
        { "read-only folder, disk full half way", true, false },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        fs::remove_all(P("sub"));
        fs::remove_all(P("state"));
        fs::create_directory(P("sub"));
        ::chmod(P("sub").c_str(), 0777);
        const std::string file = P("sub/t.dff");
        Put(file, OldBytes, 0666);
        if (!c.ReadOnlyFolder) fs::create_hard_link(file, P("sub/t2.dff"));
        if (c.ReadOnlyFolder) ::chmod(P("sub").c_str(), 0555);
        std::string error;
        if (c.Kill) {
            pid_t pid = ::fork();
            if (pid == 0) {
                // As user 65534 when root, whom the read-only folder stops.
                if (::geteuid() == 0
                    && (::setgroups(0, nullptr) != 0 || ::setgid(Nobody) != 0 || ::setuid(Nobody) != 0))
                    ::_exit(3);
                InPlaceWriteProbe = [](uint64_t) -> int { return ::raise(SIGKILL); };
                try {
                    WriteFileSafely(file, big);
                } catch (...) {
                    ::_exit(2);
                }
                ::_exit(0);
            }
            int status = 0;
            ASSERT_EQ(::waitpid(pid, &status, 0), pid);
            ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);
        } else {
            InPlaceWriteProbe = [](uint64_t written) { return written >= (1u << 20) ? ENOSPC : 0; };
            auto err = AsNobody([&] { WriteFileSafely(file, big); });
            InPlaceWriteProbe = nullptr;
            ASSERT_TRUE(err);
            error = *err;
        }
        ::chmod(P("sub").c_str(), 0777);
        // The one safety copy, where it belongs.
        const fs::path copyFolder = c.ReadOnlyFolder ? fs::path(P("state/strandel")) : fs::path(P("sub"));
        std::vector<std::string> copies;
        for (const auto& e : fs::directory_iterator(copyFolder))
            if (e.path().extension() == ".tmp") copies.push_back(e.path().string());
        ASSERT_EQ(copies.size(), 1u);
        EXPECT_EQ(Text(copies[0]), big);
        EXPECT_EQ(Lstat(copies[0]).st_mode & 0777, 0600u);
        if (!c.Kill) {
            EXPECT_EQ(error,
                "Cannot write file \"" + file + "\". " + SysErrorText(ENOSPC) + " Its new content is kept in \""
                    + copies[0] + "\".");
        }
    }
    // A write in place that completes leaves neither copy.
    for (bool readOnlyFolder : { false, true }) {
        fs::remove_all(P("sub"));
        fs::remove_all(P("state"));
        fs::create_directory(P("sub"));
        ::chmod(P("sub").c_str(), 0777);
        Put(P("sub/t.dff"), OldBytes, 0666);
        if (!readOnlyFolder)
            fs::create_hard_link(P("sub/t.dff"), P("sub/t2.dff"));
        else
            ::chmod(P("sub").c_str(), 0555);
        EXPECT_EQ(AsNobody([&] { WriteFileSafely(P("sub/t.dff"), big); }), std::nullopt);
        ::chmod(P("sub").c_str(), 0777);
        EXPECT_EQ(Text(P("sub/t.dff")), big);
        EXPECT_EQ(Listing(P("sub")).size(), readOnlyFolder ? 1u : 2u);
        if (fs::exists(P("state/strandel"))) {
            EXPECT_TRUE(fs::is_empty(P("state/strandel")));
        }
    }
}

// A content made piece by piece: pieces of every size (empty ones, ones bigger than the writer's blocks),
// as a new file, over an old one, and in place over a file with another hard link.
TEST_F(SafeWrite, ContentMadePieceByPiece)
{
    std::string whole;
    std::vector<std::string> pieces;
    for (size_t i = 0; whole.size() < 3 * 1024 * 1024; ++i) {
        const size_t size = i % 7 == 0 ? 0 : i % 11 == 0 ? 700 * 1024 : (i * 7919) % 5000;
        pieces.push_back(std::string(size, char('a' + i % 26)));
        whole += pieces.back();
    }
    auto produce = [&](const std::function<void(std::string_view)>& put) {
        for (const std::string& p : pieces) put(p);
    };
    WriteFileSafely(P("new.txt"), produce);
    EXPECT_EQ(Text(P("new.txt")), whole);
    Put(P("old.txt"), OldBytes);
    WriteFileSafely(P("old.txt"), produce);
    EXPECT_EQ(Text(P("old.txt")), whole);
    Put(P("linked.txt"), OldBytes);
    fs::create_hard_link(P("linked.txt"), P("other.txt"));
    WriteFileSafely(P("linked.txt"), produce);
    EXPECT_EQ(Text(P("other.txt")), whole);
    // Nothing made is an empty file.
    WriteFileSafely(P("empty.txt"), [](const std::function<void(std::string_view)>&) {});
    EXPECT_EQ(fs::file_size(P("empty.txt")), 0u);
    EXPECT_EQ(Listing(dir.Path()).size(), 5u);
}

// A maker that fails half-way: its error comes through, the old file stays, nothing is left beside it.
TEST_F(SafeWrite, MakerThatThrowsLeavesTheOldFile)
{
    Put(P("f.txt"), OldBytes);
    auto produce = [](const std::function<void(std::string_view)>& put) {
        const std::string piece(64 * 1024, 'x');
        for (int i = 0; i < 40; ++i) put(piece);
        throw ERangeError("out of range half-way");
    };
    EXPECT_THROW(WriteFileSafely(P("f.txt"), produce), ERangeError);
    EXPECT_EQ(Text(P("f.txt")), OldBytes);
    EXPECT_EQ(Listing(dir.Path()).size(), 1u);
    // The same for a new file: none is made.
    EXPECT_THROW(WriteFileSafely(P("g.txt"), produce), ERangeError);
    EXPECT_EQ(Listing(dir.Path()).size(), 1u);
}

// A write that fails half-way (a file size limit stands in for a full disk): the error names the file, the
// old file stays, nothing is left beside it, and the maker is stopped soon after instead of making all.
TEST_F(SafeWrite, FailedWriteOfAMadeContentStopsTheMaker)
{
    Put(P("f.txt"), OldBytes);
    int made = 0;
    auto produce = [&made](const std::function<void(std::string_view)>& put) {
        const std::string piece(16 * 1024, 'x');
        for (; made < 10000; ++made) put(piece); // 160 MB if nobody stops it
    };
    rlimit saved {};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    auto handler = std::signal(SIGXFSZ, SIG_IGN); // the write fails with EFBIG instead of ending the process
    rlimit small = saved;
    small.rlim_cur = 100 * 1024;
    ::setrlimit(RLIMIT_FSIZE, &small);
    std::optional<std::string> error;
    try {
        WriteFileSafely(P("f.txt"), produce);
    } catch (const EFCreateError& e) {
        error = e.what();
    }
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, handler);
    ASSERT_TRUE(error);
    EXPECT_NE(error->find("\"" + P("f.txt") + "\""), std::string::npos) << *error;
    EXPECT_EQ(Text(P("f.txt")), OldBytes);
    EXPECT_EQ(Listing(dir.Path()).size(), 1u);
    EXPECT_LT(made, 1000);
}

TEST(FileReadStream, RefusesWhatIsNotARegularFileWithoutWaiting)
{
    TempDir dir;
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0666), 0); // no writer: a blocking open would hang here
    fs::create_directory(dir / "folder");
    for (const std::string& p : { dir / "fifo", dir / "folder", std::string("/dev/null") }) {
        SCOPED_TRACE(p);
        try {
            TFileReadStream s(p);
            ADD_FAILURE() << "opened";
        } catch (const EFOpenError& e) {
            EXPECT_EQ(e.what(), "Cannot open file \"" + p + "\". It is not a regular file.");
        }
    }
}

} // namespace
} // namespace strandel::test
