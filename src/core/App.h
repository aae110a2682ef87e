// The application object: the Ui port, the options, the catalogue, the recent files, the dialog states
// and the display record, holding the open document (TDocument), with the commands that open, show,
// recalculate, restamp and save it. One object per editor window (tests make as many as they like);
// everything it asks or shows goes through the Ui port.
#pragma once

#include "Catalogue.h"
#include "Display.h"
#include "Document.h"
#include "History.h"
#include "Options.h"
#include "ProgramVersion.h"
#include "ReadStream.h"
#include "RecentFiles.h"
#include "SecTree.h"
#include "Ui.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace strandel {

inline const std::string AppTitle = "Strandel";
inline const std::string DefaultHomepage = "https://strandel.example.org/";
inline const std::string DefaultMail = "Strandel developers <strandel@example.org>";
inline const std::string WindowTitle = ProgramTitle;
inline const std::string SupportAddress = "strandel@example.org";

// Filters of the stream file dialogs.
inline const std::string StreamFilter = "GTA's RW Files (*.dff; *.txd; *.anm)|*.dff; *.txd; *.anm|"
                                        "All RW Files (*.rws; *.anm; *.bsp; *.dff; *.dma; *.txd)|"
                                        "*.rws; *.anm; *.bsp; *.dff; *.dma; *.txd|All Files (*.*)|*.*";
// What Open offers: the streams, and the IMG archives whose entries it lists.
inline const std::string OpenFilter = StreamFilter.substr(0, StreamFilter.rfind("All Files"))
    + "IMG Archives (*.img; *.dir)|*.img; *.dir|All Files (*.*)|*.*";

// Documents that live inside another file (an entry of an archive, "ARCHIVE:ENTRY"): where they are read
// from and written to. The window and the command-line tool install one; without it every name is a
// file of its own.
class TDocumentStore {
public:
    virtual ~TDocumentStore() = default;
    // Whether the name is one of its documents.
    virtual bool Holds(const std::string& name) const = 0;
    // The document's bytes; throws EFOpenError when it cannot be read.
    virtual std::vector<uint8_t> Read(const std::string& name) = 0;
    // Writes the bytes as the document, replacing it or adding it; throws EStrandelError when it cannot.
    virtual void Write(const std::string& name, const uint8_t* data, size_t size) = 0;
    // Whether the name is a file that holds documents (an archive) rather than a document.
    virtual bool IsContainer(const std::string& name) const = 0;
    // The documents a container holds, named as Read takes them, in the container's order (a name held
    // twice once: the one Read gives); throws EFOpenError when the container cannot be read.
    virtual std::vector<std::string> List(const std::string& container) = 0;
};

class TApp;
// Names of the node's type and of its ancestors, outermost first, joined by " > ".
std::string SecPath(const TApp& app, const TSecNode* node);
// The same appended to out.
void AppendSecPath(std::string& out, const TApp& app, const TSecNode* node);
// The same with each type named by name(type), which returns a string that outlives the call: a caller
// naming many sections keeps its own lookups of the catalogue.
template <typename Name>
void AppendSecPathNamed(std::string& out, const TSecNode* node, const Name& name)
{
    // Ancestors first: the nesting limit keeps the chain short, deeper ones (never loaded) are walked twice.
    std::array<const TSecNode*, 64> chain;
    size_t n = 0;
    for (const TSecNode* p = node; p && n < chain.size(); p = p->Parent()) chain[n++] = p;
    if (n == chain.size() && chain[n - 1]->Parent()) {
        std::string rest;
        AppendSecPathNamed(rest, chain[n - 1]->Parent(), name);
        out += rest;
        out += " > ";
    }
    while (n > 0) {
        out += name(chain[--n]->Rec.SecType);
        if (n) out += " > ";
    }
}

class TApp : private TDocumentView {
public:
    explicit TApp(TUi& ui);
    TApp(const TApp&) = delete;
    TApp& operator=(const TApp&) = delete;

    TUi& Ui;
    // The open document (an empty one when none is open).
    TDocument Doc;

    TOptions Options;
    TWindowPlacement Window;
    TSecCatalogue Catalogue;
    TRecentFiles RecentFiles;
    TDisplay Display;
    TFileDialog open, save, importdlg, exportdlg, DlgSaveAsText;
    // Where the Help menu leads: the homepage and the support mail recipient ("Name <address>"), kept in
    // the settings file.
    std::string Homepage = DefaultHomepage;
    std::string Mail = DefaultMail;

    // Texts read from section data show control bytes as "\xNN": set by the command-line tool, whose
    // output goes to terminals. The window and the text exports keep the bytes as they are.
    bool EscapeDataText = false;
    // Decimal separator of the user's locale, for the decoders' fixed-point values.
    char DecimalSeparator = '.';
    // Sets the progress bar (0..100), telling the Ui only when the value changes (and of every 0, which
    // starts a piece of work).
    void SetProgress(int percent);

    // Shows a section in the inspection area; the inspection library installs the real one.
    std::function<void(TSecNode*)> OnShowSection;
    // The recent-files list changed (the window rebuilds its submenu).
    std::function<void()> OnRecentChanged;
    // A file is about to be read into the document (the old one is still there), and has been read (shown
    // with every section expanded and the first in view): the window keeps what the user was looking at
    // across a save or a reopen.
    std::function<void()> OnDocumentLoading;
    std::function<void()> OnDocumentLoaded;
    // A batch over many documents starts (true, after the open document was closed) and ends (false): in
    // between each document is opened, worked on and saved in turn, and a window need not follow them.
    std::function<void(bool running)> OnBatch;
    // Folder of the settings, a user's own catalogue and PlayerIBMs.bin (ProgramFolder() unless a test
    // names another).
    std::string HomeFolder;

