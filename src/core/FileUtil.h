// File system services: existence tests, path pieces, the stored spelling of a path, the program's
// folder, and writing a whole file safely.
#pragma once

#include <cstddef>
#include <cstdint>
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
// The running executable's full path, and its folder (ending with "/").
std::string ExecutablePath();
std::string ExecutableFolder();
// The user's configuration folder: $XDG_CONFIG_HOME when it names an absolute path, else ~/.config (the
// home folder from $HOME, else from the password database). Ends with "/".
std::string ConfigHome();
// The user's data folder: $XDG_DATA_HOME when it names an absolute path, else ~/.local/share. Ends with "/".
std::string DataHome();
// The user's state folder: $XDG_STATE_HOME when it names an absolute path, else ~/.local/state. Ends with "/".
std::string StateHome();
// Why the effective user may not write the existing file path: "the file is read-only.", "the file belongs
// to NAME, and its permissions do not let you write it.", ...
std::string NoWriteReason(const std::string& path);
// The folder that holds the user's settings (Strandel.ini), an own catalogue and PlayerIBMs.bin, for a
// program whose executable lies in exeFolder: $STRANDEL_HOME when set; else exeFolder when the user may
// write there and the program is not an installed one (whose shipped files lie in ../share/strandel/,
// and whose bin folder is no place for one user's settings even where that user may write it: root, a
// prefix in the home folder); else ConfigHome() + "strandel/", which need not exist yet (see
// ForceDirectories). Ends with "/".
std::string SettingsFolderFor(const std::string& exeFolder);
// SettingsFolderFor(ExecutableFolder()).
std::string ProgramFolder();
// A file shipped with the program (RW_Secs.ini, readme.txt): beside the executable in a build or a
// portable copy, else in the share folder of the installation (../share/strandel/ from the executable's
// folder). Empty when neither exists.
std::string ShippedFileFor(const std::string& exeFolder, const std::string& name);
std::string ShippedFile(const std::string& name);
// The user guide to open: the shipped readme.txt, or where it would lie beside the executable when it is
// missing (opening it then fails quietly, as a missing readme does).
std::string ReadmePath();
// Makes the folder dir and every missing folder above it (new ones with mode 0700, as a user's
// configuration and data folders are). Returns 0, or the error number of the first folder that could not
// be made (ENOTDIR when something else stands in the way).
int ForceDirectories(const std::string& dir);
// Makes the folder that is to hold the file path (ForceDirectories). Throws EFCreateError naming path, with
// the reason the folder could not be made.
void MakeFolderFor(const std::string& path);

// A folder of this process's own for files handed to other programs (mode 0700, made on first use under
// $XDG_RUNTIME_DIR, $TMPDIR or /tmp). Ends with "/". Throws EFCreateError when it cannot be made.
std::string PrivateFolder();

// Writes size bytes as the whole content of path. Links are followed: the file a symbolic link (or chain
// of links) names is written, and created when it is missing. An existing file is replaced by a new one
// holding the data, renamed over it only once the data is written and synced, with the old owner, group
// and mode; a failed write leaves it untouched and no temporary file behind. A file with further hard
// links, in a folder the user may not write, or whose owner or group a new file could not take is
// written in place instead, so it stays the same file: the new content goes into a safety copy first
// (beside the file, or in StateHome()/strandel/ when that folder may not be written), the file's space is
// reserved, and only then is the file overwritten; should that fail half way, the error names the safety
// copy, which is left holding the whole new content. A target that is not a regular file, or that the user
// may not write, is refused. Throws EFCreateError naming path.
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

// For tests: called with the count of bytes written so far while a file is overwritten in place (its
// safety copy is complete by then), so a test can stop the process at that moment, or make the write fail
// there by returning an error number (0 goes on).
extern int (*InPlaceWriteProbe)(uint64_t written);
} // namespace strandel
