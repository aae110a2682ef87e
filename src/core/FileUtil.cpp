#include "FileUtil.h"

#include "FileBytes.h"

#include "Errors.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <pwd.h>
#include <strings.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace strandel {

int (*InPlaceWriteProbe)(uint64_t written) = nullptr;

bool FileExists(const std::string& path)
{
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(const std::string& path)
{
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string ExtractFileName(const std::string& path)
{
    size_t p = path.find_last_of('/');
    return p == std::string::npos ? path : path.substr(p + 1);
}

std::string ExtractFilePath(const std::string& path)
{
    size_t p = path.find_last_of('/');
    return p == std::string::npos ? std::string() : path.substr(0, p + 1);
}

std::string DiskFileName(const std::string& path)
{
    struct stat st;
    std::string name = ExtractFileName(path);
    if (name.empty()) return {};
    if (::lstat(path.c_str(), &st) == 0) return name;
    std::string dir = ExtractFilePath(path);
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return {};
    std::string found;
    while (dirent* e = ::readdir(d)) {
        if (::strcasecmp(e->d_name, name.c_str()) == 0) {
            found = e->d_name;
            break;
        }
    }
    ::closedir(d);
    return found;
}

std::string DiskPathName(const std::string& path)
{
    if (path.empty()) return path;
    std::string abs = std::filesystem::path(path).lexically_normal().string();
    if (abs[0] != '/') {
        std::error_code ec;
        abs = (std::filesystem::current_path(ec) / abs).lexically_normal().string();
    }
    std::string result = "/";
    size_t pos = 1;
    while (pos <= abs.size()) {
        size_t next = abs.find('/', pos);
        if (next == std::string::npos) next = abs.size();
        std::string comp = abs.substr(pos, next - pos);
        pos = next + 1;
        if (comp.empty()) continue;
        if (result.back() != '/') result += '/';
        std::string stored = DiskFileName(result + comp);
        result += stored.empty() ? comp : stored;
    }
    return result;
}

std::string ExecutablePath()
{
    char buf[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n <= 0 ? std::string() : std::string(buf, size_t(n));
}

std::string ExecutableFolder()
{
    std::string exe = ExecutablePath();
    return exe.empty() ? "./" : ExtractFilePath(exe);
}

namespace {
std::string WithSlash(std::string dir)
{
    if (dir.empty() || dir.back() != '/') dir += '/';
    return dir;
}

// An XDG base folder: the variable when it holds an absolute path (relative ones are to be ignored),
// else the fallback below the home folder.
std::string XdgFolder(const char* var, const char* fallback)
{
    if (const char* v = std::getenv(var); v && v[0] == '/') return WithSlash(v);
    std::string home;
    if (const char* h = std::getenv("HOME"); h && *h)
        home = h;
    else if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir)
        home = pw->pw_dir;
    else
        home = "/";
    return WithSlash(home) + fallback;
}

// The share folder of an installation, as seen from its bin folder.
#ifndef STRANDEL_DATA_FROM_BIN
#define STRANDEL_DATA_FROM_BIN "../share/strandel/"
#endif
std::string InstalledDataFolder(const std::string& exeFolder)
{
    return std::filesystem::path(exeFolder + STRANDEL_DATA_FROM_BIN).lexically_normal().string();
}
} // namespace

std::string ConfigHome()
{
    return XdgFolder("XDG_CONFIG_HOME", ".config/");
}

std::string DataHome()
{
    return XdgFolder("XDG_DATA_HOME", ".local/share/");
}

std::string StateHome()
{
    return XdgFolder("XDG_STATE_HOME", ".local/state/");
}

std::string SettingsFolderFor(const std::string& exeFolder)
{
    if (const char* home = std::getenv("STRANDEL_HOME"); home && *home) return WithSlash(home);
    const bool installed
        = !FileExists(exeFolder + "RW_Secs.ini") && FileExists(InstalledDataFolder(exeFolder) + "RW_Secs.ini");
    if (!installed && ::faccessat(AT_FDCWD, exeFolder.c_str(), W_OK | X_OK, AT_EACCESS) == 0) return exeFolder;
    return ConfigHome() + "strandel/";
}

std::string ProgramFolder()
{
    return SettingsFolderFor(ExecutableFolder());
}

std::string ShippedFileFor(const std::string& exeFolder, const std::string& name)
{
    for (const std::string& dir : { exeFolder, InstalledDataFolder(exeFolder) })
        if (FileExists(dir + name)) return dir + name;
    return {};
}

std::string ShippedFile(const std::string& name)
{
    return ShippedFileFor(ExecutableFolder(), name);
}

std::string ReadmePath()
{
    std::string path = ShippedFile("readme.txt");
    return path.empty() ? ExecutableFolder() + "readme.txt" : path;
}

int ForceDirectories(const std::string& dir)
{
    if (dir.empty() || DirectoryExists(dir)) return 0;
    std::string d = dir;
    while (d.size() > 1 && d.back() == '/') d.pop_back();
    if (size_t p = d.find_last_of('/'); p != std::string::npos && p > 0)
        if (int err = ForceDirectories(d.substr(0, p))) return err;
    if (::mkdir(d.c_str(), 0700) == 0) return 0;
    if (errno == EEXIST) return DirectoryExists(d) ? 0 : ENOTDIR;
    return errno;
}

void MakeFolderFor(const std::string& path)
{
    if (int err = ForceDirectories(ExtractFilePath(path)))
        throw EFCreateError("Cannot create file \"" + path + "\". " + SysErrorText(err));
}

std::string PrivateFolder()
{
    static std::string folder;
    if (!folder.empty() && DirectoryExists(folder)) return folder;
    std::string base;
    for (const char* var : { "XDG_RUNTIME_DIR", "TMPDIR" }) {
        const char* v = std::getenv(var);
        if (v && *v && DirectoryExists(v)) {
            base = v;
            break;
        }
    }
    if (base.empty()) base = "/tmp";
    if (base.back() != '/') base += '/';
    std::string pattern = base + "strandel-XXXXXX";
    // mkdtemp makes the folder with mode 0700 under a name nobody else can have taken.
    if (!::mkdtemp(pattern.data()))
        throw EFCreateError("Cannot create a private folder in " + base + ": " + std::strerror(errno));
    folder = pattern + "/";
    return folder;
}

namespace {

[[noreturn]] void Refuse(const std::string& path, const char* why)
{
    throw EFCreateError("Cannot write \"" + path + "\": " + why);
}

[[noreturn]] void Fail(const char* action, const std::string& path, int err)
{
    throw EFCreateError(std::string("Cannot ") + action + " file \"" + path + "\". " + SysErrorText(err));
}

std::string Folder(const std::string& name)
{
    std::string dir = ExtractFilePath(name);
    return dir.empty() ? "." : dir;
}

// Follows symbolic links from path to the name of the file they lead to, which need not exist. st
// receives that file's status when it does.
std::string FollowLinks(const std::string& path, struct stat& st, bool& exists)
{
    std::string name = path;
    for (int links = 0;; ++links) {
        if (::lstat(name.c_str(), &st) != 0) {
            if (errno != ENOENT) Fail("write", path, errno);
            exists = false;
            return name;
        }
        if (!S_ISLNK(st.st_mode)) {
            exists = true;
            return name;
        }
        if (links == 40) Fail("write", path, ELOOP); // as many links as the kernel follows in a path
        char buf[PATH_MAX];
        ssize_t n = ::readlink(name.c_str(), buf, sizeof buf);
        if (n < 0) Fail("write", path, errno);
        if (size_t(n) == sizeof buf) Fail("write", path, ENAMETOOLONG);
        std::string to(buf, size_t(n));
        name = to.starts_with('/') ? to : ExtractFilePath(name) + to; // relative to the link's folder
    }
}

// Writes all of data at the position of fd; returns 0 or the error number.
int WriteAll(int fd, const void* data, size_t size)
{
    const auto* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t w = ::write(fd, p, size);
        if (w < 0 && errno == EINTR) continue;
        if (w < 0) return errno;
        p += w;
        size -= size_t(w);
    }
    return 0;
}

// Writes the file's content to fd; returns 0 or the error number. May throw what a producer of pieces throws.
using TBodyWriter = std::function<int(int fd)>;

// fsync, tolerating file systems that cannot sync.
int Sync(int fd)
{
    return ::fsync(fd) != 0 && errno != EINVAL ? errno : 0;
}

// A name for a temporary file beside target: ".NAME.PID-N.tmp", N counting up. Callers create it
// exclusively and try the next one when it is taken.
std::string TempName(const std::string& target)
{
    static std::atomic<unsigned> counter { 0 };
    return ExtractFilePath(target) + "." + ExtractFileName(target).substr(0, 200) + "." + std::to_string(::getpid())
        + "-" + std::to_string(counter++) + ".tmp";
}

// Opens a new file in the folder of target: without a name (O_TMPFILE), so nothing is left behind
// when the program stops before it is complete; where the file system cannot do that, under a temporary
// name returned in tmp. The mode is 0666 less the umask.
int OpenNewFile(const std::string& target, std::string& tmp)
{
    int fd = ::open(Folder(target).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
    for (int tries = 0; tries < 100; ++tries) {
        tmp = TempName(target);
        fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) break;
    }
    if (fd < 0) tmp.clear();
    return fd;
}

// Gives the unnamed file fd a temporary name beside target, returned in tmp; returns 0 or the error
// number. The name through /proc needs no privilege; AT_EMPTY_PATH serves where /proc is missing.
int NameNewFile(int fd, const std::string& target, std::string& tmp)
{
    std::string self = "/proc/self/fd/" + std::to_string(fd);
    for (int tries = 0; tries < 100; ++tries) {
        tmp = TempName(target);
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, tmp.c_str(), AT_SYMLINK_FOLLOW) == 0
            || (errno == ENOENT && ::linkat(fd, "", AT_FDCWD, tmp.c_str(), AT_EMPTY_PATH) == 0))
            return 0;
        if (errno != EEXIST) break;
    }
    int err = errno;
    tmp.clear();
    return err;
}

