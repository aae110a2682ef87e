// Find section and Find next section on a real model: the selection carries the search, the status text
// tells the outcome.
#include "Find.h"
#include "ScriptedUi.h"

#include <gmock/gmock.h>

using namespace strandel;
using namespace strandel::test;

TEST(Find, FindThenFindNextWalksEverySectionOfTheType)
{
    Fixture f;
    ASSERT_TRUE(f.app.OpenFile(false, CorpusDir() + "/gtasa_infernus_rwparser.dff"));
    TSecTree& t = f.app.Doc.Tree;
    std::vector<TSecNode*> geometries;
    t.ForEach([&](TSecNode* n) {
        if (n->Rec.SecType == 0x0F) geometries.push_back(n);
    });
    ASSERT_GT(geometries.size(), 2u);

    // Find section for the type of the first node selects that node.
    f.ui.Types.push_back(0x10);
    FindSection1Click(f.app);
    EXPECT_EQ(t.Selected(), t.GetFirstNode());
    EXPECT_EQ(f.ui.Statuses.back(), "Section 0x10 (Clump) found!");

    f.ui.Types.push_back(0x0F);
    FindSection1Click(f.app);
    for (size_t i = 0; i < geometries.size(); ++i) {
        EXPECT_EQ(t.Selected(), geometries[i]);
        EXPECT_EQ(f.ui.Statuses.back(), "Section 0x0F (Geometry) found!");
        FindNextSection1Click(f.app); // never asks: the scripted Ui would fail the test
    }
    // Past the last one: not found, the selection stays.
    EXPECT_EQ(t.Selected(), geometries.back());
    EXPECT_EQ(f.ui.Statuses.back(), "Section 0x0F (Geometry) not found.");
    // Decimal numbers change only how the type is written.
    f.app.Options.DecSecType = true;
    FindNextSection1Click(f.app);
    EXPECT_EQ(f.ui.Statuses.back(), "Section 15 (Geometry) not found.");
}

TEST(Find, CancelNoSelectionUnknownTypeAndEmptyTree)
{
    Fixture f;
    // An empty tree: nothing happens at all.
    FindSection1Click(f.app);
    EXPECT_TRUE(f.ui.Statuses.empty());

    ASSERT_TRUE(f.app.OpenFile(false, CorpusDir() + "/gtasa_lamppost1.dff"));
    f.ui.Statuses.clear();
    f.ui.Status = "something shown before";
    // Cancelled: the status text is cleared and nothing is selected.
    f.ui.Types.push_back(std::nullopt);
    FindSection1Click(f.app);
    EXPECT_TRUE(f.ui.Statuses.empty());
    EXPECT_EQ(f.ui.Status, "");
    EXPECT_EQ(f.app.Doc.Tree.Selected(), nullptr);
    // Find next without a selection looks for type 1 from the top.
    FindNextSection1Click(f.app);
    ASSERT_NE(f.app.Doc.Tree.Selected(), nullptr);
    EXPECT_EQ(f.app.Doc.Tree.Selected()->Rec.SecType, 1u);
    EXPECT_EQ(f.app.Doc.Tree.IndexOf(f.app.Doc.Tree.Selected()), 1u);
    // A type nobody has: not found, under the catalogue's name for unknown types.
    f.ui.Types.push_back(0x7777);
    FindSection1Click(f.app);
    EXPECT_EQ(f.ui.Statuses.back(), "Section 0x7777 (" + f.app.SecTypeName(0x7777) + ") not found.");
}
