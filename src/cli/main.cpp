// strandel-cli: the document core without a window, for scripts and batch work.
#include "App.h"
#include "Catalogue.h"
#include "Convert.h"
#include "Decode.h"
#include "Edit.h"
#include "Errors.h"
#include "StreamProblem.h"
#include "FileUtil.h"
#include "OutputFiles.h"
#include "Png.h"
#include "TextureImage.h"
#include "TextureList.h"
#include "TextureSheet.h"
#include "Ui.h"
#include "Version.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace strandel;

namespace {

// Printed to standard error on a usage error and to standard output for --help. The commands and
// options are spelled out by hand here and parsed separately below, so a change to either needs
// the other changed too.
const char* const Usage = "usage: strandel-cli tree FILE\n"
                          "       strandel-cli save IN OUT [--recalc] [--force]\n"
                          "       strandel-cli show FILE INDEX [--hex] [OPTIONS]\n"
                          "       strandel-cli export FILE INDEX OUT\n"
                          "       strandel-cli import FILE INDEX IN -o OUT [--force]\n"
                          "       strandel-cli append FILE IN -o OUT [--force]\n"
                          "       strandel-cli convert dff-rw34|txd-xbox|userdata-frames IN [-o OUT] [--force]\n"
                          "       strandel-cli batch dff-rw34|txd-xbox FOLDER [--dry-run] [--force]\n"
                          "       strandel-cli skin export-ibm FILE INDEX OUT\n"
                          "       strandel-cli skin repair FILE INDEX IBMFILE -o OUT\n"
                          "       strandel-cli find FILE TYPE\n"
                          "       strandel-cli textures FILE... [--txdlist OUT] [--sheet OUT.png]\n"
                          "       strandel-cli dump FILE [--json] [--no-skip]\n"
                          "       strandel-cli texture FILE INDEX -o OUT.png [--level N]\n"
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
                          "       --force (import, append, convert, batch) saves even when FILE had errors\n"
                          "       while loading (is cut short, or is no RenderWare stream); OUT is never IN\n"
                          "convert converts one file: a model to RW 3.4 (frame names out of user data, every\n"
                          "       section stamped 0x1003FFFF), a dictionary for the Xbox (stamped 0x1400FFFF),\n"
                          "       or the frame list's user data to frame names; writes OUT, or IN in place\n"
                          "batch  converts every .dff or .txd of FOLDER in place (dictionaries keep their\n"
                          "       stamp), a line per file and a summary; --dry-run converts in memory and says\n"
                          "       what the real run would do; convert and batch refuse a file that is empty,\n"
                          "       cut short or no stream, with the reason (--force: convert it all the same)\n"
                          "skin   export-ibm writes the inverse bone matrices of the skin at INDEX (RW 3.3 or\n"
                          "       later) to OUT; repair rebuilds the old (0x310) skin at INDEX with the\n"
                          "       matrices of IBMFILE (exactly 24, 1,632 bytes) and writes the model, stamped\n"
                          "       0x0C02FFFF, to OUT\n"
                          "find   prints the pre-order index and path of every section of TYPE (decimal,\n"
                          "       0x or $ hexadecimal)\n"
                          "textures prints the textures the files need (Req: named by a material) and hold\n"
                          "       (Incl: a texture native), merged by name (R/I: both), one per line with its\n"
                          "       tag; --txdlist writes them as a texture list file (paths in the folder of\n"
                          "       the first FILE); --sheet writes a contact sheet of every texture native:\n"
                          "       its picture, name, size and format (PNG, at most 4,096 textures); both\n"
                          "       files are written or neither, and they must be two different files\n"
                          "dump   shows every section as show does (labels, info, value list, data view), in\n"
                          "       pre-order; --json prints one JSON object per line and section (index, path,\n"
                          "       type, name, size, offset, info, rows, data), for scripts and diffs\n"
                          "texture writes the picture of the texture native at INDEX (or of its Struct) as a\n"
                          "       PNG file; --level picks a smaller mip level (0 is the full size)\n"
                          "convert and batch exit with 0 only when every file converted or was converted\n"
                          "already\n";

// Questions are answered from the command line; messages go to stderr.
class TCliUi : public TUi {
public:
    // The path SaveDialog answers with. SaveTo fills it before it calls SaveFile.
    std::string SaveTarget;
    // Set by --force. It is the answer MessageBox gives to the two questions about files with load
    // errors.
    bool Force = false;

