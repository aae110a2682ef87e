// The rules of worlds (.bsp): the World's totals against its sectors, and each sector's triangles against its
// vertices and the world's materials.
#include "RuleSupport.h"

#include "GeometryLayout.h"

#include <vector>

namespace strandel::rules {

namespace {

// Checks the worlds of a document in two separate walks over its tree. One gathers the sectors
// below a world's plane sections and compares their sums with the totals in the World's Struct;
// the other takes sectors one at a time and tests the vertex and material numbers of their
// triangles. Both get counts and offsets from SectorLayoutOf and add or test nothing where it
// gives no layout.
void Sectors(const TSecNode* n, std::vector<const TSecNode*>& atomic, size_t& planes)
{
    // Only plane sections are descended into, so an atomic sector held by some other kind of
    // section is not counted.
    for (const TSecNode* c : *n) {
        if (c->Rec.SecType == rwWorldSector) atomic.push_back(c);
        if (c->Rec.SecType == rwPlaneSection) {
            ++planes;
            Sectors(c, atomic, planes);
        }
    }
}
} // namespace

void WorldCounts(TCheckRun& run)
{
    // The World's Struct counts the plane and atomic sectors and totals their triangles and vertices; the
    // engine sizes what it builds by them.
    run.App.Doc.Tree.ForEach([&](const TSecNode* n) {
        if (n->Rec.SecType != rwWorld) return;
        const TSecNode* s = StructOf(n);
        if (!s || (s->Rec.Data.Size() != 64 && s->Rec.Data.Size() != 52)) return;
        // The short form has its counts 12 bytes further in: triangles at 28 instead of 16. The
        // last count read ends at byte 44 there and at 32 in the long form, inside both.
        const uint8_t* b = s->Rec.Data.Memory() + (s->Rec.Data.Size() == 52 ? 12 : 0);
        std::vector<const TSecNode*> atomic;
        size_t planes = 0;
        Sectors(n, atomic, planes);
        int64_t triangles = 0, verts = 0;
        // A sector without a layout adds no triangles or vertices but still counts as an atomic
        // sector.
        for (const TSecNode* a : atomic)
            if (const auto l = SectorLayoutOf(StructOf(a))) {
                triangles += l->Triangles;
                verts += l->Verts;
            }
        // Stored counts are taken as signed: 0xFFFFFFFF is reported as -1.
        const struct {
            const char* What;
            int64_t Said, Held;
        } counts[] = {
            { "plane sectors", int32_t(U32LE(b + 24)), int64_t(planes) },
            { "atomic sectors", int32_t(U32LE(b + 28)), int64_t(atomic.size()) },
            { "triangles", int32_t(U32LE(b + 16)), triangles },
            { "vertices", int32_t(U32LE(b + 20)), verts },
        };
        for (const auto& c : counts)
            if (c.Said != c.Held)
                run.Report(n, "its Struct counts " + Num(c.Said) + " " + c.What + "; its sectors hold " + Num(c.Held));
    });
}

void WorldTriangles(TCheckRun& run)
{
    // A sector's triangles name three of its vertices and a material of the world's list (after the
    // sector's material base).
    run.App.Doc.Tree.ForEach([&](const TSecNode* n) {
        if (n->Rec.SecType != rwWorldSector) return;
        const TSecNode* s = StructOf(n);
        const auto l = SectorLayoutOf(s);
        if (!l || l->Native) return;
        const TSecNode* world = n;
        while (world && world->Rec.SecType != rwWorld) world = world->Parent();
        // Without a world above the sector, or a readable count in its material list, only the
        // vertex numbers are tested.
        const std::optional<uint32_t> counted = world ? CountOf(ChildOfType(world, rwMaterialList)) : std::nullopt;
        const bool listed = counted.has_value();
        const uint32_t materials = counted.value_or(0);
        const uint8_t* b = s->Rec.Data.Memory();
        const int64_t size = int64_t(s->Rec.Data.Size());
        // A triangle takes 8 bytes, four 16-bit numbers: 10 triangles at byte 100 need 180 bytes.
        // The loop below reads without further tests and relies on this one.
        if (l->TrianglesAt + 8 * l->Triangles > size)
            return run.Report(n, "its body ends before its " + Count(uint64_t(l->Triangles), "triangle", "triangles"));
        uint64_t bad = 0;
        std::string first;
        for (int64_t t = 0; t < l->Triangles; ++t) {
            const uint8_t* e = b + l->TrianglesAt + 8 * t;
            // The material is either the last of the four numbers (byte 6, vertices from 0) or the
            // first (byte 0, vertices from 2).
            const uint32_t material = U16LE(e + (l->MaterialLast ? 6 : 0));
            const uint8_t* v = e + (l->MaterialLast ? 0 : 2);
            std::string why;
            // Of several bad vertices the last is named; a bad vertex also keeps the material from
            // being tested.
            for (int k = 0; k < 3; ++k)
                if (U16LE(v + 2 * k) >= l->Verts)
                    why = "names vertex " + Num(U16LE(v + 2 * k)) + " of " + Num(uint64_t(l->Verts));
            if (why.empty() && listed && l->MaterialBase + int64_t(material) >= int64_t(materials))
                why = "uses material " + Num(l->MaterialBase + int64_t(material)) + "; the world has " + Num(materials);
            if (why.empty()) continue;
            if (bad++ == 0) first = "triangle " + Num(uint64_t(t + 1)) + " " + why;
        }
        if (bad) run.Report(n, AndMore(first, bad, "triangles"));
    });
}

} // namespace strandel::rules
