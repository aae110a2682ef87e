// Repairs of geometries: the Bin Mesh PLG built from the triangles, the bounding spheres of the morph
// targets, the flags' texture coordinate sets, and the weights of a skin.
#include "RepairSupport.h"

#include "GeometryLayout.h"
#include "RuleSupport.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace strandel {

using namespace repair;
using rules::ChildOfType;
using rules::CountOf;
using rules::LayoutOf;
using rules::Num;
using rules::OwnerOfType;
using rules::StructOf;

namespace {

using TTriangle = std::array<uint32_t, 3>;

// A triangle names its material in 16 bits: lists by material need no more entries than that, whatever a
// material list counts (a damaged one counts billions).
constexpr uint32_t MaxTriangleMaterials = 65536;

// A geometry's Struct, its body and the layout of its arrays; no layout when the node is no geometry with
// a Struct that holds a header.
struct TGeometryStruct {
    const TSecNode* Struct = nullptr;
    std::span<const uint8_t> Body;
    std::optional<TGeometryLayout> Layout;
};
TGeometryStruct GeometryStructOf(const TSecNode* n)
{
    TGeometryStruct g;
    if (n->Rec.SecType != rwGeometry || !(g.Struct = StructOf(n))) return g;
    g.Body = BodyOf(g.Struct);
    g.Layout = GeometryLayoutOf(g.Body.data(), g.Body.size(), g.Struct->Rec.Version);
    return g;
}

// A triangle in a form that does not depend on where its corners start: rotated so the smallest index
// comes first, the winding kept.
TTriangle Canonical(TTriangle t)
{
    const size_t k = size_t(std::min_element(t.begin(), t.end()) - t.begin());
    std::rotate(t.begin(), t.begin() + ptrdiff_t(k), t.end());
    return t;
}

bool Degenerate(const TTriangle& t)
{
    return t[0] == t[1] || t[1] == t[2] || t[0] == t[2];
}

// The triangles of a Bin Mesh, per material, in canonical form and sorted; none when the body cannot be
// walked, names a material past the count, or is no list or strip.
std::optional<std::vector<std::vector<TTriangle>>> BinMeshTriangles(std::span<const uint8_t> b, uint32_t materials)
{
    const TByteReader r(b.data(), b.size());
    if (b.size() < 12) return std::nullopt;
    const uint32_t type = r.U32At(0), splits = r.U32At(4);
    if (type > 1) return std::nullopt;
    std::vector<std::vector<TTriangle>> out(std::min(materials, MaxTriangleMaterials));
    uint64_t at = 12;
    for (uint32_t s = 0; s < splits; ++s) {
        if (at + 8 > b.size()) return std::nullopt;
        const uint32_t count = r.U32At(size_t(at)), material = r.U32At(size_t(at + 4));
        at += 8;
        if (material >= out.size() || at + 4 * uint64_t(count) > b.size()) return std::nullopt;
        if (type == 0 && count % 3) return std::nullopt;
        ForEachSplitTriangle(type == 1, count, [&](uint64_t k) { return r.U32At(size_t(at + 4 * k)); },
            [&](uint32_t a, uint32_t b, uint32_t c) {
                if (const TTriangle t { a, b, c }; !Degenerate(t)) out[material].push_back(Canonical(t));
            });
        at += 4 * uint64_t(count);
    }
    for (auto& list : out) std::sort(list.begin(), list.end());
    return out;
}

// The Bin Mesh of triangles grouped by material: a triangle list, a split per material that has
// triangles, in material order, each triangle's corners in winding order.
std::vector<uint8_t> TriangleListMesh(
    const std::vector<std::vector<TTriangle>>& byMaterial, uint32_t& splits, uint32_t& total)
{
    std::vector<uint8_t> mesh(12);
    splits = total = 0;
    for (uint32_t m = 0; m < byMaterial.size(); ++m) {
        if (byMaterial[m].empty()) continue;
        ++splits;
        const uint32_t count = uint32_t(3 * byMaterial[m].size());
        total += count;
        const size_t at = mesh.size();
        mesh.resize(at + 8 + 4 * size_t(count));
        PutU32(mesh, at, count);
        PutU32(mesh, at + 4, m);
        size_t k = at + 8;
        for (const TTriangle& t : byMaterial[m])
            for (uint32_t v : t) {
                PutU32(mesh, k, v);
                k += 4;
            }
    }
    PutU32(mesh, 0, 0);
    PutU32(mesh, 4, splits);
    PutU32(mesh, 8, total);
    return mesh;
}

// A geometry's triangles grouped by material, each as its corners in winding order; none, with the
// reason, when a triangle points past the vertices or the materials, or the body cuts them short.
std::optional<std::vector<std::vector<TTriangle>>> TrianglesByMaterial(
    const TSecNode* n, const TGeometryLayout& g, std::string& why)
{
    const std::span<const uint8_t> body = BodyOf(StructOf(n));
    if (g.TrianglesAt + 8 * g.Faces > int64_t(body.size())) {
        why = "its body holds fewer than the " + Num(g.Faces) + " triangles it counts";
        return std::nullopt;
    }
    const std::optional<uint32_t> materials = CountOf(ChildOfType(n, rwMaterialList));
    if (!materials || *materials == 0) {
        why = "it has no material list to group its triangles by";
        return std::nullopt;
    }
    std::vector<std::vector<TTriangle>> byMaterial(std::min(*materials, MaxTriangleMaterials));
    for (int64_t i = 0; i < g.Faces; ++i) {
        const size_t at = size_t(g.TrianglesAt + 8 * i);
        const uint8_t* p = body.data() + at;
        const TTriangle t { U16LE(p + 2), U16LE(p), U16LE(p + 6) };
        const uint16_t material = U16LE(p + 4);
        const uint32_t worst = std::max({ t[0], t[1], t[2] });
        if (worst >= g.Verts) {
            why = "triangle " + Num(uint64_t(i)) + " uses vertex " + Num(worst) + "; the geometry has "
                + Num(uint64_t(g.Verts));
            return std::nullopt;
        }
        if (material >= *materials) {
            why = "triangle " + Num(uint64_t(i)) + " uses material " + Num(material) + "; the geometry has "
                + Num(*materials);
            return std::nullopt;
        }
        byMaterial[material].push_back(t);
    }
    return byMaterial;
}

} // namespace

