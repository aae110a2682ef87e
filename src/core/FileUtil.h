// File system services: existence tests, path pieces, the stored spelling of a path, the program's
// folder, and writing a whole file safely.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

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

// A folder of this process's own for files handed to other programs (mode 0700, made on first use under
// $XDG_RUNTIME_DIR, $TMPDIR or /tmp). Ends with "/". Throws EFCreateError when it cannot be made.
std::string PrivateFolder();

// Writes size bytes as the whole content of path. Links are followed: the file a symbolic link (or chain
// of links) names is written, and created when it is missing. An existing file is replaced by a new one
// holding the data, renamed over it only once the data is written and synced, with the old owner, group
// and mode; a failed write leaves it untouched and no temporary file behind. A file with further hard
// links, in a folder the user may not write, or whose owner or group a new file could not take is
// written in place instead, so it stays the same file. A target that is not a regular file, or that the
// user may not write, is refused. Throws EFCreateError naming path.
void WriteFileSafely(const std::string& path, const void* data, size_t size);
inline void WriteFileSafely(const std::string& path, const std::string& text)
{
    WriteFileSafely(path, text.data(), text.size());
}
// Content made piece by piece: the producer hands every piece to the function it is given, in order.
using TFileProducer = std::function<void(const std::function<void(std::string_view)>&)>;
// The same for content that is never held whole: each piece is written as it comes (a big text needs no
// buffer of its size), then synced and renamed over the old file as above. A producer that throws leaves
// no temporary file and, unless the file is one written in place, the old file as it was; its error is
// passed on. After a failed write the producer is stopped.
void WriteFileSafely(const std::string& path, const TFileProducer& produce);
} // namespace strandel
