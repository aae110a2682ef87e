// The conversion registry: every whole-file conversion the command line's convert and batch, the window's
// folder batch and the fuzzers offer, in one table (Conversions.cpp). A new conversion is a file that
// defines its TConversion and one line in that table.
#pragma once

#include "App.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace strandel {

// How a conversion is run: on its own (one file the user chose: it may show its reports, and stamps the
// file as its single-file command does) or as one file of a batch (quiet; what went wrong is given back).
enum class TConversionUse { Single, Batch };

// What one file came to: converted (and saved, when the caller saves); unchanged (nothing to convert, or
// a save the user declined); or failed, with the reasons (the problems that refuse it), and not written.
// Problems of a converted file are what it left as it was (user data that is no frame name). Why says in
// a few words why a file was unchanged or failed ("no textures converted"); empty for the usual "nothing
// to convert in it".
struct TFileConversion {
    enum TOutcome { Converted, Unchanged, Failed } Outcome = Unchanged;
    std::vector<std::string> Problems;
    std::string Why;
};

struct TConversion {
    const char* Name = "";      // how the command line names it: "dff-rw34"
    const char* Caption = "";   // in the batch's question and report: "DFF to RW 3.4"
    const char* Help = "";      // what it does, after its name in the command line's help
    const char* Extension = ""; // the files a batch converts (".dff", any letter case); "": single files only
    // Whether the open document needs the conversion no more (a batch and convert leave it as it is and
    // say so); nullptr when the conversion cannot tell before it runs.
    bool (*Done)(const TApp& app) = nullptr;
    // Converts the open document as one undoable step; sizes are recalculated. Does not save.
    TFileConversion (*Run)(TApp& app, TConversionUse use) = nullptr;

    bool Batchable() const { return *Extension != 0; }
};

// Every conversion, in the order the command line lists them.
std::span<const TConversion* const> Conversions();
// The conversion of that name; nullptr when there is none.
const TConversion* FindConversion(std::string_view name);

} // namespace strandel
