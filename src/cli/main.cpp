// strandel-cli: the document core without a window, for scripts and batch work.
#include "App.h"
#include "Errors.h"
#include "FileUtil.h"
#include "Ui.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace strandel;

namespace {

const char* const Usage = "usage: strandel-cli tree FILE\n"
                          "       strandel-cli save IN OUT [--recalc] [--force]\n"
                          "\n"
                          "tree   prints the section tree (a TAB per level, the caption of each section)\n"
                          "save   loads IN and writes it to OUT; --recalc recomputes every size first;\n"
                          "       --force saves a file that had errors while loading\n";

// Questions are answered from the command line; messages go to stderr.
class TCliUi : public TUi {
public:
    std::string SaveTarget;
    bool Force = false;

    void ShowMessage(const std::string& text) override { std::fprintf(stderr, "strandel-cli: %s\n", OneLine(text).c_str()); }
    TMsgButton MessageBox(const std::string& caption, const std::string& text, TMsgIcon, unsigned buttons,
        TMsgButton def) override
    {
        if (caption == "Strandel - Error Warning") {
            if (Force) return mbYes;
            throw EStrandelError("the file had errors while loading; saving might corrupt it (use --force to save anyway)");
        }
        std::fprintf(stderr, "strandel-cli: %s\n", OneLine(text).c_str());
        return (buttons & def) ? def : mbOK;
    }
    bool OpenDialog(TFileDialog&) override { return false; }
    bool SaveDialog(TFileDialog& dlg) override
    {
        dlg.FileName = SaveTarget;
        return true;
    }
    std::string InputBox(const std::string&, const std::string&, const std::string& preset) override { return preset; }

private:
    static std::string OneLine(std::string s)
    {
        for (char& c : s)
            if (c == '\n' || c == '\r') c = ' ';
        return s;
    }
};

void CheckInput(const std::string& path)
{
    if (DirectoryExists(path)) throw EFOpenError("'" + path + "' is a folder, not a file");
    if (!FileExists(path)) throw EFOpenError("cannot open '" + path + "': no such file");
}

void Load(TApp& app, const std::string& path)
{
    CheckInput(path);
    if (!app.OpenFile(false, path)) throw EFOpenError("cannot open '" + path + "'");
}

int Run(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty() || args[0] == "--help" || args[0] == "-h") {
        std::fputs(Usage, args.empty() ? stderr : stdout);
        return args.empty() ? 2 : 0;
    }
    TCliUi ui;
    TApp app(ui);
    app.LoadSectionTypes();
    const std::string& cmd = args[0];
    if (cmd == "tree" && args.size() == 2) {
        Load(app, args[1]);
        static char outbuf[1 << 16];
        std::setvbuf(stdout, outbuf, _IOFBF, sizeof outbuf);
        app.WriteTreeText([](std::string_view chunk) { std::fwrite(chunk.data(), 1, chunk.size(), stdout); });
        if (std::fflush(stdout) != 0) throw EFCreateError("cannot write the tree to standard output");
        return 0;
    }
    if (cmd == "save" && args.size() >= 3) {
        bool recalc = false;
        for (size_t i = 3; i < args.size(); ++i) {
            if (args[i] == "--recalc") recalc = true;
            else if (args[i] == "--force") ui.Force = true;
            else {
                std::fprintf(stderr, "strandel-cli: unknown option '%s'\n%s", args[i].c_str(), Usage);
                return 2;
            }
        }
        Load(app, args[1]);
        if (recalc) app.RecalcSizes();
        if (DirectoryExists(args[2])) throw EFCreateError("'" + args[2] + "' is a folder, not a file");
        ui.SaveTarget = args[2];
        app.SaveFile(true, false);
        return 0;
    }
    std::fputs(Usage, stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        return Run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "strandel-cli: %s\n", e.what());
        return 1;
    }
}
