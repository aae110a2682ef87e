// repair: the repairs over files and folders; transplant: sections carried from one model into another.
#include "CliSupport.h"
#include "Errors.h"
#include "FileUtil.h"
#include "Repair.h"
#include "StreamProblem.h"
#include "Transplant.h"

namespace strandel {

namespace {

// The repairs --fix names, in the order given; an unknown id is a usage error.
std::vector<const TRepair*> RepairsNamed(const std::string& ids, std::string& why)
{
    // An empty result is the failure sign: either an unknown id or no id at all, with the reason
    // in why. A good list leaves why untouched, so Repair can test the two together.
    std::vector<const TRepair*> out;
    size_t from = 0;
    // The bound is <= so that the last id, which has no comma after it, is still taken. For "a,b"
    // the first pass cuts "a" and sets from to 2; the second finds no comma, uses the size 3 as
    // the end, cuts "b" and sets from to 4, which ends the loop.
    while (from <= ids.size()) {
        const size_t comma = std::min(ids.find(',', from), ids.size());
        const std::string id = ids.substr(from, comma - from);
        from = comma + 1;
        // Empty pieces, as in "a,,b" or after a trailing comma, are passed over rather than
        // reported.
        if (id.empty()) continue;
        const TRepair* r = FindRepair(id);
        if (!r) {
            why = "'" + id + "' is no repair";
            return {};
        }
        // A repair named twice runs once, at its first place. Pointers are enough for the test,
        // because they are what FindRepair gives for an id and what the list holds.
        if (std::find(out.begin(), out.end(), r) == out.end()) out.push_back(r);
    }
    if (out.empty()) why = "--fix names no repair";
    return out;
}

std::string RepairIds()
{
    std::string ids;
    for (const TRepair& r : Repairs()) ids += std::string(ids.empty() ? "" : ", ") + std::string(r.Id);
    return ids;
}

// Options are checked first, then each file goes through load, repairs, save and one or more
// report lines. Exit status 2 means a usage error found before any file was loaded; 1 means that
// some file failed or kept a fault.
int Repair(TCliRun& run, const TCliArgs& a)
{
    TApp& app = run.App;
    TCliOutput& out = run.Out;
    std::string why;
    const std::vector<const TRepair*> repairs = RepairsNamed(a.Value("--fix"), why);
    TRepairOptions options;
    if (a.Has("--strip")) {
        // The types are read even if no chosen repair takes them, so a bad type name is an error
        // with other repairs too. It is also told before an unknown repair id.
        const auto types = ParseSectionTypes(app, a.Value("--strip"), why);
        if (!types) {
            run.Ui.Say(why);
            return 2;
        }
        options.StripTypes = *types;
    }
    const bool dryRun = a.Has("--dry-run"), inPlace = a.Has("--in-place"), toFile = a.Has("-o");
    // The first test that holds gives the message. An unknown id has already filled why and left
    // the list empty, so its own message is kept here rather than replaced by the general one.
    if (repairs.empty())
        why = why.empty() ? "--fix names no repair" : why;
    else if (std::any_of(repairs.begin(), repairs.end(), [](const TRepair* r) { return r->TakesTypes; })
        && options.StripTypes.empty())
        why = "the strip repair needs --strip TYPE[,TYPE...]";
    else if (inPlace && toFile)
        why = "-o and --in-place exclude each other";
    else if (!dryRun && !inPlace && !toFile)
        why = "say where the repaired files go: -o OUT or --in-place (or --dry-run)";
    if (!why.empty()) {
        run.Ui.Say(why);
        return 2;
    }
    // An archive is repaired entry by entry, each written back into it as ARCHIVE:ENTRY.
    if (toFile
        && (a.Positional.size() != 1 || DirectoryExists(a.Positional[0]) || IsArchiveArgument(a.Positional[0]))) {
        run.Ui.Say("-o takes the repair of one file; use --in-place for several, a folder or an archive");
        return 2;
    }
    const std::vector<TStreamItem> files = StreamItemsOf(a.Positional, run.Ui);
    run.Ui.Force = a.Has("--force");
    // Load problems are put on the file's own result line through LoadTrouble, so the separate
    // notes are turned off.
    app.ShowLoadProblems = false;
    int repaired = 0, unchanged = 0, failed = 0, refused = 0;
    for (const TStreamItem& item : files) {
        const std::string& path = item.Name;
        out.Flush();
        try {
            LoadItem(app, item);
            // --force helps only where there are sections to work on. A troubled file with an
            // empty tree fails in either case, and then the hint about --force is left out of its
            // line.
            if (const std::string trouble = LoadTrouble(app);
                !trouble.empty() && (app.Doc.Tree.Count() == 0 || !run.Ui.Force)) {
                ++failed;
                out.Write(path + ": failed (" + TCliUi::OneLine(trouble)
                    + (app.Doc.Tree.Count() > 0 ? "; use --force to repair it anyway)\n" : ")\n"));
                continue;
            }
            // Both flags belong to one file and gather the results of its repairs. Both can end up
            // true: one repair changes something while another leaves a place alone.
            bool changed = false, left = false;
            // The repairs run one after another on the same loaded document, so a later one sees
            // what an earlier one changed. This is why the order given to --fix matters.
            for (const TRepair* r : repairs) {
                const TRepairReport report = RunRepair(app, *r, options);
                for (const std::string& c : report.Changes)
                    out.Write(path + ": " + std::string(r->Id) + ": " + c + "\n");
                for (const std::string& c : report.Refused)
                    out.Write(path + ": " + std::string(r->Id) + ": not repaired: " + c + "\n");
                changed = changed || report.Changed;
                left = left || !report.Refused.empty();
            }
            // The bool adds 0 or 1, so this counts files with something left, not the places in
            // them.
            refused += left;
            if (!changed) {
                ++unchanged;
                // A file with refused places already has its "not repaired" lines; calling it
                // unchanged as well would hide them.
                if (!left) out.Write(path + ": unchanged\n");
            } else {
                ++repaired;
                // Written to a temporary file beside the target and renamed over it (into an archive: to free
                // sectors, then pointed at).
                if (!dryRun) SaveTo(app, run.Ui, toFile ? a.Value("-o") : path);
                out.Write(path
                    + (dryRun        ? ": would be repaired\n"
                            : toFile ? ": repaired to " + a.Value("-o") + "\n"
                                     : ": repaired\n"));
            }
        } catch (const std::exception& e) {
            // A failure ends the work on this file alone; the loop goes on with the next one, and
            // the exit status tells of it at the end.
            ++failed;
            out.Write(path + ": failed (" + e.what() + ")\n");
        }
        // After a dry run the document still holds changes that were not saved. Clearing the flag
        // lets them go before the next file is loaded into the same TApp.
        app.SetModified(false);
    }
    out.Write(std::to_string(repaired) + (dryRun ? " would be repaired, " : " repaired, ") + std::to_string(unchanged)
        + " unchanged, " + std::to_string(failed) + " failed"
        + (refused ? ", " + std::to_string(refused) + " with faults left" : "") + "\n");
    FlushOrThrow(out);
    return failed == 0 && refused == 0 ? 0 : 1;
}

// SRC gets a TApp of its own, while DST uses that of the run, since DST is the document changed
// and saved.
int Transplant(TCliRun& run, const TCliArgs& a)
{
    TApp& dst = run.App;
    TApp src(run.Ui);
    // The new TApp is given the catalogue already loaded for the run, so both documents work with
    // the same section names.
    src.Catalogue = dst.Catalogue;
    std::string why;
    const auto types = ParseSectionTypes(dst, a.Value("--types"), why);
    if (!types) {
        run.Ui.Say(why);
        return 2;
    }
    const std::string out = a.Value("-o");
    // Only SRC is barred as the output. DST is left out of the list, so OUT may name DST itself
    // and replace it.
    CheckOutput(out, { a.Positional[0] });
    Load(src, a.Positional[0]);
    Load(dst, a.Positional[1]);
    const TTransplantReport report = TransplantSections(dst, src.Doc.Tree, *types);
    for (const std::string& c : report.Copied) run.Out.Write("copied " + c + "\n");
    for (const std::string& u : report.Unmatched) run.Out.Write("not copied: " + u + "\n");
    if (report.Copied.empty() && report.Unmatched.empty())
        run.Out.Write("the source holds no sections of those types\n");
    // The report must reach standard output before the save: if the flush throws, OUT is not
    // written.
    FlushOrThrow(run.Out);
    if (report.Changed) SaveTo(dst, run.Ui, out);
    // Status 0 needs at least one section copied and none unmatched. A partly matched transplant
    // is still saved above but returns 1, as does a source without such sections.
    return report.Copied.empty() || !report.Unmatched.empty() ? 1 : 0;
}

} // namespace

// The help texts are put together from the same tables the commands use, Repairs() and
// TypeNames(), so an entry added there shows up in the help without a change here.
std::vector<TCliCommand> RepairCommands()
{
    std::string repairs;
    for (const TRepair& r : Repairs()) repairs += "  " + std::string(r.Id) + ": " + std::string(r.Help) + "\n";
    std::string names;
    for (const TTypeName& t : TypeNames()) names += std::string(names.empty() ? "" : ", ") + std::string(t.Name);
    return {
        { "repair",
            { PosMany("FILE",
                  "stream files, folders whose .dff, .txd and .anm files are repaired, or IMG archives (.img, .dir) "
                  "whose .dff, .txd and .anm entries are"),
                Opt("--fix", "ID[,ID...]", "the repairs to run: " + RepairIds(), true),
                Opt("--strip", "TYPE[,TYPE...]", "the section types the strip repair removes", false, true),
                Opt("-o", "OUT", "the repaired file (one FILE only)"),
                Flag("--in-place", "write each repaired file over itself (an entry back into its archive)"),
                Flag("--dry-run", "repair in memory only and say what the real run would change"),
                Flag("--force", "repair a file that is cut short or had errors while loading all the same", true) },
            "repairs what exporters break in files and folders",
            "Runs the repairs named by --fix, in that order, on each file (and each .dff, .txd and .anm of each "
            "folder and the folders below it, and of each IMG archive, named ARCHIVE:ENTRY), a line per change and "
            "per place left alone, and a summary. A repaired file is written to OUT or over itself (--in-place), "
            "through a temporary file renamed over it; a repaired entry goes back into its archive (to free "
            "sectors first, then pointed at); an unchanged file is not written.\n"
            "Repairs:\n"
                + repairs + "Types for --strip: " + names
                + ", a name from the section catalogue, or a number (0x1F).\n"
                  "The exit status is 0 when every file was read and every fault found could be repaired.",
            Repair },
        { "transplant",
            { Pos("SRC", "the model the sections come from"), Pos("DST", "the model that gets them"),
                Opt("--types", "TYPE[,TYPE...]", "the section types carried", true),
                Opt("-o", "OUT", "the model written", true) },
            "copies 2d effects, night colours or collision from one model to another",
            "Copies the sections of the types from SRC into DST and writes the result to OUT. Each section goes "
            "to the same place in DST: its clump, frame, geometry, atomic or material matched by position, or by "
            "frame name where the counts differ; it replaces DST's sections of its type there. A section without "
            "a match, or with data for another number of vertices, is reported and not copied.\n"
            "Types: "
                + names
                + ", a name from the section catalogue, or a number.\n"
                  "The exit status is 0 when every section found was copied.",
            Transplant },
    };
}

} // namespace strandel
