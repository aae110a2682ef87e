// The commands that read and write decoded values: get, set and apply.
#include "CliSupport.h"
#include "Decode.h"
#include "Errors.h"
#include "FileUtil.h"
#include "MemoryStream.h"
#include "Values.h"


namespace strandel {

namespace {

// Every row of a section: name, value, type, offset, length and whether it may be edited, TAB-separated;
// with FIELD the value of that row alone.
int Get(TCliRun& run, const TCliArgs& a)
{
    TApp& app = run.App;
    const std::string& indexText = a.Positional[1];
    // The index is parsed before the load, so a mistyped one is reported without reading the file.
    // The text is kept for the error messages, which quote what was typed.
    const size_t index = ParseIndex(indexText);
    Load(app, a.Positional[0]);
    TSecNode* node = NodeAt(app, index, indexText);
    // Has to be set before DecodeRows, as the decoded text depends on it: control bytes then come
    // out as \xNN and cannot act on the terminal.
    app.EscapeDataText = true;
    if (a.Has("--no-skip")) app.Options.SkipCoords = false;
    const TValueList rows = DecodeRows(app, node).Rows;
    std::string out;
    // FIELD is the optional third argument. FindField explains a name it can't settle in error,
    // and that becomes the exception's text.
    if (a.Positional.size() > 2) {
        std::string error;
        const std::optional<size_t> row = FindField(rows, a.Positional[2], error);
        if (!row) throw EConvertError("section " + indexText + ": " + error);
        out = std::string(rows.Value(*row)) + "\n";
    } else {
        // The six columns keep one order, which scripts can rely on: name, value, type, offset,
        // length, then edit or read-only. FieldName makes the name column from the row's key.
        for (size_t i = 0; i < rows.size(); ++i) {
            const TRowField f = rows.Field(i);
            out += FieldName(rows.Key(i)) + "\t" + std::string(rows.Value(i)) + "\t" + std::string(FieldTypeName(f.Type))
                + "\t" + std::to_string(f.Offset) + "\t" + std::to_string(f.Length) + "\t"
                + (f.Editable() ? "edit" : "read-only") + "\n";
        }
    }
    // Printing waits until the whole text is built, so an error on the way leaves standard output
    // empty instead of cut off.
    run.Out.Write(out);
    FlushOrThrow(run.Out);
    return 0;
}

// Works in two stages: each assignment is looked up, checked and turned into a TValueEdit, and
// only when all have passed are they written together. One bad assignment therefore throws before
// the document is changed.
int Set(TCliRun& run, const TCliArgs& a)
{
    TApp& app = run.App;
    run.Ui.Force = a.Has("--force");
    const std::string& indexText = a.Positional[1];
    const size_t index = ParseIndex(indexText);
    const std::string out = a.Value("-o");
    // No input is passed here, so FILE may be named as OUT and is then replaced by the changed
    // document.
    CheckOutput(out);
    Load(app, a.Positional[0]);
    TSecNode* node = NodeAt(app, index, indexText);
    // Without --no-skip the long arrays are not listed row by row, and a row that is not listed
    // can't be found by FindField below. The option has to be set before the rows are decoded.
    if (a.Has("--no-skip")) app.Options.SkipCoords = false;
    // The rows are decoded once. All assignments are matched against the values as loaded, not
    // against the outcome of an assignment before them.
    const TValueList rows = DecodeRows(app, node).Rows;
    std::vector<TValueEdit> edits;
    std::vector<size_t> done;
    for (size_t k = 2; k < a.Positional.size(); ++k) {
        const std::string& assignment = a.Positional[k];
        // The first equals sign divides, so a value may hold more of them: "a=b=c" sets field a to
        // "b=c".
        const size_t eq = assignment.find('=');
        if (eq == std::string::npos) throw EConvertError("'" + assignment + "' is not FIELD=VALUE");
        std::string error;
        const std::optional<size_t> row = FindField(rows, assignment.substr(0, eq), error);
        if (!row) throw EConvertError("section " + indexText + ": " + error);
        // Duplicates are compared by row number, not by the text typed, so two spellings that lead
        // to the same row are caught too.
        if (std::find(done.begin(), done.end(), *row) != done.end())
            throw EConvertError("'" + assignment.substr(0, eq) + "' is set twice");
        done.push_back(*row);
        // The command line is taken as UTF-8 while section text has one byte per character: the
        // two bytes C3 A9 become the single byte E9.
        const std::optional<std::string> value = Latin1FromUtf8(assignment.substr(eq + 1));
        if (!value)
            throw EConvertError("'" + assignment.substr(0, eq) + "': the value holds a character beyond U+00FF, which "
                                                                  "no section text can hold");
        TValueEdit edit;
        if (!PrepareEdit(node, rows, *row, *value, edit, error)) throw EConvertError("section " + indexText + ": " + error);
        edits.push_back(std::move(edit));
    }
    WriteEdits(app, edits, "Set Values");
    SaveTo(app, run.Ui, out);
    return 0;
}

// Like Set, it prepares the full list of changes first and writes only if PrepareApply accepts the
// whole dump.
int Apply(TCliRun& run, const TCliArgs& a)
{
    TApp& app = run.App;
    run.Ui.Force = a.Has("--force");
    const std::string &file = a.Positional[0], &editsFile = a.Positional[1];
    const std::string out = a.Value("-o");
    CheckInput(editsFile);
    // The edits file is barred as the output, since saving would destroy the edits. FILE is not
    // barred and may be written over.
    CheckOutput(out, { editsFile });
    // Read in one go: a dump of a big dictionary runs to hundreds of megabytes.
    TMemoryStream edits;
    edits.LoadFromFile(editsFile);
    // The view points into the stream's memory and copies nothing, so edits must stay alive and
    // unchanged until PrepareApply is done.
    const std::string_view text(reinterpret_cast<const char*>(edits.Memory()), edits.Size());
    Load(app, file);
    std::vector<TValueEdit> changes;
    std::string error;
    if (!PrepareApply(app, text, changes, error)) throw EConvertError(editsFile + ": " + error + "; nothing written");
    // A dump without differences gives an empty list here, and the save still follows, so OUT is
    // written in that case too.
    WriteEdits(app, changes, "Apply Values");
    SaveTo(app, run.Ui, out);
    return 0;
}

const char* const ForceHelp = "save even when FILE had errors while loading";

} // namespace

// The handlers read their arguments by position, so the order of the Pos entries is part of the
// contract: FILE is Positional[0], INDEX or EDITS is Positional[1], and the fields follow from 2
// on.
std::vector<TCliCommand> ValueCommands()
{
    return {
        { "get",
            { Pos("FILE", "the stream file"), Pos("INDEX", "pre-order index of the section"),
                Pos("FIELD", "a row's name as dump --json prints it, without the colon; NAME[k] for the k-th row "
                             "of that name",
                    false),
                Flag("--no-skip", "list every array entry (vertices, faces, colours), to read or set one") },
            "prints the decoded values of a section, or one of them",
            "Prints the rows of the section at INDEX, one a line: name, value, type, offset and length of its "
            "bytes in the section's data, and whether it may be edited (edit or read-only), TAB-separated. With "
            "FIELD, prints that row's value alone. Names are matched without regard to case.",
            Get },
        { "set",
            { Pos("FILE", "the stream file"), Pos("INDEX", "pre-order index of the section"),
                PosMany("FIELD=VALUE", "a row's name and its new value, as the value list writes it"),
                Opt("-o", "OUT", "the file written", true), Flag("--force", ForceHelp),
                Flag("--no-skip", "list every array entry, so that one (\"Face 3\") can be set") },
            "changes decoded values of a section and writes the file",
            "Writes each value at its field's place in the section "
            "at INDEX and saves to OUT. A value is written as the value list shows it: numbers, a name of an "
            "enumeration, names of flag bits, \"r; g; b; a\" colours, names up to their field's length. A "
            "read-only row, a value out of range or an unknown name is an error, and nothing is written.",
            Set },
        { "apply",
            { Pos("FILE", "the stream file"), Pos("EDITS", "a dump --json of FILE, edited"),
                Opt("-o", "OUT", "the file written", true), Flag("--force", ForceHelp) },
            "writes the values changed in an edited dump --json back into the file",
            "Reads EDITS, a dump --json of FILE (all of its lines or some), and writes every row whose value "
            "differs from FILE's into its field, then saves to OUT. A section that is no longer the one dumped "
            "(index, type, path or rows), a changed read-only row, a value out of range, or a line that is not a "
            "dump's (bad JSON, a key given twice, an unknown key, a wrong type) is one error naming the line "
            "and key, and nothing is written. An unchanged dump writes FILE's bytes as they are.",
            Apply },
    };
}

} // namespace strandel
