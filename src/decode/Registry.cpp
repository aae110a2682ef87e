/*
 * Finds the decoder for a section of the tree and builds small sample files in which a given
 * decoder would be met. Both jobs run from one constant table, whose entries describe a section by
 * its type and, where needed, by its parent, grandparent, row and next sibling. A lookup walks the
 * table from the top and takes the first entry that matches. A sample goes the other way: it
 * writes the surroundings an entry asks for around a given body and reports where that body ended
 * up.
 */
#include "Registry.h"

#include "ByteIO.h"
#include "SectionIds.h"

namespace strandel {

namespace {

// A Struct, read as the record of its parent.
constexpr TDecoderEntry StructOf(uint32_t parent, TDecoder decode, const char* name, uint32_t before = AnyType)
{
    // Grandparent and row keep their defaults here; the two PS2 raster entries, which need both,
    // are written out in full in the table.
    return { rwStruct, parent, before, decode, name, {} };
}

// Any other section, read by its type alone; owners as in TDecoderEntry.
constexpr TDecoderEntry Section(
    uint32_t type, TDecoder decode, const char* name, uint32_t owner = 0, uint32_t secondOwner = 0)
{
    // Parent and next sibling are both open, so the section matches wherever it stands. The owners
    // are not tested by Matches; they only give DecoderSample more places to put the section.
    return { type, AnyType, AnyType, decode, name, { owner, secondOwner } };
}

// Order matters, as the first match wins: the clump Structs tied to a following Light or Camera
// must stay above the plain clump struct, which would otherwise take them too.
constexpr TDecoderEntry Registry[] = {
    // A clump's Struct that stands right before a Light or Camera holds that object's frame index, not the
    // clump's counts.
    StructOf(rwClump, DecodeFrameIndexStruct, "frame index of a light", rwLight),
    StructOf(rwClump, DecodeFrameIndexStruct, "frame index of a camera", rwCamera),
    StructOf(rwClump, DecodeClumpStruct, "clump struct"),
    StructOf(rwTexture, DecodeTextureStruct, "texture struct"),
    StructOf(rwMaterial, DecodeMaterialStruct, "material struct"),
    StructOf(rwMaterialList, DecodeMaterialListStruct, "material list struct"),
    StructOf(rwFrameList, DecodeFrameListStruct, "frame list struct"),
    StructOf(rwGeometry, DecodeGeometryStruct, "geometry struct"),
    StructOf(rwAtomic, DecodeAtomicStruct, "atomic struct"),
    StructOf(rwTextureNative, DecodeTextureNativeStruct, "texture native struct"),
    StructOf(rwTexDictionary, DecodeTexDictStruct, "texture dictionary struct"),
    StructOf(rwGeometryList, DecodeGeometryListStruct, "geometry list struct"),
    StructOf(rwLight, DecodeLightStruct, "light struct"),
    StructOf(rwCamera, DecodeCameraStruct, "camera struct"),
    StructOf(rwUVAnimDict, DecodeUVAnimDictStruct, "UV animation dictionary struct"),
    StructOf(rwUVAnim, DecodeUVAnimStruct, "UV animation struct"),
    StructOf(0x0B, DecodeWorldStruct, "world struct"),
    StructOf(0x0A, DecodePlaneSectionStruct, "plane section struct"),
    StructOf(rwWorldSector, DecodeAtomicSectionStruct, "atomic section struct"),
    StructOf(0x1E, DecodeDeltaAnimStruct, "delta morph animation struct"),
    // A PS2 texture native's raster: a Struct holding the header Struct and the data Struct.
    { rwStruct, rwStruct, AnyType, DecodePs2RasterHeader, "PS2 raster header", {}, rwTextureNative, 0 },
    { rwStruct, rwStruct, AnyType, DecodePs2RasterData, "PS2 raster data", {}, rwTextureNative, 1 },

    Section(rwString, DecodeString, "string"),
    Section(rwFrameName, DecodeFrameName, "frame name", rwFrameList),
    Section(rwSkin, DecodeSkin, "skin", rwGeometry),
    Section(rwHAnim, DecodeHAnim, "HAnim", rwFrameList),
    Section(rwUserData, DecodeUserData, "user data", rwFrameList, rwGeometry),
    Section(rwBinMesh, DecodeBinMesh, "bin mesh", rwGeometry),
    Section(rw2dEffect, Decode2dEffect, "2d effect", rwGeometry),
    Section(rwBreakable, DecodeBreakable, "breakable", rwGeometry),
    Section(rwNightColors, DecodeNightColors, "night colours", rwGeometry),
    Section(rwReflectionMaterial, DecodeReflectionMaterial, "reflection material", rwMaterial),
    Section(rwSpecularMaterial, DecodeSpecularMaterial, "specular material", rwMaterial),
    Section(rwCollisionModel, DecodeCollisionModel, "collision model", rwClump),
    Section(rwPipelineSet, DecodePipelineSet, "pipeline set", rwAtomic),
    Section(rwMatFx, DecodeMatFx, "material effects", rwMaterial, rwAtomic),
    Section(rwAnimation, DecodeAnimation, "animation"),
    Section(rwRightToRender, DecodeRightToRender, "right to render", rwAtomic),
    Section(rwMorph, DecodeMorph, "morph", rwGeometry),
    Section(rwSkyMipmap, DecodeSkyMipmap, "sky mipmap", rwTexture),
    Section(0x11D, DecodeCollisionPlg, "collision PLG", rwWorldSector, rwGeometry),
    Section(0x12A, DecodeGeometricPvs, "geometric PVS", rwWorldSector, 0x0B),
    Section(0x114, DecodeLightmapPlg, "lightmap PLG", 0x0B),
    Section(0x118, DecodeParticles, "particles", rwAtomic),
    Section(0x122, DecodeDeltaMorph, "delta morph", rwGeometry),
    Section(0x23, DecodePiTexDictionary, "platform-independent texture dictionary"),
    Section(0x24, DecodeTableOfContents, "table of contents"),
};

// Tests run from the section outwards, and a condition left at AnyType, or a negative row, is
// passed over. A root section has no parent, so it fails an entry that names one.
bool Matches(const TDecoderEntry& e, const TSecNode* node)
{
    if (node->Rec.SecType != e.Type) return false;
    const TSecNode* parent = node->Parent();
    if (e.Parent != AnyType && (!parent || parent->Rec.SecType != e.Parent)) return false;
    if (e.GrandParent != AnyType && (!parent || !parent->Parent() || parent->Parent()->Rec.SecType != e.GrandParent)) return false;
    if (e.Row >= 0 && node->Row() != uint32_t(e.Row)) return false;
    if (e.Before == AnyType) return true;
    // A first child is never taken for a frame index, even with a Light right after it: row 0 is
    // left to the clump's counts.
    const TSecNode* next = node->Row() > 0 ? node->NextSibling() : nullptr;
    return next && next->Rec.SecType == e.Before;
}

// Nested sections with their sizes filled in, counted in pre-order.
class TSampleWriter {
public:
    // The version is stamped into every section header written.
    explicit TSampleWriter(uint32_t version)
        : version_(version)
    {
    }
    // Writes the 12-byte header (type, size, version) with size 0, to be filled in by End, and
    // returns the section's pre-order index. Each Begin needs its own End.
    size_t Begin(uint32_t type)
    {
        open_.push_back(w_.Size());
        w_.U32(type).U32(0).U32(version_);
        return sections_++;
    }
    void End()
    {
        // Sections close innermost first, so a parent's size takes in its children with their
        // headers. A lone section with a 4-byte body ends at 16: 16 - 0 - 12 = 4.
        const size_t at = open_.back();
        open_.pop_back();
        w_.PatchU32(at + 4, uint32_t(w_.Size() - at - 12));
    }
    size_t Data(uint32_t type, std::span<const uint8_t> body)
    {
        const size_t index = Begin(type);
        for (uint8_t b : body) w_.U8(b);
        End();
        return index;
    }
    std::vector<uint8_t> Take() { return w_.Take(); }

private:
    uint32_t version_;
    TByteWriter w_;
    std::vector<size_t> open_;
    size_t sections_ = 0;
};

} // namespace

std::span<const TDecoderEntry> Decoders()
{
    return Registry;
}

const TDecoderEntry* FindDecoder(const TSecNode* node)
{
    if (!node) return nullptr;
    for (const TDecoderEntry& e : Registry)
        if (Matches(e, node)) return &e;
    return nullptr;
}

// Place 0 is the entry's own setting, and each owner that isn't 0 adds one more: material effects,
// with two owners, have 3 places.
size_t DecoderPlaces(const TDecoderEntry& entry)
{
    size_t n = 1;
    for (uint32_t owner : entry.Owners) n += owner != 0;
    return n;
}

// A place past the last owner is treated like place 0. The index returned counts sections in
// pre-order from 0, containers included.
TDecoderSample DecoderSample(const TDecoderEntry& entry, size_t place, std::span<const uint8_t> body, uint32_t version)
{
    TSampleWriter w(version);
    TDecoderSample sample;
    if (place > 0 && place < DecoderPlaces(entry)) {
        // The owner's Struct: a geometry's header with no faces, 1000 vertices and one morph target.
        TByteWriter header;
        // These 16 bytes are written for whichever owner is chosen, a geometry or not. The tree is
        // then owner 0, Struct 1, Extension 2 and the section itself 3.
        header.U32(0).U32(0).U32(1000).U32(1);
        w.Begin(entry.Owners[place - 1]);
        w.Data(rwStruct, header.Get());
        w.Begin(rwExtension);
        sample.Index = w.Data(entry.Type, body);
        w.End();
        w.End();
    } else if (entry.GrandParent != AnyType) {
        w.Begin(entry.GrandParent);
        // Takes the place of the native's first Struct, which Ps2RasterOf skips when it looks for
        // the raster.
        w.Data(rwStruct, {});
        w.Begin(entry.Parent);
        // The sections before it: Structs of the size of a raster header.
        const std::vector<uint8_t> before(64, 0);
        // Puts the section at the row Matches wants. For the PS2 raster data (row 1) one Struct
        // goes before it, giving index 4; its 64 bytes are just enough for ReadPs2Header to
        // accept.
        for (int k = 0; k < entry.Row; ++k) w.Data(rwStruct, before);
        sample.Index = w.Data(entry.Type, body);
        w.End();
        w.End();
    } else if (entry.Parent != AnyType) {
        w.Begin(entry.Parent);
        // The empty Struct moves the section to row 1, since Matches refuses a next-sibling entry
        // at row 0.
        if (entry.Before != AnyType) w.Data(rwStruct, {});
        sample.Index = w.Data(entry.Type, body);
        if (entry.Before != AnyType) w.Data(entry.Before, {});
        w.End();
    } else {
        sample.Index = w.Data(entry.Type, body);
    }
    sample.Bytes = w.Take();
    return sample;
}

} // namespace strandel
