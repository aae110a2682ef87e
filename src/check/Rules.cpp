// The rules of the check, one table. Each rule reads only what the bodies hold: a count of the file is
// compared, never followed past the body. The rules of structure and references are here; the others
// beside their kind (MeshRules.cpp, GtaRules.cpp, TextureRules.cpp).
#include "RuleSupport.h"

#include "GeometryLayout.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <vector>

namespace strandel {

namespace {

using namespace rules;

// ---------------------------------------------------------------- structure

void LoadErrors(TCheckRun& run)
{
    // A file that is no stream, or one cut short, first.
    if (!run.App.Doc.LoadProblem.empty()) run.Report(nullptr, run.App.Doc.LoadProblem);
    // Each stored error becomes a finding of its own, with a null node because it belongs to no
    // one section. LoadErrorsDropped counts errors that are not in this list, so the closing line
    // keeps the report from looking complete when it is not.
    for (const std::string& e : run.App.Doc.LoadErrors) run.Report(nullptr, e);
    if (run.App.Doc.LoadErrorsDropped > 0)
        run.Report(nullptr, "and " + Num(run.App.Doc.LoadErrorsDropped) + " more load errors like these");
}

// Compares what a section's Struct says with the children the tree really holds. Three comparisons
// run for a node: the plain counts of the CountedChildren table, the index list of a material
// list, and the textured flag of a material. The last two need code of their own because their
// number is not a bare count of children.
void StructCounts(TCheckRun& run)
{
    // The lambda's return leaves just the node at hand, so a section that lacks what a comparison
    // needs does not end the walk over the others.
    run.App.Doc.Tree.ForEach([&](const TSecNode* n) {
        const uint32_t type = n->Rec.SecType;
        // Looked up at most once per node, by the first comparison that needs it, and shared by
        // the later ones. Sections of types that nothing here counts cost no lookup.
        const TSecNode* s = nullptr;
        for (const TCountedChildren& c : CountedChildren) {
            if (c.Parent != type) continue;
            // Without a Struct there is no count to compare, and the comparisons below need the
            // same Struct, so the whole node is left, not just this table row.
            if (!s && !(s = StructOf(n))) return;
            // An older clump's Struct holds the atomic count alone: a count the body lacks is not there.
            if (s->Rec.Data.Size() < c.At + size_t(c.Width)) continue;
            // Reading here is within the body because the size test above covered At plus Width. A
            // width of 2 is read as 16 bits, any other as 32, so a new row of another width needs
            // a change here too.
            const uint8_t* p = s->Rec.Data.Memory() + c.At;
            const uint32_t said = c.Width == 2 ? U16LE(p) : U32LE(p);
            const uint32_t has = ChildrenOfType(n, c.Child);
            // Both directions are findings: a Struct that counts 3 where 2 are held, and one that
            // counts 2 where 3 are held.
            if (said != has)
                run.Report(n, "its Struct counts " + Num(said) + " " + c.What + "; it holds " + Num(has));
        }
        if (type == rwMaterialList) {
            // The count, then an index per entry: -1 for a material of its own, else the entry it repeats.
            if (!s && !(s = StructOf(n))) return;
            TByteReader r(s->Rec.Data.Memory(), s->Rec.Data.Size());
            const uint32_t count = r.U32LE();
            // The counters are 64 bits wide, so a count near the top of 32 bits cannot wrap them.
            // The loop stops at the body's end whatever the count claims: a count of 5 followed by
            // 12 bytes of indices ends with read at 3.
            uint64_t own = 0, read = 0;
            // The comparison adds 1 for an index of -1 and 0 for any other. The indices -1, 0, -1
            // give own = 2: the second entry repeats the first, so two Material sections are
            // expected for a count of three.
            for (; read < count && r.Remaining() >= 4; ++read) own += int32_t(r.U32LE()) == -1;
            const uint32_t has = ChildrenOfType(n, rwMaterial);
            // A list cut short is reported as such and its materials are not compared, since own
            // would then cover just the entries that were read.
            if (read < count)
                run.Report(n, "its Struct counts " + Num(count) + " materials but holds the indices of " + Num(read));
            else if (own != has)
                run.Report(n, "its Struct lists " + Num(own) + " materials of their own; it holds " + Num(has));
        }
        if (type == rwMaterial) {
            // Flags, colour, an unused word, then whether the material is textured.
            if (!s && !(s = StructOf(n))) return;
            // The textured word lies at offset 12, after three words of four bytes, so 16 bytes
            // are the least that hold it.
            if (s->Rec.Data.Size() < 16) return;
            // Any value but zero is brought to 1, so that the flag can be compared directly with a
            // number of sections. A textured material with two textures compares 1 with 2 and is
            // reported here as well as by TexturesPerMaterial.
            const uint32_t textured = U32LE(s->Rec.Data.Memory() + 12) != 0;
            const uint32_t has = ChildrenOfType(n, rwTexture);
            if (textured != has)
                run.Report(n, std::string("its Struct says it is ") + (textured ? "" : "not ") + "textured; it holds "
                        + Num(has) + (has == 1 ? " texture" : " textures"));
        }
    });
}

void MixedVersions(TCheckRun& run)
{
    // One finding per stamp that is not the file's, on its first section.
    const uint32_t file = run.App.Doc.FileVersion;
    // What is kept per foreign stamp: the node to hang the finding on and how many sections carry
    // that stamp.
    struct TSeen {
        const TSecNode* first = nullptr;
        uint64_t count = 0;
    };
    // Keyed by stamp, so the findings come out in ascending order of the stamp, the same on each
    // run, whatever the order in which the sections are met.
    std::map<uint32_t, TSeen> others;
    run.App.Doc.Tree.ForEach([&](const TSecNode* n) {
        if (n->Rec.Version == file) return;
        // The first use of a stamp creates its entry with a null node and a count of 0, which is
        // why the next line can tell the first section from the later ones.
        TSeen& s = others[n->Rec.Version];
        if (!s.first) s.first = n;
        ++s.count;
    });
    for (const auto& [stamp, seen] : others)
        run.Report(seen.first, Num(seen.count) + (seen.count == 1 ? " section is" : " sections are") + " stamped "
                + Hex(stamp) + ", the file " + Hex(file) + "; this is the first");
}

// Reports two kinds of bytes outside the sections: those inside a parent after its last child,
// reported on that parent, and those after the last section of the file, reported on no section.
void KeptBytes(TCheckRun& run)
{
    const TSecTree& tree = run.App.Doc.Tree;
    tree.ForEach([&](const TSecNode* n) {
        // A parent whose children fill it exactly has a gap of 0 and stays silent.
        if (const uint32_t gap = tree.GapSize(n); gap > 0)
            run.Report(n, Num(gap) + " bytes after its last child belong to no section; they are kept as they are");
    });
    // (A file without sections is no stream at all: the load error says so.)
    if (!tree.Tail().empty() && tree.Count() > 0)
        run.Report(nullptr, Num(tree.Tail().size()) + " bytes after the last section belong to no section; they are kept");
}

void TopExtension(TCheckRun& run)
{
    // An Extension at the top of the file, after a section it would close: the section's size stops
    // short of its own Extension. The games read on through the stream and take it; readers that
    // follow the sizes see a section of its own.
    const TSecTree& tree = run.App.Doc.Tree;
    // Starts at 1 because an Extension with nothing before it has no section to belong to; with no
    // or one top section the loop does not run. In a row of Extensions just the first is reported,
    // since the second follows another Extension and not a section it could close.
    for (uint32_t i = 1; i < tree.TopCount(); ++i)
        if (tree.Top(i)->Rec.SecType == rwExtension && tree.Top(i - 1)->Rec.SecType != rwExtension)
            run.Report(tree.Top(i), "an Extension at the top of the file follows the " + SecPath(run.App, tree.Top(i - 1))
                    + ", whose size stops " + Num(uint64_t(tree.Top(i)->Rec.Size) + 12) + " bytes short of it");
}

// ---------------------------------------------------------------- references

void AtomicIndices(TCheckRun& run)
{
    // An atomic's Struct: the index of its frame, then of its geometry, in the clump's lists.
    run.App.Doc.Tree.ForEach([&](const TSecNode* n) {
        // The indices count within the lists of the enclosing clump, so an atomic whose direct
        // parent is not a clump has nothing to be checked against and is left alone.
        if (n->Rec.SecType != rwAtomic || !n->Parent() || n->Parent()->Rec.SecType != rwClump) return;
        const TSecNode* s = StructOf(n);
        // Two words of four bytes are read below; a shorter body does not hold both indices.
        if (!s || s->Rec.Data.Size() < 8) return;
        const uint32_t frame = U32LE(s->Rec.Data.Memory()), geometry = U32LE(s->Rec.Data.Memory() + 4);
        // The indices start at 0, so one equal to the count is already past the end: a list of 3
        // frames takes 0 to 2. When no count can be had the test is left out. The frame and the
        // geometry are judged apart, and one atomic can get both findings.
        if (const auto frames = CountOf(ChildOfType(n->Parent(), rwFrameList)); frames && frame >= *frames)
            run.Report(n, "it names frame " + Num(frame) + "; the frame list has " + Num(*frames));
        // (An atomic of a file without a geometry list carries its geometry itself.)
        if (const auto geometries = CountOf(ChildOfType(n->Parent(), rwGeometryList));
            geometries && !ChildOfType(n, rwGeometry) && geometry >= *geometries)
            run.Report(n, "it names geometry " + Num(geometry) + "; the geometry list has " + Num(*geometries));
    });
}

void FrameParents(TCheckRun& run)
{
    // The frame list's Struct: the count, then 56 bytes a frame (rotation, position, the parent's index
    // or -1, flags). Parents come before their children in the games' files; a parent out of range, a
    // frame that is its own ancestor, or no root at all breaks the hierarchy.
    run.App.Doc.Tree.ForEach([&](const TSecNode* n) {
        if (n->Rec.SecType != rwFrameList) return;
        const TSecNode* s = StructOf(n);
        if (!s || s->Rec.Data.Size() < 4) return;
        const uint32_t said = U32LE(s->Rec.Data.Memory());
        // The smaller of the stated count and the whole frames the body holds. A Struct of 172
        // bytes that says 5 gives (172 - 4) / 56 = 3, so 3 frames are read. This bound also keeps
        // the vector below from being sized by a number the file merely claims.
        const uint64_t frames = std::min<uint64_t>(said, (s->Rec.Data.Size() - 4) / 56);
        std::vector<int32_t> parent(frames);
        // Within a frame's 56 bytes the parent follows the rotation (36 bytes) and the position
        // (12), hence offset 48. For frame 2 that is 4 + 112 + 48 = 164. All parents are gathered
        // first because the walk below jumps between frames in any direction.
        for (uint64_t i = 0; i < frames; ++i) parent[i] = int32_t(U32LE(s->Rec.Data.Memory() + 4 + 56 * i + 48));
        uint64_t roots = 0;
        for (uint64_t i = 0; i < frames; ++i) {
            const int32_t p = parent[i];
            if (p == -1) {
                ++roots;
                continue;
            }
            // Measured against the frames that could be read, not the stated count, as parent
            // holds no more than those. The walk is skipped for such a frame: its first step would
            // already be outside the vector.
            if (p < 0 || uint64_t(p) >= frames) {
                run.Report(n, "frame " + Num(i) + " names parent " + std::to_string(p) + "; there are " + Num(frames) + " frames");
                continue;
            }
            // Up the parents: more steps than frames is a cycle.
            int32_t at = p;
            // A frame on a loop comes back to itself in at most as many steps as there are frames,
            // so the limit misses no such loop. It is there for a frame that leads into a loop it
            // is not part of, which would otherwise be walked without end.
            uint64_t steps = 0;
            while (at >= 0 && uint64_t(at) < frames && steps <= frames) {
                // With the parents -1, 2, 1, frame 1 goes to 2 and back to 1 and stops here, and
                // so does frame 2 in its turn: both are reported. A frame that names itself stops
                // before the first step.
                if (uint64_t(at) == i) break;
                at = parent[size_t(at)];
                ++steps;
            }
            // (A loop the frame only hangs from is reported on the frames in it.)
            if (at >= 0 && uint64_t(at) == i)
                run.Report(n, "frame " + Num(i) + " is its own ancestor (parent " + Num(uint32_t(p)) + ")");
        }
        // An empty list has no root either but is no broken hierarchy, so it is left out. This
        // finding can come on top of those above: a list in which each frame is part of a loop
        // gets both.
        if (frames > 0 && roots == 0) run.Report(n, "none of its " + Num(frames) + " frames is a root (parent -1)");
    });
}

void Triangles(TCheckRun& run)
{
    // Each triangle's three vertices below the vertex count and its material below the geometry's
    // material count. A geometry with many bad triangles gets one finding: the first and how many.
    run.App.Doc.Tree.ForEach([&](const TSecNode* n) {
        if (n->Rec.SecType != rwGeometry) return;
        const TSecNode* s = StructOf(n);
        if (!s) return;
        const auto g = GeometryLayoutOf(s->Rec.Data.Memory(), s->Rec.Data.Size(), s->Rec.Version);
        // Either the layout could not be worked out, or the geometry is native and its arrays are
        // not to be looked for in the Struct.
        if (!g || g->Native) return;
        // Left empty when no material count can be had; the vertices are then still checked, the
        // materials are not.
        const std::optional<uint32_t> materials = CountOf(ChildOfType(n, rwMaterialList));
        const int64_t size = int64_t(s->Rec.Data.Size());
        // Only the triangles the body holds (the arrays before them may already run past it).
        if (g->TrianglesAt >= size) return;
        // A triangle takes 8 bytes, four 16-bit words. With 30 bytes left in the body 3 triangles
        // are checked, whatever the geometry's face count says, so the pointer below stays inside
        // the body.
        const int64_t faces = std::min(g->Faces, (size - g->TrianglesAt) / 8);
        const uint8_t* t = s->Rec.Data.Memory() + g->TrianglesAt;
        // Bad vertices and bad materials are counted apart, so a geometry gets at most one finding
        // of each kind, and one triangle can count for both.
        uint64_t badVertex = 0, badMaterial = 0;
        std::string firstVertex, firstMaterial;
        for (int64_t i = 0; i < faces; ++i, t += 8) {
            // The order in the file is second vertex, first vertex, material, third vertex. The
            // material sits between the vertices, so the four words cannot be read as three
            // indices and a material.
            const uint16_t v2 = U16LE(t), v1 = U16LE(t + 2), material = U16LE(t + 4), v3 = U16LE(t + 6);
            // If the largest of the three is below the vertex count, so are the other two; one
            // comparison does for the triangle.
            const uint16_t worst = std::max({ v1, v2, v3 });
            // The increment runs for each bad triangle, because && reaches it after the range test
            // fails, but the condition holds just while the counter was still 0. So the text is
            // built once, for the first, and the counter goes on.
            if (worst >= g->Verts && !badVertex++)
                firstVertex = "triangle " + Num(uint64_t(i)) + " uses vertex " + Num(worst) + "; the geometry has "
                    + Num(uint64_t(g->Verts));
            // (A geometry without materials is another matter: tools write them, every triangle naming 0.)
            if (materials && *materials > 0 && material >= *materials && !badMaterial++)
                firstMaterial = "triangle " + Num(uint64_t(i)) + " uses material " + Num(material)
                    + "; the geometry has " + Num(*materials);
        }
        // The first triangle is named in the text, so the count in brackets is one less: 5 bad
        // triangles read as the first and 4 more.
        if (badVertex)
            run.Report(n, firstVertex + (badVertex > 1 ? " (and " + Num(badVertex - 1) + " more triangles like it)" : ""));
        if (badMaterial)
            run.Report(n, firstMaterial + (badMaterial > 1 ? " (and " + Num(badMaterial - 1) + " more triangles like it)" : ""));
    });
}

// ---------------------------------------------------------------- exporter quirks

void BinMesh(TCheckRun& run)
{
    // A geometry's Extension without a Bin Mesh PLG: the games build it themselves, several editors and
    // collision makers need it.
    run.App.Doc.Tree.ForEach([&](const TSecNode* n) {
        if (n->Rec.SecType != rwGeometry) return;
        const TSecNode* s = StructOf(n);
        if (!s) return;
        const auto g = GeometryLayoutOf(s->Rec.Data.Memory(), s->Rec.Data.Size(), s->Rec.Version);
        // A geometry without faces has no triangles to build meshes from, so the lack of a Bin
        // Mesh PLG is not reported for it.
        if (!g || g->Native || g->Faces == 0) return;
        const TSecNode* ext = ChildOfType(n, rwExtension);
        // A geometry with no Extension at all gets the same finding. Just the presence is tested
        // here; what the PLG holds is the matter of the binmesh rules in the table.
        if (!ext || !ChildOfType(ext, rwBinMesh)) run.Report(n, "its Extension holds no Bin Mesh PLG");
    });
}

void NightColors(TCheckRun& run)
{
    // The night vertex colours: a word, then four bytes a vertex of the geometry whose Extension holds them.
    run.App.Doc.Tree.ForEach([&](const TSecNode* n) {
        // Without the leading word there is no colour array to measure, so a body under 4 bytes is
        // passed over.
        if (n->Rec.SecType != rwNightColors || !n->Rec.HasData || n->Rec.Data.Size() < 4) return;
        const TSecNode* ext = n->Parent();
        // The way up is from the colours to the Extension and from there to the geometry. The
        // section does not carry the vertex count in what is read here, so it has to come from
        // that geometry's Struct.
        const TSecNode* geometry = ext ? ext->Parent() : nullptr;
        if (!geometry || geometry->Rec.SecType != rwGeometry) return;
        const TSecNode* s = StructOf(geometry);
        const auto g = s ? GeometryLayoutOf(s->Rec.Data.Memory(), s->Rec.Data.Size(), s->Rec.Version) : std::nullopt;
        if (!g) return;
        // Whole colours: a body of 1,604 bytes holds (1604 - 4) / 4 = 400, and a remainder under 4
        // bytes is dropped. Too few and too many are both reported.
        const uint64_t colours = (n->Rec.Data.Size() - 4) / 4;
        if (colours != uint64_t(g->Verts))
            run.Report(n, "it holds " + Num(colours) + " colours; the geometry has " + Num(uint64_t(g->Verts)) + " vertices");
    });
}

void UVAnimFirst(TCheckRun& run)
{
    // A UV animation dictionary ahead of the clump: a host that loads the model from memory reads the
    // first section as the clump.
    const TSecTree& tree = run.App.Doc.Tree;
    if (tree.TopCount() == 0 || tree.Top(0)->Rec.SecType != rwUVAnimDict) return;
    // The dictionary alone is no finding: a file without a clump at the top has no model it could
    // stand ahead of. The return ends the search at the first clump, so several clumps still give
    // one finding.
    for (uint32_t i = 1; i < tree.TopCount(); ++i)
        if (tree.Top(i)->Rec.SecType == rwClump)
            return run.Report(tree.Top(0), "the model begins with it; the clump comes after");
}

void TexturesPerMaterial(TCheckRun& run)
{
    run.App.Doc.Tree.ForEach([&](const TSecNode* n) {
        if (n->Rec.SecType != rwMaterial) return;
        // None or one is in order here; whether that agrees with the material's textured flag is
        // tested by StructCounts.
        if (const uint32_t k = ChildrenOfType(n, rwTexture); k > 1) run.Report(n, "it holds " + Num(k) + " textures");
    });
}

// ---------------------------------------------------------------- limits

void VertexLimit(TCheckRun& run)
{
    // The geometry's Struct: flags, counts, the face count and then the vertex count.
    run.App.Doc.Tree.ForEach([&](const TSecNode* n) {
        if (n->Rec.SecType != rwGeometry) return;
        const TSecNode* s = StructOf(n);
        // The vertex count is the third word, at offset 8, so 12 bytes are needed. It is read
        // straight from the body and not through GeometryLayoutOf, so native geometry is tested
        // too.
        if (!s || s->Rec.Data.Size() < 12) return;
        const int32_t vertices = int32_t(U32LE(s->Rec.Data.Memory() + 8));
        // A count of 65,535 passes, 65,536 is the first that is reported.
        if (vertices > 65535) run.Report(n, "it has " + Num(uint32_t(vertices)) + " vertices; at most 65,535 can be indexed");
    });
}

void TextureNames(TCheckRun& run)
{
    // Shared by texture natives and materials' textures so that both are held to the same limits.
    // The length is in bytes: 31 is what a 32-byte field holds with its closing zero.
    auto check = [&](const TSecNode* n, const std::string& name, const char* what) {
        if (name.empty())
            run.Report(n, std::string("its ") + what + " is empty");
        else if (name.size() > 31)
            run.Report(n, std::string("its ") + what + " \"" + name + "\" is " + Num(name.size()) + " bytes long; 31 fit");
    };
    run.App.Doc.Tree.ForEach([&](const TSecNode* n) {
        // A PC or Xbox texture native: platform, filter flags, then the name in 32 bytes.
        if (n->Rec.SecType == rwTextureNative) {
            const TSecNode* s = StructOf(n);
            // The name starts at offset 8 and its field is 32 bytes long, so 40 bytes must be
            // there before it is read.
            if (!s || s->Rec.Data.Size() < 40) return;
            const uint32_t platform = U32LE(s->Rec.Data.Memory());
            // The offsets below fit these platforms' header; on another value the bytes at 8 are
            // not taken for a name.
            if (platform != 8 && platform != 9 && platform != 5) return;
            check(n, NameIn(s->Rec.Data.Memory() + 8, 32), "texture name");
        }
        // A material's texture: its first String is the name.
        if (n->Rec.SecType == rwTexture && n->Parent() && n->Parent()->Rec.SecType == rwMaterial) {
            // The return after the first String ends the search even when that String holds no
            // data, so a later String is not mistaken for the name. A String without data is
            // passed over and not reported as an empty name.
            for (const TSecNode* c : *n)
                if (c->Rec.SecType == rwString) {
                    if (c->Rec.HasData) check(n, NameIn(c->Rec.Data.Memory(), c->Rec.Data.Size()), "texture name");
                    return;
                }
        }
    });
}

// A rule is one entry: the id it is known by, its severity, the texts for the user and the
// function that does the check. An entry without Targets takes the default that TRule gives. The
// designated initialisers must keep the order in which TRule declares its fields. Why and Fix
// describe the finding in general; the numbers of the case at hand come from the function's Report
// calls.
const TRule Table[] = {
    // (structure)
    { .Id = "structure.load-error",
        .Severity = TSeverity::Error,
        .Why = "A size that runs past its parent or the file: the games read past the section or stop.",
        .Fix = "Recalculate Section Sizes (Tools > Commands), or delete the damaged section.",
        .Run = LoadErrors },
    { .Id = "structure.struct-count",
        .Severity = TSeverity::Error,
        .Why = "The games read as many sections as the Struct counts: one missing or one more is read as "
               "something else, which crashes or drops the model.",
        .Fix = "Set the counts to the sections held (Tools > Исправить, or strandel-cli repair --fix struct-counts), "
               "or add or delete the sections.",
        .Run = StructCounts },
    { .Id = "structure.mixed-versions",
        .Severity = TSeverity::Warning,
        .Why = "Sections of another RenderWare version are read with that version's layout; tools that read "
               "the file's version only may misread them.",
        .Fix = "Stamp every section one version (Tools > Commands > Set File Version).",
        .Run = MixedVersions },
    { .Id = "structure.kept-bytes",
        .Severity = TSeverity::Note,
        .Why = "Bytes that belong to no section: the games skip them, some tools refuse the file.",
        .Fix = "Nothing needs fixing; Recalculate Section Sizes drops them from the sizes.",
        .Run = KeptBytes },
    { .Id = "atomic.indices",
        .Severity = TSeverity::Error,
        .Why = "The games take an atomic's frame and geometry from the clump's lists by these indices: one "
               "past the end reads memory that is no frame or geometry and crashes.",
        .Fix = "Correct the indices in the atomic's Struct (View in Hex Editor), or re-export the model.",
        .Run = AtomicIndices },
    { .Id = "frame.parents",
        .Severity = TSeverity::Error,
        .Why = "A parent out of range or a loop of parents makes the games walk the hierarchy forever or off "
               "its end.",
        .Fix = "Re-export the model, or correct the parent index in the frame list's Struct.",
        .Run = FrameParents },
    { .Id = "geometry.triangles",
        .Severity = TSeverity::Error,
        .Why = "A triangle's vertex or material past the geometry's arrays: the games read past them and "
               "crash or draw garbage.",
        .Fix = "Re-export the model; the triangles cannot be repaired by hand.",
        .Run = Triangles },
    { .Id = "geometry.vertex-limit",
        .Severity = TSeverity::Error,
        .Why = "Triangles index vertices with 16 bits: vertices past 65,535 cannot be drawn, and the games "
               "crash on such a geometry.",
        .Fix = "Split the mesh into several geometries in the modelling program.",
        .Run = VertexLimit },
    { .Id = "texture.name-length",
        .Severity = TSeverity::Error,
        .Targets = ctSamp,
        .Why = "The SA-MP host validates texture names: an empty one or one longer than 31 bytes fails with "
               "\"Could not validate\" (error 44007).",
        .Fix = "Cut the names to 31 bytes (Tools > Исправить, or strandel-cli repair --fix names) and rename the "
               "texture in the dictionary the same way.",
        .Run = TextureNames },
    { .Id = "material.texture-count",
        .Severity = TSeverity::Error,
        .Targets = ctSamp,
        .Why = "The SA-MP host accepts one texture per material; more fail its validation (error 44007).",
        .Fix = "Delete the extra Texture sections of the material.",
        .Run = TexturesPerMaterial },
    { .Id = "geometry.bin-mesh",
        .Severity = TSeverity::Warning,
        .Why = "The games build the meshes themselves, but several editors and collision makers need the Bin "
               "Mesh PLG and refuse or misread the model without it.",
        .Fix = "Build it from the triangles (Tools > Исправить, or strandel-cli repair --fix bin-mesh), or "
               "re-export the model with the Bin Mesh PLG.",
        .Run = BinMesh },
    { .Id = "geometry.night-colors",
        .Severity = TSeverity::Warning,
        .Why = "San Andreas reads a night colour per vertex: fewer read past the section, more are ignored.",
        .Fix = "Re-export the model's night colours, or delete the Night Vertex Colors section.",
        .Run = NightColors },
    { .Id = "structure.top-extension",
        .Severity = TSeverity::Warning,
        .Why = "The games read the stream on and take the Extension as the last part of the section before it; "
               "tools that follow the sizes see a section of its own and drop or refuse it.",
        .Fix = "Move the Extension into the section before it as its last child (cut it, select that section, "
               "Paste Into), then Recalculate Section Sizes.",
        .Run = TopExtension },
    { .Id = "binmesh.ranges",
        .Severity = TSeverity::Error,
        .Why = "The games draw the meshes of the Bin Mesh PLG: an index past the vertices or a material past "
               "the list reads past the geometry's arrays and crashes.",
        .Fix = "Re-export the model, or delete the Bin Mesh PLG and let a tool that builds it write it anew.",
        .Run = BinMeshRanges },
    { .Id = "binmesh.face-type",
        .Severity = TSeverity::Warning,
        .Why = "The games draw what the Bin Mesh PLG says; tools that take the geometry's TriStrip flag instead "
               "join the triangles wrongly and show a torn model.",
        .Fix = "Set or clear the TriStrip flag (bit 0 of the geometry's flags) to match (View in Hex Editor), "
               "or re-export the model.",
        .Run = BinMeshFaceType },
    { .Id = "skin.bones",
        .Severity = TSeverity::Error,
        .Why = "A skinned model takes a bone matrix per node of the clump's HAnim hierarchy: another bone "
               "count, or a vertex weighted to a bone past it, reads past the matrices and crashes.",
        .Fix = "Re-export the model with its skeleton; the bones cannot be repaired by hand.",
        .Run = SkinBones },
    { .Id = "skin.weights",
        .Severity = TSeverity::Warning,
        .Why = "The weights of a vertex should sum to 1: otherwise the vertex shrinks towards the model's "
               "origin or swells as it animates.",
        .Fix = "Normalise them (Tools > Исправить, or strandel-cli repair --fix skin-weights), or in the modelling "
               "program and re-export.",
        .Run = SkinWeights },
    { .Id = "hanim.nodes",
        .Severity = TSeverity::Error,
        .Why = "The games find a frame's bone by its node id in the hierarchy: an id listed twice or not at all "
               "leaves a bone without its frame, and the animation crashes or tears the model.",
        .Fix = "Re-export the model with its skeleton, or correct the ids in the HAnim PLG sections.",
        .Run = HAnimNodes },
    { .Id = "geometry.texture-sets",
        .Severity = TSeverity::Warning,
        .Why = "Readers that trust the flags read the triangles and morph targets from the wrong place when "
               "the body holds another number of texture coordinate sets.",
        .Fix = "Repair the flags (Tools > Исправить, or strandel-cli repair --fix texture-sets), or re-export "
               "the model.",
        .Run = TextureSets },
    { .Id = "geometry.bounding-sphere",
        .Severity = TSeverity::Warning,
        .Why = "The games cull a model by the bounding sphere of its geometry: parts outside it vanish near "
               "the edges of the screen or up close.",
        .Fix = "Recompute the spheres (Tools > Исправить, or strandel-cli repair --fix bounds).",
        .Run = BoundingSpheres },
    { .Id = "geometry.morph-targets",
        .Severity = TSeverity::Error,
        .Why = "The games read as many morph targets as the geometry counts, and a Morph PLG interpolates "
               "between the targets it names: a target past the body or past the count reads past the "
               "geometry's arrays.",
        .Fix = "Re-export the model with its morph targets, or correct the interpolators' target numbers in "
               "the Morph PLG (View in Hex Editor).",
        .Run = MorphTargets },
    { .Id = "world.counts",
        .Severity = TSeverity::Error,
        .Why = "The engine builds a world's sectors by the counts and totals of its Struct: other numbers than "
               "its sectors hold read past what was built.",
        .Fix = "Export the world again, or correct the counts in the World's Struct (View in Hex Editor).",
        .Run = WorldCounts },
    { .Id = "world.triangles",
        .Severity = TSeverity::Error,
        .Why = "A sector's triangle past its vertices or the world's materials reads past the arrays and "
               "crashes or draws garbage.",
        .Fix = "Export the world again; the triangles cannot be repaired by hand.",
        .Run = WorldTriangles },
    { .Id = "geometry.native-data",
        .Severity = TSeverity::Error,
        .Why = "Native geometry keeps its vertices in the Native Data PLG: without it the games find no "
               "vertices to draw and crash.",
        .Fix = "Re-export the model for the PC (without native geometry), or clear the native flag and add "
               "the vertex arrays.",
        .Run = NativeData },
    { .Id = "texture.levels",
        .Severity = TSeverity::Error,
        .Why = "The games upload every level the header names: a level shorter than its size, or past the "
               "body, reads past the texture and crashes or draws garbage.",
        .Fix = "Export the texture again from a texture editor, or re-import it into the dictionary.",
        .Run = TextureLevels },
    { .Id = "effect2d.entries",
        .Severity = TSeverity::Error,
        .Why = "San Andreas reads as many 2d effects as the section counts, each by its size: one past the "
               "body reads past the section.",
        .Fix = "Export the 2d effects again, or delete the 2d Effect section.",
        .Run = EffectEntries },
    { .Id = "effect2d.sizes",
        .Severity = TSeverity::Warning,
        .Why = "San Andreas reads each 2d effect type with its own layout: an entry of another size, or of a "
               "type it does not know, is misread or skipped.",
        .Fix = "Export the 2d effects again with a tool that knows their types.",
        .Run = EffectSizes },
    { .Id = "breakable.counts",
        .Severity = TSeverity::Error,
        .Why = "San Andreas builds the pieces of a breakable object from these arrays: counts past the body or "
               "faces past the vertices and materials crash it when the object breaks.",
        .Fix = "Export the breakable data again, or set its first word to 0 (no breakable data).",
        .Run = BreakableCounts },
    { .Id = "collision.ranges",
        .Severity = TSeverity::Error,
        .Why = "San Andreas reads the vehicle's collision from this record: arrays past the body crash it, and "
               "a mesh beyond 256 units cannot be held by its fixed-point vertices.",
        .Fix = "Export the collision again with a collision editor and put it back (Import Section Data).",
        .Run = CollisionRanges },
    { .Id = "collision.bounds",
        .Severity = TSeverity::Warning,
        .Why = "The game tests the record's bounding box and sphere before its spheres, boxes and faces: whatever "
               "lies outside them is never hit, so the vehicle sinks into the ground or is driven through there.",
        .Fix = "Grow the bounds to hold them (Tools > Исправить, or strandel-cli repair --fix collision-bounds), or "
               "export the collision again with a collision editor.",
        .Run = CollisionBounds },
    { .Id = "model.missing-textures",
        .Severity = TSeverity::Warning,
        .Why = "A texture the dictionary lacks is drawn white, or taken from another dictionary loaded earlier "
               "that happens to hold one of that name.",
        .Fix = "Add the texture to the dictionary, or rename the material's texture (Edit String) to one it "
               "holds.",
        .Run = MissingTextures },
    { .Id = "model.unused-textures",
        .Severity = TSeverity::Note,
        .Why = "Textures no material names take memory and load time for nothing (another model sharing the "
               "dictionary may use them).",
        .Fix = "Delete the textures from the dictionary if no other model uses it.",
        .Run = UnusedTextures },
    { .Id = "uvanim.before-clump",
        .Severity = TSeverity::Warning,
        .Targets = ctSamp | ctMta,
        .Why = "Hosts that load a model from memory take the first section for the clump and reject the file.",
        .Fix = "Move the UV animation dictionary after the clump, or delete it if the model does not animate "
               "its textures.",
        .Run = UVAnimFirst },
};

} // namespace

// A view, not a copy: Table has static storage, so the span stays valid for as long as the program
// runs. Its length comes from the array itself, so a rule added to the table is handed out with no
// count to update.
std::span<const TRule> Rules() { return Table; }

} // namespace strandel
