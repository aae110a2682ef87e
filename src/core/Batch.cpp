#include "Batch.h"

#include <algorithm>
#include <cctype>
#include <chrono>

namespace strandel {

TBatchCounts RunBatch(TApp& app, const std::vector<std::string>& names, const std::function<TBatchFile(TApp&)>& work,
    std::vector<std::string>& failures, bool* cancelled)
{
    TBatchCounts counts;
    if (cancelled) *cancelled = false;
    // Each file becomes the document in turn: the open one is closed first, as the Close command does.
    // Cancelling its question about unsaved changes keeps it, and the run does not start.
    app.Close1Click();
    if (app.Doc.Modified) {
        if (cancelled) *cancelled = true;
        return counts;
    }
    // The run ends with no document open, whatever happened on the way; then a window follows the
    // document again.
    if (app.OnBatch) app.OnBatch(true);
    struct CloseAtEnd {
        TApp& app;
        ~CloseAtEnd()
        {
            try {
                app.SetModified(false);
                app.Close1Click();
            } catch (...) {
            }
            if (app.OnBatch) app.OnBatch(false);
        }
    } closeAtEnd { app };
    // A file's load problems come with the question whether to go on with it, or in the report, not in a
    // box of their own for each file.
    struct LoadQuietly {
        TApp& app;
        bool was = app.ShowLoadProblems;
        ~LoadQuietly() { app.ShowLoadProblems = was; }
    } quiet { app };
    app.ShowLoadProblems = false;
    std::chrono::steady_clock::time_point shown;
    for (const std::string& name : names) {
        try {
            // The run's files are no files the user opened: they stay out of the recent files.
            if (!app.OpenFile(false, name, false)) {
                ++counts.Failed;
                failures.push_back(name + ":\r\nnot found");
                continue;
            }
            // The window shows the file being worked on; a few times a second is enough to follow a run of
            // thousands of files, which painting each one would slow down several times over.
            const auto now = std::chrono::steady_clock::now();
            if (now - shown >= std::chrono::milliseconds(100)) {
                shown = now;
                app.Ui.ProcessMessages();
            }
            const TBatchFile file = work(app);
            switch (file.Outcome) {
            case TBatchFile::Changed:
                ++counts.Converted;
                break;
            case TBatchFile::Unchanged:
                ++counts.Unchanged;
                break;
            case TBatchFile::Failed:
                ++counts.Failed;
                break;
            }
            for (const std::string& p : file.Problems) failures.push_back(name + ":\r\n" + p);
        } catch (const std::exception& e) {
            ++counts.Failed;
            failures.push_back(name + ":\r\n" + e.what());
        }
        app.SetModified(false);
    }
    return counts;
}

std::string BatchSummary(const TBatchCounts& counts, const std::string& changed)
{
    return std::to_string(counts.Converted) + " " + changed + ", " + std::to_string(counts.Unchanged) + " unchanged, "
        + std::to_string(counts.Failed) + " failed";
}

TBatchCounts AskAndRunBatch(TApp& app, const TBatchQuestion& q, const std::vector<std::string>& names,
    const std::function<TBatchFile(TApp&)>& work)
{
    if (app.Ui.AskWithList(q.Id, q.Caption, q.Question, q.Shown, TMsgIcon::Question, mbYes | mbNo, mbYes) != mbYes)
        return {};
    std::vector<std::string> failures;
    bool cancelled = false;
    const TBatchCounts counts = RunBatch(app, names, work, failures, &cancelled);
    if (cancelled) return counts;
    const std::string summary = BatchSummary(counts, q.Changed);
    app.Ui.SetStatus(summary);
    app.Ui.ShowReport(q.Caption, q.Done + ": " + summary + ".", failures,
        failures.empty() ? TMsgIcon::Information : TMsgIcon::Warning);
    return counts;
}

std::vector<std::string> NamesInside(const std::string& container, const std::vector<std::string>& documents)
{
    std::vector<std::string> names;
    for (const std::string& d : documents)
        names.push_back(d.size() > container.size() ? d.substr(container.size() + 1) : d);
    return names;
}

std::vector<std::string> DocumentsIn(
    TApp& app, const std::string& container, const std::string& extension, std::string& why)
{
    std::vector<std::string> names;
    if (!app.Store) return names;
    try {
        names = app.Store->List(container);
    } catch (const std::exception& e) {
        why = e.what();
        return {};
    }
    auto lower = [](std::string s) {
        for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    const std::string end = lower(extension);
    std::erase_if(names, [&](const std::string& n) { return !lower(n).ends_with(end); });
    return names;
}

} // namespace strandel
