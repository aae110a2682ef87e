// What the rules share: finding sections and their counts, numbers as findings write them, and the rule
// functions the table in Rules.cpp lists (each defined beside the rules of its kind).
#pragma once

#include "Check.h"

#include "ByteIO.h"
#include "Catalogue.h"
#include "CollisionLayout.h"
#include "GeometryLayout.h"
#include "SectionIds.h"

#include <array>
#include <cmath>
#include <optional>
#include <string>

namespace strandel::rules {

inline std::string Hex(uint32_t v) { return FormatNum(v, false); }
inline std::string Num(uint64_t v) { return GroupThousands(v); }
inline std::string Num(int64_t v) { return v < 0 ? "-" + GroupThousands(uint64_t(-(v + 1)) + 1) : GroupThousands(uint64_t(v)); }
inline std::string Num(uint32_t v) { return GroupThousands(v); }
inline std::string Num(int32_t v) { return Num(int64_t(v)); }
inline std::string Num(uint16_t v) { return GroupThousands(v); }
inline std::string Num(uint8_t v) { return GroupThousands(v); }
// "1 texture", "2 textures".
inline std::string Count(uint64_t n, const char* one, const char* many) { return Num(n) + " " + (n == 1 ? one : many); }
// The first of a rule's findings on a section and how many more there are like it.
inline std::string AndMore(const std::string& first, uint64_t all, const char* what)
{
    return all > 1 ? first + " (and " + Num(all - 1) + " more " + what + " like it)" : first;
}

// A container whose Struct counts children of one type: where the count stands and what it counts.
struct TCountedChildren {
    uint32_t Parent;
    uint32_t Child;
    size_t At;   // byte of the count in the Struct
    int Width;   // 2 or 4 bytes
    const char* What;
};
inline constexpr TCountedChildren CountedChildren[] = {
    { rwClump, rwAtomic, 0, 4, "atomics" },
    { rwClump, rwLight, 4, 4, "lights" },
    { rwClump, rwCamera, 8, 4, "cameras" },
    { rwFrameList, rwExtension, 0, 4, "frames (each with its extension)" },
    { rwGeometryList, rwGeometry, 0, 4, "geometries" },
    { rwTexDictionary, rwTextureNative, 0, 2, "textures" },
};

// The Struct a container keeps its counts in: its first child, when that is a Struct with data.
inline const TSecNode* StructOf(const TSecNode* n)
{
    const TSecNode* s = n ? n->FirstChild() : nullptr;
    return s && s->Rec.SecType == rwStruct && s->Rec.HasData ? s : nullptr;
}

inline uint32_t ChildrenOfType(const TSecNode* n, uint32_t type)
{
    uint32_t k = 0;
    for (const TSecNode* c : *n) k += c->Rec.SecType == type;
    return k;
}

// The child of a type (the first), none when there is none: the tree's own, named here for the rules'
// users (rules::ChildOfType).
using strandel::ChildOfType;

// A count at the start of a container's Struct; none when the container or the count is missing.
inline std::optional<uint32_t> CountOf(const TSecNode* container)
{
    const TSecNode* s = container ? StructOf(container) : nullptr;
    if (!s || s->Rec.Data.Size() < 4) return std::nullopt;
    return U32LE(s->Rec.Data.Memory());
}

// A section of an Extension: the Extension's owner when it is of the type, else none.
inline const TSecNode* OwnerOfType(const TSecNode* n, uint32_t type)
{
    const TSecNode* ext = n ? n->Parent() : nullptr;
    const TSecNode* owner = ext && ext->Rec.SecType == rwExtension ? ext->Parent() : nullptr;
    return owner && owner->Rec.SecType == type ? owner : nullptr;
}

// The layout of a geometry's Struct; none without a Struct that holds its header.
inline std::optional<TGeometryLayout> LayoutOf(const TSecNode* geometry)
{
    const TSecNode* s = StructOf(geometry);
    if (!s) return std::nullopt;
    return GeometryLayoutOf(s->Rec.Data.Memory(), s->Rec.Data.Size(), s->Rec.Version);
}

// A skin's arrays in its body: the bone count, then (after the used-bone count, the most weights a vertex
// has, a pad byte and the used bones, none in the old layout) the bone indices, four bytes a vertex, and
// the weights, four floats a vertex. None for a skin of native geometry or one whose arrays the body
// cannot hold.
struct TSkin {
    uint32_t Bones = 0;
    uint64_t Vertices = 0;
    uint64_t IndicesAt = 0, WeightsAt = 0; // in the body
    const uint8_t* Indices = nullptr;
    const uint8_t* Weights = nullptr;
};
inline std::optional<TSkin> SkinOf(const TSecNode* n, const TGeometryLayout& g)
{
    if (g.Native || !n->Rec.HasData || n->Rec.Data.Size() < 4) return std::nullopt;
    const uint8_t* b = n->Rec.Data.Memory();
    const uint64_t size = n->Rec.Data.Size();
    const uint64_t at = 4 + uint64_t(b[1]);
    const uint64_t verts = uint64_t(g.Verts);
    if (at + 20 * verts > size) return std::nullopt;
    return TSkin { b[0], verts, at, at + 4 * verts, b + at, b + at + 4 * verts };
}
// How far a vertex's weights may sum from 1 and still count as summing to 1 (the exporters write them
// rounded).
inline constexpr double WeightSumTolerance = 0.01;

// How far a part may stand outside the bounds and still count as inside: a 128th (the vertices' step) and
// a ten-thousandth of the record's reach.
float CollisionSlack(const TCollision& c);
// How far a point lies from the centre of the record's bounding sphere.
inline float FromCentre(const TCollision& c, const float* p)
{
    const float dx = p[0] - c.Centre[0], dy = p[1] - c.Centre[1], dz = p[2] - c.Centre[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// A name as the games read it: up to the first zero byte.
inline std::string NameIn(const uint8_t* p, size_t n)
{
    size_t k = 0;
    while (k < n && p[k]) ++k;
    return std::string(reinterpret_cast<const char*>(p), k);
}

// Mesh rules (MeshRules.cpp).
void BinMeshRanges(TCheckRun& run);
void BinMeshFaceType(TCheckRun& run);
void SkinBones(TCheckRun& run);
void SkinWeights(TCheckRun& run);
void HAnimNodes(TCheckRun& run);
void TextureSets(TCheckRun& run);
void BoundingSpheres(TCheckRun& run);
void MorphTargets(TCheckRun& run);
void WorldCounts(TCheckRun& run);
void WorldTriangles(TCheckRun& run);
void NativeData(TCheckRun& run);
// The Rockstar plugins (GtaRules.cpp).
void EffectEntries(TCheckRun& run);
void EffectSizes(TCheckRun& run);
void BreakableCounts(TCheckRun& run);
void CollisionRanges(TCheckRun& run);
void CollisionBounds(TCheckRun& run);
// Textures and the model against its dictionary (TextureRules.cpp).
void TextureLevels(TCheckRun& run);
void MissingTextures(TCheckRun& run);
void UnusedTextures(TCheckRun& run);

} // namespace strandel::rules
