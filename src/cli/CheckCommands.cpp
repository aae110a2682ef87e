// check: what games and hosts would reject in files and folders, a line (or a JSON object) per finding.
#include "Check.h"
#include "CliSupport.h"
#include "Errors.h"
#include "FileUtil.h"
#include "Img.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

namespace strandel {

namespace {

std::string JsonLine(const std::string& file, const TFinding& f)
{
    nlohmann::json j = { { "file", file }, { "severity", SeverityName(f.Severity) }, { "rule", f.Rule },
        { "message", f.What }, { "why", f.Why }, { "fix", f.Fix } };
    if (f.Index != size_t(-1)) {
        j["index"] = f.Index;
        j["path"] = f.Path;
        j["offset"] = f.Offset;
    }
    // Texts from files are bytes, not UTF-8: replaced where they are not valid.
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

int Check(TCliRun& run, const TCliArgs& a)
{
    // The parser has checked the names.
    unsigned targets = 0;
    for (const char* option : { "--game", "--host" })
        if (a.Has(option)) targets |= CheckTargetNamed(a.Value(option));
    if (!targets) targets = ctEverywhere;
    const bool json = a.Has("--json");
    TCheckOptions options;
    options.Targets = targets;
    if (a.Has("--txd")) {
        // A file, or an entry of an archive.
        options.Dictionary = a.Value("--txd");
        bool found = FileExists(options.Dictionary);
        if (const auto inside = SplitArchivePath(options.Dictionary)) {
            try {
                found = FindEntry(OpenImg(inside->Archive), inside->Entry).has_value();
            } catch (const std::exception&) {
                found = false;
            }
        }
        if (!found) {
            run.Ui.Say("Cannot open the dictionary " + options.Dictionary + ".");
            return 2;
        }
    }

    // An archive is checked entry by entry, each named ARCHIVE:ENTRY as a file would be.
    const std::vector<TStreamItem> files = StreamItemsOf(a.Positional, run.Ui);
    // The files are shared among the cores, each worker with a document and catalogue of its own; the
    // findings are printed in the order of the files, each file's as soon as those before it are done.
    struct TResult {
        std::string Text, Problem;
        size_t Errors = 0, Warnings = 0, Notes = 0;
        unsigned Suggested = 0; // the game the file's stamp suggests
        bool Unreadable = false;
    };
    std::vector<TResult> results(files.size());
    std::vector<char> done(files.size(), 0);
    std::mutex lock;
    std::condition_variable ready;
    std::atomic<size_t> next { 0 };
    auto work = [&](TApp& app) {
        app.ShowLoadProblems = false; // the load's errors are findings
        for (size_t i; (i = next++) < files.size();) {
            TResult r;
            try {
                LoadItem(app, files[i]);
                r.Suggested = SuggestedGame(app.Doc.FileVersion);
                for (const TFinding& f : CheckDocument(app, options)) {
                    (f.Severity == TSeverity::Error ? r.Errors : f.Severity == TSeverity::Warning ? r.Warnings : r.Notes)++;
                    r.Text += json ? JsonLine(files[i].Name, f) : files[i].Name + ": " + FindingLine(f) + "\n";
                }
            } catch (const std::exception& e) {
                r.Unreadable = true;
                r.Problem = files[i].Name + ": " + e.what();
            }
            app.Doc.Clear();
            std::lock_guard<std::mutex> g(lock);
            results[i] = std::move(r);
            done[i] = 1;
            ready.notify_all();
        }
    };
    // Their messages (a warning of the loader) are no output of the check: the findings say it.
    const size_t helpers = std::min<size_t>(files.size(), std::max(1u, std::thread::hardware_concurrency()));
    TSilentUi silent;
    std::vector<std::unique_ptr<TApp>> apps;
    std::vector<std::thread> threads;
    for (size_t k = 0; k < helpers; ++k) {
        apps.push_back(std::make_unique<TApp>(silent));
        apps.back()->Catalogue = run.App.Catalogue;
        threads.emplace_back(work, std::ref(*apps.back()));
    }
    // This thread prints.
    size_t errors = 0, warnings = 0, notes = 0;
    bool unreadable = false;
    unsigned suggested = 0; // the games the files' stamps suggest
    {
        for (size_t i = 0; i < files.size(); ++i) {
            TResult r;
            {
                std::unique_lock<std::mutex> g(lock);
                ready.wait(g, [&] { return done[i] != 0; });
                r = std::move(results[i]);
            }
            suggested |= r.Suggested;
            errors += r.Errors;
            warnings += r.Warnings;
            notes += r.Notes;
            if (r.Unreadable) {
                unreadable = true;
                run.Out.Flush();
                run.Ui.Say(r.Problem);
            }
            run.Out.Write(r.Text);
            run.Out.Flush();
        }
    }
    for (std::thread& t : threads) t.join();
    if (!json)
        run.Out.Write(std::to_string(errors) + (errors == 1 ? " error, " : " errors, ") + std::to_string(warnings)
            + (warnings == 1 ? " warning, " : " warnings, ") + std::to_string(notes) + (notes == 1 ? " note" : " notes")
            + " in " + std::to_string(files.size()) + (files.size() == 1 ? " file\n" : " files\n"));
    // Without a game, the one the stamps suggest (when they agree on one) is named for the next run.
    if (!json && targets == ctEverywhere && !GameName(suggested).empty())
        run.Out.Write("The version stamps suggest --game " + std::string(GameName(suggested)) + " for the rules of that game.\n");
    FlushOrThrow(run.Out);
    return unreadable ? 2 : errors > 0 ? 1 : 0;
}

} // namespace

std::vector<TCliCommand> CheckCommands()
{
    TCliArg files = PosMany("FILE",
        "stream files, folders whose .dff, .txd and .anm files are checked, or IMG archives (.img, .dir) whose "
        ".dff, .txd and .anm entries are");
    TCliArg game = Opt("--game", "G", "also the rules of a game: gta3, vc or sa");
    game.Choices = { "gta3", "vc", "sa" };
    TCliArg host = Opt("--host", "H", "also the rules of a multiplayer host: samp or mta");
    host.Choices = { "samp", "mta" };
    TCliArg txd = Opt("--txd", "FILE",
        "the dictionary the models' textures are looked up in, a file or ARCHIVE:ENTRY (else MODEL.txd beside "
        "each model, or in its archive)");
    return {
        { "check",
            { files, game, host, txd,
                Flag("--json", "one JSON object per finding, nothing else") },
            "says what games and hosts would reject in files",
            "Checks each file, the .dff, .txd and .anm files of each folder and the folders below it, and the "
            ".dff, .txd and .anm entries of each IMG archive (named ARCHIVE:ENTRY): a line per finding (severity, "
            "rule, section path with its index and byte, what is wrong), then the counts. Without --game or --host "
            "only the rules that hold everywhere run (the game the files' version stamps suggest is named). A model "
            "is checked against the dictionary given with --txd, else against the one of its own name beside it "
            "(an entry of an archive: the entry of its name in the same archive). The exit status is 0 without "
            "errors, 1 with errors, 2 when a file or archive cannot be read.",
            Check },
    };
}

} // namespace strandel
