// A conversion and a repair run over the entries of an archive, as the archive window starts them: the
// entries they apply to are listed (a name held twice once), each is converted or repaired and written
// back in place, the rest of the archive stays byte for byte, an entry that is no sound stream is left
// alone and reported.
#include "ArchiveStore.h"
#include "Convert.h"
#include "Models.h"
#include "Repair.h"
#include "ScriptedUi.h"
#include "SectionIds.h"

#include <gmock/gmock.h>

using namespace strandel;
using namespace strandel::test;
using testing::ElementsAre;
using testing::HasSubstr;

namespace {

// A clump holding a Right To Render section in its Extension (RW 3.6).
Bytes ModelWithRightToRender()
{
    ChunkBuilder b(0x1803FFFF);
    b.Begin(rwClump).Data(rwStruct, ByteWriter().U32(0).U32(0).U32(0).Take());
    b.Begin(rwExtension).Data(rwRightToRender, ByteWriter().U32(0x53F20098).U32(1).Take()).End();
    b.End();
    return b.Take();
}

uint32_t StampOf(const Bytes& file)
{
    return file.size() >= 12 ? U32LE(file.data() + 8) : 0;
}

Bytes EntryBytes(const std::string& img, const std::string& name, size_t nth = 0)
{
    const TImgArchive a = OpenImg(img);
    for (const TImgEntry& e : a.Entries)
        if (e.Name == name && nth-- == 0) return ReadEntryFile(a, e);
    return {};
}

} // namespace

TEST(ArchiveBatch, ConvertsAndRepairsEveryEntryItAppliesTo)
{
    Fixture f;
    TArchiveStore store;
    f.app.Store = &store;
    const std::string img = f.tmp / "gta3.img";
    const Bytes broken = { 0x10, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0x03, 0x18, 1, 2 }; // cut short
    {
        TImgArchive a = CreateImg(img, TImgVersion::V2);
        AddEntry(a, "car.dff", ModelWithRightToRender());
        AddEntry(a, "notes.txt", Bytes(100, 'x'));
        AddEntry(a, "bad.dff", broken);
        AddEntry(a, "other.dff", OneMaterialModel());
        AddEntry(a, "scratch.dff", ModelWithRightToRender());
    }
    // A second entry of a name the games read from the first (no tool of ours writes one): not touched.
    Bytes file = ReadBytes(img);
    const char twice[24] = "CAR.DFF";
    std::copy(twice, twice + 24, file.begin() + 8 + 4 * 32 + 8);
    WriteBytes(img, file);
    ASSERT_EQ(OpenImg(img).Entries.size(), 5u) << "the archive keeps both names";

    // The conversion: the entries of its extension by name; the cut-short one fails with its reason.
    f.ui.AnswerTo[TMsgId::ConvertDespiteErrors] = mbNo;
    f.ui.Answers.push_back(mbYes);
    const TBatchCounts converted = ConvertEntries(f.app, *FindConversion("dff-rw34"), img);
    ASSERT_EQ(f.ui.Asked.size(), 2u);
    EXPECT_EQ(f.ui.Asked[0].Id, TMsgId::BatchConvert);
    EXPECT_THAT(f.ui.Asked[0].Lines, ElementsAre("car.dff", "bad.dff", "other.dff"));
    EXPECT_EQ(converted.Converted, 2);
    EXPECT_EQ(converted.Failed, 1);
    EXPECT_EQ(StampOf(EntryBytes(img, "car.dff")), 0x1003FFFFu);
    EXPECT_EQ(StampOf(EntryBytes(img, "other.dff")), 0x1003FFFFu);
    EXPECT_EQ(EntryBytes(img, "bad.dff"), broken);
    EXPECT_EQ(EntryBytes(img, "notes.txt"), Bytes(100, 'x'));
    EXPECT_EQ(EntryBytes(img, "CAR.DFF", 0), ModelWithRightToRender());
    ASSERT_EQ(f.ui.Reports.size(), 1u);
    EXPECT_EQ(f.ui.Reports[0].Text, "The DFF to RW 3.4 conversion is done: 2 converted, 0 unchanged, 1 failed.");
    EXPECT_THAT(f.ui.Reports[0].Lines, ElementsAre(HasSubstr(img + ":bad.dff:\r\n")));
    EXPECT_EQ(f.app.Doc.Tree.Count(), 0u);
    EXPECT_EQ(f.app.RecentFiles.Count(), 0u);

    // The strip repair: its types among the named ones, then every stream entry; a change is written
    // back, an entry without the type stays as it was.
    f.ui.Ticks.push_back(std::vector<std::string> { "Right To Render (0x1F)" });
    f.ui.Answers.push_back(mbYes);
    const Bytes otherBefore = EntryBytes(img, "other.dff");
    const TBatchCounts repaired = RepairEntries(f.app, *FindRepair("strip"), img);
    EXPECT_EQ(f.ui.Asked.back().Id, TMsgId::BatchRepair);
    EXPECT_THAT(f.ui.Asked.back().Lines, ElementsAre("car.dff", "bad.dff", "other.dff"));
    EXPECT_EQ(repaired.Converted, 1);
    EXPECT_EQ(repaired.Unchanged, 1);
    EXPECT_EQ(repaired.Failed, 1);
    EXPECT_EQ(EntryBytes(img, "car.dff").size(), ModelWithRightToRender().size() - 20);
    EXPECT_EQ(EntryBytes(img, "other.dff"), otherBefore);
    EXPECT_EQ(EntryBytes(img, "bad.dff"), broken);
    EXPECT_EQ(f.ui.Reports.back().Text, "The repair is done: 1 repaired, 1 unchanged, 1 failed.");

    // An archive that cannot be read is said, and nothing runs.
    WriteBytes(f.tmp / "bad.img", Bytes { 'V', 'E', 'R', 'F', 0, 0, 0, 0 });
    EXPECT_EQ(ConvertEntries(f.app, *FindConversion("dff-rw34"), f.tmp / "bad.img").Converted, 0);
    EXPECT_THAT(f.ui.Messages.back(), HasSubstr("VERF"));
}
