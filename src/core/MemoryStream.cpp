/*
 * Manages a byte buffer that either owns a malloc block or views bytes lying elsewhere, with view_
 * telling which. Writing goes through MakeOwn, which swaps a view for a private copy, and growth
 * goes through SetSize and Reserve. Clear is the common way back to the empty state and frees only
 * owned blocks. A view is never empty, so MakeOwn always has bytes to copy.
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
    , view_(o.view_)
{
    // The source must let go of the block, or both destructors would free it.
    o.mem_ = nullptr;
    o.size_ = o.pos_ = 0;
    o.view_ = false;
}

TMemoryStream& TMemoryStream::operator=(TMemoryStream&& o) noexcept
{
    if (this != &o) {
        Clear();
        mem_ = o.mem_;
        size_ = o.size_;
        pos_ = o.pos_;
        view_ = o.view_;
        o.mem_ = nullptr;
        o.size_ = o.pos_ = 0;
        o.view_ = false;
    }
    return *this;
}

TMemoryStream TMemoryStream::View(const uint8_t* p, uint32_t n)
{
    TMemoryStream s;
    if (n == 0) return s;
    s.mem_ = const_cast<uint8_t*>(p); // never written: see view_
    s.size_ = n;
    s.view_ = true;
    return s;
}

void TMemoryStream::Share(const TMemoryStream& o)
{
    // Going on with itself would lose the bytes: both paths below call Clear before they take
    // anything from o.
    if (&o == this) return;
    if (!o.view_) {
        Assign(o.mem_, o.size_);
        return;
    }
    Clear();
    mem_ = o.mem_;
    size_ = o.size_;
    view_ = true;
}

void TMemoryStream::MakeOwn()
{
    if (!view_) return;
    auto* p = static_cast<uint8_t*>(std::malloc(size_));
    // Thrown before any member changes, so the stream is still the intact view.
    if (!p) throw std::bad_alloc();
    std::memcpy(p, mem_, size_);
    mem_ = p;
    view_ = false;
}

uint8_t* TMemoryStream::Writable()
{
    MakeOwn();
    return mem_;
}

void TMemoryStream::Seek(int64_t delta)
{
    int64_t p = int64_t(pos_) + delta;
    pos_ = uint32_t(std::clamp<int64_t>(p, 0, int64_t(MaxStreamSize)));
}

uint32_t TMemoryStream::Read(void* dst, uint32_t n)
{
    // The position may lie past the end, and size_ - pos_ would then wrap. With size 10 and
    // position 8, asking for 5 bytes copies 2.
    if (pos_ >= size_) return 0;
    uint32_t k = std::min(n, size_ - pos_);
    std::memcpy(dst, mem_ + pos_, k);
    pos_ += k;
    return k;
}

void TMemoryStream::Reserve(size_t n)
{
    // Must come first: malloc_usable_size and realloc accept only a block from malloc, not a
    // view's pointer.
    MakeOwn();
    size_t cap = mem_ ? malloc_usable_size(mem_) : 0;
    if (n <= cap) return;
    // Grows by half to spare repeated reallocations: at size 1000, a request for 1001 that does
    // not fit asks for 1500. The sum is made in size_t so that it cannot wrap at 32 bits.
    size_t want = std::max(n, std::min<size_t>(MaxStreamSize, size_t(size_) + size_ / 2));
    auto* p = static_cast<uint8_t*>(std::realloc(mem_, want));
    if (!p) throw std::bad_alloc();
    mem_ = p;
}

void TMemoryStream::SetSize(size_t n)
{
    CheckSize(n);
    if (n == 0) {
        Clear();
        return;
    }
    // A view that only gets shorter stays a view of fewer bytes.
    if (n > size_) {
        // Exact allocation when the buffer is new: loaded bodies never grow.
        if (!mem_) {
            mem_ = static_cast<uint8_t*>(std::malloc(n));
            if (!mem_) throw std::bad_alloc();
        } else {
            Reserve(n);
        }
        // Shrinking leaves old bytes in the block, so they are cleared here: cut from 8 to 4 and
        // grown to 8 again, bytes 4 to 7 read zero.
        std::memset(mem_ + size_, 0, n - size_);
    }
    size_ = uint32_t(n);
}

void TMemoryStream::Write(const void* src, size_t n)
{
    if (n == 0) return;
    size_t end = size_t(pos_) + n;
    CheckSize(end);
    // Growing also zeroes any hole before the position: size 4, position 6 and 2 bytes give size 8
    // with bytes 4 and 5 zero. A write that fits skips this, hence the MakeOwn after it.
    if (end > size_) SetSize(end);
    MakeOwn();
    std::memcpy(mem_ + pos_, src, n);
    pos_ = uint32_t(end);
}

void TMemoryStream::Clear()
{
    if (!view_) std::free(mem_);
    mem_ = nullptr;
    size_ = pos_ = 0;
    view_ = false;
}

void TMemoryStream::AllocateUninitialized(size_t n)
{
    CheckSize(n);
    Clear();
    if (n == 0) return;
    mem_ = static_cast<uint8_t*>(std::malloc(n));
    if (!mem_) throw std::bad_alloc();
    size_ = uint32_t(n);
}

// src must not point into this stream's own block, which Clear frees before the copy.
void TMemoryStream::Assign(const void* src, size_t n)
{
    Clear();
    SetSize(n);
    if (n) std::memcpy(mem_, src, n);
}

void TMemoryStream::LoadFromFile(const std::string& path)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) throw EFOpenError("Cannot open file \"" + path + "\". " + SysErrorText(errno));
    std::string err;
    // Reading into a temporary keeps the present contents if anything fails; they are replaced
    // only after the whole file is read.
    TMemoryStream tmp;
    if (std::fseek(f, 0, SEEK_END) != 0) err = SysErrorText(errno);
    long len = err.empty() ? std::ftell(f) : -1;
    if (len < 0 && err.empty()) err = SysErrorText(errno);
    if (err.empty()) {
        std::rewind(f);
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

bool operator==(const TKeptBytes& a, const TKeptBytes& b)
{
    // The size test keeps memcmp away from the null pointers that empty operands may have.
    return a.size() == b.size() && (a.size() == 0 || std::memcmp(a.data(), b.data(), a.size()) == 0);
}

void TMemoryStream::SaveToFile(const std::string& path) const { WriteFileSafely(path, mem_, size_); }

} // namespace strandel
