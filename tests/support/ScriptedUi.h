// A Ui that replays queued answers and records everything it was asked or shown. An unexpected question
// fails the test instead of blocking.
#pragma once

#include "App.h"
#include "ChunkBuilder.h"
#include "Ui.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace strandel::test {

struct TAsked {
    TMsgId Id = TMsgId::NestingLimit;
    std::string Caption;
    std::string Text;
    TMsgIcon Icon = TMsgIcon::None;
    unsigned Buttons = 0;
    TMsgButton Default = mbNone;
    std::vector<std::string> Lines; // the list under the text (AskWithList)
};

struct TReport {
    std::string Caption;
    std::string Text;
    std::vector<std::string> Lines;
    TMsgIcon Icon = TMsgIcon::None;
};

struct TInputAsked {
    std::string Caption;
    std::string Prompt;
    std::string Preset;
};

class ScriptedUi : public TUi {
public:
    std::deque<TMsgButton> Answers;                 // for MessageBox, in order
    std::map<TMsgId, TMsgButton> AnswerTo;          // for MessageBox by id (before Answers)
    std::deque<std::optional<std::string>> Files;   // for Open/SaveDialog (nullopt: cancel)
    std::deque<std::optional<std::string>> Inputs;  // for InputBox (nullopt: cancel)
    std::deque<std::optional<uint32_t>> Types;      // for ChooseSecType (nullopt: cancel)
    std::deque<std::optional<std::string>> Folders; // for ChooseFolder (nullopt: cancel)
    // For ChooseItems: the items to tick by their text (nullopt: cancel); none left, the start state is taken.
    std::deque<std::optional<std::vector<std::string>>> Ticks;
    std::vector<std::vector<std::string>> ItemsShown; // the items of every ChooseItems, "[x] item" when ticked at the start
    std::vector<std::string> FolderPrompts;         // "prompt|start" for each folder browser
    // Runs for StartProgram (program, file); returns false to refuse the start. None: refused.
    std::function<bool(const std::string&, const std::string&)> Program;
    std::vector<std::string> Started;               // "program file" for each start
    std::vector<std::vector<std::string>> Runs;     // program and arguments of each RunProgram
    bool RunSucceeds = true;
    std::vector<std::string> Opened;                // targets of ShellOpen
    bool OpenSucceeds = true;
    std::vector<TAsked> Asked;
    std::vector<TInputAsked> InputsAsked;           // every InputBox shown
    std::vector<std::string> Messages;              // ShowMessage texts
    std::vector<TReport> Reports;                   // every ShowReport
    std::vector<std::string> DialogsShown;          // names of file dialogs in order
    std::vector<TFileDialog> DialogStates;          // each file dialog as it was shown
    std::vector<std::string> Statuses;              // status bar texts (not the clearing of it)
    int Busy = 0;

