// Random and cut bodies of every plugin section and struct with a decoder of its own, each in the place
// its decoder looks at (a geometry's, material's or atomic's extension, a light, camera or UV animation
// parent, a clump): shown with and without SkipCoords they never crash, never read outside the body (the
// sanitizer build watches that) and never list more than the body can hold.
#include "DecodeFixture.h"

#include "SectionIds.h"

#include <random>

using namespace strandel;
using namespace strandel::test;

namespace {

constexpr uint32_t Stamp = 0x1803FFFF;

struct Place {
    const char* Name;
    uint32_t Type;
    // Builds the file around the body; returns the index of the section shown.
    size_t (*Build)(ChunkBuilder& b, uint32_t type, const Bytes& body);
};

size_t TopLevel(ChunkBuilder& b, uint32_t type, const Bytes& body)
{
    b.Data(type, body);
    return 0;
}
template <uint32_t Owner> size_t InExtension(ChunkBuilder& b, uint32_t type, const Bytes& body)
{
    // The owner's struct says 1000 vertices, more than any body here holds.
    ByteWriter s;
    s.U32(0).U32(0).I32(1000).I32(1);
    b.Begin(Owner).Data(rwStruct, s.Take()).Begin(rwExtension).Data(type, body).End().End();
    return 3;
}
template <uint32_t Parent> size_t StructUnder(ChunkBuilder& b, uint32_t, const Bytes& body)
{
    b.Begin(Parent).Data(rwStruct, body).End();
    return 1;
}
size_t FrameIndex(ChunkBuilder& b, uint32_t, const Bytes& body)
{
    b.Begin(rwClump).Data(rwStruct, Bytes(12)).Data(rwStruct, body).Begin(rwLight).Data(rwStruct, Bytes(24));
    b.End().End();
    return 2;
}

const Place Places[] = {
    { "2d effect", rw2dEffect, InExtension<rwGeometry> },
    { "breakable", rwBreakable, InExtension<rwGeometry> },
    { "night colours", rwNightColors, InExtension<rwGeometry> },
    { "night colours, no geometry", rwNightColors, TopLevel },
    { "reflection material", rwReflectionMaterial, InExtension<rwMaterial> },
    { "specular material", rwSpecularMaterial, InExtension<rwMaterial> },
    { "collision model", rwCollisionModel, InExtension<rwClump> },
    { "pipeline set", rwPipelineSet, InExtension<rwAtomic> },
    { "material effects of a material", rwMatFx, InExtension<rwMaterial> },
    { "material effects of an atomic", rwMatFx, InExtension<rwAtomic> },
    { "animation", rwAnimation, TopLevel },
    { "right to render", rwRightToRender, InExtension<rwAtomic> },
    { "morph", rwMorph, InExtension<rwGeometry> },
    { "sky mipmap", rwSkyMipmap, TopLevel },
    { "UV animation dictionary struct", 0, StructUnder<rwUVAnimDict> },
    { "UV animation struct", 0, StructUnder<rwUVAnim> },
    { "light struct", 0, StructUnder<rwLight> },
    { "camera struct", 0, StructUnder<rwCamera> },
    { "frame index struct", 0, FrameIndex },
};

// Shows the body in its place with both SkipCoords settings.
void ShowBody(Inspect& t, const Place& p, const Bytes& body)
{
    ChunkBuilder b(Stamp);
    const size_t index = p.Build(b, p.Type, body);
    EXPECT_TRUE(t.Open(b.Get()));
    for (bool skip : { true, false }) {
        t.app.Options.SkipCoords = skip;
        t.ShowIndex(index);
        TSecNode* n = t.app.Doc.Tree.Item(index);
        ASSERT_NE(n, nullptr);
        if (!n->Rec.HasData) continue; // the random bytes happened to read as child sections
        // A listed entry takes at least one byte of the body; a record at most a few dozen rows.
        EXPECT_LE(t.app.Display.vlData.size(), 2 * body.size() + 64) << p.Name << " of " << body.size() << " bytes";
        EXPECT_EQ(t.ui.Busy, 0);
    }
}

// A well-formed body of each kind to cut: the header words of the layouts with counts that fit.
Bytes Seed(const Place& p)
{
    ByteWriter w;
    switch (p.Type) {
    case rw2dEffect:
        w.U32(2).F32(1).F32(2).F32(3).U32(0).U32(80).Zeros(80).F32(0).F32(0).F32(0).U32(6).U32(44).Zeros(44);
        break;
    case rwBreakable:
        w.U32(1).U32(0).U32(2).Zeros(12).U32(1).Zeros(8).U32(1).Zeros(16).Zeros(48 + 8 + 76);
        break;
    case rwMatFx:
        w.U32(3).U32(1).F32(1).U32(0).U32(0).U32(2).F32(1).U32(0).U32(1).Zeros(60);
        break;
    case rwAnimation:
        w.I32(0x100).I32(0x1C0).I32(2).I32(0).F32(1).I32(0).Zeros(32 + 32 + 64);
        break;
    case rwMorph:
        w.I32(3).Zeros(60);
        break;
    case rwCollisionModel:
        w.Raw({ 'C', 'O', 'L', '3' }).U32(100).Zeros(100);
        break;
    default:
        w.U32(0xFFFFFFFF).Zeros(60);
        break;
    }
    return w.Take();
}

} // namespace

TEST(PluginBadInput, RandomBodies)
{
    std::mt19937 rng(2026);
    for (const Place& p : Places) {
        SCOPED_TRACE(p.Name);
        Inspect t;
        for (int i = 0; i < 25; ++i) {
            Bytes body(rng() % 160);
            // Small numbers are the counts and sizes that reach deepest; mix them with any bytes.
            for (auto& x : body) x = uint8_t(rng() % 3 == 0 ? rng() % 4 : rng());
            ShowBody(t, p, body);
        }
    }
}

TEST(PluginBadInput, CutBodies)
{
    for (const Place& p : Places) {
        SCOPED_TRACE(p.Name);
        Inspect t;
        const Bytes whole = Seed(p);
        for (size_t n = 0; n <= whole.size(); ++n) ShowBody(t, p, Bytes(whole.begin(), whole.begin() + long(n)));
    }
}
