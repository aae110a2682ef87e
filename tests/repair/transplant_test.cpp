// Carrying sections from one model into another: what an exporter dropped comes back where it was, a
// section whose owner or vertex count differs is left behind with the reason.
#include "Diff.h"
#include "History.h"
#include "Repair.h"
#include "ScriptedUi.h"
#include "SectionIds.h"
#include "Transplant.h"

#include <gmock/gmock.h>

using namespace strandel;
using namespace strandel::test;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

namespace {

Bytes Saved(const TApp& app)
{
    TMemoryStream s = app.Doc.WriteStream();
    return Bytes(s.Memory(), s.Memory() + s.Size());
}

// A corpus model with the sections of the types stripped, as a re-export that lost them.
void Strip(TApp& app, std::vector<uint32_t> types)
{
    TRepairOptions options;
    options.StripTypes = std::move(types);
    ASSERT_TRUE(RunRepair(app, *FindRepair("strip"), options).Changed);
}

} // namespace

TEST(Transplant, CarriesWhatAReExportLostBackToItsPlace)
{
    const std::string file = CorpusDir() + "/gtasa_lamppost1.dff";
    Fixture original, stripped;
    ASSERT_TRUE(original.app.OpenFile(false, file));
    ASSERT_TRUE(stripped.app.OpenFile(false, file));
    Strip(stripped.app, { rw2dEffect, rwNightColors });
    ASSERT_FALSE(DiffDocuments(original.app, stripped.app).empty());

    const TTransplantReport report = TransplantSections(stripped.app, original.app.Doc.Tree, { rw2dEffect, rwNightColors });
    EXPECT_THAT(report.Unmatched, IsEmpty());
    ASSERT_EQ(report.Copied.size(), 2u);
    EXPECT_THAT(report.Copied[0], HasSubstr("Clump > Geometry List > Geometry > Extension (index"));
    EXPECT_TRUE(DiffDocuments(original.app, stripped.app).empty());
    EXPECT_EQ(Saved(stripped.app), Saved(original.app));

    // One step; carried again, nothing changes: the same sections are there.
    EXPECT_EQ(stripped.app.Doc.History.UndoName(), "Carry Sections");
    const TTransplantReport again = TransplantSections(stripped.app, original.app.Doc.Tree, { rw2dEffect, rwNightColors });
    EXPECT_THAT(again.Copied, ElementsAre(HasSubstr("the same there already"), HasSubstr("the same there already")));
    EXPECT_FALSE(again.Changed);
    EXPECT_EQ(Saved(stripped.app), Saved(original.app));
    Undo(stripped.app);
    Fixture check;
    ASSERT_TRUE(check.app.OpenFile(false, file));
    Strip(check.app, { rw2dEffect, rwNightColors });
    EXPECT_EQ(Saved(stripped.app), Saved(check.app));
}

TEST(Transplant, LeavesBehindWhatHasNoPlaceInTheDestination)
{
    // Night colours hold a colour per vertex: the hydrant's do not fit the lamppost's geometry.
    Fixture hydrant, lamppost;
    ASSERT_TRUE(hydrant.app.OpenFile(false, CorpusDir() + "/gtasa_fire_hydrant.dff"));
    ASSERT_TRUE(lamppost.app.OpenFile(false, CorpusDir() + "/gtasa_lamppost1.dff"));
    const Bytes before = Saved(lamppost.app);
    const TTransplantReport report = TransplantSections(lamppost.app, hydrant.app.Doc.Tree, { rwNightColors });
    EXPECT_THAT(report.Copied, IsEmpty());
    EXPECT_THAT(report.Unmatched, ElementsAre(HasSubstr("vertices; the destination's geometry has")));
    EXPECT_FALSE(report.Changed);
    EXPECT_EQ(Saved(lamppost.app), before);

    // The lamppost's 2d effects replace the hydrant's none; a model without a type gives nothing.
    const TTransplantReport effects = TransplantSections(hydrant.app, lamppost.app.Doc.Tree, { rw2dEffect });
    EXPECT_THAT(effects.Copied, ElementsAre(HasSubstr("2d Effect from")));
    EXPECT_TRUE(effects.Changed);
    const TTransplantReport none = TransplantSections(lamppost.app, hydrant.app.Doc.Tree, { rwCollisionModel });
    EXPECT_THAT(none.Copied, IsEmpty());
    EXPECT_THAT(none.Unmatched, IsEmpty());
}

TEST(Transplant, TheWindowAsksForTheFileAndTheTypes)
{
    const std::string file = CorpusDir() + "/gtasa_lamppost1.dff";
    Fixture f;
    ASSERT_TRUE(f.app.OpenFile(false, file));
    Strip(f.app, { rw2dEffect, rwNightColors });
    f.ui.Files.push_back(file);
    f.ui.Ticks.push_back(std::vector<std::string> { "2d Effect (0x253F2F8)" });
    ASSERT_TRUE(TransplantFromFile(f.app));
    ASSERT_EQ(f.ui.ItemsShown.size(), 1u);
    // What the source holds in Extensions is offered; 2d effects, night colours and collision ticked.
    EXPECT_THAT(f.ui.ItemsShown[0], testing::Contains("[x] 2d Effect (0x253F2F8)"));
    EXPECT_THAT(f.ui.ItemsShown[0], testing::Contains(HasSubstr("[ ] Bin Mesh PLG")));
    ASSERT_EQ(f.ui.Reports.size(), 1u);
    EXPECT_EQ(f.ui.Reports[0].Text, "1 section copied.");
    bool effects = false, night = false;
    f.app.Doc.Tree.ForEach([&](const TSecNode* n) {
        effects = effects || n->Rec.SecType == rw2dEffect;
        night = night || n->Rec.SecType == rwNightColors;
    });
    EXPECT_TRUE(effects);
    EXPECT_FALSE(night);
}
