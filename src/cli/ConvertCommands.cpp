// The conversions: one file (convert), a folder (batch), and the skin's bone matrices (skin export-ibm,
// skin repair).
#include "CliSupport.h"
#include "Conversions.h"
#include "Convert.h"
#include "Errors.h"
#include "FileUtil.h"
#include "SectionIds.h"
#include "StreamProblem.h"
#include "Version.h"

#include <cstdio>

namespace strandel {

namespace {

// The conversion a command line names (its KIND was checked against the registry when it was parsed).
const TConversion& ConversionNamed(const std::string& name)
{
    const TConversion* conversion = FindConversion(name);
    if (!conversion) throw EStrandelError("unknown conversion '" + name + "'");
    return *conversion;
}

int Convert(TCliRun& run, const TCliArgs& a)
{
    TApp& app = run.App;
    const TConversion& conversion = ConversionNamed(a.Positional[0]);
    const std::string& in = a.Positional[1];
    const std::string out = a.Has("-o") ? a.Value("-o") : in;
    run.Ui.Force = a.Has("--force");
    app.ShowLoadProblems = false; // a file's problem is the error below, said once
    Load(app, in);
    // A file that is no sound stream (empty, text, cut short, load errors) is not converted: the
    // conversion's recalculation would rewrite what the file's sizes say. --force converts one with
    // sections all the same.
    if (const std::string why = LoadTrouble(app); !why.empty()) {
        if (app.Doc.Tree.Count() == 0) throw EStrandelError(why + " Nothing is converted.");
        if (!run.Ui.Force) throw EStrandelError(why + " It is not converted (use --force to convert it anyway).");
    }
    auto unchanged = [&](const std::string& why) {
        run.Out.Write(in + ": unchanged (" + why + ")\n");
        FlushOrThrow(run.Out);
        return 0;
    };
    if (AlreadyConverted(app, conversion)) return unchanged("already converted");
    // On its own, as the window's single-file command: its reports are notes here.
    const TFileConversion file = conversion.Run(app, TConversionUse::Single);
    if (file.Outcome == TFileConversion::Failed)
        throw EStrandelError(in + ": " + (file.Why.empty() ? "not converted" : file.Why) + "; the file is not written");
    if (file.Outcome == TFileConversion::Unchanged)
        return unchanged(file.Why.empty() ? "nothing to convert in it" : file.Why);
    SaveTo(app, run.Ui, out);
    run.Out.Write(in + ": converted" + (out == in ? "" : " to " + out) + "\n");
    FlushOrThrow(run.Out);
    return 0;
}

int Batch(TCliRun& run, const TCliArgs& a)
{
    TApp& app = run.App;
    TCliOutput& out = run.Out;
    const bool dryRun = a.Has("--dry-run");
    run.Ui.Force = a.Has("--force");
    const TConversion& conversion = ConversionNamed(a.Positional[0]);
    std::string folder = a.Positional[1];
    // The files of the folder, or the entries of the archive (ARCHIVE:ENTRY), of the conversion's extension.
    std::vector<TStreamItem> files;
    if (IsArchiveArgument(folder)) {
        files = ArchiveItems(folder, { conversion.Extension }, run.Ui);
        if (files.size() == 1 && !files[0].Problem.empty()) throw EFOpenError(files[0].Problem);
    } else {
        if (!DirectoryExists(folder)) throw EFOpenError("'" + folder + "' is not a folder");
        if (folder.back() != '/') folder += '/';
        for (const std::string& name : MatchingFiles(folder, conversion))
            files.push_back(TStreamItem { folder + name, nullptr, 0, {} });
    }
    int converted = 0, unchanged = 0, failed = 0;
    bool allDone = true;
    // Each file's load problems are told on its line, not as notes of their own.
    app.ShowLoadProblems = false;
    for (const TStreamItem& item : files) {
        const std::string& path = item.Name;
        // The lines printed so far come before the notes of this file.
        out.Flush();
        try {
            LoadItem(app, item);
            // A dry run converts in memory as the real run would, and stops short of saving. An entry is
            // converted in memory as well and written back into its archive.
            const TFileConversion file = ConvertAndSave(app, conversion, dryRun || item.Archive);
            if (file.Outcome == TFileConversion::Converted && item.Archive && !dryRun) SaveTo(app, run.Ui, path);
            if (file.Outcome == TFileConversion::Converted) {
                ++converted;
                out.Write(path + (dryRun ? ": would be converted\n" : ": converted\n"));
                // What stayed as it was (user data that is no frame name) is a note of its own.
                for (const std::string& p : file.Problems) run.Ui.Say(path + ": " + p);
            } else if (file.Outcome == TFileConversion::Failed) {
                // The problems that refused the file, on its one line.
                ++failed;
                std::string why;
                for (std::string p : file.Problems) {
                    for (size_t at; (at = p.find("\r\n")) != std::string::npos;) p.replace(at, 2, " ");
                    if (p.ends_with('.')) p.pop_back(); // the sentences are joined by semicolons
                    why += (why.empty() ? "" : "; ") + TCliUi::OneLine(p);
                }
                if (app.Doc.ParseError && app.Doc.Tree.Count() > 0) why += "; use --force to convert it anyway";
                out.Write(path + (dryRun ? ": would fail (" : ": failed (") + why + ")\n");
            } else if (AlreadyConverted(app, conversion)) {
                ++unchanged;
                out.Write(path + ": unchanged (already converted)\n");
            } else {
                ++unchanged;
                allDone = false;
                out.Write(path + ": unchanged (" + (file.Why.empty() ? "nothing to convert in it" : file.Why) + ")\n");
                for (const std::string& p : file.Problems) run.Ui.Say(path + ": " + p);
            }
        } catch (const std::exception& e) {
            ++failed;
            out.Write(path + ": failed (" + e.what() + ")\n");
        }
        app.SetModified(false);
    }
    out.Write(std::to_string(converted) + " converted, " + std::to_string(unchanged) + " unchanged, "
        + std::to_string(failed) + " failed\n");
    FlushOrThrow(out);
    return failed == 0 && allDone ? 0 : 1;
}

// "0x310", "0x1003FFFF".
std::string HexText(uint32_t v)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", unsigned(v));
    return text;
}

// The skin at a pre-order index (indexText as given), which must hold data.
TSecNode* SkinAt(TApp& app, size_t index, const std::string& indexText)
{
    TSecNode* node = NodeAt(app, index, indexText);
    if (node->Rec.SecType != rwSkin || !node->Rec.HasData)
        throw EStrandelError("section " + indexText + " is no skin with data");
    return node;
}

int SkinExportIbm(TCliRun& run, const TCliArgs& a)
{
    const std::string &file = a.Positional[0], &indexText = a.Positional[1], &out = a.Positional[2];
    const size_t index = ParseIndex(indexText); // a bad index is said before the file is read
    Load(run.App, file);
    TSecNode* node = SkinAt(run.App, index, indexText);
    if (LibIdToVersion(run.App.Doc.FileVersion) < VersionRW33)
        throw EStrandelError("the skin's file is older than RW 3.3: it holds no bone matrices");
    CheckOutput(out, { file });
    return ExportIbmData(run.App, node, out) ? 0 : 1;
}

int SkinRepair(TCliRun& run, const TCliArgs& a)
{
    const std::string &file = a.Positional[0], &indexText = a.Positional[1], &ibm = a.Positional[2];
    run.Ui.Force = a.Has("--force");
    const size_t index = ParseIndex(indexText);
    Load(run.App, file);
    TSecNode* node = SkinAt(run.App, index, indexText);
    if (run.App.Doc.FileVersion != StampOld310)
        throw EStrandelError("only skins of files stamped " + HexText(StampOld310) + " are repaired");
    if (!MakeValidSkin(run.App, node, ibm)) return 1;
    SaveTo(run.App, run.Ui, a.Value("-o"));
    return 0;
}

} // namespace

