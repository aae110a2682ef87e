// File system services: existence tests, path pieces, the stored spelling of a path, the program's
// folder, and writing a whole file safely.
#pragma once

#include <cstddef>
#include <string>

namespace strandel {

// True for an existing regular file (or a link to one); false for folders.
bool FileExists(const std::string& path);
bool DirectoryExists(const std::string& path);
// The part after the last "/".
std::string ExtractFileName(const std::string& path);
// The part up to and including the last "/" (empty when there is none).
std::string ExtractFilePath(const std::string& path);
// The name under which the folder of path stores its last component: the exact name when it exists, else
// the first entry that matches it without regard to letter case; empty when nothing matches.
std::string DiskFileName(const std::string& path);
// path made absolute, with every component spelled as the file system stores it (see DiskFileName).
// Components that do not exist are kept as given.
std::string DiskPathName(const std::string& path);
// The folder that holds the program's settings and catalogue: $STRANDEL_HOME when set, else the
// folder of the running executable. Ends with "/".
std::string ProgramFolder();

// Writes size bytes to path: into a new file in the same folder, renamed over path only when the whole
// write succeeded, so a failed write leaves an existing file untouched. Keeps the permission bits of an
// existing target. Throws EFCreateError.
void WriteFileAtomic(const std::string& path, const void* data, size_t size);
inline void WriteFileAtomic(const std::string& path, const std::string& text)
{
    WriteFileAtomic(path, text.data(), text.size());
}

} // namespace strandel
