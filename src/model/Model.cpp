#include "Model.h"

#include "ByteIO.h"
#include "Catalogue.h"
#include "CollisionLayout.h"
#include "Document.h"
#include "GeometryLayout.h"
#include "SectionIds.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <string_view>
#include <type_traits>

namespace strandel {

namespace {

// Coordinates further out than this are no model's: a damaged or foreign array read as floats.
constexpr float FarOut = 1.0e7f;

const TSecNode* StructOf(const TSecNode* n)
{
    const TSecNode* s = ChildOfType(n, rwStruct);
    return s && s->Rec.HasData ? s : nullptr;
}

const TSecNode* AncestorOfType(const TSecNode* n, uint32_t type)
{
    for (; n; n = n->Parent())
        if (n->Rec.SecType == type) return n;
    return nullptr;
}

std::string StringOf(const TSecNode* s)
{
    if (!s || !s->Rec.HasData) return {};
    const auto* p = reinterpret_cast<const char*>(s->Rec.Data.Memory());
    return std::string(p, strnlen(p, s->Rec.Data.Size()));
}

bool Drawable(const float* v) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]) && std::fabs(v[0]) < FarOut && std::fabs(v[1]) < FarOut && std::fabs(v[2]) < FarOut; }

// An array of little-endian words as the file has them: one copy where the host is little-endian too (a
// million vertices are read at every selection), else word by word. Bytes past the end read as zeros.
template <typename T>
void ReadArray(TByteReader r, int64_t at, int64_t count, std::vector<T>& out)
{
    static_assert(sizeof(T) == 2 || sizeof(T) == 4);
    out.resize(size_t(count));
    if constexpr (std::endian::native == std::endian::little) {
        r.SetPosition(size_t(at));
        r.Read(out.data(), sizeof(T) * size_t(count));
    } else {
        for (int64_t i = 0; i < count; ++i) {
            const size_t byte = size_t(at) + sizeof(T) * size_t(i);
            if constexpr (sizeof(T) == 2) out[size_t(i)] = r.U16At(byte);
            else if constexpr (std::is_floating_point_v<T>) out[size_t(i)] = r.F32At(byte);
            else out[size_t(i)] = r.U32At(byte);
        }
    }
}

// The materials of a geometry's Material List: each entry a material of its own or the same as an
// earlier one.
std::vector<TModelMaterial> MaterialsOf(const TSecNode* geometry)
{
    std::vector<TModelMaterial> out;
    const TSecNode* list = ChildOfType(geometry, rwMaterialList);
    if (!list) return out;
    std::vector<const TSecNode*> own;
    for (const TSecNode* c : *list)
        if (c->Rec.SecType == rwMaterial) own.push_back(c);
    std::vector<int32_t> entries;
    if (const TSecNode* s = StructOf(list)) {
        const TByteReader r(s->Rec.Data.Memory(), s->Rec.Data.Size());
        const uint32_t count = std::min<uint32_t>(r.U32At(0), uint32_t((s->Rec.Data.Size() / 4) - (s->Rec.Data.Size() ? 1 : 0)));
        for (uint32_t i = 0; i < count; ++i) entries.push_back(int32_t(r.U32At(4 + 4 * size_t(i))));
    }
    if (entries.empty()) entries.assign(own.size(), -1);
    size_t next = 0;
    for (int32_t e : entries) {
        if (e >= 0 && size_t(e) < out.size()) {
            out.push_back(out[size_t(e)]);
            continue;
        }
        TModelMaterial m;
        if (next < own.size()) {
            m.Node = own[next++];
            if (const TSecNode* s = StructOf(m.Node); s && s->Rec.Data.Size() >= 8)
                std::memcpy(m.Color.data(), s->Rec.Data.Memory() + 4, 4);
            if (const TSecNode* t = ChildOfType(m.Node, rwTexture)) {
                int k = 0;
                for (const TSecNode* c : *t)
                    if (c->Rec.SecType == rwString) (k++ == 0 ? m.Texture : m.Mask) = StringOf(c);
            }
        }
        out.push_back(std::move(m));
    }
    return out;
}

