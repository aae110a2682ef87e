// One conversion over a folder of files: each file becomes the document, is converted and saved in place.
#include "Convert.h"

#include "FileUtil.h"
#include "StreamProblem.h"
#include "Version.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <dirent.h>
#include <memory>

namespace strandel {

namespace {
bool EndsWithNoCase(const std::string& s, const std::string& end)
{
    if (s.size() < end.size()) return false;
    return std::equal(end.begin(), end.end(), s.end() - std::ptrdiff_t(end.size()), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
}
} // namespace

std::vector<std::string> MatchingFiles(const std::string& folder, const TConversion& conversion)
{
    std::vector<std::string> names;
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
    if (!dir || !conversion.Batchable()) return names;
    const std::string ext = conversion.Extension;
    while (const dirent* e = ::readdir(dir.get())) {
        const std::string name = e->d_name;
        // Game folders name their files in any letter case; folders that happen to end in .dff are no files.
        if (EndsWithNoCase(name, ext) && FileExists(folder + name)) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool AlreadyConverted(const TApp& app, const TConversion& conversion)
{
    return conversion.Done && conversion.Done(app);
}

TFileConversion ConvertFile(TApp& app, const TConversion& conversion, const std::string& path)
{
    // The run's files are no files the user opened: they stay out of the recent files.
    if (!app.OpenFile(false, path, false)) return {};
    // The window shows the file being converted; a few times a second is enough to follow a run of
    // thousands of files, which painting each one would slow down several times over.
    static std::chrono::steady_clock::time_point shown;
    const auto now = std::chrono::steady_clock::now();
    if (now - shown >= std::chrono::milliseconds(100)) {
        shown = now;
        app.Ui.ProcessMessages();
    }
    return ConvertAndSave(app, conversion);
}

TFileConversion ConvertAndSave(TApp& app, const TConversion& conversion, bool dryRun)
{
    TFileConversion result;
    // A file that is no sound stream (a text file, one cut short) would be rewritten by the conversion's
    // recalculation: it fails with the reason, unless the user says to go on.
    if (const std::string why = LoadTrouble(app); !why.empty()) {
        const bool sections = app.Doc.Tree.Count() > 0;
        if (!sections
            || app.Ui.MessageBox(TMsgId::ConvertDespiteErrors, "Strandel - Error Warning",
                   why + "\r\n\r\nConvert and save it anyway?", TMsgIcon::Warning, mbYes | mbNo, mbNo)
                != mbYes) {
            result.Outcome = TFileConversion::Failed;
            result.Problems.push_back(why);
            return result;
        }
        app.Doc.ParseError = false; // the user has agreed to save this file despite its errors: no second question
    }
    // Converted before: nothing to do.
    if (AlreadyConverted(app, conversion)) return result;
    result = conversion.Run(app, TConversionUse::Batch);
    if (result.Outcome != TFileConversion::Converted) return result;
    if (dryRun) {
        result.Outcome = TFileConversion::Converted;
        return result;
    }
    const bool saved = app.SaveFile(false, false);
    app.SetModified(false);
    if (saved) result.Outcome = TFileConversion::Converted;
    return result;
}

TBatchCounts BatchConvert(TApp& app, const TConversion& conversion)
{
    TBatchCounts counts;
    std::string start = ExtractFilePath(app.open.FileName);
    if (start.empty()) start = app.open.InitialDir;
    std::string folder = app.Ui.ChooseFolder("Choose directory with source files for conversion:", start);
    if (folder.empty()) return counts;
    if (folder.back() != '/') folder += '/';
    const std::vector<std::string> files = MatchingFiles(folder, conversion);
    if (files.empty()) {
        app.Ui.ShowMessage("No matching files found in the specified directory,\r\nconversion aborted.");
        return counts;
    }
    const std::string caption = "Strandel - Mass File Conversion";
    const std::string question = std::string("Do you want to apply the ") + conversion.Caption
        + " conversion\r\nto the following " + std::to_string(files.size()) + " files?";
    if (app.Ui.AskWithList(TMsgId::BatchConvert, caption, question, files, TMsgIcon::Question, mbYes | mbNo, mbYes)
        != mbYes)
        return counts;

    // Each file becomes the document in turn: the open one is closed first, as the Close command does.
    // Cancelling its question about unsaved changes keeps it, and the run does not start.
    app.Close1Click();
    if (app.Doc.Modified) return counts;
    // What failed, a line per problem or error, each naming its file: reported together at the end, so the
    // run does not stop at a box for each.
    std::vector<std::string> failures;
    {
        // The run ends with no document open, whatever happened on the way.
        struct CloseAtEnd {
            TApp& app;
            ~CloseAtEnd()
            {
                try {
                    app.SetModified(false);
                    app.Close1Click();
                } catch (...) {
                }
            }
        } closeAtEnd { app };
        // A file's load problems come with the question whether to convert it all the same, or in the
        // report, not in a box of their own for each file.
        struct LoadQuietly {
            TApp& app;
            bool was = app.ShowLoadProblems;
            ~LoadQuietly() { app.ShowLoadProblems = was; }
        } quiet { app };
        app.ShowLoadProblems = false;
        for (const std::string& name : files) {
            const std::string path = folder + name;
            try {
                TFileConversion file = ConvertFile(app, conversion, path);
                switch (file.Outcome) {
                case TFileConversion::Converted:
                    ++counts.Converted;
                    break;
                case TFileConversion::Unchanged:
                    ++counts.Unchanged;
                    break;
                case TFileConversion::Failed:
                    ++counts.Failed;
                    break;
                }
                for (const std::string& p : file.Problems) failures.push_back(path + ":\r\n" + p);
            } catch (const std::exception& e) {
                ++counts.Failed;
                app.SetModified(false);
                failures.push_back(path + ":\r\n" + e.what());
            }
        }
    }
    const std::string summary = std::to_string(counts.Converted) + " converted, " + std::to_string(counts.Unchanged)
        + " unchanged, " + std::to_string(counts.Failed) + " failed";
    app.Ui.SetStatus(summary);
    app.Ui.ShowReport(caption, std::string("The ") + conversion.Caption + " conversion is done: " + summary + ".", failures,
        failures.empty() ? TMsgIcon::Information : TMsgIcon::Warning);
    return counts;
}

} // namespace strandel