    void ShowMessage(const std::string& text) override
    {
        std::fprintf(stderr, "strandel-cli: %s\n", OneLine(text).c_str());
    }
    TMsgButton MessageBox(
        TMsgId id, const std::string&, const std::string& text, TMsgIcon, unsigned buttons, TMsgButton def) override
    {
        // Saying no here lets the conversion turn the file down by its own means; the save
        // question below throws instead.
        if (id == TMsgId::ConvertDespiteErrors) return Force ? mbYes : mbNo;
        if (id == TMsgId::SaveDespiteErrors) {
            if (Force) return mbYes;
            // Throwing, rather than answering no, ends the command with the reason and a failing
            // exit status. A plain no could pass for a save that was done.
            throw EStrandelError(
                "the file had errors while loading; saving might corrupt it (use --force to save anyway)");
        }
        std::fprintf(stderr, "strandel-cli: %s\n", OneLine(text).c_str());
        // Other questions get their default button, provided it is among the buttons offered (they
        // are bits of a mask); otherwise the answer is OK.
        return (buttons & def) ? def : mbOK;
    }
    // A report: its text, then each of its lines, one a line.
    void ShowReport(
        const std::string&, const std::string& text, const std::vector<std::string>& lines, TMsgIcon) override
    {
        // Each line goes through ShowMessage on its own, because OneLine would otherwise run the
        // whole report together into a single line.
        ShowMessage(text);
        for (const std::string& line : lines) ShowMessage(line);
    }
    // Status reports (what a load kept besides its sections) are notes on stderr.
    void SetStatus(const std::string& text) override
    {
        if (!text.empty()) std::fprintf(stderr, "strandel-cli: %s\n", OneLine(text).c_str());
    }
    // No file can be picked without a window, so the answer is that of a cancelled dialog. Input
    // files come from the command line instead.
    bool OpenDialog(TFileDialog&) override { return false; }
    bool SaveDialog(TFileDialog& dlg) override
    {
        // Acts as a user who typed the path and pressed Save. An empty SaveTarget would be handed
        // on as it is, so SaveFile has to be reached through SaveTo.
        dlg.FileName = SaveTarget;
        return true;
    }
    // Accepts the preset unchanged, as if the user had pressed OK at once.
    std::string InputBox(const std::string&, const std::string&, const std::string& preset) override { return preset; }

    static std::string OneLine(std::string s)
    {
        // Characters are replaced one for one, so a CR LF pair leaves two spaces: "a\r\nb" becomes
        // "a  b". Batch folds such pairs into one space itself before it calls this.
        for (char& c : s)
            if (c == '\n' || c == '\r') c = ' ';
        return s;
    }
};

void CheckInput(const std::string& path)
{
    // The folder test comes first so that a folder gets its own message. These tests only look at
    // what exists; whether the file can be read shows in OpenFile.
    if (DirectoryExists(path)) throw EFOpenError("'" + path + "' is a folder, not a file");
    if (!FileExists(path)) throw EFOpenError("cannot open '" + path + "': no such file");
}

// The one way the commands open a document. It throws if the file can't be opened, so callers need
// no test; a file that opens with errors still counts as loaded, and those are dealt with later by
// LoadTrouble or at the save.
void Load(TApp& app, const std::string& path)
{
    CheckInput(path);
    if (!app.OpenFile(false, path)) throw EFOpenError("cannot open '" + path + "'");
}

void Write(const std::string& s)
{
    // Writes by length, not up to a zero byte, so text holding zero bytes goes out whole. Output
    // errors are looked for by the callers, which flush at the end.
    std::fwrite(s.data(), 1, s.size(), stdout);
}

// A pre-order section index as `show` and `tree` count them.
// Digits only: strtoull alone would also take " 1", "+1" and "-1" (as a huge number).
std::optional<uint64_t> ParseDigits(const std::string& text)
{
    // The empty text has to be tested by itself: find_first_not_of finds nothing wrong in it, and
    // strtoull would make it 0.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    // strtoull sets errno on overflow but does not clear it on success, so an old ERANGE would be
    // taken for a new one without this line.
    errno = 0;
    const unsigned long long v = std::strtoull(text.c_str(), nullptr, 10);
    // A number too big for 64 bits, such as twenty nines, becomes the largest value instead of an
    // error. It then fails the caller's range test, which has the better message, or is clamped
    // there.
    return errno == ERANGE ? UINT64_MAX : uint64_t(v);
}

size_t ParseIndex(const std::string& text)
{
    const std::optional<uint64_t> index = ParseDigits(text);
    if (!index) throw EConvertError("'" + text + "' is not a valid section index");
    // Where size_t has 32 bits, a plain cast would wrap 4294967296 to 0 and pick the first
    // section. Clamping keeps it out of range, so NodeAt reports it.
    return *index > SIZE_MAX ? SIZE_MAX : size_t(*index);
}

// Valid indexes run from 0 to Count() - 1, and an empty document has none. The node returned
// belongs to the document's tree; text is only for the message and repeats what the user typed.
TSecNode* NodeAt(const TApp& app, size_t index, const std::string& text)
{
    TSecNode* node = index < app.Doc.Tree.Count() ? app.Doc.Tree.Item(index) : nullptr;
    if (!node)
        throw ERangeError("section index " + text + " is out of range: the file has " + std::to_string(app.Doc.Tree.Count())
            + " sections");
    return node;
}

// An output that is not the document itself (a section's body, a picture, a list) must not replace one of
// the files read: that would lose the file.
void CheckOutput(const std::string& path, const std::vector<std::string>& inputs = {})
{
    // Comes before the comparison with the inputs and applies even when no inputs are given, as in
    // SaveTo.
    if (DirectoryExists(path)) throw EFCreateError("'" + path + "' is a folder, not a file");
    for (const std::string& in : inputs)
        if (SameFile(path, in))
            throw EFCreateError("'" + path + "' is the input file '" + in + "': it is not written over");
}

// Writes the document to OUT as `save` does.
void SaveTo(TApp& app, TCliUi& ui, const std::string& path)
{
    // Called without inputs, because the document may be saved over the file it was loaded from.
    // Commands that read a second file check OUT against that one themselves before they load.
    CheckOutput(path);
    // Must come before SaveFile, which gets its file name from SaveDialog. If the document had
    // load errors and --force was not given, the question raised on the way throws and ends the
    // command.
    ui.SaveTarget = path;
    app.SaveFile(true, false);
}

// Options are read first, then the section is shown into app.Display, and the text is printed from
// there. Options go straight into app.Options, so they must all be set before ShowSection runs.
int Show(TApp& app, const std::vector<std::string>& args)
{
    bool hex = false;
    TOptions& o = app.Options;
    // Starts at 3 because args holds the command, FILE and INDEX before the options. Of two
    // opposite options, such as --dec-size and --hex-size, the later one wins.
    for (size_t i = 3; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--hex")
            hex = true;
        else if (a == "--no-skip")
            o.SkipCoords = false;
        else if (a == "--dec-size" || a == "--hex-size")
            o.DecSize = a == "--dec-size";
        else if (a == "--dec-offset" || a == "--hex-offset")
            o.DecOffset = a == "--dec-offset";
        else if (a == "--dec-type" || a == "--hex-type")
            o.DecSecType = a == "--dec-type";
        else if (a == "--rel-offset")
            o.AbsOffset = false;
        else if (a == "--no-hex-view")
            o.EnableHex = false;
        else if (a == "--max-sec-length" && i + 1 < args.size()) {
            // The loop moves on to the value here, so args[i] in the message below is the value
            // and not the option. With no value after it, --max-sec-length fails the test above
            // and ends as an unknown option.
            const std::optional<uint64_t> v = ParseDigits(args[++i]);
            if (!v || *v < 1) throw EConvertError("'" + args[i] + "' is not a valid section length in KB");
            // The option's field is 32 bits wide; a larger number is lowered to 2147483647 instead
            // of wrapping to a negative length.
            o.MaxSecLength = int32_t(std::min<uint64_t>(*v, INT32_MAX));
        } else {
            std::fprintf(stderr, "strandel-cli: unknown option '%s'\n%s", a.c_str(), Usage);
            return 2;
        }
    }
    const size_t index = ParseIndex(args[2]);
    Load(app, args[1]);
    TSecNode* node = NodeAt(app, index, args[2]);
    // Goes before the first ShowSection, in Dump as well as here.
    InstallInspector(app);
    app.EscapeDataText = true;
    ShowSection(app, node);
    // Display is filled by ShowSection and read only after it; d is a reference, so it follows
    // whatever section was shown last.
    const TDisplay& d = app.Display;
    std::string out = d.lblSecID + " " + d.lblSecName + "\r\n" + d.MemoSecPath + "\r\n" + d.lblSecSize + "\r\n"
        + d.lblSecOffset + "\r\n";
    if (!d.lblSecInfo.empty()) out += d.lblSecInfo + "\r\n";
    Write(out);
    // The value list, the data view and the hex table each bring their own blank line before them
    // and are left out when empty, so no stray gaps appear.
    if (!d.vlData.empty()) Write("\r\n" + ValueListText(d.vlData));
    if (!d.memoData.empty()) Write("\r\n" + d.memoData + "\r\n");
    if (hex) {
        std::string h = HexViewText(app);
        if (!h.empty()) Write("\r\n" + h + "\r\n");
    }
    // Standard output is buffered, so a full disk or a closed pipe may show only when the buffer
    // is emptied. Without this test such a run would exit with 0.
    if (std::fflush(stdout) != 0) throw EFCreateError("cannot write to standard output");
    return 0;
}

// Appends s as the body of a JSON string: the file's single-byte text becomes UTF-8 (byte n is U+00nn),
// quotes, backslashes and control characters are escaped.
void AppendJson(std::string& out, std::string_view s)
{
    static const char hex[] = "0123456789abcdef";
    // The bytes must be unsigned: as signed char, those from 0x80 up would be negative, pass the
    // test for control characters and index the digit table wrongly.
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20) {
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else if (c >= 0x80) {
            // Two bytes are enough, since the highest value is U+00FF. For 0xE9 the first is 0xC0
            // | 3 = 0xC3 and the second 0x80 | 0x29 = 0xA9, the UTF-8 form of U+00E9.
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(c);
        }
    }
}

