// The commands that show a document or change its sections: tree, show, dump, find, save, export,
// import, append.
#include "Catalogue.h"
#include "CliSupport.h"
#include "Decode.h"
#include "Edit.h"
#include "Errors.h"
#include "Parallel.h"
#include "Values.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <climits>
#include <string_view>
#include <thread>
#include <vector>

namespace strandel {

namespace {

// Loads FILE and streams the tree chunk by chunk through TLfOutput, so the full text is not
// gathered here first. The flush comes before the return because exit code 0 has to mean that the
// output went out; a failed flush throws instead.
int Tree(TCliRun& run, const TCliArgs& a)
{
    Load(run.App, a.Positional[0]);
    TLfOutput out(run.Out);
    run.App.WriteTreeText([&out](std::string_view chunk) { out.Write(chunk); }, "\n");
    FlushOrThrow(out, "cannot write the tree to standard output");
    return 0;
}

// The order matters: Force has to be set before SaveTo is reached, and RecalcSizes needs the
// loaded document and must run before the save, or OUT would get the sizes as they were read.
int Save(TCliRun& run, const TCliArgs& a)
{
    run.Ui.Force = a.Has("--force");
    Load(run.App, a.Positional[0]);
    if (a.Has("--recalc")) run.App.RecalcSizes();
    SaveTo(run.App, run.Ui, a.Positional[1]);
    return 0;
}

// Works in three stages: the command line goes into app.Options, ShowSection turns the section
// into the strings of app.Display, and those are printed. An option set after ShowSection would
// come too late for the labels and rows.
int Show(TCliRun& run, const TCliArgs& a)
{
    TApp& app = run.App;
    TOptions& o = app.Options;
    // The options of one setting (--dec-size, --hex-size) overrule each other: the last one counts.
    for (const std::string& name : a.Given) {
        // Names outside this chain, such as --hex, pass through untouched and are asked for with
        // Has or Value below. In a pair the comparison itself is the new value: --dec-size stores
        // true and --hex-size false, so "--dec-size --hex-size" ends with DecSize false.
        if (name == "--no-skip")
            o.SkipCoords = false;
        else if (name == "--dec-size" || name == "--hex-size")
            o.DecSize = name == "--dec-size";
        else if (name == "--dec-offset" || name == "--hex-offset")
            o.DecOffset = name == "--dec-offset";
        else if (name == "--dec-type" || name == "--hex-type")
            o.DecSecType = name == "--dec-type";
        else if (name == "--rel-offset")
            o.AbsOffset = false;
        else if (name == "--no-hex-view")
            o.EnableHex = false;
    }
    if (a.Has("--max-sec-length")) {
        const std::string kb = a.Value("--max-sec-length");
        const std::optional<uint64_t> v = ParseDigits(kb);
        if (!v || *v < 1) throw EConvertError("'" + kb + "' is not a valid section length in KB");
        // A larger number is capped, not refused, because the option is a signed 32-bit value:
        // 3000000000 becomes 2147483647. Taking the minimum in 64 bits first keeps the cast from
        // wrapping to a negative length.
        o.MaxSecLength = int32_t(std::min<uint64_t>(*v, INT32_MAX));
    }
    const std::string& indexText = a.Positional[1];
    // Parsed before the load, so that a malformed index fails without reading the file. Whether a
    // section with that number exists can only be asked of the loaded tree, which NodeAt does.
    const size_t index = ParseIndex(indexText);
    Load(app, a.Positional[0]);
    TSecNode* node = NodeAt(app, index, indexText);
    // The inspector and the escaping flag both have to be in place before ShowSection, which makes
    // the display texts.
    InstallInspector(app);
    app.EscapeDataText = true;
    ShowSection(app, node);
    const TDisplay& d = app.Display;
    TLfOutput out(run.Out);
    out.Write(
        d.lblSecID + " " + d.lblSecName + "\n" + d.MemoSecPath + "\n" + d.lblSecSize + "\n" + d.lblSecOffset + "\n");
    // Info, rows and data are optional parts: an empty one is left out together with its line
    // breaks.
    if (!d.lblSecInfo.empty()) out.Write(d.lblSecInfo + "\n");
    if (!d.vlData.empty()) out.Write("\n" + ValueListText(d.vlData));
    if (!d.memoData.empty()) out.Write("\n" + d.memoData + "\n");
    if (a.Has("--hex")) {
        // The hex text can be empty even with --hex; then its blank line is left out too.
        const std::string h = HexViewText(app);
        if (!h.empty()) out.Write("\n" + h + "\n");
    }
    FlushOrThrow(out);
    return 0;
}

// Appends s as the body of a JSON string: the file's single-byte text becomes UTF-8 (byte n is U+00nn),
// quotes, backslashes and control characters are escaped.
void AppendJson(std::string& out, std::string_view s)
{
    // The text goes after whatever out holds, without the surrounding quotes, which the caller
    // writes. Taking each byte as unsigned char matters: as signed char, bytes from 0x80 up would
    // be negative and end up in the control character branch.
    static const char hex[] = "0123456789abcdef";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20) {
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else if (c >= 0x80) {
            // Two bytes are enough for U+0080 to U+00FF. For 0xE9, the shift gives 3 and so 0xC3,
            // and the low six bits, 0x29, give 0xA9.
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(c);
        }
    }
}

void AppendDecimal(std::string& out, uint64_t v)
{
    // The largest uint64_t has 20 digits, so 24 bytes always suffice and the error code of
    // to_chars need not be looked at. No terminating zero is written; r.ptr marks the end.
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

// One section of dump, as text (the labels, the info, the rows and the data view, as the window shows
// them) or as a JSON line.
// Each thread has its own, on cache lines of its own (a thread's appends would otherwise make its
// neighbour's lines travel between the cores).
struct alignas(64) TDumpScratch {
    TValueList Rows;
    std::string Info, Data, Path;
    // The names of the types met, looked up once each (a file has a few types many times over).
    struct TName {
        // Name is null while the slot is unused. Type alone could not tell, since 0 is also a
        // value a section type can have.
        uint32_t Type = 0;
        const std::string* Name = nullptr;
    };
    // A small cache with one possible slot per type. It holds pointers, not copies, so the strings
    // SecTypeName refers to must stay where they are as long as the scratch is in use.
    std::array<TName, 64> Names {};
    const std::string& Name(const TApp& app, uint32_t type)
    {
        // The shift binds tighter than the xor, so this is type ^ (type >> 8), reduced to 0 to 63.
        // 0x50F gives 0x50A and slot 10; 0x0253F2F8 lands in slot 10 as well. Such a clash costs a
        // new lookup but gives no wrong name, because the stored type is compared too.
        TName& n = Names[(type ^ type >> 8) % Names.size()];
        if (!n.Name || n.Type != type) n = { type, &app.SecTypeName(type) };
        return *n.Name;
    }
};

// Adds to out without clearing it, so that the caller can collect a whole block in one string. The
// contents of s are replaced for each section, and s must belong to the calling thread alone,
// since nothing here locks it.
void DumpSection(std::string& out, TApp& app, TSecNode* n, size_t index, bool json, TDumpScratch& s)
{
    DescribeSection(app, n, s.Rows, s.Info, s.Data);
    s.Path.clear();
    // The lambda spells out a reference as its return type; a deduced one would copy the name for
    // each call.
    AppendSecPathNamed(s.Path, n, [&](uint32_t type) -> const std::string& { return s.Name(app, type); });
    const TSecRecord& r = n->Rec;
    // The numbers come straight from the record as plain decimals, not through the label functions
    // of the text form. Texts go through AppendJson; the keys and punctuation around them are
    // literals.
    if (json) {
        out += "{\"index\":";
        AppendDecimal(out, index);
        out += ",\"path\":\"";
        AppendJson(out, s.Path);
        out += "\",\"type\":";
        AppendDecimal(out, r.SecType);
        out += ",\"name\":\"";
        AppendJson(out, s.Name(app, r.SecType));
        out += "\",\"size\":";
        AppendDecimal(out, r.Size);
        out += ",\"offset\":";
        AppendDecimal(out, r.Offset);
        out += ",\"info\":\"";
        AppendJson(out, s.Info);
        out += "\",\"rows\":[";
        for (size_t i = 0; i < s.Rows.size(); ++i) {
            out += i ? ",[\"" : "[\"";
            AppendJson(out, s.Rows.Key(i));
            out += "\",\"";
            AppendJson(out, s.Rows.Value(i));
            out += "\"]";
        }
        out += "],\"fields\":[";
        // rows and fields run in step: entry i of both belongs to row i. A reader pairs them by
        // position, so no row may be skipped in just one of the two loops.
        for (size_t i = 0; i < s.Rows.size(); ++i) {
            if (i) out += ',';
            out += FieldJson(s.Rows.Field(i));
        }
        out += "],\"data\":\"";
        AppendJson(out, s.Data);
        out += "\"}\n";
        return;
    }
    out.append("== ");
    AppendDecimal(out, index);
    out.append("  ").append(s.Path).append("\n");
    AppendSecIdLabel(out, app, r);
    out.append(" ").append(s.Name(app, r.SecType)).append("  ");
    AppendSecSizeLabel(out, app, r);
    out.append("  ");
    AppendSecOffsetLabel(out, app, r);
    out.append("\n");
    if (!s.Info.empty()) out.append(s.Info).append("\n");
    // The lines end in LF here already; TLfOutput passes them on.
    AppendValueListText(out, s.Rows, "\n");
    if (!s.Data.empty()) out.append(s.Data).append("\n");
    out += "\n";
}

// Every section shown in turn, as text blocks or as one JSON object per line. Describing a section reads
// the document and changes nothing, so blocks of sections are described on up to eight threads at once and
// written in their order.
int Dump(TCliRun& run, const TCliArgs& a)
{
    TApp& app = run.App;
    const bool json = a.Has("--json");
    if (a.Has("--no-skip")) app.Options.SkipCoords = false;
    Load(app, a.Positional[0]);
    // JSON escapes control bytes itself (a JSON line holds no CR); the text form shows them as \xNN, as
    // show does.
    app.EscapeDataText = !json;
    TLfOutput lf(run.Out);
    // JSON goes straight to run.Out and the text form through TLfOutput; the loop below need not
    // know which.
    TCliOutput& sink = json ? run.Out : lf;

    constexpr size_t BlockSections = 1024;
    // A document that fits in one block gains nothing from more threads. hardware_concurrency may
    // return 0 when the number is unknown, and the clamp turns that into 1.
    const unsigned threads = app.Doc.Tree.Count() > BlockSections ? std::clamp(std::thread::hardware_concurrency(), 1u, 8u) : 1u;
    TParallel parallel(threads);
    // One scratch per slot, not per block: the name cache then serves block after block. This
    // relies on no slot working on two blocks at the same time.
    std::vector<TDumpScratch> scratch(parallel.Slots());
    struct alignas(64) TBlock {
        std::vector<TSecNode*> Nodes;
        size_t First = 0;
        std::string Text;
    };
    // Two blocks per slot let a thread that finishes early take another one. With 8 slots a round
    // covers at most 16 * 1024 = 16384 sections, so the text held in memory is that of one round,
    // not of the whole document.
    std::vector<TBlock> blocks(size_t(parallel.Slots()) * 2);
    TSecNode* n = app.Doc.Tree.GetFirstNode();
    size_t index = 0;
    while (n) {
        // A round: the next blocks of sections in file order, described together, then written in order.
        size_t used = 0;
        // n and index carry on from block to block and from round to round. As n is tested before
        // a block is taken, each used block holds at least one section.
        for (; used < blocks.size() && n; ++used) {
            TBlock& b = blocks[used];
            b.Nodes.clear();
            b.First = index;
            // 2500 sections fill blocks of 1024, 1024 and 452, with First at 0, 1024 and 2048. The
            // tree is walked on this thread only; the workers get finished lists.
            for (; n && b.Nodes.size() < BlockSections; n = app.Doc.Tree.GetNext(n), ++index) b.Nodes.push_back(n);
        }
        // Each task writes to its own block and to the scratch of its slot. First + k gives back
        // the pre-order index, whatever order the blocks are finished in.
        parallel.Run(used, [&](size_t i, unsigned slot) {
            TBlock& b = blocks[i];
            b.Text.clear();
            for (size_t k = 0; k < b.Nodes.size(); ++k) DumpSection(b.Text, app, b.Nodes[k], b.First + k, json, scratch[slot]);
        });
        // Only the used blocks are written: in the last round the others may still hold text from
        // the round before.
        for (size_t i = 0; i < used; ++i) sink.Write(blocks[i].Text);
    }
    FlushOrThrow(sink);
    app.TellFilesCutShort();
    return 0;
}

// The type is checked before the load, so a mistyped one fails at once. The matching lines are
// gathered and written in one go; no match gives empty output and still exit code 0.
int Find(TCliRun& run, const TCliArgs& a)
{
    const std::string& typeText = a.Positional[1];
    const std::optional<int32_t> type = ParseInt32(typeText);
    if (!type) throw EConvertError("'" + typeText + "' is not a valid section type");
    TApp& app = run.App;
    Load(app, a.Positional[0]);
    size_t index = 0;
    std::string out;
    app.Doc.Tree.ForEach([&](const TSecNode* n) {
        // Section types are unsigned, so the parsed number is converted for the comparison: -1
        // would match 0xFFFFFFFF.
        if (n->Rec.SecType == uint32_t(*type)) out += std::to_string(index) + "\t" + SecPath(app, n) + "\n";
        // Counts each section visited, matching or not, so the printed number can be used as INDEX
        // in the other commands.
        ++index;
    });
    run.Out.Write(out);
    FlushOrThrow(run.Out);
    return 0;
}

// The document is only read here. FILE is passed to CheckOutput as the file OUT must not be, and
// the check stands before ExportSection, which does the writing.
int Export(TCliRun& run, const TCliArgs& a)
{
    const std::string &file = a.Positional[0], &indexText = a.Positional[1], &out = a.Positional[2];
    const size_t index = ParseIndex(indexText);
    Load(run.App, file);
    TSecNode* node = NodeAt(run.App, index, indexText);
    CheckOutput(out, { file });
    // An empty body is reported by ExportSection itself.
    return ExportSection(run.App, node, out) ? 0 : 1;
}

int Import(TCliRun& run, const TCliArgs& a)
{
    const std::string &file = a.Positional[0], &indexText = a.Positional[1], &in = a.Positional[2];
    const std::string out = a.Value("-o");
    run.Ui.Force = a.Has("--force");
    // The file read into the document is checked first (its error comes before any note about FILE), and
    // is never the output: writing the document over it would lose it.
    const size_t index = ParseIndex(indexText);
    CheckInput(in);
    CheckOutput(out, { in });
    Load(run.App, file);
    TSecNode* node = NodeAt(run.App, index, indexText);
    ImportSection(run.App, node, in);
    // The document is written only here, after the import has gone through; an exception on the
    // way leaves this save undone.
    SaveTo(run.App, run.Ui, out);
    return 0;
}

// Follows the same order as Import, without an index: both paths are checked, then FILE is loaded,
// changed in memory and saved last. FILE is not among the paths CheckOutput is given, so OUT may
// name it.
int Append(TCliRun& run, const TCliArgs& a)
{
    const std::string &file = a.Positional[0], &in = a.Positional[1];
    const std::string out = a.Value("-o");
    run.Ui.Force = a.Has("--force");
    CheckInput(in);
    CheckOutput(out, { in });
    Load(run.App, file);
    AppendFile(run.App, in);
    SaveTo(run.App, run.Ui, out);
    return 0;
}

// Shared by save, import and append, the commands here that end in SaveTo.
const char* const ForceHelp = "save even when FILE had errors while loading (is cut short, or is no RenderWare "
                              "stream)";

} // namespace

std::vector<TCliCommand> DocumentCommands()
{
    // Each entry holds the name, the arguments, a short and a long help text and the handler. The
    // handlers read a.Positional by number, so the order of the Pos entries is part of their
    // contract: for import, FILE, INDEX and IN are 0, 1 and 2. Flags and options are looked up by
    // their spelling, which must match the strings in the handlers.
    return {
        { "tree", { Pos("FILE", "the RenderWare stream file (.dff, .txd, .anm, ...)") },
            "prints the section tree, a line per section",
            "Prints the section tree: a line per section in pre-order, a TAB per level, the caption of each "
            "section (its name, size, offset and type).",
            Tree },
        { "show",
            { Pos("FILE", "the stream file"), Pos("INDEX", "pre-order index of the section (0 is the first)"),
                Flag("--hex", "also the hex table of the section's data"),
                Flag("--no-skip", "list every array entry", true), Flag("--dec-size", "sizes in decimal", true),
                Flag("--hex-size", "sizes in hexadecimal", true), Flag("--dec-offset", "offsets in decimal", true),
                Flag("--hex-offset", "offsets in hexadecimal", true),
                Flag("--dec-type", "section types in decimal", true),
                Flag("--hex-type", "section types in hexadecimal", true),
                Flag("--rel-offset", "hex table rows numbered from the section's data, not the file", true),
                Flag("--no-hex-view", "no hex table at all", true),
                Opt("--max-sec-length", "KB", "the largest section data given a hex table, in KB", false, true) },
            "shows one section: labels, info, value list and data view",
            "Shows the section at pre-order INDEX (0 is the first section, as tree counts them): its labels, "
            "info text, value list and data view, and with --hex the hex table. Of two options of one setting "
            "(--dec-size, --hex-size) the last one given counts.",
            Show },
        { "dump",
            { Pos("FILE", "the stream file"), Flag("--json", "one JSON object per line and section"),
                Flag("--no-skip", "list every array entry") },
            "shows every section as show does, as text or JSON lines",
            "Shows every section as show does (labels, info, value list, data view), in pre-order. --json "
            "prints one JSON object per line and section (index, path, type, name, size, offset, info, rows, "
            "fields, data), for scripts, diffs and apply; its texts are UTF-8 (a byte n of the file is U+00nn). "
            "rows holds [key, value] pairs; fields, for each row, where its bytes are in the section's data "
            "and whether it may be edited: {\"at\":OFFSET,\"size\":LENGTH,\"type\":\"u8\",\"edit\":true}, or null.",
            Dump },
        { "find", { Pos("FILE", "the stream file"), Pos("TYPE", "section type: decimal, 0x or $ hexadecimal") },
            "prints the index and path of every section of a type",
            "Prints the pre-order index and the path of every section of TYPE, a TAB between them.", Find },
        { "save",
            { Pos("IN", "the stream file read"), Pos("OUT", "the file written"),
                Flag("--recalc", "recompute every size and offset first"), Flag("--force", ForceHelp) },
            "loads a file and writes it again",
            "Loads IN and writes it to OUT; --recalc recomputes every size first; --force saves a file that had "
            "errors while loading.",
            Save },
        { "export",
            { Pos("FILE", "the stream file"), Pos("INDEX", "pre-order index of the section"),
                Pos("OUT", "the file written (never FILE)") },
            "writes the body of one section to a file",
            "Writes the body of the section at INDEX to OUT: its data, or its children with their headers.", Export },
        { "import",
            { Pos("FILE", "the stream file"), Pos("INDEX", "pre-order index of the section"),
                Pos("IN", "the file read into the section"), Opt("-o", "OUT", "the file written (never IN)", true),
                Flag("--force", ForceHelp) },
            "replaces the contents of one section by a file",
            "Replaces the contents of the section at INDEX by IN (sections of FILE's version become its "
            "children, anything else its data) and saves the document to OUT. OUT may be FILE, never IN.",
            Import },
        { "append",
            { Pos("FILE", "the stream file"), Pos("IN", "the file whose sections are appended"),
                Opt("-o", "OUT", "the file written (never IN)", true), Flag("--force", ForceHelp) },
            "adds the sections of a file at the end",
            "Adds the sections of IN at the end of FILE, stamped with FILE's version, and saves the document "
            "to OUT. OUT may be FILE, never IN.",
            Append },
    };
}

} // namespace strandel
