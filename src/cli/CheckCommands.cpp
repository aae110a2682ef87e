// check: what games and hosts would reject in files and folders, a line (or a JSON object) per finding.
#include "Check.h"
#include "CliSupport.h"
#include "Errors.h"
#include "FileUtil.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace strandel {

namespace {

// The stream files of a folder and the folders below it (.dff, .txd, .anm in any letter case), sorted.
std::vector<std::string> StreamFilesIn(const std::string& folder)
{
    std::vector<std::string> files;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        std::string ext = it->path().extension().string();
        for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
        if (ext == ".dff" || ext == ".txd" || ext == ".anm") files.push_back(it->path().string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

int Check(TCliRun& run, const TCliArgs& a)
{
    // The parser has checked the names.
    unsigned targets = 0;
    for (const char* option : { "--game", "--host" })
        if (a.Has(option)) targets |= CheckTargetNamed(a.Value(option));
    if (!targets) targets = ctEverywhere;
    const bool json = a.Has("--json");

    std::vector<std::string> files;
    for (const std::string& p : a.Positional) {
        if (DirectoryExists(p)) {
            std::vector<std::string> in = StreamFilesIn(p);
            files.insert(files.end(), in.begin(), in.end());
        } else {
            files.push_back(p);
        }
    }
    TApp& app = run.App;
    app.ShowLoadProblems = false; // the load's errors are findings
    size_t errors = 0, warnings = 0, notes = 0;
    bool unreadable = false;
    for (const std::string& file : files) {
        try {
            Load(app, file);
        } catch (const std::exception& e) {
            unreadable = true;
            run.Ui.Say(file + ": " + e.what());
            continue;
        }
        std::string out;
        for (const TFinding& f : CheckDocument(app, targets)) {
            (f.Severity == TSeverity::Error ? errors : f.Severity == TSeverity::Warning ? warnings : notes)++;
            if (json) {
                nlohmann::json j = { { "file", file }, { "severity", SeverityName(f.Severity) }, { "rule", f.Rule },
                    { "message", f.What }, { "why", f.Why }, { "fix", f.Fix } };
                if (f.Index != size_t(-1)) {
                    j["index"] = f.Index;
                    j["path"] = f.Path;
                    j["offset"] = f.Offset;
                }
                // Texts from files are bytes, not UTF-8: replaced where they are not valid.
                out += j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
            } else {
                out += file + ": " + FindingLine(f) + "\n";
            }
        }
        run.Out.Write(out);
        run.Out.Flush();
    }
    if (!json)
        run.Out.Write(std::to_string(errors) + (errors == 1 ? " error, " : " errors, ") + std::to_string(warnings)
            + (warnings == 1 ? " warning, " : " warnings, ") + std::to_string(notes) + (notes == 1 ? " note" : " notes")
            + " in " + std::to_string(files.size()) + (files.size() == 1 ? " file\n" : " files\n"));
    FlushOrThrow(run.Out);
    return unreadable ? 2 : errors > 0 ? 1 : 0;
}

} // namespace

std::vector<TCliCommand> CheckCommands()
{
    TCliArg files = PosMany("FILE", "stream files, or folders whose .dff, .txd and .anm files are checked");
    TCliArg game = Opt("--game", "G", "also the rules of a game: gta3, vc or sa");
    game.Choices = { "gta3", "vc", "sa" };
    TCliArg host = Opt("--host", "H", "also the rules of a multiplayer host: samp or mta");
    host.Choices = { "samp", "mta" };
    return {
        { "check",
            { files, game, host,
                Flag("--json", "one JSON object per finding, nothing else") },
            "says what games and hosts would reject in files",
            "Checks each file, and the .dff, .txd and .anm files of each folder and the folders below it: a line "
            "per finding (severity, rule, section path with its index and byte, what is wrong), then the counts. "
            "Without --game or --host only the rules that hold everywhere run. The exit status is 0 without "
            "errors, 1 with errors, 2 when a file cannot be read.",
            Check },
    };
}

} // namespace strandel
