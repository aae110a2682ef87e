// Plugin sections of models: Skin (bone weights of a geometry), HAnim (bone hierarchy of a frame), User
// Data (named data of a frame) and Bin Mesh (material splits of a geometry).
//
// Every count below comes from the file. A loop lists at most the entries whose smallest form still fits
// into the rest of the body, so a damaged count cannot make a huge value list out of a small section.
#include "Decode.h"
#include "SectionIds.h"
#include "Version.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace strandel {

int64_t OwningGeometryVertices(const TSecNode* node)
{
    const TSecNode* ext = node ? node->Parent() : nullptr;
    const TSecNode* geo = ext && ext->Rec.SecType == rwExtension ? ext->Parent() : nullptr;
    if (!geo || geo->Rec.SecType != rwGeometry) return -1;
    for (const TSecNode* c : *geo) {
        if (c->Rec.SecType != rwStruct) continue;
        if (!c->Rec.HasData || c->Rec.Data.Size() < 12) return -1;
        return TByteReader(c->Rec.Data.Memory(), c->Rec.Data.Size()).I32At(8);
    }
    return -1;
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
    const uint8_t bones = in.U8();
    in.AddValueRow("Bone Count:", TInspector::Dec(bones));
    const uint8_t special = in.U8();
    in.AddValueRow("Special Indices Count:", TInspector::Dec(special));
    in.AddValueRow("Byte 3:", TInspector::Dec(in.U8()), "The most bones that weigh one vertex (max weights per vertex)");
    in.AddValueRow("Byte 4:", TInspector::Dec(in.U8()), "Padding: unused, 0 in the games' files");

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

    in.ShowEntryBlock(
        special, 1, " Special Indices", "Reading special indices...", [](TInspector& r, uint32_t i, const uint8_t* e) {
            r.AddValueRow("   Index " + std::to_string(i) + ":", TInspector::Dec(e[0]));
        });
    in.ShowEntryBlock(verts, 4, " Bone Vertex Indices", "Reading bone vertex indices...",
        [](TInspector& r, uint32_t i, const uint8_t* e) {
            r.AddValueRow("   BVI Set " + std::to_string(i) + ":", TInspector::Bytes4(e));
        });
    in.ShowEntryBlock(
        verts, 16, " Vertex Weights", "Reading vertex weights...", [](TInspector& r, uint32_t i, const uint8_t* e) {
            const float w[4] = { F32LE(e), F32LE(e + 4), F32LE(e + 8), F32LE(e + 12) };
            r.AddValueRow("   VW Set " + std::to_string(i) + ":", r.F3List(w, 4));
        });
    in.SetSecInfo("");
    in.AddValueRow("[" + TInspector::Dec(bones) + " Inverse Bone Matrices]", "unknown");
    if (!layout.SplitData) return;

    // The split data after the matrices: how many bones a split may use, and the tables of the splits.
    in.SetPosition(layout.MatricesAt);
    in.Skip(int64_t(64) * layout.Bones);
    in.AddValueRow("Bone Limit:", TInspector::Dec(in.I32()));
    const int32_t meshes = in.I32();
    in.AddValueRow("Mesh Count:", TInspector::Dec(meshes));
    const int32_t rle = in.I32();
    in.AddValueRow("RLE Size:", TInspector::Dec(rle));
    if (meshes <= 0) return;
    in.ShowEntryBlock(int32_t(layout.Bones), 1, " Bone Remap Indices", "Reading bone remap indices...",
        [](TInspector& r, uint32_t i, const uint8_t* e) {
            r.AddValueRow("   Remap " + std::to_string(i) + ":", TInspector::Dec(e[0]));
        });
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

namespace {
std::string BoneTypeText(int32_t type)
{
    static const char* const names[] = { "Deformable", "Nub Bone", "Unknown", "Rigid" };
    // Only the four types of the format have a name; anything else shows as the bare number.
    if (type < 0 || type > 3) return TInspector::Dec(type);
    return std::string(names[type]) + " (" + TInspector::Dec(type) + ")";
}
} // namespace

void DecodeHAnim(TInspector& in)
{
    in.AddValueRow("Const 256:", TInspector::Dec(in.I32()));
    in.AddValueRow("Bone ID:", TInspector::Dec(in.I32()));
    const int32_t count = in.I32();
    in.AddValueRow("Bone Count:", TInspector::Dec(count));
    if (count <= 0) return;
    in.AddValueRow("Unknown:", TInspector::Dec(in.I32()));
    in.AddValueRow("Unknown:", TInspector::Dec(in.I32()));
    const uint32_t n = in.Fit(count, 12);
    for (uint32_t k = 1; k <= n; ++k) {
        in.AddValueRow("[Bone " + std::to_string(k) + "]", "");
        in.AddValueRow("   Bone ID:", TInspector::Dec(in.I32()));
        in.AddValueRow("   Bone No.:", TInspector::Dec(in.I32()));
        in.AddValueRow("   Type:", BoneTypeText(in.I32()));
    }
}

namespace {
// A length-prefixed text: the whole length is consumed, so the next field is read from the right place;
// the shown text is cut at the 256-byte buffer. A negative length reads nothing.
std::string LengthText(TInspector& in, int32_t length)
{
    return length > 0 ? in.Text(uint32_t(length)) : std::string();
}
} // namespace

void DecodeUserData(TInspector& in)
{
    // Only single-entry sections are understood; the entry count is not shown, so a body cut inside it says
    // so in a row of its own (DecodeSection adds it).
    const int32_t entries = in.I32();
    if (in.Cut() || entries != 1) return;
    const int32_t titleLength = in.I32();
    in.AddValueRow("Title:", LengthText(in, titleLength));
    const int32_t type = in.I32();
    in.AddValueRow("Type:", TInspector::Dec(type));
    if (type != 3) {
        in.DataText() = "Unknown data type.";
        return;
    }
    in.DataText() = "Data type: strings.";
    const int32_t count = in.I32();
    in.AddValueRow("Count:", TInspector::Dec(count));
    in.AddValueRow("[Strings]", "");
    // A string takes at least its 4-byte length; the loop ends where the body cannot hold another.
    for (int64_t i = 1; i <= count && in.Remaining() >= 4; ++i) {
        const int32_t length = in.I32();
        in.AddValueRow("   String " + std::to_string(i) + ":", LengthText(in, length));
    }
}

void DecodeBinMesh(TInspector& in)
{
    in.SetSecInfo("Reading material split(s)...");
    const int32_t faceType = in.I32();
    in.AddValueRow("Face Type:",
        faceType == 0       ? std::string("Triangle List")
            : faceType == 1 ? std::string("Triangle Strip")
                            : TInspector::Dec(faceType));
    const int32_t splits = in.I32();
    in.AddValueRow("Split Count:", TInspector::Dec(splits));
    in.AddValueRow("Index Count:", TInspector::Dec(in.I32()));

    const std::string ofSplits = " of " + TInspector::Dec(splits) + "]";
    // A split takes at least its 8-byte header; the loop ends where the body cannot hold another.
    for (int64_t s = 1; s <= splits && in.Remaining() >= 8; ++s) {
        in.AddValueRow("[Split " + std::to_string(s) + ofSplits, "");
        const int32_t count = in.I32();
        in.AddValueRow("   Index Count:", TInspector::Dec(count));
        in.AddValueRow("   Material:", TInspector::Dec(in.I32()));
        if (in.Options().SkipCoords) {
            in.AddValueRow("   Indices:", "skipped");
            if (count > 0) in.Skip(int64_t(count) * 4);
            in.ProgressToPosition();
        } else {
            const uint32_t indices = in.Fit(count, 4);
            for (uint32_t j = 1; j <= indices; ++j) {
                in.AddValueRow("   Index " + std::to_string(j) + ":", TInspector::Dec(in.I32()));
                in.ProgressToPosition();
            }
        }
    }
    in.SetSecInfo("");
}

} // namespace strandel
