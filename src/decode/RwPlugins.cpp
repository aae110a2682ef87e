// RenderWare's own plugin sections and small structs: material effects, UV animation (dictionary,
// animations and the material plugin), right to render, morph, sky mipmap value, and the light and
// camera structs.
//
// Fields are read through the inspector, so a short body says where it ends at the first field it does not
// hold; every count is capped to what the rest of the body can hold.
#include "Fields.h"
#include "SectionIds.h"
#include "Version.h"

#include <cstring>

namespace strandel {

namespace {

using T = TFieldType;
constexpr const char* Sub = "   ";

// Why a row is read-only: what its value steers in the layout, and what changes it.
constexpr const char* SlotTypeLock
    = "The slot type decides the data that follow: Import Section Data changes it together with them.";
constexpr const char* HasTextureLock
    = "Says whether a texture section follows: Set Effect Texture and Clear Effect Texture change it.";
constexpr const char* AnimationCountLock
    = "Counts the animations that follow: change it in the hex editor together with them.";
constexpr const char* InterpolatorLock
    = "The interpolator decides the size of every keyframe: Import Section Data changes it together with them.";
constexpr const char* ChannelMaskLock
    = "Each set bit adds an animation name after it: Import Section Data changes it together with them.";

// ---------------------------------------------------------------- material effects

constexpr TNamedValue EffectKinds[]
    = { { 0, "None" }, { 1, "Bump Map" }, { 2, "Environment Map" }, { 3, "Bump Map + Environment Map" },
          { 4, "Dual Texture" }, { 5, "UV Transform" }, { 6, "Dual Texture + UV Transform" } };
constexpr TNamedValue SlotKinds[]
    = { { 0, "None" }, { 1, "Bump Map" }, { 2, "Environment Map" }, { 4, "Dual Texture" }, { 5, "UV Transform" } };
constexpr TNamedValue BlendModes[] = { { 0, "None" }, { 1, "Zero" }, { 2, "One" }, { 3, "Source Color" },
    { 4, "Inverse Source Color" }, { 5, "Source Alpha" }, { 6, "Inverse Source Alpha" }, { 7, "Destination Alpha" },
    { 8, "Inverse Destination Alpha" }, { 9, "Destination Color" }, { 10, "Inverse Destination Color" },
    { 11, "Source Alpha Saturate" } };
constexpr TNamedValue YesNo[] = { { 0, "NO" }, { 1, "YES" } };

// An embedded Texture section (Struct with the filter word, String name, String mask, Extension) after a
// "has texture" word. Its children are walked within its own size, itself checked against the body.
// Returns false when no texture section is there, which leaves the rest of the body undecodable.
bool ShowEmbeddedTexture(TInspector& in, const std::string& indent)
{
    if (in.Remaining() < 12) return false;
    const uint32_t type = in.U32(), size = in.U32();
    in.Skip(4); // version
    if (type != rwTexture || size > in.Remaining()) {
        in.AddValueRow(indent + "Texture:", "no texture section here");
        return false;
    }
    const uint32_t end = in.Position() + size;
    int strings = 0;
    while (end - in.Position() >= 12) {
        const uint32_t childType = in.U32(), childSize = in.U32();
        in.Skip(4);
        if (childSize > end - in.Position()) break;
        const uint32_t next = in.Position() + childSize;
        if (childType == rwStruct) {
            ShowField(in, { "Filter Flags:", T::Hex32 }, indent);
        } else if (childType == rwString) {
            // Edited in place, NUL-padded to the string's size, so no section size changes.
            const uint32_t at = in.Position();
            const std::string text = in.Text(childSize);
            in.AddFieldRow(indent + (strings++ == 0 ? "Texture Name:" : "Mask Name:"), text,
                RowField({ "", T::Text, childSize }, at));
        }
        in.SetPosition(next);
    }
    in.SetPosition(end);
    return true;
}

// One effect slot; returns false when its type is unknown or its texture is missing, after which nothing
// more can be read.
bool ShowEffectSlot(TInspector& in, int slot)
{
    in.AddValueRow("[Effect " + std::to_string(slot) + "]", "");
    const uint32_t kind = uint32_t(ShowField(in, { "Type:", T::U32, 1, SlotKinds, {}, SlotTypeLock }, Sub));
    auto texture = [&in](const char* key) {
        return ShowField(in, { key, T::U32, 1, YesNo, {}, HasTextureLock }, Sub) == 0 || ShowEmbeddedTexture(in, "   ");
    };
    switch (kind) {
    case 0:
    case 5:
        return true; // no data: UV transform matrices come from the UV animation
    case 1:
        ShowField(in, { "Coefficient:", T::F32 }, Sub);
        return texture("Has Texture A:") && texture("Has Texture B:");
    case 2: {
        static constexpr TField fields[] = {
            { "Coefficient:", T::F32 },
            { "Use Frame Buffer Alpha:", T::U32, 1, YesNo },
        };
        ShowFields(in, fields, Sub);
        return texture("Has Texture:");
    }
    case 4: {
        static constexpr TField fields[] = {
            { "Source Blend:", T::I32, 1, BlendModes },
            { "Destination Blend:", T::I32, 1, BlendModes },
        };
        ShowFields(in, fields, Sub);
        return texture("Has Texture:");
    }
    default:
        in.AddValueRow("   Data:", "unknown effect type, not decoded");
        return false;
    }
}

// The owner of the extension holding the node (0 when there is none).
uint32_t ExtensionOwner(const TSecNode* node)
{
    const TSecNode* ext = node->Parent();
    if (!ext || ext->Rec.SecType != rwExtension || !ext->Parent()) return 0;
    return ext->Parent()->Rec.SecType;
}

} // namespace

void DecodeMatFx(TInspector& in)
{
    // Atomics and world sectors carry only the enable word; materials the effect and its two slots. A
    // section outside an extension is told apart by its 4-byte body.
    const uint32_t owner = ExtensionOwner(in.Node);
    const bool atomicForm = owner == rwAtomic || owner == rwWorldSector || (owner != rwMaterial && in.Size() == 4);
    if (atomicForm) {
        ShowField(in, { "Effects Enabled:", T::U32, 1, YesNo });
        return;
    }
    ShowField(in, { "Effect Type:", T::U32, 1, EffectKinds });
    if (ShowEffectSlot(in, 1)) ShowEffectSlot(in, 2);
}

// ---------------------------------------------------------------- UV animation

void DecodeUVAnimDictStruct(TInspector& in)
{
    ShowField(in, { "Animation Count:", T::I32, 1, {}, {}, AnimationCountLock });
}

namespace {
// The 16-bit floats of compressed animations: sign in bit 15, four bits of exponent biased to 112 and
// eleven bits of mantissa; zero exponent and mantissa is a signed zero.
float HalfFloat(uint16_t h)
{
    uint32_t bits = uint32_t(h & 0x8000) << 16;
    if (h & 0x7FFF) bits |= (((uint32_t(h) >> 11 & 0xF) + 112) << 23) | (uint32_t(h) & 0x7FF) << 12;
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}
} // namespace

void DecodeAnimation(TInspector& in)
{
    static constexpr TNamedValue interpolators[]
        = { { 1, "HAnim" }, { 2, "HAnim Compressed" }, { 0x1C0, "UV Linear" }, { 0x1C1, "UV Parameter" } };
    ShowField(in, { "Const 256:", T::I32 });
    const uint32_t type
        = uint32_t(ShowField(in, { "Interpolator:", T::Hex32, 1, interpolators, {}, InterpolatorLock }));
    const int32_t keys = int32_t(ShowField(in, { "Keyframe Count:", T::I32, 1, {}, {}, EntryCountLock }));
    static constexpr TField rest[] = {
        { "Flags:", T::Hex32 },
        { "Duration:", T::F32 },
    };
    ShowFields(in, rest);
    if (type == 0x1C0 || type == 0x1C1) {
        static constexpr TField uv[] = {
            { "Unknown:", T::I32 },
            { "Name:", T::Text, 32 },
            { "Node Channels:", T::U32List, 8 },
        };
        ShowFields(in, uv);
        // time, six parameters (a 2x2 matrix and a translation, or rotation, scales, skew and position),
        // the previous key's index
        in.ShowEntryBlock(
            keys, 32, " Keyframes", "Reading keyframes...", [](TInspector& r, uint32_t i, const uint8_t* e) {
                float v[6];
                for (int k = 0; k < 6; ++k) v[k] = F32LE(e + 4 + 4 * k);
                r.AddValueRow("   Key " + std::to_string(i) + ":",
                    r.F3(F32LE(e)) + "; (" + r.F3List(v, 6) + "); " + std::to_string(int32_t(U32LE(e + 28))));
            });
    } else if (type == 1) {
        // time, rotation quaternion, translation, offset of the previous key
        in.ShowEntryBlock(
            keys, 36, " Keyframes", "Reading keyframes...", [](TInspector& r, uint32_t i, const uint8_t* e) {
                float q[4], t[3];
                for (int k = 0; k < 4; ++k) q[k] = F32LE(e + 4 + 4 * k);
                for (int k = 0; k < 3; ++k) t[k] = F32LE(e + 20 + 4 * k);
                r.AddValueRow("   Key " + std::to_string(i) + ":",
                    r.F3(F32LE(e)) + "; (" + r.F3List(q, 4) + "); (" + r.F3List(t, 3) + "); "
                        + std::to_string(int32_t(U32LE(e + 32))));
            });
    } else if (type == 2) {
        // Compressed keys of 22 bytes: the time, the rotation and the translation as 16-bit floats (the
        // translation normalised: the trailer after the keys gives its offset and scale per axis), and the
        // previous key of the node (its index times 24, the key's size in memory).
        const uint32_t n = in.Fit(keys, 22);
        const uint32_t trailerAt = in.Position() + 22 * n;
        float offset[3] = {}, scale[3] = { 1, 1, 1 };
        // The trailer: offset then scale (24 bytes); older files keep 16 (the offset and the x scale).
        const uint32_t trailer = in.Size() > trailerAt ? in.Size() - trailerAt : 0;
        for (int k = 0; k < 3 && 4u * k + 4 <= trailer; ++k) offset[k] = in.Body.F32At(trailerAt + 4u * k);
        for (int k = 0; k < 3 && 12u + 4u * k + 4 <= trailer; ++k) scale[k] = in.Body.F32At(trailerAt + 12u + 4u * k);
        in.ShowEntryBlock(
            keys, 22, " Keyframes", "Reading keyframes...", [&](TInspector& r, uint32_t i, const uint8_t* e) {
                float q[4], t[3];
                for (int k = 0; k < 4; ++k) q[k] = HalfFloat(U16LE(e + 4 + 2 * k));
                for (int k = 0; k < 3; ++k) t[k] = HalfFloat(U16LE(e + 12 + 2 * k)) * scale[k] + offset[k];
                r.AddValueRow("   Key " + std::to_string(i) + ":",
                    r.F3(F32LE(e)) + "; (" + r.F3List(q, 4) + "); (" + r.F3List(t, 3) + "); "
                        + std::to_string(int32_t(U32LE(e + 18)) / 24));
            });
        if (trailer >= 12) ShowField(in, { "Translation Offset XYZ:", T::F32List, 3 });
        if (trailer >= 24) ShowField(in, { "Translation Scale XYZ:", T::F32List, 3 });
        else if (trailer >= 16) ShowField(in, { "Translation Scale X:", T::F32 });
    } else {
        if (in.Remaining()) in.AddValueRow("[Keyframes]", TInspector::UDec(in.Remaining()) + " bytes, not decoded");
        return;
    }
    in.SetSecInfo("");
}

void DecodeUVAnimStruct(TInspector& in)
{
    // One 32-byte animation name per set bit of the channel mask, in ascending bit order.
    const uint32_t mask = uint32_t(ShowField(in, { "Channel Mask:", T::Hex32, 1, {}, {}, ChannelMaskLock }));
    for (int bit = 0; bit < 32 && in.Remaining() > 0; ++bit)
        if (mask & (1u << bit)) ShowField(in, { ("Channel " + std::to_string(bit) + ":").c_str(), T::Text, 32 });
}

// ---------------------------------------------------------------- atomics, geometries, textures

void DecodeRightToRender(TInspector& in)
{
    const uint32_t plugin = in.U32();
    // The plugin that owns the render pipeline, named by the section catalogue (a form no value notation reads
    // back, so the row stays read-only).
    in.AddValueRow("Plugin ID:", TInspector::Hex2(plugin) + " (" + in.App.SecTypeName(plugin) + ")");
    ShowField(in, { "Extra Data:", T::U32 });
}

void DecodeMorph(TInspector& in)
{
    // The interpolators run between the morph targets of the geometry that holds the section: each
    // target number says which one it is, or that the geometry has no such target.
    const int64_t targets = OwningGeometryField(in.Node, 12);
    auto target = [&](const char* key) {
        const uint32_t at = in.Position();
        const int32_t t = in.I32();
        std::string hint;
        if (targets >= 0)
            hint = t >= 0 && t < targets
                ? "Morph target " + std::to_string(t + 1) + " of the geometry's " + std::to_string(targets)
                : "Past the geometry's " + std::to_string(targets) + " morph targets (numbered from 0)";
        ShowRead(in, { key, T::I32 }, at, TInspector::Dec(t), hint);
    };
    const int32_t count = int32_t(ShowField(in, { "Interpolator Count:", T::I32, 1, {}, {}, EntryCountLock }));
    const std::string total = TInspector::Dec(count);
    const uint32_t n = in.Fit(count, 20);
    for (uint32_t k = 1; k <= n; ++k) {
        in.AddValueRow("[Interpolator " + std::to_string(k) + " of " + total + "]", "");
        ShowField(in, { "Flags:", T::Hex32 }, Sub);
        target("   Start Morph Target:");
        target("   End Morph Target:");
        ShowField(in, { "Duration:", T::F32 }, Sub);
        ShowField(in, { "Next Interpolator:", T::I32 }, Sub);
    }
}

void DecodeSkyMipmap(TInspector& in)
{
    const uint32_t v = uint32_t(ShowField(in, { "Value:", T::Hex32 }));
    // K: bits 0-11, signed fixed point with 4 fraction bits; L: bits 12-13.
    const int32_t k = int32_t(v << 20) >> 20;
    in.AddValueRow("Mipmap K:", in.G3(float(k) / 16.0f));
    in.AddValueRow("Mipmap L:", TInspector::UDec((v >> 12) & 3));
}

// ---------------------------------------------------------------- light and camera

void DecodeLightStruct(TInspector& in)
{
    static constexpr TNamedValue flags[] = { { 0x01, "lights atomics" }, { 0x02, "lights world" } };
    static constexpr TNamedValue types[]
        = { { 1, "Directional" }, { 2, "Ambient" }, { 0x80, "Point" }, { 0x81, "Spot" }, { 0x82, "Soft Spot" } };
    // Before RW 3.0.3 the cone is stored as the tangent of its angle.
    const bool tangent = LibIdToVersion(in.FileVersion()) < 0x30300;
    const TField fields[] = {
        { "Radius:", T::F32 },
        { "Color RGB:", T::F32List, 3 },
        { tangent ? "Cone Angle Tangent:" : "Minus Cosine of Cone Angle:", T::F32 },
        { "Flags:", T::Hex16, 1, {}, flags },
        { "Type:", T::Hex16, 1, types },
    };
    ShowFields(in, fields);
}

void DecodeCameraStruct(TInspector& in)
{
    static constexpr TNamedValue projections[] = { { 1, "Perspective" }, { 2, "Parallel" } };
    static constexpr TField fields[] = {
        { "View Window:", T::F32List, 2 },
        { "View Offset:", T::F32List, 2 },
        { "Near Clip:", T::F32 },
        { "Far Clip:", T::F32 },
        { "Fog Plane:", T::F32 },
        { "Projection:", T::I32, 1, projections },
    };
    ShowFields(in, fields);
}

// The Struct in front of a Light or Camera in a clump: the index of the frame it hangs on.
void DecodeFrameIndexStruct(TInspector& in)
{
    ShowField(in, { "Frame Index:", T::I32 });
}

} // namespace strandel
