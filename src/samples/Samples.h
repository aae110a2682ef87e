// Sample stream files built in code: a skinned ped model of the RW 3.3 era, the same model in the old
// 0x310 form (frame names in user data, skin in the old layout) and a D3D8 texture dictionary of DXT
// textures. They are exact instances of the layouts the decoders and conversions read, so tests can load
// them without committed binaries, and the sample generator writes them into the build folder.
//
// The two models are built from one description: converting the user data sections of the old model to
// frame names and rebuilding its skin with the inverse bone matrices of the ped (SampleIbmRecords, as
// exported from it) gives the ped's bytes exactly.
#pragma once

#include "ChunkBuilder.h"
#include "Version.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace strandel {

constexpr uint32_t SampleStamp33 = StampRW33; // RW 3.3, the ped and the dictionary
constexpr uint32_t SampleStampOld = StampOld310; // the old plain version number of the second model

// The skeleton: frame 0 is the model's root frame, frames 1 to 24 hold the bones 0 to 23 in the order of
// the bone table (depth first).
constexpr int SampleFrameCount = 25;
constexpr int SampleBoneCount = 24;

struct TSampleFrame {
    std::string_view Name;
    int32_t Parent; // frame index, -1 for the root frame
    int32_t BoneId; // HAnim bone ID; -1 on the root frame
    int32_t BoneType; // HAnim node flags: 1 pops the parent matrix (last of a branch), 2 pushes it
};
const std::array<TSampleFrame, SampleFrameCount>& SampleSkeleton();

// The mesh: rings of six vertices up a tube and a top vertex; two materials.
constexpr int SampleVertexCount = 49;
constexpr int SampleFaceCount = 90;
constexpr uint16_t SampleGeometryFlags = 0x007E; // positions, textured, prelit, normals, light, modulate
// Texture names of the two materials, in material order; the dictionary holds the same two.
inline constexpr std::array<std::string_view, 2> SampleTextureNames { "ped_body", "ped_head" };

// Skinned ped stamped RW 3.3: Clump (Struct: 1 atomic, 0 lights, 0 cameras), Frame List (Struct with
// 25 frames, 25 Extensions each holding a frame name and an HAnim section, the bone table on frame 1),
// Geometry List with one Geometry (Struct, Material List with 2 Materials, each with a Texture and an
// Extension, the first holding Material Effects; Extension with Bin Mesh and Skin), Atomic (Struct,
// Extension with Right To Render and Material Effects), and an empty Extension.
Bytes MakeSkinnedPed();

// The same model stamped 0x310: each frame Extension holds a User Data section (one entry "name", type 3,
// one string: the frame name with its terminating zero) instead of the frame name, and the Skin section
// has the old layout: bone count 24 and vertex count as two 32-bit numbers, the per-vertex bone indices
// and weights, then 24 inverse bone matrices of 16 floats.
Bytes MakeOldUserDataModel();

// Texture dictionary stamped RW 3.3: Struct (2 textures, device id 0), two Texture Natives (Struct +
// empty Extension) of D3D8 textures (platform 8), 16 x 16 with 5 mipmap levels, depth 16: "ped_body"
// DXT1 (raster format 0x8200, no alpha, compression 1) and "ped_head" DXT3 (raster format 0x8300, alpha,
// compression 3); then an empty Extension.
Bytes MakeDxtTxd();

// A PS2 texture for MakePs2Txd: its pixels given by a function of level and place.
struct TPs2Sample {
    std::string Name;
    uint32_t Width = 16, Height = 16, Levels = 1;
    uint32_t Bits = 8; // 32 (RGBA), 16 (1555), 8 (PAL8) or 4 (PAL4)
    bool Palette16 = false; // a 1555 palette instead of 8888
    // RGBA (0xAABBGGRR: red in the low byte, alpha 0..255) for 32 and 16 bits, an index for 8 and 4.
    uint32_t (*Pixel)(uint32_t level, uint32_t x, uint32_t y) = nullptr;
    std::vector<uint32_t> Palette; // 0xAABBGGRR per index, for 8 and 4 bits
};
// A PS2 texture dictionary (device 6) of these textures, as the RW 3.5 PS2 exporter writes them: each
// Texture Native holds Struct("PS2\0", filtering), the name and mask Strings, the raster Struct (a 64-byte
// header, then a data Struct of GIF upload packets: 8-bit levels swizzled, and 4-bit ones with a stamp past
// RW 3.1; alpha halved to 0..128; 256-colour palettes in CSM1 order) and an Extension with a Sky Mipmap.
Bytes MakePs2Txd(const std::vector<TPs2Sample>& textures, uint32_t stamp = StampRW35);

// The inverse bone matrix records of the ped's skin, 24 x 68 bytes (0xDEADDEAD and 16 floats each):
// what exporting them from ped.dff writes to PlayerIBMs.bin.
Bytes SampleIbmRecords();

struct TSampleFile {
    const char* Name;
    Bytes (*Make)();
};
// A PS2 dictionary (RW 3.5) of two textures: "rings", 128 x 128 PAL8 with 4 levels, and "glass", 64 x 64
// 32-bit with alpha.
Bytes MakePs2SampleTxd();

// ped.dff, old_userdata.dff, textures.txd, ps2_textures.txd.
const std::array<TSampleFile, 4>& SampleFiles();

// Writes every sample file into folder (created when missing); returns the paths written. Throws
// std::runtime_error when a file cannot be written.
std::vector<std::string> WriteSampleFiles(const std::string& folder);

} // namespace strandel
