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

protected:
    uint64_t size_ = 0;
    uint64_t pos_ = 0;
    std::shared_ptr<TFileBytes> bytes_;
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

private:
    int fd_ = -1;
    std::string path_;
    std::unique_ptr<uint8_t[]> buf_;
    size_t bufSize_ = 0;
    uint64_t bufStart_ = 0; // file position of buf_[0]
    size_t bufLen_ = 0;
};

} // namespace strandel
