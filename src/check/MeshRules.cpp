// The rules of meshes: the Bin Mesh PLG against its geometry, skins against their hierarchy, the HAnim
// hierarchy itself, and the geometry flags against what the geometry stores.
#include "RuleSupport.h"

#include "Decode.h"
#include "GeometryLayout.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

namespace strandel::rules {

namespace {

// The HAnim PLG of each frame of a frame list, in frame order (none where a frame's Extension has none).
std::vector<const TSecNode*> HAnimOfFrames(const TSecNode* frameList)
{
    std::vector<const TSecNode*> out;
    for (const TSecNode* c : *frameList)
        if (c->Rec.SecType == rwExtension) out.push_back(ChildOfType(c, rwHAnim));
    return out;
}

// The node count of a frame list's hierarchy: the HAnim PLG that lists the nodes (its third word is not
// 0); none without one.
struct THierarchy {
    const TSecNode* Root = nullptr;
    uint32_t Nodes = 0;
};
std::optional<THierarchy> HierarchyOf(const TSecNode* frameList)
{
    for (const TSecNode* h : HAnimOfFrames(frameList)) {
        if (!h || !h->Rec.HasData || h->Rec.Data.Size() < 12) continue;
        const int32_t n = int32_t(U32LE(h->Rec.Data.Memory() + 8));
        if (n > 0) return THierarchy { h, uint32_t(n) };
    }
    return std::nullopt;
}

// The clump a geometry of its geometry list belongs to.
const TSecNode* ClumpOfGeometry(const TSecNode* geometry)
{
    const TSecNode* list = geometry->Parent();
    const TSecNode* clump = list && list->Rec.SecType == rwGeometryList ? list->Parent() : nullptr;
    return clump && clump->Rec.SecType == rwClump ? clump : nullptr;
}

} // namespace

void BinMeshRanges(TCheckRun& run)
{
    // The Bin Mesh PLG: the face type (0 a triangle list, 1 a strip), the split count, the index count of
    // all splits; per split its index count, its material, then its vertex indices (four bytes each; none
    // for native geometry, which keeps them in its native data).
    run.App.Doc.Tree.ForEach([&](const TSecNode* n) {
        if (n->Rec.SecType != rwBinMesh || !n->Rec.HasData) return;
        const TSecNode* geometry = OwnerOfType(n, rwGeometry);
        const auto g = LayoutOf(geometry);
        if (!g) return;
        const uint8_t* b = n->Rec.Data.Memory();
        const uint64_t size = n->Rec.Data.Size();
        if (size < 12) return run.Report(n, "its header is cut short: " + Num(size) + " bytes of 12");
        const uint32_t type = U32LE(b), splits = U32LE(b + 4), total = U32LE(b + 8);
        if (type > 1) run.Report(n, "its face type is " + Num(type) + "; 0 (a triangle list) or 1 (a strip) are read");
        const std::optional<uint32_t> materials = CountOf(ChildOfType(geometry, rwMaterialList));
        uint64_t at = 12, sum = 0, read = 0, badIndex = 0;
        std::string firstBadIndex;
        for (; read < splits && at + 8 <= size; ++read) {
            const uint32_t count = U32LE(b + at), material = U32LE(b + at + 4);
            at += 8;
            sum += count;
            if (materials && *materials > 0 && material >= *materials)
                run.Report(n, "split " + Num(read + 1) + " uses material " + Num(material) + "; the geometry has "
                        + Num(*materials));
            if (type == 0 && count % 3 != 0)
                run.Report(n, "split " + Num(read + 1) + " of a triangle list holds " + Num(count)
                        + " indices, not a multiple of 3");
            if (g->Native) continue;
            const uint64_t held = std::min<uint64_t>(count, (size - at) / 4);
            for (uint64_t k = 0; k < held; ++k) {
                const uint32_t v = U32LE(b + at + 4 * k);
                if (v >= uint64_t(g->Verts) && !badIndex++)
                    firstBadIndex = "split " + Num(read + 1) + " uses vertex " + Num(v) + "; the geometry has "
                        + Num(g->Verts);
            }
            if (held < count) {
                run.Report(n, "split " + Num(read + 1) + " counts " + Num(count) + " indices; the body holds "
                        + Num(held));
                ++read;
                break;
            }
            at += 4 * uint64_t(count);
        }
        if (badIndex) run.Report(n, AndMore(firstBadIndex, badIndex, "indices"));
        if (read < splits && at + 8 > size)
            run.Report(n, "it counts " + Num(splits) + " splits; the body holds " + Num(read));
        else if (sum != total)
            run.Report(n, "it counts " + Num(total) + " indices in all; its splits hold " + Num(sum));
    });
}

void BinMeshFaceType(TCheckRun& run)
{
    // The geometry's TriStrip flag (bit 0) says what its Bin Mesh holds.
    run.App.Doc.Tree.ForEach([&](const TSecNode* n) {
        if (n->Rec.SecType != rwBinMesh || !n->Rec.HasData || n->Rec.Data.Size() < 4) return;
        const auto g = LayoutOf(OwnerOfType(n, rwGeometry));
        const uint32_t type = U32LE(n->Rec.Data.Memory());
        if (!g || type > 1 || bool(g->Flags & 0x01) == (type == 1)) return;
        run.Report(n, std::string("it holds a triangle ") + (type == 1 ? "strip" : "list")
                + "; the geometry's flags say a triangle " + (g->Flags & 0x01 ? "strip" : "list"));
    });
}

void SkinBones(TCheckRun& run)
{
    // A skin of a geometry in a clump: as many bones as the clump's HAnim hierarchy has nodes, and every
    // weighted bone index below the bone count.
    run.App.Doc.Tree.ForEach([&](const TSecNode* n) {
        if (n->Rec.SecType != rwSkin) return;
        const TSecNode* geometry = OwnerOfType(n, rwGeometry);
        const auto g = LayoutOf(geometry);
        if (!g || g->Native || !n->Rec.HasData || n->Rec.Data.Size() < 4) return;
        const uint32_t bones = n->Rec.Data.Memory()[0];
        if (const TSecNode* clump = ClumpOfGeometry(geometry))
            if (const TSecNode* frames = ChildOfType(clump, rwFrameList))
                if (const auto h = HierarchyOf(frames); h && h->Nodes != bones)
                    run.Report(n, "it has " + Count(bones, "bone", "bones") + "; the clump's HAnim hierarchy has "
                            + Count(h->Nodes, "node", "nodes"));
        const auto skin = SkinOf(n, *g);
        if (!skin) {
            run.Report(n, "its body holds the bone indices and weights of fewer than the geometry's "
                    + Count(uint64_t(g->Verts), "vertex", "vertices"));
            return;
        }
        uint64_t bad = 0;
        std::string first;
        for (uint64_t v = 0; v < skin->Vertices; ++v)
            for (int k = 0; k < 4; ++k) {
                const uint8_t bone = skin->Indices[4 * v + uint64_t(k)];
                if (bone < bones || F32LE(skin->Weights + 16 * v + 4 * uint64_t(k)) == 0.0f) continue;
                if (!bad++)
                    first = "vertex " + Num(v) + " is weighted to bone " + Num(bone) + "; the skin has "
                        + Count(bones, "bone", "bones");
                break;
            }
        if (bad) run.Report(n, AndMore(first, bad, "vertices"));
    });
}

void SkinWeights(TCheckRun& run)
{
    // The weights of each vertex sum to 1 (four floats, unused ones 0).
    run.App.Doc.Tree.ForEach([&](const TSecNode* n) {
        if (n->Rec.SecType != rwSkin) return;
        const auto g = LayoutOf(OwnerOfType(n, rwGeometry));
        if (!g) return;
        const auto skin = SkinOf(n, *g);
        if (!skin) return;
        uint64_t bad = 0;
        std::string first;
        for (uint64_t v = 0; v < skin->Vertices; ++v) {
            double sum = 0;
            for (int k = 0; k < 4; ++k) sum += F32LE(skin->Weights + 16 * v + 4 * uint64_t(k));
            if (!(std::fabs(sum - 1.0) <= WeightSumTolerance) && !bad++) {
                char text[32];
                std::snprintf(text, sizeof text, "%.3g", sum);
                first = "the weights of vertex " + Num(v) + " sum to " + text;
            }
        }
        if (bad) run.Report(n, AndMore(first, bad, "vertices"));
    });
}

void HAnimNodes(TCheckRun& run)
{
    // The hierarchy's HAnim PLG lists every node: its id, its index (its place in the list) and flags. The
    // id of each frame's HAnim PLG names one of them, once.
    run.App.Doc.Tree.ForEach([&](const TSecNode* n) {
        if (n->Rec.SecType != rwFrameList) return;
        const auto h = HierarchyOf(n);
        if (!h) return;
        const uint8_t* b = h->Root->Rec.Data.Memory();
        const uint64_t size = h->Root->Rec.Data.Size();
        const uint64_t held = size >= 20 ? std::min<uint64_t>(h->Nodes, (size - 20) / 12) : 0;
        if (held < h->Nodes)
            run.Report(h->Root, "it counts " + Count(h->Nodes, "node", "nodes") + "; the body holds " + Num(held));
        std::unordered_map<int32_t, uint64_t> ids;
        for (uint64_t i = 0; i < held; ++i) {
            const int32_t id = int32_t(U32LE(b + 20 + 12 * i));
            if (auto [it, fresh] = ids.emplace(id, i); !fresh)
                run.Report(h->Root, "nodes " + Num(it->second) + " and " + Num(i) + " have the same id " + Num(id));
        }
        uint64_t frame = 0, missing = 0;
        std::string first;
        const TSecNode* firstAt = nullptr;
        for (const TSecNode* plg : HAnimOfFrames(n)) {
            if (plg && plg->Rec.HasData && plg->Rec.Data.Size() >= 8) {
                const int32_t id = int32_t(U32LE(plg->Rec.Data.Memory() + 4));
                // (A frame outside the hierarchy carries no HAnim PLG, or one naming id -1.)
                if (id != -1 && !ids.count(id) && !missing++) {
                    first = "frame " + Num(frame) + " names node id " + Num(id) + "; the hierarchy lists no such node";
                    firstAt = plg;
                }
            }
            ++frame;
        }
        if (missing) run.Report(firstAt, AndMore(first, missing, "frames"));
    });
}

void TextureSets(TCheckRun& run)
{
    // The geometry flags say how many texture coordinate sets a vertex has (the count byte, else Textured2
    // for two and Textured for one); readers that trust them read the arrays after them from the wrong
    // place when the body stores another number.
    run.App.Doc.Tree.ForEach([&](const TSecNode* n) {
        if (n->Rec.SecType != rwGeometry) return;
        const auto g = LayoutOf(n);
        if (!g || g->Native || g->FlagSets == g->TextureSets) return;
        run.Report(n, "its flags say " + Count(uint64_t(g->FlagSets), "texture coordinate set", "texture coordinate sets")
                + "; the body holds " + Num(g->TextureSets));
    });
}

void BoundingSpheres(TCheckRun& run)
{
    // Each morph target's sphere (centre and radius) encloses its vertices: the games cull the model by
    // it, and parts outside vanish at the edges of the screen or up close.
    run.App.Doc.Tree.ForEach([&](const TSecNode* n) {
        if (n->Rec.SecType != rwGeometry) return;
        const TSecNode* s = StructOf(n);
        if (!s) return;
        const uint8_t* body = s->Rec.Data.Memory();
        const size_t size = s->Rec.Data.Size();
        const auto g = GeometryLayoutOf(body, size, s->Rec.Version);
        if (!g || g->Native || g->Verts == 0) return;
        const std::vector<TMorphTargetAt> targets = MorphTargetsOf(body, size, *g);
        for (size_t t = 0; t < targets.size(); ++t) {
            if (targets[t].VerticesAt < 0) continue;
            const TSphereFit fit = FitOfSphere(body, size, targets[t], g->Verts);
            if (fit.NotFinite) {
                run.Report(n, "morph target " + Num(uint64_t(t + 1)) + " has vertices that are no finite numbers");
            } else if (fit.Outside > 0) {
                char sphere[96];
                std::snprintf(sphere, sizeof sphere, "(%g, %g, %g) radius %g", fit.Sphere[0], fit.Sphere[1],
                    fit.Sphere[2], fit.Sphere[3]);
                run.Report(n, "the bounding sphere " + std::string(sphere) + " of morph target " + Num(uint64_t(t + 1))
                        + " leaves out " + Num(fit.Outside) + " of its " + Count(uint64_t(g->Verts), "vertex", "vertices"));
            }
        }
    });
}

void MorphTargets(TCheckRun& run)
{
    // A geometry keeps as many morph targets as its header counts, each whole in the body; a Morph PLG's
    // interpolators run between targets of that count.
    run.App.Doc.Tree.ForEach([&](const TSecNode* n) {
        if (n->Rec.SecType == rwGeometry) {
            const TSecNode* s = StructOf(n);
            if (!s) return;
            const uint8_t* body = s->Rec.Data.Memory();
            const size_t size = s->Rec.Data.Size();
            const auto g = GeometryLayoutOf(body, size, s->Rec.Version);
            if (!g || g->Targets == 0) return;
            const size_t whole = MorphTargetsOf(body, size, *g).size();
            if (whole < size_t(g->Targets))
                run.Report(n, "its header counts " + Count(uint64_t(g->Targets), "morph target", "morph targets")
                        + "; the body holds " + Num(uint64_t(whole)) + " whole");
            return;
        }
        if (n->Rec.SecType != rwMorph || !n->Rec.HasData) return;
        const int64_t targets = OwningGeometryField(n, 12);
        if (targets < 0) return;
        const TByteReader r(n->Rec.Data.Memory(), n->Rec.Data.Size());
        const int64_t count = std::clamp<int64_t>(r.I32At(0), 0, int64_t((r.Size() - std::min<size_t>(r.Size(), 4)) / 20));
        for (int64_t k = 0; k < count; ++k)
            for (size_t at : { size_t(8), size_t(12) }) {
                const int32_t t = r.I32At(size_t(4 + 20 * k) + at);
                if (t >= 0 && t < targets) continue;
                run.Report(n, "interpolator " + Num(uint64_t(k + 1)) + " names morph target " + Num(t) + "; the geometry has "
                        + Count(uint64_t(targets), "morph target", "morph targets") + " (numbered from 0)");
                return;
            }
    });
}

void NativeData(TCheckRun& run)
{
    // Native geometry keeps its vertices in the Native Data PLG of its Extension.
    run.App.Doc.Tree.ForEach([&](const TSecNode* n) {
        if (n->Rec.SecType != rwGeometry) return;
        const auto g = LayoutOf(n);
        if (!g || !g->Native) return;
        if (!ChildOfType(ChildOfType(n, rwExtension), rwNativeData))
            run.Report(n, "its flags say native geometry; its Extension holds no Native Data PLG");
    });
}

} // namespace strandel::rules
