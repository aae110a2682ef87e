#include "FileUtil.h"

#include "Errors.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace strandel {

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

std::string ProgramFolder()
{
    if (const char* home = std::getenv("STRANDEL_HOME"); home && *home) {
        std::string h = home;
        if (h.back() != '/') h += '/';
        return h;
    }
    char buf[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return "./";
    return ExtractFilePath(std::string(buf, size_t(n)));
}

void WriteFileAtomic(const std::string& path, const void* data, size_t size)
{
    // Write through links to the file they name, so a linked target keeps being a link.
    std::string target = path;
    char real[PATH_MAX];
    if (::realpath(path.c_str(), real)) target = real;
    std::string dir = ExtractFilePath(target);
    std::string tmp = (dir.empty() ? std::string("./") : dir) + "." + ExtractFileName(target) + ".XXXXXX";
    auto fail = [&](int err) {
        throw EFCreateError("Cannot create file \"" + path + "\". " + SysErrorText(err));
    };
    int fd = ::mkstemp(tmp.data());
    if (fd < 0) fail(errno);
    struct stat st;
    mode_t mode = 0666;
    if (::stat(target.c_str(), &st) == 0) mode = st.st_mode & 07777;
    else {
        mode_t mask = ::umask(0);
        ::umask(mask);
        mode &= ~mask;
    }
    const auto* p = static_cast<const char*>(data);
    size_t left = size;
    int err = 0;
    while (left > 0) {
        ssize_t w = ::write(fd, p, left);
        if (w < 0) {
            if (errno == EINTR) continue;
            err = errno;
            break;
        }
        p += w;
        left -= size_t(w);
    }
    if (!err && ::fchmod(fd, mode) != 0) err = errno;
    if (!err && ::fsync(fd) != 0 && errno != EINVAL) err = errno;
    if (::close(fd) != 0 && !err) err = errno;
    if (!err && ::rename(tmp.c_str(), target.c_str()) != 0) err = errno;
    if (err) {
        ::unlink(tmp.c_str());
        throw EFCreateError("Cannot write file \"" + path + "\". " + SysErrorText(err));
    }
}

} // namespace strandel
