// Generators of big stream files for the benchmarks: a texture dictionary with a few hundred thousand
// sections and a model whose bulk is one huge geometry. Both are written straight to disk through a small
// buffer, with every size computed up front, so generating them never holds the file in memory.
#pragma once

#include "Version.h"

#include <cstdint>
#include <string>
#include <vector>

namespace strandel::bench {

constexpr uint32_t BenchVersion = StampRW36;

// Defaults: 200,000 textures give 600,003 sections and about 27 MB; 873,812 vertices give a geometry
// struct of about 40 MiB.
constexpr uint32_t DefaultTextures = 200000;
constexpr uint32_t DefaultVertices = 873812;

struct TBigFile {
    std::string Path;
    uint64_t Bytes = 0;    // file size
    uint64_t Sections = 0; // number of sections (tree nodes) the file holds
};

// Texture Dictionary -> Struct (count, device), then per texture a Texture Native holding a D3D8-style
// header of a 4x4 DXT1 texture with its one mip level (100 bytes) and an empty Extension, then the
// dictionary's empty Extension.
TBigFile WriteBigTxd(const std::string& path, uint32_t textures = DefaultTextures);

// A dictionary of 4 GiB - 1 bytes, the most a stream file can hold, that takes a few KB on disk: one
// texture, then an Extension holding one plugin section whose body, all zeros, is a hole in the file.
TBigFile WriteSparseTxd(const std::string& path);

// A dictionary of textures with real pixels, for the contact sheet: in turn a 256 x 256 DXT1 and a
// 512 x 512 DXT5 with their mip levels, a 128 x 64 8888, a 256 x 256 8-bit palette and a 1024 x 1024 DXT1
// without mip levels (about 40 MB for 200 textures).
TBigFile WriteSheetTxd(const std::string& path, uint32_t textures = 200);

// Clump -> Struct, Frame List (one frame), Geometry List -> Struct + Geometry -> Struct (UVs, triangles,
// one morph target with positions and normals) + Material List + Extension, Atomic, Extension.
TBigFile WriteBigDff(const std::string& path, uint32_t vertices = DefaultVertices);

// A fresh private program folder for a benchmark of the window (/tmp/strandel-TAG-XXXXXX): the catalogue
// beside the running executable is copied into it and STRANDEL_HOME names it, so no settings of a real
// user are read or written. The caller removes it.
std::string PrivateProgramFolder(const std::string& tag);

// An entry of a generated IMG archive.
struct TGenImgEntry {
    std::string Name;
    uint32_t Sectors = 1;
    const std::vector<uint8_t>* Data = nullptr; // none: zeros, left as a hole
};
// Writes a version 2 archive: "VER2", the count, the entries with their data one after the other from the
// first sector after the directory; the file cut to the end of the last entry, so entries without data are
// holes. Throws std::runtime_error when it cannot.
void WriteImgV2(const std::string& path, const std::vector<TGenImgEntry>& entries);
// The archive of many entries the archive benchmarks read: names as the games' archives have them
// ("lae2_object00042.dff", every third a .txd), each a sector of zeros, and the last one,
// "lae2_lastmodel.dff", holding model.
void WriteManyEntryImg(const std::string& path, size_t count, const std::vector<uint8_t>& model);

} // namespace strandel::bench