// Writes data into a new file and renames that over target. The new file takes the owner, group and
// mode of old, the status of the existing target (null: there is none). Returns false, having changed
// nothing, when the new file may not take that owner or group.
bool Replace(const std::string& path, const std::string& target, const struct stat* old, const TBodyWriter& body)
{
    const char* action = old ? "write" : "create";
    std::string tmp;
    int fd = OpenNewFile(target, tmp);
    if (fd < 0) Fail(action, path, errno);
    struct stat now;
    int err = ::fstat(fd, &now) != 0 ? errno : 0;
    if (!err && old && (now.st_uid != old->st_uid || now.st_gid != old->st_gid)
        && ::fchown(fd, old->st_uid, old->st_gid) != 0)
        err = errno;
    if (err == EPERM) {
        ::close(fd);
        if (!tmp.empty()) ::unlink(tmp.c_str());
        return false;
    }
    if (!err) {
        try {
            err = body(fd);
        } catch (...) {
            ::close(fd);
            if (!tmp.empty()) ::unlink(tmp.c_str());
            throw;
        }
    }
    // The mode after chown and write, which both clear the set-user-ID and set-group-ID bits.
    if (!err && old && ::fchmod(fd, old->st_mode & 07777) != 0) err = errno;
    if (!err) err = Sync(fd);
    if (!err && tmp.empty()) err = NameNewFile(fd, target, tmp);
    if (::close(fd) != 0 && !err) err = errno;
    if (!err && ::rename(tmp.c_str(), target.c_str()) != 0) err = errno;
    if (err && !tmp.empty()) ::unlink(tmp.c_str());
    if (err) Fail(action, path, err);
    if (int dir = ::open(Folder(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir); // makes the rename itself durable
        ::close(dir);
    }
    return true;
}

// A file that holds a complete copy of the new content while an existing file is written in place, so
// that there is never a moment without a whole copy of either the old or the new bytes on disk: beside
// the target when its folder may be written, else in the user's state folder (else in a private
// temporary folder). Removed once the target is
// written and synced; left behind (and named in the error) when writing the target fails half way.
struct TSafetyCopy {
    std::string Name;
    int Fd = -1;
    ~TSafetyCopy()
    {
        if (Fd >= 0) ::close(Fd);
    }
};

// Makes the safety copy's file (mode 0600: it holds the user's data) in the first folder that takes it.
void MakeSafetyCopy(const std::string& path, const std::string& target, TSafetyCopy& copy)
{
    std::vector<std::string> folders;
    if (::faccessat(AT_FDCWD, Folder(target).c_str(), W_OK | X_OK, AT_EACCESS) == 0)
        folders.push_back(ExtractFilePath(target).empty() ? "./" : ExtractFilePath(target));
    folders.push_back(StateHome() + "strandel/");
    folders.push_back(""); // the process's private temporary folder, where the state folder cannot be made
    int err = 0;
    for (std::string folder : folders) {
        if (folder.empty()) {
            try {
                folder = PrivateFolder();
            } catch (const EFCreateError&) {
                break;
            }
        }
        if ((err = ForceDirectories(folder)) != 0) continue;
        for (int tries = 0; tries < 100; ++tries) {
            copy.Name = TempName(folder + ExtractFileName(target));
            copy.Fd = ::open(copy.Name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (copy.Fd >= 0) return;
            if ((err = errno) != EEXIST) break;
        }
    }
    copy.Name.clear();
    Fail("write", path, err);
}

// Copies the first size bytes of the file from into the file to, from their start; returns 0 or the error
// number.
int CopyContent(int from, int to, uint64_t size)
{
    std::vector<char> buf(std::min<uint64_t>(size, 1u << 20));
    for (uint64_t at = 0; at < size;) {
        const ssize_t n = ::pread(from, buf.data(), size_t(std::min<uint64_t>(buf.size(), size - at)), off_t(at));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return EIO; // the copy is shorter than it was a moment ago
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::pwrite(to, buf.data() + done, size_t(n - done), off_t(at + uint64_t(done)));
            if (w < 0 && errno == EINTR) continue;
            if (w < 0) return errno;
            done += w;
        }
        at += uint64_t(n);
        if (InPlaceWriteProbe)
            if (int err = InPlaceWriteProbe(at)) return err;
    }
    return 0;
}

// Writes data over the content of the existing file target, which stays the same file (other hard links
// see the new content, owner and mode stay). The new content is made into a safety copy first; the
// target's space is reserved before its first byte changes, so a full disk fails with the file untouched.
void WriteInPlace(const std::string& path, const std::string& target, const TBodyWriter& body)
{
    TSafetyCopy copy;
    MakeSafetyCopy(path, target, copy);
    auto dropCopy = [&] {
        ::close(copy.Fd);
        copy.Fd = -1;
        ::unlink(copy.Name.c_str());
    };
    int err = 0;
    try {
        err = body(copy.Fd);
    } catch (...) {
        dropCopy();
        throw;
    }
    struct stat made;
    if (!err) err = ::fstat(copy.Fd, &made) != 0 ? errno : Sync(copy.Fd);
    if (err) {
        dropCopy();
        Fail("write", path, err);
    }
    const uint64_t size = uint64_t(made.st_size);

    // O_NONBLOCK: should target have been swapped for a FIFO since it was looked at, the open does not wait.
    int fd = ::open(target.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat st;
    err = fd < 0 ? errno : ::fstat(fd, &st) != 0 ? errno : 0;
    if (!err && !S_ISREG(st.st_mode)) {
        ::close(fd);
        dropCopy();
        Refuse(path, "it is not a regular file.");
    }
    // A document mapping this file would read the new bytes from here on: its mappings get copies first.
    if (!err) {
        try {
            DetachMappings(st.st_dev, st.st_ino);
        } catch (...) {
            ::close(fd);
            dropCopy();
            throw;
        }
    }
    // The blocks the new content needs beyond what the file has; file systems that cannot reserve are
    // written without (the safety copy still holds the new content should the disk fill up).
    if (!err && size > 0 && ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, off_t(size)) != 0 && errno != EOPNOTSUPP
        && errno != ENOSYS && errno != EINTR)
        err = errno;
    if (err) {
        if (fd >= 0) {
            ::ftruncate(fd, st.st_size); // gives back what a partial reservation took beyond the end
            ::close(fd);
        }
        dropCopy();
        Fail("write", path, err);
    }
    // From here on the target changes: on failure the safety copy stays and is named.
    err = CopyContent(copy.Fd, fd, size);
    if (!err && ::ftruncate(fd, off_t(size)) != 0) err = errno;
    if (!err) err = Sync(fd);
    if (::close(fd) != 0 && !err) err = errno;
    if (err)
        throw EFCreateError("Cannot write file \"" + path + "\". " + SysErrorText(err)
            + " Its new content is kept in \"" + copy.Name + "\".");
    dropCopy();
}

} // namespace

