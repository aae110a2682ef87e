// Moving section contents between the document and other files: export of a body, import into a
// section, and appending another stream file's sections at the end of the document.
#include "Edit.h"

#include "ByteIO.h"
#include "Errors.h"
#include "FileUtil.h"

namespace strandel {

namespace {
const std::string AllFilesFilter = "All Files (*.*)|*.*";

// Progress back to 0 and redrawing resumed, whichever way a read ends.
struct TReadScope {
    TApp& app;
    TBusy busy;
    explicit TReadScope(TApp& a)
        : app(a)
        , busy(a.Ui)
    {
        app.SetProgress(0);
    }
    ~TReadScope() { app.SetProgress(0); }
};

// Reads sections from the stream's position under a loose node (the view sees nothing yet); returns
// it. version: the stamp they must carry (0: the first one sets it); depth is the level the sections
// will have in the document. What the read finds wrong joins the document's load errors.
TSecNode* ReadLoose(TApp& app, TReadStream& stream, uint32_t version, uint32_t versionOverride, int depth)
{
    TDocument& doc = app.Doc;
    TLoadOptions how = app.LoadOptions();
    how.Version = version;
    how.VersionOverride = versionOverride;
    how.Depth = depth;
    how.FlawedBefore = doc.ParseError;
    TLoadResult r = LoadSections(doc.Tree, stream, how);
    if (!r.Stopped.empty()) {
        doc.Tree.FreeLoose(r.Loose);
        throw ERangeError(r.Stopped);
    }
    if (r.NestingLimitFirst) app.WarnNestingLimit();
    if (r.ParseError) doc.ParseError = true;
    for (std::string& e : r.Errors) {
        if (doc.LoadErrors.size() < TLoadResult::MaxErrors)
            doc.LoadErrors.push_back(std::move(e));
        else
            ++doc.LoadErrorsDropped;
    }
    doc.LoadErrorsDropped += r.ErrorsDropped;
    return r.Loose;
}
} // namespace

TMemoryStream WriteSectionBody(const TApp& app, const TSecNode* node) { return app.Doc.WriteBody(node); }

bool HasExportBody(const TApp& app, const TSecNode* node)
{
    // What the writer puts into the body: the data as long as the header says, the children with their
    // headers, the kept bytes after them.
    return node && ((node->Rec.HasData && node->Rec.Size > 0) || node->HasChildren() || app.Doc.Tree.GapSize(node) > 0);
}

bool ExportSection(TApp& app, const TSecNode* node, const std::string& path)
{
    TMemoryStream body;
    {
        TBusy busy(app.Ui);
        body = WriteSectionBody(app, node);
    }
    if (body.Size() == 0) {
        app.Ui.ShowMessage("Error, nothing exported!");
        return false;
    }
    TBusy busy(app.Ui);
    WriteFileSafely(path, body.Memory(), body.Size());
    return true;
}

void ExportSectionData(TApp& app, const TSecNode* node)
{
    if (!HasExportBody(app, node)) return;
    TFileDialog& dlg = app.exportdlg;
    dlg.Filter = AllFilesFilter;
    dlg.OverwritePrompt = true;
    if (!app.Ui.SaveDialog(dlg)) return;
    // The status bar says where the bytes went.
    if (ExportSection(app, node, dlg.FileName)) app.Ui.SetStatus("Section data exported to " + dlg.FileName);
}

void ImportSection(TApp& app, TSecNode* node, const std::string& path)
{
    // The file is opened before anything changes: one that cannot be read leaves the section as it was.
    TFileReadStream stream(path);
    ImportSection(app, node, stream);
}

void ImportSection(TApp& app, TSecNode* node, TReadStream& stream)
{
    if (stream.Size() > MaxStreamPos) throw ERangeError("The file is larger than a section can be (4 GiB - 1 bytes).");
    TSecTree& tree = app.Doc.Tree;
    TCommand cmd(app, "Import Section Data");
    TReadScope scope(app);

    // Empty the section: data, children and the bytes kept after them.
    cmd.ChangeRecord(node);
    cmd.Remove(node, 0, node->ChildCount());
    node->Rec.FreeData();
    tree.SetGap(node, {});

    uint8_t raw[HeaderSize] = {};
    stream.Read(raw, HeaderSize);
    stream.SetPosition(0);
    // The children take the levels below the section: a section at the deepest level the loader reads
    // can hold none, and takes the bytes as they are.
    const int depth = node->Level() + 1;
    if (stream.Size() < HeaderSize || U32LE(raw + 8) != app.Doc.FileVersion || depth >= MaxSecDepth) {
        // Not sections of this document's version: the bytes become the section's data.
        if (stream.Size() > 0) {
            stream.ReadBody(node->Rec.Data, uint32_t(stream.Size()));
            node->Rec.HasData = true;
        }
        tree.Changed(node);
    } else {
        TSecNode* loose = ReadLoose(app, stream, app.Doc.FileVersion, 0, depth);
        const uint32_t count = loose->ChildCount();
        tree.PutIn(loose, node, 0);
        cmd.Inserted(node, 0, count);
    }
    tree.Expand(node, true, true);
    cmd.Commit(true);
    tree.MakeVisible(node);
}

void ImportSectionData(TApp& app, TSecNode* node)
{
    if (!node) return;
    TFileDialog& dlg = app.importdlg;
    dlg.Filter = AllFilesFilter;
    dlg.MustExist = true;
    if (!app.Ui.OpenDialog(dlg)) return;
    ImportSection(app, node, dlg.FileName);
}

void AppendFile(TApp& app, const std::string& path)
{
    TFileReadStream stream(path);
    AppendFile(app, stream);
}

void AppendFile(TApp& app, TReadStream& stream)
{
    stream.SetPosition(0);
    TSecTree& tree = app.Doc.Tree;
    TCommand cmd(app, "Append File");
    TReadScope scope(app);
    // The appended file is read by its own version (the first section sets it), and every section of it
    // takes the document's version.
    TSecNode* loose = ReadLoose(app, stream, 0, app.Doc.FileVersion, 0);
    const uint32_t first = tree.TopCount();
    const uint32_t count = loose->ChildCount();
    tree.PutIn(loose, nullptr, first);
    cmd.Inserted(nullptr, first, count);
    for (uint32_t i = first; i < first + count; ++i) tree.Expand(tree.Top(i), true, true);
    cmd.Commit(true);
}

void ExportSectionData1Click(TApp& app)
{
    ExportSectionData(app, app.Doc.Tree.Selected());
}
void ImportSectionData1Click(TApp& app)
{
    ImportSectionData(app, app.Doc.Tree.Selected());
}

void AppendFile1Click(TApp& app)
{
    if (app.Doc.Tree.TopCount() == 0) return;
    TFileDialog& dlg = app.importdlg;
    dlg.Filter = AllFilesFilter;
    dlg.MustExist = true;
    if (!app.Ui.OpenDialog(dlg)) return;
    AppendFile(app, dlg.FileName);
}

} // namespace strandel