// Every section shown in turn, as text blocks or as one JSON object per line.
int Dump(TApp& app, const std::vector<std::string>& args)
{
    bool json = false;
    for (size_t i = 2; i < args.size(); ++i) {
        if (args[i] == "--json")
            json = true;
        else if (args[i] == "--no-skip")
            app.Options.SkipCoords = false;
        else {
            std::fprintf(stderr, "strandel-cli: unknown option '%s'\n%s", args[i].c_str(), Usage);
            return 2;
        }
    }
    // All options are read by now, so an unknown one is reported before the time is spent on
    // loading.
    Load(app, args[1]);
    InstallInspector(app);
    // JSON escapes control bytes itself; the text form shows them as \xNN, as show does.
    app.EscapeDataText = !json;
    // The buffer must be static: stdio goes on using it until the stream is closed at exit, after
    // this function has returned. setvbuf also has to come before the first output to the stream,
    // which is why nothing is printed above.
    static char outbuf[1 << 16];
    std::setvbuf(stdout, outbuf, _IOFBF, sizeof outbuf);
    std::string out;
    size_t index = 0;
    // The index rises with each node of the walk, so the numbers printed are the ones show and the
    // other commands take as INDEX.
    for (TSecNode* n = app.Doc.Tree.GetFirstNode(); n; n = app.Doc.Tree.GetNext(n), ++index) {
        // Each call refills app.Display, so the section's text has to be copied into out before
        // the loop moves on.
        ShowSection(app, n);
        const TDisplay& d = app.Display;
        const TSecRecord& r = n->Rec;
        if (json) {
            // The object is written by hand as one line. File text must go through AppendJson,
            // since a raw quote or line feed would break the object or the one-line rule; numbers
            // need no escaping.
            out += "{\"index\":" + std::to_string(index) + ",\"path\":\"";
            AppendJson(out, d.MemoSecPath);
            out += "\",\"type\":" + std::to_string(r.SecType) + ",\"name\":\"";
            AppendJson(out, d.lblSecName);
            // Size and offset are taken from the record as plain decimal numbers, so the display
            // options for labels do not affect them.
            out += "\",\"size\":" + std::to_string(r.Size) + ",\"offset\":" + std::to_string(r.Offset) + ",\"info\":\"";
            AppendJson(out, d.lblSecInfo);
            out += "\",\"rows\":[";
            // A row is a pair in an array, not a member of an object, so rows that share a name
            // are all kept and in their order. The comma goes before each row but the first.
            for (size_t i = 0; i < d.vlData.size(); ++i) {
                out += i ? ",[\"" : "[\"";
                AppendJson(out, d.vlData.Key(i));
                out += "\",\"";
                AppendJson(out, d.vlData.Value(i));
                out += "\"]";
            }
            out += "],\"data\":\"";
            AppendJson(out, d.memoData);
            out += "\"}\n";
        } else {
            out.append("== ").append(std::to_string(index)).append("  ").append(d.MemoSecPath).append("\r\n");
            out.append(d.lblSecID).append(" ").append(d.lblSecName).append("  ").append(d.lblSecSize).append("  ");
            out.append(d.lblSecOffset).append("\r\n");
            if (!d.lblSecInfo.empty()) out += d.lblSecInfo + "\r\n";
            out += ValueListText(d.vlData);
            if (!d.memoData.empty()) out += d.memoData + "\r\n";
            out += "\r\n";
        }
        // Text is handed on in pieces of at least 64 KB, which keeps memory low for a big file
        // while sparing a call per section. What is left over is written after the loop.
        if (out.size() >= (1 << 16)) {
            Write(out);
            out.clear();
        }
    }
    Write(out);
    if (std::fflush(stdout) != 0) throw EFCreateError("cannot write to standard output");
    return 0;
}

