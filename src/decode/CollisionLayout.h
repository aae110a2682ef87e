// Where the parts of a GTA collision record lie (the body of a Collision Model section, version 2 to 4):
// for the check's rules, the repairs and the model view, which read its bounds, spheres, boxes and mesh
// without showing them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace strandel {

// "COL2" to "COL4", the size of the rest, a name (22 bytes) and a model id, then the bounds from
// CollisionBoundsAt: the box's minimum and maximum corners, the sphere's centre and radius. Then the
// counts of spheres (20 bytes each: centre, radius, surface), boxes (28: the two corners, surface) and
// faces (8: three 16-bit vertex indices, material, light), flags, and the offsets of the arrays counted
// from byte 4. Mesh vertices are three 16-bit numbers in 128ths, as many as the faces name.
inline constexpr uint64_t CollisionBoundsAt = 32;
struct TCollision {
    std::array<float, 3> Min, Max, Centre;
    float Radius;
    uint64_t Spheres, SpheresAt, Boxes, BoxesAt, Faces, FacesAt, Vertices, VerticesAt;
};
// None for another record or one whose arrays pass the body.
std::optional<TCollision> CollisionOf(const uint8_t* b, uint64_t size);
std::array<float, 3> CollisionVertex(const uint8_t* b, const TCollision& c, uint64_t v);
std::array<uint32_t, 3> CollisionFace(const uint8_t* b, const TCollision& c, uint64_t f); // its vertex numbers
std::array<float, 4> CollisionSphere(const uint8_t* b, const TCollision& c, uint64_t k); // centre, radius
std::array<float, 6> CollisionBox(const uint8_t* b, const TCollision& c, uint64_t k);    // minimum, maximum

// The box around a sphere (centre, radius): its minimum and maximum corners.
inline std::array<float, 6> BoxAround(const std::array<float, 4>& s)
{
    return { s[0] - s[3], s[1] - s[3], s[2] - s[3], s[0] + s[3], s[1] + s[3], s[2] + s[3] };
}

} // namespace strandel
