// Small models built in code that tests of several parts share.
#pragma once

#include "ChunkBuilder.h"
#include "SectionIds.h"

#include <cstdint>
#include <initializer_list>

namespace strandel::test {

// A clump with one material: its Struct (flags, colour 10; 20; 30; 255, unused, texture count 1, lighting
// 1; 0; 1) is section 5, the texture's name String ("wheel") section 8.
inline Bytes OneMaterialModel()
{
    ChunkBuilder b;
    b.Begin(0x10).Data(0x01, ByteWriter().U32(0).Take());
    b.Begin(0x08).Data(0x01, ByteWriter().U32(1).U32(UINT32_MAX).Take());
    b.Begin(0x07)
        .Data(0x01, ByteWriter().U32(0).U8(10).U8(20).U8(30).U8(255).U32(0).U32(1).F32(1).F32(0).F32(1).Take());
    b.Begin(0x06).Data(0x01, ByteWriter().U16(0x1106).U16(0).Take()).Data(0x02, RwString("wheel")).End();
    b.End().End().End();
    return b.Take();
}

// A COL3 collision record: the box from (low, -1, -1) to (reach, 1, 1), the sphere about the origin of
// that radius, one face (0, 1, third) of three vertices, the first at (x, 0, 0) and the others at the
// origin.
inline Bytes Col3Record(uint16_t third, float reach, float low, float x, float radius)
{
    ByteWriter w;
    w.Fixed("COL3", 4).U32(140).Fixed("car", 22).U16(0);
    w.F32(low).F32(-1).F32(-1).F32(reach).F32(1).F32(1).Zeros(12).F32(radius);
    w.U16(0).U16(0).U16(1).U8(0).U8(0).U32(0x02);
    w.U32(116).U32(116).U32(0).U32(116).U32(136).U32(0).U32(0).U32(0).U32(0);
    w.U16(uint16_t(int16_t(x * 128))).Zeros(16).U16(0).U16(0).U16(1).U16(third).U8(0).U8(0);
    return w.Take();
}

// The cube the model and render tests draw.
constexpr uint32_t CubeVerts = 8, CubeFaces = 12;

struct TCubeDamage {
    uint16_t FaceIndex = 0;  // a vertex of the first triangle (8: past the vertex count)
    float FirstX = -1;       // the first vertex's x
    uint16_t LastMaterial = 1; // the material of the last triangle (2: past the list)
};

// A cube of side 2 around the origin: triangles 0-5 of material 0 (textured "brick"), 6-11 of material 1
// (red), with normals and one UV set.
inline Bytes CubeGeometryStruct(const TCubeDamage& d)
{
    ByteWriter w;
    w.U16(0x02 | 0x04 | 0x10).U8(1).U8(0).U32(CubeFaces).U32(CubeVerts).U32(1);
    for (uint32_t v = 0; v < CubeVerts; ++v) w.F32(float(v & 1)).F32(float(v >> 1 & 1));
    static const uint16_t faces[CubeFaces][3] = { { 0, 1, 3 }, { 0, 3, 2 }, { 4, 6, 7 }, { 4, 7, 5 }, { 0, 4, 5 }, { 0, 5, 1 },
        { 2, 3, 7 }, { 2, 7, 6 }, { 0, 2, 6 }, { 0, 6, 4 }, { 1, 5, 7 }, { 1, 7, 3 } };
    for (uint32_t f = 0; f < CubeFaces; ++f) {
        const uint16_t first = f == 0 ? d.FaceIndex : faces[f][0];
        const uint16_t material = f == CubeFaces - 1 ? d.LastMaterial : f < 6 ? 0 : 1;
        // Stored as the second vertex, the first, the material, the third.
        w.U16(faces[f][1]).U16(first).U16(material).U16(faces[f][2]);
    }
    w.F32(0).F32(0).F32(0).F32(1.7320508f).U32(1).U32(1);
    for (uint32_t v = 0; v < CubeVerts; ++v) {
        const float x = v & 1 ? 1.f : -1.f, y = v & 2 ? 1.f : -1.f, z = v & 4 ? 1.f : -1.f;
        w.F32(v == 0 ? d.FirstX : x).F32(y).F32(z);
    }
    for (uint32_t v = 0; v < CubeVerts; ++v) w.F32(0).F32(0).F32(1);
    return w.Take();
}

inline Bytes CubeFrame(float x, int32_t parent)
{
    ByteWriter w;
    w.F32(1).F32(0).F32(0).F32(0).F32(1).F32(0).F32(0).F32(0).F32(1).F32(x).F32(0).F32(0).U32(uint32_t(parent)).U32(0);
    return w.Take();
}

// A clump: frame 0 at the origin, frame 1 moved 10 along x under it; the cube as geometry 0; one atomic
// placing it by frame 1.
inline Bytes CubeClump(const TCubeDamage& d = {})
{
    ChunkBuilder b;
    b.Begin(rwClump).Data(rwStruct, ByteWriter().U32(1).U32(0).U32(0).Take());
    Bytes frames = ByteWriter().U32(2).Take();
    for (const Bytes& f : { CubeFrame(0, -1), CubeFrame(10, 0) }) frames.insert(frames.end(), f.begin(), f.end());
    b.Begin(rwFrameList).Data(rwStruct, frames).End();
    b.Begin(rwGeometryList).Data(rwStruct, ByteWriter().U32(1).Take());
    b.Begin(rwGeometry).Data(rwStruct, CubeGeometryStruct(d));
    b.Begin(rwMaterialList).Data(rwStruct, ByteWriter().U32(2).U32(UINT32_MAX).U32(UINT32_MAX).Take());
    b.Begin(rwMaterial).Data(rwStruct, ByteWriter().U32(0).U8(255).U8(255).U8(255).U8(255).U32(0).U32(1).F32(1).F32(1).F32(1).Take());
    b.Begin(rwTexture).Data(rwStruct, ByteWriter().U16(0x1106).U16(0).Take()).Data(rwString, RwString("brick")).Data(rwString, RwString("")).End();
    b.End();
    b.Begin(rwMaterial).Data(rwStruct, ByteWriter().U32(0).U8(255).U8(0).U8(0).U8(255).U32(0).U32(0).F32(1).F32(1).F32(1).Take()).End();
    b.End().End().End();
    b.Begin(rwAtomic).Data(rwStruct, ByteWriter().U32(1).U32(0).U32(5).U32(0).Take()).End();
    b.End();
    return b.Take();
}

} // namespace strandel::test
