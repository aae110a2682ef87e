// The bytes of a file that a document was read from, kept for as long as sections point into them.
//
// A big file is mapped (read-only, private) and never copied: a section's body is a view into the
// mapping until the section is changed, when it gets bytes of its own (TMemoryStream::Writable). A small
// file is read whole into one block instead (one read is cheaper than setting up a mapping, and one
// block is cheaper than a buffer per section). Bytes that come from elsewhere (an archive's entry) are
// taken as they are.
//
// A mapped file can change under the program. Another program may rewrite it in place (the mapping then
// shows the new bytes) or cut it short (a read past its new end raises SIGBUS). A handler installed with
// the first mapping turns such a read into zeros, by putting zero pages over the rest of the mapping,
// and marks the bytes damaged; ChangedOnDisk compares the file's size and modification time with the
// ones it had when it was read, so a save can ask before anything is written. Before this program
// overwrites a mapped file in place itself (WriteFileSafely for a file with other hard links),
// DetachMappings gives every mapping of that file a private copy of its bytes, so the sections still
// read what they read before.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

namespace strandel {

class TFileBytes {
public:
    // Files at least this big are mapped; smaller ones are read into one block.
    static constexpr uint64_t MapFrom = 1u << 20;

    // The whole open regular file fd (of size bytes, as fstat gave st): mapped when it is big enough and
    // its file system can map it, else read into one block; none when it can be neither (too big for
    // memory, or the read fails), so the caller reads it piece by piece. path names it in messages.
    static std::shared_ptr<TFileBytes> OfFile(int fd, const struct stat& st, const std::string& path);
    // Bytes read or made elsewhere.
    static std::shared_ptr<TFileBytes> Own(std::vector<uint8_t> bytes);

    TFileBytes(const TFileBytes&) = delete;
    TFileBytes& operator=(const TFileBytes&) = delete;
    ~TFileBytes();

    const uint8_t* Data() const { return data_; }
    uint64_t Size() const { return size_; }
    bool Mapped() const { return mapped_; }
    const std::string& Path() const { return path_; }

    // Why the file on disk is no longer the one that was read (another size, another modification time,
    // another file under its name), as a sentence; empty when it is the same, or when the bytes came from
    // no file.
    std::string ChangedOnDisk() const;
    // A read fell past the end of the mapped file, which had been cut short: the bytes from LostFrom() on
    // read as zeros.
    bool Damaged() const;
    uint64_t LostFrom() const;
    // Whether these are the bytes of the file dev/ino as it was read (a detached mapping no longer is).
    bool IsFile(dev_t dev, ino_t ino) const { return fromFile_ && !detached_ && dev_ == dev && ino_ == ino; }

private:
    TFileBytes() = default;
    void Detach();
    friend void DetachMappings(dev_t dev, ino_t ino);

    uint8_t* data_ = nullptr; // the mapping, a block of malloc's, or own_'s bytes
    std::vector<uint8_t> own_;
    uint64_t size_ = 0;
    size_t mapLength_ = 0; // the mapping's length in whole pages (mapped only)
    size_t blockCapacity_ = 0; // a small file's block: how much it holds (it may come bigger, used before)
    bool mapped_ = false;
    bool fromFile_ = false;
    bool detached_ = false;
    uint64_t detachedLost_ = UINT64_MAX;
    int slot_ = -1; // the mapping's place in the table the SIGBUS handler reads
    std::string path_;
    dev_t dev_ = 0;
    ino_t ino_ = 0;
    int64_t mtimeNs_ = 0;
};

// Gives every mapping of the file dev/ino a private copy of its bytes (see above). Called before the file
// is overwritten in place.
void DetachMappings(dev_t dev, ino_t ino);

} // namespace strandel