// Read-only for everybody, another user's file, or a mode and group that keep this user out.
std::string NoWriteReason(const std::string& path)
{
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return SysErrorText(errno);
    if ((st.st_mode & 0222) == 0) return "the file is read-only.";
    if (st.st_uid != ::geteuid()) {
        const passwd* pw = ::getpwuid(st.st_uid);
        const std::string owner = pw && pw->pw_name ? pw->pw_name : "user " + std::to_string(st.st_uid);
        return "the file belongs to " + owner + ", and its permissions do not let you write it.";
    }
    if ((st.st_mode & S_IWUSR) == 0) return "the file is read-only for you, its owner.";
    return "its permissions do not let you write it.";
}

namespace {
void WriteSafely(const std::string& path, const TBodyWriter& body)
{
    struct stat st;
    bool exists = false;
    std::string target = FollowLinks(path, st, exists);
    if (!exists) {
        Replace(path, target, nullptr, body);
        return;
    }
    if (!S_ISREG(st.st_mode)) Refuse(path, "it is not a regular file.");
    // Write access as the permission bits and ACLs grant it to the effective user (root may write
    // anything), not as the folder's write permission would allow replacing the file.
    if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
        if (errno != EACCES) Fail("write", path, errno);
        Refuse(path, NoWriteReason(target).c_str());
    }
    // A replacement would split the file from its other hard links; it needs a folder the user may write.
    bool inPlace = st.st_nlink > 1 || ::faccessat(AT_FDCWD, Folder(target).c_str(), W_OK | X_OK, AT_EACCESS) != 0;
    if (inPlace || !Replace(path, target, &st, body)) WriteInPlace(path, target, body);
}
} // namespace

