// Export of a section body, import of a file into a section and appending another stream file: on the
// small model file, on real files and on broken input.
#include "EditFixture.h"

#include "Errors.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <random>
#include <regex>

using namespace strandel;
using namespace strandel::test;

namespace {

// The hash stands in for the bytes to keep a line short. std::hash may differ between library
// implementations, so these values are fit for comparison within one run and not for storing as
// expected text.
std::string DataHash(const TSecRecord& r)
{
    return std::to_string(
        std::hash<std::string>()(std::string(reinterpret_cast<const char*>(r.Data.Memory()), r.Data.Size())));
}

// The subtree below node (not the node itself), one line per node: depth, type, size, version, what
// it holds and its kept bytes. Offsets are left out: they depend on where the subtree stands.
std::string Below(const TApp& app, const TSecNode* node, int depth = 0)
{
    std::ostringstream s;
    // Parents come before their children, and depth starts at 0 below the given node, not at the
    // top of the document. That lets a subtree near the top compare equal to its copy several
    // levels further down.
    for (uint32_t i = 0; i < node->ChildCount(); ++i) {
        const TSecNode* c = node->Child(i);
        const TSecRecord& r = c->Rec;
        s << depth << " " << std::hex << r.SecType << " size " << std::dec << r.Size << " v " << std::hex << r.Version
          << std::dec << (r.IsContainer ? " C" : "")
          << (r.HasData ? " D" + std::to_string(r.Data.Size()) + ":" + DataHash(r) : "") << " gap"
          << app.Doc.Tree.GapSize(c) << "\n"
          << Below(app, c, depth + 1);
    }
    return s.str();
}

// Goes through the tree in index order and gives the first match, or null if the type does not
// occur, so callers check the result before using it.
TSecNode* FirstOfType(const TApp& app, uint32_t type)
{
    for (size_t i = 0; i < app.Doc.Tree.Count(); ++i)
        if (app.Doc.Tree.Item(i)->Rec.SecType == type) return app.Doc.Tree.Item(i);
    return nullptr;
}

Bytes Corpus(const std::string& name)
{
    return ReadBytes(CorpusDir() + "/" + name);
}

// Picture without what only the display derives: the icons and the container flags (a load marks a
// section whose body it did not read as sections, recalculation goes by the children alone).
std::string Sizes(const TApp& app)
{
    return Picture(app, dumpVersion | dumpData | dumpGaps | dumpDocument);
}

// The document as written, opened again, shows the same tree; and every size is what recalculation
// gives.
void ExpectConsistent(EditFixture& f)
{
    // Taken first, because RecalcSizes below changes the document in place. A size that was wrong
    // beforehand then shows as a difference instead of being quietly repaired.
    const std::string sizes = Sizes(f.app);
    EditFixture g;
    // A document at the nesting limit, or one made from broken input, may bring up these questions
    // on loading. They are answered here because the check is about the resulting tree.
    g.ui.AnswerTo[TMsgId::NestingLimit] = mbOK;
    g.ui.AnswerTo[TMsgId::LoadErrors] = mbOK;
    // A failed ASSERT leaves this helper only and the calling test runs on, so a caller that loops
    // has to look for failures itself.
    ASSERT_TRUE(g.Open(ToBytes(f.app.Doc.WriteStream())));
    EXPECT_EQ(Sizes(g.app), sizes) << "the written stream reloads differently";
    f.app.RecalcSizes();
    EXPECT_EQ(Sizes(f.app), sizes) << "sizes disagree with the tree";
    // Once both documents are recalculated, their container flags follow from the children alone,
    // so the full pictures can be compared, icons included.
    g.app.RecalcSizes();
    EXPECT_EQ(Picture(g.app), Picture(f.app));
}

} // namespace

// ---------------------------------------------------------------- export

