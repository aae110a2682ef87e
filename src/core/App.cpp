/*
 * Keeps one open document of nested sections and the display record in step, and runs the commands
 * that open, save, restamp and list it. Commands change Doc, Doc calls back through the
 * TDocumentView overrides, and these rewrite texts in Display or show the selected section again.
 * Opening and saving meet in LoadDocument: OpenFile settles unsaved work and hands it a stream,
 * and SaveFile can read the written document back through it. Doc.FileName has to be set before
 * LoadDocument runs, because the window texts are built from it.
 */
#include "App.h"

#include "StreamProblem.h"

#include "ByteIO.h"

#include "Errors.h"
#include "FileUtil.h"
#include "IniFile.h"
#include "Version.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <sys/stat.h>
#include <utility>

namespace strandel {

namespace {
} // namespace

TApp::TApp(TUi& ui)
    : Ui(ui)
    , HomeFolder(ProgramFolder())
{
    // From here on the document reports its changes to this object. The pointer stays right
    // because a TApp can be neither copied nor assigned.
    Doc.View = this;
    open.Name = "open";
    open.Filter = OpenFilter;
    open.MustExist = true;
    save.Name = "save";
    save.Filter = StreamFilter;
    save.DefaultExt = "dff";
    save.OverwritePrompt = true;
    importdlg.Name = "importdlg";
    exportdlg.Name = "exportdlg";
    DlgSaveAsText.Name = "DlgSaveAsText";
    DlgSaveAsText.Filter = "Text Files (*.txt)|*.txt|All Files (*.*)|*.*";
    DlgSaveAsText.DefaultExt = "txt";
}

// ---------------------------------------------------------------- model and captions

void TApp::ModifiedChanged()
{
    // The star is added without looking for one already there, so this counts on one call per
    // change of the flag. Clearing accepts a caption without a star, which is what LoadDocument
    // leaves when it rebuilds the caption.
    if (Doc.Modified)
        Display.Caption += "*";
    else if (!Display.Caption.empty() && Display.Caption.back() == '*')
        Display.Caption.pop_back();
    Changed();
}

void TApp::SizesChanged(uint64_t total)
{
    Display.lblFileSize = "Size: " + std::to_string(total) + " Bytes";
    // The selected section is shown again because its own size and offset may be among those that
    // changed.
    if (TSecNode* sel = Doc.Tree.Selected()) ShowSection(sel);
    Changed();
}

void TApp::VersionChanged()
{
    ShowFileVersion();
    RefreshCaptions();
}

void TApp::RecordChanged(TSecNode* node)
{
    if (Doc.Tree.Selected() == node) ShowSection(node);
}

void TApp::ShowFileVersion()
{
    Display.lblFileVersion = "Ver.: 0x" + Hex8(Doc.FileVersion);
    Changed();
}

void TApp::AppendCaption(std::string& out, const TSecRecord& rec) const { AppendCaption(out, rec, SecTypeName(rec.SecType)); }

// WriteTreeText lays out the same text by hand for speed, so a change to the wording, the order or
// the number options here has to be made there too.
void TApp::AppendCaption(std::string& out, const TSecRecord& rec, const std::string& name) const
{
    out += name;
    out += "  (";
    AppendNum(out, rec.Size, Options.DecSize);
    out += " bytes @ ";
    AppendNum(out, rec.Offset, Options.DecOffset);
    out += ") - [";
    AppendNum(out, rec.SecType, Options.DecSecType);
    out += "]";
}

std::string TApp::SecCaption(const TSecRecord& rec) const
{
    std::string s;
    s.reserve(64);
    AppendCaption(s, rec);
    return s;
}

std::string SecPath(const TApp& app, const TSecNode* node)
{
    std::string path;
    AppendSecPath(path, app, node);
    return path;
}

void AppendSecPath(std::string& out, const TApp& app, const TSecNode* node)
{
    // The return type is spelled out because the lambda would otherwise return a copy of each name
    // instead of a reference into the catalogue.
    AppendSecPathNamed(out, node, [&](uint32_t type) -> const std::string& { return app.SecTypeName(type); });
}

void TApp::ShowSection(TSecNode* node)
{
    // The handler runs first: reading the section's bytes is what can reveal that a file was cut
    // short, and the check after it then reports that at once.
    if (OnShowSection) OnShowSection(node);
    TellFilesCutShort();
}

void TApp::TellFilesCutShort()
{
    for (const TFileBytes* f : Doc.FilesCutShort()) {
        // Files are told apart by address, not by path. LoadDocument empties the list, so an
        // address from an earlier document cannot silence a warning for a new one.
        if (std::find(toldCutShort_.begin(), toldCutShort_.end(), f) != toldCutShort_.end()) continue;
        // Noted before the box opens, so that showing a section while the box is up does not raise
        // the same warning again.
        toldCutShort_.push_back(f);
        struct stat st;
        // A file that cannot be looked up counts as 0 bytes long. The text gives the smaller of
        // this and the point where bytes were lost: a file lost from 4096 that has since grown to
        // 9000 is reported as 4096.
        const uint64_t now = ::stat(f->Path().c_str(), &st) == 0 ? uint64_t(st.st_size) : 0;
        Ui.MessageBox(TMsgId::FileCutShort, "Strandel - Error",
            "\"" + f->Path() + "\" was cut short by another program while it was open: it is now "
                + GroupThousands(std::min(now, f->LostFrom())) + " bytes long, not " + GroupThousands(f->Size())
                + ".\nThe sections past its new end read as zeros; the ones you changed are kept, and a save asks first.",
            TMsgIcon::Warning, mbOK, mbOK);
    }
}

void TApp::SelectSection(TSecNode* node)
{
    // Selecting may already have led a window to show the node, so Display.ShownNode is compared
    // only after this call.
    Doc.Tree.Select(node);
    // A window shows the selection when it is told of it; without one it is shown here.
    if (Display.ShownNode == node) return;
    if (node)
        ShowSection(node);
    else
        Display.ClearSection();
    Changed();
}

void TApp::SetProgress(int percent)
{
    // A 0 always goes through: it starts a new piece of work, which the Ui times.
    if (percent == Display.prg && percent != 0) return;
    Display.prg = percent;
    Ui.SetProgress(percent);
}

void TApp::ResetSectionDisplay()
{
    Display.ClearSection();
}

void TApp::SetDocCommands(bool enabled)
{
    Display.Enabled.fill(enabled);
}

// ---------------------------------------------------------------- catalogue

std::string TApp::CataloguePath() const
{
    // A user's own catalogue beside the settings wins; the one shipped with the program is the fallback.
    // Without either, the missing file in the settings folder gives an empty catalogue.
    std::string own = HomeFolder + "RW_Secs.ini";
    if (FileExists(own)) return own;
    std::string shipped = ShippedFile("RW_Secs.ini");
    return shipped.empty() ? own : shipped;
}

void TApp::LoadSectionTypes()
{
    Catalogue.LoadSectionTypes(CataloguePath());
}

void TApp::ReloadSectionTypes1Click()
{
    LoadSectionTypes();
    RefreshCaptions();
}

// ---------------------------------------------------------------- loading

void TApp::WarnNestingLimit()
{
    Ui.MessageBox(TMsgId::NestingLimit, "Strandel - Error",
        "Maximum section recurse limit of " + std::to_string(MaxSecDepth)
            + " reached!\nDon't save this file, it will get corrupted.\n\nPlease report this error to " + SupportAddress
            + "\nand you will get a fixed version.",
        TMsgIcon::Warning, mbOK, mbOK);
}

TLoadOptions TApp::LoadOptions()
{
    TLoadOptions o;
    // Both callbacks hold this object, so the options must not be used after it is gone.
    o.TypeName = [this](uint32_t type) { return SecTypeName(type); };
    o.Progress = [this](int percent) { SetProgress(percent); };
    return o;
}

void TApp::AddRecentFile(const std::string& path)
{
    RecentFiles.Add(path, Options.MaxNumRecent);
    if (OnRecentChanged) OnRecentChanged();
}

bool TApp::DocumentExists(const std::string& name) const { return FileExists(name) || (Store && Store->Holds(name)); }

// Returns true only when a document was loaded; an archive handed to OnOpenContainer gives false
// as well. The name is taken by value because callers pass Doc.FileName, which is assigned further
// down.
bool TApp::OpenFile(bool showDialog, std::string name, bool remember)
{
    // An archive lists its entries; the open document stays.
    auto container = [&] {
        if (!Store || !OnOpenContainer || !Store->IsContainer(name)) return false;
        OnOpenContainer(name);
        return true;
    };
    // Tested before the question about unsaved changes, since listing an archive does not replace
    // the document. With a dialog the name is not known yet, so the test comes after the choice
    // instead.
    if (!showDialog && container()) return false;
    if (!QuerySaveChanges()) return false;
    if (showDialog) {
        open.FileName = name;
        if (!Ui.OpenDialog(open)) return false;
        name = open.FileName;
        if (container()) return false;
    }
    // The store is asked before the disk, so a name it holds is read from it even if a file of
    // that name exists. Such a name is kept as given, without DiskPathName.
    if (Store && Store->Holds(name)) {
        TMemReadStream stream(TFileBytes::Own(Store->Read(name)));
        Doc.FileName = name;
        if (remember) AddRecentFile(Doc.FileName);
        LoadDocument(stream);
        return true;
    }
    // A missing file ends the call without a message, and the open document stays as it was.
    if (!FileExists(name)) return false;
    Doc.FileName = DiskPathName(name);
    if (remember) AddRecentFile(Doc.FileName);
    open.FileName = Doc.FileName;

    TFileReadStream stream(Doc.FileName);
    LoadDocument(stream);
    return true;
}

void TApp::LoadDocument(TReadStream& stream, bool keepHistory)
{
    TBusy busy(Ui);
    if (OnDocumentLoading) OnDocumentLoading();
    // Built afresh and therefore without the star of a modified document.
    Display.Caption = WindowTitle + " - " + ExtractFileName(Doc.FileName);
    Display.lblFile = Doc.FileName;
    Display.lblFileHint = Doc.FileName;
    Display.lblFileSize = "Size: " + std::to_string(stream.Size()) + " Bytes";
    Display.lblFileVersion.clear();
    ResetSectionDisplay();
    Ui.SetStatus(""); // what the status bar said of the previous file
    toldCutShort_.clear();
    Changed();

    TLoadResult r;
    {
        SetProgress(0);
        // Puts the bar back to 0 however the load ends, also when it throws. The block closes
        // before any message box opens, so the bar does not stand at an old value behind it.
        struct ProgressDone {
            TApp& app;
            ~ProgressDone() { app.SetProgress(0); }
        } progressDone { *this };
        r = Doc.Load(stream, LoadOptions(), keepHistory);
    }
    // Without sections there is no version to show, and the label stays empty as cleared above.
    if (Doc.Tree.Count() > 0) ShowFileVersion();
    if (r.NestingLimitFirst) WarnNestingLimit();
    // Comes after the nesting warning so that a load with both problems reports both. A stopped
    // load skips everything below: the tree is not expanded and OnDocumentLoaded is not called.
    if (!r.Stopped.empty()) throw ERangeError(r.Stopped);
    Doc.Tree.ExpandAll();
    if (TSecNode* first = Doc.Tree.GetFirstNode()) Doc.Tree.MakeVisible(first);
    SetDocCommands(true);
    Changed();
    if (OnDocumentLoaded) OnDocumentLoaded();
    // Worked out after OnDocumentLoaded has run, so a handler cannot count on finding this load's
    // result in LoadProblem.
    Doc.LoadProblem = StreamProblem(*this, ExtractFileName(Doc.FileName), stream.Size());
    // Saving a file that is no stream, or is cut short, asks first, as saving one with load errors does.
    if (!Doc.LoadProblem.empty() && stream.Size() != 0) Doc.ParseError = true;
    if (ShowLoadProblems) {
        // An empty file is not treated as damaged: its problem is shown as a plain message and
        // does not set ParseError here, so saving it raises no warning on that account.
        if (!Doc.LoadErrors.empty() || (!Doc.LoadProblem.empty() && stream.Size() != 0))
            Ui.MessageBox(TMsgId::LoadErrors, "Strandel - Error", Doc.LoadReport(), TMsgIcon::Warning, mbOK, mbOK);
        else if (!Doc.LoadProblem.empty())
            Ui.ShowMessage(Doc.LoadProblem);
    }
    if (std::string note = Doc.KeptBytesNote(); !note.empty() && ShowLoadProblems) Ui.SetStatus(note);
}

// ---------------------------------------------------------------- recalculation

void TApp::RecalculateSectionSizes1Click()
{
    // With neither sections nor tail bytes there is nothing to undo, so the sizes are recalculated
    // without recording a step.
    if (Doc.Tree.Count() == 0 && Doc.Tree.Tail().empty()) {
        RecalcSizes();
        return;
    }
    TCommand cmd(*this, "Recalculate Section Sizes");
    cmd.Commit(true);
}

void TApp::RefreshCaptions()
{
    // Captions are made from the records when they are shown; announcing the change redraws them all.
    {
        // The update lives only in this block, so it has ended by the time the Ui is told to
        // redraw.
        TTreeUpdate update(Doc.Tree);
        if (TSecNode* first = Doc.Tree.GetFirstNode()) Doc.Tree.Changed(first);
        if (TSecNode* sel = Doc.Tree.Selected()) ShowSection(sel);
    }
    Changed();
}

// ---------------------------------------------------------------- writing

bool TApp::SaveFile(bool askName, bool reload)
{
    // Both warnings come before the name dialog and the write, so declining leaves the target
    // untouched. Any answer but Yes counts as a refusal, and No is the default.
    if (Doc.ParseError) {
        TMsgButton r = Ui.MessageBox(TMsgId::SaveDespiteErrors, "Strandel - Error Warning",
            "Errors occured while parsing the file, saving might corrupt it!\nSave anyway?", TMsgIcon::Warning,
            mbYes | mbNo, mbNo);
        if (r != mbYes) return false;
    }
    // What a save reads from the files the sections were read from is what they hold now.
    if (std::string changed = Doc.FilesChangedOnDisk(); !changed.empty()) {
        TMsgButton r = Ui.MessageBox(TMsgId::FileChangedOnDisk, "Strandel - File Changed",
            changed + "The sections you did not change are written as they are in that file now.\nSave anyway?",
            TMsgIcon::Warning, mbYes | mbNo, mbNo);
        if (r != mbYes) return false;
    }
    std::string target = Doc.FileName;
    if (askName) {
        save.FileName = Doc.FileName;
        if (!Ui.SaveDialog(save)) return false;
        target = save.FileName;
    }
    // Decided once, before writing, so that the write and the reading back use the same place.
    const bool stored = Store && Store->Holds(target);
    {
        TBusy busy(Ui);
        if (stored) {
            // The store takes a document in one piece, so the whole stream is built in memory
            // first; a file on disk is written piece by piece instead.
            const TMemoryStream bytes = Doc.WriteStream();
            Store->Write(target, bytes.Memory(), bytes.Size());
        } else {
            WriteFileSafely(target, [this](const std::function<void(std::string_view)>& put) { Doc.WriteStreamTo(put); });
        }
    }
    // A copy elsewhere, or the save before closing: the document stays as it is.
    if (!reload) return true;
    // The file is read back, as the loader sees it. When it comes back in the same shape with the same
    // records, the history still fits it and stays.
    Doc.FileName = stored ? target : DiskPathName(target);
    AddRecentFile(Doc.FileName);
    if (stored) {
        // The history is kept on request here (true), unlike in OpenFile, because the stream is
        // the document just written.
        TMemReadStream stream(TFileBytes::Own(Store->Read(Doc.FileName)));
        LoadDocument(stream, true);
        return true;
    }
    open.FileName = Doc.FileName;
    TFileReadStream stream(Doc.FileName);
    LoadDocument(stream, true);
    return true;
}

bool TApp::QuerySaveChanges()
{
    if (!Doc.Modified) return true;
    TMsgButton r = Ui.MessageBox(TMsgId::SaveChanges, "Strandel - Save Changes?",
        "Save changes to " + ExtractFileName(Doc.FileName) + " before closing?", TMsgIcon::Question,
        mbYes | mbNo | mbCancel, mbYes);
    // Yes goes on only once the work is saved (a declined save of a file with load errors keeps it open).
    if (r == mbYes) return SaveFile(false, false);
    // Only No lets the caller go on without saving; Cancel stops it.
    return r == mbNo;
}

void TApp::Close1Click()
{
    if (!QuerySaveChanges()) return;
    Doc.Clear();
    Display.Caption = WindowTitle;
    Display.lblFile = "No file loaded.";
    Display.lblFileHint.clear();
    Display.lblFileSize.clear();
    Display.lblFileVersion.clear();
    ResetSectionDisplay();
    SetDocCommands(false);
    // Has to follow SetDocCommands(false), which would switch this command off again along with
    // the others.
    Display.SetEnabled("Reopen1", DocumentExists(Doc.FileName));
    Ui.SetStatus("");
    Changed();
}

// ---------------------------------------------------------------- version stamps

void TApp::SetFileVersion(uint32_t stamp)
{
    if (Doc.Tree.Count() == 0) return;
    TCommand cmd(*this, "Change File Version");
    // Called before the stamps change, so the command can record the versions as they were.
    cmd.ChangeVersions();
    StampAll(stamp);
    cmd.CommitIfChanged(false);
}

void TApp::StampAll(uint32_t stamp)
{
    Doc.StampAll(stamp);
    ShowFileVersion();
}

void TApp::Other1Click()
{
    std::string current = Hex8(Doc.FileVersion);
    std::string s = Trim(
        Ui.InputBox("Strandel - Change File Version", "Please enter the new file version (hex):", "0x" + current));
    if (s.starts_with("0x")) s.erase(0, 2);
    // Compares text, not values: leaving the suggestion as it stands ends here without touching
    // the document. The same value spelled differently goes on to SetFileVersion, where
    // CommitIfChanged decides about the step.
    if (s == current) return;
    auto stamp = ParseHexStamp(s);
    if (!stamp) {
        Ui.ShowMessage("An error occured, file version not changed.");
        return;
    }
    SetFileVersion(*stamp);
}

void TApp::ShowRWVersion1Click()
{
    Ui.ShowMessage("RW Version: " + VersionText(Doc.FileVersion));
}

void TApp::lblFileVersionClick()
{
    if (Doc.Tree.Count() > 0) ShowRWVersion1Click();
}

// ---------------------------------------------------------------- tree text

namespace {
// Copies s to p and returns the position after it. There is no bounds check: the caller must have
// made room, as WriteTreeText does for each line before writing it.
char* Put(char* p, std::string_view s)
{
    std::memcpy(p, s.data(), s.size());
    return p + s.size();
}
} // namespace

// The sink gets views into a buffer that is reused, so it must use or copy the text before it
// returns. Chunks can hold many lines, and an empty tree never calls the sink.
void TApp::WriteTreeText(const std::function<void(std::string_view)>& sink, std::string_view eol) const
{
    // The lines are made straight into a block (a caption is at most its name and 60 characters), handed
    // on whenever it is nearly full: 600,000 lines take a few hundred thousand instructions less per
    // ten thousand than appending piece by piece.
    constexpr size_t Block = 1 << 16;
    // A line starts with fewer than 65,536 bytes in use, so at least 4,096 are free for it. Only a
    // longer line, from a very long name, line end or depth, needs the check inside the loop.
    std::vector<char> buf(Block + 4096);
    char* p = buf.data();
    std::vector<const TSecNode*> stack; // ancestors of the node being written
    // A file has a few types many times over: their names are looked up once each here.
    struct TNameSlot {
        uint32_t Type = 0;
        const std::string* Name = nullptr;
    };
    std::array<TNameSlot, 64> names {};
    const bool decSize = Options.DecSize, decOffset = Options.DecOffset, decType = Options.DecSecType;
    // The stack's height is the depth. For A holding B and D, with C inside B, the stack is A, B
    // when C is written; at D, B is popped because it is not D's parent, and D gets one TAB. A
    // top-level node empties the stack.
    for (TSecNode* n = Doc.Tree.GetFirstNode(); n; n = Doc.Tree.GetNext(n)) {
        while (!stack.empty() && stack.back() != n->Parent()) stack.pop_back();
        const TSecRecord& rec = n->Rec;
        // The shift binds before the exclusive or. Type 0x50E gives 0x50E ^ 0x5 = 0x50B, and
        // modulo 64 that is slot 11, which type 11 uses too. Types sharing a slot replace each
        // other, which costs another lookup but never gives a wrong name.
        TNameSlot& slot = names[(rec.SecType ^ rec.SecType >> 8) % names.size()];
        // An empty slot is known by its null Name, since its Type of 0 could be a real type. The
        // slot keeps a pointer into the catalogue, so the sink must not reload the catalogue while
        // the tree is written.
        if (!slot.Name || slot.Type != rec.SecType) slot = { rec.SecType, &SecTypeName(rec.SecType) };
        // One byte per TAB, the name, the line end, and 64 for the rest: the fixed text takes 3 +
        // 9 + 5 + 1 = 18 bytes, which leaves 46 for the three numbers.
        const size_t need = stack.size() + slot.Name->size() + 64 + eol.size();
        if (size_t(p - buf.data()) + need > buf.size()) {
            if (p != buf.data()) sink(std::string_view(buf.data(), size_t(p - buf.data())));
            p = buf.data();
            // Growing can move the buffer, so p is taken again afterwards. Nothing is lost, as the
            // text so far has just gone to the sink.
            if (need > buf.size()) buf.resize(need);
            p = buf.data();
        }
        std::memset(p, '\t', stack.size());
        p += stack.size();
        // As AppendCaption writes it.
        p = Put(p, *slot.Name);
        p = Put(p, "  (");
        p = PutNum(p, rec.Size, decSize);
        p = Put(p, " bytes @ ");
        p = PutNum(p, rec.Offset, decOffset);
        p = Put(p, ") - [");
        p = PutNum(p, rec.SecType, decType);
        *p++ = ']';
        p = Put(p, eol);
        // Pushed only after its own line is written, so that the node's children, and not the node
        // itself, are indented by it.
        if (n->HasChildren()) stack.push_back(n);
        if (size_t(p - buf.data()) >= Block) {
            sink(std::string_view(buf.data(), size_t(p - buf.data())));
            p = buf.data();
        }
    }
    // Hands on the last, partly filled block.
    if (p != buf.data()) sink(std::string_view(buf.data(), size_t(p - buf.data())));
}

std::string TApp::TreeText() const
{
    std::string s;
    WriteTreeText([&s](std::string_view chunk) { s += chunk; });
    return s;
}

} // namespace strandel
