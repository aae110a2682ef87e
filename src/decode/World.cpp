// Worlds (.bsp, and the worlds in .rws streams): World > [Struct] [Material List] [root sector] [Extension],
// the root sector a Plane Section (a Struct naming the split plane, then its left and right child sectors)
// or an Atomic Section (a Struct holding the sector's vertices and triangles, then an Extension). The
// sectors do not repeat the world's format: which arrays a sector holds (normals, prelit colours, texture
// coordinate sets) is read from the World's Struct. Also the sections in the sectors' and worlds'
// Extensions: the collision tree (Collision PLG), the potentially visible sets (Geometric PVS PLG) and the
// Lightmap PLG.
//
// Every count is capped to what the body can hold; long arrays follow SkipCoords.
#include "Fields.h"
#include "GeometryLayout.h"
#include "SectionIds.h"
#include "Version.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace strandel {

namespace {

using T = TFieldType;
constexpr const char* Sub = "   ";
constexpr uint32_t rwCollTree = 0x2C;

constexpr const char* CountLock
    = "Counts the entries of the arrays that follow: Import Section Data changes it together with them.";
constexpr const char* ChildLock
    = "Says which kind of sector follows: Import Section Data changes it together with the sectors.";
constexpr const char* FormatLock = "The world's format decides which arrays every sector holds: Import Section Data "
                                   "changes it together with them.";

constexpr TNamedValue Axes[] = { { 0, "X" }, { 4, "Y" }, { 8, "Z" } };
constexpr TNamedValue SectorKinds[] = { { 0, "Plane Section" }, { 1, "Atomic Section" } };

constexpr TNamedValue WorldFlags[] = { { 0x01, "tristrip" }, { 0x02, "positions" }, { 0x04, "textured" },
    { 0x08, "prelit" }, { 0x10, "normals" }, { 0x20, "light" }, { 0x40, "modulate material colour" },
    { 0x80, "textured2" }, { 0x01000000, "native" }, { 0x40000000, "sectors overlap" } };

// The format word of the world a section belongs to; none outside a world or with a world Struct cut short.
// The Struct has two forms: 64 bytes (with a bounding box) and 52 (with surface properties before the
// counts, so the word lies 12 bytes further on).
std::optional<uint32_t> WorldFormat(const TSecNode* n)
{
    while (n && n->Rec.SecType != rwWorld) n = n->Parent();
    const TSecNode* s = n ? n->FirstChild() : nullptr;
    if (!s || s->Rec.SecType != rwStruct || !s->Rec.HasData) return std::nullopt;
    const size_t size = s->Rec.Data.Size();
    const size_t at = size == 52 ? 48 : 36;
    if (size < at + 4) return std::nullopt;
    return U32LE(s->Rec.Data.Memory() + at);
}

// The texture coordinate sets of a world format: bits 16-23, else two for textured2 and one for textured.
uint32_t UvSets(uint32_t format)
{
    const uint32_t byCount = format >> 16 & 0xFF;
    return byCount ? byCount : format & 0x80 ? 2 : format & 0x04 ? 1 : 0;
}

} // namespace

std::optional<TSectorLayout> SectorLayoutOf(const TSecNode* s)
{
    if (!s || s->Rec.SecType != rwStruct || !s->Rec.HasData || s->Rec.Data.Size() < 44) return std::nullopt;
    const auto format = WorldFormat(s);
    if (!format) return std::nullopt;
    const uint8_t* b = s->Rec.Data.Memory();
    TSectorLayout l;
    l.MaterialBase = int32_t(U32LE(b));
    l.Triangles = std::max<int32_t>(int32_t(U32LE(b + 4)), 0);
    l.Verts = std::max<int32_t>(int32_t(U32LE(b + 8)), 0);
    l.Format = *format;
    l.Native = *format & 0x01000000;
    int64_t at = 44;
    if (!l.Native) {
        l.PositionsAt = at;
        at += 12 * l.Verts;
        if (*format & 0x10) l.NormalsAt = std::exchange(at, at + 4 * l.Verts);
        if (*format & 0x08) l.PrelitAt = std::exchange(at, at + 4 * l.Verts);
        l.UvSets = UvSets(*format);
        if (l.UvSets) l.UvsAt = std::exchange(at, at + 8 * l.Verts * l.UvSets);
    }
    l.TrianglesAt = at;
    l.MaterialLast = LibIdToVersion(s->Rec.Version) >= 0x36002;
    return l;
}

