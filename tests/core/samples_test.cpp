// The sample files: they load cleanly in the expected shape, are written back byte for byte, and the old
// model turns into the ped when its user data become frame names and its skin gets the ped's matrices.
#include "Samples.h"
#include "ScriptedUi.h"

#include <cstring>

using namespace strandel;
using namespace strandel::test;

namespace {

// Nodes come back in the order of the tree walk, and the tests rely on it when they pair entry i
// with frame, texture or string i. The pointers belong to the document's tree, so they are good
// only while it stays loaded.
std::vector<TSecNode*> OfType(const TApp& app, uint32_t type)
{
    std::vector<TSecNode*> out;
    app.Doc.Tree.ForEach([&](TSecNode* n) {
        if (n->Rec.SecType == type) out.push_back(n);
    });
    return out;
}

// Climbs `up` levels; a climb past the top gives 0 instead of a crash. With 2 it steps over the
// extension that holds a plugin section, to reach the section that owns it.
uint32_t ParentType(const TSecNode* n, int up = 1)
{
    for (; up > 0 && n; --up) n = n->Parent();
    return n ? n->Rec.SecType : 0;
}

std::string Text(const TSecNode* n)
{
    const auto* p = reinterpret_cast<const char*>(n->Rec.Data.Memory());
    return std::string(p, n->Rec.Data.Size());
}

// The copy allows offsets that are not a multiple of four, such as 21 in the user data. Nothing
// checks the range: `at + 4` must lie within the data, so tests check the size first where it
// matters.
int32_t I32At(const TSecNode* n, size_t at)
{
    int32_t v;
    std::memcpy(&v, n->Rec.Data.Memory() + at, 4);
    return v;
}

Bytes Written(const TApp& app)
{
    TMemoryStream s = app.Doc.WriteStream();
    return Bytes(s.Memory(), s.Memory() + s.Size());
}

// Unsigned, so that the size sums below compare with the unsigned section sizes.
constexpr uint32_t V = SampleVertexCount;

} // namespace

TEST(Samples, LoadCleanlyAndWriteBackUnchanged)
{
    for (const TSampleFile& s : SampleFiles()) {
        SCOPED_TRACE(s.Name);
        Fixture f;
        Bytes bytes = s.Make();
        ASSERT_TRUE(f.Open(bytes, s.Name));
        EXPECT_FALSE(f.app.Doc.ParseError);
        EXPECT_EQ(f.app.Doc.Tree.TopCount(), 1u);
        const std::string_view name = s.Name;
        uint32_t stamp = name == "old_userdata.dff" ? SampleStampOld : name == "ps2_textures.txd" ? StampRW35 : SampleStamp33;
        EXPECT_EQ(f.app.Doc.FileVersion, stamp);
        f.app.Doc.Tree.ForEach([&](TSecNode* n) { EXPECT_NE(n->ImageIndex(), imgBadVersion); });
        EXPECT_EQ(Written(f.app), bytes);
    }
    // One record is 68 bytes for each bone, four more than a bone takes in the old model's skin.
    EXPECT_EQ(SampleIbmRecords().size(), 68u * SampleBoneCount);
}

