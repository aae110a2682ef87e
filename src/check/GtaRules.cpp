// The rules of Rockstar's own sections: 2d effects, breakable objects and the collision model a vehicle
// carries in its clump.
#include "RuleSupport.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <optional>

namespace strandel::rules {

namespace {

// The sizes an entry of each 2d effect type has; none for a type without a known layout.
struct TEffectType {
    uint32_t Type;
    const char* Name;
    uint32_t Size, OtherSize;
};
constexpr TEffectType EffectTypes[] = {
    { 0, "light", 76, 80 }, // the longer form adds the look direction
    { 1, "particle", 24, 24 },
    { 3, "ped attractor", 56, 56 },
    { 4, "sun glare", 0, 0 },
    { 5, "interior", 36, 36 },
    { 6, "enter/exit", 44, 44 },
    { 7, "road sign", 88, 88 },
    { 8, "slot machine wheel", 4, 4 },
    { 9, "cover point", 12, 12 },
    { 10, "escalator", 40, 40 },
};

// The entries of a 2d effect section: a count, then per entry a position (three floats), the type (low
// byte), the size of its data and the data.
template <class F> void ForEachEffect(const TSecNode* n, F&& entry)
{
    const uint8_t* b = n->Rec.Data.Memory();
    const uint64_t size = n->Rec.Data.Size();
    const uint32_t count = U32LE(b);
    uint64_t at = 4;
    for (uint32_t i = 0; i < count && at + 20 <= size; ++i) {
        const uint32_t type = U32LE(b + at + 12) & 0xFF, length = U32LE(b + at + 16);
        entry(i, type, length, at);
        at += 20 + uint64_t(length);
    }
}

} // namespace

void EffectEntries(TCheckRun& run)
{
    // The entries fill the body: none runs past it, as many as counted.
    run.App.Doc.Tree.ForEach([&](const TSecNode* n) {
        if (n->Rec.SecType != rw2dEffect || !n->Rec.HasData || n->Rec.Data.Size() < 4) return;
        const uint64_t size = n->Rec.Data.Size();
        const uint32_t count = U32LE(n->Rec.Data.Memory());
        uint64_t held = 0, end = 4;
        bool past = false;
        ForEachEffect(n, [&](uint32_t i, uint32_t, uint32_t length, uint64_t at) {
            if (past) return;
            if (at + 20 + uint64_t(length) > size) {
                run.Report(n, "entry " + Num(i) + " claims " + Num(length) + " bytes of data; the body holds "
                        + Num(size - at - 20));
                past = true;
                return;
            }
            ++held;
            end = at + 20 + length;
        });
        if (past) return;
        if (held < count)
            run.Report(n, "it counts " + Count(count, "entry", "entries") + "; the body holds " + Num(held));
        else if (end < size)
            run.Report(n, Num(size - end) + " bytes after its " + Count(count, "entry", "entries") + " belong to none");
    });
}

void EffectSizes(TCheckRun& run)
{
    run.App.Doc.Tree.ForEach([&](const TSecNode* n) {
        if (n->Rec.SecType != rw2dEffect || !n->Rec.HasData || n->Rec.Data.Size() < 4) return;
        ForEachEffect(n, [&](uint32_t i, uint32_t type, uint32_t length, uint64_t) {
            const TEffectType* known = nullptr;
            for (const TEffectType& t : EffectTypes)
                if (t.Type == type) known = &t;
            if (!known)
                run.Report(n, "entry " + Num(i) + " is of type " + Num(type) + ", which no game reads");
            else if (length != known->Size && length != known->OtherSize)
                run.Report(n, "entry " + Num(i) + " (" + known->Name + ") holds " + Num(length) + " bytes; a "
                        + known->Name + " has " + Num(known->Size)
                        + (known->OtherSize != known->Size ? " or " + Num(known->OtherSize) : std::string()));
        });
    });
}

void BreakableCounts(TCheckRun& run)
{
    // A flag (0: nothing follows), then the counts among pointers the file keeps no use for: vertices at
    // 8, faces at 24, materials at 36; the arrays from 56 take 24 bytes a vertex (position, texture
    // coordinates, colour), 8 a face (three vertex indices and a material) and 76 a material (texture
    // and mask names, surface properties).
    run.App.Doc.Tree.ForEach([&](const TSecNode* n) {
        if (n->Rec.SecType != rwBreakable || !n->Rec.HasData || n->Rec.Data.Size() < 4) return;
        const uint8_t* b = n->Rec.Data.Memory();
        const uint64_t size = n->Rec.Data.Size();
        if (U32LE(b) == 0) return;
        if (size < 56) return run.Report(n, "its header is cut short: " + Num(size) + " bytes of 56");
        const uint64_t verts = U32LE(b + 8), faces = U32LE(b + 24), materials = U32LE(b + 36);
        const uint64_t need = 56 + 24 * verts + 8 * faces + 76 * materials;
        if (need != size) {
            run.Report(n, Count(verts, "vertex", "vertices") + ", " + Count(faces, "face", "faces") + " and "
                    + Count(materials, "material", "materials") + " take " + Num(need) + " bytes; the body has "
                    + Num(size));
            return;
        }
        const uint8_t* indices = b + 56 + 24 * verts;
        const uint8_t* faceMaterials = indices + 6 * faces;
        uint64_t badVertex = 0, badMaterial = 0;
        std::string firstVertex, firstMaterial;
        for (uint64_t f = 0; f < faces; ++f) {
            const uint16_t worst = std::max({ U16LE(indices + 6 * f), U16LE(indices + 6 * f + 2), U16LE(indices + 6 * f + 4) });
            if (worst >= verts && !badVertex++)
                firstVertex = "face " + Num(f) + " uses vertex " + Num(worst) + "; there are " + Num(verts);
            const uint16_t material = U16LE(faceMaterials + 2 * f);
            if (material >= materials && !badMaterial++)
                firstMaterial = "face " + Num(f) + " uses material " + Num(material) + "; there are " + Num(materials);
        }
        if (badVertex) run.Report(n, AndMore(firstVertex, badVertex, "faces"));
        if (badMaterial) run.Report(n, AndMore(firstMaterial, badMaterial, "faces"));
    });
}

namespace {

std::string Point(const float* p)
{
    char text[96];
    std::snprintf(text, sizeof text, "(%.3g, %.3g, %.3g)", double(p[0]), double(p[1]), double(p[2]));
    return text;
}

} // namespace

float CollisionSlack(const TCollision& c)
{
    float extent = c.Radius;
    for (size_t k = 0; k < 3; ++k) extent = std::max({ extent, std::fabs(c.Min[k]), std::fabs(c.Max[k]) });
    return 1.0f / 128 + extent * 1e-4f;
}

void CollisionBounds(TCheckRun& run)
{
    // Every vertex of the mesh, every sphere and every box inside the record's bounding box, and every
    // vertex inside its bounding sphere. Vertices are 16-bit numbers in 128ths, so a 128th of slack.
    run.App.Doc.Tree.ForEach([&](const TSecNode* n) {
        if (n->Rec.SecType != rwCollisionModel || !n->Rec.HasData) return;
        const uint8_t* b = n->Rec.Data.Memory();
        const auto c = CollisionOf(b, n->Rec.Data.Size());
        if (!c) return;
        const float slack = CollisionSlack(*c);
        const auto outsideBox = [&](const float* low, const float* high) {
            for (size_t k = 0; k < 3; ++k)
                if (!(low[k] >= c->Min[k] - slack && high[k] <= c->Max[k] + slack)) return true;
            return false;
        };
        uint64_t boxed = 0, rounded = 0, spheres = 0, boxes = 0;
        std::string firstBoxed, firstRounded, firstSphere, firstBox;
        for (uint64_t v = 0; v < c->Vertices; ++v) {
            const std::array<float, 3> vertex = CollisionVertex(b, *c, v);
            const float* p = vertex.data();
            if (outsideBox(p, p) && !boxed++) firstBoxed = "vertex " + Num(v) + " at " + Point(p);
            if (!(FromCentre(*c, p) <= c->Radius + slack) && !rounded++)
                firstRounded = "vertex " + Num(v) + " at " + Point(p);
        }
        for (uint64_t k = 0; k < c->Spheres; ++k) {
            const std::array<float, 4> sphere = CollisionSphere(b, *c, k);
            const std::array<float, 6> around = BoxAround(sphere);
            if (outsideBox(&around[0], &around[3]) && !spheres++) firstSphere = "sphere " + Num(k) + " at " + Point(sphere.data());
        }
        for (uint64_t k = 0; k < c->Boxes; ++k) {
            const std::array<float, 6> e = CollisionBox(b, *c, k);
            if (outsideBox(&e[0], &e[3]) && !boxes++) firstBox = "box " + Num(k) + " from " + Point(&e[0]) + " to " + Point(&e[3]);
        }
        const std::string box = " outside its bounding box " + Point(c->Min.data()) + " to " + Point(c->Max.data());
        if (boxed) run.Report(n, AndMore(firstBoxed + " lies" + box, boxed, "vertices"));
        if (spheres) run.Report(n, AndMore(firstSphere + " reaches" + box, spheres, "spheres"));
        if (boxes) run.Report(n, AndMore(firstBox + " reaches" + box, boxes, "boxes"));
        if (rounded) {
            char radius[32];
            std::snprintf(radius, sizeof radius, "%.3g", double(c->Radius));
            run.Report(n, AndMore(firstRounded + " lies outside its bounding sphere around " + Point(c->Centre.data()) + " of radius " + radius,
                rounded, "vertices"));
        }
    });
}

void CollisionRanges(TCheckRun& run)
{
    // A whole collision record: "COLL" to "COL4", the size of the rest, a name (22 bytes), a model id, the
    // bounds (box minimum and maximum, sphere centre and radius). Versions 2 to 4 go on at 72 with the
    // counts of spheres, boxes and faces, flags and the offsets of the arrays (from byte 4), then in
    // version 3 the shadow mesh's face count and offsets. Their vertices are three 16-bit numbers in
    // 128ths: a mesh cannot reach past 256 units from the model's origin.
    run.App.Doc.Tree.ForEach([&](const TSecNode* n) {
        if (n->Rec.SecType != rwCollisionModel || !n->Rec.HasData) return;
        const uint8_t* b = n->Rec.Data.Memory();
        const uint64_t size = n->Rec.Data.Size();
        if (size < 8) return run.Report(n, "its header is cut short: " + Num(size) + " bytes of 8");
        const std::string fourcc(reinterpret_cast<const char*>(b), 4);
        const uint32_t rest = U32LE(b + 4);
        if (rest != size - 8) run.Report(n, "its record counts " + Num(rest) + " bytes after the first 8; the section holds " + Num(size - 8));
        const int version = fourcc == "COL2" ? 2 : fourcc == "COL3" ? 3 : fourcc == "COL4" ? 4 : 0;
        if (fourcc != "COLL" && version == 0)
            return run.Report(n, "it begins \"" + NameIn(b, 4) + "\", not a collision version (COLL to COL4)");
        if (version == 0) return;
        const uint64_t header = version == 2 ? 108 : version == 3 ? 120 : 124;
        if (size < header) return run.Report(n, "its header is cut short: " + Num(size) + " bytes of " + Num(header));
        const uint32_t spheres = U16LE(b + 72), boxes = U16LE(b + 74), faces = U16LE(b + 76);
        const uint32_t flags = U32LE(b + 80);
        const uint64_t spheresAt = U32LE(b + 84) + 4ull, boxesAt = U32LE(b + 88) + 4ull, vertsAt = U32LE(b + 96) + 4ull,
                       facesAt = U32LE(b + 100) + 4ull;
        // An array is checked where it has entries.
        auto fits = [&](const char* what, uint64_t count, uint64_t at, uint64_t each) {
            if (count == 0 || at + count * each <= size) return true;
            run.Report(n, "its " + Num(count) + " " + what + " at byte " + Num(at) + " take " + Num(count * each)
                    + " bytes; the body ends at " + Num(size));
            return false;
        };
        fits("spheres", spheres, spheresAt, 20);
        fits("boxes", boxes, boxesAt, 28);
        // The vertices the faces use: as many as the highest index they name.
        auto mesh = [&](const char* what, uint64_t count, uint64_t fAt, uint64_t vAt) {
            if (!fits(what, count, fAt, 8)) return;
            uint32_t verts = 0;
            for (uint64_t f = 0; f < count; ++f)
                verts = std::max<uint32_t>(verts, 1u + std::max({ U16LE(b + fAt + 8 * f), U16LE(b + fAt + 8 * f + 2),
                                                          U16LE(b + fAt + 8 * f + 4) }));
            if (count && vAt + 6ull * verts > size)
                run.Report(n, std::string("its ") + what + " use " + Num(verts) + " vertices at byte " + Num(vAt)
                        + "; the body holds " + Num(vAt < size ? (size - vAt) / 6 : 0));
        };
        mesh("faces", faces, facesAt, vertsAt);
        if (version >= 3 && (flags & 0x10)) mesh("shadow faces", U32LE(b + 108), U32LE(b + 116) + 4ull, U32LE(b + 112) + 4ull);
        if (faces > 0) {
            // The box's minimum and maximum corners.
            float reach = 0;
            for (int k = 0; k < 6; ++k) reach = std::max(reach, std::fabs(F32LE(b + CollisionBoundsAt + 4 * k)));
            if (!(reach < 256.0f)) {
                char text[32];
                std::snprintf(text, sizeof text, "%.1f", double(reach));
                run.Report(n, std::string("its bounds reach ") + text
                        + " units from the origin; the mesh's vertices hold 256 at most");
            }
        }
    });
}

} // namespace strandel::rules
