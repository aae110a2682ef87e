// What the command handlers of strandel-cli share: the Ui that answers from the command line, the run's
// document and outputs, and the checks of inputs, outputs and section indexes.
#pragma once

#include "App.h"
#include "CliCommands.h"
#include "Img.h"
#include "Ui.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace strandel {

// Questions are answered from the command line; messages go to the error output, one line each.
class TCliUi : public TUi {
public:
    explicit TCliUi(TCliOutput& err)
        : err_(err)
    {
    }
    std::string SaveTarget;
    bool Force = false;

    // "strandel-cli: TEXT" with the text's line breaks made blanks.
    void Say(const std::string& text);

    void ShowMessage(const std::string& text) override { Say(text); }
    TMsgButton MessageBox(TMsgId id, const std::string& caption, const std::string& text, TMsgIcon icon,
        unsigned buttons, TMsgButton def) override;
    // A report: its text, then each of its lines, one a line.
    void ShowReport(const std::string& caption, const std::string& text, const std::vector<std::string>& lines,
        TMsgIcon icon) override;
    // Status reports (what a load kept besides its sections) are notes on the error output.
    void SetStatus(const std::string& text) override
    {
        if (!text.empty()) Say(text);
    }
    bool OpenDialog(TFileDialog&) override { return false; }
    bool SaveDialog(TFileDialog& dlg) override
    {
        dlg.FileName = SaveTarget;
        return true;
    }
    std::string InputBox(const std::string&, const std::string&, const std::string& preset) override { return preset; }

    static std::string OneLine(std::string s);

private:
    TCliOutput& err_;
};

// One run of a command: the document it works on and where it prints.
struct TCliRun {
    TCliOutput& Out;
    TCliOutput& Err;
    TCliUi& Ui;
    TApp& App;
};

// Text for the terminal or a pipe, with lines ended by LF: the document's texts (the tree, the display of
// a section) end their lines with CR LF, as the files the program writes do, and a CR right before an LF
// is left out here. A CR elsewhere is kept. Buffers in blocks, so that the tree and dump of a huge file
// cost one write per block.
class TLfOutput : public TCliOutput {
public:
    explicit TLfOutput(TCliOutput& to)
        : to_(to)
    {
    }
    ~TLfOutput() override;
    void Write(std::string_view text) override;
    bool Flush() override;

private:
    TCliOutput& to_;
    std::string buf_;
    bool pendingCr_ = false; // a CR ended the last text: kept unless an LF follows
};

// Throws the message when the output failed: what was printed did not all arrive.
void FlushOrThrow(TCliOutput& out, const char* message = "cannot write to standard output");

void CheckInput(const std::string& path);
// Loads path as the run's document (after CheckInput); ARCHIVE:ENTRY loads an entry of an IMG archive.
void Load(TApp& app, const std::string& path);
// An output that is not the document itself (a section's body, a picture, a list) must not replace one of
// the files read: that would lose the file.
void CheckOutput(const std::string& path, const std::vector<std::string>& inputs = {});
// The stream files of a folder and the folders below it (.dff, .txd, .anm in any letter case), sorted.
std::vector<std::string> StreamFilesIn(const std::string& folder);
// Files as given, each folder replaced by its stream files.
std::vector<std::string> StreamFilesOf(const std::vector<std::string>& paths);

// A stream a command works on: a file, or an entry of an IMG archive named "ARCHIVE:ENTRY" (what Load and
// SaveTo take).
struct TStreamItem {
    std::string Name;
    std::shared_ptr<const TImgArchive> Archive; // an entry's archive, its directory read once for all its entries
    size_t Entry = 0; // the entry's index in it
    std::string Problem; // why the archive it comes from cannot be read
};
// Whether a path given for files is an archive whose entries are meant: a .img or .dir (any letter case)
// that is no folder.
bool IsArchiveArgument(const std::string& path);
// The entries of an archive whose names end in one of the extensions (any letter case), in the order of its
// directory; of a name met twice only the first, which the games read and ARCHIVE:ENTRY names. What is odd
// about the archive is said on ui. One item holding the reason when it cannot be read.
std::vector<TStreamItem> ArchiveItems(
    const std::string& archive, const std::vector<std::string>& extensions, TCliUi& ui);
// Files as given, each folder replaced by its stream files and each archive by its .dff, .txd and .anm
// entries.
std::vector<TStreamItem> StreamItemsOf(const std::vector<std::string>& paths, TCliUi& ui);
// Loads an item as the run's document (a file as Load does, an entry from the archive read already); throws
// EFOpenError with the reason when its archive cannot be read.
void LoadItem(TApp& app, const TStreamItem& item);
// Writes the document to path as `save` does; ARCHIVE:ENTRY replaces (or adds) the entry in the archive.
void SaveTo(TApp& app, TCliUi& ui, const std::string& path);

// Digits only: strtoull alone would also take " 1", "+1" and "-1" (as a huge number). A number too big is
// UINT64_MAX.
std::optional<uint64_t> ParseDigits(const std::string& text);
// A pre-order section index as `show` and `tree` count them.
size_t ParseIndex(const std::string& text);
// The section at a pre-order index (text is the index as given, for the error).
TSecNode* NodeAt(const TApp& app, size_t index, const std::string& text);

// The groups of commands, each defined beside its handlers.
std::vector<TCliCommand> DocumentCommands();
std::vector<TCliCommand> ConvertCommands();
std::vector<TCliCommand> TextureCommands();
std::vector<TCliCommand> RenderCommands();
std::vector<TCliCommand> CheckCommands();
std::vector<TCliCommand> ValueCommands();
std::vector<TCliCommand> EntryCommands();
std::vector<TCliCommand> DiffCommands();
std::vector<TCliCommand> RepairCommands();
std::vector<TCliCommand> ImgCommands();

} // namespace strandel
