// Bodies that end inside a field: the rows before the field as usual, then one row saying where the body
// ends and which field is missing, and nothing after it (no zeros for what is not there).
#include "DecodeFixture.h"

#include "Registry.h"
#include "Version.h"

#include <string>

using namespace strandel;
using namespace strandel::test;

namespace {

// Looks a decoder up by its registry name. ADD_FAILURE does not stop the test, so the first entry
// is returned to keep the reference valid; the test has failed by then anyway.
const TDecoderEntry& Entry(const std::string& name)
{
    for (const TDecoderEntry& e : Decoders())
        if (e.Name == name) return e;
    ADD_FAILURE() << "no decoder " << name;
    return Decoders()[0];
}

// Builds the closing row of a cut body. The number is the length of the body, not the place where
// the missing field starts: a 4-byte field at byte 20 of a 22-byte body is reported with 22.
Rows::value_type End(uint32_t at, const std::string& field)
{
    return { BodyEndKey, "the body ends at byte " + std::to_string(at) + "; '" + field + "' is missing" };
}

// One cut body and the full list of rows it must give. The stamp is part of the case because the
// geometry layout depends on it.
struct CutCase {
    const char* Name;
    const char* Decoder;
    size_t Place; // the registry's place (0: itself or under its parent, k: in the k-th owner's extension)
    Bytes Body;
    uint32_t Version;
    Rows Expected;
};

std::vector<CutCase> Cases()
{
    // What a flags word of zero shows. The two geometry cases that get past that word share these
    // rows.
    const Rows flags = {
        { "[Flags]", "0x00" },
        { "   GeometryTristrip", "NO" },
        { "   GeometryPositions", "NO" },
        { "   GeometryTextured", "NO" },
        { "   GeometryPrelit", "NO" },
        { "   GeometryNormals", "NO" },
        { "   GeometryLight", "NO" },
        { "   GeometryModulateMaterialColor", "NO" },
        { "   GeometryTextured2", "NO" },
    };
    // The rows for the next fields, up to byte 16. The frame count is 1 and the others 0, so a
    // reader that is off by one field shows up.
    const Rows counts
        = { { "Unknown Count:", "0" }, { "Native Flags:", "0" }, { "Face Count:", "0" }, { "Vertex Count:", "0" },
              { "Frame Count:", "1" } };
    std::vector<CutCase> c;
    c.push_back({ "geometry cut in its flags", "geometry struct", 0, Bytes { 0 }, StampRW34, { End(1, "Flags") } });
    {
        Rows rows = flags;
        rows.insert(rows.end(), counts.begin(), counts.end());
        rows.push_back({ "Ambient Color:", "1" });
        rows.push_back(End(22, "Specular Color"));
        // Sixteen bytes of flags and counts, the ambient float up to byte 20, then two of the four
        // bytes of the specular float. RW 3.3 has these lighting values between the counts and the
        // faces.
        c.push_back({ "geometry of RW 3.3 cut in its lighting", "geometry struct", 0,
            ByteWriter().U32(0).U32(0).U32(0).U32(1).F32(1).U16(0).Take(), StampRW33, rows });
    }
    {
        Rows rows = flags;
        rows.insert(rows.end(), counts.begin(), counts.end());
        rows.push_back({ "[0 Faces]", "skipped" });
        rows.push_back(End(26, "Bounding Sphere XYZR"));
        // RW 3.4 has no lighting values here, so with no faces the sphere starts at byte 16. Ten
        // of its sixteen bytes are present, and no part of it is shown.
        c.push_back({ "geometry cut in its bounding sphere", "geometry struct", 0,
            ByteWriter().U32(0).U32(0).U32(0).U32(1).Zeros(10).Take(), StampRW34, rows });
    }
    // The colour is one field of three floats. One float is there, up to byte 8, but the row is
    // left out as a whole instead of showing a single component.
    c.push_back({ "light cut in its colour", "light struct", 0, ByteWriter().F32(2).F32(1).Take(), StampRW34,
        { { "Radius:", "2.000" }, End(8, "Color RGB") } });
    // The face type takes four bytes and the split count has two of its four, which puts the end
    // at byte 6.
    c.push_back({ "bin mesh cut in its split count", "bin mesh", 1, ByteWriter().I32(1).U16(3).Take(), StampRW34,
        { { "Face Type:", "Triangle Strip" }, End(6, "Split Count") } });
    c.push_back({ "HAnim cut in its bone count", "HAnim", 1, ByteWriter().I32(256).I32(7).U16(1).Take(), StampRW34,
        { { "Const 256:", "256" }, { "Bone ID:", "7" }, End(10, "Bone Count") } });
    // Here the body ends exactly between two one-byte fields. The next field has no byte at all
    // and is named in the same way as a half-present one.
    c.push_back({ "skin cut in its header", "skin", 1, Bytes { 2, 0 }, StampRW34,
        { { "Bone Count:", "2" }, { "Special Indices Count:", "0" }, End(2, "Byte 3") } });
    c.push_back({ "sky mipmap cut in its word", "sky mipmap", 0, Bytes { 1, 2, 3 }, StampRW34, { End(3, "Value") } });
    // The effect type and the type of the first slot fill eight bytes; two bytes of the
    // coefficient follow. The rows inside the slot are indented, the end row is not.
    c.push_back(
        { "material effects cut in a slot", "material effects", 1, ByteWriter().U32(1).U32(1).U16(0).Take(), StampRW34,
            { { "Effect Type:", "Bump Map (1)" }, { "[Effect 1]", "" }, { "   Type:", "Bump Map (1)" },
                End(10, "Coefficient") } });
    // The count is the two bytes 2, 0, low byte first. The field after it has one byte of its two.
    c.push_back({ "texture dictionary cut in its device", "texture dictionary struct", 0, Bytes { 2, 0, 1 }, StampRW34,
        { { "Texture Count:", "2" }, End(3, "Unknown") } });
    // A decoder that stops after a value it does not show: the row says where the body ends all the same.
    c.push_back({ "user data cut in its entry count", "user data", 1, Bytes { 1, 0 }, StampRW34,
        { { BodyEndKey, "the body ends at byte 2; the rest is missing" } } });
    return c;
}

} // namespace

