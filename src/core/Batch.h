// One command over many documents in turn: files of a folder, or the entries of an archive (names the
// document store reads). Each becomes the open document, is worked on and (when the work changed it) saved
// where it came from; what failed is collected, not shown file by file.
#pragma once

#include "App.h"

#include <functional>
#include <string>
#include <vector>

namespace strandel {

struct TBatchCounts {
    int Converted = 0, Unchanged = 0, Failed = 0;
};

// What the work on one document came to.
struct TBatchFile {
    enum TOutcome { Changed, Unchanged, Failed } Outcome = Unchanged;
    // Lines for the report (why it failed, what was left alone).
    std::vector<std::string> Problems;
};

// Closes the open document first (asking about its changes, as Close does; a cancel keeps it and nothing
// runs: the result has no counts and cancelled is set). Then each name is opened without being listed
// among the recent files, with its load problems kept out of message boxes, and given to work, which
// converts or repairs the document and saves it itself. An error thrown while a file is opened or worked on
// counts it as failed and the run goes on. failures gets a line per problem, each naming its file ("PATH:\r\n
// problem"). The run ends with no document open.
TBatchCounts RunBatch(TApp& app, const std::vector<std::string>& names, const std::function<TBatchFile(TApp&)>& work,
    std::vector<std::string>& failures, bool* cancelled = nullptr);

// "3 converted, 0 unchanged, 1 failed" (changed is the word for what the work does).
std::string BatchSummary(const TBatchCounts& counts, const std::string& changed = "converted");

// How a batch command asks before it runs and reports after.
struct TBatchQuestion {
    TMsgId Id = TMsgId::BatchConvert;
    std::string Caption; // of the question and the report
    std::string Question; // over the list of what it will work on
    std::vector<std::string> Shown; // that list: the names as the user knows them
    std::string Changed = "converted"; // the summary's word for a document changed
    std::string Done; // the report's text before ": <summary>."
};
// Asks the question over its list (Yes by default); on Yes runs the batch (RunBatch), then puts the
// summary in the status bar and shows one report of it and of what failed. No counts when declined or
// when the open document's changes were not let go.
TBatchCounts AskAndRunBatch(TApp& app, const TBatchQuestion& q, const std::vector<std::string>& names,
    const std::function<TBatchFile(TApp&)>& work);
// The names of a container's documents (DocumentsIn) as the container knows them: without "CONTAINER:".
std::vector<std::string> NamesInside(const std::string& container, const std::vector<std::string>& documents);

// The documents of a container that the store can list (an archive's entries) whose names end in extension
// (any letter case; "" for all), as the store names them. Empty when there is no store or the container
// cannot be read (why says so).
std::vector<std::string> DocumentsIn(
    TApp& app, const std::string& container, const std::string& extension, std::string& why);

} // namespace strandel