// Where a stored triangle keeps its first, second and third vertex and its material (byte offsets of
// 16-bit words in its 8 bytes).
struct TTriangleSlots {
    size_t A, B, C, Material;
};

// Takes a part's triangles: the ones naming a vertex the part lacks or cannot draw are left out, a material
// past the part's list (the owner's, "geometry" or "world") is kept as -1 (drawn plain); both are counted
// into the notes when Finish is called.
template <typename Note>
class TTriangleAdder {
public:
    TTriangleAdder(TModelPart& part, int64_t capacity, const char* owner, const Note& note)
        : Part(part), Owner(owner), NoteOf(note), Verts(int64_t(part.Positions.size() / 3)),
          Materials(int64_t(part.Materials.size())), Bad(size_t(Verts))
    {
        for (int64_t v = 0; v < Verts; ++v)
            if (!Drawable(&part.Positions[size_t(3 * v)])) {
                Bad[size_t(v)] = true;
                ++BadVerts;
            }
        part.Indices.resize(size_t(3 * capacity));
        part.TriangleMaterial.resize(size_t(capacity));
        Index = part.Indices.data();
        Material = part.TriangleMaterial.data();
    }

    // At most capacity triangles are added.
    void Add(uint32_t a, uint32_t b, uint32_t c, int64_t m)
    {
        if (a >= Verts || b >= Verts || c >= Verts || Bad[a] || Bad[b] || Bad[c]) {
            ++Dropped;
            return;
        }
        *Index++ = a;
        *Index++ = b;
        *Index++ = c;
        const bool known = m >= 0 && m < Materials;
        if (!known) ++NoMaterial;
        *Material++ = known ? int32_t(m) : -1;
    }

    void Finish()
    {
        Part.Indices.resize(size_t(Index - Part.Indices.data()));
        Part.TriangleMaterial.resize(size_t(Material - Part.TriangleMaterial.data()));
        if (BadVerts) NoteOf(GroupThousands(uint64_t(BadVerts)) + " vertices are no finite numbers or lie too far out.");
        if (Dropped) NoteOf(GroupThousands(uint64_t(Dropped)) + " triangles that name a missing or unusable vertex are not drawn.");
        // (Tools write geometries without materials, every triangle naming material 0.)
        if (NoMaterial && Materials == 0) NoteOf((Owner == std::string_view("geometry") ? std::string("it") : std::string("the ") + Owner)
            + " has no materials; its triangles are drawn plain.");
        else if (NoMaterial) NoteOf(GroupThousands(uint64_t(NoMaterial)) + " triangles name a material the " + Owner + " lacks.");
    }

private:
    TModelPart& Part;
    const char* Owner;
    const Note& NoteOf;
    const int64_t Verts, Materials;
    std::vector<bool> Bad;
    int64_t BadVerts = 0, Dropped = 0, NoMaterial = 0;
    uint32_t* Index = nullptr;
    int32_t* Material = nullptr;
};

// Reads faces triangles of 8 bytes from at, their materials numbered from materialBase on.
template <typename Note>
void ReadTriangles(const TByteReader& r, int64_t at, int64_t faces, TTriangleSlots slots, int64_t materialBase, const char* owner,
    TModelPart& part, const Note& note)
{
    TTriangleAdder<Note> add(part, faces, owner, note);
    // The triangles are read a block at a time: a copy of them all would be fresh memory, which the system
    // must zero first.
    constexpr int64_t Block = 4096;
    std::vector<uint16_t> words;
    const size_t A = slots.A / 2, B = slots.B / 2, C = slots.C / 2, M = slots.Material / 2;
    for (int64_t f = 0; f < faces; ++f) {
        if (f % Block == 0) ReadArray(r, at + 8 * f, 4 * std::min(Block, faces - f), words);
        const uint16_t* t = &words[size_t(4 * (f % Block))];
        add.Add(t[A], t[B], t[C], materialBase + t[M]);
    }
    add.Finish();
}

