// Builds RenderWare stream bytes in code: nested sections with their sizes filled in, and section bodies
// field by field. Used by the sample generator, the tests and the benchmarks.
#pragma once

#include "ByteIO.h"
#include "Version.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace strandel {

using Bytes = std::vector<uint8_t>;

// The field writer of section bodies.
using ByteWriter = TByteWriter;

class ChunkBuilder {
public:
    explicit ChunkBuilder(uint32_t version = StampRW36)
        : version_(version)
    {
    }
    uint32_t Version() const { return version_; }
    void SetVersion(uint32_t v) { version_ = v; }

    // Opens a section whose body is the sections added until the matching End.
    ChunkBuilder& Begin(uint32_t type) { return BeginV(type, version_); }
    ChunkBuilder& BeginV(uint32_t type, uint32_t version)
    {
        open_.push_back(out_.size());
        Header(type, 0, version);
        return *this;
    }
    ChunkBuilder& End()
    {
        size_t at = open_.back();
        open_.pop_back();
        uint32_t size = uint32_t(out_.size() - at - 12);
        PutU32LE(out_.data() + at + 4, size);
        return *this;
    }
    // A section holding raw data.
    ChunkBuilder& Data(uint32_t type, const Bytes& body) { return DataV(type, version_, body); }
    ChunkBuilder& DataV(uint32_t type, uint32_t version, const Bytes& body)
    {
        Header(type, uint32_t(body.size()), version);
        out_.insert(out_.end(), body.begin(), body.end());
        return *this;
    }
    // A section with no body.
    ChunkBuilder& Empty(uint32_t type) { return Data(type, {}); }
    // A header with any size, and nothing after it.
    ChunkBuilder& Header(uint32_t type, uint32_t size, uint32_t version)
    {
        ByteWriter w;
        w.U32(type).U32(size).U32(version);
        out_.insert(out_.end(), w.Get().begin(), w.Get().end());
        return *this;
    }
    ChunkBuilder& Raw(const Bytes& bytes)
    {
        out_.insert(out_.end(), bytes.begin(), bytes.end());
        return *this;
    }
    const Bytes& Get() const { return out_; }
    Bytes Take() { return std::move(out_); }

private:
    uint32_t version_;
    Bytes out_;
    std::vector<size_t> open_;
};

// A String section body: the text, a zero byte, padded with zeros to a multiple of 4.
inline Bytes RwString(std::string_view s)
{
    ByteWriter w;
    w.Fixed(s, (s.size() + 4) & ~size_t(3));
    return w.Take();
}

} // namespace strandel
