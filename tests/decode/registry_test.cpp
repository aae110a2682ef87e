// The decoder registry: every entry is reachable (its own samples are read by it, not by an entry listed
// before it), no two entries claim the same sections, every type it names has a name in the catalogue,
// and a section no entry matches says so.
#include "DecodeFixture.h"

#include "Registry.h"
#include "SectionIds.h"

#include <set>
#include <string>
#include <tuple>

using namespace strandel;
using namespace strandel::test;

namespace {
constexpr uint32_t Stamp = 0x1803FFFF;
}

TEST(Registry, EverySampleIsReadByItsEntry)
{
    // Four bytes no header begins with: the section keeps its body as data.
    const Bytes body { 0xFF, 0xFF, 0xFF, 0xFF };
    for (const TDecoderEntry& e : Decoders()) {
        SCOPED_TRACE(e.Name);
        ASSERT_NE(e.Decode, nullptr);
        ASSERT_NE(std::string(e.Name), "");
        for (size_t k = 0; k < DecoderPlaces(e); ++k) {
            const TDecoderSample sample = DecoderSample(e, k, body, Stamp);
            Inspect t;
            ASSERT_TRUE(t.Open(sample.Bytes)) << "place " << k;
            const TSecNode* n = t.app.Doc.Tree.Item(sample.Index);
            ASSERT_NE(n, nullptr) << "place " << k;
            EXPECT_EQ(n->Rec.SecType, e.Type) << "place " << k;
            EXPECT_TRUE(n->Rec.HasData) << "place " << k;
            EXPECT_EQ(FindDecoder(n), &e) << "place " << k;
        }
    }
}

TEST(Registry, NoTwoEntriesClaimTheSameSections)
{
    std::set<std::tuple<uint32_t, uint32_t, uint32_t, uint32_t, int>> seen;
    for (const TDecoderEntry& e : Decoders())
        EXPECT_TRUE(seen.insert({ e.Type, e.Parent, e.Before, e.GrandParent, e.Row }).second) << e.Name;
}

TEST(Registry, EveryTypeItNamesIsInTheCatalogue)
{
    Inspect t;
    ASSERT_FALSE(t.app.Catalogue.SecTypes.empty()) << "RW_Secs.ini was not found beside the tests";
    for (const TDecoderEntry& e : Decoders()) {
        SCOPED_TRACE(e.Name);
        EXPECT_NE(t.app.SecTypeName(e.Type), t.app.Catalogue.UnknownName);
        for (uint32_t other : { e.Parent, e.Before, e.Owners[0], e.Owners[1] })
            if (other != AnyType && other != 0) {
                EXPECT_NE(t.app.SecTypeName(other), t.app.Catalogue.UnknownName);
            }
    }
}

// A section no entry matches: a Struct under a parent without a struct decoder says the format is
// unknown, a Struct at the top level says nothing, a clump's first Struct before a light is the clump's.
TEST(Registry, SectionsNoDecoderKnows)
{
    struct Case {
        const char* Name;
        Bytes File;
        size_t Index;
        const TDecoderEntry* Expected;
        std::string Info;
    };
    const auto entry = [](const char* name) -> const TDecoderEntry* {
        for (const TDecoderEntry& e : Decoders())
            if (std::string(e.Name) == name) return &e;
        return nullptr;
    };
    ChunkBuilder underExtension(Stamp);
    underExtension.Begin(rwExtension).Data(rwStruct, Bytes(4)).End();
    ChunkBuilder topStruct(Stamp);
    topStruct.Data(rwStruct, Bytes(4));
    ChunkBuilder firstBeforeLight(Stamp);
    firstBeforeLight.Begin(rwClump).Data(rwStruct, Bytes(12)).Begin(rwLight).Data(rwStruct, Bytes(24)).End().End();
    const Case cases[] = {
        { "struct in an extension", underExtension.Take(), 1, nullptr, "Data format unknown." },
        { "struct at the top level", topStruct.Take(), 0, nullptr, "" },
        { "clump's first struct before a light", firstBeforeLight.Take(), 1, entry("clump struct"), "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Inspect t;
        t.Show(c.File, c.Index);
        EXPECT_EQ(FindDecoder(t.app.Doc.Tree.Item(c.Index)), c.Expected);
        EXPECT_EQ(t.Info(), c.Info);
    }
    EXPECT_NE(entry("clump struct"), nullptr);
}