std::optional<std::vector<uint8_t>> BuildBinMesh(const TSecNode* geometry, std::string& why)
{
    const auto g = GeometryStructOf(geometry).Layout;
    if (!g || g->Native) {
        why = "it stores no triangles";
        return std::nullopt;
    }
    const auto grouped = TrianglesByMaterial(geometry, *g, why);
    if (!grouped) return std::nullopt;
    uint32_t splits, total;
    return TriangleListMesh(*grouped, splits, total);
}

void PlanBinMesh(TRepairRun& run)
{
    // A geometry's triangles are 8 bytes each: the second corner, the first, the material, the third
    // (the corners in that order wind counter-clockwise against the normals). Its Bin Mesh groups them by
    // material: the face type (0 a triangle list), the number of splits and of indices in all, then per
    // material that has triangles its index count, the material and the corners, in triangle order.
    run.App.Doc.Tree.ForEach([&](const TSecNode* n) {
        const auto [s, body, g] = GeometryStructOf(n);
        if (!g || g->Native || g->Faces == 0) return;
        const TSecNode* ext = ChildOfType(n, rwExtension);
        const TSecNode* old = ChildOfType(ext, rwBinMesh);
        std::string why;
        const auto grouped = TrianglesByMaterial(n, *g, why);
        if (!grouped) return run.Refuse(n, why);
        const std::vector<std::vector<TTriangle>>& byMaterial = *grouped;
        const uint32_t materials = uint32_t(byMaterial.size());
        // A Bin Mesh already there is kept when it holds the same triangles, however it orders them. One
        // that holds the same triangles under other materials is kept too: the games draw by the Bin Mesh,
        // and exporters that write every triangle's material as 0 keep the true ones only there.
        if (old && old->Rec.HasData) {
            if (const auto had = BinMeshTriangles(BodyOf(old), materials)) {
                std::vector<TTriangle> all, allHad;
                bool same = true;
                for (uint32_t m = 0; m < materials; ++m) {
                    std::vector<TTriangle> want;
                    for (const TTriangle& t : byMaterial[m])
                        if (!Degenerate(t)) want.push_back(Canonical(t));
                    std::sort(want.begin(), want.end());
                    same = same && want == (*had)[m];
                    all.insert(all.end(), want.begin(), want.end());
                    allHad.insert(allHad.end(), (*had)[m].begin(), (*had)[m].end());
                }
                if (same) return;
                std::sort(all.begin(), all.end());
                std::sort(allHad.begin(), allHad.end());
                if (all == allHad) return;
            }
        }
        uint32_t splits = 0, total = 0;
        std::vector<uint8_t> mesh = TriangleListMesh(byMaterial, splits, total);
        const std::string what = "a triangle list of " + rules::Count(splits, "split", "splits") + " and "
            + rules::Count(total, "index", "indices");
        if (old)
            run.SetBody(old, std::move(mesh), "its Bin Mesh PLG disagreed with the triangles; rebuilt as " + what);
        else
            run.AddChild(n, rwBinMesh, n->Rec.Version, std::move(mesh), true, "Bin Mesh PLG added: " + what);
        // The flags say what the Bin Mesh holds: a list now.
        if (g->Flags & 0x01) {
            std::vector<uint8_t> b = CopyOf(body);
            PutU16(b, 0, uint16_t(g->Flags & ~0x01));
            run.SetBody(s, std::move(b), "the tristrip flag is cleared: the Bin Mesh holds a triangle list");
        }
    });
}

