// Sections of the RW SDK's other streams and plugins: the delta morph targets of a geometry (Delta Morph PLG)
// and their animation (.dma), the GTA III particles word, the platform-independent texture dictionary and
// the table of contents of .rws streams.
//
// Every count is capped to what the body can hold; long arrays follow SkipCoords.
#include "Decode.h"
#include "Fields.h"
#include "SectionIds.h"

#include <algorithm>

namespace strandel {

namespace {

using T = TFieldType;
constexpr const char* Sub = "   ";
constexpr uint32_t rwImage = 0x18;

constexpr const char* CountLock = "Counts the entries that follow: Import Section Data changes it together with them.";
constexpr const char* LayoutLock = "Decides the size of what follows: Import Section Data changes it together with it.";

// The names of the delta data flags (a geometry's array bits).
constexpr TNamedValue DeltaFlags[]
    = { { 0x02, "positions" }, { 0x04, "textured" }, { 0x08, "prelit" }, { 0x10, "normals" }, { 0x80, "textured2" } };

} // namespace

void DecodeParticles(TInspector& in)
{
    // A single word in every file seen (0).
    ShowWordOrOpaque(in, "Value:");
}

void DecodeDeltaMorph(TInspector& in)
{
    const int32_t targets = int32_t(ShowField(in, { "Target Count:", T::I32, 1, {}, {}, CountLock }));
    // Each target takes at least its 20 bytes of head.
    const uint32_t n = in.Fit(targets, 20);
    for (uint32_t k = 1; k <= n && !in.Cut() && in.Remaining() > 0; ++k) {
        in.AddValueRow("[Target " + std::to_string(k) + " of " + std::to_string(targets) + "]", "");
        const uint32_t length = uint32_t(ShowField(in, { "Name Length:", T::I32, 1, {}, {}, LayoutLock }, Sub));
        const uint32_t nameBytes = std::min(length, in.Remaining());
        ShowField(in, { "Name:", T::Text, nameBytes }, Sub);
        const uint32_t flags = uint32_t(ShowField(in, { "Data Flags:", T::Hex32, 1, {}, DeltaFlags, LayoutLock }, Sub));
        ShowField(in, { "Unknown:", T::U32 }, Sub);
        const uint32_t rle = uint32_t(ShowField(in, { "RLE Size:", T::U32, 1, {}, {}, CountLock }, Sub));
        const uint32_t totalAt = in.Position();
        const uint32_t total = in.U32();
        // The runs cover the vertices of the geometry that holds the section.
        const int64_t verts = OwningGeometryVertices(in.Node);
        ShowRead(in, { "   Element Total:", T::U32 }, totalAt, std::to_string(total),
            verts < 0 ? std::string() : "The geometry has " + std::to_string(verts) + " vertices");
        // The runs: bit 7 says whether the run's vertices have deltas, the low seven bits its length.
        const uint32_t runs = std::min(rle, in.Remaining());
        uint64_t deltas = 0, elements = 0;
        for (uint32_t r = 0; r < runs; ++r) {
            const uint8_t run = uint8_t(in.Body.U32At(in.Position() + r));
            elements += run & 0x7F;
            if (run & 0x80) deltas += run & 0x7F;
        }
        in.Skip(runs);
        in.AddValueRow(std::string(Sub) + "Runs:",
            std::to_string(runs) + " runs over " + std::to_string(elements) + " vertices, " + std::to_string(deltas)
                + " with deltas");
        const int32_t d = int32_t(std::min<uint64_t>(deltas, INT32_MAX));
        if (flags & 0x02)
            ShowFieldBlock(
                in, d, { "", T::F32List, 3 }, " Position Deltas", "Reading deltas...", "      Delta ", " XYZ:");
        if (flags & 0x10)
            ShowFieldBlock(
                in, d, { "", T::F32List, 3 }, " Normal Deltas", "Reading deltas...", "      Delta ", " XYZ:");
        ShowField(in, { "Bounding Sphere XYZR:", T::F32List, 4 }, Sub);
    }
    in.SetSecInfo("");
}

void DecodeDeltaAnimStruct(TInspector& in)
{
    ShowField(in, { "Const 256:", T::I32 });
    ShowField(in, { "Type:", T::I32 });
    const int32_t sequences = int32_t(ShowField(in, { "Sequence Count:", T::I32, 1, {}, {}, CountLock }));
    ShowField(in, { "Frame Total:", T::I32 });
    static constexpr TField frame[] = {
        { "Start Weight:", T::F32 },
        { "End Weight:", T::F32 },
        { "Duration:", T::F32 },
        { "Inverse Duration:", T::F32 },
        { "Next Frame:", T::I32 },
    };
    const uint32_t n = in.Fit(sequences, 4);
    for (uint32_t s = 1; s <= n && !in.Cut() && in.Remaining() > 0; ++s) {
        in.AddValueRow("[Sequence " + std::to_string(s) + " of " + std::to_string(sequences) + "]", "");
        const int32_t frames = int32_t(ShowField(in, { "Frame Count:", T::I32, 1, {}, {}, CountLock }, Sub));
        const uint32_t f = in.Fit(frames, 20);
        for (uint32_t k = 1; k <= f; ++k) {
            in.AddValueRow("   [Frame " + std::to_string(k) + "]", "");
            ShowFields(in, frame, "      ");
        }
    }
}

void DecodePiTexDictionary(TInspector& in)
{
    const uint32_t count = uint32_t(ShowField(in, { "Texture Count:", T::U16, 1, {}, {}, CountLock }));
    ShowField(in, { "Unknown:", T::U16 });
    // Per texture: its level count, an Image section per level (a Struct of width, height, depth and stride,
    // then the pixels and, up to 8 bits a pixel, the palette) and a Texture section (filtering, name, mask).
    for (uint32_t t = 1; t <= count && in.Remaining() >= 4 && !in.Cut(); ++t) {
        in.AddValueRow("[Texture " + std::to_string(t) + " of " + std::to_string(count) + "]", "");
        const uint32_t levels = uint32_t(ShowField(in, { "Level Count:", T::U32, 1, {}, {}, CountLock }, Sub));
        for (uint32_t l = 1; l <= levels && in.Remaining() >= 12 + 28; ++l) {
            const uint32_t at = in.Position();
            const uint32_t type = in.Body.U32At(at), size = in.Body.U32At(at + 4);
            if (type != rwImage || size > in.Remaining() - 12) {
                in.AddValueRow("   Level " + std::to_string(l) + ":", "no Image section here");
                in.Skip(in.Remaining());
                return;
            }
            const uint32_t w = in.Body.U32At(at + 24), h = in.Body.U32At(at + 28), depth = in.Body.U32At(at + 32);
            in.Skip(12 + int64_t(size));
            in.AddValueRow("   Level " + std::to_string(l) + ":",
                std::to_string(w) + " x " + std::to_string(h) + ", " + std::to_string(depth) + " bits, "
                    + std::to_string(size) + " bytes");
        }
        // The Texture section: its Struct's filter word, then two Strings.
        if (in.Remaining() < 12 || in.Body.U32At(in.Position()) != rwTexture) break;
        const uint32_t end = in.Position() + 12 + std::min(in.Body.U32At(in.Position() + 4), in.Remaining() - 12);
        in.Skip(12);
        int strings = 0;
        while (end - in.Position() >= 12) {
            const uint32_t type = in.Body.U32At(in.Position()), size = in.Body.U32At(in.Position() + 4);
            if (size > end - in.Position() - 12) break;
            in.Skip(12);
            if (type == rwStruct && size >= 4) {
                ShowField(in, { "Filtering:", T::Hex32 }, Sub);
                in.Skip(size - 4);
            } else if (type == rwString && strings < 2) {
                ShowField(in, { strings++ == 0 ? "Name:" : "Mask:", T::Text, size }, Sub);
            } else {
                in.Skip(size);
            }
        }
        in.SetPosition(end);
    }
}

void DecodeTableOfContents(TInspector& in)
{
    const int32_t count = int32_t(ShowField(in, { "Entry Count:", T::U32, 1, {}, {}, CountLock }));
    // An entry: the section's type, its group, where its header is in the file, and a GUID. The offset is
    // checked against the document: a converted file can keep a stale table.
    const TApp& app = in.App;
    const uint32_t n = in.Fit(count, 28);
    for (uint32_t i = 1; i <= n; ++i) {
        in.AddValueRow("[Entry " + std::to_string(i) + "]", "");
        const uint32_t at = in.Position();
        const uint32_t type = in.U32();
        ShowRead(in, { "   Section ID:", T::Hex32 }, at, FormatNum(type, false), app.SecTypeName(type));
        ShowField(in, { "Group:", T::Hex32 }, Sub);
        const uint32_t offsetAt = in.Position();
        const uint32_t offset = in.U32();
        const TSecNode* found = nullptr;
        app.Doc.Tree.ForEach([&](const TSecNode* s) {
            if (!found && uint64_t(s->Rec.Offset) == uint64_t(offset) + 12) found = s;
        });
        ShowRead(in, { "   Offset:", T::Hex32 }, offsetAt, FormatNum(offset, false),
            !found ? "No section starts there: the table is stale"
                : found->Rec.SecType == type
                ? "The " + app.SecTypeName(type) + " there"
                : "A " + app.SecTypeName(found->Rec.SecType) + " starts there: the table is stale");
        ShowField(in, { "GUID:", T::U32List, 4 }, Sub);
    }
}

} // namespace strandel
