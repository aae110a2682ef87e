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

// A corpus model with the sections of the types stripped, as a re-export that lost them.
void Strip(TApp& app, std::vector<uint32_t> types)
{
    TRepairOptions options;
    options.StripTypes = std::move(types);
    ASSERT_TRUE(RunRepair(app, *FindRepair("strip"), options).Changed);
}

// A clump of one frame, atomic and geometry per name (frame k named names[k], atomic k drawing geometry
// k from frame k); each geometry empty but for its Struct, its Extension holding a 2d effect section whose
// body is the geometry's name when effects is set.
Bytes NamedModel(const std::vector<std::string>& names, bool effects)
{
    const uint32_t n = uint32_t(names.size());
    ChunkBuilder b;
    b.Begin(rwClump).Data(rwStruct, ByteWriter().U32(n).U32(0).U32(0).Take());
    b.Begin(rwFrameList);
    ByteWriter frames;
    frames.U32(n);
    for (uint32_t k = 0; k < n; ++k) {
        for (float f : { 1.f, 0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f }) frames.F32(f);
        frames.U32(UINT32_MAX).U32(0);
    }
    b.Data(rwStruct, frames.Take());
    for (const std::string& name : names) b.Begin(rwExtension).Data(rwFrameName, Bytes(name.begin(), name.end())).End();
    b.End();
    b.Begin(rwGeometryList).Data(rwStruct, ByteWriter().U32(n).Take());
    for (const std::string& name : names) {
        b.Begin(rwGeometry).Data(rwStruct, ByteWriter().U32(0).U32(0).U32(0).U32(0).Take());
        b.Begin(rwMaterialList).Data(rwStruct, ByteWriter().U32(0).Take()).End();
        b.Begin(rwExtension);
        if (effects) b.Data(rw2dEffect, RwString(name));
        b.End().End();
    }
    b.End();
    for (uint32_t k = 0; k < n; ++k)
        b.Begin(rwAtomic).Data(rwStruct, ByteWriter().U32(k).U32(k).U32(5).U32(0).Take()).Begin(rwExtension).End().End();
    b.Begin(rwExtension).End().End();
    return b.Take();
}

// The 2d effect bodies of the geometries, in order ("-" for a geometry without one).
std::vector<std::string> Effects(const TApp& app)
{
    std::vector<std::string> out;
    app.Doc.Tree.ForEach([&](const TSecNode* n) {
        if (n->Rec.SecType != rwGeometry) return;
        std::string e = "-";
        for (const TSecNode* ext : *n)
            for (const TSecNode* c : *ext)
                if (c->Rec.SecType == rw2dEffect) e = reinterpret_cast<const char*>(c->Rec.Data.Memory());
        out.push_back(e);
    });
    return out;
}

} // namespace

TEST(Transplant, OwnersAreMatchedByFrameNameWhereTheCountsDiffer)
{
    // The source has three geometries, the re-export two, in another order and without "door".
    Fixture source, re;
    ASSERT_TRUE(source.Open(NamedModel({ "body", "door", "wheel" }, true)));
    ASSERT_TRUE(re.Open(NamedModel({ "wheel", "body" }, false)));
    const TTransplantReport report = TransplantSections(re.app, source.app.Doc.Tree, { rw2dEffect });
    EXPECT_EQ(Effects(re.app), (std::vector<std::string> { "wheel", "body" }));
    EXPECT_EQ(report.Copied.size(), 2u);
    EXPECT_THAT(report.Unmatched, ElementsAre(HasSubstr("the destination has no one the geometry of frame \"door\"")));
    // Where the counts agree, position decides.
    Fixture same;
    ASSERT_TRUE(same.Open(NamedModel({ "x", "y", "z" }, false)));
    TransplantSections(same.app, source.app.Doc.Tree, { rw2dEffect });
    EXPECT_EQ(Effects(same.app), (std::vector<std::string> { "body", "door", "wheel" }));
}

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
