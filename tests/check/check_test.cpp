// The check's rules: each trips on a small file made to break it, and the real files of the corpus trip
// none.
#include "Check.h"
#include "FileUtil.h"
#include "Img.h"
#include "Models.h"
#include "ScriptedUi.h"

#include <gmock/gmock.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <map>
#include <set>

using namespace strandel;
using namespace strandel::test;

namespace {

Bytes Words(std::initializer_list<uint32_t> words)
{
    Bytes b;
    for (uint32_t w : words)
        for (int k = 0; k < 4; ++k) b.push_back(uint8_t(w >> (8 * k)));
    return b;
}

// A D3D8 texture native's Struct with the name given (the rest zero).
Bytes TextureHeader(const std::string& name)
{
    Bytes b = Words({ 8, 0x1106 });
    Bytes n(32, 0);
    for (size_t i = 0; i < name.size() && i < n.size(); ++i) n[i] = uint8_t(name[i]);
    b.insert(b.end(), n.begin(), n.end());
    b.resize(88, 0);
    return b;
}

// A clump whose materials name these textures (their Texture sections at indices 9, 16, 23, ...).
Bytes ModelNaming(const std::vector<std::string>& names)
{
    ChunkBuilder b;
    b.Begin(0x10).Data(0x01, Words({ 0, 0, 0 })).Begin(0x1A).Data(0x01, Words({ 1 })).Begin(0x0F);
    Bytes g = Words({ 0x06, 0, 0, 1 }); // no vertices: one set of none, one morph target without arrays
    g.resize(g.size() + 24, 0);
    b.Data(0x01, g).Begin(0x08);
    Bytes s = Words({ uint32_t(names.size()) });
    for (size_t i = 0; i < names.size(); ++i) s.insert(s.end(), { 0xFF, 0xFF, 0xFF, 0xFF });
    b.Data(0x01, s);
    for (const std::string& n : names)
        b.Begin(0x07).Data(0x01, Words({ 0, 0xFFFFFFFF, 1, 1 })).Begin(0x06).Data(0x01, Words({ 0x1106 }))
            .Data(0x02, RwString(n)).Data(0x02, RwString("")).End().End();
    b.End().End().End().End();
    return b.Get();
}

// A dictionary of D3D8 textures of these names.
Bytes DictionaryOf(const std::vector<std::string>& names)
{
    ChunkBuilder b;
    b.Begin(0x16).Data(0x01, Bytes { uint8_t(names.size()), 0, 1, 0 });
    for (const std::string& n : names) b.Begin(0x15).Data(0x01, TextureHeader(n)).Empty(0x03).End();
    b.End();
    return b.Get();
}

std::vector<TFinding> CheckBytes(const Bytes& bytes, unsigned targets = ctEverywhere)
{
    Fixture f;
    EXPECT_TRUE(f.Open(bytes));
    return CheckDocument(f.app, targets);
}

} // namespace

