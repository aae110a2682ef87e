// Random and cut bodies of every section the decoder registry names, each in every place the registry
// gives it (the section itself, under its parent, in each owner's extension): shown with and without
// SkipCoords they never crash, never read outside the body (the sanitizer build watches that) and never
// list more than the body can hold.
#include "DecodeFixture.h"

#include "Registry.h"
#include "SectionIds.h"

#include <random>
#include <string>

using namespace strandel;
using namespace strandel::test;

namespace {

constexpr uint32_t Stamp = 0x1803FFFF;

struct Place {
    std::string Name;
    const TDecoderEntry* Entry;
    size_t Index; // the registry's place
};

// Every registry entry in each of its places.
std::vector<Place> Places()
{
    std::vector<Place> places;
    for (const TDecoderEntry& e : Decoders())
        for (size_t k = 0; k < DecoderPlaces(e); ++k)
            places.push_back({ std::string(e.Name) + (k ? " in owner " + std::to_string(k) : ""), &e, k });
    return places;
}

// Shows the body in its place with both SkipCoords settings.
void ShowBody(Inspect& t, const Place& p, const Bytes& body)
{
    const TDecoderSample sample = DecoderSample(*p.Entry, p.Index, body, Stamp);
    const size_t index = sample.Index;
    EXPECT_TRUE(t.Open(sample.Bytes));
    for (bool skip : { true, false }) {
        t.app.Options.SkipCoords = skip;
        t.ShowIndex(index);
        TSecNode* n = t.app.Doc.Tree.Item(index);
        ASSERT_NE(n, nullptr);
        if (!n->Rec.HasData) continue; // the random bytes happened to read as child sections
        EXPECT_EQ(FindDecoder(n), p.Entry) << p.Name << ": the registry's sample is read by another decoder";
        // A listed entry takes at least one byte of the body; a record at most a few dozen rows. A geometry
        // may also head up to 255 texture coordinate sets, empty when it has no vertices.
        const size_t headings = p.Entry->Decode == DecodeGeometryStruct ? 255 : 0;
        EXPECT_LE(t.app.Display.vlData.size(), 2 * body.size() + 64 + headings)
            << p.Name << " of " << body.size() << " bytes";
        EXPECT_EQ(t.ui.Busy, 0);
        // A body that ends inside a field says so once, in the last row.
        const auto& rows = t.app.Display.vlData;
        for (size_t i = 0; i + 1 < rows.size(); ++i) EXPECT_NE(rows.Key(i), BodyEndKey) << p.Name << " row " << i;
    }
}

// A well-formed body of each kind to cut: the header words of the layouts with counts that fit.
Bytes Seed(const Place& p)
{
    ByteWriter w;
    switch (p.Entry->Type) {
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
    for (const Place& p : Places()) {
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
    for (const Place& p : Places()) {
        SCOPED_TRACE(p.Name);
        Inspect t;
        const Bytes whole = Seed(p);
        for (size_t n = 0; n <= whole.size(); ++n) ShowBody(t, p, Bytes(whole.begin(), whole.begin() + long(n)));
    }
}
