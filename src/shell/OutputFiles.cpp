#include "OutputFiles.h"

#include "Errors.h"
#include "FileUtil.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace strandel {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void Refuse(const std::string& path, const std::string& why)
{
    throw EFCreateError("Cannot write \"" + path + "\": " + why);
}

bool MayWrite(const std::string& path, int mode)
{
    return ::faccessat(AT_FDCWD, path.c_str(), mode, AT_EACCESS) == 0;
}

} // namespace

std::string FileTarget(const std::string& path)
{
    std::error_code ec;
    fs::path p = fs::absolute(path, ec);
    if (ec) p = path;
    // The links of the name itself, as far as they lead (a link to a missing file names that file).
    for (int links = 0; links < 40; ++links) {
        const fs::file_status st = fs::symlink_status(p, ec);
        if (ec || !fs::is_symlink(st)) break;
        const fs::path to = fs::read_symlink(p, ec);
        if (ec) break;
        p = to.is_absolute() ? to : p.parent_path() / to;
    }
    // The links of its folders; the part that does not exist is kept as written, "." and ".." resolved.
    fs::path canonical = fs::weakly_canonical(p, ec);
    return (ec ? p.lexically_normal() : canonical).string();
}

void CheckWritable(const std::string& path, bool makeFolders)
{
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) Refuse(path, "it is a folder.");
        if (!S_ISREG(st.st_mode)) Refuse(path, "it is not a regular file.");
        if (!MayWrite(path, W_OK)) Refuse(path, errno == EACCES ? NoWriteReason(path) : SysErrorText(errno));
        return;
    }
    if (errno == ENOTDIR) Refuse(path, "a file stands where a folder of its path should be.");
    if (errno != ENOENT) Refuse(path, SysErrorText(errno));
    // A new file: its folder (or, when folders are made, the nearest one above it that exists) must take it.
    fs::path folder = fs::path(FileTarget(path)).parent_path();
    for (;;) {
        if (::stat(folder.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode)) Refuse(path, "\"" + folder.string() + "\" is not a folder.");
            if (!MayWrite(folder.string(), W_OK | X_OK))
                Refuse(path, "the folder \"" + folder.string() + "\" may not be written.");
            return;
        }
        if (errno == ENOTDIR) Refuse(path, "a file stands where a folder of its path should be.");
        if (errno != ENOENT) Refuse(path, SysErrorText(errno));
        if (!makeFolders) Refuse(path, "the folder \"" + folder.string() + "\" does not exist.");
        if (!folder.has_relative_path()) Refuse(path, "no folder of its path exists.");
        folder = folder.parent_path();
    }
}

bool SameFile(const std::string& a, const std::string& b)
{
    std::error_code ec;
    if (fs::equivalent(a, b, ec)) return true;
    // Both exist and are different files, or one of them exists and the other does not.
    if (fs::exists(a, ec) || fs::exists(b, ec)) return false;
    return FileTarget(a) == FileTarget(b);
}

void WriteFilesAllOrNone(const std::vector<std::pair<std::string, std::string>>& files)
{
    for (const auto& [path, content] : files) CheckWritable(path);
    struct TWritten {
        std::string Path;
        bool Existed = false;
        std::optional<std::string> Old; // what it held, when that could be read
    };
    std::vector<TWritten> written;
    try {
        for (const auto& [path, content] : files) {
            TWritten w { path, FileExists(path), std::nullopt };
            if (w.Existed) {
                std::ifstream in(path, std::ios::binary);
                std::string old((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
                if (in.is_open() && !in.bad()) w.Old = std::move(old);
            }
            WriteFileSafely(path, content);
            written.push_back(std::move(w));
        }
    } catch (...) {
        for (const TWritten& w : written) {
            try {
                std::error_code ec;
                if (!w.Existed)
                    fs::remove(FileTarget(w.Path), ec);
                else if (w.Old)
                    WriteFileSafely(w.Path, *w.Old);
            } catch (const std::exception&) { // the first error is the one reported
            }
        }
        throw;
    }
}

} // namespace strandel
