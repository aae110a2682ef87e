// Every real file of the corpus: what the loader takes in is written back byte for byte, and a
// recalculated document survives a save and a load unchanged.
#include "ScriptedUi.h"
#include "Snapshot.h"
#include "TreeDump.h"

#include <cstring>
#include <filesystem>

using namespace strandel;
using namespace strandel::test;

namespace {
Bytes ToBytes(const TMemoryStream& s) { return Bytes(s.Memory(), s.Memory() + s.Size()); }

// The tree text (captions carry type, size and offset) with the icons.
std::string Snapshot(const TApp& app) { return TreeDump(app, dumpIcons); }
} // namespace

TEST(Corpus, IsThere)
{
    EXPECT_GE(CorpusFiles().size(), 40u) << "corpus folder: " << CorpusDir();
}

TEST(Corpus, SaveWithoutRecalculationWritesExactlyWhatWasRead)
{
    for (const std::string& file : CorpusFiles()) {
        SCOPED_TRACE(file);
        ScriptedUi ui;
        TApp app(ui);
        app.LoadSectionTypes();
        ASSERT_TRUE(app.OpenFile(false, file));
        // One real model ends 12 bytes before its clump says it does: it is reported and saving it asks
        // first; every other file loads without a word.
        if (file.ends_with("/mtarw_infernus.dff")) {
            EXPECT_EQ(app.Doc.LoadProblem,
                "mtarw_infernus.dff ends inside section Clump (header at byte 0): the section claims 258,111 bytes, "
                "the file holds 258,099 of them.");
            EXPECT_TRUE(app.Doc.ParseError);
        } else {
            EXPECT_EQ(app.Doc.LoadProblem, "");
            EXPECT_FALSE(app.Doc.ParseError);
        }
        // Every byte comes back in its place: sections, gaps inside containers and the padding after
        // the last section (game files are padded to 2 KB sectors).
        EXPECT_TRUE(ToBytes(app.Doc.WriteStream()) == ReadBytes(file));
        // The same bytes copied a slice at a time, whatever the slice: parts of headers, bodies and gaps.
        for (size_t budget : { size_t(1), size_t(100), size_t(5000), size_t(1) << 20 }) {
            TStreamSnapshot copy(app.Doc);
            int steps = 0;
            while (!copy.Step(budget)) ++steps;
            EXPECT_TRUE(ToBytes(copy.Take()) == ReadBytes(file)) << budget;
            if (budget == 1) {
                EXPECT_GT(steps, 2);
            }
        }
    }
}

TEST(Corpus, RecalculatedDocumentSurvivesSaveAndLoad)
{
    TempDir tmp;
    for (const std::string& file : CorpusFiles()) {
        SCOPED_TRACE(file);
        ScriptedUi ui;
        ui.AnswerTo[TMsgId::SaveDespiteErrors] = mbYes; // the one model cut short (above)
        TApp app(ui);
        app.LoadSectionTypes();
        ASSERT_TRUE(app.OpenFile(false, file));
        app.RecalcSizes();
        std::string before = Snapshot(app);
        ui.Files.push_back(tmp / "out.bin");
        ASSERT_TRUE(app.SaveFile(true, true));
        EXPECT_FALSE(app.Doc.Modified);
        EXPECT_EQ(Snapshot(app), before);
    }
}
