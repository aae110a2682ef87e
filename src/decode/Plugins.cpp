// Plugin sections of models: Skin (bone weights of a geometry), HAnim (bone hierarchy of a frame), User
// Data (named data of a frame) and Bin Mesh (material splits of a geometry).
//
// Every count below comes from the file. A loop lists at most the entries whose smallest form still fits
// into the rest of the body, so a damaged count cannot make a huge value list out of a small section.
#include "Decode.h"
#include "Fields.h"
#include "SectionIds.h"
#include "Version.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace strandel {

namespace {

using T = TFieldType;

// Why a row is read-only: what its value steers in the layout, and what changes it.
constexpr const char* DataTypeLock
    = "The type decides how the data that follow read: Import Section Data changes it together with them.";
constexpr const char* FaceTypeLock
    = "Says whether the indices form a list or strips: Import Section Data changes it together with them.";
constexpr const char* IndexTotalLock
    = "The sum of the splits' index counts: Import Section Data changes it together with them.";

} // namespace

int64_t OwningGeometryField(const TSecNode* node, size_t offset)
{
    const TSecNode* ext = node ? node->Parent() : nullptr;
    const TSecNode* geo = ext && ext->Rec.SecType == rwExtension ? ext->Parent() : nullptr;
    if (!geo || geo->Rec.SecType != rwGeometry) return -1;
    for (const TSecNode* c : *geo) {
        if (c->Rec.SecType != rwStruct) continue;
        if (!c->Rec.HasData || c->Rec.Data.Size() < offset + 4) return -1;
        return TByteReader(c->Rec.Data.Memory(), c->Rec.Data.Size()).I32At(offset);
    }
    return -1;
}

int64_t OwningGeometryVertices(const TSecNode* node)
{
    return OwningGeometryField(node, 8);
}

TSkinLayout ReadSkinLayout(const TSecNode* skin, uint32_t fileVersion)
{
    const TSecRecord& r = skin->Rec;
    const TByteReader body(r.HasData ? r.Data.Memory() : nullptr, r.HasData ? r.Data.Size() : 0);
    TSkinLayout l;
    l.Bones = body.U32At(0) & 0xFF;
    l.UsedBones = body.U32At(0) >> 8 & 0xFF;
    const int64_t size = int64_t(body.Size()), nb = l.Bones, nu = l.UsedBones;
    const int64_t geometryVertices = OwningGeometryVertices(skin);
    if (geometryVertices < 0) {
        // Without a geometry only the body tells the count: what it holds after the header, the list and
        // 68-byte matrix records, at 20 bytes a vertex (truncating toward zero: a body too short for the
        // matrices gives a negative count and empty arrays).
        l.Vertices = (size - 4 - nu - 68 * nb) / 20;
        l.MatricesAt = uint32_t(std::clamp<int64_t>(4 + nu + 20 * std::max<int64_t>(l.Vertices, 0), 0, size));
        return l;
    }
    l.Vertices = geometryVertices;
    l.FromGeometry = true;
    const int64_t at = 4 + nu + 20 * geometryVertices; // the first matrix
    const int64_t oldSize = at + 68 * nb;
    const int64_t split = at + 64 * nb; // bone limit, mesh count, RLE size
    int64_t newSize = split + 12;
    if (split + 12 <= size) {
        const int64_t meshes = body.I32At(size_t(split + 4)), rle = body.I32At(size_t(split + 8));
        if (meshes > 0) newSize += nb + 2 * meshes + 2 * std::max<int64_t>(rle, 0);
    }
    const bool oldFits = size == oldSize, newFits = size == newSize;
    if (oldFits && newFits)
        l.SplitData = at + 4 > size || body.U32At(size_t(at)) != 0xDEADDEAD;
    else if (oldFits || newFits)
        l.SplitData = newFits;
    else
        l.SplitData = nu != 0 || LibIdToVersion(fileVersion) >= 0x34000;
    l.MatrixRecord = l.SplitData ? 64 : 68;
    l.MatricesAt = uint32_t(std::clamp<int64_t>(at, 0, size));
    return l;
}

