// The GTA plugin sections: 2d effects of every stored size, breakable objects, night vertex colours
// counted by their geometry, reflection and specular materials and the collision model, from byte tables
// and from real San Andreas models.
#include "DecodeFixture.h"

#include "SectionIds.h"
#include "Version.h"

#include <filesystem>

using namespace strandel;
using namespace strandel::test;

namespace {

// Builds the bytes of GTA plugin sections by hand and checks the key and value rows the program
// shows for them, then does the same for sections of real San Andreas models. Small builders write
// the bodies and wrap them as a lone section or inside a geometry's extension, while row helpers
// assemble the expected text. Cases() pairs the two into a table that the first test hands to
// ExpectRows. The corpus tests open a file, find a section by type, show it by its tree index and
// compare rows; they skip when a file is missing. Byte layouts and expected rows must be changed
// together.
constexpr uint32_t StampRW36Sa = 0x1803FFFF; // San Andreas

// A file holding one section at the top level.
Bytes Single(uint32_t type, const Bytes& body)
{
    // The section is the first node of the tree, so cases built this way are shown at index 0.
    ChunkBuilder b(StampRW36Sa);
    b.Data(type, body);
    return b.Take();
}

// A geometry with the given vertex count whose extension holds one section (index 3).
Bytes InGeometry(int32_t verts, uint32_t type, const Bytes& body)
{
    ByteWriter g;
    // Sixteen bytes: two 16-bit words, then three 32-bit ones, of which the second is the vertex
    // count. The night colour cases depend on that count, because it decides the number in their
    // heading.
    g.U16(0).U16(0).I32(0).I32(verts).I32(1);
    ChunkBuilder b(StampRW36Sa);
    // Nodes are numbered parent first: geometry 0, its struct 1, the extension 2 and the section
    // under test 3. Adding a chunk before the section would shift the index 3 used by the cases.
    b.Begin(rwGeometry).Data(rwStruct, g.Take()).Begin(rwExtension).Data(type, body).End().End();
    return b.Take();
}

// The head of a 2d effect entry.
ByteWriter& EffectHead(ByteWriter& w, float x, uint32_t type, uint32_t size)
{
    // The head is 20 bytes: three floats of position, the type and the size of the data that
    // follows. The caller must then append exactly size bytes, unless the case is meant to be cut
    // short. Y and Z are fixed at 2 and -3, matching the position text in EffectHeadRows, and X
    // tells the entries apart.
    return w.F32(x).F32(2).F32(-3).U32(type).U32(size);
}

// An SA street light: 80 bytes with the look direction.
ByteWriter& Light(ByteWriter& w, size_t size)
{
    w.U8(255).U8(128).U8(0).U8(200).F32(100).F32(18).F32(1.5f).F32(8);
    // Colour and four floats take 20 bytes, five single bytes bring it to 25, two 24-byte names to
    // 73 and the last two bytes to 75. The tail below completes the 76 or 80 bytes.
    w.U8(0).U8(1).U8(2).U8(40).U8(0x42).Fixed("coronastar", 24).Fixed("shad_exp", 24).U8(15).U8(0x04);
    // The long form adds five bytes, the short form one, giving 75 + 5 = 80 or 75 + 1 = 76. Any
    // size other than 80 gets the short tail, so the size passed here has to agree with the one
    // given to EffectHead.
    if (size == 80)
        w.U8(0).U8(0).U8(100).U8(7).U8(7); // look direction and padding (not always zero)
    else
        w.U8(0);
    return w;
}

// Rows common to both light sizes, in the order of the fields written by Light. The look direction
// is left out because only the 80-byte form has it, and cases append it themselves. The lamp post
// test replaces some of these rows by position, so inserting or moving a row here means
// renumbering there.
const Rows LightRows {
    { "   Color RGBA:", "255; 128; 0; 200" },
    { "   Corona Far Clip:", "100.000" },
    { "   Pointlight Range:", "18.000" },
    { "   Corona Size:", "1.500" },
    { "   Shadow Size:", "8.000" },
    { "   Corona Show Mode:", "0" },
    { "   Corona Reflection:", "1" },
    { "   Corona Flare Type:", "2" },
    { "   Shadow Color Multiplier:", "40" },
    { "   Flags 1:", "0x42 (fog, night)" },
    { "   Corona Texture:", "coronastar" },
    { "   Shadow Texture:", "shad_exp" },
    { "   Shadow Z Distance:", "15" },
    { "   Flags 2:", "0x04 (update height above ground)" },
};

// Takes the first list by value, so the caller's list is left as it was and a constant such as
// LightRows can be passed on either side.
Rows Join(Rows a, const Rows& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The four rows that open an effect entry. The total is text because it repeats the stored count
// as shown, even when that is 4294967295 and only two entries exist. The type is the complete
// shown text, since a type without a name appears as a bare number.
Rows EffectHeadRows(int k, const std::string& total, const std::string& x, const std::string& type, uint32_t size)
{
    return { { "[Effect " + std::to_string(k) + " of " + total + "]", "" }, { "   Position:", x + "; 2.000; -3.000" },
        { "   Type:", type }, { "   Data Size:", std::to_string(size) } };
}

using Case = RowsCase;

std::vector<Case> Cases()
{
    // A case gives its name, the file bytes, the index of the node to show, whether long lists are
    // skipped, and the expected rows. Where the flag is true, the vertex colours and the
    // breakable's lists appear as a heading with "skipped"; where it is false they are written
    // out.
    std::vector<Case> c;
    // --- 2d effects: every entry is passed by its own size, whatever its type makes of it
    {
        ByteWriter w;
        w.U32(5);
        Light(EffectHead(w, 1, 0, 80), 80);
        // 0x0101 has the low byte 1, so the entry is expected as "Particle (1)" and its 24 bytes
        // are read as the effect name.
        EffectHead(w, 2, 0x0101, 24).Fixed("prt_smoke", 24); // only the low byte is the type
        EffectHead(w, 3, 4, 0); // sun glare: no data
        // Three bytes of data put the next entry at an odd offset: 4 + 100 + 44 + 20 + 23 = 191.
        // The wheel entry after it only reads correctly if the reader advances by the stored size
        // without rounding it up.
        EffectHead(w, 4, 2, 3).U8(9).U8(9).U8(9); // a type without a layout
        EffectHead(w, 5, 8, 4).I32(3);
        Rows rows { { "Effect Count:", "5" } };
        rows = Join(rows, EffectHeadRows(1, "5", "1.000", "Light (0)", 80));
        rows = Join(rows, LightRows);
        rows.push_back({ "   Look Direction:", "0; 0; 100" });
        rows = Join(rows, EffectHeadRows(2, "5", "2.000", "Particle (1)", 24));
        rows.push_back({ "   Effect Name:", "prt_smoke" });
        rows = Join(rows, EffectHeadRows(3, "5", "3.000", "Sun Glare (4)", 0));
        rows = Join(rows, EffectHeadRows(4, "5", "4.000", "2", 3));
        rows.push_back({ "   Data:", "3 bytes, not decoded" });
        rows = Join(rows, EffectHeadRows(5, "5", "5.000", "Slot Machine Wheel (8)", 4));
        rows.push_back({ "   Wheel Index:", "3" });
        c.push_back({ "2d effects of several types", InGeometry(1, rw2dEffect, w.Take()), 3, true, rows });
    }
    {
        // The 76-byte light has no look direction; an entry too short for its type is not decoded.
        ByteWriter w;
        w.U32(2);
        Light(EffectHead(w, 1, 0, 76), 76);
        // Ten bytes are fewer than the 44 an enter/exit entry has further down, so the expected
        // result is a single row with the byte count instead of partly filled fields.
        EffectHead(w, 2, 6, 10).Zeros(10);
        Rows rows
            = Join(Join({ { "Effect Count:", "2" } }, EffectHeadRows(1, "2", "1.000", "Light (0)", 76)), LightRows);
        rows = Join(rows, EffectHeadRows(2, "2", "2.000", "Enter/Exit (6)", 10));
        rows.push_back({ "   Data:", "10 bytes, not decoded" });
        c.push_back({ "76-byte light", Single(rw2dEffect, w.Take()), 0, true, rows });
    }
    {
        // A count far beyond the body and an entry whose data runs past the end.
        ByteWriter w;
        // The count is unsigned and shown as stored, 4294967295. The listing has to be bounded by
        // the bytes present, as the body holds only two entry heads.
        w.U32(0xFFFFFFFF);
        EffectHead(w, 1, 8, 4).I32(-1);
        // The head promises 24 bytes but 10 follow. The head rows are still expected, then one row
        // with the bytes left, and nothing after that although the count claims more entries.
        EffectHead(w, 2, 1, 24).Fixed("cut", 10);
        Rows rows = Join({ { "Effect Count:", "4294967295" } },
            EffectHeadRows(1, "4294967295", "1.000", "Slot Machine Wheel (8)", 4));
        rows.push_back({ "   Wheel Index:", "-1" });
        rows = Join(rows, EffectHeadRows(2, "4294967295", "2.000", "Particle (1)", 24));
        rows.push_back({ "   Data:", "cut short: 10 bytes left" });
        c.push_back({ "2d effect count and size beyond the body", Single(rw2dEffect, w.Take()), 0, true, rows });
    }
    {
        ByteWriter w;
        w.U32(3);
        // Seven floats make 28 bytes; the interior number, flags and sky colour add 4, the name 8
        // and the closing bytes 4, which gives the declared 44.
        EffectHead(w, 1, 6, 44).F32(90).F32(1).F32(2).F32(10).F32(20).F32(30).F32(180);
        // The interior is written as 0xFFFF and expected as -1, so this 16-bit field has to be
        // read as signed.
        w.U16(uint16_t(-1)).U8(0x05).U8(3).Fixed("GYM1", 8).U8(20).U8(6).U8(0x88).U8(0);
        // The attractor type and three direction vectors take 40 bytes; the script name, the
        // probability and four single bytes bring it to 56. Each direction has its 1 on a
        // different axis, so swapped vectors would show up in the rows.
        EffectHead(w, 2, 3, 56).I32(1).F32(1).F32(0).F32(0).F32(0).F32(1).F32(0).F32(0).F32(0).F32(1);
        w.Fixed("SEAT", 8).I32(50).U8(1).U8(0).U8(2).U8(0);
        EffectHead(w, 3, 10, 40);
        // Counting from 0 to 8 gives each coordinate its own value, so the bottom, top and end
        // points (0 to 2, 3 to 5, 6 to 8) cannot be confused. The four bytes after the loop
        // complete the 40.
        for (int i = 0; i < 9; ++i) w.F32(float(i));
        w.U8(1).U8(0).U8(0).U8(0);
        Rows rows = Join({ { "Effect Count:", "3" } }, EffectHeadRows(1, "3", "1.000", "Enter/Exit (6)", 44));
        rows = Join(rows,
            Rows {
                { "   Enter Angle:", "90.000" },
                { "   Radius X:", "1.000" },
                { "   Radius Y:", "2.000" },
                { "   Exit Position:", "10.000; 20.000; 30.000" },
                { "   Exit Angle:", "180.000" },
                { "   Interior:", "-1" },
                { "   Flags 1:", "0x05 (unknown interior, linked pair)" },
                { "   Sky Color:", "3" },
                { "   Interior Name:", "GYM1" },
                { "   Hour On:", "20" },
                { "   Hour Off:", "6" },
                { "   Flags 2:", "0x88 (no exit, delete)" },
            });
        rows = Join(rows, EffectHeadRows(2, "3", "2.000", "Ped Attractor (3)", 56));
        rows = Join(rows,
            Rows {
                { "   Attractor Type:", "Seat (1)" },
                { "   Queue Direction:", "1.000; 0.000; 0.000" },
                { "   Use Direction:", "0.000; 1.000; 0.000" },
                { "   Forward Direction:", "0.000; 0.000; 1.000" },
                { "   Script Name:", "SEAT" },
                { "   Probability:", "50" },
                { "   Unknown:", "1; 0; 2; 0" },
            });
        rows = Join(rows, EffectHeadRows(3, "3", "3.000", "Escalator (10)", 40));
        rows = Join(rows,
            Rows {
                { "   Bottom:", "0.000; 1.000; 2.000" },
                { "   Top:", "3.000; 4.000; 5.000" },
                { "   End:", "6.000; 7.000; 8.000" },
                { "   Direction:", "Up (1)" },
            });
        c.push_back({ "enter/exit, ped attractor, escalator", Single(rw2dEffect, w.Take()), 0, true, rows });
    }

    {
        // An interior in its 36-byte form (with the rotation) and in its 32-byte form.
        ByteWriter w;
        w.U32(2);
        // The group and the door are stored as 0xFE and 0xFF and expected as -2 and -1, which
        // proves that these bytes are read as signed.
        EffectHead(w, 1, 5, 36).U8(1).U8(uint8_t(-2)).U8(10).U8(8).U8(3).U8(uint8_t(-1));
        // Values run from -12 to 11 over 24 bytes, split as 6 for the door, 6 for the window and
        // 12 for the no-go areas. A wrong split would move a number into the neighbouring row.
        for (int i = 0; i < 24; ++i) w.U8(uint8_t(i - 12));
        // Seed and status end the 32-byte form. The float after them is the rotation, which makes
        // this entry 36 bytes.
        w.U8(7).U8(1).F32(90);
        EffectHead(w, 2, 5, 32).Zeros(32);
        const Rows interior {
            { "   Interior Type:", "1" },
            { "   Group:", "-2" },
            { "   Width:", "10" },
            { "   Depth:", "8" },
            { "   Height:", "3" },
            { "   Door:", "-1" },
            { "   Door Start/End:", "-12; -11; -10; -9; -8; -7" },
            { "   Window Start/End:", "-6; -5; -4; -3; -2; -1" },
            { "   No-Go Areas:", "0; 1; 2; 3; 4; 5; 6; 7; 8; 9; 10; 11" },
            { "   Seed:", "7" },
            { "   Status:", "1" },
        };
        Rows rows
            = Join(Join({ { "Effect Count:", "2" } }, EffectHeadRows(1, "2", "1.000", "Interior (5)", 36)), interior);
        rows.push_back({ "   Rotation:", "90.000" });
        rows = Join(rows, EffectHeadRows(2, "2", "2.000", "Interior (5)", 32));
        // The all-zero entry has the same keys as the first one. A single value becomes "0", while
        // rows whose sample contains a semicolon are lists and stay blank until the lines below
        // fill them.
        for (const auto& [key, value] : interior)
            rows.push_back({ key, value.find(';') == std::string::npos ? "0" : "" });
        // Positions count back from the end: status is the last row, seed the second last, then
        // no-go areas, window and door at 3, 4 and 5. A row added after the door, or a rotation
        // row for this entry, would break these offsets.
        rows[rows.size() - 5].second = "0; 0; 0; 0; 0; 0";
        rows[rows.size() - 4].second = "0; 0; 0; 0; 0; 0";
        rows[rows.size() - 3].second = "0; 0; 0; 0; 0; 0; 0; 0; 0; 0; 0; 0";
        c.push_back({ "interiors", Single(rw2dEffect, w.Take()), 0, true, rows });
    }

    // --- night vertex colours: one per vertex of the owning geometry
    {
        ByteWriter w;
        // A nonzero first word means colours follow, four bytes per vertex. Here that is 4 + 2 * 4
        // = 12 bytes.
        w.U32(0x3E6C4E40).U8(1).U8(2).U8(3).U8(255).U8(4).U8(5).U8(6).U8(255);
        // Kept in a variable because four cases use the same bytes. Only the surrounding geometry
        // and the skip flag differ between them.
        const Bytes body = w.Take();
        c.push_back({ "night colours listed", InGeometry(2, rwNightColors, body), 3, false,
            { { "Present:", "0x3E6C4E40" }, { "[2 Night Vertex Colors]", "" }, { "   Color 1:", "1; 2; 3; 255" },
                { "   Color 2:", "4; 5; 6; 255" } } });
        c.push_back({ "night colours skipped", InGeometry(2, rwNightColors, body), 3, true,
            { { "Present:", "0x3E6C4E40" }, { "[2 Night Vertex Colors]", "skipped" } } });
        // The geometry's count stands in the heading; only what the body holds is listed.
        c.push_back({ "night colours cut short", InGeometry(7, rwNightColors, body), 3, false,
            { { "Present:", "0x3E6C4E40" }, { "[7 Night Vertex Colors]", "" }, { "   Color 1:", "1; 2; 3; 255" },
                { "   Color 2:", "4; 5; 6; 255" } } });
        // Outside a geometry the body gives the count.
        c.push_back({ "night colours without a geometry", Single(rwNightColors, body), 0, true,
            { { "Present:", "0x3E6C4E40" }, { "[2 Night Vertex Colors]", "skipped" } } });
        // Four zero bytes are the absent form: the first word is 0, so no heading for colours may
        // appear although the geometry has two vertices.
        c.push_back(
            { "night colours absent", InGeometry(2, rwNightColors, Bytes(4)), 3, false, { { "Present:", "0x00" } } });
    }

    // --- breakable
    c.push_back(
        { "breakable, empty form", InGeometry(1, rwBreakable, Bytes(4)), 3, false, { { "Present:", "0x00" } } });
    {
        ByteWriter w;
        // The head is 14 words, 56 bytes. Those with a row are the first three (present, position
        // rule, vertex count), the face count in the seventh and the material count in the tenth.
        // The others hold recognisable fillers such as 0xDEAD that must not turn up in the output.
        w.U32(1).U32(0).U32(2).U32(0xDEAD).U32(0xBEEF).U32(0xF00D).U32(1).U32(7).U32(7).U32(1);
        w.U32(1).U32(2).U32(3).U32(4);
        // The arrays follow the head with no gaps: positions, texture coordinates and colours take
        // 12 + 8 + 4 = 24 bytes per vertex. The complete body is 56 + 2 * 24 + 8 + 76 = 188 bytes.
        w.F32(1).F32(2).F32(3).F32(4).F32(5).F32(6); // positions
        w.F32(0.5f).F32(0.25f).F32(1).F32(0); // texture coordinates
        w.U8(10).U8(20).U8(30).U8(40).U8(50).U8(60).U8(70).U8(80); // colours
        // Three vertex indices of 16 bits come first, then the material index of the face, 8 bytes
        // per face in total. With several faces the index triples and the material indices are
        // listed under separate headings.
        w.U16(0).U16(1).U16(1).U16(0); // one face and its material
        // A material takes 76 bytes: two 32-byte names and three floats. The empty mask name still
        // fills its 32 bytes and still gets a row, with an empty value.
        w.Fixed("lamppost", 32).Fixed("", 32).F32(1).F32(1).F32(1);
        const Bytes body = w.Take();
        c.push_back({ "breakable listed", InGeometry(2, rwBreakable, body), 3, false,
            {
                { "Present:", "0x01" },
                { "Position Rule:", "0" },
                { "Vertex Count:", "2" },
                { "Face Count:", "1" },
                { "Material Count:", "1" },
                { "[2 Vertex Positions]", "" },
                { "   Vertex 1:", "1.000; 2.000; 3.000" },
                { "   Vertex 2:", "4.000; 5.000; 6.000" },
                { "[2 Texture Coordinates]", "" },
                { "   UV 1:", "0.500; 0.250" },
                { "   UV 2:", "1.000; 0.000" },
                { "[2 Vertex Colors]", "" },
                { "   Color 1:", "10; 20; 30; 40" },
                { "   Color 2:", "50; 60; 70; 80" },
                { "[1 Faces]", "" },
                { "   Face 1:", "0; 1; 1" },
                { "[1 Face Materials]", "" },
                { "   Face 1:", "0" },
                { "[1 Texture Names]", "" },
                { "   Material 1:", "lamppost" },
                { "[1 Mask Names]", "" },
                { "   Material 1:", "" },
                { "[1 Surface Properties]", "" },
                { "   Material 1:", "1.000; 1.000; 1.000" },
            } });
        // The same bytes with the lists turned off. The counts stay, and each of the eight arrays
        // keeps its heading with its own number of entries.
        c.push_back({ "breakable skipped", InGeometry(2, rwBreakable, body), 3, true,
            {
                { "Present:", "0x01" },
                { "Position Rule:", "0" },
                { "Vertex Count:", "2" },
                { "Face Count:", "1" },
                { "Material Count:", "1" },
                { "[2 Vertex Positions]", "skipped" },
                { "[2 Texture Coordinates]", "skipped" },
                { "[2 Vertex Colors]", "skipped" },
                { "[1 Faces]", "skipped" },
                { "[1 Face Materials]", "skipped" },
                { "[1 Texture Names]", "skipped" },
                { "[1 Mask Names]", "skipped" },
                { "[1 Surface Properties]", "skipped" },
            } });
    }

    // --- materials and the collision model
    {
        ByteWriter w;
        // Five floats and a closing word, 24 bytes. The intensity of 0.5 differs from the scales
        // and offsets, so reading it from a neighbouring field would fail.
        w.F32(1).F32(1).F32(0).F32(0).F32(0.5f).U32(0);
        c.push_back({ "reflection material", Single(rwReflectionMaterial, w.Take()), 0, false,
            { { "Scale X:", "1.000" }, { "Scale Y:", "1.000" }, { "Offset X:", "0.000" }, { "Offset Y:", "0.000" },
                { "Intensity:", "0.500" }, { "Unknown:", "0" } } });
    }
    {
        ByteWriter w;
        // The name field is 24 bytes wide and the text shorter; the padding must not show in the
        // row.
        w.F32(0.75f).Fixed("vehiclespecdot64", 24);
        c.push_back({ "specular material", Single(rwSpecularMaterial, w.Take()), 0, false,
            { { "Specular Level:", "0.750" }, { "Texture Name:", "vehiclespecdot64" } } });
        // A cut body says where it ends in place of the name.
        c.push_back({ "specular material cut", Single(rwSpecularMaterial, Bytes { 0, 0, 0x80, 0x3F }), 0, false,
            { { "Specular Level:", "1.000" },
                { "[End of Body]", "the body ends at byte 4; 'Texture Name' is missing" } } });
    }
    {
        ByteWriter w;
        // The stored size is deliberately 60, which does not match this record. One case below
        // patches it and the other keeps it.
        w.Fixed("COL3", 4).U32(60).Fixed("infernus", 22).U16(411);
        // Box minimum, box maximum, sphere centre, then radius: 40 bytes after the 32-byte head.
        // With the 24 zeros that follow, the record is 96 bytes long.
        w.F32(-1).F32(-2).F32(-3).F32(1).F32(2).F32(3).F32(0).F32(0).F32(0.5f).F32(3);
        w.Zeros(24);
        const Bytes body = w.Take();
        const Rows rows {
            { "Collision Version:", "COL3" },
            { "Data Size:", "88" },
            { "Model Name:", "infernus" },
            { "Model ID:", "411" },
            { "Bounding Box Min:", "-1.000; -2.000; -3.000" },
            { "Bounding Box Max:", "1.000; 2.000; 3.000" },
            { "Bounding Sphere Center:", "0.000; 0.000; 0.500" },
            { "Bounding Sphere Radius:", "3.000" },
            { "[Collision Data]", "24 bytes" },
        };
        Bytes sized = body;
        // The size field sits at byte 4 and does not count the tag or itself: 96 - 8 = 88. The
        // patch goes into a copy so that body keeps its wrong size for the second case.
        PutU32LE(sized.data() + 4, uint32_t(sized.size() - 8));
        c.push_back({ "collision model", Single(rwCollisionModel, sized), 0, false, rows });
        // A size that does not fill the section says what the section holds.
        Rows wrong = rows;
        // Row 1 is the data size, the only row that differs between the two cases. The rest of the
        // record is still decoded, so a wrong size is reported but does not stop the reading.
        wrong[1].second = "60 (the section holds 88)";
        c.push_back({ "collision model of a wrong size", Single(rwCollisionModel, body), 0, false, wrong });
    }
    {
        ByteWriter w;
        // The first version stores the bounds in another order: radius, centre, then the box. The
        // radius of 5 in front exposes a reader that uses the later order. The record is 72 bytes,
        // so the section holds 64 after its first 8 while the field says 48.
        w.Fixed("COLL", 4).U32(48).Fixed("old", 22).U16(7).F32(5).F32(0).F32(0).F32(1);
        w.F32(-1).F32(-1).F32(-1).F32(1).F32(1).F32(1);
        c.push_back({ "collision model, first version", Single(rwCollisionModel, w.Take()), 0, false,
            {
                { "Collision Version:", "COLL" },
                { "Data Size:", "48 (the section holds 64)" },
                { "Model Name:", "old" },
                { "Model ID:", "7" },
                { "Bounding Sphere Radius:", "5.000" },
                { "Bounding Sphere Center:", "0.000; 0.000; 1.000" },
                { "Bounding Box Min:", "-1.000; -1.000; -1.000" },
                { "Bounding Box Max:", "1.000; 1.000; 1.000" },
                { "[Collision Data]", "0 bytes" },
            } });
        // An unknown record shows its head only (here cut short after its size).
        c.push_back({ "not a collision record", Single(rwCollisionModel, Bytes(8, 'x')), 0, false,
            { { "Collision Version:", "xxxx" }, { "Data Size:", "2021161080 (the section holds 0)" },
                { "[End of Body]", "the body ends at byte 8; 'Model Name' is missing" } } });
    }
    {
        ByteWriter w;
        w.U32(0x53F20098);
        // The body is one word, shown in hexadecimal.
        c.push_back(
            { "pipeline set", Single(rwPipelineSet, w.Take()), 0, false, { { "Pipeline ID:", "0x53F20098" } } });
    }
    return c;
}

} // namespace

// Runs the complete table. A new section body is covered by adding an entry to Cases(), without
// another test.
TEST(GtaPlugins, RowsOfBodies)
{
    ExpectRows(Cases());
}

// San Andreas street furniture: the fire hydrant's breakable model and night colours (434 vertices), the
// lamp post's light with the look direction, the traffic light's six lights.
TEST(GtaPlugins, SanAndreasStreetFurniture)
{
    const std::string hydrant = CorpusDir() + "/gtasa_fire_hydrant.dff";
    const std::string lamp = CorpusDir() + "/gtasa_lamppost1.dff";
    const std::string traffic = CorpusDir() + "/gtasa_trafficlight1.dff";
    // One missing file skips the complete test, including the parts whose models are present.
    // GTEST_SKIP leaves the function, so nothing below runs on a file that is not there.
    for (const std::string& p : { hydrant, lamp, traffic })
        if (!std::filesystem::exists(p)) GTEST_SKIP() << "corpus file missing: " << p;
    {
        Inspect t;
        ASSERT_TRUE(t.app.OpenFile(false, hydrant));
        TSecNode* breakable = FindType(t.app, rwBreakable);
        ASSERT_NE(breakable, nullptr);
        // Checks the layout against real data: 56 for the head, 10416 for vertices, 2224 for faces
        // and 1368 for materials add up to 14064. If this fails, the row counts further down
        // cannot be relied on either.
        ASSERT_EQ(breakable->Rec.Size, 14064u); // 56 + 24 * 434 + 8 * 278 + 76 * 18
        // The first look uses the option as a new Inspect has it, and the expected rows show that
        // lists are then skipped.
        t.ShowIndex(t.app.Doc.Tree.IndexOf(breakable));
        EXPECT_EQ(t.AllRows(),
            (Rows {
                { "Present:", "0x4466DFC0" },
                { "Position Rule:", "1" },
                { "Vertex Count:", "434" },
                { "Face Count:", "278" },
                { "Material Count:", "18" },
                { "[434 Vertex Positions]", "skipped" },
                { "[434 Texture Coordinates]", "skipped" },
                { "[434 Vertex Colors]", "skipped" },
                { "[278 Faces]", "skipped" },
                { "[278 Face Materials]", "skipped" },
                { "[18 Texture Names]", "skipped" },
                { "[18 Mask Names]", "skipped" },
                { "[18 Surface Properties]", "skipped" },
            }));
        // The section has to be shown again after the change before the rows are read. The setting
        // stays in force for the night colours below, which is why they are listed in full.
        t.app.Options.SkipCoords = false;
        t.ShowIndex(t.app.Doc.Tree.IndexOf(breakable));
        // Five rows for the head values, eight headings, three rows per vertex, two per face and
        // three per material: 13 + 1302 + 556 + 54 = 1925.
        EXPECT_EQ(t.AllRows().size(), 5u + 8 + 3 * 434 + 2 * 278 + 3 * 18);
        EXPECT_EQ(t.Value("   Vertex 1:"), "0.004; -0.128; -0.325");
        EXPECT_EQ(
            t.AllRows().back(), (std::pair<std::string, std::string> { "   Material 18:", "1.000; 1.000; 1.000" }));

        TSecNode* night = FindType(t.app, rwNightColors);
        ASSERT_NE(night, nullptr);
        t.ShowIndex(t.app.Doc.Tree.IndexOf(night));
        const Rows rows = t.AllRows();
        // The presence row and the heading, then one row per vertex. The section itself stores no
        // vertex count here; 434 is the hydrant's, as in its breakable model.
        ASSERT_EQ(rows.size(), 2u + 434);
        EXPECT_EQ(rows[1], (std::pair<std::string, std::string> { "[434 Night Vertex Colors]", "" }));
        EXPECT_EQ(rows.back(), (std::pair<std::string, std::string> { "   Color 434:", "6; 6; 5; 255" }));
        EXPECT_EQ(t.Info(), "");
    }
    {
        Inspect t;
        ASSERT_TRUE(t.app.OpenFile(false, lamp));
        TSecNode* effects = FindType(t.app, rw2dEffect);
        ASSERT_NE(effects, nullptr);
        t.ShowIndex(t.app.Doc.Tree.IndexOf(effects));
        Rows expected = { { "Effect Count:", "1" }, { "[Effect 1 of 1]", "" },
            { "   Position:", "-0.435; 0.048; 3.202" }, { "   Type:", "Light (0)" }, { "   Data Size:", "80" } };
        // Starts from the rows of the handmade light and replaces what differs in the real lamp
        // post. The numbers are positions in LightRows: 0 colour, 2 point light range, 3 corona
        // size, 6 reflection, 7 flare type, 12 shadow distance.
        Rows light = LightRows;
        light[0].second = "249; 145; 34; 200";
        light[2].second = "12.000";
        light[3].second = "2.500";
        light[6].second = "1";
        light[7].second = "0";
        light[12].second = "0";
        expected = Join(expected, light);
        expected.push_back({ "   Look Direction:", "0; 0; 100" });
        EXPECT_EQ(t.AllRows(), expected);
    }
    {
        Inspect t;
        ASSERT_TRUE(t.app.OpenFile(false, traffic));
        TSecNode* effects = FindType(t.app, rw2dEffect);
        ASSERT_NE(effects, nullptr);
        t.ShowIndex(t.app.Doc.Tree.IndexOf(effects));
        int lights = 0;
        // The comparison counts as 1 or 0, so the sum is the number of light entries. The three
        // leading spaces belong to the key.
        for (const auto& [key, value] : t.AllRows()) lights += key == "   Type:" && value == "Light (0)";
        EXPECT_EQ(lights, 6);
        EXPECT_EQ(t.Value("[Effect 6 of 6]"), "");
    }
}

// The SA Infernus: reflection and specular materials and the COL3 collision model of the clump.
TEST(GtaPlugins, SanAndreasVehicle)
{
    const std::string path = CorpusDir() + "/gtasa_infernus_rwparser.dff";
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "corpus file missing: " << path;
    Inspect t;
    ASSERT_TRUE(t.app.OpenFile(false, path));
    t.ShowIndex(t.app.Doc.Tree.IndexOf(FindType(t.app, rwReflectionMaterial)));
    EXPECT_EQ(t.AllRows(),
        (Rows { { "Scale X:", "1.000" }, { "Scale Y:", "1.000" }, { "Offset X:", "1.000" }, { "Offset Y:", "1.000" },
            { "Intensity:", "0.000" }, { "Unknown:", "0" } }));
    t.ShowIndex(t.app.Doc.Tree.IndexOf(FindType(t.app, rwSpecularMaterial)));
    EXPECT_EQ(t.AllRows(), (Rows { { "Specular Level:", "0.300" }, { "Texture Name:", "vehiclespecdot64" } }));
    t.ShowIndex(t.app.Doc.Tree.IndexOf(FindType(t.app, rwCollisionModel)));
    // The data size is shown without a remark, so it fills the section. The total is 4520 + 8 =
    // 4528 bytes, and taking off the 72 of head and bounds leaves the 4456 of collision data.
    EXPECT_EQ(t.AllRows(),
        (Rows {
            { "Collision Version:", "COL3" },
            { "Data Size:", "4520" },
            { "Model Name:", "infernus_col" },
            { "Model ID:", "0" },
            { "Bounding Box Min:", "-1.195; -2.660; -0.616" },
            { "Bounding Box Max:", "1.187; 2.890; 0.686" },
            { "Bounding Sphere Center:", "-0.004; 0.115; 0.035" },
            { "Bounding Sphere Radius:", "2.761" },
            { "[Collision Data]", "4456 bytes" },
        }));
    // The breakable sections of a vehicle are the empty 4-byte form.
    t.ShowIndex(t.app.Doc.Tree.IndexOf(FindType(t.app, rwBreakable)));
    EXPECT_EQ(t.AllRows(), (Rows { { "Present:", "0x00" } }));
}
