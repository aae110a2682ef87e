// Where the arrays of a geometry's Struct lie, as the decoder reads them: for the check's rules, which
// look at triangles and vertices without showing them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace strandel {

struct TGeometryLayout {
    uint16_t Flags = 0;
    bool Native = false;        // the vertex data is in the Native Data PLG section
    int64_t Faces = 0, Verts = 0, Targets = 0; // as the header says (negative counts as 0)
    int64_t FlagSets = 0;       // the texture coordinate sets the flags say
    int64_t TextureSets = 0;    // the reading whose arrays fill the body, as the decoder takes it
    int64_t TrianglesAt = 0;    // byte of the first triangle (8 bytes each: v2, v1, material, v3)
};

// The layout of a geometry Struct's body; none when the header is cut. Counts are not capped: a reader
// checks each array against the body.
std::optional<TGeometryLayout> GeometryLayoutOf(const uint8_t* body, size_t size, uint32_t versionStamp);

} // namespace strandel
