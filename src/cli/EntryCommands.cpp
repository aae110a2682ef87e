// The entry lists of plugin sections from the command line, for scripts: the 2d effects of a geometry
// (2dfx add, copy, delete, move), its night vertex colours (night set, night scale) and the textures of a
// material's effects (matfx list, texture, clear). Each runs the same library function as the window's
// command and writes the file; entries, vertices and texture places are numbered from 1, as the value list
// and matfx list show them ("[Effect 2 of 3]", "Color 1").
#include "CliSupport.h"
#include "Entries.h"
#include "Edit.h"
#include "Errors.h"
#include "Values.h"

#include <charconv>
#include <cmath>

namespace strandel {

namespace {

// In the unnamed namespace, so it does not clash with the constant of the same name in
// DocumentCommands.cpp.
const char* const ForceHelp = "save even when FILE had errors while loading";

// An entry or vertex number as the value list shows it (from 1), as an index from 0.
uint32_t NumberFromOne(const std::string& text, const char* what)
{
    // "1" gives 0 and "4294967295" gives 4294967294. Zero has to be refused before the
    // subtraction, which would otherwise wrap to the largest number. Whether the section has that
    // many entries is not known yet; that is left to the library function that gets the index.
    const std::optional<uint64_t> n = ParseDigits(text);
    if (!n || *n == 0 || *n > UINT32_MAX) throw ERangeError("'" + text + "' is no " + what + " number (1 or more)");
    return uint32_t(*n - 1);
}

// Loads FILE, runs the change on the section at INDEX (of the kind isKind says, named by kind) and saves
// to -o OUT. A refusal is the library's reason, and nothing is written.
template <typename Change>
int ChangeSection(TCliRun& run, const TCliArgs& a, bool (*isKind)(const TSecNode*), const char* kind, Change change)
{
    // The frame of each command here that writes a file. The change is called once, after isKind
    // has accepted the node, and returns false with its reason in error. Both refusals throw
    // before SaveTo, which is why a refused change writes nothing.
    TApp& app = run.App;
    run.Ui.Force = a.Has("--force");
    const std::string& indexText = a.Positional[1];
    const size_t index = ParseIndex(indexText); // a bad index is said before the file is read
    const std::string out = a.Value("-o");
    // No path is named as one to protect, unlike in Import: the only file read is FILE, and OUT
    // may be the same file, because the document is fully loaded before it is saved.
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
    // The type is settled before ChangeSection runs, so a wrong name is reported without loading
    // the model.
    const std::string& typeText = a.Positional[2];
    const std::optional<uint32_t> type = ParseEffect2dType(typeText);
    if (!type) {
        std::string names;
        // Builds the list for the message from the same table of kinds the library offers, with a
        // comma before each name but the first, so a new kind shows up here by itself.
        for (const TEffect2dKind& k : Effect2dKinds()) names += std::string(names.empty() ? "" : ", ") + k.Name;
        throw ERangeError("'" + typeText + "' is no type of 2d effect; the types are " + names + ", or their numbers");
    }
    return ChangeSection(run, a, Is2dEffectSection, "2d effect",
        [&](TApp& app, TSecNode* n, std::string& error) { return Add2dEffect(app, n, *type, error); });
}

int Copy(TCliRun& run, const TCliArgs& a)
{
    // Converted to an index from 0 before anything is loaded; "2" on the command line reaches
    // Duplicate2dEffect as 1.
    const uint32_t entry = NumberFromOne(a.Positional[2], "entry");
    return ChangeSection(run, a, Is2dEffectSection, "2d effect",
        [&](TApp& app, TSecNode* n, std::string& error) { return Duplicate2dEffect(app, n, entry, error); });
}

int Delete(TCliRun& run, const TCliArgs& a)
{
    // Entry numbers are positions, so deleting entry 2 makes the old entry 3 the new 2. A script
    // that deletes several by number should start with the highest.
    const uint32_t entry = NumberFromOne(a.Positional[2], "entry");
    return ChangeSection(run, a, Is2dEffectSection, "2d effect",
        [&](TApp& app, TSecNode* n, std::string& error) { return Delete2dEffect(app, n, entry, error); });
}

int Move(TCliRun& run, const TCliArgs& a)
{
    const uint32_t entry = NumberFromOne(a.Positional[2], "entry");
    // Every word but "up" counts as down here; the argument is declared in EntryCommands with just
    // these two choices. Whether there is a neighbour on that side is for Move2dEffect to say.
    const bool up = a.Positional[3] == "up";
    return ChangeSection(run, a, Is2dEffectSection, "2d effect",
        [&](TApp& app, TSecNode* n, std::string& error) { return Move2dEffect(app, n, entry, up, error); });
}

int NightSet(TCliRun& run, const TCliArgs& a)
{
    const std::string& which = a.Positional[2];
    const bool all = which == "all";
    // With all, vertex is 0 only to have a value; the lambda then calls SetAllNightColors and does
    // not use it.
    const uint32_t vertex = all ? 0 : NumberFromOne(which, "vertex");
    std::string why;
    // The colour is parsed once, before the load. The parser's reason in why is put after the
    // quoted text, so the user sees both what was typed and what is wrong with it.
    const std::optional<TNightColor> color = ParseNightColor(a.Positional[3], why);
    if (!color) throw ERangeError("'" + a.Positional[3] + "': " + why);
    return ChangeSection(run, a, IsNightColorsSection, "night vertex colours", [&](TApp& app, TSecNode* n, std::string& error) {
        return all ? SetAllNightColors(app, n, *color, error) : SetNightColor(app, n, vertex, *color, error);
    });
}

int NightScale(TCliRun& run, const TCliArgs& a)
{
    const std::string& text = a.Positional[2];
    // Starts at a value the check below refuses, so a number that could not be read cannot pass as
    // a factor.
    double factor = -1;
    // from_chars takes no leading space or plus sign and does not depend on the locale, so the
    // decimal separator is always a point.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), factor);
    // The whole text has to be used up: "0.5x" and "0,5" stop early and are refused. !(factor >=
    // 0) also catches NaN, for which each comparison is false, and isfinite catches "inf", which
    // from_chars accepts.
    if (ec != std::errc() || end != text.data() + text.size() || !(factor >= 0) || !std::isfinite(factor))
        throw ERangeError("'" + text + "' is no factor (a number, 0 or more)");
    return ChangeSection(run, a, IsNightColorsSection, "night vertex colours",
        [&](TApp& app, TSecNode* n, std::string& error) { return ScaleNightColors(app, n, factor, error); });
}

// The texture places of a material's effects, one a line: its number, its label, the texture's name and
// mask (empty without a texture), TAB-separated.
int MatFxList(TCliRun& run, const TCliArgs& a)
{
    // Only reads, so it does not go through ChangeSection: there is no output file to check and
    // nothing to save. The order is otherwise the same, with the index parsed before the load and
    // the kind tested before the section is walked.
    const std::string& indexText = a.Positional[1];
    const size_t index = ParseIndex(indexText);
    Load(run.App, a.Positional[0]);
    const TSecNode* node = NodeAt(run.App, index, indexText);
    if (!IsMaterialEffectsSection(node)) throw EConvertError("section " + indexText + " is no material effects section");
    std::string why;
    // An empty result means that the places could not be worked out, with the reason in why. That
    // differs from a list without places, which prints nothing and succeeds.
    const auto places = EffectTextures(node, &why);
    if (!places) throw EConvertError("section " + indexText + ": " + why);
    std::string out;
    for (size_t k = 0; k < places->size(); ++k) {
        const TEffectTexture& t = (*places)[k];
        // k + 1 is the number that matfx texture and matfx clear take as PLACE. The tabs are
        // written even for a place without a texture, so a line keeps its four columns and a
        // script can split it by position. Names are converted to UTF-8 for the terminal, the
        // reverse of SectionText.
        out += std::to_string(k + 1) + "\t" + t.Label() + "\t" + (t.Present ? Latin1ToUtf8(t.Name) : "") + "\t"
            + (t.Present ? Latin1ToUtf8(t.Mask) : "") + "\n";
    }
    run.Out.Write(out);
    FlushOrThrow(run.Out);
    return 0;
}

// A texture name from the command line as the section stores it: single-byte text.
std::string SectionText(const std::string& text, const char* what)
{
    // "é" arrives as the two UTF-8 bytes C3 A9 and is stored as the single byte E9. A length limit
    // counted in bytes therefore applies to the result, not to the text typed; no length is
    // checked here.
    const std::optional<std::string> bytes = Latin1FromUtf8(text);
    if (!bytes) throw ERangeError(std::string("the ") + what + " holds a character beyond U+00FF, which no section text can hold");
    return *bytes;
}

int MatFxTexture(TCliRun& run, const TCliArgs& a)
{
    const uint32_t place = NumberFromOne(a.Positional[2], "texture place");
    const std::string name = SectionText(a.Positional[3], "name");
    // MASK is the last positional argument, so leaving it out does not shift the others. The size
    // has to be tested before index 4 is read; without a mask an empty string is passed on.
    const std::string mask = a.Positional.size() > 4 ? SectionText(a.Positional[4], "mask") : std::string();
    return ChangeSection(run, a, IsMaterialEffectsSection, "material effects",
        [&](TApp& app, TSecNode* n, std::string& error) { return SetEffectTexture(app, n, place, name, mask, error); });
}

int MatFxClear(TCliRun& run, const TCliArgs& a)
{
    // The same numbering as in MatFxTexture, so a place read from matfx list can be cleared
    // without converting it.
    const uint32_t place = NumberFromOne(a.Positional[2], "texture place");
    return ChangeSection(run, a, IsMaterialEffectsSection, "material effects",
        [&](TApp& app, TSecNode* n, std::string& error) { return ClearEffectTexture(app, n, place, error); });
}

// File, Index and Out build the arguments that the commands below share, which keeps their names
// and help the same in each entry.
TCliArg File() { return Pos("FILE", "the model"); }
TCliArg Index(const char* kind) { return Pos("INDEX", std::string("pre-order index of the ") + kind + " section (find FILE TYPE lists them)"); }
TCliArg Out() { return Opt("-o", "OUT", "the file written", true); }

} // namespace

std::vector<TCliCommand> EntryCommands()
{
    // The words put into the help of INDEX. The handlers pass the same words to ChangeSection for
    // its error message, so a change belongs in both places.
    const char* const effects = "2d effect";
    const char* const night = "night vertex colours";
    const char* const matfx = "material effects";
    // The ending of the long help of the four 2dfx commands. It begins with a space because it is
    // joined directly to a full stop, and it is a std::string so that + works with the literals
    // before it.
    const std::string after = " The 2d effect count and the sizes of the section and its parents follow. Writes the model to OUT; "
                              "a section whose entries cannot be walked is refused with the reason, and nothing is written.";
    // As in DocumentCommands, the order of the positional arguments must match the numbers the
    // handlers use: FILE is 0, INDEX 1, and the command's own arguments follow from 2. Out() and
    // the --force flag stand after them but take no number, being read by name. matfx list has
    // neither, since it saves nothing.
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
        { "matfx list",
            { File(), Index(matfx) },
            "lists the texture places of a material's effects",
            "Prints the texture places of the material effects section at INDEX, one a line: its number (from 1), "
            "what it is (\"Slot 1, Environment Map\", \"Slot 1, Bump Map texture B\"), the texture's name and its "
            "mask, TAB-separated; name and mask are empty where the place has no texture.",
            MatFxList },
        { "matfx texture",
            { File(), Index(matfx), Pos("PLACE", "the texture place's number, as matfx list prints it"),
                Pos("NAME", "the texture's name, up to 31 bytes"), Pos("MASK", "its mask's name (default: none)", false),
                Out(), Flag("--force", ForceHelp) },
            "sets the texture of a material effect",
            "Gives texture place PLACE of the material effects section at INDEX the texture NAME (and MASK). A "
            "texture already there keeps its filter and extension; an empty place gets a new texture section "
            "with linear filtering and wrapping. The sizes of the section and its parents follow; writes the "
            "model to OUT.",
            MatFxTexture },
        { "matfx clear",
            { File(), Index(matfx), Pos("PLACE", "the texture place's number, as matfx list prints it"), Out(),
                Flag("--force", ForceHelp) },
            "removes the texture of a material effect",
            "Removes the texture of place PLACE of the material effects section at INDEX; the place then says it "
            "has none. Writes the model to OUT.",
            MatFxClear },
    };
}

} // namespace strandel
