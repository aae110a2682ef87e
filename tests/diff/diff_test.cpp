// Two documents compared: the alignment of their trees (one section put in or taken out is that one
// section) and what is reported for a changed section (its rows, else its bytes).
#include "Diff.h"
#include "Decode.h"
#include "Edit.h"
#include "History.h"
#include "Models.h"
#include "ScriptedUi.h"
#include "Values.h"

#include <gmock/gmock.h>

using namespace strandel;
using namespace strandel::test;

namespace {

// One line per difference: kind, index in A, index in B, then the rows or byte runs.
std::vector<std::string> Lines(const std::vector<TSectionDiff>& diffs)
{
    std::vector<std::string> out;
    for (const TSectionDiff& d : diffs) {
        std::string s = std::string(DiffKindName(d.Kind)) + " " + (d.IndexA == SIZE_MAX ? "-" : std::to_string(d.IndexA))
            + " " + (d.IndexB == SIZE_MAX ? "-" : std::to_string(d.IndexB));
        for (const TRowDiff& r : d.Rows) s += " | " + r.Name + ": " + r.Old + " -> " + r.New;
        for (const TByteRun& b : d.Bytes) s += " | bytes " + std::to_string(b.Begin) + "-" + std::to_string(b.End);
        out.push_back(s);
    }
    return out;
}

struct Pair {
    Fixture a, b;
    explicit Pair(const std::string& file)
    {
        EXPECT_TRUE(a.app.OpenFile(false, file));
        EXPECT_TRUE(b.app.OpenFile(false, file));
    }
    explicit Pair(const Bytes& bytes)
    {
        EXPECT_TRUE(a.Open(bytes));
        EXPECT_TRUE(b.Open(bytes));
    }
    std::vector<std::string> Diff() { return Lines(DiffDocuments(a.app, b.app)); }
};

} // namespace

TEST(Diff, EveryCorpusFileEqualsItself)
{
    for (const std::string& file : CorpusFiles()) {
        SCOPED_TRACE(file);
        Pair p(file);
        EXPECT_THAT(p.Diff(), testing::IsEmpty());
    }
}

TEST(Diff, AChangedValueIsItsRow)
{
    Pair p(CorpusDir() + "/gtasa_lamppost1.dff");
    TSecNode* effect = p.b.app.Doc.Tree.Item(34);
    const TValueList rows = DecodeRows(p.b.app, effect).Rows;
    std::string error;
    ASSERT_TRUE(SetValue(p.b.app, effect, rows, *FindField(rows, "Color RGBA", error), "1; 2; 3; 4", error)) << error;
    EXPECT_THAT(p.Diff(), testing::ElementsAre("changed 34 34 | Color RGBA: 249; 145; 34; 200 -> 1; 2; 3; 4"));
}

TEST(Diff, OneSectionPutInAndOneTakenOutAreThoseSections)
{
    // The lamppost's frame list has two frame name extensions; its geometry's extension four plugins.
    Pair p(CorpusDir() + "/gtasa_lamppost1.dff");
    TSecTree& t = p.b.app.Doc.Tree;
    // Taken out: the Breakable section (index 32); put in: a copy of the first frame's name extension at
    // the end of the frame list.
    TSecNode* breakable = t.Item(32);
    ASSERT_EQ(breakable->Rec.SecType, 0x253F2FDu);
    DeleteSection(p.b.app, breakable);
    CloneSection(p.b.app, t.Item(4), t.Item(2));
    const std::vector<std::string> lines = p.Diff();
    // The copy, with its Frame, is one section added after the frame list's second extension (at 8 in B);
    // the sections between and after are not called changed.
    EXPECT_THAT(lines, testing::ElementsAre("added - 8", "removed 32 -"));
}

TEST(Diff, BytesWhereNoRowShowsTheChange)
{
    // A section no decoder reads, and a geometry whose vertices are skipped in its rows.
    ChunkBuilder c;
    c.Begin(0x10).Data(0x01, ByteWriter().U32(0).Take()).Data(0x7777, Bytes(40, 1)).End();
    Pair p(c.Take());
    TSecRecord& rec = p.b.app.Doc.Tree.Item(2)->Rec;
    rec.Data.Writable()[3] = 9;
    rec.Data.Writable()[4] = 9;
    rec.Data.Writable()[20] = 9;
    EXPECT_THAT(p.Diff(), testing::ElementsAre("changed 2 2 | bytes 3-5 | bytes 20-21"));

    Pair g(CorpusDir() + "/gtasa_lamppost1.dff");
    TSecRecord& geometry = g.b.app.Doc.Tree.Item(11)->Rec;
    geometry.Data.Writable()[2000] ^= 1;
    EXPECT_THAT(g.Diff(), testing::ElementsAre("changed 11 11 | bytes 2000-2001"));
}

TEST(Diff, TwoDifferentModelsAlignByType)
{
    // Two exports of one car: sections of one type pair in order, the rest are added or removed.
    Fixture a, b;
    ASSERT_TRUE(a.app.OpenFile(false, CorpusDir() + "/gtasa_infernus_rwparser.dff"));
    ASSERT_TRUE(b.app.OpenFile(false, CorpusDir() + "/mtarw_infernus.dff"));
    const std::vector<TSectionDiff> diffs = DiffDocuments(a.app, b.app);
    ASSERT_FALSE(diffs.empty());
    EXPECT_EQ(diffs[0].Kind, TSectionDiff::Changed);
    EXPECT_EQ(diffs[0].IndexA, 1u); // the clump's Struct: its counts
    for (const TSectionDiff& d : diffs) {
        if (d.Kind == TSectionDiff::Changed) {
            EXPECT_EQ(d.A->Rec.SecType, d.B->Rec.SecType);
        }
    }
}