    // --- model and captions
    void MarkModified() { Doc.MarkModified(); }
    // Sets or clears the modified state; the caption's "*" follows (undo back to the saved state clears it).
    void SetModified(bool on) { Doc.SetModified(on); }
    // The version label from FileVersion.
    void ShowFileVersion();
    const std::string& SecTypeName(uint32_t type) const { return Catalogue.SecTypeName(type); }
    std::string SecCaption(const TSecRecord& rec) const;
    void AppendCaption(std::string& out, const TSecRecord& rec) const;
    // The same with the type's name looked up already.
    void AppendCaption(std::string& out, const TSecRecord& rec, const std::string& name) const;
    std::string Caption(const TSecNode* node) const { return SecCaption(node->Rec); }
    void ShowSection(TSecNode* node);
    // Selects a node (none: no selection) and shows it, whether or not a window follows the tree.
    void SelectSection(TSecNode* node);

    // --- catalogue
    // The catalogue to load: RW_Secs.ini in HomeFolder when the user keeps one there, else the one shipped
    // with the program (looked up at every load, so a reload finds a catalogue the user has just made).
    std::string CataloguePath() const;
    void LoadSectionTypes();
    void ReloadSectionTypes1Click();

    // --- loading
    // Opens a file as the document; remember lists it among the recent files (a batch run's files are
    // not listed). A name the store holds is read from it; a container of documents is handed to
    // OnOpenContainer (the window lists its entries) and opens no document.
    bool OpenFile(bool showDialog, std::string name, bool remember = true);
    TDocumentStore* Store = nullptr;
    std::function<void(const std::string& container)> OnOpenContainer;
    // Whether the name is a file, or a document of the store.
    bool DocumentExists(const std::string& name) const;
    // Replaces the document by the sections of an open stream (what OpenFile does once the file is open)
    // and shows it: clears the tree and the flags, reads every top-level section and keeps the bytes the
    // sections do not cover. keepHistory: the stream is the document just written (see
    // TDocument::Load). Throws on a section that ends beyond 4 GiB - 1 (the sections read so far stay).
    void LoadDocument(TReadStream& stream, bool keepHistory = false);
    // The load options of this application: error texts name sections by their catalogue names, and the
    // progress bar follows the read.
    TLoadOptions LoadOptions();
    // The warning of a load that reached the nesting limit (see TLoadResult::NestingLimitFirst).
    void WarnNestingLimit();
    void Open1Click() { OpenFile(true, Doc.FileName); }
    void Reopen1Click() { OpenFile(false, Doc.FileName); }
    void lblFileClick() { OpenFile(true, Doc.FileName); }
    void AddRecentFile(const std::string& path);
    // Whether a load shows its problems and errors in a message box, and what it keeps in the status bar
    // (a batch, and a conversion that reports the problem as its error, say it themselves).
    bool ShowLoadProblems = true;

    // --- recalculation
    // Marks the document modified and recalculates every size and offset (UpdateSizes).
    void RecalcSizes() { Doc.RecalcSizes(); }
    // Recomputes sizes and offsets from the tree, sets the flags and icons, refreshes the captions and
    // shows the selected section again.
    void UpdateSizes() { Doc.UpdateSizes(); }
    void RefreshCaptions();
    // The menu command: one undoable step.
    void RecalculateSectionSizes1Click();

    // --- writing
    // Returns true when the file was written.
    bool SaveFile(bool askName, bool reload);
    bool QuerySaveChanges();
    void Close1Click();
    bool FormCloseQuery() { return QuerySaveChanges(); }
    void Save1Click() { SaveFile(false, true); }
    void SaveAs1Click() { SaveFile(true, true); }
    void SaveCopyAs1Click()
    {
        if (SaveFile(true, false)) Ui.SetStatus("Copy saved as " + save.FileName);
    }

    // --- version stamps
    // Restamps every section and the document (one undoable step).
    void SetFileVersion(uint32_t stamp);
    // The same inside a command that records it (TCommand::ChangeVersions first).
    void StampAll(uint32_t stamp);
    void Other1Click();
    void ShowRWVersion1Click();
    void lblFileVersionClick();

    // Writes the section tree as text: one line per node in pre-order, a TAB per level of depth, the
    // caption, CR LF (or the line end given).
    void WriteTreeText(const std::function<void(std::string_view)>& sink, std::string_view eol = "\r\n") const;
    std::string TreeText() const;

    // Tells once per file when the document's bytes were cut short by another program while open (a
    // look at a section found them gone, and they read as zeros).
    void TellFilesCutShort();

private:
    std::vector<const TFileBytes*> toldCutShort_;
    // What the document tells: the labels, the caption, the shown section and the status bar follow.
    void SizesChanged(uint64_t total) override;
    void VersionChanged() override;
    void RecordChanged(TSecNode* node) override;
    void ModifiedChanged() override;
    void Select(TSecNode* node) override { SelectSection(node); }
    void StepDone() override { Changed(); }
    void Status(const std::string& text) override { Ui.SetStatus(text); }

    void ResetSectionDisplay();
    void SetDocCommands(bool enabled);
    void Changed() { Ui.DisplayChanged(); }
};

} // namespace strandel
