// TMemoryStream: the growable byte buffer that holds a section body.
//
// Sizes and positions are unsigned 32-bit like everything in a stream file, so a buffer never grows to
// 4 GiB; trying to raises ERangeError. The buffer is kept small (16 bytes) because every section record
// carries one: the capacity is the allocator's usable size of the block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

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
    const uint8_t* Memory() const { return mem_; }
    uint8_t* Memory() { return mem_; }
    bool Empty() const { return size_ == 0; }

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
};

} // namespace strandel
