// The loader: reads RenderWare sections from a stream into a loose subtree of a tree (see
// TSecTree::NewLoose), with no document state. Opening a file, importing into a section and appending a
// file all read this way and then put the sections where they belong.
//
// A section is a 12-byte header (type, size, version stamp) and a body. A body is read as child sections
// when a whole header follows whose stamp is the version the sections are read by; otherwise the body is
// the section's data. Bytes after the last child that are no whole section stay in the section as its
// gap. The nesting depth is limited: a body at the limit is kept as its section's gap.
#pragma once

#include "ReadStream.h"
#include "SecTree.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace strandel {

constexpr int MaxSecDepth = 48;

struct TLoadOptions {
    // The stamp a header must carry to be read as a section; 0: the first header read sets it.
    uint32_t Version = 0;
    // A stamp every section read is given instead of its own (0: each keeps its own).
    uint32_t VersionOverride = 0;
    // The level the sections take in the document (the parent's level + 1 below a section), so that
    // the nesting limit counts from the document's top level.
    int Depth = 0;
    // The document had errors already: the nesting limit is then not reported again.
    bool FlawedBefore = false;
    // Names a section type for the error texts, which name a section by the types of its ancestors
    // among the sections read and its own ("Clump > Frame List"); without it, the types in hex.
    std::function<std::string(uint32_t)> TypeName;
    // Told of the share of the stream read, 0 to 100.
    std::function<void(int)> Progress;
};

struct TLoadResult {
    // The sections read, as the children of a loose node of the tree (see TSecTree::PutIn).
    TSecNode* Loose = nullptr;
    // The version the sections were read by.
    uint32_t Version = 0;
    // The end of the last byte the sections took; what follows is not part of them.
    uint64_t Covered = 0;
    // A section's stamp differs from the version, a child runs past its parent, or the nesting limit
    // was reached.
    bool ParseError = false;
    // The nesting limit was reached and the document had no errors before it: worth a warning.
    bool NestingLimitFirst = false;
    // A child that runs past its parent's end, one text each (at most MaxErrors; the rest are counted).
    std::vector<std::string> Errors;
    size_t ErrorsDropped = 0;
    // Why reading stopped before the end: a section that ends beyond 4 GiB - 1 (ERangeError's text);
    // the sections read before it are kept. Empty when the sections were read to their end.
    std::string Stopped;
    // Where that section's header starts: the bytes from there on were not read.
    uint64_t StoppedAt = 0;
    static constexpr size_t MaxErrors = 20;
};

// Reads sections from the stream's position on while a whole header of the version follows. Passes on
// std::bad_alloc after freeing what it read.
TLoadResult LoadSections(TSecTree& tree, TReadStream& stream, const TLoadOptions& options);

} // namespace strandel