TEST(Check, EveryRuleTripsOnItsCase)
{
    struct Case {
        const char* name;
        Bytes file;
        unsigned targets;
        const char* rule;
        const char* what; // a part of the finding's text
        size_t index;     // the section it names (-1: the file)
        size_t count = 1; // findings in all (the first is the one described)
    };
    auto clump = [](uint32_t atomics, int children) {
        ChunkBuilder b;
        b.Begin(0x10).Data(0x01, Words({ atomics, 0, 0 }));
        for (int i = 0; i < children; ++i) b.Begin(0x14).Data(0x01, Words({ 0, 0, 5, 0 })).End();
        b.End();
        return b.Get();
    };
    auto txd = [](uint16_t count, std::vector<std::string> names) {
        ChunkBuilder b;
        b.Begin(0x16).Data(0x01, Bytes { uint8_t(count), uint8_t(count >> 8), 1, 0 });
        for (const std::string& n : names) b.Begin(0x15).Data(0x01, TextureHeader(n)).Empty(0x03).End();
        b.End();
        return b.Get();
    };
    auto materials = [](std::initializer_list<uint32_t> indices, int children, uint32_t textured, int textures) {
        ChunkBuilder b;
        Bytes s = Words({ uint32_t(indices.size()) });
        for (uint32_t i : indices) {
            Bytes w = Words({ i });
            s.insert(s.end(), w.begin(), w.end());
        }
        b.Begin(0x08).Data(0x01, s);
        for (int i = 0; i < children; ++i) {
            b.Begin(0x07).Data(0x01, Words({ 0, 0xFFFFFFFF, 1, textured }));
            for (int t = 0; t < textures; ++t) b.Begin(0x06).Data(0x01, Words({ 0x1106 })).Data(0x02, Bytes { 'a', 0 }).End();
            b.End();
        }
        b.End();
        return b.Get();
    };
    // A clump of frames with these parents (an extension each), one geometry and an atomic naming a frame.
    auto hierarchy = [](std::vector<int32_t> parents, uint32_t atomicFrame) {
        ChunkBuilder b;
        b.Begin(0x10).Data(0x01, Words({ 1, 0, 0 }));
        Bytes frames = Words({ uint32_t(parents.size()) });
        for (int32_t p : parents) {
            Bytes f(48, 0);
            Bytes w = Words({ uint32_t(p), 0 });
            f.insert(f.end(), w.begin(), w.end());
            frames.insert(frames.end(), f.begin(), f.end());
        }
        b.Begin(0x0E).Data(0x01, frames);
        for (size_t i = 0; i < parents.size(); ++i) b.Empty(0x03);
        b.End();
        Bytes g = Words({ 0, 0, 3, 1 }); // no arrays: its morph target has neither positions nor normals
        g.resize(g.size() + 24, 0);
        b.Begin(0x1A).Data(0x01, Words({ 1 })).Begin(0x0F).Data(0x01, g).End().End();
        b.Begin(0x14).Data(0x01, Words({ atomicFrame, 0, 5, 0 })).End();
        b.End();
        return b.Get();
    };
    ChunkBuilder uvFirst;
    uvFirst.Begin(0x2B).Data(0x01, Words({ 0 })).End().Begin(0x10).Data(0x01, Words({ 0, 0, 0 })).End();
    ChunkBuilder mixed;
    mixed.Begin(0x10).Data(0x01, Words({ 0, 0, 0 })).DataV(0x02, 0x1003FFFF, { 'x', 0 }).DataV(0x02, 0x1003FFFF, { 'y', 0 }).End();
    // A geometry of 3 vertices (positions only) and two triangles, with one material.
    auto triangles = [](std::vector<std::array<uint16_t, 4>> faces, bool binMesh = true, int nightColours = -1) {
        ByteWriter w;
        w.U16(0x02).U8(0).U8(0).I32(int32_t(faces.size())).I32(3).I32(1);
        for (auto f : faces) w.U16(f[0]).U16(f[1]).U16(f[2]).U16(f[3]);
        w.Raw(Bytes(16, 0)).U32(1).U32(0); // bounding sphere, has positions, no normals
        w.Raw(Bytes(36, 0));
        ChunkBuilder b;
        b.Begin(0x0F).Data(0x01, w.Take()).Begin(0x08).Data(0x01, Words({ 1, 0xFFFFFFFF }));
        b.Begin(0x07).Data(0x01, Words({ 0, 0xFFFFFFFF, 1, 0 })).End().End();
        b.Begin(0x03);
        if (binMesh) b.Empty(0x50E);
        if (nightColours >= 0) b.Data(0x0253F2F9, Bytes(4 + 4 * size_t(nightColours), 0));
        b.End().End();
        return b.Get();
    };
    ChunkBuilder geometry;
    Bytes big = Words({ 0x00010002, 0, 70000, 1 }); // a morph target without positions or normals
    big.resize(big.size() + 24, 0);
    geometry.Begin(0x0F).Data(0x01, big).End();
    // A geometry of 3 vertices, one triangle (1, 0, 2) and one material, with these sections in its
    // Extension (from index 7 on); flags 0x06 say one texture coordinate set the body does not hold.
    using Sections = std::vector<std::pair<uint32_t, Bytes>>;
    auto mesh = [](Sections ext, uint16_t flags = 0x02) {
        ByteWriter w;
        w.U16(flags).U8(0).U8(0).I32(1).I32(3).I32(1);
        w.U16(1).U16(0).U16(0).U16(2);
        w.Raw(Bytes(16, 0)).U32(1).U32(0).Raw(Bytes(36, 0));
        ChunkBuilder b;
        b.Begin(0x0F).Data(0x01, w.Take()).Begin(0x08).Data(0x01, Words({ 1, 0xFFFFFFFF }));
        b.Begin(0x07).Data(0x01, Words({ 0, 0xFFFFFFFF, 1, 0 })).End().End();
        b.Begin(0x03);
        for (const auto& [type, body] : ext) b.Data(type, body);
        b.End().End();
        return b.Get();
    };
    // A Bin Mesh PLG: the face type, then per split its material and indices; the total as given, or the
    // sum of the splits.
    auto binMesh = [](uint32_t type, std::vector<std::pair<uint32_t, std::vector<uint32_t>>> splits, int total = -1) {
        uint32_t sum = 0;
        for (auto& sp : splits) sum += uint32_t(sp.second.size());
        ByteWriter w;
        w.U32(type).U32(uint32_t(splits.size())).U32(total < 0 ? sum : uint32_t(total));
        for (auto& [material, indices] : splits) {
            w.U32(uint32_t(indices.size())).U32(material);
            for (uint32_t i : indices) w.U32(i);
        }
        return std::pair<uint32_t, Bytes>(0x50E, w.Take());
    };
    auto listMesh = [&](std::vector<uint32_t> indices, uint32_t material = 0) {
        return binMesh(0, { { material, indices } });
    };
    // A skinned clump: two frames with HAnim PLGs (the first lists the hierarchy's node ids, the second
    // names its own), a geometry of 3 vertices whose skin has these bones, indices and weights (the same
    // for each vertex), and an atomic. The root's HAnim PLG is at index 5, the skin at 15.
    auto skinned = [](std::vector<int32_t> nodeIds, int32_t secondId, uint8_t bones, std::array<uint8_t, 4> indices,
                       std::array<float, 4> weights) {
        ChunkBuilder b;
        b.Begin(0x10).Data(0x01, Words({ 1, 0, 0 }));
        ByteWriter frames;
        frames.U32(2);
        for (int32_t parent : { -1, 0 }) frames.Raw(Bytes(48, 0)).I32(parent).U32(0);
        b.Begin(0x0E).Data(0x01, frames.Take());
        ByteWriter root;
        root.I32(0x100).I32(nodeIds.empty() ? 0 : nodeIds[0]).I32(int32_t(nodeIds.size())).I32(0).I32(36);
        for (size_t i = 0; i < nodeIds.size(); ++i) root.I32(nodeIds[i]).I32(int32_t(i)).I32(0);
        b.Begin(0x03).Data(0x11E, root.Take()).End();
        ByteWriter child;
        child.I32(0x100).I32(secondId).I32(0);
        b.Begin(0x03).Data(0x11E, child.Take()).End();
        b.End();
        ByteWriter g;
        g.U16(0x02).U8(0).U8(0).I32(0).I32(3).I32(1).Raw(Bytes(16, 0)).U32(1).U32(0).Raw(Bytes(36, 0));
        ByteWriter skin;
        skin.U8(bones).U8(0).U8(0).U8(0);
        for (int v = 0; v < 3; ++v)
            for (uint8_t i : indices) skin.U8(i);
        for (int v = 0; v < 3; ++v)
            for (float f : weights) skin.F32(f);
        skin.Zeros(68 * size_t(bones));
        b.Begin(0x1A).Data(0x01, Words({ 1 })).Begin(0x0F).Data(0x01, g.Take());
        b.Begin(0x08).Data(0x01, Words({ 0 })).End();
        b.Begin(0x03).Data(0x116, skin.Take()).End().End().End();
        b.Begin(0x14).Data(0x01, Words({ 0, 0, 5, 0 })).End();
        b.End();
        return b.Get();
    };
    // A D3D8 8888 texture of 4 x 4 pixels in a dictionary, its header naming these levels, its body
    // holding levels of these sizes (each led by its size).
    auto texture = [](uint8_t levels, std::vector<uint32_t> sizes) {
        Bytes s = TextureHeader("t");
        PutU32LE(s.data() + 72, 0x0500);
        s[80] = 4, s[82] = 4, s[84] = 32, s[85] = levels, s[86] = 4;
        for (uint32_t size : sizes) {
            Bytes w = Words({ size });
            s.insert(s.end(), w.begin(), w.end());
            s.resize(s.size() + size, 0);
        }
        ChunkBuilder b;
        b.Begin(0x16).Data(0x01, Bytes { 1, 0, 1, 0 }).Begin(0x15).Data(0x01, s).Empty(0x03).End().End();
        return b.Get();
    };
    // A 2d effect section of these entries (type, data size), the count given or theirs.
    auto effects = [](std::vector<std::pair<uint32_t, uint32_t>> entries, int count = -1) {
        ByteWriter w;
        w.U32(count < 0 ? uint32_t(entries.size()) : uint32_t(count));
        for (auto [type, size] : entries) w.Zeros(12).U32(type).U32(size).Zeros(size);
        return std::pair<uint32_t, Bytes>(0x0253F2F8, w.Take());
    };
    // Breakable data of 3 vertices, one face (0, 1, third) of a material, one material; the body cut to
    // the size given.
    auto breakable = [](uint16_t third, size_t cut = 0) {
        ByteWriter w;
        w.U32(1).U32(0).U32(3).Zeros(12).U32(1).Zeros(8).U32(1).Zeros(16);
        w.Zeros(24 * 3).U16(0).U16(1).U16(third).U16(0).Zeros(76);
        Bytes b = w.Take();
        if (cut) b.resize(cut);
        return std::pair<uint32_t, Bytes>(0x0253F2FD, b);
    };
    // A clump carrying a COL3 collision record (at index 3): three vertices (the first at x, the others at
    // the origin), one face (0, 1, third), the box from low to reach units along x, the sphere around the
    // origin of the given radius.
    auto collision = [](uint16_t third, float reach = 10, float low = -1, float x = 0, float radius = 0) {
        ChunkBuilder b;
        b.Begin(0x10).Data(0x01, Words({ 0, 0, 0 })).Begin(0x03).Data(0x0253F2FA, Col3Record(third, reach, low, x, radius));
        b.End().End();
        return b.Get();
    };
    // Native geometry: the header and its morph target's sphere and words, no arrays.
    Bytes nativeStruct = Words({ 0x01000002, 1, 3, 1 });
    nativeStruct.resize(nativeStruct.size() + 24, 0);
    // A world of one sector: three vertices, one triangle (vertices a, b, c, material m; RW 3.6: material
    // last), one material; its Struct counts the given triangles.
    auto world = [](int32_t counted, uint16_t c, uint16_t m) {
        ByteWriter ws;
        ws.I32(1).F32(0).F32(0).F32(0).I32(counted).I32(3).I32(0).I32(1).I32(0).U32(0x40000000).Zeros(24);
        ByteWriter sector;
        sector.I32(0).I32(1).I32(3).Zeros(32);
        for (int v = 0; v < 9; ++v) sector.F32(float(v));
        sector.U16(0).U16(1).U16(c).U16(m);
        ChunkBuilder b;
        b.Begin(0x0B).Data(0x01, ws.Take());
        b.Begin(0x08).Data(0x01, Words({ 1, 0xFFFFFFFF })).Begin(0x07).Data(0x01, Words({ 0, 0xFFFFFFFF, 1, 0 })).End().End();
        b.Begin(0x09).Data(0x01, sector.Take()).Begin(0x03).End().End();
        b.End();
        return b.Get();
    };
    ChunkBuilder native, nativeWithData;
    native.Begin(0x0F).Data(0x01, nativeStruct).Begin(0x03).End().End();
    nativeWithData.Begin(0x0F).Data(0x01, nativeStruct).Begin(0x03).Data(0x510, Words({ 0 })).End().End();
    // Morph targets: a geometry of no vertices (one target, or counting two with one in its body), with
    // a Morph PLG whose interpolator runs from target 0 to the one given.
    auto morphs = [](uint32_t counted, int32_t to) {
        Bytes g = Words({ 0x02, 0, 0, counted });
        g.resize(g.size() + 24, 0);
        ChunkBuilder b;
        b.Begin(0x0F).Data(0x01, g).Begin(0x03).Data(0x105, Words({ 1, 0, 0, uint32_t(to), 0, 0 })).End().End();
        return b.Get();
    };
    Bytes topExtension = clump(0, 0);
    {
        ChunkBuilder b;
        b.Empty(0x03);
        topExtension.insert(topExtension.end(), b.Get().begin(), b.Get().end());
    }
    Bytes tail = clump(0, 0);
    tail.insert(tail.end(), { 1, 2, 3 });
    // The clump's Struct claims 100 bytes, past the clump and the file.
    Bytes pastParent = clump(0, 0);
    pastParent[16] = 100;

    const Case cases[] = {
        { "a clump counting more atomics", clump(2, 1), ctEverywhere, "structure.struct-count",
            "its Struct counts 2 atomics; it holds 1", 0 },
        { "a dictionary counting fewer textures", txd(1, { "a", "b" }), ctEverywhere, "structure.struct-count",
            "its Struct counts 1 textures; it holds 2", 0 },
        { "a material list naming more materials of their own", materials({ 0xFFFFFFFF, 0xFFFFFFFF }, 1, 0, 0),
            ctEverywhere, "structure.struct-count", "lists 2 materials of their own; it holds 1", 0 },
        { "a material list cut inside its indices", materials({ 0xFFFFFFFF }, 1, 0, 0), ctEverywhere, "", "", 0 },
        { "a textured material without its texture", materials({ 0xFFFFFFFF }, 1, 1, 0), ctEverywhere,
            "structure.struct-count", "says it is textured; it holds 0 textures", 2 },
        { "an untextured material with a texture", materials({ 0xFFFFFFFF }, 1, 0, 1), ctEverywhere,
            "structure.struct-count", "says it is not textured; it holds 1 texture", 2 },
        { "two sections of another version", mixed.Get(), ctEverywhere, "structure.mixed-versions",
            "2 sections are stamped 0x1003FFFF, the file 0x1803FFFF; this is the first", 2 },
        { "bytes after the last section", tail, ctEverywhere, "structure.kept-bytes", "3 bytes after the last section",
            size_t(-1) },
        // The file cut short inside the Struct, the Struct past its parent, and (a note) the 12 bytes its real
        // size leaves.
        { "a section past its parent", pastParent, ctEverywhere, "structure.load-error",
            "the section claims 100 bytes, the file holds 12 of them", size_t(-1), 3 },
        { "a sound hierarchy", hierarchy({ -1, 0, 1 }, 2), ctEverywhere, "", "", 0 },
        { "an atomic naming a frame past the list", hierarchy({ -1, 0 }, 2), ctEverywhere, "atomic.indices",
            "it names frame 2; the frame list has 2", 10 },
        { "a parent past the list", hierarchy({ -1, 5 }, 0), ctEverywhere, "frame.parents",
            "frame 1 names parent 5; there are 2 frames", 2 },
        { "two frames each the other's parent", hierarchy({ 1, 0 }, 0), ctEverywhere, "frame.parents",
            "frame 0 is its own ancestor (parent 1)", 2, 3 },
        { "sound triangles", triangles({ { 1, 0, 0, 2 }, { 2, 1, 0, 0 } }), ctEverywhere, "", "", 0 },
        { "triangles past the vertices", triangles({ { 1, 0, 0, 3 }, { 2, 9, 0, 0 } }), ctEverywhere,
            "geometry.triangles", "triangle 0 uses vertex 3; the geometry has 3 (and 1 more triangles like it)", 0 },
        { "a triangle past the materials", triangles({ { 1, 0, 0, 2 }, { 2, 1, 1, 0 } }), ctEverywhere,
            "geometry.triangles", "triangle 1 uses material 1; the geometry has 1", 0 },
        { "a geometry without a Bin Mesh", triangles({ { 1, 0, 0, 2 } }, false), ctEverywhere, "geometry.bin-mesh",
            "its Extension holds no Bin Mesh PLG", 0 },
        { "night colours for 3 vertices", triangles({ { 1, 0, 0, 2 } }, true, 3), ctEverywhere, "", "", 0 },
        { "night colours for 2 of 3 vertices", triangles({ { 1, 0, 0, 2 } }, true, 2), ctEverywhere,
            "geometry.night-colors", "it holds 2 colours; the geometry has 3 vertices", 8 },
        { "a geometry of 70,000 vertices", geometry.Get(), ctEverywhere, "geometry.vertex-limit",
            "it has 70,000 vertices; at most 65,535 can be indexed", 0 },
        { "a texture name of 32 bytes, for SA-MP", txd(1, { std::string(32, 'n') }), ctSamp, "texture.name-length",
            "is 32 bytes long; 31 fit", 2 },
        { "an empty texture name, for SA-MP", txd(1, { "" }), ctSamp, "texture.name-length", "is empty", 2 },
        { "the same names without a host: nothing", txd(1, { "" }), ctEverywhere, "", "", 0 },
        // (The material's Struct says one texture: that is a count error everywhere as well.)
        { "two textures in a material, for SA-MP", materials({ 0xFFFFFFFF }, 1, 1, 2), ctSamp,
            "material.texture-count", "it holds 2 textures", 2, 2 },
        { "a UV animation dictionary ahead of the clump, for MTA", uvFirst.Get(), ctMta, "uvanim.before-clump",
            "the model begins with it", 0 },
        { "the same without a host: nothing", uvFirst.Get(), ctEverywhere, "", "", 0 },
        { "an Extension after the clump at the top", topExtension, ctEverywhere, "structure.top-extension",
            "follows the Clump, whose size stops 12 bytes short of it", 2 },
        // (The Bin Mesh)
        { "a sound Bin Mesh", mesh({ listMesh({ 1, 0, 2 }) }), ctEverywhere, "", "", 0 },
        { "a Bin Mesh index past the vertices", mesh({ listMesh({ 1, 0, 7 }) }), ctEverywhere, "binmesh.ranges",
            "split 1 uses vertex 7; the geometry has 3", 7 },
        { "a Bin Mesh split of a missing material", mesh({ listMesh({ 1, 0, 2 }, 1) }), ctEverywhere,
            "binmesh.ranges", "split 1 uses material 1; the geometry has 1", 7 },
        { "a Bin Mesh list split of 4 indices", mesh({ listMesh({ 1, 0, 2, 2 }) }), ctEverywhere, "binmesh.ranges",
            "split 1 of a triangle list holds 4 indices, not a multiple of 3", 7 },
        { "a Bin Mesh counting more indices", mesh({ binMesh(0, { { 0, { 1, 0, 2 } } }, 6) }), ctEverywhere,
            "binmesh.ranges", "it counts 6 indices in all; its splits hold 3", 7 },
        { "a Bin Mesh of face type 2", mesh({ binMesh(2, { { 0, { 1, 0, 2 } } }) }), ctEverywhere, "binmesh.ranges",
            "its face type is 2", 7 },
        { "a Bin Mesh strip in a geometry of lists", mesh({ binMesh(1, { { 0, { 1, 0, 2 } } }) }), ctEverywhere,
            "binmesh.face-type", "it holds a triangle strip; the geometry's flags say a triangle list", 7 },
        // (Skins and their hierarchy)
        { "a sound skin", skinned({ 0, 1 }, 1, 2, { 0, 1, 0, 0 }, { 0.5f, 0.5f, 0, 0 }), ctEverywhere, "", "", 0 },
        { "a skin of 3 bones in a hierarchy of 2", skinned({ 0, 1 }, 1, 3, { 0, 1, 0, 0 }, { 0.5f, 0.5f, 0, 0 }),
            ctEverywhere, "skin.bones", "it has 3 bones; the clump's HAnim hierarchy has 2 nodes", 15 },
        { "vertices weighted to bone 4 of 2", skinned({ 0, 1 }, 1, 2, { 0, 4, 0, 0 }, { 0.5f, 0.5f, 0, 0 }),
            ctEverywhere, "skin.bones", "vertex 0 is weighted to bone 4; the skin has 2 bones (and 2 more vertices like it)",
            15 },
        { "a bone past the count with no weight", skinned({ 0, 1 }, 1, 2, { 0, 1, 9, 0 }, { 0.5f, 0.5f, 0, 0 }),
            ctEverywhere, "", "", 0 },
        { "weights summing to 0.9", skinned({ 0, 1 }, 1, 2, { 0, 1, 0, 0 }, { 0.5f, 0.4f, 0, 0 }), ctEverywhere,
            "skin.weights", "the weights of vertex 0 sum to 0.9 (and 2 more vertices like it)", 15 },
        { "weights within 0.01 of 1", skinned({ 0, 1 }, 1, 2, { 0, 1, 0, 0 }, { 0.5f, 0.495f, 0, 0 }), ctEverywhere,
            "", "", 0 },
        { "a node id listed twice", skinned({ 0, 0 }, 0, 2, { 0, 1, 0, 0 }, { 0.5f, 0.5f, 0, 0 }), ctEverywhere,
            "hanim.nodes", "nodes 0 and 1 have the same id 0", 5 },
        { "a frame naming a node id not listed", skinned({ 0, 1 }, 7, 2, { 0, 1, 0, 0 }, { 0.5f, 0.5f, 0, 0 }),
            ctEverywhere, "hanim.nodes", "frame 1 names node id 7; the hierarchy lists no such node", 7 },
        // (Geometry flags)
        { "flags saying a texture set the body lacks", mesh({ listMesh({ 1, 0, 2 }) }, 0x06), ctEverywhere,
            "geometry.texture-sets", "its flags say 1 texture coordinate set; the body holds 0", 0 },
        { "native geometry without native data", native.Get(), ctEverywhere, "geometry.native-data",
            "its flags say native geometry; its Extension holds no Native Data PLG", 0 },
        { "native geometry with its native data", nativeWithData.Get(), ctEverywhere, "", "", 0 },
        { "a morph target counted that the body lacks", morphs(2, 0), ctEverywhere, "geometry.morph-targets",
            "its header counts 2 morph targets; the body holds 1 whole", 0 },
        { "an interpolator past the morph targets", morphs(1, 1), ctEverywhere, "geometry.morph-targets",
            "interpolator 1 names morph target 1; the geometry has 1 morph target (numbered from 0)", 3 },
        { "an interpolator within them", morphs(1, 0), ctEverywhere, "", "", 0 },
        // (Worlds)
        { "a sound world", world(1, 2, 0), ctEverywhere, "", "", 0 },
        { "a world counting other triangles", world(5, 2, 0), ctEverywhere, "world.counts",
            "its Struct counts 5 triangles; its sectors hold 1", 0 },
        { "a triangle past the sector's vertices", world(1, 3, 0), ctEverywhere, "world.triangles",
            "triangle 1 names vertex 3 of 3", 6 },
        { "a triangle past the world's materials", world(1, 2, 1), ctEverywhere, "world.triangles",
            "triangle 1 uses material 1; the world has 1", 6 },
        // (Texture levels)
        { "a sound 4 x 4 texture of 3 levels", texture(3, { 64, 16, 4 }), ctEverywhere, "", "", 0 },
        { "a level shorter than its pixels", texture(1, { 32 }), ctEverywhere, "texture.levels",
            "level 1 (4 x 4) holds 32 bytes; 8888 needs 64", 2 },
        { "more levels than halving allows", texture(4, { 64, 16, 4, 4 }), ctEverywhere, "texture.levels",
            "its header says 4 levels; a 4 x 4 texture halves to 3", 2 },
        { "a level past the body", texture(2, { 64 }), ctEverywhere, "texture.levels",
            "the body ends before level 2 (2 x 2) of 2", 2 },
        // (Rockstar's sections)
        { "a sound light and particle", mesh({ listMesh({ 1, 0, 2 }), effects({ { 0, 80 }, { 1, 24 } }) }),
            ctEverywhere, "", "", 0 },
        { "2d effects counting 3 entries of 2", mesh({ listMesh({ 1, 0, 2 }), effects({ { 0, 76 }, { 4, 0 } }, 3) }),
            ctEverywhere, "effect2d.entries", "it counts 3 entries; the body holds 2", 8 },
        { "a particle of 20 bytes", mesh({ listMesh({ 1, 0, 2 }), effects({ { 1, 20 } }) }), ctEverywhere,
            "effect2d.sizes", "entry 0 (particle) holds 20 bytes; a particle has 24", 8 },
        { "an effect of type 2", mesh({ listMesh({ 1, 0, 2 }), effects({ { 2, 8 } }) }), ctEverywhere,
            "effect2d.sizes", "entry 0 is of type 2, which no game reads", 8 },
        { "sound breakable data", mesh({ listMesh({ 1, 0, 2 }), breakable(2) }), ctEverywhere, "", "", 0 },
        { "a breakable face past the vertices", mesh({ listMesh({ 1, 0, 2 }), breakable(5) }), ctEverywhere,
            "breakable.counts", "face 0 uses vertex 5; there are 3", 8 },
        { "breakable data cut short", mesh({ listMesh({ 1, 0, 2 }), breakable(2, 200) }), ctEverywhere,
            "breakable.counts", "3 vertices, 1 face and 1 material take 212 bytes; the body has 200", 8 },
        { "a sound collision", collision(2), ctEverywhere, "", "", 0 },
        { "a collision face past the vertices", collision(9), ctEverywhere, "collision.ranges",
            "its faces use 10 vertices at byte 120; the body holds 4", 3 },
        { "a collision mesh reaching 300 units", collision(2, 300), ctEverywhere, "collision.ranges",
            "its bounds reach 300.0 units from the origin", 3 },
        { "a collision box reaching 300 units below", collision(2, 10, -300), ctEverywhere, "collision.ranges",
            "its bounds reach 300.0 units from the origin", 3 },
        { "a collision vertex outside the box", collision(2, 10, -1, -4, 5), ctEverywhere, "collision.bounds",
            "vertex 0 at (-4, 0, 0) lies outside its bounding box (-1, -1, -1) to (10, 1, 1)", 3 },
        { "a collision vertex outside the sphere", collision(2, 10, -1, 3, 2), ctEverywhere, "collision.bounds",
            "vertex 0 at (3, 0, 0) lies outside its bounding sphere around (0, 0, 0) of radius 2", 3 },
        { "a collision vertex a 128th outside", collision(2, 10, -1, -1 - 1.0f / 128, 2), ctEverywhere, "", "", 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<TFinding> found = CheckBytes(c.file, c.targets);
        if (!*c.rule) {
            for (const TFinding& f : found) ADD_FAILURE() << FindingLine(f);
            continue;
        }
        std::string all;
        for (const TFinding& f : found) all += FindingLine(f) + "\n";
        ASSERT_EQ(found.size(), c.count) << all;
        // The case's finding: the first of its rule.
        const auto it = std::find_if(found.begin(), found.end(), [&](const TFinding& f) { return f.Rule == c.rule; });
        ASSERT_NE(it, found.end()) << all;
        EXPECT_THAT(it->What, testing::HasSubstr(c.what));
        EXPECT_EQ(it->Index, c.index);
        EXPECT_EQ(it->Severity, FindRule(c.rule)->Severity);
        EXPECT_FALSE(it->Why.empty());
        EXPECT_FALSE(it->Fix.empty());
    }
}

TEST(Check, FindingLineNamesRuleSectionAndOffset)
{
    ChunkBuilder b;
    b.Begin(0x10).Data(0x01, Words({ 3, 0, 0 })).End();
    const std::vector<TFinding> found = CheckBytes(b.Get());
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(FindingLine(found[0]),
        "error structure.struct-count Clump (index 0, byte 0x0): its Struct counts 3 atomics; it holds 0");
}

TEST(Check, RulesAreNamedOnceAndTargetsByName)
{
    // Each rule is listed in the README's table and in readme.txt.
    for (const char* doc : { "/README.md", "/data/readme.txt" }) {
        std::ifstream in(std::string(STRANDEL_SOURCE_DIR) + doc);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_FALSE(text.empty()) << doc;
        for (const TRule& r : Rules()) EXPECT_NE(text.find(r.Id), std::string::npos) << r.Id << " in " << doc;
    }
    EXPECT_EQ(SuggestedGame(0x00000310), unsigned(ctGta3));
    EXPECT_EQ(SuggestedGame(0x0C02FFFF), unsigned(ctGta3));
    EXPECT_EQ(SuggestedGame(0x1003FFFF), unsigned(ctVc));
    EXPECT_EQ(SuggestedGame(0x1803FFFF), unsigned(ctSa));
    EXPECT_EQ(SuggestedGame(0x1C02FFFF), 0u);
    std::set<std::string_view> ids;
    for (const TRule& r : Rules()) {
        EXPECT_TRUE(ids.insert(r.Id).second) << r.Id;
        EXPECT_NE(r.Id.find('.'), std::string_view::npos) << r.Id;
        EXPECT_TRUE(r.Run);
    }
    EXPECT_EQ(CheckTargetNamed("sa"), unsigned(ctSa));
    EXPECT_EQ(CheckTargetNamed("samp"), unsigned(ctSamp));
    EXPECT_EQ(CheckTargetNamed("gta5"), 0u);
}

// Notes may be (files taken from archives keep their padding as bytes after the last section; a model's
// dictionary beside it may hold textures of other models). A model is checked against the dictionary of
// its name beside it. The files the corpus's manifest lists with a QUIRK are damaged on purpose: each
// trips the rules of its damage and no other; a few files made by tools for their own tests have the
// findings listed here too.
TEST(CheckCorpus, RealFilesTripNoRule)
{
    std::map<std::string, std::set<std::string_view>> expected = {
        { "rwio2_large-input.dff", { "geometry.bin-mesh" } },
        { "mtarw_infernus.dff", { "structure.load-error", "binmesh.face-type", "geometry.bounding-sphere" } },
    };
    {
        std::ifstream manifest(CorpusDir() + "/MANIFEST.tsv");
        for (std::string line; std::getline(manifest, line);)
            if (line.find("QUIRK: root size 12 too small") != std::string::npos)
                expected[line.substr(0, line.find('\t'))] = { "structure.top-extension" };
    }
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(CorpusDir())) {
        const std::string name = e.path().filename().string();
        if (!e.is_regular_file() || name == "MANIFEST.tsv") continue;
        SCOPED_TRACE(name);
        Fixture f;
        std::ifstream in(e.path(), std::ios::binary);
        const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!f.Open(bytes, name)) continue;
        f.app.Doc.FileName = e.path().string();
        ++files;
        std::set<std::string_view> tripped;
        for (unsigned targets : { unsigned(ctEverywhere), unsigned(ctGta3), unsigned(ctVc), unsigned(ctSa),
                 unsigned(ctSamp), unsigned(ctMta) })
            for (const TFinding& x : CheckDocument(f.app, targets)) {
                if (x.Severity == TSeverity::Note) continue;
                tripped.insert(x.Rule);
                if (!expected[name].count(x.Rule)) ADD_FAILURE() << FindingLine(x);
            }
        for (std::string_view rule : expected[name])
            if (!tripped.count(rule)) ADD_FAILURE() << "no finding of " << rule;
    }
    EXPECT_GT(files, 40);
}

