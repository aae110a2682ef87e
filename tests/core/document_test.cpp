// The document on its own: loaded, written, recalculated and read back with no application, window,
// options or catalogue; and the loader reading into a loose subtree for any place in a document.
#include "ChunkBuilder.h"
#include "Document.h"
#include "Samples.h"

#include <gmock/gmock.h>

#include <cstring>

using namespace strandel;

namespace {
constexpr uint32_t V = 0x1803FFFF;

bool SameBytes(const TMemoryStream& m, const Bytes& b)
{
    return m.Size() == b.size() && (b.empty() || std::memcmp(m.Memory(), b.data(), b.size()) == 0);
}

// A clump holding a frame list, a cut-off struct whose child runs past it, and 3 bytes of tail.
Bytes Flawed()
{
    ChunkBuilder c(V);
    c.Begin(0x10).Begin(0x0E).Data(0x01, Bytes(8, 1)).End().End();
    Bytes b = c.Take();
    b.insert(b.end(), { 9, 9, 9 });
    return b;
}
} // namespace

TEST(Document, LoadsWritesAndRecalculatesWithoutAnApplication)
{
    for (const auto& [name, bytes] : { std::pair { "skinned ped", MakeSkinnedPed() }, { "with tail", Flawed() } }) {
        SCOPED_TRACE(name);
        TDocument doc;
        TMemReadStream in(bytes.data(), bytes.size());
        const TLoadResult r = doc.Load(in);
        EXPECT_TRUE(r.Stopped.empty());
        EXPECT_EQ(r.Loose, nullptr); // put in the tree
        EXPECT_GT(doc.Tree.Count(), 0u);
        EXPECT_TRUE(doc.SizesFromFile);
        EXPECT_FALSE(doc.ParseError);
        EXPECT_TRUE(SameBytes(doc.WriteStream(), bytes)); // every byte kept, the tail too
        const uint64_t size = doc.Recalculate();
        EXPECT_EQ(size, bytes.size());
        EXPECT_FALSE(doc.SizesFromFile);
        EXPECT_TRUE(SameBytes(doc.WriteStream(), bytes));
    }
}

TEST(Document, ReadBackKeepsTheHistoryOnlyWhenTheStreamComesBackAsItWas)
{
    const Bytes bytes = MakeSkinnedPed();
    TDocument doc;
    TMemReadStream in(bytes.data(), bytes.size());
    doc.Load(in);
    // Read back what was written: same shape, same records.
    TMemoryStream written = doc.WriteStream();
    doc.Modified = true;
    TMemReadStream same(written.Memory(), written.Size());
    doc.Load(same, {}, true);
    EXPECT_FALSE(doc.Modified);
    EXPECT_TRUE(doc.History.AtSaved());

    // Another stream: the document's shape changes, so no history of it could fit.
    ChunkBuilder c(V);
    c.Data(0x16, Bytes(4, 0));
    const Bytes other = c.Take();
    TMemReadStream in2(other.data(), other.size());
    doc.Load(in2, {}, true);
    EXPECT_EQ(doc.Tree.Count(), 1u);
    EXPECT_EQ(doc.History.Count(), 0u);
}

// A view that counts what the document tells it.
struct TCountingView : TDocumentView {
    int steps = 0, modified = 0;
    uint64_t total = 0;
    void StepDone() override { ++steps; }
    void ModifiedChanged() override { ++modified; }
    void SizesChanged(uint64_t t) override { total = t; }
};

TEST(Document, CommandsUndoAndOutliveAReadBackWithoutAnApplication)
{
    const Bytes bytes = MakeSkinnedPed();
    TDocument doc;
    TCountingView view;
    doc.View = &view;
    TMemReadStream in(bytes.data(), bytes.size());
    doc.Load(in);
    {
        TCommand cmd(doc, "Delete Section");
        cmd.Remove(doc.Tree.Top(0), 0, 1); // the clump's struct
        cmd.Commit(false); // a removal is recalculated all the same
    }
    EXPECT_TRUE(doc.Modified);
    EXPECT_EQ(view.steps, 1);
    EXPECT_EQ(view.modified, 1);
    const TMemoryStream edited = doc.WriteStream();
    EXPECT_EQ(view.total, edited.Size());
    EXPECT_LT(edited.Size(), bytes.size());

    // Saved and read back: the history still fits and the saved state is the one read.
    TMemReadStream back(edited.Memory(), edited.Size());
    doc.Load(back, {}, true);
    ASSERT_EQ(doc.History.Count(), 1u);
    EXPECT_FALSE(doc.Modified);
    Undo(doc);
    EXPECT_TRUE(SameBytes(doc.WriteStream(), bytes));
    EXPECT_TRUE(doc.Modified);
    Redo(doc);
    EXPECT_FALSE(doc.Modified);
    EXPECT_TRUE(SameBytes(doc.WriteStream(), Bytes(edited.Memory(), edited.Memory() + edited.Size())));
}

TEST(Loader, ReadsIntoALooseSubtreeForAnyPlace)
{
    // Two sections of an older stamp, the second with a child that runs 4 bytes past its parent.
    ChunkBuilder c(0x0C02FFFF);
    c.Data(0x02, Bytes(3, 7));
    c.Begin(0x10).Data(0x01, Bytes(4, 1)).End();
    Bytes b = c.Take();
    b[b.size() - 4 - 12 + 4] = 8; // the child claims 8 bytes, its parent holds 4 of them
    b.resize(b.size() + 4);
    TSecTree tree;

    struct Case {
        const char* name;
        uint32_t version, override_;
        int depth;
        size_t read;
        uint32_t stamp;
    } cases[] = {
        { "first header sets the version", 0, 0, 0, 3, 0x0C02FFFF },
        { "stamped with the document's version", 0, V, 2, 3, V },
        { "another version stops at once", V, 0, 0, 0, 0 },
        { "below the nesting limit only the first level", 0, 0, MaxSecDepth - 1, 2, 0x0C02FFFF },
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TMemReadStream in(b.data(), b.size());
        TLoadOptions o;
        o.Version = k.version;
        o.VersionOverride = k.override_;
        o.Depth = k.depth;
        int lastPercent = -1;
        o.Progress = [&](int p) { lastPercent = p; };
        TLoadResult r = LoadSections(tree, in, o);
        ASSERT_NE(r.Loose, nullptr);
        EXPECT_EQ(r.Loose->Parent(), nullptr);
        EXPECT_EQ(tree.TopCount(), 0u); // nothing went into the tree itself
        size_t n = 0;
        TSecTree::WalkSubtree(
            r.Loose, [&](const TSecNode* x) { n += x != r.Loose; }, [](const TSecNode*) {});
        EXPECT_EQ(n, k.read);
        if (k.read) {
            EXPECT_EQ(r.Loose->Child(0)->Rec.Version, k.stamp);
        }
        if (k.read == 3) {
            EXPECT_EQ(lastPercent, 100);
        }
        if (k.depth == MaxSecDepth - 1) {
            EXPECT_TRUE(r.ParseError);
            EXPECT_TRUE(r.NestingLimitFirst);
        } else if (k.read == 3) {
            ASSERT_EQ(r.Errors.size(), 1u);
            EXPECT_THAT(r.Errors[0], testing::HasSubstr("4 bytes past the end of its parent"));
            EXPECT_THAT(r.Errors[0], testing::HasSubstr("0x00000010 > 0x00000001")); // no catalogue: types in hex
        }
        tree.FreeLoose(r.Loose);
    }
}