TEST(CutBody, TheFirstMissingFieldSaysWhereTheBodyEnds)
{
    for (const CutCase& k : Cases()) {
        SCOPED_TRACE(k.Name);
        // Packs the body into a file where the registry expects this decoder, and gives the
        // pre-order index of the section to show.
        const TDecoderSample sample = DecoderSample(Entry(k.Decoder), k.Place, k.Body, k.Version);
        Inspect t;
        t.Show(sample.Bytes, sample.Index);
        // The whole list is compared, so a row added after the end row fails the case too.
        EXPECT_EQ(t.AllRows(), k.Expected);
    }
}

// The whole body shows no such row: the same decoders with the bytes that were missing.
TEST(CutBody, AWholeBodySaysNothingOfItsEnd)
{
    // Sixteen bytes of flags and counts and 24 for the rest, so the sphere and what follows it are
    // complete.
    const Bytes geometry = ByteWriter().U32(0).U32(0).U32(0).U32(1).Zeros(24).Take();
    const Bytes light = ByteWriter().F32(2).F32(1).F32(1).F32(1).F32(0).U16(1).U16(1).Take();
    const struct {
        const char* Decoder;
        size_t Place;
        Bytes Body;
    } whole[] = {
        { "geometry struct", 0, geometry },
        { "light struct", 0, light },
        { "bin mesh", 1, ByteWriter().I32(1).I32(0).I32(0).Take() },
        { "sky mipmap", 0, Bytes { 1, 2, 3, 4 } },
        { "texture dictionary struct", 0, Bytes { 2, 0, 1, 0 } },
    };
    for (const auto& w : whole) {
        SCOPED_TRACE(w.Decoder);
        const TDecoderSample sample = DecoderSample(Entry(w.Decoder), w.Place, w.Body, StampRW34);
        Inspect t;
        t.Show(sample.Bytes, sample.Index);
        // Without this an empty display would pass, since the loop below would have nothing to
        // look at.
        ASSERT_FALSE(t.AllRows().empty());
        for (const auto& row : t.AllRows()) EXPECT_NE(row.first, BodyEndKey);
    }
}