    void ShowMessage(const std::string& text) override { Messages.push_back(text); }
    TMsgButton MessageBox(TMsgId id, const std::string& caption, const std::string& text, TMsgIcon icon,
        unsigned buttons, TMsgButton def) override
    {
        Asked.push_back({ id, caption, text, icon, buttons, def, {} });
        if (auto it = AnswerTo.find(id); it != AnswerTo.end()) return it->second;
        // The load's report has only OK: unless a test scripts it, it is taken as read (tests that count
        // what was asked still see it in Asked).
        if (Answers.empty() && id == TMsgId::LoadErrors && buttons == mbOK) return mbOK;
        if (Answers.empty()) {
            ADD_FAILURE() << "unexpected question: " << caption << ": " << text;
            return (buttons & mbCancel) ? mbCancel : (buttons & mbNo) ? mbNo : mbOK;
        }
        TMsgButton a = Answers.front();
        Answers.pop_front();
        return a;
    }
    // Asked and answered as MessageBox, with the lines kept apart from the text.
    TMsgButton AskWithList(TMsgId id, const std::string& caption, const std::string& text,
        const std::vector<std::string>& lines, TMsgIcon icon, unsigned buttons, TMsgButton def) override
    {
        const TMsgButton answer = MessageBox(id, caption, text, icon, buttons, def);
        Asked.back().Lines = lines;
        return answer;
    }
    void ShowReport(const std::string& caption, const std::string& text, const std::vector<std::string>& lines,
        TMsgIcon icon) override
    {
        Reports.push_back({ caption, text, lines, icon });
    }
    bool OpenDialog(TFileDialog& dlg) override { return Dialog(dlg); }
    bool SaveDialog(TFileDialog& dlg) override { return Dialog(dlg); }
    std::string InputBox(const std::string& caption, const std::string& prompt, const std::string& preset) override
    {
        InputsAsked.push_back({ caption, prompt, preset });
        if (Inputs.empty()) {
            ADD_FAILURE() << "unexpected input box";
            return preset;
        }
        auto a = Inputs.front();
        Inputs.pop_front();
        return a ? *a : preset;
    }
    bool ChooseItems(const std::string&, const std::string&, const std::vector<std::string>& items,
        std::vector<bool>& ticked) override
    {
        std::vector<std::string> shown;
        for (size_t i = 0; i < items.size(); ++i) shown.push_back((i < ticked.size() && ticked[i] ? "[x] " : "[ ] ") + items[i]);
        ItemsShown.push_back(shown);
        if (Ticks.empty()) return true;
        auto a = Ticks.front();
        Ticks.pop_front();
        if (!a) return false;
        ticked.assign(items.size(), false);
        for (size_t i = 0; i < items.size(); ++i)
            ticked[i] = std::find(a->begin(), a->end(), items[i]) != a->end();
        return true;
    }
    bool ChooseSecType(const std::string&, uint32_t& type) override
    {
        if (Types.empty()) {
            ADD_FAILURE() << "unexpected section type chooser";
            return false;
        }
        auto a = Types.front();
        Types.pop_front();
        if (!a) return false;
        type = *a;
        return true;
    }
    std::string ChooseFolder(const std::string& prompt, const std::string& start) override
    {
        FolderPrompts.push_back(prompt + "|" + start);
        if (Folders.empty()) {
            ADD_FAILURE() << "unexpected folder browser";
            return {};
        }
        auto a = Folders.front();
        Folders.pop_front();
        return a ? *a : std::string();
    }
    bool StartProgram(const std::string& program, const std::string& file, std::string& error) override
    {
        Started.push_back(program + " " + file);
        if (Program && Program(program, file)) return true;
        error = "No such file or directory";
        return false;
    }
    bool RunProgram(const std::string& program, const std::vector<std::string>& args, std::string& error) override
    {
        Runs.push_back(args);
        Runs.back().insert(Runs.back().begin(), program);
        if (!RunSucceeds) error = "No such file or directory";
        return RunSucceeds;
    }
    bool ShellOpen(const std::string& target, std::string& error) override
    {
        Opened.push_back(target);
        if (!OpenSucceeds) error = "No program is set up to open it.";
        return OpenSucceeds;
    }
    void SetBusy(bool b) override { Busy += b ? 1 : -1; }
    // Statuses records the texts shown; Status is what the status bar shows now (a load clears it first).
    void SetStatus(const std::string& text) override
    {
        Status = text;
        if (!text.empty()) Statuses.push_back(text);
    }
    std::string Status;

private:
    bool Dialog(TFileDialog& dlg)
    {
        DialogsShown.push_back(dlg.Name);
        DialogStates.push_back(dlg);
        if (Files.empty()) {
            ADD_FAILURE() << "unexpected file dialog " << dlg.Name;
            return false;
        }
        auto a = Files.front();
        Files.pop_front();
        if (!a) return false;
        dlg.FileName = *a;
        return true;
    }
};

// A fresh temporary folder, removed at the end of the test.
class TempDir {
public:
    TempDir()
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / "strandel-test-XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
        path_ = tmpl;
    }
    ~TempDir()
    {
        std::error_code ec;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(path_, ec);
    }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline std::vector<uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// The bytes the document would save.
inline std::vector<uint8_t> Saved(const TApp& app)
{
    const TMemoryStream s = app.Doc.WriteStream();
    return std::vector<uint8_t>(s.Memory(), s.Memory() + s.Size());
}

// Folder of the real files the tests read.
inline std::string CorpusDir()
{
    std::string dir;
    if (const char* d = std::getenv("STRANDEL_CORPUS")) dir = d;
    else {
#ifdef STRANDEL_CORPUS_DIR
        dir = STRANDEL_CORPUS_DIR;
#else
        dir = "../shared/corpus";
#endif
    }
    // Without the real files a test fails on some missing file far from the cause: the cause is said first
    // (on stderr, which the GoogleTest and the Qt Test binaries both show).
    static const bool said = [&] {
        if (!std::filesystem::is_directory(dir))
            std::fprintf(stderr, "*** the real files the tests read are not there: %s (the shared corpus beside the "
                                 "checkout, ../shared/corpus, or $STRANDEL_CORPUS)\n", dir.c_str());
        return true;
    }();
    (void)said;
    return dir;
}

// The stream files of the corpus (.dff, .txd, .anm), sorted by path.
inline std::vector<std::string> CorpusFiles()
{
    std::vector<std::string> files;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(CorpusDir(), ec)) {
        const std::string ext = e.path().extension().string();
        if (ext == ".dff" || ext == ".txd" || ext == ".anm") files.push_back(e.path().string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// An application object with a scripted Ui and the catalogue of the build folder loaded.
// The nth section of a type in pre-order (0: the first); none when there are fewer.
inline TSecNode* FindType(TApp& app, uint32_t type, int nth = 0)
{
    for (TSecNode* n = app.Doc.Tree.GetFirstNode(); n; n = app.Doc.Tree.GetNext(n))
        if (n->Rec.SecType == type && nth-- == 0) return n;
    return nullptr;
}

struct Fixture {
    ScriptedUi ui;
    TApp app { ui };
    TempDir tmp;
    Fixture() { app.LoadSectionTypes(); }
    // Writes bytes to a file in the temporary folder and opens it.
    bool Open(const std::vector<uint8_t>& bytes, const std::string& name = "file.dff")
    {
        WriteBytes(tmp / name, bytes);
        return app.OpenFile(false, tmp / name);
    }
};

} // namespace strandel::test
