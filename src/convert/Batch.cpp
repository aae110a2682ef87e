// One conversion over a folder of files: each file becomes the document, is converted and saved in place.
#include "Convert.h"

#include "Batch.h"

#include "FileUtil.h"
#include "StreamProblem.h"
#include "Version.h"

#include <algorithm>
#include <cctype>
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

namespace {
// Asks whether to convert the files (listed as shown), then converts each and reports.
TBatchCounts ConvertAll(TApp& app, const TConversion& conversion, const std::vector<std::string>& paths,
    const std::vector<std::string>& shown)
{
    TBatchQuestion q;
    q.Id = TMsgId::BatchConvert;
    q.Caption = "Strandel - Mass File Conversion";
    q.Question = std::string("Do you want to apply the ") + conversion.Caption + " conversion\r\nto the following "
        + std::to_string(paths.size()) + " files?";
    q.Shown = shown;
    q.Done = std::string("The ") + conversion.Caption + " conversion is done";
    return AskAndRunBatch(app, q, paths, [&](TApp& a) {
        const TFileConversion file = ConvertAndSave(a, conversion);
        TBatchFile done;
        done.Outcome = file.Outcome == TFileConversion::Converted ? TBatchFile::Changed
            : file.Outcome == TFileConversion::Failed             ? TBatchFile::Failed
                                                                  : TBatchFile::Unchanged;
        done.Problems = file.Problems;
        return done;
    });
}
} // namespace

TBatchCounts BatchConvert(TApp& app, const TConversion& conversion)
{
    std::string start = ExtractFilePath(app.open.FileName);
    if (start.empty()) start = app.open.InitialDir;
    std::string folder = app.Ui.ChooseFolder("Choose directory with source files for conversion:", start);
    if (folder.empty()) return {};
    if (folder.back() != '/') folder += '/';
    const std::vector<std::string> files = MatchingFiles(folder, conversion);
    if (files.empty()) {
        app.Ui.ShowMessage("No matching files found in the specified directory,\r\nconversion aborted.");
        return {};
    }
    std::vector<std::string> paths;
    for (const std::string& name : files) paths.push_back(folder + name);
    return ConvertAll(app, conversion, paths, files);
}

TBatchCounts ConvertEntries(TApp& app, const TConversion& conversion, const std::string& container)
{
    std::string why;
    const std::vector<std::string> paths = DocumentsIn(app, container, conversion.Extension, why);
    if (!why.empty()) {
        app.Ui.ShowMessage(why);
        return {};
    }
    if (paths.empty()) {
        app.Ui.ShowMessage("No matching entries found in the archive,\r\nconversion aborted.");
        return {};
    }
    // The question lists the entries by their names in the archive.
    return ConvertAll(app, conversion, paths, NamesInside(container, paths));
}

} // namespace strandel