// The triangles of a geometry whose Struct stores none, from its Bin Mesh PLG: the face type (0 a triangle
// list, 1 a strip), the split count, the index count of all splits; per split its index count, its
// material, then its vertex indices, four bytes each (read as ForEachSplitTriangle says).
template <typename Note>
void ReadBinMeshTriangles(const TSecNode* mesh, TModelPart& part, const Note& note)
{
    const size_t size = mesh->Rec.Data.Size();
    const TByteReader r(mesh->Rec.Data.Memory(), size);
    if (size < 12) {
        note("its Struct stores no triangles and its Bin Mesh PLG is cut short; nothing is drawn.");
        return;
    }
    const uint32_t type = r.U32At(0);
    uint32_t splits = r.U32At(4);
    if (type > 1) {
        note("its Struct stores no triangles and its Bin Mesh PLG has face type " + GroupThousands(type)
            + ", which is neither a list nor a strip; nothing is drawn.");
        return;
    }
    // Every index stands in at most one triangle of a list and three of a strip's.
    const int64_t indices = int64_t((size - 12) / 4);
    TTriangleAdder<Note> add(part, type == 0 ? indices / 3 : indices, "geometry", note);
    size_t at = 12;
    uint32_t read = 0;
    std::vector<uint32_t> split;
    for (; read < splits && at + 8 <= size; ++read) {
        const uint32_t count = r.U32At(at), material = r.U32At(at + 4);
        at += 8;
        const size_t held = std::min<size_t>(count, (size - at) / 4);
        ReadArray(r, int64_t(at), int64_t(held), split);
        at += 4 * held;
        ForEachSplitTriangle(type == 1, held, [&](uint64_t k) { return split[size_t(k)]; },
            [&](uint32_t a, uint32_t b, uint32_t c) { add.Add(a, b, c, material); });
        if (held < count) {
            note("its Bin Mesh PLG ends inside split " + GroupThousands(read + 1) + "; the rest is not drawn.");
            splits = 0;
            break;
        }
    }
    if (read < splits) note("its Bin Mesh PLG counts " + GroupThousands(splits) + " splits, of which its body holds "
            + GroupThousands(read) + "; the rest are not drawn.");
    add.Finish();
}

