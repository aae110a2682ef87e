// Checks a command makes before it writes the first of its files, so that it writes all of them or none:
// whether each file can be written, and whether two of them are one file under two names.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace strandel {

// The name of the file that path leads to once its symbolic links (a chain of them, also in its folders)
// are followed, absolute and without "." and ".." steps; the file need not exist.
std::string FileTarget(const std::string& path);

// Throws EFCreateError naming path ("Cannot write \"path\": ...") when writing it (WriteFileSafely) would
// be refused or could not start: an existing file, links followed, that is no regular file (a folder, a
// FIFO, a device) or that the user may not write; a missing file whose folder is missing or no folder,
// or one the user may not write. With makeFolders a missing folder is no fault as long as the nearest
// folder above it that exists may be written (the folders are made before the file).
void CheckWritable(const std::string& path, bool makeFolders = false);

// True when a and b are one file: an existing one under both names (another spelling, a symbolic link, a
// hard link), or, when it does not exist yet, the same name once the links are followed.
bool SameFile(const std::string& a, const std::string& b);

// Writes each content as the whole of its file (WriteFileSafely), all of them or none: every file is
// checked first (CheckWritable). Should a write fail all the same (a full disk), the files written before
// it get back what they held, or go when they were new, and its error is passed on.
void WriteFilesAllOrNone(const std::vector<std::pair<std::string, std::string>>& files);

} // namespace strandel
