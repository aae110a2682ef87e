#include "App.h"

#include "StreamProblem.h"

#include "ByteIO.h"

#include "Errors.h"
#include "FileUtil.h"
#include "IniFile.h"
#include "Version.h"

#include <cstring>
#include <utility>

namespace strandel {

namespace {
} // namespace

TApp::TApp(TUi& ui)
    : Ui(ui)
    , HomeFolder(ProgramFolder())
{
    open.Name = "open";
    open.Filter = StreamFilter;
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

void TApp::MarkModified()
{
    if (Modified) return;
    Display.Caption += "*";
    Modified = true;
    Changed();
}

void TApp::SetModified(bool on)
{
    if (on) {
        MarkModified();
        return;
    }
    if (!Modified) return;
    Modified = false;
    if (!Display.Caption.empty() && Display.Caption.back() == '*') Display.Caption.pop_back();
    Changed();
}

void TApp::ShowFileVersion()
{
    Display.lblFileVersion = "Ver.: 0x" + Hex8(FileVersion);
    Changed();
}

void TApp::AppendCaption(std::string& out, const TSecRecord& rec) const
{
    out += SecTypeName(rec.SecType);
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
    std::string path = app.SecTypeName(node->Rec.SecType);
    for (const TSecNode* p = node->Parent(); p; p = p->Parent()) path = app.SecTypeName(p->Rec.SecType) + " > " + path;
    return path;
}

void TApp::ShowSection(TSecNode* node)
{
    if (OnShowSection) OnShowSection(node);
}

void TApp::SelectSection(TSecNode* node)
{
    Tree.Select(node);
    // A window shows the selection when it is told of it; without one it is shown here.
    if (Display.ShownNode == node) return;
    if (node) ShowSection(node);
    else Display.ClearSection();
    Changed();
}

void TApp::SetProgress(int percent)
{
    // A 0 always goes through: it starts a new piece of work, which the Ui times.
    if (percent == Display.prg && percent != 0) return;
    Display.prg = percent;
    Ui.SetProgress(percent);
}

void TApp::ResetSectionDisplay() { Display.ClearSection(); }

void TApp::SetDocCommands(bool enabled) { Display.Enabled.fill(enabled); }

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

void TApp::LoadSectionTypes() { Catalogue.LoadSectionTypes(CataloguePath()); }

void TApp::ReloadSectionTypes1Click()
{
    LoadSectionTypes();
    RefreshCaptions();
}

// ---------------------------------------------------------------- loading

TSecNode* TApp::ReadSection(TReadStream& stream, int depth, TSecNode* parent, uint32_t versionOverride)
{
    if (depth >= MaxSecDepth) {
        if (!ParseError) {
            Ui.MessageBox(TMsgId::NestingLimit, "Strandel - Error",
                "Maximum section recurse limit of " + std::to_string(MaxSecDepth)
                    + " reached!\nDon't save this file, it will get corrupted.\n\nPlease report this error to "
                    + SupportAddress + "\nand you will get a fixed version.",
                TMsgIcon::Warning, mbOK, mbOK);
        }
        ParseError = true;
        LoadNodes[depth - 1]->SetImageIndex(imgBadVersion);
        Tree.Changed(LoadNodes[depth - 1]);
        // The enclosing section's body is not read as sections; it is kept as its gap.
        stream.SetPosition(LoadEnds[depth - 1]);
        return nullptr;
    }

    uint8_t raw[HeaderSize] = {};
    stream.Read(raw, HeaderSize);
    TSecHeader& h = LoadHeaders[size_t(depth)];
    h.SecType = U32LE(raw);
    h.Size = U32LE(raw + 4);
    h.Version = U32LE(raw + 8);

    if (depth == 0 && FileVersion == 0) {
        FileVersion = h.Version;
        if (versionOverride == 0) {
            Display.lblFileVersion = "Ver.: 0x" + Hex8(FileVersion);
            Changed();
        }
    }

    const uint64_t p = stream.Position();
    const uint64_t end = p + h.Size;
    if (end > MaxStreamPos) {
        throw ERangeError("The section at offset " + std::to_string(p - HeaderSize) + " ends at byte " + std::to_string(end)
            + ", beyond the 4 GiB limit of a stream file; loading stopped.");
    }
    LoadEnds[size_t(depth)] = end;
    LoadCovered = std::max(LoadCovered, p);

    bool isContainer = false;
    if (p + HeaderSize <= stream.Size() && h.Size >= HeaderSize) {
        uint8_t next[HeaderSize];
        stream.Read(next, HeaderSize);
        stream.SetPosition(p);
        isContainer = U32LE(next + 8) == FileVersion;
    }

    TSecNode* node = Tree.Add(depth == 0 ? parent : LoadNodes[size_t(depth - 1)]);
    LoadNodes[size_t(depth)] = node;
    TSecRecord& rec = node->Rec;
    rec.SecType = h.SecType;
    rec.Size = h.Size;
    rec.Version = h.Version;
    rec.Offset = uint32_t(p);
    rec.IsContainer = isContainer;
    if (stream.Size() != 0 && !isContainer && h.Size != 0 && end <= stream.Size()) {
        stream.ReadBody(rec.Data, h.Size);
        rec.HasData = true;
        LoadCovered = end;
    }

    if (rec.Version != FileVersion) {
        node->SetImageIndex(imgBadVersion);
        ParseError = true;
    } else if (rec.HasData) {
        node->SetImageIndex(imgData);
    } else if (rec.IsContainer) {
        node->SetImageIndex(imgContainer);
    } else {
        node->SetImageIndex(imgEmpty);
    }
    if (versionOverride != 0) rec.Version = versionOverride;

    if (isContainer) {
        while (stream.Position() + HeaderSize <= end && stream.Position() + HeaderSize <= stream.Size()) {
            const uint64_t childAt = stream.Position();
            TSecNode* child = ReadSection(stream, depth + 1, parent, versionOverride);
            if (!child) continue;
            const uint64_t childEnd = uint64_t(child->Rec.Offset) + LoadHeaders[size_t(depth + 1)].Size;
            if (childEnd > end) ReportOverflow(child, childAt, childEnd, end);
        }
        // Bytes between the last child and the end of the body: fewer than a header, or what could not be
        // read as sections. They stay in the section, unless the section or its last child runs past the
        // end of the file: what is left of a section cut short by the end of the file belongs to the
        // file's tail.
        if (LoadCovered < end && end <= stream.Size() && stream.Position() <= end) {
            std::vector<uint8_t> gap(size_t(end - LoadCovered));
            stream.SetPosition(LoadCovered);
            stream.Read(gap.data(), gap.size());
            Tree.SetGap(node, std::move(gap));
            LoadCovered = end;
        }
    }
    // A child that ran past this section's end was read whole; reading goes on after it, so no byte is
    // read twice.
    stream.SetPosition(std::max<uint64_t>(stream.Position(), end));

    uint64_t size = stream.Size();
    uint64_t pct = size ? (std::min(stream.Position(), size) * 100 + size / 2) / size : 0;
    SetProgress(int(std::min<uint64_t>(pct, 100)));
    return node;
}

void TApp::ReportOverflow(const TSecNode* child, uint64_t headerAt, uint64_t childEnd, uint64_t parentEnd)
{
    ParseError = true;
    if (LoadErrors.size() >= MaxLoadErrors) {
        ++LoadErrorsDropped;
        return;
    }
    LoadErrors.push_back("The section " + SecPath(*this, child) + " (header at byte " + GroupThousands(headerAt)
        + ") ends at byte " + GroupThousands(childEnd) + ", " + GroupThousands(childEnd - parentEnd)
        + " bytes past the end of its parent (byte " + GroupThousands(parentEnd) + ").");
}

void TApp::ReadSections(TReadStream& stream, TSecNode* parent, uint32_t versionOverride, int depth)
{
    LoadCovered = stream.Position();
    depth = std::min(depth, MaxSecDepth);
    if (depth > 0) {
        // Below a section: ReadSection finds the parent (and, at the nesting limit, where its body
        // ends) one level up.
        LoadNodes[size_t(depth - 1)] = parent;
        LoadEnds[size_t(depth - 1)] = stream.Size();
    }
    while (stream.Position() + HeaderSize <= stream.Size()) {
        uint8_t raw[HeaderSize];
        uint64_t at = stream.Position();
        stream.Read(raw, HeaderSize);
        stream.SetPosition(at);
        if (FileVersion == 0 || U32LE(raw + 8) == FileVersion) ReadSection(stream, depth, parent, versionOverride);
        else break;
    }
}

std::string TApp::KeptBytesNote() const
{
    const uint64_t tail = Tree.Tail().size();
    const uint64_t gaps = Tree.GapBytes();
    if (tail == 0 && gaps == 0) return {};
    std::string s;
    if (tail) s = ByteCount(tail) + " after the last section";
    if (gaps) {
        if (!s.empty()) s += " and ";
        const size_t n = Tree.GapCount();
        s += ByteCount(gaps) + " after the last child of " + GroupThousands(n) + (n == 1 ? " section" : " sections");
    }
    return s + KeptAsTheyAre(tail + gaps);
}

void TApp::AddRecentFile(const std::string& path)
{
    RecentFiles.Add(path, Options.MaxNumRecent);
    if (OnRecentChanged) OnRecentChanged();
}

bool TApp::OpenFile(bool showDialog, std::string name, bool remember)
{
    if (!QuerySaveChanges()) return false;
    if (showDialog) {
        open.FileName = name;
        if (!Ui.OpenDialog(open)) return false;
        name = open.FileName;
    } else if (!FileExists(name)) {
        return false;
    }
    FileName = DiskPathName(name);
    if (remember) AddRecentFile(FileName);
    open.FileName = FileName;

    TFileReadStream stream(FileName);
    LoadDocument(stream);
    return true;
}

void TApp::LoadDocument(TReadStream& stream)
{
    Tree.Clear();
    History.Clear();
    SizesFromFile = true;
    Modified = false;
    ParseError = false;
    TBusy busy(Ui);
    Display.Caption = WindowTitle + " - " + ExtractFileName(FileName);
    Display.lblFile = FileName;
    Display.lblFileHint = FileName;
    Display.lblFileSize = "Size: " + std::to_string(stream.Size()) + " Bytes";
    Display.lblFileVersion.clear();
    ResetSectionDisplay();
    Ui.SetStatus(""); // what the status bar said of the previous file
    Changed();

    FileVersion = 0;
    LoadErrors.clear();
    LoadErrorsDropped = 0;
    LoadProblem.clear();
    {
        TTreeUpdate update(Tree);
        SetProgress(0);
        struct ProgressDone {
            TApp& app;
            ~ProgressDone() { app.SetProgress(0); }
        } progressDone { *this };
        try {
            ReadSections(stream, nullptr, 0);
            // Everything after what the sections took: kept as the document's tail.
            if (LoadCovered < stream.Size()) {
                std::vector<uint8_t> tail(size_t(stream.Size() - LoadCovered));
                stream.SetPosition(LoadCovered);
                tail.resize(stream.Read(tail.data(), tail.size()));
                Tree.SetTail(std::move(tail));
            }
        } catch (const std::bad_alloc&) {
            throw EOutOfMemory("not enough memory to load " + (FileName.empty() ? std::string("the file") : FileName)
                + " (" + std::to_string(stream.Size()) + " bytes)");
        }
    }
    Tree.ExpandAll();
    if (TSecNode* first = Tree.GetFirstNode()) Tree.MakeVisible(first);
    SetDocCommands(true);
    Changed();
    LoadProblem = StreamProblem(*this, ExtractFileName(FileName), stream.Size());
    // Saving a file that is no stream, or is cut short, asks first, as saving one with load errors does.
    if (!LoadProblem.empty() && stream.Size() != 0) ParseError = true;
    if (ShowLoadProblems) {
        if (!LoadErrors.empty() || (!LoadProblem.empty() && stream.Size() != 0))
            Ui.MessageBox(TMsgId::LoadErrors, "Strandel - Error", LoadReport(), TMsgIcon::Warning, mbOK, mbOK);
        else if (!LoadProblem.empty())
            Ui.ShowMessage(LoadProblem);
    }
    if (std::string note = KeptBytesNote(); !note.empty() && ShowLoadProblems) Ui.SetStatus(note);
}

std::string TApp::LoadReport() const
{
    std::string text;
    if (!LoadProblem.empty()) text = LoadProblem + (LoadErrors.empty() ? "\n" : "\n\n");
    for (const std::string& e : LoadErrors) text += e + "\n";
    if (LoadErrorsDropped) text += "... and " + GroupThousands(LoadErrorsDropped) + " more.\n";
    if (!LoadErrors.empty())
        text += "\nThe sections that follow such a section are read from its end, so every byte is kept, but the "
                "sizes in these headers disagree with each other.";
    else if (!text.empty())
        text += "\nWhat can be read is shown; every byte of the file is kept as it is.";
    return text;
}

// ---------------------------------------------------------------- recalculation

void TApp::CalcNodeSize(TSecNode* node)
{
    TSecRecord& rec = node->Rec;
    uint64_t size = 0;
    if (rec.HasData) {
        size = rec.Data.Size();
    } else if (node->HasChildren()) {
        for (TSecNode* c : *node) {
            CalcNodeSize(c);
            size += HeaderSize + c->Rec.Size;
            if (size > MaxStreamPos) throw ERangeError("Section sizes add up to more than 4 GiB - 1 bytes.");
        }
    }
    // The kept bytes after the children are part of the body.
    size += Tree.GapSize(node);
    if (size > MaxStreamPos) throw ERangeError("Section sizes add up to more than 4 GiB - 1 bytes.");
    rec.Size = uint32_t(size);
}

void TApp::RecalculateSectionSizes1Click()
{
    if (Tree.Count() == 0 && Tree.Tail().empty()) {
        RecalcSizes();
        return;
    }
    TCommand cmd(*this, "Recalculate Section Sizes");
    cmd.Commit(true);
}

void TApp::RecalcSizes()
{
    MarkModified();
    UpdateSizes();
}

void TApp::UpdateSizes()
{
    SizesFromFile = false;
    uint64_t total = Tree.Tail().size();
    for (uint32_t i = 0; i < Tree.TopCount(); ++i) {
        TSecNode* n = Tree.Top(i);
        CalcNodeSize(n);
        total += HeaderSize + n->Rec.Size;
        if (total > MaxStreamPos) throw ERangeError("Section sizes add up to more than 4 GiB - 1 bytes.");
    }
    Display.lblFileSize = "Size: " + std::to_string(total) + " Bytes";

    {
        TTreeUpdate update(Tree);
        uint64_t pos = 0;
        Tree.WalkFileOrder(
            [&](TSecNode* n) {
                TSecRecord& rec = n->Rec;
                pos += HeaderSize;
                // Only a node with both data and children (which no command makes) can push this past the limit.
                rec.Offset = uint32_t(std::min(pos, MaxStreamPos));
                if (rec.HasData) pos += rec.Size;
                rec.IsContainer = n->HasChildren();
                n->SetImageIndex(rec.HasData ? imgData : rec.IsContainer ? imgContainer : imgEmpty);
                Tree.Changed(n);
            },
            [&](const TSecNode* n) { pos += Tree.GapSize(n); });
    }
    if (TSecNode* sel = Tree.Selected()) ShowSection(sel);
    Changed();
}

void TApp::RefreshCaptions()
{
    // Captions are made from the records when they are shown; announcing the change redraws them all.
    {
        TTreeUpdate update(Tree);
        if (TSecNode* first = Tree.GetFirstNode()) Tree.Changed(first);
        if (TSecNode* sel = Tree.Selected()) ShowSection(sel);
    }
    Changed();
}

// ---------------------------------------------------------------- writing

namespace {
// Writes sections in file order: each node's header and data, then after its subtree its gap. The
// header promises Size bytes of data; a shorter buffer is padded with zeros.
struct TStreamWriter {
    const TSecTree& tree;
    uint64_t total = 0;
    uint8_t* p = nullptr;

    void Measure(const TSecNode* n) { total += HeaderSize + (n->Rec.HasData ? n->Rec.Size : 0); }
    void MeasureGap(const TSecNode* n) { total += tree.GapSize(n); }
    void Put(const TSecNode* n)
    {
        const TSecRecord& rec = n->Rec;
        PutU32LE(p, rec.SecType);
        PutU32LE(p + 4, rec.Size);
        PutU32LE(p + 8, rec.Version);
        p += HeaderSize;
        PutData(n);
    }
    void PutData(const TSecNode* n)
    {
        const TSecRecord& rec = n->Rec;
        if (rec.HasData) {
            uint32_t k = std::min(rec.Size, rec.Data.Size());
            if (k) std::memcpy(p, rec.Data.Memory(), k);
            if (k < rec.Size) std::memset(p + k, 0, rec.Size - k);
            p += rec.Size;
        }
    }
    void PutBytes(const std::vector<uint8_t>* b)
    {
        if (!b || b->empty()) return;
        std::memcpy(p, b->data(), b->size());
        p += b->size();
    }
    void PutGap(const TSecNode* n) { PutBytes(tree.Gap(n)); }

    TMemoryStream Allocate()
    {
        if (total > MaxStreamPos) throw ERangeError("The document is larger than 4 GiB - 1 bytes and cannot be written.");
        TMemoryStream out;
        out.AllocateUninitialized(size_t(total));
        p = out.Memory();
        return out;
    }
};
} // namespace

TMemoryStream TApp::WriteStream() const
{
    TStreamWriter w { Tree };
    Tree.WalkFileOrder([&](const TSecNode* n) { w.Measure(n); }, [&](const TSecNode* n) { w.MeasureGap(n); });
    w.total += Tree.Tail().size();
    TMemoryStream out = w.Allocate();
    Tree.WalkFileOrder([&](const TSecNode* n) { w.Put(n); }, [&](const TSecNode* n) { w.PutGap(n); });
    w.PutBytes(&Tree.Tail());
    return out;
}

TMemoryStream TApp::WriteBody(const TSecNode* node) const
{
    TStreamWriter w { Tree };
    TSecTree::WalkSubtree(node, [&](const TSecNode* n) { w.Measure(n); }, [&](const TSecNode* n) { w.MeasureGap(n); });
    w.total -= HeaderSize;
    TMemoryStream out = w.Allocate();
    // The section's own header is not part of its body.
    TSecTree::WalkSubtree(
        node, [&](const TSecNode* n) { n == node ? w.PutData(n) : w.Put(n); }, [&](const TSecNode* n) { w.PutGap(n); });
    return out;
}

bool TApp::SaveFile(bool askName, bool reload)
{
    if (ParseError) {
        TMsgButton r = Ui.MessageBox(TMsgId::SaveDespiteErrors, "Strandel - Error Warning",
            "Errors occured while parsing the file, saving might corrupt it!\nSave anyway?", TMsgIcon::Warning,
            mbYes | mbNo, mbNo);
        if (r != mbYes) return false;
    }
    std::string target = FileName;
    if (askName) {
        save.FileName = FileName;
        if (!Ui.SaveDialog(save)) return false;
        target = save.FileName;
    }
    {
        TBusy busy(Ui);
        TMemoryStream buffer = WriteStream();
        WriteFileSafely(target, buffer.Memory(), buffer.Size());
    }
    // A copy elsewhere, or the save before closing: the document stays as it is.
    if (!reload) return true;
    // The file is read back, as the loader sees it. When it comes back in the same shape with the same
    // records, the history still fits it and stays.
    const uint64_t before = ShapeDigest();
    THistory history = std::exchange(History, THistory());
    const bool sizesFromFile = SizesFromFile;
    Modified = false;
    OpenFile(false, target);
    if (!ParseError && ShapeDigest() == before) {
        History = std::move(history);
        History.MarkSaved();
        SizesFromFile = sizesFromFile;
        Changed();
    }
    return true;
}

uint64_t TApp::ShapeDigest() const
{
    // FNV-1a over every node's place and record fields.
    uint64_t h = 1469598103934665603ull;
    auto mix = [&h](uint64_t v) {
        for (int i = 0; i < 8; ++i) {
            h ^= (v >> (8 * i)) & 0xFF;
            h *= 1099511628211ull;
        }
    };
    Tree.WalkFileOrder(
        [&](const TSecNode* n) {
            const TSecRecord& r = n->Rec;
            mix(r.SecType);
            mix(uint64_t(r.Size) << 32 | r.Version);
            mix(uint64_t(r.Offset) << 32 | n->ChildCount());
            mix(uint64_t(r.IsContainer) | uint64_t(r.HasData) << 1 | uint64_t(n->ImageIndex()) << 2 | uint64_t(r.Data.Size()) << 8);
            mix(Tree.GapSize(n));
        },
        [&](const TSecNode*) { mix(0xFFFF); });
    mix(Tree.Tail().size());
    mix(FileVersion);
    return h;
}

bool TApp::QuerySaveChanges()
{
    if (!Modified) return true;
    TMsgButton r = Ui.MessageBox(TMsgId::SaveChanges, "Strandel - Save Changes?",
        "Save changes to " + ExtractFileName(FileName) + " before closing?", TMsgIcon::Question, mbYes | mbNo | mbCancel,
        mbYes);
    // Yes goes on only once the work is saved (a declined save of a file with load errors keeps it open).
    if (r == mbYes) return SaveFile(false, false);
    return r == mbNo;
}

void TApp::Close1Click()
{
    if (!QuerySaveChanges()) return;
    Tree.Clear();
    History.Clear();
    SizesFromFile = false;
    Display.Caption = WindowTitle;
    Display.lblFile = "No file loaded.";
    Display.lblFileHint.clear();
    Display.lblFileSize.clear();
    Display.lblFileVersion.clear();
    ResetSectionDisplay();
    Modified = false;
    SetDocCommands(false);
    Display.SetEnabled("Reopen1", FileExists(FileName));
    Ui.SetStatus("");
    Changed();
}

// ---------------------------------------------------------------- version stamps

void TApp::SetFileVersion(uint32_t stamp)
{
    if (Tree.Count() == 0) return;
    TCommand cmd(*this, "Change File Version");
    cmd.ChangeVersions();
    StampAll(stamp);
    cmd.CommitIfChanged(false);
}

void TApp::StampAll(uint32_t stamp)
{
    Tree.ForEach([stamp](TSecNode* n) { n->Rec.Version = stamp; });
    FileVersion = stamp;
    ShowFileVersion();
}

void TApp::Other1Click()
{
    std::string current = Hex8(FileVersion);
    std::string s = Trim(Ui.InputBox("Strandel - Change File Version", "Please enter the new file version (hex):", "0x" + current));
    if (s.starts_with("0x")) s.erase(0, 2);
    if (s == current) return;
    auto stamp = ParseHexStamp(s);
    if (!stamp) {
        Ui.ShowMessage("An error occured, file version not changed.");
        return;
    }
    SetFileVersion(*stamp);
}

void TApp::ShowRWVersion1Click() { Ui.ShowMessage("RW Version: " + VersionText(FileVersion)); }

void TApp::lblFileVersionClick()
{
    if (Tree.Count() > 0) ShowRWVersion1Click();
}

// ---------------------------------------------------------------- tree text

void TApp::WriteTreeText(const std::function<void(std::string_view)>& sink) const
{
    std::string buf;
    buf.reserve(1 << 16);
    std::vector<const TSecNode*> stack; // ancestors of the node being written
    for (TSecNode* n = Tree.GetFirstNode(); n; n = Tree.GetNext(n)) {
        while (!stack.empty() && stack.back() != n->Parent()) stack.pop_back();
        buf.append(stack.size(), '\t');
        AppendCaption(buf, n->Rec);
        buf += "\r\n";
        if (n->HasChildren()) stack.push_back(n);
        if (buf.size() > (1 << 16) - 1024) {
            sink(buf);
            buf.clear();
        }
    }
    if (!buf.empty()) sink(buf);
}

std::string TApp::TreeText() const
{
    std::string s;
    WriteTreeText([&s](std::string_view chunk) { s += chunk; });
    return s;
}

} // namespace strandel
