/*
 * Owns one malloc block and keeps a size and a position beside it. Writes and size changes go
 * through SetSize, which allocates a first block exactly and leaves later growth to Reserve. The
 * position is independent of the size: it may lie past the end, where reads deliver nothing and a
 * write first fills the hole with zeros. Loading builds a temporary stream and moves it in, so a
 * failed load leaves the old contents alone.
 */
#include "MemoryStream.h"

#include "Errors.h"
#include "FileUtil.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <new>

namespace strandel {

namespace {
constexpr size_t MaxStreamSize = 0xFFFFFFFFu;

void CheckSize(size_t n)
{
    if (n > MaxStreamSize) throw ERangeError("Section data of " + std::to_string(n) + " bytes is larger than 4 GiB - 1");
}
} // namespace

std::string SysErrorText(int err) { return std::strerror(err); }

TMemoryStream::TMemoryStream(TMemoryStream&& o) noexcept
    : mem_(o.mem_)
    , size_(o.size_)
    , pos_(o.pos_)
{
    o.mem_ = nullptr;
    o.size_ = o.pos_ = 0;
}

TMemoryStream& TMemoryStream::operator=(TMemoryStream&& o) noexcept
{
    if (this != &o) {
        Clear();
        mem_ = o.mem_;
        size_ = o.size_;
        pos_ = o.pos_;
        o.mem_ = nullptr;
        o.size_ = o.pos_ = 0;
    }
    return *this;
}

void TMemoryStream::Seek(int64_t delta)
{
    int64_t p = int64_t(pos_) + delta;
    pos_ = uint32_t(std::clamp<int64_t>(p, 0, int64_t(MaxStreamSize)));
}

uint32_t TMemoryStream::Read(void* dst, uint32_t n)
{
    // Also guards the subtraction below, which would wrap when the position is past the end.
    if (pos_ >= size_) return 0;
    uint32_t k = std::min(n, size_ - pos_);
    std::memcpy(dst, mem_ + pos_, k);
    pos_ += k;
    return k;
}

void TMemoryStream::Reserve(size_t n)
{
    size_t cap = mem_ ? malloc_usable_size(mem_) : 0;
    if (n <= cap) return;
    // Grows by at least half the current size so that repeated small writes seldom reallocate:
    // with 1000 bytes held and 1001 needed beyond the capacity, 1500 are requested.
    size_t want = std::max(n, std::min<size_t>(MaxStreamSize, size_t(size_) + size_ / 2));
    auto* p = static_cast<uint8_t*>(std::realloc(mem_, want));
    if (!p) throw std::bad_alloc();
    mem_ = p;
}

void TMemoryStream::SetSize(size_t n)
{
    CheckSize(n);
    // Unlike Clear, this keeps the position.
    if (n == 0) {
        std::free(mem_);
        mem_ = nullptr;
        size_ = 0;
        return;
    }
    if (n > size_) {
        // Exact allocation when the buffer is new: loaded bodies never grow.
        if (!mem_) {
            mem_ = static_cast<uint8_t*>(std::malloc(n));
            if (!mem_) throw std::bad_alloc();
        } else {
            Reserve(n);
        }
        // Shrinking keeps the block and its old bytes, so growing again must zero everything from
        // the current size on.
        std::memset(mem_ + size_, 0, n - size_);
    }
    size_ = uint32_t(n);
}

void TMemoryStream::Write(const void* src, size_t n)
{
    if (n == 0) return;
    size_t end = size_t(pos_) + n;
    CheckSize(end);
    // With size 4 and position 10, writing 2 bytes sets size 12; bytes 4 to 9 stay zero.
    if (end > size_) SetSize(end);
    std::memcpy(mem_ + pos_, src, n);
    pos_ = uint32_t(end);
}

void TMemoryStream::Clear()
{
    std::free(mem_);
    mem_ = nullptr;
    size_ = pos_ = 0;
}

void TMemoryStream::AllocateUninitialized(size_t n)
{
    CheckSize(n);
    // The old block goes before the new one is requested, so both are never held together; if
    // malloc fails, the stream is left empty.
    Clear();
    if (n == 0) return;
    mem_ = static_cast<uint8_t*>(std::malloc(n));
    if (!mem_) throw std::bad_alloc();
    size_ = uint32_t(n);
}

void TMemoryStream::Assign(const void* src, size_t n)
{
    // src must not point into this buffer, which is freed here.
    Clear();
    SetSize(n);
    if (n) std::memcpy(mem_, src, n);
}

void TMemoryStream::LoadFromFile(const std::string& path)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) throw EFOpenError("Cannot open file \"" + path + "\". " + SysErrorText(errno));
    std::string err;
    TMemoryStream tmp;
    if (std::fseek(f, 0, SEEK_END) != 0) err = SysErrorText(errno);
    long len = err.empty() ? std::ftell(f) : -1;
    if (len < 0 && err.empty()) err = SysErrorText(errno);
    if (err.empty()) {
        std::rewind(f);
        // The FILE handle has no owning object, so it must be closed by hand before the exception
        // goes on.
        try {
            tmp.SetSize(size_t(len));
        } catch (...) {
            std::fclose(f);
            throw;
        }
        if (len > 0 && std::fread(tmp.mem_, 1, size_t(len), f) != size_t(len)) err = "read error";
    }
    std::fclose(f);
    if (!err.empty()) throw EFOpenError("Cannot read file \"" + path + "\". " + err);
    *this = std::move(tmp);
}

void TMemoryStream::SaveToFile(const std::string& path) const { WriteFileSafely(path, mem_, size_); }

} // namespace strandel
