// The Struct of a Geometry section: header and flags, the lighting values of files before RW 3.4, the
// per-element arrays (vertex colours, every texture coordinate set, faces) and every morph target
// (bounding sphere, vertices, normals). Native geometry stores no arrays here.
//
// With SkipCoords off a big model lists millions of rows, so the entry rows are formatted into one reused
// buffer with to_chars instead of building temporary strings per number.
#include "Decode.h"
#include "Fields.h"
#include "GeometryLayout.h"
#include "Version.h"

#include <algorithm>
#include <cmath>
#include <charconv>
#include <cstring>
#include <string>

namespace strandel {

namespace {

using T = TFieldType;

// Why a row is read-only: what its value steers in the layout, and what changes it.
constexpr const char* GeometryFlagsLock = "The positions, textured, prelit, normals and textured2 bits decide which "
                                          "arrays the struct holds: Import Section Data changes them together.";
constexpr const char* TextureSetsLock = "The number of texture coordinate sets and the native bit decide which arrays "
                                        "the struct holds: Import Section Data changes them together.";
constexpr const char* CountLock
    = "Counts the entries of the arrays that follow: Import Section Data changes it together with them.";
constexpr const char* HasArrayLock
    = "Says whether the morph target's array follows: Import Section Data changes it together with the array.";
// The flag bits that say which arrays are stored: positions, textured, prelit, normals, textured2.
constexpr uint32_t LayoutFlags = 0x02 | 0x04 | 0x08 | 0x10 | 0x80;
// The native bit of the native flags byte.
constexpr uint32_t NativeBit = 0x01;

// One row's text under construction. The longest entry value is four fixed-point floats of up to 39
// integer digits each, well inside the buffer.
class TRowText {
public:
    explicit TRowText(char decimalSeparator)
        : sep_(decimalSeparator)
    {
    }
    void Clear() { len_ = 0; }
    TRowText& Str(std::string_view s)
    {
        std::memcpy(buf_ + len_, s.data(), s.size());
        len_ += s.size();
        return *this;
    }
    TRowText& Num(uint32_t v)
    {
        len_ = size_t(std::to_chars(buf_ + len_, buf_ + sizeof buf_, v).ptr - buf_);
        return *this;
    }
    TRowText& F3(float v)
    {
        len_ = size_t(FormatF3(buf_ + len_, buf_ + sizeof buf_, v, sep_) - buf_);
        return *this;
    }
    // n floats, little-endian in the entry, joined by "; ".
    TRowText& F3List(const uint8_t* entry, int n)
    {
        for (int k = 0; k < n; ++k) {
            if (k) Str("; ");
            F3(F32LE(entry + 4 * k));
        }
        return *this;
    }
    std::string_view View() const { return { buf_, len_ }; }

private:
    char buf_[512];
    size_t len_ = 0;
    char sep_;
};

// An entry block of n floats per entry: the key is prefix + i + suffix. Each row is one vector.
void FloatBlock(TInspector& in, int32_t count, int floats, std::string_view block, const std::string& status,
    std::string_view prefix, std::string_view suffix)
{
    TRowText key(in.App.DecimalSeparator), value(in.App.DecimalSeparator);
    TRowField field { T::F32List, uint32_t(floats) };
    field.Length = uint32_t(4 * floats);
    in.ShowEntryBlock(count, field.Length, block, status, [&](TInspector& r, uint32_t i, const uint8_t* e) {
        key.Clear();
        key.Str(prefix).Num(i).Str(suffix);
        value.Clear();
        value.F3List(e, floats);
        // The formatter runs after the entry was read.
        field.Offset = r.Position() - field.Length;
        r.AddFieldRow(key.View(), value.View(), field);
    });
}

// An entry block of four integers per entry (bytes or 16-bit words), shown in stored order. Four bytes are
// a colour; four words (a triangle's vertices and material) have no single type and stay read-only.
void IntBlock(TInspector& in, int32_t count, bool words, std::string_view block, const std::string& status,
    std::string_view prefix, std::string_view suffix)
{
    TRowText key(in.App.DecimalSeparator), value(in.App.DecimalSeparator);
    TRowField colour { T::Rgba };
    colour.Length = 4;
    // A triangle's four words: its vertices and its material, in the stored order.
    TRowField triangle { T::U16List, 4 };
    triangle.Length = 8;
    in.ShowEntryBlock(count, words ? 8 : 4, block, status, [&](TInspector& r, uint32_t i, const uint8_t* e) {
        key.Clear();
        key.Str(prefix).Num(i).Str(suffix);
        value.Clear();
        for (int k = 0; k < 4; ++k) {
            if (k) value.Str("; ");
            value.Num(words ? U16LE(e + 2 * k) : e[k]);
        }
        TRowField& field = words ? triangle : colour;
        field.Offset = r.Position() - field.Length;
        r.AddFieldRow(key.View(), value.View(), field);
    });
}

constexpr const char* FlagNames[8] = {
    "   GeometryTristrip",
    "   GeometryPositions",
    "   GeometryTextured",
    "   GeometryPrelit",
    "   GeometryNormals",
    "   GeometryLight",
    "   GeometryModulateMaterialColor",
    "   GeometryTextured2",
};

} // namespace

namespace {

// Where the morph targets of a body would end with uvSets texture coordinate sets; -1 when they run past
// the body. Every count is taken in 64 bits and capped by the body, so damaged counts cannot overflow.
int64_t MorphTargetsEnd(const TByteReader& body, int64_t arraysAt, bool native, uint16_t flags, int64_t faces,
    int64_t verts, int64_t targets, int64_t uvSets)
{
    const int64_t size = int64_t(body.Size());
    int64_t pos = arraysAt;
    if (!native) {
        if (flags & 0x08) pos += 4 * verts;
        pos += 8 * verts * uvSets + 8 * faces;
    }
    for (int64_t t = 0; t < targets; ++t) {
        if (pos + 24 > size) return -1;
        const bool positions = body.U32At(size_t(pos + 16)) != 0, normals = body.U32At(size_t(pos + 20)) != 0;
        pos += 24;
        pos += (positions ? 12 * verts : 0) + (normals ? 12 * verts : 0);
        if (pos > size) return -1;
    }
    return pos;
}

// The number of texture coordinate sets: the count byte of the format word when it is set, else two for
// GeometryTextured2 and one for GeometryTextured. Readers disagree for a zero count byte with both flags
// (and a count byte without a textured flag has no sample), so when another reading of the count is the
// one whose arrays fill the body exactly, that one is taken.
// The number of sets the flags say.
int64_t FlagTextureSets(uint16_t flags, uint8_t countByte)
{
    const bool textured = flags & 0x84;
    const int64_t byFlags = flags & 0x80 ? 2 : flags & 0x04 ? 1 : 0;
    return textured && countByte ? countByte : byFlags;
}

int64_t TextureSetCount(const TByteReader& body, int64_t arraysAt, bool native, uint16_t flags, uint8_t countByte,
    int64_t faces, int64_t verts, int64_t targets)
{
    const int64_t byFlags = flags & 0x80 ? 2 : flags & 0x04 ? 1 : 0;
    const int64_t primary = FlagTextureSets(flags, countByte);
    const int64_t candidates[] = { primary, countByte, byFlags, flags & 0x04 ? 1 : 0, 0 };
    for (int64_t u : candidates)
        if (MorphTargetsEnd(body, arraysAt, native, flags, faces, verts, targets, u) == int64_t(body.Size())) return u;
    return primary;
}

} // namespace

std::optional<TGeometryLayout> GeometryLayoutOf(const uint8_t* body, size_t size, uint32_t versionStamp)
{
    if (size < 16) return std::nullopt;
    TGeometryLayout g;
    g.Flags = U16LE(body);
    const uint8_t countByte = body[2];
    g.Native = body[3] & 0x01;
    g.Faces = std::max<int32_t>(int32_t(U32LE(body + 4)), 0);
    g.Verts = std::max<int32_t>(int32_t(U32LE(body + 8)), 0);
    g.Targets = std::max<int32_t>(int32_t(U32LE(body + 12)), 0);
    // Before RW 3.4 the surface lighting (three floats) follows the header.
    const int64_t arraysAt = 16 + (LibIdToVersion(versionStamp) < 0x34000 ? 12 : 0);
    const TByteReader r(body, size);
    g.FlagSets = FlagTextureSets(g.Flags, countByte);
    g.TextureSets = TextureSetCount(r, arraysAt, g.Native, g.Flags, countByte, g.Faces, g.Verts, g.Targets);
    // (Native geometry keeps none of the arrays: its morph targets follow the header.)
    g.TrianglesAt = g.Native ? arraysAt : arraysAt + (g.Flags & 0x08 ? 4 * g.Verts : 0) + 8 * g.Verts * g.TextureSets;
    return g;
}

std::vector<TMorphTargetAt> MorphTargetsOf(const uint8_t* body, size_t size, const TGeometryLayout& g)
{
    std::vector<TMorphTargetAt> out;
    const TByteReader r(body, size);
    const int64_t end = int64_t(size);
    int64_t pos = g.Native ? g.TrianglesAt : g.TrianglesAt + 8 * g.Faces;
    for (int64_t t = 0; t < g.Targets && pos >= 0 && pos + 24 <= end; ++t) {
        TMorphTargetAt m;
        m.SphereAt = pos;
        const bool positions = r.U32At(size_t(pos + 16)) != 0, normals = r.U32At(size_t(pos + 20)) != 0;
        pos += 24;
        if (positions && !g.Native) {
            m.VerticesAt = pos;
            pos += 12 * g.Verts;
        }
        if (normals && !g.Native) {
            m.NormalsAt = pos;
            pos += 12 * g.Verts;
        }
        if (pos > end) break;
        out.push_back(m);
    }
    return out;
}

TSphereFit FitOfSphere(const uint8_t* body, size_t size, const TMorphTargetAt& target, int64_t verts)
{
    TSphereFit fit;
    const TByteReader r(body, size);
    for (int k = 0; k < 4; ++k) fit.Sphere[k] = r.F32At(size_t(target.SphereAt + 4 * k));
    const bool sound = std::isfinite(fit.Sphere[0]) && std::isfinite(fit.Sphere[1]) && std::isfinite(fit.Sphere[2])
        && std::isfinite(fit.Sphere[3]) && fit.Sphere[3] >= 0;
    const double reach = double(fit.Sphere[3]) * (1 + 1e-4) + 1e-4;
    for (int64_t v = 0; v < verts; ++v) {
        double d = 0;
        bool finite = true;
        for (int k = 0; k < 3; ++k) {
            const float x = r.F32At(size_t(target.VerticesAt + 12 * v + 4 * k));
            finite = finite && std::isfinite(x);
            const double e = double(x) - double(fit.Sphere[k]);
            d += e * e;
        }
        if (!finite) {
            fit.NotFinite = true;
            ++fit.Outside;
        } else if (!sound || std::sqrt(d) > reach) {
            ++fit.Outside;
        }
    }
    return fit;
}

void DecodeGeometryStruct(TInspector& in)
{
    in.SetSecInfo("Reading geometry header...");
    // Each field is read before its row, so a body cut inside the header names the first missing field.
    // Tristrip, light, modulate material colour and the unused high byte may change; the other bits
    // decide which arrays follow.
    const uint16_t flags = in.U16();
    ShowRead(in, { "[Flags]", T::Hex16, 1, {}, {}, GeometryFlagsLock, LayoutFlags }, 0, TInspector::Hex2(flags));
    for (int bit = 0; bit < 8; ++bit) in.AddValueRow(FlagNames[bit], flags & (1u << bit) ? "YES" : "NO");
    // The texture coordinate set count, then the native flags (bit 0: the vertex data is in the Native
    // Data PLG section; bit 1 is a run-time instance bit no file needs).
    const uint8_t setCount = in.U8();
    ShowRead(in, { "Unknown Count:", T::U8, 1, {}, {}, TextureSetsLock }, 2, TInspector::Dec(setCount),
        "The number of texture coordinate sets (0: as the textured flags say)");
    const uint8_t nativeFlags = in.U8();
    ShowRead(in, { "Native Flags:", T::U8, 1, {}, {}, TextureSetsLock, NativeBit }, 3, TInspector::Dec(nativeFlags),
        "1 for native geometry: its vertex data is in the Native Data PLG section");
    const int32_t faces = in.I32();
    ShowRead(in, { "Face Count:", T::I32, 1, {}, {}, CountLock }, 4, TInspector::Dec(faces));
    const int32_t verts = in.I32();
    ShowRead(in, { "Vertex Count:", T::I32, 1, {}, {}, CountLock }, 8, TInspector::Dec(verts));
    const int32_t frames = in.I32();
    ShowRead(in, { "Frame Count:", T::I32, 1, {}, {}, CountLock }, 12, TInspector::Dec(frames),
        "The number of morph targets");
    // Native geometry keeps its vertex data in the platform's own form in the Native Data PLG section.
    const bool native = nativeFlags & 0x01;

    // Files before RW 3.4 store the surface lighting of the geometry here (ambient, specular, diffuse, as
    // in a material); later ones keep it in the materials only.
    if (LibIdToVersion(in.Rec.Version) < 0x34000) {
        for (const char* key : { "Ambient Color:", "Specular Color:", "Diffuse Color:" }) {
            const uint32_t at = in.Position();
            const float v = in.F32();
            ShowRead(in, { key, T::F32 }, at, in.G3(v));
        }
    }

    if (native) {
        in.AddValueRow("[Native Geometry]", "the vertex data is in the Native Data PLG section");
    } else {
        const int64_t sets = TextureSetCount(in.Body, in.Position(), native, flags, setCount, std::max(faces, 0),
            std::max(verts, 0), std::max(frames, 0));
        if (flags & 0x08)
            IntBlock(in, verts, false, " Vertex Colors", "Reading vertex colors...", "   Color ", " RGBA:");
        // One set keeps its familiar heading; several are numbered.
        if (sets == 1) FloatBlock(in, verts, 2, " UV Coords", "Reading UV coords...", "   UV ", ":");
        for (int64_t k = 1; sets > 1 && k <= sets; ++k)
            FloatBlock(
                in, verts, 2, " Texture Coordinates, set " + std::to_string(k), "Reading UV coords...", "   UV ", ":");
        // Stored order: second vertex, first vertex, material, third vertex.
        IntBlock(in, faces, true, " Faces", "Reading faces...", "   Face ", " BAFC:");
    }

    // The morph targets, each with its bounding sphere, the words that say whether positions and normals
    // follow, and those arrays (in native geometry the arrays are in the Native Data PLG section). Each
    // target has its own words. Several targets are grouped under a heading each.
    in.SetSecInfo("Reading misc stuff...");
    const int32_t targets = std::max(frames, 0);
    // Each target takes at least its 24-byte header: a count past the body lists what the body holds,
    // and the first target that is not whole ends the list at the end-of-body row.
    const uint32_t listed = std::min<uint32_t>(uint32_t(targets), in.Fit(targets, 24) + 1);
    TRowText sphere(in.App.DecimalSeparator);
    for (uint32_t t = 1; t <= listed && !in.Cut(); ++t) {
        if (targets > 1)
            in.AddValueRow("[Morph Target " + std::to_string(t) + " of " + std::to_string(targets) + "]", "");
        uint32_t at = in.Position();
        uint8_t sphereBytes[16];
        in.Read(sphereBytes, sizeof sphereBytes);
        sphere.Clear();
        ShowRead(in, { "Bounding Sphere XYZR:", T::F32List, 4 }, at, sphere.F3List(sphereBytes, 4).View());
        at = in.Position();
        const int32_t positions = in.I32();
        ShowRead(in, { "Unknown 1:", T::I32, 1, {}, {}, HasArrayLock }, at, TInspector::Dec(positions),
            "Has positions: 1 when the morph target stores vertex positions");
        at = in.Position();
        const int32_t normals = in.I32();
        ShowRead(in, { "Unknown 2:", T::I32, 1, {}, {}, HasArrayLock }, at, TInspector::Dec(normals),
            "Has normals: 1 when the morph target stores vertex normals");
        in.ProgressToPosition();
        if (native) continue;
        if (positions) FloatBlock(in, verts, 3, " Vertices", "Reading vertices...", "   Vertex ", " XYZ:");
        if (normals) FloatBlock(in, verts, 3, " Normals", "Reading normals...", "   Normal ", " XYZ:");
    }
    in.SetSecInfo("");
}

} // namespace strandel