TEST(Export, WritesTheBodyOfDataSectionsAndContainers)
{
    EditFixture f;
    ASSERT_TRUE(f.Open(ModelFile()));
    struct Case {
        const char* name;
        size_t node;
        Bytes expected;
    };
    const Bytes model = ModelFile();
    // The last row's arithmetic: the clump's header is the first 12 bytes, and the string after
    // the clump takes a 12-byte header and 4 bytes of data. What lies between is the clump's body.
    const Case cases[] = {
        { "a data section: exactly its data", ClumpStruct, Fill(12, 1) },
        { "a frame name", FrameName, { 'b', 'o', 'd', 'y' } },
        { "a container: its children with their headers", FrameList,
            ChunkBuilder().Data(0x01, Fill(8, 2)).Begin(0x03).Data(0x0253F2FE, { 'b', 'o', 'd', 'y' }).End().Take() },
        { "the top container: the file less its header and the string after it", Clump,
            Bytes(model.begin() + 12, model.end() - 12 - 4) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = f.tmp / "out.bin";
        // All rows write to the same path, so the old file is removed first; otherwise an export
        // that wrote nothing could be compared with an earlier row's output.
        std::filesystem::remove(path);
        EXPECT_TRUE(ExportSection(f.app, f.Node(c.node), path));
        EXPECT_EQ(ReadBytes(path), c.expected);
    }
    EXPECT_THAT(f.ui.Messages, testing::IsEmpty());
    EXPECT_FALSE(f.app.Doc.Modified);
    EXPECT_EQ(f.app.Doc.History.Count(), 0u);
}

TEST(Export, ChildrenThatAreAllEmptyGiveOnlyTheirHeaders)
{
    EditFixture f;
    ASSERT_TRUE(f.Open(ChunkBuilder().Begin(0x10).Empty(0x01).Empty(0x03).End().Take()));
    ASSERT_TRUE(f.Node(0)->Rec.IsContainer);
    ASSERT_TRUE(ExportSection(f.app, f.Node(0), f.tmp / "out.bin"));
    ByteWriter w;
    // Each child is a bare header of type, size 0 and version, which makes 2 * 12 = 24 bytes. A
    // container of empty children therefore still has a body to export, unlike a section without
    // children or data.
    w.U32(0x01).U32(0).U32(V).U32(0x03).U32(0).U32(V);
    EXPECT_EQ(ReadBytes(f.tmp / "out.bin"), w.Get());
}

TEST(Export, AnEmptyBodyWritesNoFile)
{
    EditFixture f;
    ASSERT_TRUE(f.Open(ModelFile()));
    const std::string path = f.tmp / "out.bin";
    EXPECT_FALSE(ExportSection(f.app, f.Node(GeometryExt), path));
    EXPECT_THAT(f.ui.Messages, testing::ElementsAre("Error, nothing exported!"));
    EXPECT_FALSE(std::filesystem::exists(path));
    // The busy count has to return to 0 on the early way out too, not just after a written file.
    EXPECT_EQ(f.ui.Busy, 0);
}

// ---------------------------------------------------------------- export, then import

TEST(ExportImport, TheImportedChildrenAreTheExportedOnes)
{
    struct Case {
        const char* name;
        Bytes file;
        uint32_t type; // the first section of this type is exported
    };
    const Case cases[] = {
        { "model clump", ModelFile(), 0x10 },
        { "model frame list", ModelFile(), 0x0E },
        { "model geometry", ModelFile(), 0x0F },
        { "corpus clump", Corpus("gtasa_wuzimu.dff"), 0x10 },
        { "corpus geometry list", Corpus("gtasa_wuzimu.dff"), 0x1A },
        { "corpus texture dictionary", Corpus("gtasa_infernus_rwparser.txd"), 0x16 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Checked before opening, so that an absent corpus file is reported as such and not as a
        // failed load.
        ASSERT_FALSE(c.file.empty()) << "corpus file missing";
        EditFixture source;
        ASSERT_TRUE(source.Open(c.file));
        TSecNode* exported = FirstOfType(source.app, c.type);
        ASSERT_NE(exported, nullptr);
        // The body is written into the source's temporary folder and read from there by the import
        // below, so source has to live until the end of the round.
        ASSERT_TRUE(ExportSection(source.app, exported, source.tmp / "body.bin"));

        // Into the empty extension of the geometry of a document of the same version.
        EditFixture target;
        ASSERT_TRUE(target.Open(ModelFile()));
        TSecNode* into = target.Node(GeometryExt);
        const std::string before = Picture(target.app);
        ImportSection(target.app, into, source.tmp / "body.bin");
        // The sections keep their types, sizes, versions, data and gaps. Offsets are not part of
        // the text, as the subtree now starts at another place in another document.
        EXPECT_EQ(Below(target.app, into), Below(source.app, exported));
        EXPECT_TRUE(into->Rec.IsContainer);
        EXPECT_FALSE(into->Rec.HasData);
        EXPECT_EQ(into->Rec.Size, exported->Rec.Size);
        EXPECT_EQ(ToBytes(target.app.Doc.WriteBody(into)), ReadBytes(source.tmp / "body.bin"));
        EXPECT_TRUE(target.app.Doc.Modified);
        EXPECT_EQ(target.app.Doc.History.UndoName(), "Import Section Data");
        // Runs while the import is still in place. The recalculation inside it must not disturb
        // the undo step that the next line takes back.
        ExpectConsistent(target);
        Undo(target.app);
        EXPECT_EQ(Picture(target.app), before);
    }
}

// ---------------------------------------------------------------- import

TEST(Import, WhatTheFileHoldsDecidesWhatTheSectionBecomes)
{
    // container and data are never both true in a row, and both false means an empty section. The
    // file decides: under 12 bytes it cannot hold a header and is raw data, sections of the
    // document's version become children, and sections of another version stay raw data.
    struct Case {
        const char* name;
        size_t into;
        Bytes file;
        bool container, data;
        uint32_t size;
        const char* childTypes; // types of the children, in order
    };
    // The first section takes 12 + 4 = 16 bytes and the second 12 + 12 = 24, since its only child
    // is a bare header. Together they give the 40 expected below.
    const Bytes sections = ChunkBuilder().Data(0x01, Fill(4, 7)).Begin(0x03).Empty(0x11F).End().Take();
    const Bytes otherVersion = ChunkBuilder(0x310).Data(0x02, RwString("old")).Take();
    const Case cases[] = {
        { "fewer than 12 bytes: raw data", Clump, Fill(5, 9), false, true, 5, "" },
        { "fewer than 12 bytes into an empty section", GeometryExt, Fill(11, 9), false, true, 11, "" },
        { "an empty file: an empty section", FrameList, {}, false, false, 0, "" },
        { "an empty file into a data section", ClumpStruct, {}, false, false, 0, "" },
        { "sections into a data section: a container", ClumpStruct, sections, true, false, 40, "1 3" },
        { "sections into a container: its new children", Clump, sections, true, false, 40, "1 3" },
        { "sections of another version into a container: data", FrameList, otherVersion, false, true, 16, "" },
        { "sections of another version into a data section", TopString, otherVersion, false, true, 16, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditFixture f;
        ASSERT_TRUE(f.Open(ModelFile()));
        WriteBytes(f.tmp / "in.bin", c.file);
        const std::string before = Picture(f.app);
        TSecNode* n = f.Node(c.into);
        ImportSection(f.app, n, f.tmp / "in.bin");
        EXPECT_EQ(n->Rec.IsContainer, c.container);
        EXPECT_EQ(n->Rec.HasData, c.data);
        EXPECT_EQ(n->Rec.Size, c.size);
        std::string types;
        for (uint32_t i = 0; i < n->ChildCount(); ++i) {
            std::ostringstream t;
            t << std::hex << n->Child(i)->Rec.SecType;
            types += (i ? " " : "") + t.str();
        }
        EXPECT_EQ(types, c.childTypes);
        if (c.data) {
            EXPECT_EQ(ToBytes(n->Rec.Data), c.file);
        }
        // Whatever the section became, writing its body gives back the imported file byte for
        // byte.
        EXPECT_EQ(ToBytes(f.app.Doc.WriteBody(n)), c.file);
        EXPECT_EQ(n->ImageIndex(), c.container ? imgContainer : c.data ? imgData : imgEmpty);
        EXPECT_TRUE(f.app.Doc.Modified);
        EXPECT_EQ(f.ui.Busy, 0);
        ExpectConsistent(f);
        Undo(f.app);
        EXPECT_EQ(Picture(f.app), before);
        EXPECT_FALSE(f.app.Doc.Modified);
    }
}

TEST(Import, AFileThatCannotBeOpenedChangesNothing)
{
    EditFixture f;
    ASSERT_TRUE(f.Open(ModelFile()));
    // Open leaves the document's bytes in this file, so they serve as the reference for the
    // written stream at the end.
    const Bytes onDisk = ReadBytes(f.tmp / "file.dff");
    const std::string before = Picture(f.app);
    for (size_t into : { size_t(Clump), size_t(ClumpStruct), size_t(GeometryExt) }) {
        EXPECT_THROW(ImportSection(f.app, f.Node(into), f.tmp / "missing.bin"), EFOpenError);
        // A folder is a case of its own: on some platforms opening one for reading succeeds and
        // only the read fails, yet the same exception is expected here.
        EXPECT_THROW(ImportSection(f.app, f.Node(into), f.tmp.Path().string()), EFOpenError) << "a folder";
    }
    EXPECT_THROW(AppendFile(f.app, f.tmp / "missing.bin"), EFOpenError);
    EXPECT_EQ(Picture(f.app), before);
    EXPECT_EQ(ToBytes(f.app.Doc.WriteStream()), onDisk);
    EXPECT_FALSE(f.app.Doc.Modified);
    EXPECT_EQ(f.app.Doc.History.Count(), 0u);
    // The busy count must be back at 0 although the exceptions left the functions early.
    EXPECT_EQ(f.ui.Busy, 0);
}

// The loader reads 48 levels; sections imported below a deep section count their levels from the top of
// the document, so the saved file opens with the same tree.
TEST(Import, TheNestingLimitCountsFromTheTopOfTheDocument)
{
    ChunkBuilder doc;
    // One node per level: containers at levels 0 to MaxSecDepth - 2, then the empty section at
    // MaxSecDepth - 1. In such a chain a node's index equals its level, which the Node calls below
    // rely on.
    for (int i = 0; i < MaxSecDepth - 1; ++i) doc.Begin(0x03);
    doc.Empty(0x01);
    for (int i = 0; i < MaxSecDepth - 1; ++i) doc.End();
    const Bytes threeLevels = ChunkBuilder().Begin(0x03).Begin(0x03).Data(0x01, Fill(4)).End().End().Take();

    // At the deepest level there is no room for children: the bytes are data.
    {
        EditFixture f;
        ASSERT_TRUE(f.Open(doc.Get()));
        TSecNode* deepest = f.Node(MaxSecDepth - 1);
        ASSERT_EQ(deepest->Level(), MaxSecDepth - 1);
        WriteBytes(f.tmp / "in.bin", threeLevels);
        ImportSection(f.app, deepest, f.tmp / "in.bin");
        EXPECT_TRUE(deepest->Rec.HasData);
        EXPECT_FALSE(deepest->HasChildren());
        EXPECT_EQ(ToBytes(deepest->Rec.Data), threeLevels);
        // The bytes were not read as sections at all, so no nesting question comes up.
        EXPECT_THAT(f.ui.Asked, testing::IsEmpty());
    }
    // Three levels below it: the third reaches the limit and stays in its parent's kept bytes.
    {
        EditFixture f;
        ASSERT_TRUE(f.Open(doc.Get()));
        f.ui.AnswerTo[TMsgId::NestingLimit] = mbOK;
        // With a limit of 48 this node is at level 45. The imported containers land at 46 and 47,
        // and the data section would be at 48, one too deep. The two old nodes below are replaced,
        // so the count is 48 again.
        TSecNode* into = f.Node(MaxSecDepth - 3);
        WriteBytes(f.tmp / "in.bin", threeLevels);
        ImportSection(f.app, into, f.tmp / "in.bin");
        ASSERT_EQ(f.ui.Asked.size(), 1u);
        EXPECT_EQ(f.ui.Asked[0].Id, TMsgId::NestingLimit);
        EXPECT_EQ(f.app.Doc.Tree.Count(), size_t(MaxSecDepth));
        TSecNode* last = f.Node(MaxSecDepth - 1);
        EXPECT_EQ(last->Level(), MaxSecDepth - 1);
        // A 12-byte header and 4 bytes of data, kept as raw bytes behind the deepest container.
        // Because of them the body written back still equals the imported file.
        EXPECT_EQ(f.app.Doc.Tree.GapSize(last), 16u); // the third level's data section
        EXPECT_EQ(ToBytes(f.app.Doc.WriteBody(into)), threeLevels);
        ExpectConsistent(f);
    }
}

// ---------------------------------------------------------------- append

TEST(Append, SectionsOfAnotherVersionTakeTheDocumentsVersion)
{
    EditFixture f;
    ASSERT_TRUE(f.Open(ModelFile()));
    const std::string versionLabel = f.app.Display.lblFileVersion;
    const std::string before = Picture(f.app);
    ChunkBuilder b(0x310);
    // Six sections here and the string after them make the 7 added nodes. They are nested so that
    // the new version has to reach every level and not just the top one.
    b.Begin(0x16).Data(0x01, Fill(4, 5)).Begin(0x15).Data(0x01, Fill(8, 6)).Begin(0x03).Empty(0x11F).End().End().End();
    b.Data(0x02, RwString("second"));
    WriteBytes(f.tmp / "old.txd", b.Get());
    AppendFile(f.app, f.tmp / "old.txd");

    ASSERT_EQ(f.app.Doc.Tree.TopCount(), 4u);
    EXPECT_EQ(f.app.Doc.Tree.Top(2)->Rec.SecType, 0x16u);
    EXPECT_EQ(f.app.Doc.Tree.Top(3)->Rec.SecType, 0x02u);
    EXPECT_EQ(f.app.Doc.Tree.Count(), size_t(ModelNodes) + 7);
    f.app.Doc.Tree.ForEach([&](const TSecNode* n) {
        EXPECT_EQ(n->Rec.Version, V) << std::hex << n->Rec.SecType;
        EXPECT_NE(n->ImageIndex(), imgBadVersion) << std::hex << n->Rec.SecType;
    });
    EXPECT_EQ(f.app.Doc.FileVersion, V);
    EXPECT_EQ(f.app.Display.lblFileVersion, versionLabel);
    // The appended bytes are the file's, restamped.
    Bytes restamped = b.Get();
    // These are the positions of the version fields, 8 bytes into each header. The headers start
    // at 0, 12, 28, 40, 60, 72 and 84: the second is followed by 4 bytes of data and the fourth by
    // 8, which accounts for the wider steps.
    for (size_t at : { 8, 20, 36, 48, 68, 80, 92 }) PutU32LE(restamped.data() + at, V);
    const Bytes written = ToBytes(f.app.Doc.WriteStream());
    // Keeps the iterator arithmetic on the next line in range; a shorter stream would put the
    // start before its beginning.
    ASSERT_GE(written.size(), restamped.size());
    EXPECT_EQ(Bytes(written.end() - std::ptrdiff_t(restamped.size()), written.end()), restamped);
    EXPECT_EQ(f.app.Doc.History.UndoName(), "Append File");
    ExpectConsistent(f);
    Undo(f.app);
    EXPECT_EQ(Picture(f.app), before);
}

TEST(Append, StopsAtTheFirstTopLevelSectionOfAnotherVersion)
{
    EditFixture f;
    ASSERT_TRUE(f.Open(ModelFile()));
    ChunkBuilder b(0x310);
    b.Data(0x02, RwString("one")).Begin(0x03).Empty(0x11F).End();
    b.DataV(0x02, V, RwString("doc")); // the document's own version, but not the appended file's
    b.Data(0x02, RwString("two"));
    WriteBytes(f.tmp / "mixed.dff", b.Get());
    AppendFile(f.app, f.tmp / "mixed.dff");
    // The two sections of the document plus the first two of the file. The version of the file's
    // first section is the measure, so the third one ends the reading even though it matches the
    // document, and the string "two" behind it is dropped as well.
    ASSERT_EQ(f.app.Doc.Tree.TopCount(), 4u);
    EXPECT_EQ(f.app.Doc.Tree.Top(2)->Rec.SecType, 0x02u);
    EXPECT_EQ(f.app.Doc.Tree.Top(3)->Rec.SecType, 0x03u);
    EXPECT_EQ(f.app.Doc.Tree.Top(3)->ChildCount(), 1u);
    EXPECT_EQ(f.app.Doc.FileVersion, V);
    EXPECT_TRUE(f.app.Doc.Tree.Tail().empty()) << "what follows is not kept";
    ExpectConsistent(f);
}

TEST(Append, AFileWithoutSectionsAppendsNothing)
{
    // 11 bytes are one short of a section header, the longest input that cannot hold a section.
    for (const Bytes& file : { Bytes {}, Fill(11) }) {
        EditFixture f;
        ASSERT_TRUE(f.Open(ModelFile()));
        WriteBytes(f.tmp / "in.bin", file);
        AppendFile(f.app, f.tmp / "in.bin");
        EXPECT_EQ(f.app.Doc.Tree.TopCount(), 2u);
        EXPECT_EQ(f.app.Doc.FileVersion, V);
        ExpectConsistent(f);
    }
}

// ---------------------------------------------------------------- broken input

namespace {

// Each input carries a name for the trace. Most were chosen for one particular kind of damage; the
// rest come from a random generator with a fixed seed.
std::vector<std::pair<std::string, Bytes>> BadInputs()
{
    std::vector<std::pair<std::string, Bytes>> in;
    const Bytes model = ModelFile();
    in.push_back({ "empty", {} });
    // The cuts fall inside the first header, right after it, inside the header of the clump's
    // struct (bytes 12 to 23), inside that struct's data (24 to 35), halfway through the file and
    // just before its last byte.
    for (size_t n : { size_t(1), size_t(12), size_t(20), size_t(30), model.size() / 2, model.size() - 1 })
        in.push_back({ "cut at " + std::to_string(n), Bytes(model.begin(), model.begin() + std::ptrdiff_t(n)) });
    in.push_back({ "size past the end", ChunkBuilder().Header(0x10, 1000, V).Raw(Fill(4)).Take() });
    in.push_back({ "child past its parent and the end",
        ChunkBuilder().Header(0x10, 24, V).Header(0x01, 500, V).Raw(Fill(12)).Take() });
    // The child needs 12 + 8 = 20 bytes and its parent has 14, but the file goes on for another 6.
    // The child leaves its parent without leaving the file, which a check against the file's end
    // alone would not notice.
    in.push_back(
        { "child past its parent", ChunkBuilder().Header(0x10, 14, V).Data(0x01, Fill(8)).Raw(Fill(6)).Take() });
    // In 32 bits this size plus a 12-byte header wraps around to 11 and would look like a small
    // section. 0xFFFFFFF0, used further down, does not wrap with the header added, so it is large
    // in a different way.
    in.push_back({ "size 0xFFFFFFFF", ChunkBuilder().Header(0x10, 0xFFFFFFFF, V).Data(0x01, Fill(4)).Take() });
    in.push_back({ "child size 0xFFFFFFFF",
        ChunkBuilder().Header(0x10, 40, V).Header(0x01, 0xFFFFFFFF, V).Data(0x02, Fill(4)).Take() });
    in.push_back(
        { "second section size 0xFFFFFFFF", ChunkBuilder().Data(0x02, Fill(4)).Header(0x10, 0xFFFFFFFF, V).Take() });
    in.push_back({ "size 0xFFFFFFF0", ChunkBuilder().Header(0x10, 0xFFFFFFF0, V).Data(0x01, Fill(4)).Take() });
    // Both leftovers are shorter than a header: 5 bytes inside the container become its gap and 7
    // after it the document's tail.
    in.push_back(
        { "gap and tail", ChunkBuilder().Begin(0x10).Data(0x01, Fill(4)).Raw(Fill(5)).End().Raw(Fill(7)).Take() });
    ChunkBuilder deep;
    // More levels than the loader reads, so this input brings up the nesting question.
    for (int i = 0; i < 60; ++i) deep.Begin(0x03);
    deep.Data(0x01, Fill(4));
    for (int i = 0; i < 60; ++i) deep.End();
    in.push_back({ "60 levels", deep.Take() });

    // The standard fixes the output of mt19937 for a given seed, so each run sees the same inputs
    // and a failure can be repeated by name. The order of the calls matters: one more draw changes
    // all inputs after it.
    std::mt19937 rng(20240517);
    auto byte = [&] { return uint8_t(rng() & 0xFF); };
    for (int i = 0; i < 20; ++i) {
        Bytes r(rng() % 100);
        for (uint8_t& x : r) x = byte();
        in.push_back({ "random " + std::to_string(i), r });
    }
    // Damaged models: sizes, types and versions gone wrong after the first header. (A first header of
    // another version would make the file's own sections data whose bodies start like headers of the
    // document's version; appended and restamped, they read back as containers, as any such section
    // would.)
    for (int i = 0; i < 40; ++i) {
        Bytes m = model;
        // The index runs from 12 to the last byte, which leaves the first header as it was.
        for (int k = 0; k < 3; ++k) m[12 + rng() % (m.size() - 12)] = byte();
        // Every fourth model is also shortened, to anything from 0 bytes to one less than its full
        // length, so here even the first header may be cut.
        if (i % 4 == 0) m.resize(rng() % m.size());
        in.push_back({ "damaged model " + std::to_string(i), m });
    }
    return in;
}

} // namespace

TEST(BadInput, ImportAndAppendKeepTheDocumentWhole)
{
    const size_t targets[] = { Clump, ClumpStruct, GeometryExt, TopString };
    for (const auto& [name, bytes] : BadInputs()) {
        SCOPED_TRACE(name);
        // -1 stands for the append and the others index targets. The loop variable is signed for
        // that reason, and the size is cast to match it.
        for (int target = -1; target < int(std::size(targets)); ++target) {
            SCOPED_TRACE(target < 0 ? std::string("append") : "import into node " + std::to_string(targets[target]));
            EditFixture f;
            f.ui.AnswerTo[TMsgId::NestingLimit] = mbOK;
            ASSERT_TRUE(f.Open(ModelFile()));
            WriteBytes(f.tmp / "in.bin", bytes);
            const std::string before = Picture(f.app);
            // Taking the input and refusing it with an EStrandelError are both accepted. Any other
            // exception passes through and fails the test.
            try {
                if (target < 0)
                    AppendFile(f.app, f.tmp / "in.bin");
                else
                    ImportSection(f.app, f.Node(targets[target]), f.tmp / "in.bin");
            } catch (const EStrandelError& e) {
                // Refused: nothing changed.
                EXPECT_EQ(Picture(f.app), before) << e.what();
                EXPECT_FALSE(f.app.Doc.Modified);
                EXPECT_EQ(f.app.Doc.History.Count(), 0u);
            }
            EXPECT_EQ(f.ui.Busy, 0);
            // Applies after a refusal as well: the untouched document has to reload and
            // recalculate just like a changed one.
            ExpectConsistent(f);
            // Stops at the first bad combination. Later ones would bury it in output, and a fatal
            // failure inside ExpectConsistent does not end this test by itself.
            if (testing::Test::HasFailure()) return;
        }
    }
}

// ---------------------------------------------------------------- the menu commands

TEST(TransferDialogs, UseTheirDialogsAndCancelChangesNothing)
{
    EditFixture f;
    ASSERT_TRUE(f.Open(ModelFile()));
    const std::string before = Picture(f.app);
    const std::string path = f.tmp / "frames.bin";

    // Cancelled: no file, no change.
    f.Select(FrameList);
    // One cancelled answer for each of the three commands, used in the order of the calls.
    f.ui.Files = { std::nullopt, std::nullopt, std::nullopt };
    ExportSectionData1Click(f.app);
    ImportSectionData1Click(f.app);
    AppendFile1Click(f.app);
    // Append has no dialog of its own: the second importdlg entry is the one it showed.
    EXPECT_THAT(f.ui.DialogsShown, testing::ElementsAre("exportdlg", "importdlg", "importdlg"));
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(Picture(f.app), before);
    EXPECT_FALSE(f.app.Doc.Modified);
    EXPECT_EQ(f.app.Doc.History.Count(), 0u);

    // An empty section offers nothing to export: no dialog.
    f.ui.DialogsShown.clear();
    f.Select(GeometryExt);
    ExportSectionData1Click(f.app);
    EXPECT_THAT(f.ui.DialogsShown, testing::IsEmpty());

    // Export the frame list, import it into the geometry's extension, append the file itself.
    f.Select(FrameList);
    f.ui.Files = { path };
    ExportSectionData1Click(f.app);
    EXPECT_EQ(ReadBytes(path), ToBytes(f.app.Doc.WriteBody(f.Node(FrameList))));
    EXPECT_TRUE(f.app.exportdlg.OverwritePrompt);
    f.Select(GeometryExt);
    f.ui.Files = { path };
    ImportSectionData1Click(f.app);
    EXPECT_TRUE(f.app.importdlg.MustExist);
    EXPECT_EQ(Below(f.app, f.Node(GeometryExt)), Below(f.app, f.Node(FrameList)));
    f.ui.Files = { f.tmp / "file.dff" };
    AppendFile1Click(f.app);
    // The appended file holds the document as it was opened, whose two top-level sections join the
    // two already there.
    EXPECT_EQ(f.app.Doc.Tree.TopCount(), 4u);
    EXPECT_THAT(f.ui.DialogsShown, testing::ElementsAre("exportdlg", "importdlg", "importdlg"));
    // Only the import and the append leave a step; the export changes nothing. The two Undo calls
    // below therefore lead back to the first picture.
    EXPECT_EQ(f.app.Doc.History.Count(), 2u);
    ExpectConsistent(f);
    Undo(f.app);
    Undo(f.app);
    EXPECT_EQ(Picture(f.app), before);
}
