// TMemoryStream: the growable byte buffer that holds a section body.
//
// Sizes and positions are unsigned 32-bit like everything in a stream file, so a buffer never grows to
// 4 GiB; trying to raises ERangeError. The buffer is kept small because every section record carries one:
// the capacity is the allocator's usable size of the block.
//
// A body just loaded is a view: its bytes lie in the file the document was read from (TFileBytes), which
// the document keeps for as long as it has sections. Reading a view reads the file's bytes; anything that
// changes the bytes (Writable, Write, SetSize) first gives the stream a buffer of its own with a copy of
// them, so a section gets bytes of its own only when it is changed. Moving a stream moves its view; a
// view is only ever made by the loader and by copies within one document (Share).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace strandel {

class TMemoryStream {
public:
    TMemoryStream() = default;
    TMemoryStream(const TMemoryStream&) = delete;
    TMemoryStream& operator=(const TMemoryStream&) = delete;
    TMemoryStream(TMemoryStream&& o) noexcept;
    TMemoryStream& operator=(TMemoryStream&& o) noexcept;
    ~TMemoryStream() { Clear(); }

    uint32_t Size() const { return size_; }
    uint32_t Position() const { return pos_; }
    void SetPosition(uint32_t p) { pos_ = p; }
    // Moves the position by delta bytes; the result is clamped to 0 .. 2^32-1.
    void Seek(int64_t delta);
    // The bytes, to read. A stream is written through Writable, Write or SetSize only.
    const uint8_t* Memory() const { return mem_; }
    // The bytes, to change in place: a view gets a copy of its own first.
    uint8_t* Writable();
    bool Empty() const { return size_ == 0; }
    // Whether the bytes lie in the file the document was read from (see above).
    bool IsView() const { return view_; }

    // A stream reading n bytes that lie elsewhere and outlive it (a mapped file's, kept by the document).
    static TMemoryStream View(const uint8_t* p, uint32_t n);
    // The same bytes as o: a view of what o views, else a copy of o's own bytes. Only for streams of one
    // document, whose views stay valid as long as it has sections.
    void Share(const TMemoryStream& o);
    // Gives a view a buffer of its own with a copy of its bytes (nothing for a stream that has one).
    void MakeOwn();

    // Copies at most n bytes from the position on; returns how many were copied (0 at or past the end).
    uint32_t Read(void* dst, uint32_t n);
    // Writes n bytes at the position, growing the buffer as needed; the position moves past them.
    void Write(const void* src, size_t n);
    // New size; new bytes are zero. The position is kept.
    void SetSize(size_t n);
    // Replaces the contents by n bytes whose values the caller fills in at once; position 0.
    void AllocateUninitialized(size_t n);
    // Frees the buffer: size and position 0.
    void Clear();
    // Replaces the contents by n bytes from src, position 0.
    void Assign(const void* src, size_t n);

    void LoadFromFile(const std::string& path);
    // Writes the buffer as a whole file, safely (see WriteFileSafely).
    void SaveToFile(const std::string& path) const;

private:
    void Reserve(size_t n);
    uint8_t* mem_ = nullptr;
    uint32_t size_ = 0;
    uint32_t pos_ = 0;
    bool view_ = false; // mem_ is not ours: never freed or written
};

// Bytes the tree keeps outside its sections (a container's gap, the file's tail): their own, or a view
// of the bytes of the file the document was read from, as a loaded body is. Copies are copies of the
// bytes (a copy may leave the document); Share keeps a view within one document.
class TKeptBytes {
public:
    TKeptBytes() = default;
    TKeptBytes(std::vector<uint8_t> bytes)
        : own_(std::move(bytes))
    {
    }
    TKeptBytes(const uint8_t* p, size_t n)
        : own_(p, p + n)
    {
    }
    TKeptBytes(const TKeptBytes& o)
        : own_(o.data(), o.data() + o.size())
    {
    }
    TKeptBytes& operator=(const TKeptBytes& o)
    {
        if (this != &o) *this = TKeptBytes(o);
        return *this;
    }
    TKeptBytes(TKeptBytes&& o) noexcept = default;
    TKeptBytes& operator=(TKeptBytes&& o) noexcept = default;

    static TKeptBytes View(const uint8_t* p, size_t n)
    {
        TKeptBytes k;
        k.view_ = p;
        k.viewSize_ = n;
        return k;
    }
    // The same bytes, as a view when these are one.
    TKeptBytes Share() const { return view_ ? View(view_, viewSize_) : TKeptBytes(*this); }

    const uint8_t* data() const { return view_ ? view_ : own_.data(); }
    size_t size() const { return view_ ? viewSize_ : own_.size(); }
    bool empty() const { return size() == 0; }
    std::vector<uint8_t> ToVector() const { return std::vector<uint8_t>(data(), data() + size()); }
    bool IsView() const { return view_ != nullptr; }
    friend bool operator==(const TKeptBytes& a, const TKeptBytes& b);

private:
    std::vector<uint8_t> own_;
    const uint8_t* view_ = nullptr;
    size_t viewSize_ = 0;
};

} // namespace strandel
