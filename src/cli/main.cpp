// strandel-cli: the document core without a window, for scripts and batch work.
#include "App.h"
#include "Errors.h"
#include "FileUtil.h"
#include "Decode.h"
#include "Ui.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace strandel;

namespace {

const char* const Usage = "usage: strandel-cli tree FILE\n"
                          "       strandel-cli save IN OUT [--recalc] [--force]\n"
                          "       strandel-cli show FILE INDEX [--hex] [OPTIONS]\n"
                          "\n"
                          "tree   prints the section tree (a TAB per level, the caption of each section)\n"
                          "save   loads IN and writes it to OUT; --recalc recomputes every size first;\n"
                          "       --force saves a file that had errors while loading\n"
                          "show   shows the section at pre-order INDEX (0 is the first section): labels,\n"
                          "       info text, value list, data view, and with --hex the hex table\n"
                          "       OPTIONS: --no-skip (list every array entry), --dec-size / --hex-size,\n"
                          "       --dec-offset / --hex-offset, --dec-type / --hex-type, --rel-offset,\n"
                          "       --no-hex-view, --max-sec-length KB\n";

// Questions are answered from the command line; messages go to stderr.
class TCliUi : public TUi {
public:
    std::string SaveTarget;
    bool Force = false;

    void ShowMessage(const std::string& text) override { std::fprintf(stderr, "strandel-cli: %s\n", OneLine(text).c_str()); }
    TMsgButton MessageBox(TMsgId id, const std::string&, const std::string& text, TMsgIcon, unsigned buttons,
        TMsgButton def) override
    {
        if (id == TMsgId::SaveDespiteErrors) {
            if (Force) return mbYes;
            throw EStrandelError("the file had errors while loading; saving might corrupt it (use --force to save anyway)");
        }
        std::fprintf(stderr, "strandel-cli: %s\n", OneLine(text).c_str());
        return (buttons & def) ? def : mbOK;
    }
    // Status reports (what a load kept besides its sections) are notes on stderr.
    void SetStatus(const std::string& text) override
    {
        if (!text.empty()) std::fprintf(stderr, "strandel-cli: %s\n", OneLine(text).c_str());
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

void Write(const std::string& s) { std::fwrite(s.data(), 1, s.size(), stdout); }

int Show(TApp& app, const std::vector<std::string>& args)
{
    bool hex = false;
    TOptions& o = app.Options;
    for (size_t i = 3; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--hex") hex = true;
        else if (a == "--no-skip") o.SkipCoords = false;
        else if (a == "--dec-size" || a == "--hex-size") o.DecSize = a == "--dec-size";
        else if (a == "--dec-offset" || a == "--hex-offset") o.DecOffset = a == "--dec-offset";
        else if (a == "--dec-type" || a == "--hex-type") o.DecSecType = a == "--dec-type";
        else if (a == "--rel-offset") o.AbsOffset = false;
        else if (a == "--no-hex-view") o.EnableHex = false;
        else if (a == "--max-sec-length" && i + 1 < args.size()) {
            char* end = nullptr;
            long v = std::strtol(args[++i].c_str(), &end, 10);
            if (!end || *end || v < 1) throw EConvertError("'" + args[i] + "' is not a valid section length in KB");
            o.MaxSecLength = int32_t(std::min<long>(v, INT32_MAX));
        } else {
            std::fprintf(stderr, "strandel-cli: unknown option '%s'\n%s", a.c_str(), Usage);
            return 2;
        }
    }
    char* end = nullptr;
    unsigned long long index = std::strtoull(args[2].c_str(), &end, 10);
    if (args[2].empty() || !end || *end || args[2][0] == '-')
        throw EConvertError("'" + args[2] + "' is not a valid section index");
    Load(app, args[1]);
    TSecNode* node = index < app.Tree.Count() ? app.Tree.Item(size_t(index)) : nullptr;
    if (!node)
        throw ERangeError("section index " + args[2] + " is out of range: the file has " + std::to_string(app.Tree.Count())
            + " sections");
    InstallInspector(app);
    app.EscapeDataText = true;
    ShowSection(app, node);
    const TDisplay& d = app.Display;
    std::string out = d.lblSecID + " " + d.lblSecName + "\r\n" + d.MemoSecPath + "\r\n" + d.lblSecSize + "\r\n"
        + d.lblSecOffset + "\r\n";
    if (!d.lblSecInfo.empty()) out += d.lblSecInfo + "\r\n";
    Write(out);
    if (!d.vlData.empty()) Write("\r\n" + ValueListText(d.vlData));
    if (!d.memoData.empty()) Write("\r\n" + d.memoData + "\r\n");
    if (hex) {
        std::string h = HexViewText(app);
        if (!h.empty()) Write("\r\n" + h + "\r\n");
    }
    if (std::fflush(stdout) != 0) throw EFCreateError("cannot write to standard output");
    return 0;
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
    // A bad key in the catalogue costs only its name: the commands go on with what could be read.
    std::vector<std::string> warnings;
    app.Catalogue.LoadSectionTypes(app.CataloguePath(), warnings);
    for (const std::string& w : warnings) std::fprintf(stderr, "strandel-cli: warning: %s\n", w.c_str());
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
    if (cmd == "show" && args.size() >= 3) return Show(app, args);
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