// The picture of one texture native as a PNG file.
int Texture(TApp& app, const std::vector<std::string>& args)
{
    std::string out;
    size_t level = 0;
    std::vector<std::string> positional;
    // Options and positional arguments may be mixed. An option without its value lands among the
    // positional ones, so "texture F 0 -o" has three of them and ends in the usage text.
    for (size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "-o" && i + 1 < args.size())
            out = args[++i];
        else if (args[i] == "--level" && i + 1 < args.size())
            level = ParseIndex(args[++i]);
        else
            positional.push_back(args[i]);
    }
    if (positional.size() != 2 || out.empty()) {
        std::fputs(Usage, stderr);
        return 2;
    }
    // Only the FILE argument is an input here, and the picture must not replace it. The check
    // needs no document, so it comes before the load.
    CheckOutput(out, { positional[0] });
    const size_t index = ParseIndex(positional[1]);
    Load(app, positional[0]);
    const TSecNode* node = NodeAt(app, index, positional[1]);
    const TTextureImage image = TextureImage(node);
    // A section that is no texture, or one that can't be decoded, is reported through image.Error
    // before its levels are looked at.
    if (!image.Ok()) throw EConvertError("section " + positional[1] + ": " + image.Error);
    // Levels count from 0: with three of them, 0 to 2 are taken and 3 is the error.
    if (level >= image.Levels.size())
        throw ERangeError("the texture has " + std::to_string(image.Levels.size()) + " mip levels (0 to "
            + std::to_string(image.Levels.size() - 1) + ")");
    const TImageLevel& l = image.Levels[level];
    // The PNG is complete in memory before WriteFileSafely is entered, so an error in encoding
    // does not touch OUT.
    WriteFileSafely(out, EncodePng(l.Width, l.Height, l.Rgba));
    return 0;
}

// import and append: positional arguments, then -o OUT and --force in any order.
struct TEditArgs {
    // Holds the arguments without the command name, so FILE is at 0, whereas in args it is at 1.
    std::vector<std::string> Positional;
    std::string Out;
};

// Returns false once it has printed what was wrong, and the caller then only returns 2. --force
// goes straight into ui, not into out. The number of positional arguments is left to the caller,
// as Import wants three and Append two.
bool ParseEditArgs(const std::vector<std::string>& args, TCliUi& ui, TEditArgs& out)
{
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        // An -o in last place has no value, fails this test and is reported below as an unknown
        // option. If -o is given twice, the later name wins. A lone "-" counts as a positional
        // argument.
        if (a == "-o" && i + 1 < args.size())
            out.Out = args[++i];
        else if (a == "--force")
            ui.Force = true;
        else if (a.size() > 1 && a[0] == '-') {
            std::fprintf(stderr, "strandel-cli: unknown option '%s'\n%s", a.c_str(), Usage);
            return false;
        } else
            out.Positional.push_back(a);
    }
    // -o is required, so that neither command writes over FILE without being told to.
    if (out.Out.empty()) {
        std::fprintf(stderr, "strandel-cli: %s needs -o OUT\n%s", args[0].c_str(), Usage);
        return false;
    }
    return true;
}

// The section is copied out and the document stays as it is, so there is no SaveTo. OUT is checked
// against FILE, because writing a section's body over the file would lose the rest.
int Export(TApp& app, const std::vector<std::string>& args)
{
    const size_t index = ParseIndex(args[2]);
    Load(app, args[1]);
    TSecNode* node = NodeAt(app, index, args[2]);
    CheckOutput(args[3], { args[1] });
    // An empty body is reported by ExportSection itself.
    return ExportSection(app, node, args[3]) ? 0 : 1;
}