// A model against its dictionary: the one beside it of its own name, or one given; names match in any
// letter case, and the textures the game supplies itself are not looked for.
TEST(CheckDictionary, ModelTexturesAgainstTheDictionary)
{
    const std::filesystem::path dir = std::filesystem::path(testing::TempDir()) / "check_dictionary";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    auto write = [&](const std::string& name, const Bytes& bytes) {
        std::ofstream out(dir / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return (dir / name).string();
    };
    const std::string car = write("car.dff", ModelNaming({ "Body", "roof", "vehiclegrunge256", "carplate" }));
    write("car.txd", DictionaryOf({ "body", "spare", "wheel" }));
    const std::string other = write("other.txd", DictionaryOf({ "BODY", "roof" }));
    const std::string broken = write("broken.txd", Bytes { 1, 2, 3 });

    auto check = [&](const std::string& dict) {
        Fixture f;
        std::ifstream in(car, std::ios::binary);
        EXPECT_TRUE(f.Open(Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), "car.dff"));
        f.app.Doc.FileName = car;
        TCheckOptions o;
        o.Dictionary = dict;
        std::string lines;
        for (const TFinding& x : CheckDocument(f.app, o)) lines += FindingLine(x) + "\n";
        return lines;
    };
    EXPECT_EQ(check(""),
        "warning model.missing-textures Clump > Geometry List > Geometry > Material List > Material > Texture "
        "(index 16, byte 0x13C): the texture \"roof\" is not in the dictionary car.txd\n"
        "note model.unused-textures (the file): the dictionary car.txd holds 2 textures the model does not name: "
        "\"spare\", \"wheel\"\n");
    EXPECT_EQ(check(other), "");
    EXPECT_EQ(check(broken), "warning model.missing-textures (the file): the dictionary broken.txd cannot be read\n");
    // Without a dictionary beside it, nothing is said.
    std::filesystem::remove(dir / "car.txd");
    EXPECT_EQ(check(""), "");
}

