// The textures of documents: the list a model and its dictionary make (textures) and the picture of one
// texture native (texture).
#include "CliSupport.h"
#include "Display.h"
#include "Errors.h"
#include "FileUtil.h"
#include "OutputFiles.h"
#include "Png.h"
#include "TextureImage.h"
#include "TextureList.h"
#include "TextureSheet.h"

#include <algorithm>
#include <memory>

namespace strandel {

namespace {

// The merged texture list of one or more files: a model and its dictionary answer which textures the
// model needs that the dictionary lacks (the "Req" lines). Everything that can fail (the outputs' checks,
// loading, decoding, compressing) happens before the first output is written.
int Textures(TCliRun& run, const TCliArgs& a)
{
    const std::vector<std::string>& files = a.Positional;
    const std::string txdList = a.Value("--txdlist"), sheet = a.Value("--sheet");
    for (const std::string& out : { txdList, sheet })
        if (!out.empty()) CheckOutput(out, files);
    if (!txdList.empty() && !sheet.empty() && SameFile(txdList, sheet))
        throw EFCreateError(
            "'" + txdList + "' and '" + sheet + "' are the same file: the texture list and the sheet need one each");
    for (const std::string& out : { txdList, sheet })
        if (!out.empty()) CheckWritable(out);

    // The sheet draws the textures of every file at once, so each file keeps its own document then.
    TApp& app = run.App;
    std::vector<std::unique_ptr<TApp>> documents;
    TTextureList list;
    std::vector<const TSecNode*> natives;
    for (size_t i = 0; i < files.size(); ++i) {
        TApp& doc = i == 0 || sheet.empty() ? app : *documents.emplace_back(std::make_unique<TApp>(app.Ui));
        Load(doc, files[i]);
        AddTextures(list, doc.Doc.Tree, doc.Doc.FileVersion);
        if (!sheet.empty()) {
            const std::vector<const TSecNode*> more = TextureNatives(doc.Doc.Tree);
            natives.insert(natives.end(), more.begin(), more.end());
        }
    }
    list.Sort();
    list.TextureDir = ExtractFilePath(DiskPathName(files[0]));

    // The texture list file keeps the CR LF line ends of its format.
    std::vector<std::pair<std::string, std::string>> outputs;
    if (!txdList.empty()) {
        if (const std::string problem = TxdListProblem(list); !problem.empty())
            throw EFCreateError("'" + txdList + "' is not written: " + problem);
        outputs.emplace_back(txdList, TxdListText(list));
    }
    if (!sheet.empty()) {
        if (natives.empty()) throw EConvertError("no texture natives: the sheet " + sheet + " is not written");
        outputs.emplace_back(sheet, TextureSheetPng(natives, [&run](const TSheetCell& cell) {
            if (cell.Thumb.Rgba.empty()) run.Ui.Say(cell.Name + ": " + cell.Info);
        }));
    }
    WriteFilesAllOrNone(outputs);

    // Names are bytes of the file: control bytes are shown as \xNN, as show does, so that none of them
    // acts on the terminal.
    std::string out;
    for (const TTextureEntry& e : list.Textures) {
        // The tag padded to five columns, so the names line up.
        const char* tag = TextureTagText(e.Origin);
        const std::string_view t = tag ? tag : "";
        out += t;
        out.append(5 - std::min<size_t>(t.size(), 4), ' ');
        out += EscapeControlBytes(PlainTextureLine(e));
        out += '\n';
    }
    run.Out.Write(out);
    FlushOrThrow(run.Out);
    if (list.Textures.empty()) run.Ui.Say("No textures found.");
    return 0;
}

// The picture of one texture native as a PNG file.
int Texture(TCliRun& run, const TCliArgs& a)
{
    const std::string &file = a.Positional[0], &indexText = a.Positional[1];
    const std::string out = a.Value("-o");
    // The level is counted as sections are: digits only.
    const size_t level = a.Has("--level") ? ParseIndex(a.Value("--level")) : 0;
    CheckOutput(out, { file });
    const size_t index = ParseIndex(indexText);
    Load(run.App, file);
    const TSecNode* node = NodeAt(run.App, index, indexText);
    const TTextureImage image = TextureImage(node);
    if (!image.Ok()) throw EConvertError("section " + indexText + ": " + image.Error);
    if (level >= image.Levels.size())
        throw ERangeError("the texture has " + std::to_string(image.Levels.size()) + " mip levels (0 to "
            + std::to_string(image.Levels.size() - 1) + ")");
    const TImageLevel& l = image.Levels[level];
    WriteFileSafely(out, EncodePng(l.Width, l.Height, l.Rgba));
    return 0;
}

} // namespace

std::vector<TCliCommand> TextureCommands()
{
    return {
        { "textures",
            { PosMany("FILE", "the models and dictionaries"),
                Opt("--txdlist", "OUT", "also write the list as a texture list file"),
                Opt("--sheet", "OUT.png", "also write a contact sheet of every texture native") },
            "lists the textures the files need and hold",
            "Prints the textures the files need (Req: named by a material) and hold (Incl: a texture native), "
            "merged by name (R/I: both), one per line with its tag.\n"
            "--txdlist writes them as a texture list file (paths in the folder of the first FILE); --sheet "
            "writes a contact sheet of every texture native: its picture, name, size and format (PNG, at most "
            "4,096 textures). Both files are written or neither, and they must be two different files, neither "
            "of them one of the FILEs.",
            Textures },
        { "texture",
            { Pos("FILE", "the dictionary"), Pos("INDEX", "pre-order index of the texture native or its Struct"),
                Opt("-o", "OUT.png", "the PNG file written", true),
                Opt("--level", "N", "the mip level (0, the default, is the full size)") },
            "writes the picture of one texture as a PNG file",
            "Writes the picture of the texture native at INDEX (or of its Struct) as a PNG file; --level picks a "
            "smaller mip level (0 is the full size).",
            Texture },
    };
}

} // namespace strandel
