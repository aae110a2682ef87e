// The conversion registry: each conversion converts a file it is for in one undoable step, knows the file
// is done afterwards (or changes nothing on a second run), and the command line offers exactly the table.
#include "Convert.h"
#include "EditFixture.h"
#include "Samples.h"

#include "Decode.h"
#include "SectionIds.h"
#include "TextureImage.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace strandel;
using namespace strandel::test;

namespace {

uint32_t Pal8(uint32_t level, uint32_t x, uint32_t y) { return (x * 3 + y * 11 + level) & 0xFF; }
uint32_t Pal4(uint32_t level, uint32_t x, uint32_t y) { return (x + 2 * y + level) & 0x0F; }
uint32_t Colours(uint32_t level, uint32_t x, uint32_t y)
{
    return (x * 30) | (y * 30) << 8 | (level * 80) << 16 | uint32_t(x == y ? 0x40 : 0xFF) << 24;
}

// A PS2 dictionary of a PAL8 texture with four levels, a PAL4 one with a doubled colour, and a 32-bit one.
Bytes Ps2Dictionary()
{
    std::vector<uint32_t> p8, p4;
    for (uint32_t i = 0; i < 256; ++i) p8.push_back(i | (255 - i) << 8 | (i * 5 & 0xFF) << 16 | (i & 1 ? 0xFFu : 0x20u) << 24);
    for (uint32_t i = 0; i < 16; ++i) p4.push_back(i == 5 ? 0xFF000000 | 3 * 17 : 0xFF000000 | i * 17);
    return MakePs2Txd({
        { "wall", 64, 64, 4, 8, false, Pal8, p8 },
        { "sign", 32, 8, 1, 4, false, Pal4, p4 },
        { "glass", 16, 8, 2, 32, false, Colours, {} },
    });
}

} // namespace

TEST(Conversions, EachConvertsItsFileInOneStepAndIsDoneAfter)
{
    struct Case {
        const char* name;
        Bytes file;
    };
    const Case cases[] = {
        { "dff-rw34", MakeOldUserDataModel() },
        { "txd-xbox", MakeDxtTxd() },
        { "txd-pc", Ps2Dictionary() },
        { "userdata-frames", MakeOldUserDataModel() },
    };
    // A conversion added to the table without a case here fails this test.
    std::set<std::string> named;
    for (const Case& c : cases) named.insert(c.name);
    std::set<std::string> listed;
    for (const TConversion* c : Conversions()) {
        EXPECT_TRUE(listed.insert(c->Name).second) << "two conversions named " << c->Name;
        EXPECT_TRUE(named.count(c->Name)) << c->Name << " has no case";
        EXPECT_NE(*c->Caption, 0);
        EXPECT_NE(*c->Help, 0);
        EXPECT_TRUE(c->Run);
        if (c->Batchable()) {
            EXPECT_EQ(c->Extension[0], '.');
        }
    }
    for (const TConversionUse use : { TConversionUse::Single, TConversionUse::Batch })
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (use == TConversionUse::Single ? " single" : " batch"));
            const TConversion* conversion = FindConversion(c.name);
            ASSERT_TRUE(conversion);
            EditFixture f;
            ASSERT_TRUE(f.Open(c.file));
            EXPECT_FALSE(AlreadyConverted(f.app, *conversion));
            const TFileConversion done = conversion->Run(f.app, use);
            EXPECT_EQ(done.Outcome, TFileConversion::Converted);
            EXPECT_TRUE(done.Problems.empty());
            EXPECT_EQ(f.app.Doc.History.Count(), 1u);
            EXPECT_NE(ToBytes(f.app.Doc.WriteStream()), c.file);
            if (conversion->Done) {
                EXPECT_TRUE(AlreadyConverted(f.app, *conversion));
            } else {
                const TFileConversion again = conversion->Run(f.app, use);
                EXPECT_EQ(again.Outcome, TFileConversion::Unchanged);
                EXPECT_FALSE(again.Why.empty());
                EXPECT_EQ(f.app.Doc.History.Count(), 1u);
            }
            Undo(f.app);
            EXPECT_EQ(ToBytes(f.app.Doc.WriteStream()), c.file);
        }
    EXPECT_EQ(FindConversion("dff-rw35"), nullptr);
}

