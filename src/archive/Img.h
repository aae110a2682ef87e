// IMG archives, where GTA III, Vice City and San Andreas keep their models and dictionaries.
//
// Everything is counted in sectors of 2,048 bytes. An entry is 32 bytes: the offset of its data, its size,
// and a name of at most 24 bytes (zero-padded; a name of 24 bytes has no terminator).
// - Version 1 (GTA III, Vice City): NAME.dir is the entries alone; NAME.img the data, no header. An entry's
//   size is a u32.
// - Version 2 (San Andreas): one file, "VER2", the entry count, the entries, then the data, sector-aligned
//   from the start of the file. The size is two u16: a streaming size and a size in the archive; the second
//   counts when it is not 0.
// - Version 3 ("R*N." magic, the later games), "VERF" (a third-party extended archive) and anything else
//   without a .dir beside it are recognised and refused with what they are.
//
// Writing never leaves an archive the games cannot read, and never a half-written entry: new data goes to
// sectors no entry uses (a gap, else the end of the data), is synced, and only then does the directory
// point at it; a directory entry is rewritten in one 32-byte write (version 2) or the whole .dir is replaced
// through a temporary file (version 1). An entry replaced by data that fits its own sectors ends up in them
// (written first elsewhere, then copied back the same way), so the archive does not grow. A rebuild writes
// a compacted copy to temporary files renamed over the archive; for version 1 the .dir follows the .img,
// and an archive found between the two renames is finished when it is next opened. Nothing is written to an
// archive that could not be read whole (entries past the end of the file, a table past it).
#pragma once

#include "Errors.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace strandel {

constexpr uint32_t ImgSector = 2048;

class EArchiveError : public EStrandelError {
public:
    using EStrandelError::EStrandelError;
};

enum class TImgVersion { V1, V2 };

struct TImgEntry {
    std::string Name; // the stored bytes up to the first zero (at most 24)
    uint32_t Offset = 0; // sectors from the start of the .img
    uint32_t Sectors = 0; // the size that counts
    // Version 2's two sizes as stored (version 1: Streaming holds the low half of the size).
    uint16_t Streaming = 0, Stored = 0;
    uint64_t ByteOffset() const { return uint64_t(Offset) * ImgSector; }
    uint64_t ByteSize() const { return uint64_t(Sectors) * ImgSector; }
};

struct TImgArchive {
    TImgVersion Version = TImgVersion::V2;
    std::string ImgPath, DirPath; // DirPath: version 1 only
    uint64_t ImgSize = 0; // bytes of the .img
    std::vector<TImgEntry> Entries;
    // What is odd about it, a line each: entries past the end, overlapping ones, names met twice or holding
    // control bytes.
    std::vector<std::string> Warnings;
    // Read whole: no entry or table past the end of the file. Only such an archive is written to.
    bool Whole = true;
};

// Reads the directory of the archive that path names: a .img (either version) or the .dir of version 1.
// Throws EArchiveError with what the file is when it is no archive these games wrote, or cannot be read.
TImgArchive OpenImg(const std::string& path);
// Makes an empty archive: version 2 ("VER2" and a count of 0) at path, or version 1 (an empty .img and
// .dir, path naming either). Throws EArchiveError when a file of those names exists.
TImgArchive CreateImg(const std::string& path, TImgVersion version);
// Whether a file name is an archive's (.img or .dir, any letter case).
bool IsArchiveName(const std::string& path);

// What an entry holds, by the extension of its name in lower case ("dff"); empty without one.
std::string EntryType(std::string_view name);
// The entry of that name, compared without regard to letter case; none when there is none.
std::optional<size_t> FindEntry(const TImgArchive& archive, std::string_view name);
// The bytes of an entry: its sectors (cut at the end of the file), read without reading the rest.
std::vector<uint8_t> ReadEntry(const TImgArchive& archive, const TImgEntry& entry);
// The file an entry holds: ReadEntry cut to ContainedLength.
std::vector<uint8_t> ReadEntryFile(const TImgArchive& archive, const TImgEntry& entry);
// The length of the file an entry holds: its RenderWare sections (the top-level headers that fit) and
// whatever follows them up to the last byte that is not 0; without sections, the bytes up to the last that
// is not 0. The archive keeps no length of its own: what follows is its padding.
size_t ContainedLength(std::span<const uint8_t> bytes);

// The writes. A name must be 1 to 23 bytes of printable ASCII without "/" and "\" (the games read a zero
// after it); each throws EArchiveError with the reason and leaves the archive as it was, or throws
// EFCreateError when the file system fails (each entry then is old or new). The archive's fields follow.
void ReplaceEntry(TImgArchive& archive, std::string_view name, std::span<const uint8_t> data);
void AddEntry(TImgArchive& archive, std::string_view name, std::span<const uint8_t> data);
void DeleteEntry(TImgArchive& archive, std::string_view name);
void RenameEntry(TImgArchive& archive, std::string_view from, std::string_view to);
// A compacted copy: entries in directory order, no gaps, renamed over the archive.
void RebuildImg(TImgArchive& archive);
// Why a name cannot be stored; empty when it can.
std::string BadEntryName(std::string_view name);

// Told of each step a write has made durable ("data", "directory", "count", "img renamed" ...): the tests
// throw from it to stop a write between two steps, as a crash would.
extern std::function<void(std::string_view step)> ImgStepHook;

// A file read or written inside an archive: "ARCHIVE:ENTRY", where ARCHIVE ends in .img or .dir (any
// case) and names a file. None for a plain path.
struct TArchivePath {
    std::string Archive, Entry;
};
std::optional<TArchivePath> SplitArchivePath(const std::string& path);

} // namespace strandel