TEST(Samples, PedShape)
{
    Fixture f;
    ASSERT_TRUE(f.Open(MakeSkinnedPed(), "ped.dff"));
    const TApp& app = f.app;

    // Every frame extension holds its name and then its HAnim section; frame 1 carries the bone table.
    auto names = OfType(app, 0x0253F2FE);
    auto hanims = OfType(app, 0x11E);
    ASSERT_EQ(names.size(), size_t(SampleFrameCount));
    ASSERT_EQ(hanims.size(), size_t(SampleFrameCount));
    for (int i = 0; i < SampleFrameCount; ++i) {
        const TSecNode* ext = names[size_t(i)]->Parent();
        EXPECT_EQ(ParentType(ext), 0x0Eu);
        // Stops the test here if the count is wrong, since Child(1) is read next.
        ASSERT_EQ(ext->ChildCount(), 2u);
        EXPECT_EQ(ext->Child(1), hanims[size_t(i)]);
        EXPECT_EQ(Text(names[size_t(i)]), SampleSkeleton()[size_t(i)].Name);
        EXPECT_EQ(I32At(hanims[size_t(i)], 4), SampleSkeleton()[size_t(i)].BoneId);
        EXPECT_EQ(I32At(hanims[size_t(i)], 8), i == 1 ? SampleBoneCount : 0);
    }
    EXPECT_EQ(hanims[1]->Rec.Size, 20u + 12 * SampleBoneCount);
    EXPECT_EQ(OfType(app, 0x0E)[0]->FirstChild()->Rec.Size, 4u + 56 * SampleFrameCount);

    // Geometry: RW 3.3 struct with the lighting values; plugins in the geometry's extension.
    auto geometry = OfType(app, 0x0F);
    ASSERT_EQ(geometry.size(), 1u);
    const TSecNode* gs = geometry[0]->FirstChild();
    // In order: 16 bytes of header, 12 of lighting values, colour and texture coordinates per
    // vertex, 8 bytes per face, 24 bytes ahead of the vertex data, then position and normal per
    // vertex.
    EXPECT_EQ(gs->Rec.Size, 16 + 12 + V * (4 + 8) + SampleFaceCount * 8 + 24 + V * (12 + 12));
    // Only the low 16 bits are compared; the upper half of the word is left unchecked.
    EXPECT_EQ(I32At(gs, 0) & 0xFFFF, SampleGeometryFlags);
    auto skin = OfType(app, 0x116);
    auto binMesh = OfType(app, 0x50E);
    ASSERT_EQ(skin.size(), 1u);
    ASSERT_EQ(binMesh.size(), 1u);
    EXPECT_EQ(ParentType(skin[0], 2), 0x0Fu);
    EXPECT_EQ(ParentType(binMesh[0], 2), 0x0Fu);
    EXPECT_EQ(skin[0]->Rec.Size, 4 + 20 * V + 68 * SampleBoneCount);
    EXPECT_EQ(I32At(skin[0], 0), SampleBoneCount); // no special indices, header bytes 2 and 3 zero
    // Three indices for each face, as in a plain triangle list.
    EXPECT_EQ(I32At(binMesh[0], 8), 3 * SampleFaceCount);

    // Material effects on the first material and on the atomic.
    auto fx = OfType(app, 0x120);
    ASSERT_EQ(fx.size(), 2u);
    EXPECT_EQ(ParentType(fx[0], 2), 0x07u);
    EXPECT_EQ(ParentType(fx[1], 2), 0x14u);
    auto strings = OfType(app, 0x02);
    ASSERT_EQ(strings.size(), 4u);
    // The explicit length keeps the padding in the comparison: eight letters and four zeros make
    // 12 bytes.
    EXPECT_EQ(Text(strings[0]), std::string("ped_body\0\0\0\0", 12));
    EXPECT_EQ(Text(strings[2]), std::string("ped_head\0\0\0\0", 12));
}

TEST(Samples, OldModelShape)
{
    Fixture f;
    ASSERT_TRUE(f.Open(MakeOldUserDataModel(), "old_userdata.dff"));
    auto userData = OfType(f.app, 0x11F);
    ASSERT_EQ(userData.size(), size_t(SampleFrameCount));
    EXPECT_TRUE(OfType(f.app, 0x0253F2FE).empty());
    EXPECT_EQ(OfType(f.app, 0x11E).size(), size_t(SampleFrameCount));
    for (const TSecNode* u : userData) {
        EXPECT_EQ(ParentType(u, 2), 0x0Eu);
        // The user data must come first in the extension: the conversion below changes sections in
        // place, and the ped has the name ahead of HAnim.
        EXPECT_EQ(u->Parent()->FirstChild(), u);
    }
    // "name" entry, type 3, one string with its zero.
    const TSecNode* pelvis = userData[2];
    // The lengths count the closing zero: 5 for "name", 7 for "Pelvis". The sum is 4 + 4 + 5 + 4 +
    // 4 + 4 + 7 = 32 bytes.
    EXPECT_EQ(Text(pelvis), std::string("\1\0\0\0\5\0\0\0name\0\3\0\0\0\1\0\0\0\7\0\0\0Pelvis\0", 32));

    auto skin = OfType(f.app, 0x116);
    ASSERT_EQ(skin.size(), 1u);
    // Eight bytes of header here against four in the ped, because the vertex count is stored too,
    // and 64 bytes per bone against 68.
    EXPECT_EQ(skin[0]->Rec.Size, 8 + 20 * V + 64 * SampleBoneCount);
    EXPECT_EQ(I32At(skin[0], 0), SampleBoneCount);
    EXPECT_EQ(I32At(skin[0], 4), int32_t(V));
}

