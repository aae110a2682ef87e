// Loads the input as a stream file, shows every section the way the window does (long lists skipped,
// then listed in full), collects its texture list, decodes its textures and draws their contact sheet,
// and writes the document back.
// Nothing may crash or read outside its buffers, and when the load went through, the written stream must
// be the input byte for byte: loading keeps every byte (sections, the bytes after a container's last
// child, the bytes after the last section), and showing a section never changes it.
//
// FUZZ_NO_ROUNDTRIP=1 in the environment leaves the byte comparison out (crashes and sanitizer reports
// only).

#include "App.h"
#include "Check.h"
#include "Decode.h"
#include "Errors.h"
#include "FuzzCommon.h"
#include "Model.h"
#include "ReadStream.h"
#include "TextureImage.h"
#include "TextureList.h"
#include "TextureSheet.h"

#include <cstring>
#include <string>
#include <vector>

using namespace strandel;

namespace {

bool CheckRoundTrip = true;

// Listing every vertex, face and bone of a big body in full costs far more than anything else here;
// bigger inputs are shown with the long lists skipped only.
constexpr size_t FullListLimit = 1024 * 1024;

// Bodies up to this size get their whole hex table made; of bigger ones only the first and the last row,
// as a view scrolled to either end draws them (the table of every big body costs most of the time).
constexpr uint32_t WholeHexLimit = 4096;

volatile size_t Sink; // keeps the texts the display builds from being optimised away

size_t DrawHex(const TApp& app)
{
    const TDisplay& d = app.Display;
    if (!d.HexNode || d.HexNode->Rec.Data.Size() <= WholeHexLimit) return HexViewText(app).size();
    const TMemoryStream& body = d.HexNode->Rec.Data;
    const uint32_t lines = HexLineCount(body.Size());
    std::string rows;
    FormatHexLine(rows, body.Memory(), body.Size(), 0, d.HexBase);
    FormatHexLine(rows, body.Memory(), body.Size(), lines - 1, d.HexBase);
    return rows.size();
}

void ShowAll(TApp& app, bool skipCoords, bool hex)
{
    app.Options.SkipCoords = skipCoords;
    size_t chars = 0;
    for (TSecNode* n = app.Doc.Tree.GetFirstNode(); n; n = app.Doc.Tree.GetNext(n)) {
        ShowSection(app, n);
        // What the views would draw: the hex table (or its message) and the value list as exported.
        if (hex) chars += DrawHex(app);
        chars += ValueListText(app.Display.vlData).size();
        chars += app.Display.memoData.size() + app.Display.lblSecInfo.size() + app.Display.MemoSecPath.size();
    }
    Sink = chars;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    CheckRoundTrip = !fuzz::EnvFlag("FUZZ_NO_ROUNDTRIP");
    fuzz::SharedCatalogue();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::TSilentUi ui;
    TApp app(ui);
    fuzz::PrepareApp(app);
    InstallInspector(app);

    // Bodies, gaps and the tail view the bytes read, as they view a file the document maps.
    TMemReadStream stream(TFileBytes::Own(std::vector<uint8_t>(data, data + size)));
    bool loaded = true;
    try {
        app.LoadDocument(stream);
    } catch (const EStrandelError&) {
        loaded = false; // the sections read before the error stay and are shown all the same
    }

    ShowAll(app, true, true);
    if (size <= FullListLimit) ShowAll(app, false, false); // the hex view does not depend on SkipCoords
    Sink = app.TreeText().size();
    // The model of every model section: whatever the arrays say, the triangles name vertices there are.
    for (const TSecNode* n = app.Doc.Tree.GetFirstNode(); n; n = app.Doc.Tree.GetNext(n)) {
        if (ModelSectionOf(n) != n) continue;
        const std::optional<TModel> model = BuildModel(app.Doc, n);
        if (!model) fuzz::Fail("a model section gives no model");
        for (const TModelPart& p : model->Parts)
            for (uint32_t i : p.Indices)
                if (i >= p.Positions.size() / 3) fuzz::Fail("a model's triangle names a vertex it lacks");
        if (model->Collision)
            for (uint32_t i : model->Collision->Faces)
                if (i >= model->Collision->Vertices.size() / 3) fuzz::Fail("a collision face names a vertex it lacks");
        Sink = Sink + model->Triangles();
    }
    // The texture list reads names out of natives, material textures and effects sections.
    TTextureList textures;
    CollectTextures(textures, app);
    Sink = PlainTextureListText(textures).size() + TxdListText(textures).size();
    // And the pictures of its texture natives: every level, and the thumbnails of the contact sheet.
    std::vector<TSheetCell> cells;
    for (TSecNode* n = app.Doc.Tree.GetFirstNode(); n; n = app.Doc.Tree.GetNext(n))
        if (n->Rec.SecType == 0x15) {
            Sink = TextureImage(n).Levels.size();
            cells.push_back(SheetCell(n));
        }
    if (!cells.empty() && cells.size() <= 16) Sink = TextureSheet(cells).Rgba.size();
    // Every rule of the check, for every game and host: none may trust a count of the input.
    for (unsigned targets : { unsigned(ctEverywhere), unsigned(ctSa | ctSamp), unsigned(ctGta3 | ctVc | ctMta) })
        for (const TFinding& f : CheckDocument(app, targets)) Sink = FindingLine(f).size();

    TMemoryStream out;
    try {
        out = app.Doc.WriteStream();
    } catch (const EStrandelError&) {
        if (loaded) fuzz::Fail("a document loaded whole from " + std::to_string(size) + " bytes cannot be written");
        return 0;
    }
    if (!loaded || !CheckRoundTrip) return 0;
    if (out.Size() != size || (size && std::memcmp(out.Memory(), data, size) != 0)) {
        size_t at = fuzz::FirstDifference(out.Memory(), out.Size(), data, size);
        fuzz::Fail("the written stream differs from the input: " + std::to_string(out.Size()) + " bytes written for "
            + std::to_string(size) + " read, first difference at byte " + std::to_string(at));
    }
    return 0;
}