void WriteFileSafely(const std::string& path, const void* data, size_t size)
{
    WriteSafely(path, [&](int fd) { return WriteAll(fd, data, size); });
}

namespace {

// Writes the pieces of a made content to a file on a thread of its own, so that making the content and
// copying it into the file system run side by side. The pieces are gathered into a few blocks that are
// used over and over (fresh memory for a big content costs more than copying it). Without a second thread
// the pieces are written as they come.
class TPieceWriter {
public:
    explicit TPieceWriter(int fd)
        : fd_(fd)
    {
        try {
            thread_ = std::thread([this] { Run(); });
        } catch (const std::system_error&) {
        }
    }
    ~TPieceWriter() { Finish(); }
    TPieceWriter(const TPieceWriter&) = delete;
    TPieceWriter& operator=(const TPieceWriter&) = delete;

    // Returns 0, or the error number of a failed write (nothing more is written then).
    int Put(std::string_view piece)
    {
        if (!thread_.joinable()) return Write(piece.data(), piece.size());
        while (!piece.empty()) {
            std::string& block = blocks_[fill_];
            if (block.capacity() < BlockSize) block.reserve(BlockSize);
            const size_t n = std::min(piece.size(), BlockSize - block.size());
            block.append(piece.data(), n);
            piece.remove_prefix(n);
            if (block.size() == BlockSize)
                if (int err = Queue(true)) return err;
        }
        return 0;
    }
    // Writes what is left and waits for the writes; returns 0 or the first error number.
    int Finish()
    {
        if (!thread_.joinable()) return err_;
        if (!blocks_[fill_].empty()) Queue(false);
        {
            std::lock_guard lock(m_);
            done_ = true;
        }
        cv_.notify_all();
        thread_.join();
        return err_;
    }

private:
    static constexpr size_t BlockSize = 256 * 1024;
    static constexpr size_t Blocks = 4;
    // Hands the block being filled to the writer and, when wait, waits until the next block is free.
    int Queue(bool wait)
    {
        std::unique_lock lock(m_);
        ++queued_;
        fill_ = (fill_ + 1) % Blocks;
        cv_.notify_all();
        if (wait) cv_.wait(lock, [this] { return queued_ < Blocks; });
        return err_;
    }
    void Run()
    {
        for (;;) {
            std::unique_lock lock(m_);
            cv_.wait(lock, [this] { return queued_ > 0 || done_; });
            if (queued_ == 0) return;
            std::string& block = blocks_[next_];
            const bool failed = err_ != 0;
            lock.unlock();
            // After a failure the blocks still queued are dropped, so that the maker is never kept waiting.
            int err = failed ? 0 : Write(block.data(), block.size());
            lock.lock();
            if (err) err_ = err;
            block.clear();
            next_ = (next_ + 1) % Blocks;
            --queued_;
            cv_.notify_all();
        }
    }
    int Write(const char* data, size_t size)
    {
        if (int err = WriteAll(fd_, data, size)) return err;
        written_ += size;
        // What is written so far goes to the disk while the rest is made, so that the sync at the end has
        // little left to wait for.
        if (written_ - handedOn_ >= (1u << 20)) {
            ::sync_file_range(fd_, off64_t(handedOn_), off64_t(written_ - handedOn_), SYNC_FILE_RANGE_WRITE);
            handedOn_ = written_;
        }
        return 0;
    }

    const int fd_;
    std::array<std::string, Blocks> blocks_;
    size_t fill_ = 0; // the block the maker fills (the maker's alone)
    size_t next_ = 0; // the next block to write (the writer's alone)
    size_t queued_ = 0; // blocks handed to the writer, from next_ on
    bool done_ = false;
    int err_ = 0;
    uint64_t written_ = 0, handedOn_ = 0; // the writer's alone
    std::mutex m_;
    std::condition_variable cv_;
    std::thread thread_;
};

} // namespace

void WriteFileSafely(const std::string& path, const TFileProducer& produce)
{
    struct Stop { };
    WriteSafely(path, [&](int fd) {
        TPieceWriter writer(fd);
        int err = 0;
        try {
            produce([&](std::string_view piece) {
                err = writer.Put(piece);
                if (err) throw Stop {}; // the maker need not go on
            });
        } catch (const Stop&) {
        }
        // A maker that throws leaves through the writer's destructor, which waits for the writes.
        int last = writer.Finish();
        return err ? err : last;
    });
}

} // namespace strandel
