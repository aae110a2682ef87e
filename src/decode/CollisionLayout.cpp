/*
 * Locates the arrays of a collision body and reads single entries out of them. CollisionOf checks
 * the record once and fills a TCollision; the other functions index straight into the same body
 * with it, so CollisionOf must have succeeded first and each index must stay below its count.
 */
#include "CollisionLayout.h"

#include "ByteIO.h"

#include <algorithm>
#include <string>

namespace strandel {

std::optional<TCollision> CollisionOf(const uint8_t* b, uint64_t size)
{
    if (size < 8) return std::nullopt;
    const std::string fourcc(reinterpret_cast<const char*>(b), 4);
    const int version = fourcc == "COL2" ? 2 : fourcc == "COL3" ? 3 : fourcc == "COL4" ? 4 : 0;
    if (version == 0 || size < (version == 2 ? 108u : version == 3 ? 120u : 124u)) return std::nullopt;
    TCollision c;
    for (size_t k = 0; k < 3; ++k) {
        c.Min[k] = F32LE(b + CollisionBoundsAt + 4 * k);
        c.Max[k] = F32LE(b + CollisionBoundsAt + 12 + 4 * k);
        c.Centre[k] = F32LE(b + CollisionBoundsAt + 24 + 4 * k);
    }
    c.Radius = F32LE(b + CollisionBoundsAt + 36);
    c.Spheres = U16LE(b + 72);
    c.Boxes = U16LE(b + 74);
    c.Faces = U16LE(b + 76);
    // A stored 116 becomes body byte 120. The 4ull makes the sum 64-bit, so a huge offset cannot
    // wrap round and pass the size checks below.
    c.SpheresAt = U32LE(b + 84) + 4ull;
    c.BoxesAt = U32LE(b + 88) + 4ull;
    c.VerticesAt = U32LE(b + 96) + 4ull;
    c.FacesAt = U32LE(b + 100) + 4ull;
    if ((c.Spheres && c.SpheresAt + 20 * c.Spheres > size) || (c.Boxes && c.BoxesAt + 28 * c.Boxes > size)
        || (c.Faces && c.FacesAt + 8 * c.Faces > size))
        return std::nullopt;
    // The count is one more than the highest index in the faces: 41 gives 42 vertices, 252 bytes.
    // The loop relies on the face check above; without faces the count stays 0.
    c.Vertices = 0;
    for (uint64_t f = 0; f < c.Faces; ++f)
        for (uint32_t v : CollisionFace(b, c, f)) c.Vertices = std::max<uint64_t>(c.Vertices, 1u + uint64_t(v));
    if (c.Vertices && c.VerticesAt + 6 * c.Vertices > size) return std::nullopt;
    return c;
}

std::array<float, 3> CollisionVertex(const uint8_t* b, const TCollision& c, uint64_t v)
{
    std::array<float, 3> p;
    // The signed cast comes before the division: 0xFF80 is -128 and gives -1.0.
    for (size_t k = 0; k < 3; ++k) p[k] = float(int16_t(U16LE(b + c.VerticesAt + 6 * v + 2 * k))) / 128;
    return p;
}

std::array<uint32_t, 3> CollisionFace(const uint8_t* b, const TCollision& c, uint64_t f)
{
    const uint8_t* e = b + c.FacesAt + 8 * f;
    return { U16LE(e), U16LE(e + 2), U16LE(e + 4) };
}

std::array<float, 4> CollisionSphere(const uint8_t* b, const TCollision& c, uint64_t k)
{
    const uint8_t* e = b + c.SpheresAt + 20 * k;
    return { F32LE(e), F32LE(e + 4), F32LE(e + 8), F32LE(e + 12) };
}

std::array<float, 6> CollisionBox(const uint8_t* b, const TCollision& c, uint64_t k)
{
    const uint8_t* e = b + c.BoxesAt + 28 * k;
    return { F32LE(e), F32LE(e + 4), F32LE(e + 8), F32LE(e + 12), F32LE(e + 16), F32LE(e + 20) };
}

} // namespace strandel