// A model read from an IMG archive ("ARCHIVE:ENTRY", as the window's copy is checked) is checked against
// the dictionary of its name in the same archive, the name in any letter case, and not against a file
// beside the archive; a dictionary changed in the archive is read again.
TEST(CheckDictionary, ModelInAnArchiveAgainstTheArchivesDictionary)
{
    TempDir tmp;
    const Bytes car = ModelNaming({ "body", "roof" });
    TSecCatalogue catalogue;
    auto check = [&](const std::string& name, const std::string& dictionary = "") {
        TCheckOptions o;
        o.Dictionary = dictionary;
        std::string lines;
        for (const TFinding& x : CheckStream(car.data(), car.size(), name, catalogue, o))
            lines += std::string(x.Rule) + ": " + x.What + "\n";
        return lines;
    };
    for (const TImgVersion version : { TImgVersion::V1, TImgVersion::V2 }) {
        SCOPED_TRACE(version == TImgVersion::V1 ? "version 1" : "version 2");
        const std::string img = tmp / (version == TImgVersion::V1 ? "gta3.img" : "gta3sa.img");
        const std::string dir = img.substr(0, img.size() - 4) + ".dir";
        TImgArchive archive = CreateImg(version == TImgVersion::V1 ? dir : img, version);
        AddEntry(archive, "car.dff", car);
        AddEntry(archive, "CAR.TXD", DictionaryOf({ "BODY" }));
        AddEntry(archive, "full.txd", DictionaryOf({ "body", "roof" }));
        // Beside the archive, a dictionary of the model's name that would say nothing.
        WriteBytes(tmp / "car.txd", DictionaryOf({ "body", "roof" }));
        const std::string missing = "model.missing-textures: the texture \"roof\" is not in the dictionary ";
        if (version == TImgVersion::V1) {
            EXPECT_EQ(check(dir + ":Car.dff"), missing + "gta3.dir:CAR.TXD\n");
        }
        // Given: a dictionary in an archive, named as the model is.
        EXPECT_EQ(check(tmp / "car.dff", img + ":FULL.txd"), "");
        EXPECT_EQ(check(tmp / "car.dff", img + ":none.txd"),
            "model.missing-textures: the dictionary " + ExtractFileName(img) + ":none.txd cannot be read\n");

        // The archive changed: its dictionary replaced in its own sectors, then deleted, each time read again
        // rather than kept from the check before, also when the archive keeps its size and time (written
        // again within a tick of the file system's clock; a time to come, which no check takes for a time
        // long past however slowly the test runs).
        const auto tick = std::filesystem::file_time_type::clock::now() + std::chrono::milliseconds(60250);
        auto sameTime = [&] {
            std::filesystem::last_write_time(img, tick);
            if (version == TImgVersion::V1) std::filesystem::last_write_time(dir, tick);
        };
        sameTime();
        EXPECT_EQ(check(img + ":car.dff"), missing + ExtractFileName(img) + ":CAR.TXD\n");
        ReplaceEntry(archive, "car.txd", DictionaryOf({ "body", "roof", "spare" }));
        sameTime();
        ASSERT_EQ(std::filesystem::file_size(img), archive.ImgSize);
        EXPECT_EQ(check(img + ":car.dff"),
            "model.unused-textures: the dictionary " + ExtractFileName(img)
                + ":CAR.TXD holds 1 texture the model does not name: \"spare\"\n");
        // Without a dictionary of its name in the archive, nothing is said.
        DeleteEntry(archive, "car.txd");
        sameTime();
        EXPECT_EQ(check(img + ":car.dff"), "");
    }
}
