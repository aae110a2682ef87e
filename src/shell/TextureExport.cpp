/*
 * Writes the first level of the selected texture to a PNG file that the user names. The picture is
 * decoded before the dialog opens, so a texture that cannot be decoded never leads to a question
 * for a file name.
 */
#include "TextureExport.h"

#include "Decode.h"
#include "FileUtil.h"
#include "Png.h"

namespace strandel {

void ExportTexture1Click(TApp& app, const TPngEncoder& encode)
{
    TSecNode* node = app.Doc.Tree.Selected();
    if (!IsTextureSection(node)) return;
    const TTextureImage image = TextureImage(node);
    if (!image.Ok()) {
        app.Ui.ShowMessage("This texture cannot be exported: " + image.Error);
        return;
    }
    // The texture's own name proposes the file name.
    std::string name = TextureNativeName(TextureStruct(node));
    bool usable = !name.empty();
    // A slash would lead into another folder, so "a/b" is replaced by "texture" as a whole.
    for (char c : name) usable = usable && c != '/' && uint8_t(c) >= 32;
    if (!usable) name = "texture";
    TFileDialog& dlg = app.exportdlg;
    dlg.Filter = "PNG Images (*.png)|*.png|All Files (*.*)|*.*";
    dlg.DefaultExt = "png";
    dlg.OverwritePrompt = true;
    dlg.FileName = ExtractFilePath(dlg.FileName) + name + ".png";
    const bool chosen = app.Ui.SaveDialog(dlg);
    // Cleared before the test for cancel, as the dialog object is shared and outlives this call.
    dlg.DefaultExt.clear();
    if (!chosen) return;
    const TImageLevel& l = image.Levels[0];
    WriteFileSafely(dlg.FileName, encode ? encode(l) : EncodePng(l.Width, l.Height, l.Rgba));
}

} // namespace strandel
