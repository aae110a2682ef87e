#include "Check.h"

#include "Errors.h"
#include "ReadStream.h"
#include "Version.h"

#include <algorithm>
#include <cstdio>
#include <unordered_map>

namespace strandel {

std::string_view SeverityName(TSeverity s)
{
    switch (s) {
    case TSeverity::Error:
        return "error";
    case TSeverity::Warning:
        return "warning";
    case TSeverity::Note:
        break;
    }
    return "note";
}

unsigned CheckTargetNamed(std::string_view name)
{
    const std::pair<std::string_view, unsigned> names[] = { { "gta3", ctGta3 }, { "vc", ctVc }, { "sa", ctSa },
        { "samp", ctSamp }, { "mta", ctMta } };
    for (auto [n, t] : names)
        if (n == name) return t;
    return 0;
}

void TCheckRun::Report(const TSecNode* node, std::string what)
{
    TFinding f;
    f.Rule = Rule.Id;
    f.Severity = Rule.Severity;
    f.Why = Rule.Why;
    f.Fix = Rule.Fix;
    f.What = std::move(what);
    // The pre-order index is found for all findings at once, when every rule has run.
    f.Node = node;
    if (node) {
        f.Path = SecPath(App, node);
        f.Offset = node->Rec.Offset >= 12 ? node->Rec.Offset - 12 : 0;
    }
    out_.push_back(std::move(f));
}

const TRule* FindRule(std::string_view id)
{
    for (const TRule& r : Rules())
        if (r.Id == id) return &r;
    return nullptr;
}

std::vector<TFinding> CheckDocument(const TApp& app, unsigned targets)
{
    TCheckOptions options;
    options.Targets = targets;
    return CheckDocument(app, options);
}

std::vector<TFinding> CheckDocument(const TApp& app, const TCheckOptions& options)
{
    const unsigned targets = options.Targets;
    std::vector<TFinding> out;
    std::vector<size_t> ends; // where each rule's findings end
    for (const TRule& rule : Rules()) {
        // Without a choice of game or host, only what holds everywhere.
        const bool applies = targets == ctEverywhere ? rule.Targets == ctEverywhere : (rule.Targets & targets) != 0;
        if (!applies) continue;
        TCheckRun run(app, rule, options, out);
        rule.Run(run);
        ends.push_back(out.size());
    }
    // The index of each finding's section, in one walk of the tree.
    std::unordered_map<const TSecNode*, size_t> index;
    for (const TFinding& f : out)
        if (f.Node) index.emplace(f.Node, size_t(-1));
    if (!index.empty()) {
        size_t i = 0, left = index.size();
        for (const TSecNode* n = app.Doc.Tree.GetFirstNode(); n && left; n = app.Doc.Tree.GetNext(n), ++i)
            if (auto it = index.find(n); it != index.end()) it->second = i, --left;
    }
    for (TFinding& f : out)
        if (f.Node) f.Index = index[f.Node];
    // Each rule's findings in tree order, those of the file first.
    size_t begin = 0;
    for (size_t end : ends) {
        std::stable_sort(out.begin() + std::ptrdiff_t(begin), out.begin() + std::ptrdiff_t(end),
            [](const TFinding& a, const TFinding& b) { return a.Index + 1 < b.Index + 1; });
        begin = end;
    }
    return out;
}

std::vector<TFinding> CheckStream(const uint8_t* data, size_t size, const std::string& fileName,
    const TSecCatalogue& catalogue, const TCheckOptions& options)
{
    TSilentUi ui; // nothing is asked or shown while a copy is checked
    TApp app(ui);
    app.Catalogue = catalogue;
    app.ShowLoadProblems = false;
    app.Doc.FileName = fileName;
    TMemReadStream stream(data, size);
    try {
        app.LoadDocument(stream);
    } catch (const EStrandelError&) {
        // A read that stops keeps what it read; the load's errors are findings.
    }
    std::vector<TFinding> found = CheckDocument(app, options);
    // The copy's sections go with it: the indices name them.
    for (TFinding& f : found) f.Node = nullptr;
    return found;
}

unsigned SuggestedGame(uint32_t versionStamp)
{
    if (versionStamp == 0) return 0;
    const uint32_t v = LibIdToVersion(versionStamp);
    // GTA III wrote 3.1 to 3.3, Vice City 3.3 and 3.4, San Andreas 3.6; 3.5 and 3.7 are no game's.
    if (v < 0x34000) return ctGta3;
    if (v < 0x35000) return ctVc;
    if (v >= 0x36000 && v < 0x37000) return ctSa;
    return 0;
}

std::string_view GameName(unsigned target)
{
    switch (target) {
    case ctGta3:
        return "gta3";
    case ctVc:
        return "vc";
    case ctSa:
        return "sa";
    default:
        return "";
    }
}

std::string FindingLine(const TFinding& f)
{
    std::string line = std::string(SeverityName(f.Severity)) + " " + std::string(f.Rule) + " ";
    if (f.Index != size_t(-1)) {
        char where[64];
        std::snprintf(where, sizeof where, " (index %zu, byte 0x%llX)", f.Index, (unsigned long long)f.Offset);
        line += f.Path + where;
    } else {
        line += "(the file)";
    }
    return line + ": " + f.What;
}

} // namespace strandel