// Changes the document in memory and then saves the whole of it to OUT; FILE itself stays as it
// was unless OUT names it.
int Import(TApp& app, TCliUi& ui, const std::vector<std::string>& args)
{
    TEditArgs a;
    if (!ParseEditArgs(args, ui, a)) return 2;
    if (a.Positional.size() != 3) {
        std::fputs(Usage, stderr);
        return 2;
    }
    // The file read into the document is checked first (its error comes before any note about FILE), and
    // is never the output: writing the document over it would lose it.
    const size_t index = ParseIndex(a.Positional[1]);
    // ImportSection reads this file only after FILE is loaded, so checking it here saves a wasted
    // load when the name is wrong.
    CheckInput(a.Positional[2]);
    CheckOutput(a.Out, { a.Positional[2] });
    Load(app, a.Positional[0]);
    TSecNode* node = NodeAt(app, index, a.Positional[1]);
    ImportSection(app, node, a.Positional[2]);
    SaveTo(app, ui, a.Out);
    return 0;
}

// The same order as in Import: check both names, load FILE, change it in memory, save. No index is
// needed, since the new sections go at the end.
int Append(TApp& app, TCliUi& ui, const std::vector<std::string>& args)
{
    TEditArgs a;
    if (!ParseEditArgs(args, ui, a)) return 2;
    if (a.Positional.size() != 2) {
        std::fputs(Usage, stderr);
        return 2;
    }
    CheckInput(a.Positional[1]);
    CheckOutput(a.Out, { a.Positional[1] });
    Load(app, a.Positional[0]);
    // Comes after the load, because the sections added take their stamp from the version of the
    // document they join.
    AppendFile(app, a.Positional[1]);
    SaveTo(app, ui, a.Out);
    return 0;
}

// convert, batch and skin: positional arguments, then -o OUT, --force and --dry-run in any order.
struct TConvertArgs {
    std::vector<std::string> Positional;
    // Empty means that no -o was given. Convert then writes in place, skin repair asks for it, and
    // Batch and skin export-ibm refuse it.
    std::string Out;
    bool DryRun = false;
};

// Knows the options of three commands and takes them all, so fitting them to the command is left
// to the callers: Convert turns away DryRun and Batch turns away Out.
bool ParseConvertArgs(const std::vector<std::string>& args, size_t from, TCliUi& ui, TConvertArgs& out)
{
    for (size_t i = from; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "-o" && i + 1 < args.size())
            out.Out = args[++i];
        else if (a == "--force")
            ui.Force = true;
        else if (a == "--dry-run")
            out.DryRun = true;
        else if (a.size() > 1 && a[0] == '-') {
            std::fprintf(stderr, "strandel-cli: unknown option '%s'\n%s", a.c_str(), Usage);
            return false;
        } else
            out.Positional.push_back(a);
    }
    return true;
}

// Runs through argument checks, load, a test for trouble, a test for work already done, the
// conversion and the save. Each early way out leaves the disk untouched.
int Convert(TApp& app, TCliUi& ui, const std::vector<std::string>& args)
{
    TConvertArgs a;
    if (!ParseConvertArgs(args, 1, ui, a) || a.Positional.size() != 2 || a.DryRun) {
        std::fputs(Usage, stderr);
        return 2;
    }
    const std::string& kind = a.Positional[0];
    if (kind != "dff-rw34" && kind != "txd-xbox" && kind != "userdata-frames") {
        std::fprintf(stderr, "strandel-cli: unknown conversion '%s'\n%s", kind.c_str(), Usage);
        return 2;
    }
    const std::string& in = a.Positional[1];
    // Without -o the input is its own output. SaveTo allows this, since it does not compare its
    // path with the file loaded.
    const std::string out = a.Out.empty() ? in : a.Out;
    app.ShowLoadProblems = false; // a file's problem is the error below, said once
    Load(app, in);
    // A file that is no sound stream (empty, text, cut short, load errors) is not converted: the
    // conversion's recalculation would rewrite what the file's sizes say. --force converts one with
    // sections all the same.
    if (const std::string why = LoadTrouble(app); !why.empty()) {
        // With no sections there is nothing --force could convert, so this error comes first and
        // does not suggest the option.
        if (app.Doc.Tree.Count() == 0) throw EStrandelError(why + " Nothing is converted.");
        if (!ui.Force) throw EStrandelError(why + " It is not converted (use --force to convert it anyway).");
    }
    // A second run on the same file stops here with status 0 and writes nothing, OUT included.
    // User data has no such test; for it, CommitIfChanged below tells whether there was work.
    if (kind != "userdata-frames" && AlreadyConverted(app, kind == "dff-rw34" ? convDffToRW34 : convTxdToXbox)) {
        std::printf("%s: unchanged (already converted)\n", in.c_str());
        return 0;
    }
    if (kind == "dff-rw34") {
        ConvertDffToRW34(app);
    } else if (kind == "txd-xbox") {
        // As the single-file command: every texture or none, then the 0x1400FFFF stamp.
        if (ConvertTxdToXbox(app, true).Converted == 0)
            throw EStrandelError(in + ": no textures converted; the file is not written");
    } else {
        // The changes are gathered under one command object. CommitIfChanged returns false when
        // ConvertFrameUserData changed nothing, and the function then leaves before the save.
        TCommand cmd(app, "User Data to Frames");
        ConvertFrameUserData(app, cmd);
        if (!cmd.CommitIfChanged(true)) {
            std::printf("%s: unchanged (no user data to convert in its frame list)\n", in.c_str());
            return 0;
        }
    }
    SaveTo(app, ui, out);
    std::printf("%s: converted%s\n", in.c_str(), out == in ? "" : (" to " + out).c_str());
    return 0;
}