// Reads one geometry's arrays; what cannot be drawn is counted into the notes.
TModelPart ReadGeometry(const TSecNode* geometry, TModel& model)
{
    TModelPart part;
    part.Geometry = geometry;
    const TSecNode* s = StructOf(geometry);
    const auto note = [&](const std::string& text) { model.Notes.push_back("Geometry at byte " + GroupThousands(geometry->Rec.Offset - HeaderSize) + ": " + text); };
    if (!s) {
        note("it has no Struct with data; nothing is drawn.");
        return part;
    }
    const uint8_t* body = s->Rec.Data.Memory();
    const size_t size = s->Rec.Data.Size();
    const std::optional<TGeometryLayout> g = GeometryLayoutOf(body, size, s->Rec.Version);
    if (!g) {
        note("its Struct is cut short; nothing is drawn.");
        return part;
    }
    if (g->Native) {
        note("its vertices are kept in a platform's native data, which is not drawn.");
        return part;
    }
    const std::vector<TMorphTargetAt> targets = MorphTargetsOf(body, size, *g);
    if (targets.empty() || targets[0].VerticesAt < 0) {
        note("it stores no vertex positions; nothing is drawn.");
        return part;
    }
    const TByteReader r(body, size);
    const int64_t verts = g->Verts;
    const TMorphTargetAt& t = targets[0];
    for (int k = 0; k < 4; ++k) part.Sphere[size_t(k)] = r.F32At(size_t(t.SphereAt + 4 * k));
    ReadArray(r, t.VerticesAt, 3 * verts, part.Positions);
    if (t.NormalsAt >= 0) ReadArray(r, t.NormalsAt, 3 * verts, part.Normals);
    const int64_t uvAt = g->TrianglesAt - 8 * verts * g->TextureSets;
    if (g->TextureSets > 0 && uvAt >= 0 && uvAt + 8 * verts <= int64_t(size)) ReadArray(r, uvAt, 2 * verts, part.Uvs);
    const int64_t prelitAt = uvAt - 4 * verts;
    if ((g->Flags & 0x08) && prelitAt >= 16 && prelitAt + 4 * verts <= int64_t(size))
        part.Colors.assign(body + prelitAt, body + prelitAt + 4 * verts);

    part.Materials = MaterialsOf(geometry);
    const int64_t faces = std::min<int64_t>(g->Faces, std::max<int64_t>(0, (int64_t(size) - g->TrianglesAt) / 8));
    if (faces < g->Faces) note(GroupThousands(uint64_t(g->Faces - faces)) + " triangles lie past the end of its Struct.");
    if (g->Faces == 0)
        if (const TSecNode* mesh = ChildOfType(ChildOfType(geometry, rwExtension), rwBinMesh); mesh && mesh->Rec.HasData) {
            ReadBinMeshTriangles(mesh, part, note);
            return part;
        }
    // Stored as the second vertex, the first, the material, the third.
    ReadTriangles(r, g->TrianglesAt, faces, { 2, 0, 6, 4 }, 0, "geometry", part, note);
    return part;
}

// One Atomic Section of a world: its arrays lie where the world's format puts them, its triangles name the
// world's materials from the sector's base on, and it stores a box instead of a sphere.
TModelPart ReadSector(const TSecNode* sector, const std::vector<TModelMaterial>& materials, TModel& model)
{
    TModelPart part;
    part.Geometry = sector;
    const auto note = [&](const std::string& text) { model.Notes.push_back("Atomic Section at byte " + GroupThousands(sector->Rec.Offset - HeaderSize) + ": " + text); };
    const TSecNode* s = StructOf(sector);
    const std::optional<TSectorLayout> l = SectorLayoutOf(s);
    if (!l) {
        note(s ? "its Struct or its world's is cut short; nothing is drawn." : "it has no Struct with data; nothing is drawn.");
        return part;
    }
    if (l->Native) {
        note("its vertices are kept in a platform's native data, which is not drawn.");
        return part;
    }
    const uint8_t* body = s->Rec.Data.Memory();
    const int64_t size = int64_t(s->Rec.Data.Size());
    if (l->TrianglesAt > size) {
        note("its vertex arrays run past the end of its Struct; nothing is drawn.");
        return part;
    }
    const TByteReader r(body, size_t(size));
    const int64_t verts = l->Verts;
    ReadArray(r, l->PositionsAt, 3 * verts, part.Positions);
    if (l->NormalsAt >= 0) {
        part.Normals.resize(size_t(3 * verts));
        for (int64_t v = 0; v < verts; ++v)
            for (int k = 0; k < 3; ++k) part.Normals[size_t(3 * v + k)] = float(int8_t(body[l->NormalsAt + 4 * v + k])) / 128.0f;
    }
    if (l->PrelitAt >= 0) part.Colors.assign(body + l->PrelitAt, body + l->PrelitAt + 4 * verts);
    if (l->UvsAt >= 0) ReadArray(r, l->UvsAt, 2 * verts, part.Uvs);
    // The sphere around the sector's box.
    float lo[3], hi[3], d = 0;
    for (int k = 0; k < 3; ++k) {
        lo[k] = r.F32At(size_t(12 + 4 * k));
        hi[k] = r.F32At(size_t(24 + 4 * k));
        part.Sphere[size_t(k)] = (lo[k] + hi[k]) / 2;
        d += (hi[k] - lo[k]) * (hi[k] - lo[k]);
    }
    part.Sphere[3] = std::sqrt(d) / 2;
    if (!Drawable(part.Sphere.data()) || !std::isfinite(part.Sphere[3])) part.Sphere = {};
    part.PrelightPlusLight = l->Format & 0x20;
    part.Materials = materials;
    const int64_t faces = std::min<int64_t>(l->Triangles, (size - l->TrianglesAt) / 8);
    if (faces < l->Triangles) note(GroupThousands(uint64_t(l->Triangles - faces)) + " triangles lie past the end of its Struct.");
    // From RW 3.6.0.2 on the three vertices come first, before that the material.
    const TTriangleSlots slots = l->MaterialLast ? TTriangleSlots { 0, 2, 4, 6 } : TTriangleSlots { 2, 4, 6, 0 };
    ReadTriangles(r, l->TrianglesAt, faces, slots, l->MaterialBase, "world", part, note);
    return part;
}

