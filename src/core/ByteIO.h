// Little-endian reading and writing of the fields of a stream file: one bounds-checked reader over a
// byte range (for the loader's headers, the decoders and the conversions) and one growable writer (for
// the samples, the tests and the benchmarks). Named for width and endianness; a read past the end gives
// zeros for the missing bytes and never touches other memory.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

namespace strandel {

inline uint16_t U16LE(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

inline uint32_t U32LE(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline float F32LE(const uint8_t* p)
{
    uint32_t v = U32LE(p);
    float f;
    std::memcpy(&f, &v, 4);
    return f;
}

inline void PutU32LE(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

// Reads a byte range from a position of its own: reading never changes the bytes or their owner.
class TByteReader {
public:
    TByteReader() = default;
    TByteReader(const uint8_t* data, size_t size)
        : p_(data)
        , size_(data ? size : 0)
    {
    }

    size_t Size() const { return size_; }
    size_t Position() const { return pos_; }
    // Bytes from the position to the end.
    size_t Remaining() const { return pos_ < size_ ? size_ - pos_ : 0; }
    void SetPosition(size_t p) { pos_ = p; }
    // Moves the position by n bytes, clamped to the range.
    void Skip(int64_t n) { pos_ = size_t(std::clamp<int64_t>(int64_t(pos_) + n, 0, int64_t(size_))); }

    // Copies n bytes; those beyond the end are zero. The position moves past the bytes that were there.
    void Read(void* dst, size_t n)
    {
        size_t k = std::min(n, Remaining());
        if (k) std::memcpy(dst, p_ + pos_, k);
        if (k < n) std::memset(static_cast<uint8_t*>(dst) + k, 0, n - k);
        pos_ += k;
    }
    uint8_t U8()
    {
        uint8_t b[1];
        Read(b, 1);
        return b[0];
    }
    uint16_t U16LE()
    {
        uint8_t b[2];
        Read(b, 2);
        return strandel::U16LE(b);
    }
    uint32_t U32LE()
    {
        uint8_t b[4];
        Read(b, 4);
        return strandel::U32LE(b);
    }
    int32_t I32LE() { return int32_t(U32LE()); }
    float F32LE()
    {
        uint8_t b[4];
        Read(b, 4);
        return strandel::F32LE(b);
    }

    // Reads at a fixed offset, leaving the position alone.
    uint32_t U32At(size_t at) const
    {
        uint8_t b[4] = {};
        for (size_t i = 0; i < 4; ++i)
            if (at < size_ && i < size_ - at) b[i] = p_[at + i];
        return strandel::U32LE(b);
    }
    int32_t I32At(size_t at) const { return int32_t(U32At(at)); }
    uint16_t U16At(size_t at) const
    {
        const uint8_t lo = at < size_ ? p_[at] : 0, hi = at < size_ && size_ - at > 1 ? p_[at + 1] : 0;
        return uint16_t(lo | hi << 8);
    }
    float F32At(size_t at) const
    {
        uint32_t v = U32At(at);
        float f;
        std::memcpy(&f, &v, 4);
        return f;
    }
    // The bytes from at up to the first NUL, at most n of them.
    std::string_view TextAt(size_t at, size_t n) const
    {
        if (at >= size_) return {};
        n = std::min(n, size_ - at);
        const char* s = reinterpret_cast<const char*>(p_ + at);
        return std::string_view(s, strnlen(s, n));
    }

private:
    const uint8_t* p_ = nullptr;
    size_t size_ = 0;
    size_t pos_ = 0;
};

// Builds bytes field by field.
class TByteWriter {
public:
    TByteWriter& U8(uint8_t v)
    {
        b_.push_back(v);
        return *this;
    }
    TByteWriter& U16(uint16_t v) { return U8(uint8_t(v)).U8(uint8_t(v >> 8)); }
    TByteWriter& U32(uint32_t v) { return U16(uint16_t(v)).U16(uint16_t(v >> 16)); }
    TByteWriter& I32(int32_t v) { return U32(uint32_t(v)); }
    TByteWriter& F32(float f)
    {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        return U32(v);
    }
    // The text and then zero bytes up to width (cut to width when longer).
    TByteWriter& Fixed(std::string_view s, size_t width)
    {
        for (size_t i = 0; i < width; ++i) U8(i < s.size() ? uint8_t(s[i]) : 0);
        return *this;
    }
    TByteWriter& Raw(std::span<const uint8_t> bytes)
    {
        b_.insert(b_.end(), bytes.begin(), bytes.end());
        return *this;
    }
    TByteWriter& Raw(const std::vector<uint8_t>& bytes) { return Raw(std::span<const uint8_t>(bytes)); }
    // A section header: type, size and version stamp.
    TByteWriter& Header(uint32_t type, uint32_t size, uint32_t version) { return U32(type).U32(size).U32(version); }
    TByteWriter& Zeros(size_t n)
    {
        b_.insert(b_.end(), n, 0);
        return *this;
    }
    // Overwrites 4 bytes at a position already written (a size filled in afterwards).
    void PatchU32(size_t at, uint32_t v) { PutU32LE(b_.data() + at, v); }
    const std::vector<uint8_t>& Get() const { return b_; }
    std::vector<uint8_t> Take() { return std::move(b_); }
    size_t Size() const { return b_.size(); }

private:
    std::vector<uint8_t> b_;
};

} // namespace strandel