// One TApp is used for all files in turn. A file's failure is counted and printed but does not
// stop the loop, and the summary and exit status come from the counters.
int Batch(TApp& app, TCliUi& ui, const std::vector<std::string>& args)
{
    TConvertArgs a;
    if (!ParseConvertArgs(args, 1, ui, a) || a.Positional.size() != 2 || !a.Out.empty()) {
        std::fputs(Usage, stderr);
        return 2;
    }
    const std::string& kindName = a.Positional[0];
    if (kindName != "dff-rw34" && kindName != "txd-xbox") {
        std::fprintf(stderr, "strandel-cli: unknown conversion '%s'\n%s", kindName.c_str(), Usage);
        return 2;
    }
    const TConversionKind kind = kindName == "dff-rw34" ? convDffToRW34 : convTxdToXbox;
    std::string folder = a.Positional[1];
    if (!DirectoryExists(folder)) throw EFOpenError("'" + folder + "' is not a folder");
    // Names from MatchingFiles are joined to the folder directly, so the slash has to be there,
    // and a folder typed with one must not get two.
    if (folder.back() != '/') folder += '/';
    int converted = 0, unchanged = 0, failed = 0;
    // Turns false when a file had nothing to convert and was not converted before. That is no
    // failure in the count, but it still makes the exit status 1.
    bool allDone = true;
    // Each file's load problems are told on its line, not as notes of their own.
    app.ShowLoadProblems = false;
    for (const std::string& name : MatchingFiles(folder, kind)) {
        const std::string path = folder + name;
        // Result lines go to standard output and notes to standard error. Emptying the buffer here
        // keeps the lines of earlier files ahead of the notes of this one when both end up in the
        // same place.
        std::fflush(stdout);
        try {
            Load(app, path);
            // A dry run converts in memory as the real run would, and stops short of saving.
            const TFileConversion file = ConvertAndSave(app, kind, a.DryRun);
            if (file.Outcome == TFileConversion::Converted) {
                // A dry run takes the same path and counts the same way; only the wording of the
                // line differs.
                ++converted;
                std::printf("%s: %s\n", path.c_str(), a.DryRun ? "would be converted" : "converted");
                // What stayed as it was (user data that is no frame name) is a note of its own.
                for (const std::string& p : file.Problems)
                    std::fprintf(stderr, "strandel-cli: %s: %s\n", path.c_str(), TCliUi::OneLine(p).c_str());
            } else if (file.Outcome == TFileConversion::Failed) {
                // The problems that refused the file, on its one line.
                ++failed;
                std::string why;
                // Each problem is copied, because its text is changed below. The problems "A." and
                // "B." come out as "A; B" in the brackets of the line.
                for (std::string p : file.Problems) {
                    for (size_t at; (at = p.find("\r\n")) != std::string::npos;) p.replace(at, 2, " ");
                    if (p.ends_with('.')) p.pop_back(); // the sentences are joined by semicolons
                    why += (why.empty() ? "" : "; ") + TCliUi::OneLine(p);
                }
                // The hint appears only if the file had a parse error and yet holds sections, the
                // case where --force gives the conversion something to work on.
                if (app.Doc.ParseError && app.Doc.Tree.Count() > 0) why += "; use --force to convert it anyway";
                std::printf("%s: %s (%s)\n", path.c_str(), a.DryRun ? "would fail" : "failed", why.c_str());
            } else if (AlreadyConverted(app, kind)) {
                // Nothing was converted and nothing failed, so the document is asked for the
                // reason. A file that is already in the target form counts as done and leaves
                // allDone true.
                ++unchanged;
                std::printf("%s: unchanged (already converted)\n", path.c_str());
            } else {
                ++unchanged;
                allDone = false;
                std::printf("%s: unchanged (nothing to convert in it)\n", path.c_str());
            }
        } catch (const std::exception& e) {
            ++failed;
            std::printf("%s: failed (%s)\n", path.c_str(), e.what());
        }
        // A dry run or a failed save can leave changes in memory. The flag is cleared on both the
        // normal and the exception path, as it stands after the catch, so the next load does not
        // meet unsaved work.
        app.SetModified(false);
    }
    std::printf("%d converted, %d unchanged, %d failed\n", converted, unchanged, failed);
    if (std::fflush(stdout) != 0) throw EFCreateError("cannot write to standard output");
    // Files converted earlier do not spoil the result, so a repeated run over a finished folder
    // returns 0.
    return failed == 0 && allDone ? 0 : 1;
}