// The Atomic Sections below a sector in file order (left before right), as parts.
void PlaceSectors(const TSecNode* n, const std::vector<TModelMaterial>& materials, TModel& model)
{
    for (const TSecNode* c : *n) {
        if (c->Rec.SecType == rwWorldSector) model.Parts.push_back(ReadSector(c, materials, model));
        else if (c->Rec.SecType == rwPlaneSection) PlaceSectors(c, materials, model); // as deep as the loader's nesting limit
    }
}

// Every frame of the clump in the clump's space: its own matrix (right, up, at, position) after its
// parents', and its name from the Extension that stands for it in the Frame List (the first Extension is
// the first frame's).
std::vector<TModelFrame> Frames(const TSecNode* clump, TModel& model)
{
    std::vector<TModelFrame> out;
    const TSecNode* list = ChildOfType(clump, rwFrameList);
    const TSecNode* s = list ? StructOf(list) : nullptr;
    if (!s) return out;
    const TByteReader r(s->Rec.Data.Memory(), s->Rec.Data.Size());
    const uint32_t count = uint32_t(std::min<uint64_t>(r.U32At(0), (s->Rec.Data.Size() >= 4 ? s->Rec.Data.Size() - 4 : 0) / 56));
    std::vector<TMatrix> local(count);
    std::vector<int32_t> parent(count);
    for (uint32_t i = 0; i < count; ++i) {
        const size_t at = 4 + 56 * size_t(i);
        TMatrix m = IdentityMatrix;
        for (int c = 0; c < 4; ++c)
            for (int k = 0; k < 3; ++k) m[size_t(c * 4 + k)] = r.F32At(at + 4 * size_t(c * 3 + k));
        bool sane = true;
        for (float v : m) sane = sane && std::isfinite(v) && std::fabs(v) < FarOut;
        if (!sane) {
            model.Notes.push_back("Frame " + std::to_string(i) + " has a matrix that is no finite numbers; it is taken as none.");
            m = IdentityMatrix;
        }
        local[i] = m;
        parent[i] = int32_t(r.U32At(at + 48));
    }
    // A parent comes before its children; one that does not (or names no frame) counts as none, which
    // also ends any loop of parents.
    out.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        const int32_t p = parent[i];
        const bool placed = p >= 0 && uint32_t(p) < i;
        out[i].Matrix = placed ? MultiplyMatrices(out[size_t(p)].Matrix, local[i]) : local[i];
        out[i].Parent = placed ? p : -1;
    }
    size_t frame = 0;
    for (const TSecNode* c : *list) {
        if (c->Rec.SecType != rwExtension) continue;
        if (frame >= count) break;
        out[frame++].Name = StringOf(ChildOfType(c, rwFrameName));
    }
    return out;
}

