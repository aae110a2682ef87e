// The entry lists of GTA's plugin sections from the command line, for scripts: the 2d effects of a
// geometry (2dfx add, copy, delete, move) and its night vertex colours (night set, night scale). Each
// runs the same library function as the window's command and writes the file; entries and vertices are
// numbered from 1, as the value list shows them ("[Effect 2 of 3]", "Color 1").
#include "CliSupport.h"
#include "Entries.h"
#include "Errors.h"

#include <charconv>
#include <cmath>

namespace strandel {

namespace {

const char* const ForceHelp = "save even when FILE had errors while loading";

// An entry or vertex number as the value list shows it (from 1), as an index from 0.
uint32_t NumberFromOne(const std::string& text, const char* what)
{
    const std::optional<uint64_t> n = ParseDigits(text);
    if (!n || *n == 0 || *n > UINT32_MAX) throw ERangeError("'" + text + "' is no " + what + " number (1 or more)");
    return uint32_t(*n - 1);
}

// Loads FILE, runs the change on the section at INDEX (of the kind isKind says, named by kind) and saves
// to -o OUT. A refusal is the library's reason, and nothing is written.
template <typename Change>
int ChangeSection(TCliRun& run, const TCliArgs& a, bool (*isKind)(const TSecNode*), const char* kind, Change change)
{
    TApp& app = run.App;
    run.Ui.Force = a.Has("--force");
    const std::string& indexText = a.Positional[1];
    const size_t index = ParseIndex(indexText); // a bad index is said before the file is read
    const std::string out = a.Value("-o");
    CheckOutput(out);
    Load(app, a.Positional[0]);
    TSecNode* node = NodeAt(app, index, indexText);
    if (!isKind(node)) throw EConvertError("section " + indexText + " is no " + kind + " section");
    std::string error;
    if (!change(app, node, error)) throw EConvertError(error);
    SaveTo(app, run.Ui, out);
    return 0;
}

int Add(TCliRun& run, const TCliArgs& a)
{
    const std::string& typeText = a.Positional[2];
    const std::optional<uint32_t> type = ParseEffect2dType(typeText);
    if (!type) {
        std::string names;
        for (const TEffect2dKind& k : Effect2dKinds()) names += std::string(names.empty() ? "" : ", ") + k.Name;
        throw ERangeError("'" + typeText + "' is no type of 2d effect; the types are " + names + ", or their numbers");
    }
    return ChangeSection(run, a, Is2dEffectSection, "2d effect",
        [&](TApp& app, TSecNode* n, std::string& error) { return Add2dEffect(app, n, *type, error); });
}

int Copy(TCliRun& run, const TCliArgs& a)
{
    const uint32_t entry = NumberFromOne(a.Positional[2], "entry");
    return ChangeSection(run, a, Is2dEffectSection, "2d effect",
        [&](TApp& app, TSecNode* n, std::string& error) { return Duplicate2dEffect(app, n, entry, error); });
}

int Delete(TCliRun& run, const TCliArgs& a)
{
    const uint32_t entry = NumberFromOne(a.Positional[2], "entry");
    return ChangeSection(run, a, Is2dEffectSection, "2d effect",
        [&](TApp& app, TSecNode* n, std::string& error) { return Delete2dEffect(app, n, entry, error); });
}

int Move(TCliRun& run, const TCliArgs& a)
{
    const uint32_t entry = NumberFromOne(a.Positional[2], "entry");
    const bool up = a.Positional[3] == "up";
    return ChangeSection(run, a, Is2dEffectSection, "2d effect",
        [&](TApp& app, TSecNode* n, std::string& error) { return Move2dEffect(app, n, entry, up, error); });
}

int NightSet(TCliRun& run, const TCliArgs& a)
{
    const std::string& which = a.Positional[2];
    const bool all = which == "all";
    const uint32_t vertex = all ? 0 : NumberFromOne(which, "vertex");
    std::string why;
    const std::optional<TNightColor> color = ParseNightColor(a.Positional[3], why);
    if (!color) throw ERangeError("'" + a.Positional[3] + "': " + why);
    return ChangeSection(run, a, IsNightColorsSection, "night vertex colours", [&](TApp& app, TSecNode* n, std::string& error) {
        return all ? SetAllNightColors(app, n, *color, error) : SetNightColor(app, n, vertex, *color, error);
    });
}

int NightScale(TCliRun& run, const TCliArgs& a)
{
    const std::string& text = a.Positional[2];
    double factor = -1;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), factor);
    if (ec != std::errc() || end != text.data() + text.size() || !(factor >= 0) || !std::isfinite(factor))
        throw ERangeError("'" + text + "' is no factor (a number, 0 or more)");
    return ChangeSection(run, a, IsNightColorsSection, "night vertex colours",
        [&](TApp& app, TSecNode* n, std::string& error) { return ScaleNightColors(app, n, factor, error); });
}