TEST(Samples, DictionaryShape)
{
    Fixture f;
    ASSERT_TRUE(f.Open(MakeDxtTxd(), "textures.txd"));
    auto natives = OfType(f.app, 0x15);
    ASSERT_EQ(natives.size(), 2u);
    const TSecNode* dict = f.app.Doc.Tree.Top(0);
    EXPECT_EQ(dict->Rec.SecType, 0x16u);
    EXPECT_EQ(dict->ChildCount(), 4u);
    EXPECT_EQ(dict->Child(3)->Rec.SecType, 0x03u);
    EXPECT_EQ(I32At(dict->FirstChild(), 0), 2);

    struct Case {
        const char* name;
        uint32_t rasterFormat, hasAlpha;
        uint8_t compression;
        // Each level has a 4-byte size before its data. For 16 by 16 pixels in 4 by 4 blocks of 8
        // bytes, that is 16 blocks or 128 bytes, then 32, then one whole block for each of the
        // three smallest levels. Blocks of 16 bytes double this.
        uint32_t pixelBytes; // all five levels with their sizes
    } cases[] = {
        { "ped_body", 0x8200, 0, 1, 5 * 4 + 128 + 32 + 8 + 8 + 8 },
        { "ped_head", 0x8300, 1, 3, 5 * 4 + 256 + 64 + 16 + 16 + 16 },
    };
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(cases[i].name);
        const TSecNode* tn = natives[i];
        ASSERT_EQ(tn->ChildCount(), 2u);
        EXPECT_EQ(tn->Child(1)->Rec.SecType, 0x03u);
        EXPECT_EQ(tn->Child(1)->Rec.Size, 0u);
        const TSecNode* s = tn->FirstChild();
        ASSERT_EQ(s->Rec.Size, 88 + cases[i].pixelBytes);
        const uint8_t* d = s->Rec.Data.Memory();
        EXPECT_EQ(I32At(s, 0), 8);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(d + 8)), cases[i].name);
        EXPECT_EQ(uint32_t(I32At(s, 72)), cases[i].rasterFormat);
        EXPECT_EQ(uint32_t(I32At(s, 76)), cases[i].hasAlpha);
        EXPECT_EQ(Bytes(d + 80, d + 88), (Bytes { 16, 0, 16, 0, 16, 5, 4, cases[i].compression }));
    }
}

// What the user-data conversion and the skin repair do to the old model, done by hand: the result is the
// ped, byte for byte.
TEST(Samples, OldModelConvertsToThePed)
{
    Fixture f;
    ASSERT_TRUE(f.Open(MakeOldUserDataModel(), "old_userdata.dff"));
    // The list is complete before the loop starts, so changing a section's type does not disturb
    // the search.
    for (TSecNode* u : OfType(f.app, 0x11F)) {
        int32_t titleLen = I32At(u, 4);
        // With a title length of 5 the string length is at 21 and the text at 25. A length of 7
        // gives the six letters of "Pelvis", without the zero, as the ped's frame names have none.
        int32_t len = I32At(u, 16 + size_t(titleLen));
        std::string name = Text(u).substr(20 + size_t(titleLen), size_t(len - 1));
        u->Rec.Data.Assign(name.data(), name.size());
        u->Rec.SecType = 0x0253F2FE;
    }
    TSecNode* skin = OfType(f.app, 0x116)[0];
    // The new data is built apart because it copies from the buffer that Assign then replaces. The
    // 20 bytes per vertex are kept, the header shrinks to the bone count, and the ped's records
    // take the place of the old matrices.
    ByteWriter w;
    w.U32(SampleBoneCount)
        .Raw(Bytes(skin->Rec.Data.Memory() + 8, skin->Rec.Data.Memory() + 8 + 20 * V))
        .Raw(SampleIbmRecords());
    skin->Rec.Data.Assign(w.Get().data(), w.Size());
    f.app.SetFileVersion(SampleStamp33);
    // The data was replaced directly in the records and its lengths changed, so the sizes must be
    // worked out again before writing.
    f.app.RecalcSizes();
    EXPECT_EQ(Written(f.app), MakeSkinnedPed());
}