void PlaceAtomics(const TSecNode* clump, TModel& model)
{
    model.Frames = Frames(clump, model);
    const std::vector<TModelFrame>& frames = model.Frames;
    std::vector<const TSecNode*> geometries;
    if (const TSecNode* list = ChildOfType(clump, rwGeometryList))
        for (const TSecNode* c : *list)
            if (c->Rec.SecType == rwGeometry) geometries.push_back(c);
    for (const TSecNode* atomic : *clump) {
        if (atomic->Rec.SecType != rwAtomic) continue;
        const TSecNode* s = StructOf(atomic);
        if (!s || s->Rec.Data.Size() < 8) {
            model.Notes.push_back("An atomic without its Struct is not drawn.");
            continue;
        }
        const uint32_t frame = U32LE(s->Rec.Data.Memory()), geometry = U32LE(s->Rec.Data.Memory() + 4);
        // Before RW 3.? an atomic could hold its geometry itself.
        const TSecNode* g = geometry < geometries.size() ? geometries[geometry] : ChildOfType(atomic, rwGeometry);
        if (!g) {
            model.Notes.push_back("An atomic names geometry " + std::to_string(geometry) + ", which the clump lacks.");
            continue;
        }
        TModelPart part = ReadGeometry(g, model);
        part.Atomic = atomic;
        if (frame < frames.size()) part.Matrix = frames[frame].Matrix;
        else model.Notes.push_back("An atomic names frame " + std::to_string(frame) + ", which the clump lacks; it is drawn unmoved.");
        model.Parts.push_back(std::move(part));
    }
}

void Bound(TModel& model)
{
    bool any = false;
    for (const TModelPart& p : model.Parts)
        for (size_t i = 0; i < p.Indices.size(); ++i) {
            const std::array<float, 3> w = TransformPoint(p.Matrix, &p.Positions[size_t(p.Indices[i]) * 3]);
            for (int k = 0; k < 3; ++k) {
                model.Min[size_t(k)] = any ? std::min(model.Min[size_t(k)], w[size_t(k)]) : w[size_t(k)];
                model.Max[size_t(k)] = any ? std::max(model.Max[size_t(k)], w[size_t(k)]) : w[size_t(k)];
            }
            any = true;
        }
}

} // namespace

TMatrix MultiplyMatrices(const TMatrix& a, const TMatrix& b)
{
    TMatrix out {};
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) {
            float v = 0;
            for (int k = 0; k < 4; ++k) v += a[size_t(k * 4 + r)] * b[size_t(c * 4 + k)];
            out[size_t(c * 4 + r)] = v;
        }
    return out;
}

size_t TModel::Triangles() const
{
    size_t n = 0;
    for (const TModelPart& p : Parts) n += p.Indices.size() / 3;
    return n;
}

const TSecNode* ModelSectionOf(const TSecNode* node)
{
    // The nearest model section; a section of a clump shows the clump, as its atomics place it.
    for (const TSecNode* n = node; n; n = n->Parent())
        switch (n->Rec.SecType) {
        case rwGeometry:
        case rwAtomic:
        case rwClump:
        case rwGeometryList:
            if (const TSecNode* clump = AncestorOfType(n, rwClump)) return clump;
            return n;
        // A section of a world shows the whole world, every sector in place.
        case rwWorld:
        case rwPlaneSection:
        case rwWorldSector:
            if (const TSecNode* world = AncestorOfType(n, rwWorld)) return world;
            return n;
        default:
            break;
        }
    return nullptr;
}

std::string DictionaryBeside(const std::string& model)
{
    const size_t dot = model.find_last_of('.'), slash = model.find_last_of('/');
    const bool ext = dot != std::string::npos && (slash == std::string::npos || slash < dot);
    return (ext ? model.substr(0, dot) : model) + ".txd";
}

