// RenderWare's plugin sections and small structs: material effects in both forms with their embedded
// textures, UV animation dictionaries, animations and the material plugin, right to render, morph, sky
// mipmap, and the light and camera structs of a clump with their frame index structs.
#include "DecodeFixture.h"

#include "SectionIds.h"
#include "Version.h"

#include <filesystem>

using namespace strandel;
using namespace strandel::test;

namespace {

// Builds small section files byte by byte, has them decoded, and compares the label and value rows
// shown for one chosen section with literal rows. Cases() gathers the table and ExpectRows runs
// it; the two later tests drive an Inspect directly, one for a name taken from the section
// catalogue and one for corpus files. A section is picked by its index in file order, a parent
// counting before its children, so adding a section to a builder shifts the indices after it. The
// flag in a case collapses keyframe lists into one "skipped" row. The stamp matters too: it
// decides how a light's angle field is labelled.
constexpr uint32_t Stamp = 0x1803FFFF;

// The section stands alone, so it is index 0 and has no owner from which the decoder could choose
// between two forms of a body.
Bytes Single(uint32_t type, const Bytes& body, uint32_t stamp = Stamp)
{
    ChunkBuilder b(stamp);
    b.Data(type, body);
    return b.Take();
}

// owner { Struct(ownerStruct), Extension { type(body) } }: the section is index 3.
Bytes InExtensionOf(uint32_t owner, uint32_t type, const Bytes& body)
{
    ChunkBuilder b(Stamp);
    // Owner is 0, its Struct 1, the Extension 2 and the tested section 3. The sixteen zero bytes
    // only fill the Struct, which no case displays. The owner matters for material effects: under
    // an atomic the body is one enable flag, under a material it is an effect type with two slots.
    b.Begin(owner).Data(rwStruct, Bytes(16, 0)).Begin(rwExtension).Data(type, body).End().End();
    return b.Take();
}

// An embedded Texture section: filter word, name, mask, empty extension.
Bytes TextureSection(uint32_t filter, std::string_view name)
{
    ByteWriter f;
    f.U32(filter);
    ChunkBuilder b(Stamp);
    // The result includes its own section header, so it can be placed with Raw directly after a
    // "has texture" word inside an effect body. It stays part of that body, and the matfx decoder
    // has to parse it there to produce the filter and name rows.
    b.Begin(rwTexture)
        .Data(rwStruct, f.Take())
        .Data(rwString, RwString(name))
        .Data(rwString, RwString(""))
        .Empty(rwExtension)
        .End();
    return b.Take();
}

using Case = RowsCase;

std::vector<Case> Cases()
{
    // The cases don't depend on each other. Where one built file holds several interesting
    // sections, it is reused with different indices.
    std::vector<Case> c;
    // --- material effects
    c.push_back({ "matfx of an atomic", InExtensionOf(rwAtomic, rwMatFx, Bytes { 1, 0, 0, 0 }), 3, false,
        { { "Effects Enabled:", "YES (1)" } } });
    // With no owner, a four-byte body is taken as the atomic's flag form; the zeroed bytes give NO
    // (0).
    c.push_back(
        { "matfx with no owner, 4 bytes", Single(rwMatFx, Bytes(4)), 0, false, { { "Effects Enabled:", "NO (0)" } } });
    {
        ByteWriter w;
        // In order: effect type 2, slot type 2, coefficient 0.5, frame buffer alpha 0, has texture
        // 1, the texture section, then type 0 for the second slot. That last word is found only if
        // the embedded section is stepped over by its exact length.
        w.U32(2).U32(2).F32(0.5f).U32(0).U32(1).Raw(TextureSection(0x11106, "vehicleenvmap128")).U32(0);
        c.push_back({ "matfx environment map", InExtensionOf(rwMaterial, rwMatFx, w.Take()), 3, false,
            {
                { "Effect Type:", "Environment Map (2)" },
                { "[Effect 1]", "" },
                { "   Type:", "Environment Map (2)" },
                { "   Coefficient:", "0.500" },
                { "   Use Frame Buffer Alpha:", "NO (0)" },
                { "   Has Texture:", "YES (1)" },
                { "   Filter Flags:", "0x11106" },
                { "   Texture Name:", "vehicleenvmap128" },
                { "   Mask Name:", "" },
                { "[Effect 2]", "" },
                { "   Type:", "None (0)" },
            } });
    }
    {
        // bump + dual: two slots with data; the bump slot has no textures, the dual one has
        ByteWriter w;
        // A slot is laid out by its own type word, not by the leading effect type: 3 is named bump
        // plus environment, yet the second slot says 4 and is read as dual texture. The bump slot
        // takes 16 bytes (type, coefficient, two texture flags), so the second one starts at byte
        // 20.
        w.U32(3).U32(1).F32(2).U32(0).U32(0).U32(4).I32(5).I32(6).U32(1).Raw(TextureSection(0x1102, "dual"));
        c.push_back({ "matfx bump and dual", InExtensionOf(rwMaterial, rwMatFx, w.Take()), 3, false,
            {
                { "Effect Type:", "Bump Map + Environment Map (3)" },
                { "[Effect 1]", "" },
                { "   Type:", "Bump Map (1)" },
                { "   Coefficient:", "2.000" },
                { "   Has Texture A:", "NO (0)" },
                { "   Has Texture B:", "NO (0)" },
                { "[Effect 2]", "" },
                { "   Type:", "Dual Texture (4)" },
                { "   Source Blend:", "Source Alpha (5)" },
                { "   Destination Blend:", "Inverse Source Alpha (6)" },
                { "   Has Texture:", "YES (1)" },
                { "   Filter Flags:", "0x1102" },
                { "   Texture Name:", "dual" },
                { "   Mask Name:", "" },
            } });
    }
    {
        // A texture announced but absent, and an unknown slot type: the rest is not read.
        ByteWriter w;
        // The flag promises a texture, and the header after it claims 1000 bytes where four
        // remain. The start of the second slot can't be found then, so no [Effect 2] row is
        // expected.
        w.U32(2).U32(2).F32(1).U32(0).U32(1).U32(rwTexture).U32(1000).U32(Stamp).U32(0);
        c.push_back({ "matfx texture cut", InExtensionOf(rwMaterial, rwMatFx, w.Take()), 3, false,
            {
                { "Effect Type:", "Environment Map (2)" },
                { "[Effect 1]", "" },
                { "   Type:", "Environment Map (2)" },
                { "   Coefficient:", "1.000" },
                { "   Use Frame Buffer Alpha:", "NO (0)" },
                { "   Has Texture:", "YES (1)" },
                { "   Texture:", "no texture section here" },
            } });
        ByteWriter u;
        // Type 9 has no known length, so the word after it can't be placed: the trailing 5 must
        // not show up as a second slot.
        u.U32(5).U32(9).U32(5);
        c.push_back({ "matfx unknown slot", InExtensionOf(rwMaterial, rwMatFx, u.Take()), 3, false,
            {
                { "Effect Type:", "UV Transform (5)" },
                { "[Effect 1]", "" },
                { "   Type:", "9" },
                { "   Data:", "unknown effect type, not decoded" },
            } });
    }

    // --- UV animation: dictionary { Struct(count), Animation }
    {
        ByteWriter a;
        // The first five words are the header shared with the bone animations below. The unknown
        // word, the 32-byte name and the eight channel words that follow belong to the UV form,
        // which puts its first key at byte 88.
        a.I32(0x100).I32(0x1C0).I32(2).I32(0).F32(1).I32(0).Fixed("water", 32);
        a.U32(1).U32(0).U32(0).U32(0).U32(0).U32(0).U32(0).U32(2);
        // A UV key is 32 bytes: time, six floats and an integer that is displayed as stored, -1
        // included.
        a.F32(0).F32(1).F32(0).F32(0).F32(1).F32(0).F32(0).I32(-1);
        a.F32(1).F32(1).F32(0).F32(0).F32(1).F32(0.5f).F32(0).I32(0);
        ByteWriter count;
        count.I32(1);
        ChunkBuilder b(Stamp);
        // Dictionary 0, count Struct 1, Animation 2. The three cases below share this file.
        b.Begin(rwUVAnimDict).Data(rwStruct, count.Take()).Data(rwAnimation, a.Take()).End();
        const Bytes file = b.Take();
        c.push_back({ "uv animation dictionary", file, 1, false, { { "Animation Count:", "1" } } });
        // These rows are the same whether keys are listed or skipped, so both expectations start
        // from one copy.
        const Rows head {
            { "Const 256:", "256" },
            { "Interpolator:", "UV Linear (0x1C0)" },
            { "Keyframe Count:", "2" },
            { "Flags:", "0x00" },
            { "Duration:", "1.000" },
            { "Unknown:", "0" },
            { "Name:", "water" },
            { "Node Channels:", "1; 0; 0; 0; 0; 0; 0; 2" },
        };
        Rows listed = head;
        listed.insert(listed.end(),
            { { "[2 Keyframes]", "" }, { "   Key 1:", "0.000; (1.000; 0.000; 0.000; 1.000; 0.000; 0.000); -1" },
                { "   Key 2:", "1.000; (1.000; 0.000; 0.000; 1.000; 0.500; 0.000); 0" } });
        c.push_back({ "uv animation listed", file, 2, false, listed });
        // Skipping affects only the keys: the header rows and the key count in the heading remain,
        // and one row replaces the per-key ones.
        Rows skipped = head;
        skipped.push_back({ "[2 Keyframes]", "skipped" });
        c.push_back({ "uv animation skipped", file, 2, true, skipped });
    }
    {
        ByteWriter a;
        // No name or channels here: the interpolator type decides that the keys begin right after
        // the 20-byte header.
        a.I32(0x100).I32(1).I32(1).I32(0).F32(0.5f);
        // A 36-byte key: time, four rotation values, three translation values and the previous-key
        // integer.
        a.F32(0.25f).F32(0).F32(0).F32(0).F32(1).F32(1).F32(2).F32(3).I32(0);
        c.push_back({ "bone animation", Single(rwAnimation, a.Take()), 0, false,
            {
                { "Const 256:", "256" },
                { "Interpolator:", "HAnim (0x01)" },
                { "Keyframe Count:", "1" },
                { "Flags:", "0x00" },
                { "Duration:", "0.500" },
                { "[1 Keyframes]", "" },
                { "   Key 1:", "0.250; (0.000; 0.000; 0.000; 1.000); (1.000; 2.000; 3.000); 0" },
            } });
        // Compressed keys: 16-bit floats (1.0 = 0x7800, 0.5 = 0x7000, -0.5 = 0xF000), translations scaled and
        // offset by the trailer, the previous key as its index times 24.
        ByteWriter z;
        z.I32(0x100).I32(2).I32(2).I32(0).F32(0.5f);
        // Stored translation 1.0, 0.5, 0 becomes 1 * 2 + 10 = 12, 0.5 * 4 + 20 = 22 and 0 * 1 + 30
        // = 30. Rotation values are unpacked but not scaled.
        z.F32(0).U16(0).U16(0).U16(0).U16(0x7800).U16(0x7800).U16(0x7000).U16(0).I32(0);
        // 0xF000 is 0x7000 with the sign bit set, hence -0.5. The previous key is 24 / 24 = 1,
        // although a key takes 22 bytes in the file (4 + 7 * 2 + 4): the divisor for the link and
        // the step between keys must be kept apart.
        z.F32(0.25f).U16(0x7000).U16(0xF000).U16(0).U16(0x7000).U16(0).U16(0).U16(0x7800).I32(24);
        // Offset first, then scale. The trailer sits behind the last key, at 20 + 2 * 22 = 64, so
        // the decoder needs the key count to find it before it can show the first translation.
        z.F32(10).F32(20).F32(30).F32(2).F32(4).F32(1);
        c.push_back({ "compressed bone animation", Single(rwAnimation, z.Take()), 0, false,
            {
                { "Const 256:", "256" },
                { "Interpolator:", "HAnim Compressed (0x02)" },
                { "Keyframe Count:", "2" },
                { "Flags:", "0x00" },
                { "Duration:", "0.500" },
                { "[2 Keyframes]", "" },
                { "   Key 1:", "0.000; (0.000; 0.000; 0.000; 1.000); (12.000; 22.000; 30.000); 0" },
                { "   Key 2:", "0.250; (0.500; -0.500; 0.000; 0.500); (10.000; 20.000; 31.000); 1" },
                { "Translation Offset XYZ:", "10.000; 20.000; 30.000" },
                { "Translation Scale XYZ:", "2.000; 4.000; 1.000" },
            } });
    }
    {
        // Material { Struct, Extension { UV animation { Struct } } }: the struct is index 4.
        ByteWriter s;
        // Mask 0x5 has bits 0 and 2 set. Names are packed for the set bits alone, so the second
        // name belongs to channel 2 and no entry is stored for channel 1.
        s.U32(0x5).Fixed("water", 32).Fixed("lava", 32);
        ChunkBuilder b(Stamp);
        b.Begin(rwMaterial).Data(rwStruct, Bytes(28)).Begin(rwExtension).Begin(rwUVAnim).Data(rwStruct, s.Take());
        b.End().End().End();
        c.push_back({ "uv animation plugin", b.Take(), 4, false,
            { { "Channel Mask:", "0x05" }, { "Channel 0:", "water" }, { "Channel 2:", "lava" } } });
        // A mask of 32 bits over a body of one name lists what is there.
        ByteWriter f;
        // Thirty-two set bits would call for 1024 bytes of names, and the body has 32. The listing
        // has to stop at the end of the body, not at the end of the mask.
        f.U32(0xFFFFFFFF).Fixed("only", 32);
        ChunkBuilder b2(Stamp);
        b2.Begin(rwUVAnim).Data(rwStruct, f.Take()).End();
        c.push_back({ "uv animation plugin, mask beyond the body", b2.Take(), 1, false,
            { { "Channel Mask:", "0xFFFFFFFF" }, { "Channel 0:", "only" } } });
    }

    // --- morph, sky mipmap
    {
        ByteWriter w;
        // After the count, an interpolator is five words: flags, start, end, duration, next. The
        // duration 1/6 also checks rounding to three decimals, 0.167.
        w.I32(2).U32(0).I32(0).I32(1).F32(1.0f / 6).I32(1).U32(1).I32(1).I32(0).F32(0.5f).I32(0);
        const Rows rows {
            { "Interpolator Count:", "2" },
            { "[Interpolator 1 of 2]", "" },
            { "   Flags:", "0x00" },
            { "   Start Morph Target:", "0" },
            { "   End Morph Target:", "1" },
            { "   Duration:", "0.167" },
            { "   Next Interpolator:", "1" },
            { "[Interpolator 2 of 2]", "" },
            { "   Flags:", "0x01" },
            { "   Start Morph Target:", "1" },
            { "   End Morph Target:", "0" },
            { "   Duration:", "0.500" },
            { "   Next Interpolator:", "0" },
        };
        c.push_back({ "morph", InExtensionOf(rwGeometry, rwMorph, w.Take()), 3, false, rows });
        // Four zero bytes are a complete body: a count of 0 and no interpolator headings.
        c.push_back(
            { "morph without interpolators", Single(rwMorph, Bytes(4)), 0, false, { { "Interpolator Count:", "0" } } });
        ByteWriter huge;
        // The count says a million, but the 20 bytes behind it hold one interpolator. The count is
        // displayed as stored while the list is bounded by the body.
        huge.I32(1000000).U32(0).I32(0).I32(1).F32(1).I32(0);
        // Seven rows are the count, one heading and five fields. The edits below patch the four
        // that differ from the two-interpolator case; they go through c.back(), so they must stay
        // ahead of the next push_back.
        c.push_back({ "morph count beyond the body", Single(rwMorph, huge.Take()), 0, false,
            Rows(rows.begin(), rows.begin() + 7) });
        c.back().Expected[0].second = "1000000";
        c.back().Expected[1].first = "[Interpolator 1 of 1000000]";
        c.back().Expected[5].second = "1.000";
        c.back().Expected[6].second = "0";
    }
    // K is the low 12 bits as a signed number in sixteenths: 0xFC0 is 4032 - 4096 = -64, and -64 /
    // 16 = -4.
    c.push_back({ "sky mipmap -4", Single(rwSkyMipmap, Bytes { 0xC0, 0x0F, 0, 0 }), 0, false,
        { { "Value:", "0xFC0" }, { "Mipmap K:", "-4" }, { "Mipmap L:", "0" } } });
    // The bits above the low twelve are L: 0x2F58 splits into L = 2 and 0xF58, which is -168, or
    // -10.5 after dividing by 16.
    c.push_back({ "sky mipmap with L", Single(rwSkyMipmap, Bytes { 0x58, 0x2F, 0, 0 }), 0, false,
        { { "Value:", "0x2F58" }, { "Mipmap K:", "-10.5" }, { "Mipmap L:", "2" } } });
    // With bit 11 clear K stays positive: 0x18 is 24, and 24 / 16 = 1.5.
    c.push_back({ "sky mipmap positive", Single(rwSkyMipmap, Bytes { 0x18, 0, 0, 0 }), 0, false,
        { { "Value:", "0x18" }, { "Mipmap K:", "1.5" }, { "Mipmap L:", "0" } } });

    // --- light and camera in a clump, each after its frame index struct
    {
        ByteWriter clump, frame, light, camera;
        clump.I32(0).I32(1).I32(1);
        frame.I32(2);
        // Flags and type are two 16-bit halves of the last word, flags first. Flags 3 sets both
        // named bits.
        light.F32(10).F32(1).F32(0.5f).F32(0).F32(-0.5f).U16(3).U16(0x80);
        camera.F32(1).F32(0.75f).F32(0).F32(0).F32(0.05f).F32(100).F32(5).I32(1);
        ChunkBuilder b(Stamp);
        // Indices: clump 0, its Struct 1, frame index 2, light 3 with Struct 4 and Extension 5,
        // frame index 6, camera 7 with Struct 8 and Extension 9. A frame index Struct has the same
        // section type as the clump's own, so its place before the light or camera is what
        // identifies it.
        b.Begin(rwClump).Data(rwStruct, clump.Take());
        b.Data(rwStruct, frame.Get()).Begin(rwLight).Data(rwStruct, light.Take()).Empty(rwExtension).End();
        b.Data(rwStruct, frame.Get()).Begin(rwCamera).Data(rwStruct, camera.Take()).Empty(rwExtension).End();
        b.End();
        const Bytes file = b.Take();
        c.push_back({ "clump struct", file, 1, false,
            { { "Object Count:", "0" }, { "Integer 1:", "1" }, { "Integer 2:", "1" } } });
        c.push_back({ "light frame index", file, 2, false, { { "Frame Index:", "2" } } });
        c.push_back({ "light", file, 4, false,
            {
                { "Radius:", "10.000" },
                { "Color RGB:", "1.000; 0.500; 0.000" },
                { "Minus Cosine of Cone Angle:", "-0.500" },
                { "Flags:", "0x03 (lights atomics, lights world)" },
                { "Type:", "Point (0x80)" },
            } });
        c.push_back({ "camera frame index", file, 6, false, { { "Frame Index:", "2" } } });
        c.push_back({ "camera", file, 8, false,
            {
                { "View Window:", "1.000; 0.750" },
                { "View Offset:", "0.000; 0.000" },
                { "Near Clip:", "0.050" },
                { "Far Clip:", "100.000" },
                { "Fog Plane:", "5.000" },
                { "Projection:", "Perspective (1)" },
            } });
    }
    {
        // RW 3.0 and older store the tangent of the cone angle.
        ChunkBuilder b(0x302);
        // The body has the same 24-byte layout as a newer light; the stamp 0x302 changes only the
        // label of the fifth float. A zero type has no name and is printed as bare hex.
        b.Begin(rwLight).Data(rwStruct, Bytes(24)).End();
        c.push_back({ "light of an old file", b.Take(), 1, false,
            { { "Radius:", "0.000" }, { "Color RGB:", "0.000; 0.000; 0.000" }, { "Cone Angle Tangent:", "0.000" },
                { "Flags:", "0x00" }, { "Type:", "0x00" } } });
    }
    return c;
}

} // namespace

