// Readable, seekable byte streams for the loader: a file (mapped or read whole, see TFileBytes, or where
// neither can be done read through a window buffer), or bytes in memory. The position may be set beyond
// the end; reads there deliver nothing.
#pragma once

#include "FileBytes.h"
#include "MemoryStream.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace strandel {

class TReadStream {
public:
    virtual ~TReadStream() = default;
    uint64_t Size() const { return size_; }
    uint64_t Position() const { return pos_; }
    void SetPosition(uint64_t p) { pos_ = p; }
    // Copies at most n bytes from the position on and advances past them; returns how many were copied.
    virtual size_t Read(void* dst, size_t n) = 0;
    // Reads n bytes into a fresh body buffer (the caller checked that they are there).
    void ReadBody(TMemoryStream& body, uint32_t n);
    // All the stream's bytes, when they lie in memory that may be kept after the stream is gone (a
    // document's sections then view them); none otherwise.
    const std::shared_ptr<TFileBytes>& Bytes() const { return bytes_; }
    // The n bytes at pos (which the caller knows are there), without moving the position: where they
    // lie in memory the stream holds, a pointer to them; else a copy in scratch (n bytes).
    const uint8_t* PeekAt(uint64_t pos, size_t n, uint8_t* scratch)
    {
        if (pos >= winAt_ && pos - winAt_ + n <= winLen_) return win_ + (pos - winAt_);
        return Fetch(pos, n, scratch);
    }

protected:
    uint64_t size_ = 0;
    uint64_t pos_ = 0;
    std::shared_ptr<TFileBytes> bytes_;
    // Bytes of the stream at hand in memory: winLen_ bytes from winAt_ on (all of them for bytes in
    // memory, the read window of a file).
    const uint8_t* win_ = nullptr;
    uint64_t winAt_ = 0;
    size_t winLen_ = 0;
    // PeekAt for bytes outside the window: reads them (a file moves its window there).
    virtual const uint8_t* Fetch(uint64_t pos, size_t n, uint8_t* scratch);
};

class TMemReadStream : public TReadStream {
public:
    // Bytes that stay the caller's: what is read from them is copied.
    TMemReadStream(const void* data, size_t size);
    // Bytes the stream takes, for sections to view.
    explicit TMemReadStream(std::shared_ptr<TFileBytes> bytes);
    size_t Read(void* dst, size_t n) override;

private:
    const uint8_t* data_;
};

class TFileReadStream : public TReadStream {
public:
    // Opens the file for reading (mapped, or read whole when it is small); throws EFOpenError.
    explicit TFileReadStream(const std::string& path);
    ~TFileReadStream() override;
    size_t Read(void* dst, size_t n) override;

protected:
    const uint8_t* Fetch(uint64_t pos, size_t n, uint8_t* scratch) override;

private:
    int fd_ = -1;
    std::string path_;
    std::unique_ptr<uint8_t[]> buf_;
    size_t bufSize_ = 0;
    // Reads the window from pos on (win_ is buf_ then); false at the end of the file.
    bool FillWindow(uint64_t pos);
};

} // namespace strandel