void DecodeWorldStruct(TInspector& in)
{
    ShowField(in, { "Root Is Atomic:", T::I32, 1, SectorKinds, {}, ChildLock });
    ShowField(in, { "Inverse Origin XYZ:", T::F32List, 3 });
    // The older 52-byte form keeps surface properties here and no bounding box.
    const bool old = in.Size() == 52;
    if (old)
        for (const char* key : { "Ambient:", "Specular:", "Diffuse:" }) ShowField(in, { key, T::F32 });
    ShowField(in, { "Triangle Count:", T::I32 });
    ShowField(in, { "Vertex Count:", T::I32 });
    ShowField(in, { "Plane Sectors:", T::I32 });
    ShowField(in, { "Atomic Sectors:", T::I32 });
    ShowField(in, { "Collision Sector Size:", T::I32 });
    const uint32_t format
        = uint32_t(ShowField(in, { "[Format]", T::Hex32, 1, {}, WorldFlags, FormatLock, 0x01FF009C }));
    in.AddValueRow(std::string(Sub) + "Texture Coordinate Sets:", std::to_string(UvSets(format)));
    if (!old) {
        ShowField(in, { "Bounding Box Max XYZ:", T::F32List, 3 });
        ShowField(in, { "Bounding Box Min XYZ:", T::F32List, 3 });
    }
}

void DecodePlaneSectionStruct(TInspector& in)
{
    static constexpr TField fields[] = {
        { "Split Axis:", T::I32, 1, Axes },
        { "Plane Position:", T::F32 },
        { "Left Child:", T::I32, 1, SectorKinds, {}, ChildLock },
        { "Right Child:", T::I32, 1, SectorKinds, {}, ChildLock },
        { "Left Value:", T::F32 },
        { "Right Value:", T::F32 },
    };
    ShowFields(in, fields);
}

void DecodeAtomicSectionStruct(TInspector& in)
{
    ShowField(in, { "Material Base:", T::I32 });
    const int32_t triangles = int32_t(ShowField(in, { "Triangle Count:", T::I32, 1, {}, {}, CountLock }));
    const int32_t verts = int32_t(ShowField(in, { "Vertex Count:", T::I32, 1, {}, {}, CountLock }));
    ShowField(in, { "Bounding Box Min XYZ:", T::F32List, 3 });
    ShowField(in, { "Bounding Box Max XYZ:", T::F32List, 3 });
    const uint32_t at = in.Position();
    const int32_t collision = in.I32();
    ShowRead(in, { "Collision Sector:", T::I32 }, at, TInspector::Dec(collision),
        "Before RW 3.4: whether 384 bytes of collision sectors end the struct; later files leave junk here");
    ShowField(in, { "Unused:", T::I32 });
    const auto format = WorldFormat(in.Node);
    if (!format) {
        in.SetSecInfo("The world's Struct is missing: the arrays cannot be told apart.");
        return;
    }
    if (*format & 0x01000000) {
        in.AddValueRow("[Native Sector]", "the vertex data is in the Native Data PLG section");
        return;
    }
    ShowFieldBlock(in, verts, { "", T::F32List, 3 }, " Vertices", "Reading vertices...", "   Vertex ", " XYZ:");
    // Normals are three signed bytes scaled by 128 and a byte of padding.
    if (*format & 0x10)
        ShowFieldBlock(
            in, verts, { "", T::I8List, 4 }, " Normals", "Reading normals...", "   Normal ", " XYZ/128, Pad:");
    if (*format & 0x08)
        ShowFieldBlock(in, verts, { "", T::Rgba }, " Vertex Colors", "Reading vertex colors...", "   Color ", " RGBA:");
    const uint32_t sets = UvSets(*format);
    for (uint32_t k = 1; k <= sets; ++k)
        ShowFieldBlock(in, verts, { "", T::F32List, 2 },
            sets == 1 ? std::string(" UV Coords") : " Texture Coordinates, set " + std::to_string(k),
            "Reading UV coords...", "   UV ", ":");
    // From RW 3.6.0.2 the material comes last.
    const bool materialLast = LibIdToVersion(in.Rec.Version) >= 0x36002;
    ShowFieldBlock(in, triangles, { "", T::U16List, 4 }, " Triangles", "Reading triangles...", "   Triangle ",
        materialLast ? " V1V2V3M:" : " MV1V2V3:");
    in.SetSecInfo("");
}