TCliArg File() { return Pos("FILE", "the model"); }
TCliArg Index(const char* kind) { return Pos("INDEX", std::string("pre-order index of the ") + kind + " section (find FILE TYPE lists them)"); }
TCliArg Out() { return Opt("-o", "OUT", "the file written", true); }

} // namespace

std::vector<TCliCommand> EntryCommands()
{
    const char* const effects = "2d effect";
    const char* const night = "night vertex colours";
    const std::string after = " The 2d effect count and the sizes of the section and its parents follow. Writes the model to OUT; "
                              "a section whose entries cannot be walked is refused with the reason, and nothing is written.";
    return {
        { "2dfx add",
            { File(), Index(effects), Pos("TYPE", "the type of the new entry, by name in any case (light, particle, \"ped attractor\", enter/exit ...) or number"),
                Out(), Flag("--force", ForceHelp) },
            "adds a 2d effect entry to a geometry's 2d effects",
            "Adds an entry of TYPE at the end of the 2d effect section at INDEX, at position 0, 0, 0: a light is "
            "a white street lamp (corona coronastar, shadow shad_exp), every other type zeros." + after,
            Add },
        { "2dfx copy",
            { File(), Index(effects), Pos("ENTRY", "the entry's number, from 1"), Out(), Flag("--force", ForceHelp) },
            "puts a copy of a 2d effect entry right after it",
            "Puts a copy of entry ENTRY (numbered from 1, as the value list shows [Effect 1 of N]) of the 2d effect "
            "section at INDEX right after it." + after,
            Copy },
        { "2dfx delete",
            { File(), Index(effects), Pos("ENTRY", "the entry's number, from 1"), Out(), Flag("--force", ForceHelp) },
            "removes a 2d effect entry",
            "Removes entry ENTRY (numbered from 1) of the 2d effect section at INDEX." + after,
            Delete },
        { "2dfx move",
            { File(), Index(effects), Pos("ENTRY", "the entry's number, from 1"),
                PosChoice("DIRECTION", { "up", "down" }, "up swaps it with the entry before it, down with the one after"),
                Out(), Flag("--force", ForceHelp) },
            "swaps a 2d effect entry with its neighbour",
            "Swaps entry ENTRY (numbered from 1) of the 2d effect section at INDEX with the entry before it (up) or "
            "after it (down)." + after,
            Move },
        { "night set",
            { File(), Index(night), Pos("VERTEX", "the vertex's number, from 1, or all"),
                Pos("COLOR", "\"r; g; b; a\", or \"r; g; b\" to keep each vertex's alpha; each 0 to 255"), Out(),
                Flag("--force", ForceHelp) },
            "gives one vertex, or every vertex, another night colour",
            "Writes COLOR as the night colour of vertex VERTEX (numbered from 1, as the value list shows Color 1), "
            "or of every vertex with all, in the night vertex colours section at INDEX. Without alpha each vertex "
            "keeps its own. Writes the model to OUT; a section that holds fewer colours than its geometry has "
            "vertices is refused, and nothing is written.",
            NightSet },
        { "night scale",
            { File(), Index(night), Pos("FACTOR", "what red, green and blue are multiplied by: 0.5 darkens by half"), Out(),
                Flag("--force", ForceHelp) },
            "darkens or brightens every night colour",
            "Multiplies red, green and blue of every night colour in the section at INDEX by FACTOR (0 or more), "
            "rounded and kept within 0 to 255; alpha stays. Writes the model to OUT.",
            NightScale },
    };
}

} // namespace strandel
