// Rockstar's plugin sections of GTA models: 2d effects (lights, particles, enter-exits, ...), breakable
// objects, night vertex colours, reflection and specular materials, the collision model of a vehicle
// clump and the pipeline set of an atomic.
//
// Every record is a field table read through the inspector, so a short body says where it ends at the
// first field it does not hold; every count is capped to what the rest of the body can hold.
#include "Fields.h"
#include "SectionIds.h"

#include <cstring>

namespace strandel {

namespace {

using T = TFieldType;

// Why a row is read-only: what its value steers in the layout, and what changes it.
constexpr const char* EffectCountLock
    = "The number of effects that follow: Add 2d Effect and Delete 2d Effect change it.";
constexpr const char* EffectTypeLock
    = "The type decides the layout of the effect's data: Delete 2d Effect and Add 2d Effect change it.";
constexpr const char* EffectSizeLock = "The size of the effect's data, which its type decides: Add 2d Effect sets it.";
constexpr const char* PresentLock
    = "Says whether the data that follow are there: Import Section Data changes it together with them.";
constexpr const char* CollisionVersionLock
    = "The version decides the layout of the collision data: Import Section Data changes it together with them.";
constexpr const char* CollisionSizeLock
    = "The size of the collision data that follow: Import Section Data changes it together with them.";

constexpr const char* Sub = "   ";

// ---------------------------------------------------------------- 2d effects

constexpr TNamedValue EffectTypes[] = { { 0, "Light" }, { 1, "Particle" }, { 3, "Ped Attractor" }, { 4, "Sun Glare" },
    { 5, "Interior" }, { 6, "Enter/Exit" }, { 7, "Road Sign" }, { 8, "Slot Machine Wheel" }, { 9, "Cover Point" },
    { 10, "Escalator" } };

constexpr TNamedValue LightFlags1[] = { { 0x01, "check obstacles" }, { 0x02, "fog" }, { 0x04, "fog 2" },
    { 0x08, "no corona" }, { 0x10, "corona only far" }, { 0x20, "day" }, { 0x40, "night" }, { 0x80, "blink 1" } };
constexpr TNamedValue LightFlags2[] = { { 0x01, "corona only from below" }, { 0x02, "blink 2" },
    { 0x04, "update height above ground" }, { 0x08, "check direction" }, { 0x10, "blink 3" } };

// The first 75 bytes of a light; the 80-byte form adds a look direction (3 signed bytes) and padding.
constexpr TField LightFields[] = {
    { "Color RGBA:", T::Rgba },
    { "Corona Far Clip:", T::F32 },
    { "Pointlight Range:", T::F32 },
    { "Corona Size:", T::F32 },
    { "Shadow Size:", T::F32 },
    { "Corona Show Mode:", T::U8 },
    { "Corona Reflection:", T::U8 },
    { "Corona Flare Type:", T::U8 },
    { "Shadow Color Multiplier:", T::U8 },
    { "Flags 1:", T::Hex8, 1, {}, LightFlags1 },
    { "Corona Texture:", T::Text, 24 },
    { "Shadow Texture:", T::Text, 24 },
    { "Shadow Z Distance:", T::U8 },
    { "Flags 2:", T::Hex8, 1, {}, LightFlags2 },
};

constexpr TField ParticleFields[] = { { "Effect Name:", T::Text, 24 } };

constexpr TNamedValue AttractorTypes[] = { { 0, "ATM" }, { 1, "Seat" }, { 2, "Stop" }, { 3, "Pizza" }, { 4, "Shelter" },
    { 5, "Trigger Script" }, { 6, "Look At" }, { 7, "Scripted" }, { 8, "Park" }, { 9, "Step" } };
constexpr TField AttractorFields[] = {
    { "Attractor Type:", T::I32, 1, AttractorTypes },
    { "Queue Direction:", T::F32List, 3 },
    { "Use Direction:", T::F32List, 3 },
    { "Forward Direction:", T::F32List, 3 },
    { "Script Name:", T::Text, 8 },
    { "Probability:", T::I32 },
    // Look-at and flags: the tools disagree on the widths of these four bytes.
    { "Unknown:", T::Rgba },
};

// 32 bytes; one tool's 36-byte form adds a rotation.
constexpr TField InteriorFields[] = {
    { "Interior Type:", T::U8 },
    { "Group:", T::I8 },
    { "Width:", T::U8 },
    { "Depth:", T::U8 },
    { "Height:", T::U8 },
    { "Door:", T::I8 },
    { "Door Start/End:", T::I8List, 6 },
    { "Window Start/End:", T::I8List, 6 },
    { "No-Go Areas:", T::I8List, 12 },
    { "Seed:", T::U8 },
    { "Status:", T::U8 },
};

constexpr TNamedValue EnterExitFlags1[]
    = { { 0x01, "unknown interior" }, { 0x02, "unknown pairing" }, { 0x04, "linked pair" }, { 0x08, "reward interior" },
          { 0x10, "used reward entrance" }, { 0x20, "cars and aircraft" }, { 0x40, "bikes" }, { 0x80, "no on-foot" } };
constexpr TNamedValue EnterExitFlags2[] = { { 0x01, "NPC group" }, { 0x02, "food date" }, { 0x04, "burglary" },
    { 0x08, "no exit" }, { 0x10, "burglary access" }, { 0x20, "entered without exit" }, { 0x40, "enable access" },
    { 0x80, "delete" } };
constexpr TField EnterExitFields[] = {
    { "Enter Angle:", T::F32 },
    { "Radius X:", T::F32 },
    { "Radius Y:", T::F32 },
    { "Exit Position:", T::F32List, 3 },
    { "Exit Angle:", T::F32 },
    { "Interior:", T::I16 },
    { "Flags 1:", T::Hex8, 1, {}, EnterExitFlags1 },
    { "Sky Color:", T::U8 },
    { "Interior Name:", T::Text, 8 },
    { "Hour On:", T::U8 },
    { "Hour Off:", T::U8 },
    { "Flags 2:", T::Hex8, 1, {}, EnterExitFlags2 },
    { "", T::Skip, 1 },
};

constexpr TField RoadSignFields[] = {
    { "Width:", T::F32 },
    { "Height:", T::F32 },
    { "Rotation:", T::F32List, 3 },
    // Bits 0-1 line count, 2-3 characters per line, 4-5 colour.
    { "Flags:", T::Hex16 },
    { "Text 1:", T::Text, 16 },
    { "Text 2:", T::Text, 16 },
    { "Text 3:", T::Text, 16 },
    { "Text 4:", T::Text, 16 },
    { "", T::Skip, 2 },
};

constexpr TField SlotMachineFields[] = { { "Wheel Index:", T::I32 } };

constexpr TField CoverPointFields[] = {
    { "Direction:", T::F32List, 2 },
    { "Cover Type:", T::U8 },
    { "", T::Skip, 3 },
};

constexpr TNamedValue EscalatorDirections[] = { { 0, "Down" }, { 1, "Up" } };
constexpr TField EscalatorFields[] = {
    { "Bottom:", T::F32List, 3 },
    { "Top:", T::F32List, 3 },
    { "End:", T::F32List, 3 },
    { "Direction:", T::U8, 1, EscalatorDirections },
    { "", T::Skip, 3 },
};

// The data table of an effect type; an empty span for a type without data or without a known layout.
std::span<const TField> EffectFields(uint32_t type)
{
    switch (type) {
    case 0:
        return LightFields;
    case 1:
        return ParticleFields;
    case 3:
        return AttractorFields;
    case 5:
        return InteriorFields;
    case 6:
        return EnterExitFields;
    case 7:
        return RoadSignFields;
    case 8:
        return SlotMachineFields;
    case 9:
        return CoverPointFields;
    case 10:
        return EscalatorFields;
    default:
        return {};
    }
}

} // namespace

void Decode2dEffect(TInspector& in)
{
    const uint32_t count = uint32_t(ShowField(in, { "Effect Count:", T::U32, 1, {}, {}, EffectCountLock }));
    const std::string total = TInspector::UDec(count);
    // An entry takes at least its 20-byte head; each is passed by its own size, whatever its type.
    for (uint32_t k = 1; k <= count && in.Remaining() >= 20; ++k) {
        in.AddValueRow("[Effect " + std::to_string(k) + " of " + total + "]", "");
        ShowField(in, { "Position:", T::F32List, 3 }, Sub);
        // Only the low byte of the type word is the type.
        const uint32_t typeAt = in.Position();
        const uint32_t type = in.U32() & 0xFF;
        ShowRead(in, { "   Type:", T::U8, 1, EffectTypes, {}, EffectTypeLock }, typeAt,
            NamedText(type, TInspector::UDec(type), EffectTypes));
        const uint32_t size = uint32_t(ShowField(in, { "Data Size:", T::U32, 1, {}, {}, EffectSizeLock }, Sub));
        if (size > in.Remaining()) {
            in.AddValueRow("   Data:", "cut short: " + TInspector::UDec(in.Remaining()) + " bytes left");
            break;
        }
        const uint32_t end = in.Position() + size;
        const std::span<const TField> fields = EffectFields(type);
        // A light is stored in 76 or 80 bytes, an interior in 32 or 36; every other type in exactly its
        // table's size.
        const uint32_t need = type == 0 ? 76 : FieldsSize(fields);
        if (fields.empty() || size < need) {
            if (size) in.AddValueRow("   Data:", TInspector::UDec(size) + " bytes, not decoded");
        } else {
            ShowFields(in, fields, Sub);
            if (type == 0 && size >= 78) ShowField(in, { "Look Direction:", T::I8List, 3 }, Sub);
            if (type == 5 && size >= 36) ShowField(in, { "Rotation:", T::F32 }, Sub);
        }
        in.SetPosition(end);
    }
}

// ---------------------------------------------------------------- breakable objects

void DecodeBreakable(TInspector& in)
{
    // Present when non-zero (real files hold a leftover pointer); the section is then these 4 bytes.
    const uint32_t present = uint32_t(ShowField(in, { "Present:", T::Hex32, 1, {}, {}, PresentLock }));
    if (present == 0) return;
    ShowField(in, { "Position Rule:", T::U32 });
    // Counts are 32-bit in one tool's reading and 16-bit plus padding in another's; both agree on files
    // whose upper halves are 0. The pointers between them are run-time garbage.
    const int32_t verts = int32_t(ShowField(in, { "Vertex Count:", T::I32, 1, {}, {}, EntryCountLock }));
    in.Skip(12);
    const int32_t faces = int32_t(ShowField(in, { "Face Count:", T::I32, 1, {}, {}, EntryCountLock }));
    in.Skip(8);
    const int32_t materials = int32_t(ShowField(in, { "Material Count:", T::I32, 1, {}, {}, EntryCountLock }));
    in.Skip(16);

    // The formatters run after their entry was read: it starts its size before the position. A face's three
    // vertex indices have no single type and stay read-only.
    in.ShowEntryBlock(
        verts, 12, " Vertex Positions", "Reading vertex positions...", [](TInspector& r, uint32_t i, const uint8_t* e) {
            const float v[3] = { F32LE(e), F32LE(e + 4), F32LE(e + 8) };
            r.AddFieldRow("   Vertex " + std::to_string(i) + ":", r.F3List(v, 3),
                RowField({ "", T::F32List, 3 }, r.Position() - 12));
        });
    in.ShowEntryBlock(verts, 8, " Texture Coordinates", "Reading texture coordinates...",
        [](TInspector& r, uint32_t i, const uint8_t* e) {
            const float v[2] = { F32LE(e), F32LE(e + 4) };
            r.AddFieldRow(
                "   UV " + std::to_string(i) + ":", r.F3List(v, 2), RowField({ "", T::F32List, 2 }, r.Position() - 8));
        });
    in.ShowEntryBlock(
        verts, 4, " Vertex Colors", "Reading vertex colors...", [](TInspector& r, uint32_t i, const uint8_t* e) {
            r.AddFieldRow("   Color " + std::to_string(i) + ":", TInspector::Bytes4(e),
                RowField({ "", T::Rgba }, r.Position() - 4));
        });
    in.ShowEntryBlock(faces, 6, " Faces", "Reading faces...", [](TInspector& r, uint32_t i, const uint8_t* e) {
        r.AddFieldRow("   Face " + std::to_string(i) + ":",
            std::to_string(U16LE(e)) + "; " + std::to_string(U16LE(e + 2)) + "; " + std::to_string(U16LE(e + 4)),
            RowField({ "", T::U16List, 3 }, r.Position() - 6));
    });
    in.ShowEntryBlock(
        faces, 2, " Face Materials", "Reading face materials...", [](TInspector& r, uint32_t i, const uint8_t* e) {
            r.AddFieldRow("   Face " + std::to_string(i) + ":", std::to_string(U16LE(e)),
                RowField({ "", T::U16 }, r.Position() - 2));
        });
    in.ShowEntryBlock(
        materials, 32, " Texture Names", "Reading texture names...", [](TInspector& r, uint32_t i, const uint8_t* e) {
            r.AddFieldRow("   Material " + std::to_string(i) + ":", FixedText(r, e, 32),
                RowField({ "", T::Text, 32 }, r.Position() - 32));
        });
    in.ShowEntryBlock(
        materials, 32, " Mask Names", "Reading mask names...", [](TInspector& r, uint32_t i, const uint8_t* e) {
            r.AddFieldRow("   Material " + std::to_string(i) + ":", FixedText(r, e, 32),
                RowField({ "", T::Text, 32 }, r.Position() - 32));
        });
    in.ShowEntryBlock(materials, 12, " Surface Properties", "Reading surface properties...",
        [](TInspector& r, uint32_t i, const uint8_t* e) {
            const float v[3] = { F32LE(e), F32LE(e + 4), F32LE(e + 8) };
            r.AddFieldRow("   Material " + std::to_string(i) + ":", r.F3List(v, 3),
                RowField({ "", T::F32List, 3 }, r.Position() - 12));
        });
    in.SetSecInfo("");
}

// ---------------------------------------------------------------- night vertex colours

namespace {
// The vertex count of the geometry whose extension holds the section, or -1 when the section is not in
// a geometry's extension or the geometry has no readable struct.
int64_t OwnerVertexCount(const TSecNode* node)
{
    const TSecNode* ext = node->Parent();
    const TSecNode* geometry = ext ? ext->Parent() : nullptr;
    if (!geometry || ext->Rec.SecType != rwExtension || geometry->Rec.SecType != rwGeometry) return -1;
    for (const TSecNode* child : *geometry)
        if (child->Rec.SecType == rwStruct && child->Rec.HasData && child->Rec.Data.Size() >= 12)
            return int32_t(U32LE(child->Rec.Data.Memory() + 8));
    return -1;
}
} // namespace

void DecodeNightColors(TInspector& in)
{
    // Present when non-zero: real files hold a leftover pointer here rather than 1.
    const uint32_t flag = uint32_t(ShowField(in, { "Present:", T::Hex32, 1, {}, {}, PresentLock }));
    if (flag == 0) return;
    // One colour per vertex of the owning geometry; a section found elsewhere lists what its body holds.
    int64_t verts = OwnerVertexCount(in.Node);
    if (verts < 0) verts = in.Remaining() / 4;
    in.ShowEntryBlock(int32_t(verts), 4, " Night Vertex Colors", "Reading night vertex colors...",
        [](TInspector& r, uint32_t i, const uint8_t* e) {
            r.AddFieldRow("   Color " + std::to_string(i) + ":", TInspector::Bytes4(e),
                RowField({ "", T::Rgba }, r.Position() - 4));
        });
    in.SetSecInfo("");
}

// ---------------------------------------------------------------- materials

void DecodeReflectionMaterial(TInspector& in)
{
    static constexpr TField fields[] = {
        { "Scale X:", T::F32 },
        { "Scale Y:", T::F32 },
        { "Offset X:", T::F32 },
        { "Offset Y:", T::F32 },
        { "Intensity:", T::F32 },
        { "Unknown:", T::I32 },
    };
    ShowFields(in, fields);
}

void DecodeSpecularMaterial(TInspector& in)
{
    static constexpr TField fields[] = {
        { "Specular Level:", T::F32 },
        { "Texture Name:", T::Text, 24 },
    };
    ShowFields(in, fields);
}

// ---------------------------------------------------------------- collision model, pipeline set

void DecodeCollisionModel(TInspector& in)
{
    const std::string fourcc = in.Text(4);
    in.AddFieldRow("Collision Version:", fourcc, RowField({ "", T::Text, 4, {}, {}, CollisionVersionLock }, 0));
    const uint32_t size = in.U32();
    std::string sizeText = TInspector::UDec(size);
    // The record fills the section: its size counts the bytes after the first eight.
    const uint32_t held = in.Size() > 8 ? in.Size() - 8 : 0;
    if (size != held) sizeText += " (the section holds " + TInspector::UDec(held) + ")";
    ShowRead(in, { "Data Size:", T::U32, 1, {}, {}, CollisionSizeLock }, 4, sizeText);
    static constexpr TField model[] = {
        { "Model Name:", T::Text, 22 },
        { "Model ID:", T::U16 },
    };
    ShowFields(in, model);
    // The bounds: radius first in version 1, last in the later ones.
    static constexpr TField bounds1[] = {
        { "Bounding Sphere Radius:", T::F32 },
        { "Bounding Sphere Center:", T::F32List, 3 },
        { "Bounding Box Min:", T::F32List, 3 },
        { "Bounding Box Max:", T::F32List, 3 },
    };
    static constexpr TField bounds2[] = {
        { "Bounding Box Min:", T::F32List, 3 },
        { "Bounding Box Max:", T::F32List, 3 },
        { "Bounding Sphere Center:", T::F32List, 3 },
        { "Bounding Sphere Radius:", T::F32 },
    };
    if (fourcc == "COLL")
        ShowFields(in, bounds1);
    else if (fourcc == "COL2" || fourcc == "COL3" || fourcc == "COL4")
        ShowFields(in, bounds2);
    else
        return;
    in.AddValueRow("[Collision Data]", TInspector::UDec(in.Remaining()) + " bytes");
}

void DecodePipelineSet(TInspector& in)
{
    static constexpr TField fields[] = { { "Pipeline ID:", T::Hex32 } };
    ShowFields(in, fields);
}

} // namespace strandel