namespace {

// The sphere a planner writes: the centre of the box around the vertices and the distance to the
// farthest of them.
std::array<float, 4> EnclosingSphere(const TByteReader& r, int64_t at, int64_t verts)
{
    float lo[3] = { INFINITY, INFINITY, INFINITY }, hi[3] = { -INFINITY, -INFINITY, -INFINITY };
    for (int64_t v = 0; v < verts; ++v)
        for (int k = 0; k < 3; ++k) {
            const float x = r.F32At(size_t(at + 12 * v + 4 * k));
            lo[k] = std::min(lo[k], x);
            hi[k] = std::max(hi[k], x);
        }
    const float c[3] = { (lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, (lo[2] + hi[2]) / 2 };
    double far = 0;
    for (int64_t v = 0; v < verts; ++v) {
        double d = 0;
        for (int k = 0; k < 3; ++k) {
            const double e = double(r.F32At(size_t(at + 12 * v + 4 * k))) - c[k];
            d += e * e;
        }
        far = std::max(far, d);
    }
    // Rounded up, so that float rounding never leaves the farthest vertex outside.
    return { c[0], c[1], c[2], std::nextafter(float(std::sqrt(far)), INFINITY) };
}

} // namespace

void PlanBounds(TRepairRun& run)
{
    run.App.Doc.Tree.ForEach([&](const TSecNode* n) {
        const auto [s, body, g] = GeometryStructOf(n);
        if (!g || g->Native || g->Verts == 0) return;
        const TByteReader r(body.data(), body.size());
        const std::vector<TMorphTargetAt> targets = MorphTargetsOf(body.data(), body.size(), *g);
        std::vector<uint8_t> b;
        std::string what;
        for (size_t t = 0; t < targets.size(); ++t) {
            const TMorphTargetAt& m = targets[t];
            if (m.VerticesAt < 0) continue;
            const TSphereFit fit = FitOfSphere(body.data(), body.size(), m, g->Verts);
            if (fit.Outside == 0) continue;
            if (fit.NotFinite)
                return run.Refuse(
                    n, "morph target " + Num(uint64_t(t + 1)) + " has vertices that are no finite numbers");
            const std::array<float, 4> sphere = EnclosingSphere(r, m.VerticesAt, g->Verts);
            if (b.empty()) b = CopyOf(body);
            for (int k = 0; k < 4; ++k) PutF32(b, size_t(m.SphereAt + 4 * k), sphere[size_t(k)]);
            char text[400];
            std::snprintf(text, sizeof text,
                "morph target %zu: sphere (%g, %g, %g) radius %g left out %s; now (%g, %g, %g) radius %g", t + 1,
                fit.Sphere[0], fit.Sphere[1], fit.Sphere[2], fit.Sphere[3],
                rules::Count(fit.Outside, "vertex", "vertices").c_str(), sphere[0], sphere[1], sphere[2], sphere[3]);
            what += (what.empty() ? "" : "; ") + std::string(text);
        }
        if (!b.empty()) run.SetBody(s, std::move(b), what);
    });
}

void PlanTextureSets(TRepairRun& run)
{
    // The flags' Textured (0x04, one set) and Textured2 (0x80, two) bits and the count byte after them.
    run.App.Doc.Tree.ForEach([&](const TSecNode* n) {
        const auto [s, body, g] = GeometryStructOf(n);
        if (!g || g->Native || g->FlagSets == g->TextureSets) return;
        const int64_t sets = g->TextureSets;
        uint16_t flags = uint16_t(g->Flags & ~0x84);
        if (sets == 1) flags |= 0x04;
        if (sets >= 2) flags |= 0x80;
        std::vector<uint8_t> b = CopyOf(body);
        PutU16(b, 0, flags);
        b[2] = uint8_t(sets);
        run.SetBody(s, std::move(b),
            "the flags said " + rules::Count(uint64_t(g->FlagSets), "texture coordinate set", "texture coordinate sets")
                + "; they say " + Num(uint64_t(sets)) + " now, as the body holds (flags " + rules::Hex(g->Flags)
                + " to " + rules::Hex(flags) + ")");
    });
}

void PlanSkinWeights(TRepairRun& run)
{
    // Each vertex's four weights are divided by their sum where it is more than the check allows from 1, so
    // that they sum to 1 and the vertex follows its bones as it is weighted. A vertex whose weights sum to
    // nothing (or are no numbers) has no share to keep: it is left as it is and said.
    run.App.Doc.Tree.ForEach([&](const TSecNode* n) {
        if (n->Rec.SecType != rwSkin) return;
        const auto g = LayoutOf(OwnerOfType(n, rwGeometry));
        if (!g) return;
        const auto skin = rules::SkinOf(n, *g);
        if (!skin) return;
        std::vector<uint8_t> b;
        uint64_t mended = 0, left = 0;
        std::string firstLeft;
        for (uint64_t v = 0; v < skin->Vertices; ++v) {
            std::array<float, 4> w;
            double sum = 0;
            bool usable = true;
            for (size_t k = 0; k < 4; ++k) {
                w[k] = F32LE(skin->Weights + 16 * v + 4 * k);
                usable = usable && std::isfinite(w[k]) && w[k] >= 0;
                sum += w[k];
            }
            if (std::fabs(sum - 1.0) <= rules::WeightSumTolerance) continue;
            if (!usable || !(sum > 0) || !std::isfinite(sum)) {
                if (!left++) firstLeft = "vertex " + Num(v);
                continue;
            }
            if (b.empty()) b = CopyOf(BodyOf(n));
            for (size_t k = 0; k < 4; ++k) PutF32(b, size_t(skin->WeightsAt + 16 * v + 4 * k), float(w[k] / sum));
            ++mended;
        }
        const std::string unmended = left ? rules::AndMore(firstLeft, left, "vertices") + " has no weight to share out" : "";
        if (!mended) {
            if (left) run.Refuse(n, unmended);
            return;
        }
        run.SetBody(n, std::move(b),
            "the weights of " + rules::Count(mended, "vertex", "vertices") + " now sum to 1"
                + (left ? "; " + unmended + " and is left as it is" : ""));
    });
}

} // namespace strandel
