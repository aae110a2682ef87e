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
    c.SpheresAt = U32LE(b + 84) + 4ull;
    c.BoxesAt = U32LE(b + 88) + 4ull;
    c.VerticesAt = U32LE(b + 96) + 4ull;
    c.FacesAt = U32LE(b + 100) + 4ull;
    if ((c.Spheres && c.SpheresAt + 20 * c.Spheres > size) || (c.Boxes && c.BoxesAt + 28 * c.Boxes > size)
        || (c.Faces && c.FacesAt + 8 * c.Faces > size))
        return std::nullopt;
    c.Vertices = 0;
    for (uint64_t f = 0; f < c.Faces; ++f)
        for (int k = 0; k < 3; ++k) c.Vertices = std::max<uint64_t>(c.Vertices, 1u + U16LE(b + c.FacesAt + 8 * f + 2 * uint64_t(k)));
    if (c.Vertices && c.VerticesAt + 6 * c.Vertices > size) return std::nullopt;
    return c;
}

std::array<float, 3> CollisionVertex(const uint8_t* b, const TCollision& c, uint64_t v)
{
    std::array<float, 3> p;
    for (size_t k = 0; k < 3; ++k) p[k] = float(int16_t(U16LE(b + c.VerticesAt + 6 * v + 2 * k))) / 128;
    return p;
}

} // namespace strandel
