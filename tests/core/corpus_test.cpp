// Every real file of the corpus: what the loader takes in is written back byte for byte, and a
// recalculated document survives a save and a load unchanged.
#include "ScriptedUi.h"

#include <cstring>
#include <filesystem>

using namespace strandel;
using namespace strandel::test;

namespace {
std::vector<std::string> CorpusFiles()
{
    std::vector<std::string> files;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(CorpusDir(), ec)) {
        std::string ext = e.path().extension().string();
        if (ext == ".dff" || ext == ".txd" || ext == ".anm") files.push_back(e.path().string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

Bytes ToBytes(const TMemoryStream& s) { return Bytes(s.Memory(), s.Memory() + s.Size()); }

// Icons and the tree text (captions carry type, size and offset).
std::string Snapshot(const TApp& app)
{
    std::string s = app.TreeText();
    app.Tree.ForEach([&](TSecNode* n) { s += char('0' + n->ImageIndex()); });
    return s;
}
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
        ASSERT_TRUE(app.OpenFile(false, file));
        EXPECT_FALSE(app.ParseError);
        // Every byte comes back in its place: sections, gaps inside containers and the padding after
        // the last section (game files are padded to 2 KB sectors).
        EXPECT_TRUE(ToBytes(app.WriteStream()) == ReadBytes(file));
    }
}

TEST(Corpus, RecalculatedDocumentSurvivesSaveAndLoad)
{
    TempDir tmp;
    for (const std::string& file : CorpusFiles()) {
        SCOPED_TRACE(file);
        ScriptedUi ui;
        TApp app(ui);
        app.LoadSectionTypes();
        ASSERT_TRUE(app.OpenFile(false, file));
        app.RecalcSizes();
        std::string before = Snapshot(app);
        ui.Files.push_back(tmp / "out.bin");
        ASSERT_TRUE(app.SaveFile(true, true));
        EXPECT_FALSE(app.Modified);
        EXPECT_EQ(Snapshot(app), before);
    }
}