void DecodeSkin(TInspector& in)
{
    const uint8_t bones = uint8_t(ShowField(in, { "Bone Count:", T::U8, 1, {}, {}, EntryCountLock }));
    const uint8_t special = uint8_t(ShowField(in, { "Special Indices Count:", T::U8, 1, {}, {}, EntryCountLock }));
    const uint8_t weights = in.U8();
    ShowRead(in, { "Byte 3:", T::U8 }, 2, TInspector::Dec(weights),
        "The most bones that weigh one vertex (max weights per vertex)");
    const uint8_t padding = in.U8();
    ShowRead(in, { "Byte 4:", T::U8 }, 3, TInspector::Dec(padding), "Padding: unused, 0 in the games' files");

    // Before RW 3.3 the skin has another layout (32-bit bone and vertex counts, bare matrices); the skin
    // repair rebuilds the one of 0x310 files from saved matrices.
    if (LibIdToVersion(in.FileVersion()) < VersionRW33) {
        in.DataText() = "Unsupported file version!";
        if (in.FileVersion() == StampOld310) in.DataText() += "\r\nPlease convert this section first.";
        return;
    }

    const TSkinLayout layout = ReadSkinLayout(in.Node, in.FileVersion());
    // Kept in range for the entry blocks; a count beyond what the body holds is listed only as far as it goes.
    const int32_t verts = int32_t(std::clamp<int64_t>(layout.Vertices, INT32_MIN, INT32_MAX));

    // The formatters run after their entry was read: it starts its size before the position.
    in.ShowEntryBlock(
        special, 1, " Special Indices", "Reading special indices...", [](TInspector& r, uint32_t i, const uint8_t* e) {
            r.AddFieldRow("   Index " + std::to_string(i) + ":", TInspector::Dec(e[0]),
                RowField({ "", T::U8 }, r.Position() - 1));
        });
    // Four bone indices, one byte each: written as four bytes like a colour.
    in.ShowEntryBlock(verts, 4, " Bone Vertex Indices", "Reading bone vertex indices...",
        [](TInspector& r, uint32_t i, const uint8_t* e) {
            r.AddFieldRow("   BVI Set " + std::to_string(i) + ":", TInspector::Bytes4(e),
                RowField({ "", T::Rgba }, r.Position() - 4));
        });
    in.ShowEntryBlock(
        verts, 16, " Vertex Weights", "Reading vertex weights...", [](TInspector& r, uint32_t i, const uint8_t* e) {
            const float w[4] = { F32LE(e), F32LE(e + 4), F32LE(e + 8), F32LE(e + 12) };
            r.AddFieldRow("   VW Set " + std::to_string(i) + ":", r.F3List(w, 4),
                RowField({ "", T::F32List, 4 }, r.Position() - 16));
        });
    // Each bone's inverse bind matrix: four rows of four floats (right, up, at, position; the fourth float
    // of each row is unused), in the older layout after a 4-byte marker. Matrix i belongs to node i of the
    // HAnim hierarchy.
    in.SetPosition(layout.MatricesAt);
    const uint32_t record = layout.MatrixRecord;
    in.ShowEntryBlock(bones, record, " Inverse Bone Matrices", "Reading inverse bone matrices...",
        [record](TInspector& r, uint32_t i, const uint8_t* e) {
            const uint32_t start = r.Position() - record;
            const uint8_t* m = e + (record - 64);
            static constexpr const char* Axes[4] = { " Right:", " Up:", " At:", " Pos:" };
            for (int row = 0; row < 4; ++row) {
                const float v[3] = { F32LE(m + 16 * row), F32LE(m + 16 * row + 4), F32LE(m + 16 * row + 8) };
                r.AddFieldRow("   Matrix " + std::to_string(i) + Axes[row], r.F3List(v, 3),
                    RowField({ "", T::F32List, 3 }, start + (record - 64) + 16 * uint32_t(row)));
            }
        });
    in.SetSecInfo("");
    if (!layout.SplitData) return;

    // The split data after the matrices: how many bones a split may use, and the tables of the splits.
    in.SetPosition(layout.MatricesAt);
    in.Skip(int64_t(64) * layout.Bones);
    ShowField(in, { "Bone Limit:", T::I32 });
    const int32_t meshes = int32_t(ShowField(in, { "Mesh Count:", T::I32, 1, {}, {}, EntryCountLock }));
    const int32_t rle = int32_t(ShowField(in, { "RLE Size:", T::I32, 1, {}, {}, EntryCountLock }));
    if (meshes <= 0) return;
    in.ShowEntryBlock(int32_t(layout.Bones), 1, " Bone Remap Indices", "Reading bone remap indices...",
        [](TInspector& r, uint32_t i, const uint8_t* e) {
            r.AddFieldRow("   Remap " + std::to_string(i) + ":", TInspector::Dec(e[0]),
                RowField({ "", T::U8 }, r.Position() - 1));
        });
    // A range is two bytes (first, count) that no single type shows as "a; b": they stay read-only.
    in.ShowEntryBlock(
        meshes, 2, " Mesh RLE Ranges", "Reading mesh RLE ranges...", [](TInspector& r, uint32_t i, const uint8_t* e) {
            r.AddValueRow("   Mesh " + std::to_string(i) + ":", TInspector::Dec(e[0]) + "; " + TInspector::Dec(e[1]));
        });
    in.ShowEntryBlock(
        rle, 2, " RLE Entries", "Reading RLE entries...", [](TInspector& r, uint32_t i, const uint8_t* e) {
            r.AddValueRow("   RLE " + std::to_string(i) + ":", TInspector::Dec(e[0]) + "; " + TInspector::Dec(e[1]));
        });
    in.SetSecInfo("");
}

