// The application object: the open document (section tree and document state), the options, the
// catalogue, the recent files, the dialog states and the display record, with the document commands
// that load, recalculate, restamp and save. One object per editor window (tests make as many as they
// like); everything it asks or shows goes through the Ui port.
#pragma once

#include "Catalogue.h"
#include "Display.h"
#include "History.h"
#include "Options.h"
#include "ReadStream.h"
#include "RecentFiles.h"
#include "SecTree.h"
#include "Ui.h"

#include <array>
#include <cstdint>
#include <string_view>
#include <functional>
#include <string>

namespace strandel {

constexpr int MaxSecDepth = 48;
inline const std::string AppTitle = "Strandel";
inline const std::string DefaultHomepage = "https://strandel.example.org/";
inline const std::string DefaultMail = "Strandel developers <strandel@example.org>";
inline const std::string WindowTitle = "Strandel 0.4 BETA";
inline const std::string SupportAddress = "strandel@example.org";

// Filters of the stream file dialogs.
inline const std::string StreamFilter = "GTA's RW Files (*.dff; *.txd; *.anm)|*.dff; *.txd; *.anm|"
                                        "All RW Files (*.rws; *.anm; *.bsp; *.dff; *.dma; *.txd)|"
                                        "*.rws; *.anm; *.bsp; *.dff; *.dma; *.txd|All Files (*.*)|*.*";

class TApp;
// Names of the node's type and of its ancestors, outermost first, joined by " > ".
std::string SecPath(const TApp& app, const TSecNode* node);

class TApp {
public:
    explicit TApp(TUi& ui);
    TApp(const TApp&) = delete;
    TApp& operator=(const TApp&) = delete;

    TUi& Ui;
    TSecTree Tree;

    // Document state.
    std::string FileName;
    uint32_t FileVersion = 0;
    bool Modified = false;
    bool ParseError = false;
    // The sizes and offsets are still the ones the file was loaded with (no recalculation since).
    bool SizesFromFile = false;
    // Undo and redo of every change to the document (see TCommand).
    THistory History;

    TOptions Options;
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
    // Folder of the settings, a user's own catalogue and PlayerIBMs.bin (ProgramFolder() unless a test
    // names another).
    std::string HomeFolder;

    // --- model and captions
    void MarkModified();
    // Sets or clears the modified state with the caption's "*" (undo back to the saved state clears it).
    void SetModified(bool on);
    // The version label from FileVersion.
    void ShowFileVersion();
    const std::string& SecTypeName(uint32_t type) const { return Catalogue.SecTypeName(type); }
    std::string SecCaption(const TSecRecord& rec) const;
    void AppendCaption(std::string& out, const TSecRecord& rec) const;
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
    // Reads the section at the stream's position with its subtree; returns its node (none when the nesting
    // limit stopped it).
    TSecNode* ReadSection(TReadStream& stream, int depth, TSecNode* parent, uint32_t versionOverride);
    // Reads sections from the stream's position on while a whole header with the document's version
    // follows (the first one read sets the version when there is none yet). Afterwards LoadCovered is the
    // end of the last byte the sections took; what follows is not part of them. depth is the nesting
    // depth the sections take in the document (parent's level + 1 when they go below a section), so
    // that the nesting limit counts from the document's top level as it does when the file is opened.
    void ReadSections(TReadStream& stream, TSecNode* parent, uint32_t versionOverride, int depth = 0);
    // Opens a file as the document; remember lists it among the recent files (a batch run's files are
    // not listed).
    bool OpenFile(bool showDialog, std::string name, bool remember = true);
    // Replaces the document by the sections of an open stream (what OpenFile does once the file is open):
    // clears the tree and the flags, reads every top-level section and keeps the bytes the sections do
    // not cover. Throws on a section that ends beyond 4 GiB - 1 (the sections read so far stay).
    void LoadDocument(TReadStream& stream);
    void Open1Click() { OpenFile(true, FileName); }
    void Reopen1Click() { OpenFile(false, FileName); }
    void lblFileClick() { OpenFile(true, FileName); }
    void AddRecentFile(const std::string& path);
    // Problems of the last load that do not stop it (a child that runs past its parent's end), one text
    // each; they set ParseError.
    std::vector<std::string> LoadErrors;
    size_t LoadErrorsDropped = 0;
    // What keeps the last file loaded from being a whole stream (StreamProblem): empty, not a RenderWare
    // stream, or cut short inside a section; empty text when nothing. All but an empty file set ParseError.
    std::string LoadProblem;
    // Whether a load shows its problems and errors in a message box, and what it keeps in the status bar
    // (a batch, and a conversion that reports the problem as its error, say it themselves).
    bool ShowLoadProblems = true;
    // The text the load's message box shows: the problem, then the errors; empty when there is neither.
    std::string LoadReport() const;
    // "2,048 bytes after the last section are kept as they are": what the document keeps besides its
    // sections (empty when nothing).
    std::string KeptBytesNote() const;

    // --- recalculation
    // Marks the document modified and recalculates every size and offset (UpdateSizes).
    void RecalcSizes();
    // Recomputes sizes and offsets from the tree, sets the flags and icons, refreshes the captions and
    // shows the selected section again.
    void UpdateSizes();
    void CalcNodeSize(TSecNode* node);
    void RefreshCaptions();
    // The menu command: one undoable step.
    void RecalculateSectionSizes1Click();

    // --- writing
    // Assembles the whole stream in memory: every node in pre-order, its header, then its data.
    TMemoryStream WriteStream() const;
    // The body of one section as it stands in the written stream: its data, or its children with their
    // headers and everything below them, then its gap.
    TMemoryStream WriteBody(const TSecNode* node) const;
    // Returns true when the file was written.
    bool SaveFile(bool askName, bool reload);
    bool QuerySaveChanges();
    // A digest of the tree's shape and record fields (not the data bytes): equal digests mean a file read
    // back came back as it was.
    uint64_t ShapeDigest() const;
    void Close1Click();
    bool FormCloseQuery() { return QuerySaveChanges(); }
    void Save1Click() { SaveFile(false, true); }
    void SaveAs1Click() { SaveFile(true, true); }
    void SaveCopyAs1Click() { SaveFile(true, false); }

    // --- version stamps
    // Restamps every section and the document (one undoable step).
    void SetFileVersion(uint32_t stamp);
    // The same inside a command that records it (TCommand::ChangeVersions first).
    void StampAll(uint32_t stamp);
    void Other1Click();
    void ShowRWVersion1Click();
    void lblFileVersionClick();

    // Writes the section tree as text: one line per node in pre-order, a TAB per level of depth, the
    // caption, CR LF.
    void WriteTreeText(const std::function<void(std::string_view)>& sink) const;
    std::string TreeText() const;

private:
    void ResetSectionDisplay();
    void SetDocCommands(bool enabled);
    void Changed() { Ui.DisplayChanged(); }

    std::array<TSecHeader, MaxSecDepth> LoadHeaders {};
    std::array<uint64_t, MaxSecDepth> LoadEnds {};
    std::array<TSecNode*, MaxSecDepth> LoadNodes {};
    uint64_t LoadCovered = 0; // end of the last byte that the sections read so far took
    static constexpr size_t MaxLoadErrors = 20;
    void ReportOverflow(const TSecNode* child, uint64_t headerAt, uint64_t childEnd, uint64_t parentEnd);
};

} // namespace strandel
