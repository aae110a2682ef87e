// The sample files. Every number is written field by field in the order the RenderWare stream holds it;
// the comments name the fields as the format defines them. Coordinates are binary fractions and the
// bone rotations are axis flips, so every float comes out the same on any machine.
#include "Samples.h"

#include "Ps2Raster.h"
#include "SectionIds.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace strandel {

namespace {


struct Vec3 {
    float x, y, z;
};
Vec3 operator*(float s, Vec3 v)
{
    return { s * v.x, s * v.y, s * v.z };
}
Vec3 operator+(Vec3 a, Vec3 b)
{
    return { a.x + b.x, a.y + b.y, a.z + b.z };
}
float Dot(Vec3 a, Vec3 b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// A frame matrix as RenderWare stores it: the rows right, up and at, then the position. A point v of the
// frame lies at v.x right + v.y up + v.z at + pos in the parent.
struct Matrix {
    Vec3 right, up, at, pos;
};

constexpr Matrix Identity(Vec3 pos)
{
    return { { 1, 0, 0 }, { 0, 1, 0 }, { 0, 0, 1 }, pos };
}
// Half a turn about the up axis (y): the legs hang down their own at axis.
constexpr Matrix Flipped(Vec3 pos)
{
    return { { -1, 0, 0 }, { 0, 1, 0 }, { 0, 0, -1 }, pos };
}

Vec3 Apply(Vec3 v, const Matrix& m)
{
    return v.x * m.right + v.y * m.up + v.z * m.at;
}

// The frame in the space of parent's space: local then parent.
Matrix Combine(const Matrix& local, const Matrix& parent)
{
    return { Apply(local.right, parent), Apply(local.up, parent), Apply(local.at, parent),
        Apply(local.pos, parent) + parent.pos };
}

// Inverse of a rotation-and-translation matrix: the transposed rotation and the position taken back
// through it. 0 - x keeps a zero positive.
Matrix Inverse(const Matrix& m)
{
    Matrix r;
    r.right = { m.right.x, m.up.x, m.at.x };
    r.up = { m.right.y, m.up.y, m.at.y };
    r.at = { m.right.z, m.up.z, m.at.z };
    r.pos = { 0.0f - Dot(m.pos, m.right), 0.0f - Dot(m.pos, m.up), 0.0f - Dot(m.pos, m.at) };
    return r;
}

struct FrameDef {
    TSampleFrame frame;
    Matrix local;
    uint32_t flags; // matrix flags as the exporters leave them
};

// A GTA-style ped skeleton, feet at z = -0.9375, face towards +y, left side on +x. The bone order is the
// depth-first order of the hierarchy; the node flags say where a branch ends (1) and where a later sibling
// still needs the parent (2).
const std::array<FrameDef, SampleFrameCount> Frames { {
    { { "ped", -1, -1, 0 }, Identity({ 0, 0, 0 }), 0x00020003 },
    { { "Root", 0, 0, 0 }, Identity({ 0, 0, 0 }), 3 },
    { { "Pelvis", 1, 1, 0 }, Identity({ 0, 0, 0 }), 3 },
    { { "Spine", 2, 2, 2 }, Identity({ 0, 0, 0.125f }), 3 },
    { { "Spine1", 3, 3, 0 }, Identity({ 0, 0, 0.25f }), 3 },
    { { "Neck", 4, 4, 2 }, Identity({ 0, 0, 0.25f }), 3 },
    { { "Head", 5, 5, 1 }, Identity({ 0, 0, 0.125f }), 3 },
    { { "Bip01 L Clavicle", 4, 31, 2 }, Identity({ 0.0625f, 0, 0.1875f }), 3 },
    { { "L UpperArm", 7, 32, 0 }, Identity({ 0.125f, 0, 0 }), 3 },
    { { "L Forearm", 8, 33, 0 }, Identity({ 0.25f, 0, 0 }), 3 },
    { { "L Hand", 9, 34, 0 }, Identity({ 0.25f, 0, 0 }), 3 },
    { { "L Finger", 10, 35, 1 }, Identity({ 0.0625f, 0, 0 }), 3 },
    { { "Bip01 R Clavicle", 4, 21, 0 }, Identity({ -0.0625f, 0, 0.1875f }), 3 },
    { { "R UpperArm", 12, 22, 0 }, Identity({ -0.125f, 0, 0 }), 3 },
    { { "R Forearm", 13, 23, 0 }, Identity({ -0.25f, 0, 0 }), 3 },
    { { "R Hand", 14, 24, 0 }, Identity({ -0.25f, 0, 0 }), 3 },
    { { "R Finger", 15, 25, 1 }, Identity({ -0.0625f, 0, 0 }), 3 },
    { { "L Thigh", 2, 41, 2 }, Flipped({ 0.125f, 0, -0.0625f }), 3 },
    { { "L Calf", 17, 42, 0 }, Identity({ 0, 0, 0.4375f }), 3 },
    { { "L Foot", 18, 43, 0 }, Identity({ 0, 0, 0.4375f }), 3 },
    { { "L Toe0", 19, 44, 1 }, Identity({ 0, 0.125f, 0 }), 3 },
    { { "R Thigh", 2, 51, 0 }, Flipped({ -0.125f, 0, -0.0625f }), 3 },
    { { "R Calf", 21, 52, 0 }, Identity({ 0, 0, 0.4375f }), 3 },
    { { "R Foot", 22, 53, 0 }, Identity({ 0, 0, 0.4375f }), 3 },
    { { "R Toe0", 23, 54, 1 }, Identity({ 0, 0.125f, 0 }), 3 },
} };

// Bone numbers (index in the bone table = frame index - 1).
enum Bone : uint8_t {
    bPelvis = 1,
    bSpine = 2,
    bSpine1 = 3,
    bNeck = 4,
    bHead = 5,
    bLClavicle = 6,
    bRClavicle = 11,
    bLThigh = 16,
    bLCalf = 17,
    bLFoot = 18,
    bRThigh = 20,
    bRCalf = 21,
    bRFoot = 22,
};

// --- the mesh: rings of six vertices around the z axis, bottom to top, and one vertex on top.

constexpr int RingSize = 6;
constexpr int RingCount = 8;
static_assert(RingCount * RingSize + 1 == SampleVertexCount);
static_assert((RingCount - 1) * RingSize * 2 + RingSize == SampleFaceCount);

// Directions of the ring vertices (60 degrees apart); none has x = 0, so each vertex is on one side.
constexpr float S60 = 0.8660254f;
constexpr std::array<Vec3, RingSize> RingDir { { { 1, 0, 0 }, { 0.5f, S60, 0 }, { -0.5f, S60, 0 }, { -1, 0, 0 },
    { -0.5f, -S60, 0 }, { 0.5f, -S60, 0 } } };

struct RingDef {
    float z, radius;
    uint8_t left, right; // first bone on the +x side and on the -x side
    float weight; // weight of the first bone
    uint8_t secondLeft, secondRight;
};
constexpr std::array<RingDef, RingCount> Rings { {
    { -0.9375f, 0.125f, bLFoot, bRFoot, 1.0f, 0, 0 },
    { -0.5f, 0.125f, bLCalf, bRCalf, 0.75f, bLThigh, bRThigh },
    { -0.0625f, 0.1875f, bLThigh, bRThigh, 0.5f, bPelvis, bPelvis },
    { 0.125f, 0.1875f, bSpine, bSpine, 0.75f, bPelvis, bPelvis },
    { 0.375f, 0.25f, bSpine1, bSpine1, 1.0f, 0, 0 },
    { 0.5625f, 0.25f, bSpine1, bSpine1, 0.5f, bLClavicle, bRClavicle },
    { 0.625f, 0.0625f, bNeck, bNeck, 1.0f, 0, 0 },
    { 0.875f, 0.125f, bHead, bHead, 1.0f, 0, 0 },
} };
constexpr Vec3 TopVertex { 0, 0, 1.0f };
constexpr int FirstHeadRing = 5; // the faces from this ring up use the second material

struct Vertex {
    Vec3 pos, normal;
    float u, v;
    std::array<uint8_t, 4> rgba;
    std::array<uint8_t, 4> bones;
    std::array<float, 4> weights;
};

struct Face {
    uint16_t v0, v1, v2, material;
};

std::vector<Vertex> MeshVertices()
{
    std::vector<Vertex> out;
    for (int r = 0; r < RingCount; ++r) {
        const RingDef& ring = Rings[size_t(r)];
        for (int i = 0; i < RingSize; ++i) {
            Vec3 dir = RingDir[size_t(i)];
            Vertex v {};
            v.pos = ring.radius * dir + Vec3 { 0, 0, ring.z };
            v.normal = dir;
            v.u = float(i) / RingSize;
            v.v = float(r) / RingCount;
            v.rgba = { uint8_t(136 + 12 * r), uint8_t(120 + 8 * r), uint8_t(104 + 4 * r), 255 };
            bool left = dir.x > 0;
            v.bones = { left ? ring.left : ring.right, left ? ring.secondLeft : ring.secondRight, 0, 0 };
            v.weights = { ring.weight, 1.0f - ring.weight, 0, 0 };
            out.push_back(v);
        }
    }
    Vertex top {};
    top.pos = TopVertex;
    top.normal = { 0, 0, 1 };
    top.u = 0.5f;
    top.v = 1.0f;
    top.rgba = { 232, 184, 136, 255 };
    top.bones = { bHead, 0, 0, 0 };
    top.weights = { 1.0f, 0, 0, 0 };
    out.push_back(top);
    return out;
}

std::vector<Face> MeshFaces()
{
    std::vector<Face> out;
    for (int r = 0; r + 1 < RingCount; ++r) {
        uint16_t m = r >= FirstHeadRing ? 1 : 0;
        for (int i = 0; i < RingSize; ++i) {
            uint16_t a = uint16_t(r * RingSize + i), b = uint16_t(r * RingSize + (i + 1) % RingSize);
            uint16_t c = uint16_t(a + RingSize), d = uint16_t(b + RingSize);
            out.push_back({ a, b, d, m });
            out.push_back({ a, d, c, m });
        }
    }
    uint16_t top = uint16_t(RingCount * RingSize), last = uint16_t((RingCount - 1) * RingSize);
    for (int i = 0; i < RingSize; ++i)
        out.push_back({ uint16_t(last + i), uint16_t(last + (i + 1) % RingSize), top, 1 });
    return out;
}

// --- section bodies

void WriteMatrixRows(ByteWriter& w, const Matrix& m)
{
    for (Vec3 v : { m.right, m.up, m.at }) w.F32(v.x).F32(v.y).F32(v.z);
    w.F32(m.pos.x).F32(m.pos.y).F32(m.pos.z);
}

Bytes ClumpStruct()
{
    ByteWriter w;
    w.I32(1).I32(0).I32(0); // atomics, lights, cameras
    return w.Take();
}

Bytes FrameListStruct()
{
    ByteWriter w;
    w.I32(SampleFrameCount);
    for (const FrameDef& f : Frames) {
        WriteMatrixRows(w, f.local);
        w.I32(f.frame.Parent).U32(f.flags);
    }
    return w.Take();
}

Bytes HAnimBody(int frame)
{
    ByteWriter w;
    bool table = frame == 1;
    w.I32(0x100).I32(Frames[size_t(frame)].frame.BoneId).I32(table ? SampleBoneCount : 0);
    if (table) {
        w.I32(0).I32(36); // hierarchy flags, key frame size
        for (int k = 0; k < SampleBoneCount; ++k) {
            const TSampleFrame& b = Frames[size_t(k + 1)].frame;
            w.I32(b.BoneId).I32(k).I32(b.BoneType);
        }
    }
    return w.Take();
}

Bytes FrameNameBody(int frame)
{
    ByteWriter w;
    std::string_view name = Frames[size_t(frame)].frame.Name;
    w.Fixed(name, name.size()); // the bare name: no terminating zero, no padding
    return w.Take();
}

// One user data entry "name" of type 3 (strings) with one string, the frame name; lengths count the
// terminating zero.
Bytes UserDataBody(int frame)
{
    ByteWriter w;
    std::string_view title = "name", name = Frames[size_t(frame)].frame.Name;
    w.I32(1);
    w.I32(int32_t(title.size() + 1)).Fixed(title, title.size() + 1);
    w.I32(3).I32(1);
    w.I32(int32_t(name.size() + 1)).Fixed(name, name.size() + 1);
    return w.Take();
}

Bytes GeometryStruct(const std::vector<Vertex>& verts, const std::vector<Face>& faces)
{
    ByteWriter w;
    w.U16(SampleGeometryFlags).U16(1); // flags, texture coordinate sets
    w.I32(int32_t(faces.size())).I32(int32_t(verts.size())).I32(1); // faces, vertices, morph targets
    w.F32(1.0f).F32(1.0f).F32(1.0f); // ambient, specular, diffuse: stored before RW 3.4
    for (const Vertex& v : verts) w.U8(v.rgba[0]).U8(v.rgba[1]).U8(v.rgba[2]).U8(v.rgba[3]);
    for (const Vertex& v : verts) w.F32(v.u).F32(v.v);
    for (const Face& f : faces) w.U16(f.v1).U16(f.v0).U16(f.material).U16(f.v2);
    w.F32(0).F32(0).F32(0.03125f).F32(1.0f); // bounding sphere: centre, radius
    w.I32(1).I32(1); // has vertices, has normals
    for (const Vertex& v : verts) w.F32(v.pos.x).F32(v.pos.y).F32(v.pos.z);
    for (const Vertex& v : verts) w.F32(v.normal.x).F32(v.normal.y).F32(v.normal.z);
    return w.Take();
}

Bytes MaterialStruct()
{
    ByteWriter w;
    w.I32(0); // flags
    w.U8(255).U8(255).U8(255).U8(255); // colour
    w.I32(0).I32(1); // unused, textured
    w.F32(1.0f).F32(1.0f).F32(1.0f); // ambient, specular, diffuse
    return w.Take();
}

Bytes TextureStruct()
{
    ByteWriter w;
    w.U16(0x1106).U16(1); // linear mipmapped filtering, wrap in u and v; mipmaps
    return w.Take();
}

// An environment map effect without a texture of its own.
Bytes MatFxBody()
{
    ByteWriter w;
    w.U32(2); // effect: environment map
    w.U32(2).F32(0.25f).U32(0).U32(0); // first slot: type, coefficient, frame buffer alpha, no texture
    w.U32(0); // second slot: none
    return w.Take();
}

Bytes BinMeshBody(const std::vector<Face>& faces)
{
    ByteWriter w;
    w.U32(0).U32(2).U32(uint32_t(faces.size() * 3)); // triangle list, splits, indices
    for (uint16_t m = 0; m < 2; ++m) {
        uint32_t count = 0;
        for (const Face& f : faces) count += f.material == m ? 3 : 0;
        w.U32(count).U32(m);
        for (const Face& f : faces)
            if (f.material == m) w.U32(f.v0).U32(f.v1).U32(f.v2);
    }
    return w.Take();
}

std::array<Matrix, SampleBoneCount> InverseBoneMatrices()
{
    // The skin's space is that of the root frame, which the atomic hangs on.
    std::array<Matrix, SampleFrameCount> world;
    world[0] = Identity({ 0, 0, 0 });
    for (size_t i = 1; i < Frames.size(); ++i)
        world[i] = Combine(Frames[i].local, world[size_t(Frames[i].frame.Parent)]);
    std::array<Matrix, SampleBoneCount> out;
    for (size_t k = 0; k < out.size(); ++k) out[k] = Inverse(world[k + 1]);
    return out;
}

// 16 floats: the rows with a fourth component each (all zero, as the files have them).
void WriteSkinMatrix(ByteWriter& w, const Matrix& m)
{
    for (Vec3 v : { m.right, m.up, m.at, m.pos }) w.F32(v.x).F32(v.y).F32(v.z).F32(0);
}

void WriteVertexBones(ByteWriter& w, const std::vector<Vertex>& verts)
{
    for (const Vertex& v : verts)
        for (uint8_t b : v.bones) w.U8(b);
    for (const Vertex& v : verts)
        for (float f : v.weights) w.F32(f);
}

// RW 3.3 skin: bone count, then three zero bytes (no used-bone list, no weight limit), the per-vertex
// data, and per bone a 0xDEADDEAD marker and the inverse matrix.
Bytes SkinBody(const std::vector<Vertex>& verts)
{
    ByteWriter w;
    w.U8(SampleBoneCount).U8(0).U8(0).U8(0);
    WriteVertexBones(w, verts);
    w.Raw(SampleIbmRecords());
    return w.Take();
}

// The old skin: bone and vertex counts as 32-bit numbers, the per-vertex data, the bare matrices.
Bytes OldSkinBody(const std::vector<Vertex>& verts)
{
    ByteWriter w;
    w.U32(SampleBoneCount).U32(uint32_t(verts.size()));
    WriteVertexBones(w, verts);
    for (const Matrix& m : InverseBoneMatrices()) WriteSkinMatrix(w, m);
    return w.Take();
}

Bytes AtomicStruct()
{
    ByteWriter w;
    w.I32(0).I32(0).I32(5).I32(0); // frame, geometry, flags (collision test, render), unused
    return w.Take();
}

Bytes U32Body(std::initializer_list<uint32_t> values)
{
    ByteWriter w;
    for (uint32_t v : values) w.U32(v);
    return w.Take();
}

Bytes MakeModel(uint32_t stamp, bool oldForm)
{
    const std::vector<Vertex> verts = MeshVertices();
    const std::vector<Face> faces = MeshFaces();
    ChunkBuilder b(stamp);
    b.Begin(rwClump).Data(rwStruct, ClumpStruct());

    b.Begin(rwFrameList).Data(rwStruct, FrameListStruct());
    for (int i = 0; i < SampleFrameCount; ++i) {
        b.Begin(rwExtension);
        if (oldForm)
            b.Data(rwUserData, UserDataBody(i));
        else
            b.Data(rwFrameName, FrameNameBody(i));
        b.Data(rwHAnim, HAnimBody(i)).End();
    }
    b.End();

    b.Begin(rwGeometryList).Data(rwStruct, U32Body({ 1 }));
    b.Begin(rwGeometry).Data(rwStruct, GeometryStruct(verts, faces));
    b.Begin(rwMaterialList).Data(rwStruct, U32Body({ 2, 0xFFFFFFFF, 0xFFFFFFFF }));
    for (size_t m = 0; m < SampleTextureNames.size(); ++m) {
        b.Begin(rwMaterial).Data(rwStruct, MaterialStruct());
        b.Begin(rwTexture)
            .Data(rwStruct, TextureStruct())
            .Data(rwString, RwString(SampleTextureNames[m]))
            .Data(rwString, RwString(""))
            .Empty(rwExtension)
            .End();
        if (m == 0)
            b.Begin(rwExtension).Data(rwMatFx, MatFxBody()).End();
        else
            b.Empty(rwExtension);
        b.End();
    }
    b.End(); // material list
    b.Begin(rwExtension)
        .Data(rwBinMesh, BinMeshBody(faces))
        .Data(rwSkin, oldForm ? OldSkinBody(verts) : SkinBody(verts))
        .End();
    b.End().End(); // geometry, geometry list

    b.Begin(rwAtomic).Data(rwStruct, AtomicStruct());
    b.Begin(rwExtension).Data(rwRightToRender, U32Body({ rwSkin, 1 })).Data(rwMatFx, U32Body({ 1 })).End();
    b.End();

    b.Empty(rwExtension);
    b.End(); // clump
    return b.Take();
}

// --- textures

struct TextureDef {
    std::string_view name;
    uint32_t rasterFormat; // pixel format and the mipmap flag 0x8000
    uint32_t hasAlpha;
    uint8_t compression; // 1 DXT1, 3 DXT3
    uint16_t color0, color1; // RGB 565 end points of the colour blocks
};

constexpr uint16_t TexSize = 16;
constexpr uint8_t TexLevels = 5; // 16, 8, 4, 2, 1

// One 4x4 block per texel group, at least one per level. DXT3 blocks start with 16 four-bit alphas:
// opaque top half, half transparent bottom half. The colour indices alternate between a checker and
// flat colour from block to block.
Bytes DxtLevel(const TextureDef& t, int size)
{
    int blocks = std::max(1, size / 4) * std::max(1, size / 4);
    ByteWriter w;
    for (int k = 0; k < blocks; ++k) {
        if (t.compression == 3) w.U16(0xFFFF).U16(0xFFFF).U16(0x8888).U16(0x8888);
        w.U16(t.color0).U16(t.color1).U32(k % 2 ? 0x55AA55AA : 0x00000000);
    }
    return w.Take();
}

Bytes TextureNativeStruct(const TextureDef& t)
{
    ByteWriter w;
    w.U32(8).U32(0x1106); // platform D3D8, filtering and addressing
    w.Fixed(t.name, 32).Fixed("", 32); // name, mask name
    w.U32(t.rasterFormat).U32(t.hasAlpha);
    w.U16(TexSize).U16(TexSize);
    w.U8(16).U8(TexLevels).U8(4).U8(t.compression); // depth, levels, raster type (texture), compression
    for (int level = 0, size = TexSize; level < TexLevels; ++level, size /= 2) {
        Bytes pixels = DxtLevel(t, size);
        w.U32(uint32_t(pixels.size())).Raw(pixels);
    }
    return w.Take();
}

} // namespace

const std::array<TSampleFrame, SampleFrameCount>& SampleSkeleton()
{
    static const std::array<TSampleFrame, SampleFrameCount> frames = [] {
        std::array<TSampleFrame, SampleFrameCount> out {};
        for (size_t i = 0; i < out.size(); ++i) out[i] = Frames[i].frame;
        return out;
    }();
    return frames;
}

Bytes SampleIbmRecords()
{
    ByteWriter w;
    for (const Matrix& m : InverseBoneMatrices()) {
        w.U32(0xDEADDEAD);
        WriteSkinMatrix(w, m);
    }
    return w.Take();
}

Bytes MakeSkinnedPed()
{
    return MakeModel(SampleStamp33, false);
}

Bytes MakeOldUserDataModel()
{
    return MakeModel(SampleStampOld, true);
}

Bytes MakeDxtTxd()
{
    const TextureDef textures[] = {
        { SampleTextureNames[0], 0x8200, 0, 1, 0xBDF7, 0x4208 }, // 565
        { SampleTextureNames[1], 0x8300, 1, 3, 0xFDB8, 0x8A22 }, // 4444
    };
    ChunkBuilder b(SampleStamp33);
    ByteWriter head;
    head.U16(uint16_t(std::size(textures))).U16(0); // texture count, device id
    b.Begin(rwTexDictionary).Data(rwStruct, head.Take());
    for (const TextureDef& t : textures)
        b.Begin(rwTextureNative).Data(rwStruct, TextureNativeStruct(t)).Empty(rwExtension).End();
    b.Empty(rwExtension).End();
    return b.Take();
}

Bytes MakePs2SampleTxd()
{
    // "rings": a PAL8 texture of concentric rings over 256 hues, with its levels; "glass": 32-bit colours
    // whose alpha falls from opaque at the top to clear at the bottom.
    std::vector<uint32_t> hues;
    for (uint32_t i = 0; i < 256; ++i) {
        const uint32_t sector = i / 43, f = (i % 43) * 6;
        const uint32_t up = std::min(255u, f), down = 255 - up;
        const uint32_t rgb[6][3] = { { 255, up, 0 }, { down, 255, 0 }, { 0, 255, up }, { 0, down, 255 }, { up, 0, 255 }, { 255, 0, down } };
        const uint32_t* c = rgb[std::min(sector, 5u)];
        hues.push_back(c[0] | c[1] << 8 | c[2] << 16 | 0xFF000000u);
    }
    return MakePs2Txd({
        { "rings", 128, 128, 4, 8, false,
            [](uint32_t level, uint32_t x, uint32_t y) {
                const int32_t c = 64 >> level, dx = int32_t(x) - c, dy = int32_t(y) - c;
                return uint32_t(dx * dx + dy * dy) * (level + 1) * (level + 1) / 16 & 0xFF;
            },
            hues },
        { "glass", 64, 64, 1, 32, false,
            [](uint32_t, uint32_t x, uint32_t y) { return x * 4 | (255 - y * 4) << 8 | 200u << 16 | (255 - y * 4) << 24; },
            {} },
    });
}

const std::array<TSampleFile, 4>& SampleFiles()
{
    static const std::array<TSampleFile, 4> files { {
        { "ped.dff", MakeSkinnedPed },
        { "old_userdata.dff", MakeOldUserDataModel },
        { "textures.txd", MakeDxtTxd },
        { "ps2_textures.txd", MakePs2SampleTxd },
    } };
    return files;
}

std::vector<std::string> WriteSampleFiles(const std::string& folder)
{
    std::filesystem::create_directories(folder);
    std::vector<std::string> written;
    for (const TSampleFile& s : SampleFiles()) {
        std::string path = (std::filesystem::path(folder) / s.Name).string();
        Bytes bytes = s.Make();
        std::ofstream f(path, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        f.close();
        if (!f) throw std::runtime_error("cannot write " + path);
        written.push_back(path);
    }
    return written;
}

namespace {

// One GIF packet head uploading a w x h rectangle of the given qword count.
void GifHead(ByteWriter& w, uint32_t trxW, uint32_t trxH, uint32_t qwords)
{
    w.U32(3).U32(0x10000000).U32(0x0E).U32(0);
    w.U32(0).U32(0).U32(0x51).U32(0);
    w.U32(trxW).U32(trxH).U32(0x52).U32(0);
    w.U32(0).U32(0).U32(0x53).U32(0);
    w.U32(qwords & 0x7FFF).U32(0x08000000).U32(0).U32(0);
}

uint8_t Halved(uint32_t a)
{
    return uint8_t(a >= 255 ? 0x80 : a / 2);
}

uint32_t Log2(uint32_t v)
{
    uint32_t n = 0;
    while ((1u << (n + 1)) <= v) ++n;
    return n;
}

Bytes Ps2Raster(const TPs2Sample& t, uint32_t stamp, Bytes& header)
{
    const bool indexed = t.Bits <= 8;
    const bool swizzled = t.Bits == 8 || (t.Bits == 4 && LibIdToVersion(stamp) > 0x31000);
    const uint32_t minW = swizzled ? (t.Bits == 4 ? 32 : 16) : t.Bits == 32 ? 2 : t.Bits == 16 ? 4 : 8;
    const uint32_t minH = swizzled ? 4 : 1;
    ByteWriter pixels;
    for (uint32_t k = 0, w = t.Width, h = t.Height; k < t.Levels; ++k, w = std::max(1u, w / 2), h = std::max(1u, h / 2)) {
        const uint32_t bw = std::max(w, minW), bh = std::max(h, minH);
        Bytes level((size_t(bw) * bh * t.Bits + 7) / 8, 0);
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                const uint32_t v = t.Pixel(k, x, y);
                const size_t linear = size_t(y) * bw + x;
                const size_t at = swizzled ? Ps2SwizzledIndex(x, y, bw) : linear;
                switch (t.Bits) {
                case 32:
                    level[4 * at] = uint8_t(v);
                    level[4 * at + 1] = uint8_t(v >> 8);
                    level[4 * at + 2] = uint8_t(v >> 16);
                    level[4 * at + 3] = Halved(v >> 24);
                    break;
                case 16: {
                    const uint32_t c = (v & 0xFF) >> 3 | ((v >> 8) & 0xFF) >> 3 << 5 | ((v >> 16) & 0xFF) >> 3 << 10
                        | (v >> 24 >= 0x80 ? 0x8000 : 0);
                    level[2 * at] = uint8_t(c);
                    level[2 * at + 1] = uint8_t(c >> 8);
                    break;
                }
                case 8:
                    level[at] = uint8_t(v);
                    break;
                default:
                    level[at / 2] |= uint8_t((v & 0x0F) << (at & 1 ? 4 : 0));
                }
            }
        level.resize((level.size() + 15) & ~size_t(15), 0);
        GifHead(pixels, swizzled ? bw / 2 : bw, swizzled ? bh / 2 : bh, uint32_t(level.size() / 16));
        pixels.Raw(level);
    }
    const Bytes pixelBlock = pixels.Take();
    ByteWriter paletteBlock;
    if (indexed) {
        const uint32_t entries = t.Bits == 8 ? 256 : 16;
        ByteWriter colours;
        for (uint32_t j = 0; j < entries; ++j) {
            // Stored in CSM1 order: entries 8-15 and 16-23 of every 32 change places.
            const uint32_t i = t.Bits == 8 ? (j & ~0x18u) | ((j & 0x08) << 1) | ((j & 0x10) >> 1) : j;
            const uint32_t c = i < t.Palette.size() ? t.Palette[i] : 0;
            if (t.Palette16)
                colours.U16(uint16_t((c & 0xFF) >> 3 | ((c >> 8) & 0xFF) >> 3 << 5 | ((c >> 16) & 0xFF) >> 3 << 10
                    | (c >> 24 >= 0x80 ? 0x8000 : 0)));
            else
                colours.U8(uint8_t(c)).U8(uint8_t(c >> 8)).U8(uint8_t(c >> 16)).U8(Halved(c >> 24));
        }
        Bytes c = colours.Take();
        c.resize((c.size() + 15) & ~size_t(15), 0);
        GifHead(paletteBlock, t.Bits == 8 ? 16 : 8, t.Bits == 8 ? 16 : 2, uint32_t(c.size() / 16));
        paletteBlock.Raw(c);
    }
    const Bytes paletteBytes = paletteBlock.Take();
    const uint32_t psm = t.Bits == 32 ? 0x00 : t.Bits == 16 ? 0x02 : t.Bits == 8 ? 0x13 : 0x14;
    const uint32_t cpsm = indexed && t.Palette16 ? 0x02 : 0x00;
    const uint64_t bufferWidth = std::max<uint32_t>(1, std::max(t.Width, indexed ? 128u : 64u) / 64);
    const uint64_t tex0 = bufferWidth << 14 | uint64_t(psm) << 20 | uint64_t(Log2(t.Width)) << 26
        | uint64_t(Log2(t.Height)) << 30 | uint64_t(1) << 34 | uint64_t(cpsm) << 51 | uint64_t(indexed ? 1 : 0) << 61;
    const uint16_t pixelFormat = t.Bits == 32 ? 0x0500 : t.Bits == 16 ? 0x0100 : t.Palette16 ? 0x0100 : 0x0500;
    const uint16_t format = uint16_t(pixelFormat | (t.Bits == 8 ? 0x2000 : t.Bits == 4 ? 0x4000 : 0)
        | (t.Levels > 1 ? 0x8000 : 0) | 0x04);
    ByteWriter h;
    h.U32(t.Width).U32(t.Height).U32(t.Bits).U16(format).U16(2);
    h.U32(uint32_t(tex0)).U32(uint32_t(tex0 >> 32)).U32(0).U32((t.Levels - 1) << 2);
    h.U32(0).U32(0).U32(0).U32(0);
    h.U32(uint32_t(pixelBlock.size())).U32(uint32_t(paletteBytes.size()));
    h.U32(uint32_t((pixelBlock.size() + paletteBytes.size()) / 4)).U32(0xFC0);
    header = h.Take();
    Bytes data = pixelBlock;
    data.insert(data.end(), paletteBytes.begin(), paletteBytes.end());
    return data;
}

} // namespace

Bytes MakePs2Txd(const std::vector<TPs2Sample>& textures, uint32_t stamp)
{
    ChunkBuilder b(stamp);
    b.Begin(rwTexDictionary).Data(rwStruct, ByteWriter().U16(uint16_t(textures.size())).U16(6).Take());
    for (const TPs2Sample& t : textures) {
        Bytes header;
        const Bytes data = Ps2Raster(t, stamp, header);
        b.Begin(rwTextureNative).Data(rwStruct, ByteWriter().U32(0x00325350).U32(0x1106).Take());
        b.Data(rwString, RwString(t.Name)).Data(rwString, RwString(""));
        b.Begin(rwStruct).Data(rwStruct, header).Data(rwStruct, data).End();
        b.Begin(rwExtension).Data(rwSkyMipmap, ByteWriter().U32(0xFC0).Take()).End();
        b.End();
    }
    b.Begin(rwExtension).End();
    b.End();
    return b.Take();
}

} // namespace strandel