namespace {

// The collision record a clump carries in its Extension, with its mesh, spheres and boxes.
std::optional<TModelCollision> ReadCollision(const TSecNode* clump, TModel& model)
{
    const TSecNode* record = ChildOfType(ChildOfType(clump, rwExtension), rwCollisionModel);
    if (!record || !record->Rec.HasData) return std::nullopt;
    const uint8_t* b = record->Rec.Data.Memory();
    const std::optional<TCollision> c = CollisionOf(b, record->Rec.Data.Size());
    if (!c) {
        model.Notes.push_back("The clump's collision record is of the first version or its arrays pass its body; it is not drawn.");
        return std::nullopt;
    }
    TModelCollision out;
    out.Vertices.reserve(size_t(3 * c->Vertices));
    for (uint64_t v = 0; v < c->Vertices; ++v) {
        const std::array<float, 3> p = CollisionVertex(b, *c, v);
        out.Vertices.insert(out.Vertices.end(), p.begin(), p.end());
    }
    for (uint64_t f = 0; f < c->Faces; ++f) {
        const std::array<uint32_t, 3> face = CollisionFace(b, *c, f);
        out.Faces.insert(out.Faces.end(), face.begin(), face.end());
    }
    for (uint64_t k = 0; k < c->Spheres; ++k) out.Spheres.push_back(CollisionSphere(b, *c, k));
    for (uint64_t k = 0; k < c->Boxes; ++k) out.Boxes.push_back(CollisionBox(b, *c, k));
    return out;
}

} // namespace

std::optional<TModel> BuildModel(const TDocument&, const TSecNode* node)
{
    const TSecNode* shown = ModelSectionOf(node);
    if (!shown) return std::nullopt;
    TModel model;
    switch (shown->Rec.SecType) {
    case rwClump:
        PlaceAtomics(shown, model);
        model.Collision = ReadCollision(shown, model);
        break;
    case rwAtomic:
        // An atomic outside a clump: its own geometry, unmoved.
        if (const TSecNode* g = ChildOfType(shown, rwGeometry)) {
            model.Parts.push_back(ReadGeometry(g, model));
            model.Parts.back().Atomic = shown;
        }
        break;
    case rwGeometryList:
        for (const TSecNode* c : *shown)
            if (c->Rec.SecType == rwGeometry) model.Parts.push_back(ReadGeometry(c, model));
        break;
    case rwWorld:
        PlaceSectors(shown, MaterialsOf(shown), model);
        break;
    case rwPlaneSection:
    case rwWorldSector:
        model.Notes.push_back("A sector outside a World is not drawn: the World's format says which arrays it holds.");
        break;
    default:
        model.Parts.push_back(ReadGeometry(shown, model));
        break;
    }
    Bound(model);
    return model;
}

THighlight HighlightOf(const TModel& model, const TSecNode* selected)
{
    THighlight h;
    h.WholePart.assign(model.Parts.size(), false);
    h.Triangles.resize(model.Parts.size());
    if (!selected) return h;
    const TSecNode* material = AncestorOfType(selected, rwMaterial);
    for (size_t i = 0; i < model.Parts.size(); ++i) {
        const TModelPart& p = model.Parts[i];
        for (const TSecNode* n = selected; n; n = n->Parent())
            if (n == p.Atomic || (n == p.Geometry && !material)) h.WholePart[i] = true;
        // A Plane Section marks every sector below it.
        if (selected->Rec.SecType == rwPlaneSection)
            for (const TSecNode* n = p.Geometry; n; n = n->Parent())
                if (n == selected) h.WholePart[i] = true;
        if (!material) continue;
        for (size_t m = 0; m < p.Materials.size(); ++m) {
            if (p.Materials[m].Node != material) continue;
            for (size_t t = 0; t < p.TriangleMaterial.size(); ++t)
                if (p.TriangleMaterial[t] == int32_t(m)) h.Triangles[i].push_back(uint32_t(t));
        }
    }
    return h;
}

} // namespace strandel
