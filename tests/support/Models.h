// Small models built in code that tests of several parts share.
#pragma once

#include "ChunkBuilder.h"

#include <cstdint>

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

} // namespace strandel::test
