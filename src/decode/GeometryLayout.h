// Where the arrays of a geometry's Struct lie, as the decoder reads them: for the check's rules, which
// look at triangles and vertices without showing them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace strandel {

struct TGeometryLayout {
    uint16_t Flags = 0;
    bool Native = false;        // the vertex data is in the Native Data PLG section
    int64_t Faces = 0, Verts = 0, Targets = 0; // as the header says (negative counts as 0)
    int64_t FlagSets = 0;       // the texture coordinate sets the flags say
    int64_t TextureSets = 0;    // the reading whose arrays fill the body, as the decoder takes it
    int64_t TrianglesAt = 0;    // byte of the first triangle (8 bytes each: v2, v1, material, v3); native: of the morph targets
};

// The layout of a geometry Struct's body; none when the header is cut. Counts are not capped: a reader
// checks each array against the body.
std::optional<TGeometryLayout> GeometryLayoutOf(const uint8_t* body, size_t size, uint32_t versionStamp);

// A morph target in the body: its bounding sphere (x, y, z, radius as four floats), then the words that
// say whether positions and normals follow, then the arrays (12 bytes a vertex each).
struct TMorphTargetAt {
    int64_t SphereAt = 0;
    int64_t VerticesAt = -1; // -1: the target stores no positions
    int64_t NormalsAt = -1;  // -1: no normals
};
// The morph targets the body holds whole, in order: as many as the header counts or fewer when the body
// ends first (a target whose arrays run past the body is left out, and so are the ones after it).
std::vector<TMorphTargetAt> MorphTargetsOf(const uint8_t* body, size_t size, const TGeometryLayout& g);

// How a morph target's stored sphere fits its vertices (the target must store positions): the vertices
// farther from the centre than the radius (beyond a margin for float rounding: a ten-thousandth of the
// radius and of a unit), and whether any vertex is no finite number. A sphere that is no finite number or
// has a negative radius leaves every vertex out.
struct TSphereFit {
    float Sphere[4] = {};
    uint64_t Outside = 0;
    bool NotFinite = false;
};
TSphereFit FitOfSphere(const uint8_t* body, size_t size, const TMorphTargetAt& target, int64_t verts);

class TSecNode;
// Where the triangles of a world's Atomic Section lie in its Struct's body (given the Struct), as the decoder
// reads them: the arrays a sector holds follow its world's format. None outside a world, for a world whose
// Struct is cut short, or for a sector Struct shorter than its 44-byte head.
struct TSectorLayout {
    int64_t MaterialBase = 0, Triangles = 0, Verts = 0; // as the head says (negative counts as 0)
    uint32_t Format = 0; // the world's format word
    bool Native = false; // the vertex data is in the Native Data PLG section: no arrays here
    // Where the vertex arrays lie (-1: the world's format has none): positions (3 floats a vertex),
    // normals (3 signed bytes scaled by 128 and a pad byte), prelight (r, g, b, a), then UvSets sets of
    // texture coordinates (2 floats a vertex each, set after set).
    int64_t PositionsAt = -1, NormalsAt = -1, PrelitAt = -1, UvsAt = -1;
    int64_t UvSets = 0;
    int64_t TrianglesAt = 0; // byte of the first triangle (8 bytes each)
    bool MaterialLast = false; // RW 3.6.0.2 on: vertices then material; before: material then vertices
};
std::optional<TSectorLayout> SectorLayoutOf(const TSecNode* sectorStruct);

// The triangles of one split of a Bin Mesh PLG, as f(a, b, c) in winding order: a list (strip false)
// takes its indices three at a time; a strip's triangle k is indices k, k + 1, k + 2 with the first two
// swapped for odd k, so that all wind one way, and the ones with two equal corners (which only join
// strips) are left out. index(k) gives the split's k-th vertex index.
template <typename Index, typename F>
void ForEachSplitTriangle(bool strip, uint64_t count, const Index& index, const F& f)
{
    if (!strip) {
        for (uint64_t k = 0; k + 3 <= count; k += 3) f(index(k), index(k + 1), index(k + 2));
        return;
    }
    for (uint64_t k = 0; k + 3 <= count; ++k) {
        const uint32_t a = index(k), b = index(k + 1), c = index(k + 2);
        if (a == b || b == c || a == c) continue;
        if (k % 2) f(b, a, c);
        else f(a, b, c);
    }
}

} // namespace strandel
