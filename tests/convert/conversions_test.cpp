// The conversion registry: each conversion converts a file it is for in one undoable step, knows the file
// is done afterwards (or changes nothing on a second run), and the command line offers exactly the table.
#include "Convert.h"
#include "EditFixture.h"
#include "Samples.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace strandel;
using namespace strandel::test;

TEST(Conversions, EachConvertsItsFileInOneStepAndIsDoneAfter)
{
    struct Case {
        const char* name;
        Bytes file;
    };
    const Case cases[] = {
        { "dff-rw34", MakeOldUserDataModel() },
        { "txd-xbox", MakeDxtTxd() },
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
