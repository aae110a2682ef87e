// The Ui port: everything the document logic asks the user or shows goes through this interface. The
// editor implements it with Qt dialogs, tests with a scripted answerer, the command-line tool with
// answers taken from its flags.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace strandel {

enum class TMsgIcon { None, Information, Warning, Error, Question };

enum TMsgButton : unsigned {
    mbNone = 0,
    mbOK = 1,
    mbYes = 2,
    mbNo = 4,
    mbCancel = 8,
};

// Which message or question a message box is: the command-line tool and the tests answer by it.
enum class TMsgId {
    NestingLimit,      // the load reached the nesting limit (OK)
    LoadErrors,        // sections that run past their parent's end (OK)
    SaveDespiteErrors, // the file had errors while loading: save anyway? (Yes/No)
    ConvertDespiteErrors, // a batch's file is no sound stream: convert and save it anyway? (Yes/No)
    SaveChanges,       // save changes before closing? (Yes/No/Cancel)
    ReimportData,      // the hex editor has the section: reimport its data? (Yes/No/Cancel)
    ConvertUserData,   // convert the frame list's user data to frames? (Yes/No)
    ConvertDff,        // convert the model to RW 3.4? (Yes/No)
    ConvertTxd,        // convert the dictionary for the Xbox? (Yes/No)
    BatchConvert,      // apply a conversion to the files listed? (Yes/No)
    BatchRepair,       // apply a repair to the archive entries listed? (Yes/No)
    AssociateFiles,    // make Strandel the program for .dff files? (Yes/No)
    RemoveRecent,      // a recent file is gone: remove it from the list? (Yes/No)
    FileChangedOnDisk, // another program changed the file read since it was opened: save anyway? (Yes/No)
    FileCutShort,      // another program cut the open file short: its lost bytes read as zeros (OK)
};

// State of one file dialog: what it shows and what it remembers between uses.
struct TFileDialog {
    std::string Name;       // component name: open, save, importdlg, exportdlg, DlgSaveAsText
    std::string Title;
    std::string Filter;     // "Description|pattern; pattern|Description|pattern"
    std::string DefaultExt; // added when the user types a name without extension
    std::string FileName;   // preset and result
    std::string InitialDir;
    bool OverwritePrompt = false;
    bool MustExist = false;
    bool ProgramsOnly = false; // lists only the files the user may run (and folders)
};

class TUi {
public:
    virtual ~TUi() = default;
    // A plain notice: caption "Strandel", one OK button.
    virtual void ShowMessage(const std::string& text) = 0;
    // A question or warning; returns the button pressed (mbCancel, or mbNo without a Cancel button,
    // when the box was closed otherwise).
    virtual TMsgButton MessageBox(TMsgId id, const std::string& caption, const std::string& text, TMsgIcon icon,
        unsigned buttons, TMsgButton defaultButton)
        = 0;
    // A question over a scrollable list of lines (the files a command is about to change, say), however
    // many there are; returns the button pressed as MessageBox does. A front end without such a list asks
    // with the lines under the text, after a blank line.
    virtual TMsgButton AskWithList(TMsgId id, const std::string& caption, const std::string& text,
        const std::vector<std::string>& lines, TMsgIcon icon, unsigned buttons, TMsgButton defaultButton)
    {
        std::string all = text + "\r\n";
        for (const std::string& line : lines) all += "\r\n" + line;
        return MessageBox(id, caption, all, icon, buttons, defaultButton);
    }
    // A report of many lines in one box: the text over a scrollable list of the lines (a line may hold
    // line breaks of its own), one OK button. A front end without such a list shows the text and the
    // lines in one plain message.
    virtual void ShowReport(const std::string& /*caption*/, const std::string& text,
        const std::vector<std::string>& lines, TMsgIcon /*icon*/)
    {
        std::string all = text;
        if (!lines.empty()) all += "\r\n";
        for (const std::string& line : lines) all += "\r\n" + line;
        ShowMessage(all);
    }
    // File dialogs: true when the user chose a file (then dlg.FileName holds it).
    virtual bool OpenDialog(TFileDialog& dlg) = 0;
    virtual bool SaveDialog(TFileDialog& dlg) = 0;
    // Returns the text entered; on cancel the preset text.
    virtual std::string InputBox(const std::string& caption, const std::string& prompt, const std::string& preset) = 0;

    // The section type chooser: shows type (the start value), returns true with the chosen type, or false
    // and type unchanged when cancelled. A front end without one cancels.
    virtual bool ChooseSecType(const std::string& /*caption*/, uint32_t& /*type*/) { return false; }

    // A list to tick: the prompt over the items, each with a check box; ticked holds the boxes' start
    // state and gets the user's choice. False, with ticked unchanged, when cancelled. A front end without
    // one cancels.
    virtual bool ChooseItems(const std::string& /*caption*/, const std::string& /*prompt*/,
        const std::vector<std::string>& /*items*/, std::vector<bool>& /*ticked*/)
    {
        return false;
    }

    // Starts a program on one file argument, without waiting for it (never through a shell). Returns false
    // with a reason when it could not be started; a front end without programs starts none.
    virtual bool StartProgram(const std::string& /*program*/, const std::string& /*file*/, std::string& error)
    {
        error = "starting programs is not available here";
        return false;
    }

    // Starts a program with an argument list (possibly empty), without waiting for it and never through
    // a shell. Returns false with a reason when it could not be started.
    virtual bool RunProgram(const std::string& /*program*/, const std::vector<std::string>& /*args*/, std::string& error)
    {
        error = "starting programs is not available here";
        return false;
    }
    // Opens a file, a web address or a mail link with the desktop's program for it. Returns false with
    // a reason when nothing could open it.
    virtual bool ShellOpen(const std::string& /*target*/, std::string& error)
    {
        error = "opening documents is not available here";
        return false;
    }

    // The folder browser: prompt as its title, start preselected; the chosen folder, empty when cancelled.
    virtual std::string ChooseFolder(const std::string& /*prompt*/, const std::string& /*start*/) { return {}; }

    virtual void SetProgress(int /*percent*/) { }
    virtual void SetBusy(bool /*busy*/) { }
    // Lets pending window events run.
    virtual void ProcessMessages() { }
    virtual void SetStatus(const std::string& /*text*/) { }
    // The display record (labels, caption, command states) changed and should be shown again.
    virtual void DisplayChanged() { }
};

// A Ui for work nobody watches (a copy checked off the window's thread, a fuzz run): every question gets
// its default button (OK when it names none), every dialog is cancelled, nothing is shown.
class TSilentUi : public TUi {
public:
    void ShowMessage(const std::string&) override { }
    TMsgButton MessageBox(TMsgId, const std::string&, const std::string&, TMsgIcon, unsigned, TMsgButton def) override
    {
        return def == mbNone ? mbOK : def;
    }
    bool OpenDialog(TFileDialog&) override { return false; }
    bool SaveDialog(TFileDialog&) override { return false; }
    std::string InputBox(const std::string&, const std::string&, const std::string& preset) override { return preset; }
};

// Shows the hourglass for the lifetime of the object.
class TBusy {
public:
    explicit TBusy(TUi& ui)
        : ui_(ui)
    {
        ui_.SetBusy(true);
    }
    ~TBusy() { ui_.SetBusy(false); }
    TBusy(const TBusy&) = delete;
    TBusy& operator=(const TBusy&) = delete;

private:
    TUi& ui_;
};

} // namespace strandel
