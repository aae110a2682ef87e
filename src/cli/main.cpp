// strandel-cli: the document core without a window, for scripts and batch work.
#include "App.h"
#include "Edit.h"
#include "Errors.h"
#include "FileUtil.h"
#include "Decode.h"
#include "Ui.h"

#include <algorithm>
#include <climits>
#include <cstdint>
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
                          "       strandel-cli export FILE INDEX OUT\n"
                          "       strandel-cli import FILE INDEX IN -o OUT [--force]\n"
                          "       strandel-cli append FILE IN -o OUT [--force]\n"
                          "\n"
                          "tree   prints the section tree (a TAB per level, the caption of each section)\n"
                          "save   loads IN and writes it to OUT; --recalc recomputes every size first;\n"
                          "       --force saves a file that had errors while loading\n"
                          "show   shows the section at pre-order INDEX (0 is the first section): labels,\n"
                          "       info text, value list, data view, and with --hex the hex table\n"
                          "       OPTIONS: --no-skip (list every array entry), --dec-size / --hex-size,\n"
                          "       --dec-offset / --hex-offset, --dec-type / --hex-type, --rel-offset,\n"
                          "       --no-hex-view, --max-sec-length KB\n"
                          "export writes the body of the section at INDEX to OUT: its data, or its children\n"
                          "       with their headers\n"
                          "import replaces the contents of the section at INDEX by IN (sections of FILE's\n"
                          "       version become its children, anything else its data) and saves to OUT\n"
                          "append adds the sections of IN at the end, stamped with FILE's version, and\n"
                          "       saves to OUT\n"
                          "       --force (import, append) saves even when FILE had errors while loading\n";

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

// A pre-order section index as `show` and `tree` count them.
size_t ParseIndex(const std::string& text)
{
    char* end = nullptr;
    unsigned long long index = std::strtoull(text.c_str(), &end, 10);
    if (text.empty() || !end || *end || text[0] == '-') throw EConvertError("'" + text + "' is not a valid section index");
    return index > SIZE_MAX ? SIZE_MAX : size_t(index);
}

TSecNode* NodeAt(const TApp& app, size_t index, const std::string& text)
{
    TSecNode* node = index < app.Tree.Count() ? app.Tree.Item(index) : nullptr;
    if (!node)
        throw ERangeError("section index " + text + " is out of range: the file has " + std::to_string(app.Tree.Count())
            + " sections");
    return node;
}

void CheckOutput(const std::string& path)
{
    if (DirectoryExists(path)) throw EFCreateError("'" + path + "' is a folder, not a file");
}

// Writes the document to OUT as `save` does.
void SaveTo(TApp& app, TCliUi& ui, const std::string& path)
{
    CheckOutput(path);
    ui.SaveTarget = path;
    app.SaveFile(true, false);
}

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
    const size_t index = ParseIndex(args[2]);
    Load(app, args[1]);
    TSecNode* node = NodeAt(app, index, args[2]);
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

// import and append: positional arguments, then -o OUT and --force in any order.
struct TEditArgs {
    std::vector<std::string> Positional;
    std::string Out;
};

bool ParseEditArgs(const std::vector<std::string>& args, TCliUi& ui, TEditArgs& out)
{
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "-o" && i + 1 < args.size()) out.Out = args[++i];
        else if (a == "--force") ui.Force = true;
        else if (a.size() > 1 && a[0] == '-') {
            std::fprintf(stderr, "strandel-cli: unknown option '%s'\n%s", a.c_str(), Usage);
            return false;
        } else out.Positional.push_back(a);
    }
    if (out.Out.empty()) {
        std::fprintf(stderr, "strandel-cli: %s needs -o OUT\n%s", args[0].c_str(), Usage);
        return false;
    }
    return true;
}

int Export(TApp& app, const std::vector<std::string>& args)
{
    const size_t index = ParseIndex(args[2]);
    Load(app, args[1]);
    TSecNode* node = NodeAt(app, index, args[2]);
    CheckOutput(args[3]);
    // An empty body is reported by ExportSection itself.
    return ExportSection(app, node, args[3]) ? 0 : 1;
}

int Import(TApp& app, TCliUi& ui, const std::vector<std::string>& args)
{
    TEditArgs a;
    if (!ParseEditArgs(args, ui, a)) return 2;
    if (a.Positional.size() != 3) {
        std::fputs(Usage, stderr);
        return 2;
    }
    const size_t index = ParseIndex(a.Positional[1]);
    Load(app, a.Positional[0]);
    TSecNode* node = NodeAt(app, index, a.Positional[1]);
    CheckInput(a.Positional[2]);
    ImportSection(app, node, a.Positional[2]);
    SaveTo(app, ui, a.Out);
    return 0;
}

int Append(TApp& app, TCliUi& ui, const std::vector<std::string>& args)
{
    TEditArgs a;
    if (!ParseEditArgs(args, ui, a)) return 2;
    if (a.Positional.size() != 2) {
        std::fputs(Usage, stderr);
        return 2;
    }
    Load(app, a.Positional[0]);
    CheckInput(a.Positional[1]);
    AppendFile(app, a.Positional[1]);
    SaveTo(app, ui, a.Out);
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
        SaveTo(app, ui, args[2]);
        return 0;
    }
    if (cmd == "show" && args.size() >= 3) return Show(app, args);
    if (cmd == "export" && args.size() == 4) return Export(app, args);
    if (cmd == "import" && args.size() >= 4) return Import(app, ui, args);
    if (cmd == "append" && args.size() >= 3) return Append(app, ui, args);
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