std::vector<TCliCommand> ConvertCommands()
{
    const char* const force = "convert a file that is cut short or had errors while loading all the same";
    // The kinds, their help and the batch's file extensions come from the conversion registry.
    std::vector<std::string> all, batchable;
    std::string kinds, folderKinds, extensions;
    for (const TConversion* c : Conversions()) {
        all.push_back(c->Name);
        kinds += std::string(kinds.empty() ? "" : ", ") + c->Name + " " + c->Help;
        if (!c->Batchable()) continue;
        batchable.push_back(c->Name);
        folderKinds += std::string(folderKinds.empty() ? "" : " or ") + c->Extension + " (" + c->Name + ")";
        extensions += std::string(extensions.empty() ? "" : " or ") + c->Extension;
    }
    return {
        { "convert",
            { PosChoice("KIND", all, "the conversion"), Pos("IN", "the file converted"),
                Opt("-o", "OUT", "the file written (default: IN, in place)"), Flag("--force", force) },
            "converts one model or dictionary",
            "Converts one file: " + kinds
                + ". Writes OUT, or IN in place.\n"
                  "A file that is empty, cut short or no stream is refused with the reason (--force: convert it "
                  "all the same). The exit status is 0 when the file was converted or was converted already.",
            Convert },
        { "batch",
            { PosChoice("KIND", batchable, "the conversion"),
                Pos("FOLDER",
                    "the folder whose " + extensions + " files are converted, or an IMG archive (.img, .dir) whose "
                        + extensions + " entries are"),
                Flag("--dry-run", "convert in memory only and say what the real run would do"),
                Flag("--force", force) },
            "converts every model or dictionary of a folder or an IMG archive in place",
            "Converts every " + folderKinds
                + " of FOLDER in place, as convert does "
                  "(dictionaries keep their stamp), a line per file and a summary. FOLDER may be an IMG archive: "
                  "its entries of that extension are converted and written back into it, each named ARCHIVE:ENTRY. "
                  "The exit status is 0 only when every file was converted or was converted already.",
            Batch },
        { "skin export-ibm",
            { Pos("FILE", "the model"), Pos("INDEX", "pre-order index of the skin"), Pos("OUT", "the file written") },
            "writes the inverse bone matrices of a skin",
            "Writes the inverse bone matrices of the skin at INDEX (a model of RW 3.3 or later) to OUT.",
            SkinExportIbm },
        { "skin repair",
            { Pos("FILE", "the model"), Pos("INDEX", "pre-order index of the skin"),
                Pos("IBMFILE", "the matrices: exactly 24, 1,632 bytes"), Opt("-o", "OUT", "the model written", true),
                Flag("--force", force) },
            "rebuilds an old skin with the matrices of a file",
            "Rebuilds the old (" + HexText(StampOld310) + ") skin at INDEX with the matrices of IBMFILE (exactly "
                + "24, 1,632 bytes) and writes the model, stamped " + HexText(StampRW33) + ", to OUT.",
            SkinRepair },
    };
}

} // namespace strandel