TEST(Conversions, OnItsOwnAFileWithNothingToConvertFails)
{
    // A dictionary without textures: a batch leaves it unchanged, on its own it fails with the reason (the
    // user asked to convert this very file).
    ChunkBuilder empty;
    empty.Begin(0x16).Data(0x01, Bytes(4, 0)).End();
    const TConversion& txd = *FindConversion("txd-xbox");
    EditFixture f;
    ASSERT_TRUE(f.Open(empty.Get(), "empty.txd"));
    EXPECT_FALSE(AlreadyConverted(f.app, txd));
    EXPECT_EQ(txd.Run(f.app, TConversionUse::Batch).Outcome, TFileConversion::Unchanged);
    const TFileConversion single = txd.Run(f.app, TConversionUse::Single);
    EXPECT_EQ(single.Outcome, TFileConversion::Failed);
    EXPECT_EQ(single.Why, "no textures converted");
    EXPECT_EQ(f.app.Doc.History.Count(), 0u);
}

// A PS2 dictionary becomes a D3D8 one whose textures show the same pixels at every level: PAL8 stays PAL8,
// PAL4 becomes PAL8, 32-bit becomes 8888; the levels agree with their headers and the file reads back
// whole.
TEST(Conversions, PS2TexturesForThePCShowTheSamePixels)
{
    EditFixture f;
    ASSERT_TRUE(f.Open(Ps2Dictionary(), "ps2.txd"));
    std::vector<TTextureImage> before;
    f.app.Doc.Tree.ForEach([&](const TSecNode* n) {
        if (n->Rec.SecType == rwTextureNative) before.push_back(TextureImage(n));
    });
    ASSERT_EQ(before.size(), 3u);
    const TTxdConversion done = ConvertTxdToPc(f.app, false);
    ASSERT_EQ(done.Converted, 3u) << (done.Problems.empty() ? "" : done.Problems[0]);
    ASSERT_TRUE(f.app.SaveFile(false, true));
    EXPECT_FALSE(f.app.Doc.ParseError);
    std::vector<const TSecNode*> natives;
    f.app.Doc.Tree.ForEach([&](const TSecNode* n) {
        if (n->Rec.SecType == rwTextureNative) natives.push_back(n);
    });
    ASSERT_EQ(natives.size(), 3u);
    const char* formats[] = { "PAL8 8888", "PAL8 8888", "8888" };
    const char* names[] = { "wall", "sign", "glass" };
    for (size_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(names[k]);
        const TSecNode* s = TextureStruct(natives[k]);
        ASSERT_TRUE(s);
        EXPECT_EQ(U32LE(s->Rec.Data.Memory()), 8u);
        EXPECT_EQ(TextureNativeName(s), names[k]);
        EXPECT_TRUE(TextureLevelProblems(s->Rec.Data.Memory(), s->Rec.Data.Size()).empty());
        // The Struct and the Extension, which kept no Sky Mipmap.
        ASSERT_EQ(natives[k]->ChildCount(), 2u);
        EXPECT_EQ(natives[k]->Child(1)->ChildCount(), 0u);
        const TTextureImage after = TextureImage(natives[k]);
        ASSERT_TRUE(after.Ok()) << after.Error;
        EXPECT_EQ(after.Format, formats[k]);
        ASSERT_EQ(after.Levels.size(), before[k].Levels.size());
        for (size_t l = 0; l < after.Levels.size(); ++l) {
            EXPECT_EQ(after.Levels[l].Width, before[k].Levels[l].Width);
            EXPECT_EQ(after.Levels[l].Rgba, before[k].Levels[l].Rgba) << "level " << l;
        }
    }
    // The dictionary's device is D3D8 now.
    EXPECT_EQ(f.app.Doc.Tree.Item(1)->Rec.Data.Memory()[2], 1);
}
