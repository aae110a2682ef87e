// diff: what differs between two stream files, section by section.
#include "CliSupport.h"
#include "Diff.h"
#include "Edit.h"
#include "Errors.h"

#include <nlohmann/json.hpp>

namespace strandel {

namespace {

// SIZE_MAX is the index of a section that does not exist on one side, so it prints as "-"; index 0
// is a real section and prints as "0".
std::string IndexText(size_t index)
{
    return index == SIZE_MAX ? std::string("-") : std::to_string(index);
}

int Diff(TCliRun& run, const TCliArgs& a)
{
    TApp& first = run.App;
    // The second document gets its own TApp but reports through the same Ui, and it takes over the
    // first one's Catalogue so that both files are read with the same one.
    TApp second(run.Ui);
    second.Catalogue = first.Catalogue;
    // As diff(1) has it: 2 when a file cannot be compared, so that 1 always means "they differ".
    try {
        Load(first, a.Positional[0]);
        Load(second, a.Positional[1]);
    } catch (const EStrandelError& e) {
        run.Ui.Say(e.what());
        return 2;
    }
    const bool json = a.Has("--json");
    // Rows are compared as the files hold them; the text form escapes control bytes for the terminal.
    const std::vector<TSectionDiff> diffs = DiffDocuments(first, second);
    // The rows of both forms are gathered here and written once, after the loop.
    std::string out;
    for (const TSectionDiff& d : diffs) {
        const TSecNode* n = d.A ? d.A : d.B;
        // The node and the application must come from the same side, hence the same test on d.A
        // twice: a section found only in B has no d.A and gets its path from the second document.
        const std::string path = SecPath(d.A ? first : second, n);
        if (json) {
            nlohmann::ordered_json j;
            j["kind"] = DiffKindName(d.Kind);
            // A default-constructed json value is null, so a section missing on one side has
            // "index" or "index_b" null rather than a huge number.
            j["index"] = d.IndexA == SIZE_MAX ? nlohmann::ordered_json() : nlohmann::ordered_json(d.IndexA);
            j["index_b"] = d.IndexB == SIZE_MAX ? nlohmann::ordered_json() : nlohmann::ordered_json(d.IndexB);
            j["path"] = Latin1ToUtf8(path);
            j["type"] = n->Rec.SecType;
            // Only changed sections carry "rows" and "bytes", and they carry both even when one is
            // an empty array.
            if (d.Kind == TSectionDiff::Changed) {
                j["rows"] = nlohmann::ordered_json::array();
                for (const TRowDiff& r : d.Rows)
                    j["rows"].push_back(
                        { { "name", Latin1ToUtf8(r.Name) }, { "old", Latin1ToUtf8(r.Old) }, { "new", Latin1ToUtf8(r.New) } });
                j["bytes"] = nlohmann::ordered_json::array();
                for (const TByteRun& b : d.Bytes) j["bytes"].push_back({ b.Begin, b.End });
                // SizeChanged may be set only when both nodes exist, since both are dereferenced
                // here and in the text form below.
                if (d.SizeChanged) j["size"] = { d.A->Rec.Size, d.B->Rec.Size };
            }
            // An indent of -1 keeps each object on one line, and the replace handler puts U+FFFD
            // for invalid UTF-8 where dump would otherwise throw.
            out += j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
            continue;
        }
        out += std::string(DiffKindName(d.Kind)) + "\t" + IndexText(d.IndexA) + "\t" + IndexText(d.IndexB) + "\t"
            + EscapeControlBytes(path) + "\n";
        if (d.SizeChanged)
            out += "    size: " + std::to_string(d.A->Rec.Size) + " -> " + std::to_string(d.B->Rec.Size) + "\n";
        for (const TRowDiff& r : d.Rows)
            out += "    " + EscapeControlBytes(r.Name) + ": " + EscapeControlBytes(r.Old) + " -> "
                + EscapeControlBytes(r.New) + "\n";
        // Runs are half-open, so the end is lowered by one for the text: a run with Begin 16 and
        // End 20 prints "bytes 16 to 19 differ", while JSON gives [16,20].
        for (const TByteRun& b : d.Bytes)
            out += "    bytes " + std::to_string(b.Begin) + " to " + std::to_string(b.End - 1) + " differ\n";
    }
    run.Out.Write(out);
    FlushOrThrow(run.Out);
    return diffs.empty() ? 0 : 1;
}

} // namespace

std::vector<TCliCommand> DiffCommands()
{
    return {
        { "diff",
            { Pos("A", "the first stream file"), Pos("B", "the second stream file"),
                Flag("--json", "one JSON object per differing section") },
            "says which sections differ between two files, and how",
            "Aligns the section trees of A and B (siblings matched in order, so that a section put in or taken "
            "out is that one section) and prints a line per section added, removed or changed: the kind, its "
            "pre-order index in A and in B (- where it has none), and its path; under a changed section the "
            "decoded values that differ (old -> new), or the byte ranges of its data that differ where no "
            "decoder shows the change. --json prints one object per section instead (kind, index, index_b, "
            "path, type, rows of name/old/new, bytes as [begin, end) pairs, size as [old, new] when it "
            "changed). Status 0 when the files are equal, 1 when they differ, 2 when one cannot be read.",
            Diff },
    };
}

} // namespace strandel