TEST(RwPlugins, RowsOfBodies) { ExpectRows(Cases()); }

// The pipeline owner is named as the section catalogue names its plugin.
TEST(RwPlugins, RightToRenderNamesThePlugin)
{
    Inspect t;
    ByteWriter w;
    w.U32(0x116).U32(1);
    t.Show(InExtensionOf(rwAtomic, rwRightToRender, w.Take()), 3);
    // The expected name comes from the catalogue itself, so rewording an entry there does not
    // break this test.
    EXPECT_EQ(
        t.AllRows(), (Rows { { "Plugin ID:", "0x116 (" + t.app.SecTypeName(0x116) + ")" }, { "Extra Data:", "1" } }));
    // Without this, the comparison above would also pass if 0x116 merely got the text given to an
    // unknown id, since both sides would agree.
    EXPECT_NE(t.app.SecTypeName(0x116), t.app.SecTypeName(0x7777777));
}


// The SA Infernus: an environment map with its embedded texture on a material, the right to render of
// its atomics; the clump light of a lamp post with its frame index; a Vice City Xbox bone animation.
TEST(RwPlugins, CorpusSections)
{
    const std::string infernus = CorpusDir() + "/gtasa_infernus_rwparser.dff";
    const std::string lamp = CorpusDir() + "/gtasa_lamppost1.dff";
    const std::string anim = CorpusDir() + "/gtavc_xbox_SLhandWF.anm";
    const std::string vault = CorpusDir() + "/gta3mod_bankvault.dff";
    // One absent file skips the whole test, including the blocks whose files are present.
    for (const std::string& p : { infernus, lamp, anim, vault })
        if (!std::filesystem::exists(p)) GTEST_SKIP() << "corpus file missing: " << p;
    {
        Inspect t;
        ASSERT_TRUE(t.app.OpenFile(false, infernus));
        // FindType yields a node while ShowIndex wants a position, so IndexOf converts between
        // them. The section found here is a material's, as the slot rows show.
        t.ShowIndex(t.app.Doc.Tree.IndexOf(FindType(t.app, rwMatFx)));
        EXPECT_EQ(t.AllRows(),
            (Rows {
                { "Effect Type:", "Environment Map (2)" },
                { "[Effect 1]", "" },
                { "   Type:", "Environment Map (2)" },
                { "   Coefficient:", "1.000" },
                { "   Use Frame Buffer Alpha:", "NO (0)" },
                { "   Has Texture:", "YES (1)" },
                { "   Filter Flags:", "0x11106" },
                { "   Texture Name:", "vehicleenvmap128" },
                { "   Mask Name:", "" },
                { "[Effect 2]", "" },
                { "   Type:", "None (0)" },
            }));
        t.ShowIndex(t.app.Doc.Tree.IndexOf(FindType(t.app, rwRightToRender)));
        EXPECT_EQ(t.AllRows(),
            (Rows { { "Plugin ID:", "0x120 (" + t.app.SecTypeName(0x120) + ")" }, { "Extra Data:", "0" } }));
        // The atomic form of the material effects section.
        TSecNode* atomicFx = FindType(t.app, rwRightToRender)->NextSibling();
        // The lookup by type gives the material form, so the atomic's section is reached as the
        // sibling after right to render. Both asserts guard that assumption about the file's order
        // before the node is used.
        ASSERT_NE(atomicFx, nullptr);
        ASSERT_EQ(atomicFx->Rec.SecType, rwMatFx);
        t.ShowIndex(t.app.Doc.Tree.IndexOf(atomicFx));
        EXPECT_EQ(t.AllRows(), (Rows { { "Effects Enabled:", "YES (1)" } }));
    }
    {
        Inspect t;
        ASSERT_TRUE(t.app.OpenFile(false, lamp));
        TSecNode* light = FindType(t.app, rwLight);
        ASSERT_NE(light, nullptr);
        // In file order the frame index Struct comes immediately before the light, as it has no
        // children, and the light's own Struct immediately after it; hence -1 here and +1 below.
        t.ShowIndex(t.app.Doc.Tree.IndexOf(light) - 1);
        EXPECT_EQ(t.AllRows(), (Rows { { "Frame Index:", "1" } }));
        t.ShowIndex(t.app.Doc.Tree.IndexOf(light) + 1);
        EXPECT_EQ(t.AllRows(),
            (Rows {
                { "Radius:", "200.000" },
                { "Color RGB:", "0.976; 0.569; 0.133" },
                { "Minus Cosine of Cone Angle:", "0.000" },
                { "Flags:", "0x03 (lights atomics, lights world)" },
                { "Type:", "Point (0x80)" },
            }));
    }
    {
        Inspect t;
        // Skipping must be off before the section is shown, or the 287 keys would collapse into
        // one row.
        t.app.Options.SkipCoords = false;
        ASSERT_TRUE(t.app.OpenFile(false, anim));
        t.ShowIndex(0);
        const Rows rows = t.AllRows();
        // Five header rows, one heading and 287 keys. It is an assert because the checks below
        // index into the rows.
        ASSERT_EQ(rows.size(), 5u + 1 + 287);
        EXPECT_EQ(rows[1].second, "HAnim (0x01)");
        EXPECT_EQ(rows[4].second, "5.667");
        // Uncompressed keys print the previous-key value without turning it into an index: 9900 is
        // 275 times the 36 bytes of a key.
        EXPECT_EQ(rows.back(),
            (std::pair<std::string, std::string> {
                "   Key 287:", "5.667; (-0.009; 0.118; -0.022; 0.993); (0.048; 0.000; 0.000); 9900" }));
    }
    {
        Inspect t;
        ASSERT_TRUE(t.app.OpenFile(false, vault));
        // A real file with the zero-count body that the table builds by hand.
        t.ShowIndex(t.app.Doc.Tree.IndexOf(FindType(t.app, rwMorph)));
        EXPECT_EQ(t.AllRows(), (Rows { { "Interpolator Count:", "0" } }));
    }
}