// The first positional argument picks the action. Both actions take four in all, and -o tells them
// apart further: export-ibm names its output by position and refuses -o, while repair needs it.
int Skin(TApp& app, TCliUi& ui, const std::vector<std::string>& args)
{
    TConvertArgs a;
    if (!ParseConvertArgs(args, 1, ui, a) || a.Positional.empty()) {
        std::fputs(Usage, stderr);
        return 2;
    }
    const std::string& what = a.Positional[0];
    if (what == "export-ibm" && a.Positional.size() == 4 && a.Out.empty()) {
        const size_t index = ParseIndex(a.Positional[2]);
        Load(app, a.Positional[1]);
        TSecNode* node = NodeAt(app, index, a.Positional[2]);
        // Both actions test the type and the data before anything is written, so an index that
        // points at some other section ends in a message.
        if (node->Rec.SecType != 0x116 || !node->Rec.HasData)
            throw EStrandelError("section " + a.Positional[2] + " is no skin with data");
        // The stamp in the file is packed, so it is turned into a version number before the
        // comparison; 0x33000 stands for 3.3. The repair below compares the raw stamp instead,
        // because it accepts a single value.
        if (LibIdToVersion(app.Doc.FileVersion) < 0x33000)
            throw EStrandelError("the skin's file is older than RW 3.3: it holds no bone matrices");
        CheckOutput(a.Positional[3], { a.Positional[1] });
        return ExportIbmData(app, node, a.Positional[3]) ? 0 : 1;
    }
    if (what == "repair" && a.Positional.size() == 4 && !a.Out.empty()) {
        const size_t index = ParseIndex(a.Positional[2]);
        Load(app, a.Positional[1]);
        TSecNode* node = NodeAt(app, index, a.Positional[2]);
        if (node->Rec.SecType != 0x116 || !node->Rec.HasData)
            throw EStrandelError("section " + a.Positional[2] + " is no skin with data");
        if (app.Doc.FileVersion != 0x310) throw EStrandelError("only skins of files stamped 0x310 are repaired");
        // On false the function returns 1 without reaching SaveTo, so OUT is not written.
        if (!MakeValidSkin(app, node, a.Positional[3])) return 1;
        SaveTo(app, ui, a.Out);
        return 0;
    }
    // Reached by an unknown action as well as by a known one with the wrong number of arguments or
    // a misplaced or missing -o.
    std::fputs(Usage, stderr);
    return 2;
}

// The merged texture list of one or more files: a model and its dictionary answer which textures the
// model needs that the dictionary lacks (the "Req" lines). Everything that can fail (the outputs' checks,
// loading, decoding, compressing) happens before the first output is written.
int Textures(TApp& app, const std::vector<std::string>& args)
{
    std::vector<std::string> files;
    std::string txdList, sheet;
    for (size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--txdlist" || args[i] == "--sheet") {
            if (i + 1 >= args.size()) throw EConvertError(args[i] + " needs a file name");
            // A reference to the chosen variable, so one assignment serves both options. An option
            // given twice keeps its last name.
            std::string& out = args[i] == "--sheet" ? sheet : txdList;
            out = args[++i];
        } else {
            files.push_back(args[i]);
        }
    }
    // Run only makes sure that there is some argument. With nothing but options, such as --sheet
    // and its name, the list is still empty, and files[0] is used further down.
    if (files.empty()) throw EConvertError("textures needs at least one file");
    for (const std::string& out : { txdList, sheet })
        if (!out.empty()) CheckOutput(out, files);
    if (!txdList.empty() && !sheet.empty() && SameFile(txdList, sheet))
        throw EFCreateError(
            "'" + txdList + "' and '" + sheet + "' are the same file: the texture list and the sheet need one each");
    // Done after both names have passed the checks above and before the loads, so an output that
    // can't be written is found before the slow work.
    for (const std::string& out : { txdList, sheet })
        if (!out.empty()) CheckWritable(out);

    // The sheet draws the textures of every file at once, so each file keeps its own document then.
    std::vector<std::unique_ptr<TApp>> documents;
    TTextureList list;
    std::vector<const TSecNode*> natives;
    for (size_t i = 0; i < files.size(); ++i) {
        // The condition covers both tests: the first file, or any file when there is no sheet,
        // goes into app. Without a sheet each load replaces the one before, which is enough
        // because the list has already taken what it needs.
        TApp& doc = i == 0 || sheet.empty() ? app : *documents.emplace_back(std::make_unique<TApp>(app.Ui));
        Load(doc, files[i]);
        AddTextures(list, doc.Tree, doc.FileVersion);
        if (!sheet.empty()) {
            const std::vector<const TSecNode*> more = TextureNatives(doc.Tree);
            natives.insert(natives.end(), more.begin(), more.end());
        }
    }
    list.Sort();
    list.TextureDir = ExtractFilePath(DiskPathName(files[0]));

    std::vector<std::pair<std::string, std::string>> outputs;
    // Both outputs are built as text in memory and put in a list first. An error in the sheet thus
    // comes before the texture list has touched the disk.
    if (!txdList.empty()) {
        if (const std::string problem = TxdListProblem(list); !problem.empty())
            throw EFCreateError("'" + txdList + "' is not written: " + problem);
        outputs.emplace_back(txdList, TxdListText(list));
    }
    if (!sheet.empty()) {
        // Only the sheet needs texture natives. The plain list also makes sense for a model alone,
        // where its names come from materials.
        if (natives.empty()) throw EConvertError("no texture natives: the sheet " + sheet + " is not written");
        outputs.emplace_back(sheet, TextureSheetPng(natives, [](const TSheetCell& cell) {
            // Called for the cells of the sheet; an empty picture means that the texture could not
            // be drawn, and its reason is printed as a note while the sheet goes on.
            if (cell.Thumb.Rgba.empty())
                std::fprintf(stderr, "strandel-cli: %s: %s\n", cell.Name.c_str(), cell.Info.c_str());
        }));
    }
    WriteFilesAllOrNone(outputs);

    // Names are bytes of the file: control bytes are shown as \xNN, as show does, so that none of them
    // acts on the terminal.
    std::string out;
    for (const TTextureEntry& e : list.Textures) {
        // The tag padded to five columns, so the names line up.
        const char* tag = TextureTagText(e.Origin);
        // TextureTagText may give null, and a string_view must not be made from that; the empty
        // text keeps the column in place.
        const std::string_view t = tag ? tag : "";
        out += t;
        // "Req" has three letters and gets two spaces, "Incl" has four and gets one. The limit of
        // 4 keeps at least one space and stops the subtraction from going below zero for a longer
        // tag.
        out.append(5 - std::min<size_t>(t.size(), 4), ' ');
        out += EscapeControlBytes(PlainTextureLine(e));
        out += '\n';
    }
    Write(out);
    if (std::fflush(stdout) != 0) throw EFCreateError("cannot write to standard output");
    // An empty list is a note on standard error and still a success, so scripts see empty output
    // with status 0.
    if (list.Textures.empty()) std::fprintf(stderr, "strandel-cli: No textures found.\n");
    return 0;
}

