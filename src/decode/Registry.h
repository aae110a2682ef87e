// The decoder registry: which decoder reads which section. The display, the tests and the fuzzers all
// walk this one table (Registry.cpp), so a new decoder is its function and one line there.
#pragma once

#include "Decode.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace strandel {

// In an entry's Parent or Before: any section type (or none) matches.
constexpr uint32_t AnyType = UINT32_MAX;

using TDecoder = void (*)(TInspector&);

// One decoder and the sections it reads: those of Type whose parent is of type Parent and, when Before is
// a type, that are not their parent's first child and stand right before a section of type Before.
// Owners are the sections whose Extension holds the section in real files (0: none); the decoder may look
// at them, and the samples below put the section there. GrandParent, when a type, is the type of the
// parent's parent, and Row, when not -1, the section's place among its parent's children (from 0).
struct TDecoderEntry {
    uint32_t Type = 0;
    uint32_t Parent = AnyType;
    uint32_t Before = AnyType;
    TDecoder Decode = nullptr;
    const char* Name = "";
    std::array<uint32_t, 2> Owners {};
    uint32_t GrandParent = AnyType;
    int Row = -1;
};

// Every entry, the most specific first: a section is read by the first entry that matches it.
std::span<const TDecoderEntry> Decoders();
// The entry that reads the node; nullptr when no decoder knows it.
const TDecoderEntry* FindDecoder(const TSecNode* node);

// A small stream in which a section holding body is read by the entry's decoder, for the tests and the
// fuzzers. Place 0 is the section itself (at the top level, or in a section of the entry's Parent type,
// after a first Struct and before an empty section of type Before when the entry names one; with a
// GrandParent, the Parent sits in one after a first Struct, and Row empty Structs come before the section
// in the Parent); place k
// (1 to the number of owners) puts it in the Extension of the k-th owner, whose Struct says 1000
// vertices, more than any small body holds. Index is the pre-order index of the section with the body.
struct TDecoderSample {
    std::vector<uint8_t> Bytes;
    size_t Index = 0;
};
size_t DecoderPlaces(const TDecoderEntry& entry);
TDecoderSample DecoderSample(const TDecoderEntry& entry, size_t place, std::span<const uint8_t> body, uint32_t version);

} // namespace strandel