void DecodeCollisionPlg(TInspector& in)
{
    // The newer form wraps a Coll Tree section after a version word; the older one is a bare tree.
    if (in.Size() >= 16 && in.Body.U32At(0) >= 0x30000 && in.Body.U32At(4) == rwCollTree) {
        ShowField(in, { "Version:", T::Hex32 });
        in.Skip(24); // the Coll Tree and Struct headers
        in.AddValueRow("[Coll Tree]", "");
        ShowField(in, { "Flags:", T::Hex32 }, Sub);
        ShowField(in, { "Bounding Box Min XYZ:", T::F32List, 3 }, Sub);
        ShowField(in, { "Bounding Box Max XYZ:", T::F32List, 3 }, Sub);
        const int32_t entries = int32_t(ShowField(in, { "Entry Count:", T::U32, 1, {}, {}, CountLock }, Sub));
        const int32_t splits = int32_t(ShowField(in, { "Split Count:", T::U32, 1, {}, {}, CountLock }, Sub));
        // A split: two halves of 8 bytes, each a type byte (axis offset, +1 on the first half), a leaf
        // count or 0xFF for a child split, the split number or first map slot, and the plane value.
        in.ShowEntryBlock(splits, 16, " Splits", "Reading splits...", [](TInspector& r, uint32_t i, const uint8_t* e) {
            std::string text;
            for (int half = 0; half < 2; ++half) {
                const uint8_t* h = e + 8 * half;
                if (half) text += " | ";
                text += "axis " + std::to_string(h[0] & ~1u) + ", ";
                text += h[1] == 0xFF ? "split " + std::to_string(U16LE(h + 2))
                                     : "leaf of " + std::to_string(h[1]) + " from " + std::to_string(U16LE(h + 2));
                text += ", at " + r.F3(F32LE(h + 4));
            }
            r.AddValueRow("   Split " + std::to_string(i) + ":", text);
        });
        ShowFieldBlock(in, entries, { "", T::U16 }, " Map Entries", "Reading the map...", "   Entry ", ":");
        in.SetSecInfo("");
        return;
    }
    const int32_t leaves = int32_t(ShowField(in, { "Leaf Count:", T::I32, 1, {}, {}, CountLock }));
    const int32_t map = int32_t(ShowField(in, { "Map Entries:", T::I32, 1, {}, {}, CountLock }));
    // A split: the kinds of its two children (2 split, 1 leaf), the axis, their indices and plane values.
    in.ShowEntryBlock(
        leaves > 1 ? leaves - 1 : 0, 16, " Splits", "Reading splits...", [](TInspector& r, uint32_t i, const uint8_t* e) {
            auto kind = [](uint8_t k) { return k == 2 ? "split " : k == 1 ? "leaf " : "? "; };
            r.AddValueRow("   Split " + std::to_string(i) + ":",
                "axis " + std::to_string(U16LE(e + 2)) + "; A: " + kind(e[0]) + std::to_string(U16LE(e + 4)) + " at "
                    + r.F3(F32LE(e + 8)) + "; B: " + kind(e[1]) + std::to_string(U16LE(e + 6)) + " at "
                    + r.F3(F32LE(e + 12)));
        });
    ShowFieldBlock(in, leaves, { "", T::U16List, 2 }, " Leaves", "Reading leaves...", "   Leaf ", " First, Count:");
    ShowFieldBlock(in, map, { "", T::I32 }, " Map Entries", "Reading the map...", "   Entry ", ":");
    in.SetSecInfo("");
}

void DecodeGeometricPvs(TInspector& in)
{
    // A world says whether its sectors carry visibility; a sector lists the sectors it may see.
    if (in.Node->Parent() && in.Node->Parent()->Parent() && in.Node->Parent()->Parent()->Rec.SecType == rwWorld) {
        ShowField(in, { "PVS Data:", T::U32, 1, {}, {}, nullptr });
        ShowField(in, { "Unused:", T::U32 });
        return;
    }
    ShowField(in, { "Sector Index:", T::I32 });
    const int32_t length = int32_t(ShowField(in, { "Map Length:", T::I32, 1, {}, {}, CountLock }));
    ShowField(in, { "Generation State:", T::Hex32 });
    const uint32_t n = in.Fit(length, 1);
    std::string visible;
    uint32_t shown = 0, count = 0;
    for (uint32_t byte = 0; byte < n; ++byte) {
        const uint8_t bits = in.U8();
        for (int b = 0; b < 8; ++b) {
            if (!(bits >> b & 1)) continue;
            ++count;
            if (shown++ < 64) visible += (visible.empty() ? "" : ", ") + std::to_string(byte * 8 + uint32_t(b));
        }
    }
    if (shown > 64) visible += ", ...";
    in.AddValueRow("Visible Sectors:", count ? std::to_string(count) + ": " + visible : "none",
        "The atomic sectors this one may see, numbered depth first");
}

void DecodeLightmapPlg(TInspector& in)
{
    // Seen only as a single word (0: no lightmaps).
    ShowWordOrOpaque(in, "Lightmaps:");
}

} // namespace strandel