// Sets up the catalogue and picks the command. Returns 0 for success, 1 for a command that could
// not do all its work and 2 for a usage error; exceptions are left to main.
int Run(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty() || args[0] == "--help" || args[0] == "-h") {
        // Help that was asked for is a result and goes to standard output with status 0. A call
        // without arguments is a mistake, so the same text goes to standard error with status 2.
        std::fputs(Usage, args.empty() ? stderr : stdout);
        return args.empty() ? 2 : 0;
    }
    // ui must be declared before app, which is built on it; locals are destroyed in reverse order,
    // so ui outlives app.
    TCliUi ui;
    TApp app(ui);
    // A bad key in the catalogue costs only its name: the commands go on with what could be read.
    std::vector<std::string> warnings;
    app.Catalogue.LoadSectionTypes(app.CataloguePath(), warnings);
    for (const std::string& w : warnings) std::fprintf(stderr, "strandel-cli: warning: %s\n", w.c_str());
    const std::string& cmd = args[0];
    // The count of arguments is part of the test for the command. A known command with the wrong
    // count matches nothing below and ends at the usage text, and the handlers can index the
    // arguments the test vouches for.
    if (cmd == "tree" && args.size() == 2) {
        Load(app, args[1]);
        // Static for the same reason as in Dump: stdout keeps using the buffer after Run has
        // returned.
        static char outbuf[1 << 16];
        std::setvbuf(stdout, outbuf, _IOFBF, sizeof outbuf);
        app.WriteTreeText([](std::string_view chunk) { std::fwrite(chunk.data(), 1, chunk.size(), stdout); });
        if (std::fflush(stdout) != 0) throw EFCreateError("cannot write the tree to standard output");
        return 0;
    }
    if (cmd == "save" && args.size() >= 3) {
        bool recalc = false;
        for (size_t i = 3; i < args.size(); ++i) {
            if (args[i] == "--recalc")
                recalc = true;
            else if (args[i] == "--force")
                ui.Force = true;
            else {
                std::fprintf(stderr, "strandel-cli: unknown option '%s'\n%s", args[i].c_str(), Usage);
                return 2;
            }
        }
        Load(app, args[1]);
        // Sizes are recomputed after the load and before the save. Without --recalc this step is
        // skipped and the sizes are left as loaded.
        if (recalc) app.RecalcSizes();
        SaveTo(app, ui, args[2]);
        return 0;
    }
    if (cmd == "show" && args.size() >= 3) return Show(app, args);
    if (cmd == "export" && args.size() == 4) return Export(app, args);
    if (cmd == "import" && args.size() >= 4) return Import(app, ui, args);
    if (cmd == "append" && args.size() >= 3) return Append(app, ui, args);
    if (cmd == "convert") return Convert(app, ui, args);
    if (cmd == "batch") return Batch(app, ui, args);
    if (cmd == "skin") return Skin(app, ui, args);
    if (cmd == "textures" && args.size() >= 2) return Textures(app, args);
    if (cmd == "dump" && args.size() >= 2) return Dump(app, args);
    if (cmd == "texture" && args.size() >= 2) return Texture(app, args);
    if (cmd == "find" && args.size() == 3) {
        const std::optional<int32_t> type = ParseInt32(args[2]);
        if (!type) throw EConvertError("'" + args[2] + "' is not a valid section type");
        Load(app, args[1]);
        // Counts all sections visited, matching or not, so a number printed here can be given to
        // show or export as INDEX.
        size_t index = 0;
        std::string out;
        app.Doc.Tree.ForEach([&](const TSecNode* n) {
            // The parsed number is signed and the record's type is not; the cast makes both
            // unsigned before they are compared.
            if (n->Rec.SecType == uint32_t(*type)) out += std::to_string(index) + "\t" + SecPath(app, n) + "\n";
            ++index;
        });
        Write(out);
        if (std::fflush(stdout) != 0) throw EFCreateError("cannot write to standard output");
        return 0;
    }
    // Taken by unknown commands and by known ones whose argument count did not fit.
    std::fputs(Usage, stderr);
    return 2;
}

} // namespace

// The last stop for the exceptions the commands throw: one line on standard error and status 1.
// Because they are caught here, the objects in Run are destroyed on the way, which would not be
// certain for an exception that nobody catches.
int main(int argc, char** argv)
{
    try {
        return Run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "strandel-cli: %s\n", e.what());
        return 1;
    }
}
