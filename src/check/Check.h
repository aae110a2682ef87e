// Checking a document for what makes a game or a multiplayer host reject it or crash on it.
//
// Every check is a rule of one table (Rules.cpp): its id ("structure.struct-count"), its severity, the
// games and hosts it applies to, why a finding matters and how to fix it, and a function over the
// document that reports findings. A finding names its rule and section and says what is wrong in
// numbers. Rules never trust a count of the file: they read only what a body holds.
#pragma once

#include "App.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace strandel {

enum class TSeverity { Error, Warning, Note };
// "error", "warning", "note".
std::string_view SeverityName(TSeverity s);

// The games and hosts a rule applies to.
enum TCheckTarget : unsigned {
    ctGta3 = 1,
    ctVc = 2,
    ctSa = 4,
    ctSamp = 8,
    ctMta = 16,
    ctEverywhere = ctGta3 | ctVc | ctSa | ctSamp | ctMta,
};
// The target named "gta3", "vc", "sa", "samp" or "mta"; 0 for another name.
unsigned CheckTargetNamed(std::string_view name);

struct TFinding {
    std::string_view Rule;
    TSeverity Severity = TSeverity::Error;
    size_t Index = size_t(-1); // pre-order index of the section; none for the file as a whole
    std::string Path;          // "Clump > Geometry List > Geometry"
    uint64_t Offset = 0;       // file position of the section's header
    std::string What;          // what is wrong, in numbers
    std::string_view Why;      // why it matters
    std::string_view Fix;      // what fixes it
    const TSecNode* Node = nullptr; // the section, while the document checked is as it was
};

// What a check is run for.
struct TCheckOptions {
    unsigned Targets = ctEverywhere;
    // The dictionary a model's textures are looked up in: a file name, or "ARCHIVE:ENTRY" for an entry of
    // an IMG archive; empty, the dictionary of the model's own name beside it (MODEL.txd), or for a model
    // named "ARCHIVE:MODEL.dff" the entry MODEL.txd of that archive, when there is one.
    std::string Dictionary;
};

class TCheckRun;
struct TRule {
    std::string_view Id;
    TSeverity Severity = TSeverity::Error;
    unsigned Targets = ctEverywhere;
    std::string_view Why;
    std::string_view Fix;
    void (*Run)(TCheckRun& run) = nullptr;
};

// What a rule sees and reports to.
class TCheckRun {
public:
    TCheckRun(const TApp& app, const TRule& rule, const TCheckOptions& options, std::vector<TFinding>& out)
        : App(app)
        , Rule(rule)
        , Options(options)
        , out_(out)
    {
    }
    const TApp& App;
    const TRule& Rule;
    const TCheckOptions& Options;
    // A finding of the rule on node (none: the file).
    void Report(const TSecNode* node, std::string what);

private:
    std::vector<TFinding>& out_;
};

// Every rule, in the order they run and are listed.
std::span<const TRule> Rules();
const TRule* FindRule(std::string_view id);

// The findings of every rule for the targets (a rule runs when it applies to one of them; with
// ctEverywhere only the rules that apply everywhere run), in rule order, then in tree order.
std::vector<TFinding> CheckDocument(const TApp& app, const TCheckOptions& options);
std::vector<TFinding> CheckDocument(const TApp& app, unsigned targets = ctEverywhere);

// The findings of a stream held in memory, read into a document of its own (the window checks a copy
// of its document off its own thread this way); the catalogue names the sections in the paths, the file
// name finds the dictionary beside a model (or in its archive, "ARCHIVE:ENTRY").
std::vector<TFinding> CheckStream(const uint8_t* data, size_t size, const std::string& fileName,
    const TSecCatalogue& catalogue, const TCheckOptions& options = {});

// The game a file's version stamp suggests: ctGta3 for RW 3.1 to 3.3, ctVc for 3.4, ctSa for 3.6; 0 for
// no stamp or a version no game wrote. GameName gives "gta3", "vc", "sa" (empty for another target).
unsigned SuggestedGame(uint32_t versionStamp);
std::string_view GameName(unsigned target);

// The finding as one line: "error structure.struct-count Clump > Geometry List (index 5, byte 0x3C): ...".
std::string FindingLine(const TFinding& f);

} // namespace strandel
