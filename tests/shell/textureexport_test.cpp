// Export texture as PNG from the selected texture native: the dialog proposes the texture's name, the file
// is a PNG of the full-size level, and a texture that cannot be decoded is reported instead.
#include "ChunkBuilder.h"
#include "FileUtil.h"
#include "PngReader.h"
#include "ScriptedUi.h"
#include "TextureExport.h"

#include <gmock/gmock.h>

using namespace strandel;
using namespace strandel::test;

TEST(TextureExport, WritesThePngOfTheSelectedTexture)
{
    Fixture f;
    ASSERT_TRUE(f.app.OpenFile(false, CorpusDir() + "/gta3mod_sewers.txd"));
    TSecTree& t = f.app.Doc.Tree;
    f.app.SelectSection(t.Item(1)); // the dictionary's Struct: not a texture, nothing asked
    ExportTexture1Click(f.app);
    EXPECT_TRUE(f.ui.DialogsShown.empty());

    f.app.SelectSection(t.Item(2));
    f.ui.Files = { std::nullopt, f.tmp / "wall.png" };
    ExportTexture1Click(f.app); // cancelled
    EXPECT_EQ(ExtractFileName(f.app.exportdlg.FileName), "sewall.png");
    ExportTexture1Click(f.app);
    const TPngPicture png = ReadPng(ReadPngFile(f.tmp / "wall.png"));
    const TTextureImage image = TextureImage(t.Item(2));
    ASSERT_TRUE(image.Ok());
    EXPECT_EQ(png.Width, 128u);
    EXPECT_EQ(png.Height, 128u);
    EXPECT_TRUE(png.Rgba == image.Levels[0].Rgba);

    // An encoder given by the caller (the window's) writes the file instead.
    f.ui.Files = { f.tmp / "other.png" };
    ExportTexture1Click(f.app, [](const TImageLevel& l) { return "encoded " + std::to_string(l.Width); });
    const Bytes other = ReadBytes(f.tmp / "other.png");
    EXPECT_EQ(std::string(other.begin(), other.end()), "encoded 128");

    // A PS2 native: the reason, no dialog.
    ChunkBuilder b;
    b.Begin(0x16).Data(0x01, { 1, 0, 6, 0 }).Begin(0x15).Data(0x01, { 'P', 'S', '2', 0, 2, 0x11, 0, 0 }).End().End();
    ASSERT_TRUE(f.Open(b.Take(), "ps2.txd"));
    f.app.SelectSection(f.app.Doc.Tree.Item(2));
    const size_t dialogs = f.ui.DialogsShown.size();
    ExportTexture1Click(f.app);
    EXPECT_EQ(f.ui.DialogsShown.size(), dialogs);
    ASSERT_EQ(f.ui.Messages.size(), 1u);
    EXPECT_THAT(f.ui.Messages[0], testing::HasSubstr("PS2"));
}