void DecodeHAnim(TInspector& in)
{
    static constexpr TField head[] = {
        { "Const 256:", T::I32 },
        { "Bone ID:", T::I32 },
    };
    ShowFields(in, head);
    const int32_t count = int32_t(ShowField(in, { "Bone Count:", T::I32, 1, {}, {}, EntryCountLock }));
    if (count <= 0) return;
    // Hierarchy flags and keyframe size.
    static constexpr TField hierarchy[] = {
        { "Unknown:", T::I32 },
        { "Unknown:", T::I32 },
    };
    ShowFields(in, hierarchy);
    // Only the four types of the format have a name; anything else shows as the bare number.
    static constexpr TNamedValue types[] = { { 0, "Deformable" }, { 1, "Nub Bone" }, { 2, "Unknown" }, { 3, "Rigid" } };
    static constexpr TField bone[] = {
        { "Bone ID:", T::I32 },
        { "Bone No.:", T::I32 },
        { "Type:", T::I32, 1, types },
    };
    const uint32_t n = in.Fit(count, 12);
    for (uint32_t k = 1; k <= n; ++k) {
        in.AddValueRow("[Bone " + std::to_string(k) + "]", "");
        ShowFields(in, bone, "   ");
    }
}

namespace {
// A length-prefixed text (the length word is read): the whole length is consumed, so the next field is read
// from the right place; the shown text is cut at the 256-byte buffer. A negative length reads nothing. The text
// is edited in place, NUL-padded to its length, so the length and what follows stay as they are.
void ShowLengthText(TInspector& in, const std::string& key, int32_t length)
{
    if (length <= 0) return in.AddValueRow(key, "");
    const uint32_t at = in.Position();
    const std::string text = in.Text(uint32_t(length));
    in.AddFieldRow(key, text, RowField({ "", T::Text, uint32_t(length) }, at));
}
} // namespace

void DecodeUserData(TInspector& in)
{
    // Only single-entry sections are understood; the entry count is not shown, so a body cut inside it says
    // so in a row of its own (DecodeSection adds it).
    const int32_t entries = in.I32();
    if (in.Cut() || entries != 1) return;
    ShowLengthText(in, "Title:", in.I32());
    const int32_t type = int32_t(ShowField(in, { "Type:", T::I32, 1, {}, {}, DataTypeLock }));
    if (type != 3) {
        in.DataText() = "Unknown data type.";
        return;
    }
    in.DataText() = "Data type: strings.";
    const int32_t count = int32_t(ShowField(in, { "Count:", T::I32, 1, {}, {}, EntryCountLock }));
    in.AddValueRow("[Strings]", "");
    // A string takes at least its 4-byte length; the loop ends where the body cannot hold another.
    for (int64_t i = 1; i <= count && in.Remaining() >= 4; ++i)
        ShowLengthText(in, "   String " + std::to_string(i) + ":", in.I32());
}

void DecodeBinMesh(TInspector& in)
{
    in.SetSecInfo("Reading material split(s)...");
    static constexpr TNamedValue faceTypes[] = { { 0, "Triangle List" }, { 1, "Triangle Strip" } };
    const int32_t faceType = in.I32();
    ShowRead(in, { "Face Type:", T::I32, 1, faceTypes, {}, FaceTypeLock }, 0,
        faceType == 0       ? std::string("Triangle List")
            : faceType == 1 ? std::string("Triangle Strip")
                            : TInspector::Dec(faceType));
    const int32_t splits = int32_t(ShowField(in, { "Split Count:", T::I32, 1, {}, {}, EntryCountLock }));
    ShowField(in, { "Index Count:", T::I32, 1, {}, {}, IndexTotalLock });

    const std::string ofSplits = " of " + TInspector::Dec(splits) + "]";
    // A split takes at least its 8-byte header; the loop ends where the body cannot hold another.
    for (int64_t s = 1; s <= splits && in.Remaining() >= 8; ++s) {
        in.AddValueRow("[Split " + std::to_string(s) + ofSplits, "");
        const int32_t count = int32_t(ShowField(in, { "Index Count:", T::I32, 1, {}, {}, EntryCountLock }, "   "));
        ShowField(in, { "Material:", T::I32 }, "   ");
        if (in.Options().SkipCoords) {
            in.AddSkippedRow("   Indices:", "skipped", int64_t(count) * 4);
            in.ProgressToPosition();
        } else {
            const uint32_t indices = in.Fit(count, 4);
            for (uint32_t j = 1; j <= indices; ++j) {
                ShowField(in, { ("   Index " + std::to_string(j) + ":").c_str(), T::I32 });
                in.ProgressToPosition();
            }
        }
    }
    in.SetSecInfo("");
}

} // namespace strandel
