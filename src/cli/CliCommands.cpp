// The command table, the parser built from it (CLI11), the help made from it, and RunCli.
#include "CliCommands.h"

#include "App.h"
#include "CliSupport.h"
#include "ProgramVersion.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <exception>
#include <utility>

namespace strandel {

// Turns a list of words into one run of a command and an exit status. Small builders describe
// arguments as plain data, and the one table of commands made from them feeds the parser, the
// usage lines and the help, so these agree. RunCli hands the words to RunCommand, which picks the
// table entry, lets Parse fill in the values and calls the entry's handler. A refused command line
// travels up as ECliUsage and ends as status 2, other exceptions derived from std::exception as
// status 1.
TCliArg Pos(std::string name, std::string help, bool required)
{
    TCliArg a;
    a.Name = std::move(name);
    a.Help = std::move(help);
    a.Required = required;
    return a;
}

TCliArg PosMany(std::string name, std::string help)
{
    TCliArg a = Pos(std::move(name), std::move(help));
    a.Many = true;
    return a;
}

// The choices do double work: Parse refuses other words, and ArgText shows them in the usage in
// place of the name.
TCliArg PosChoice(std::string name, std::vector<std::string> choices, std::string help)
{
    TCliArg a = Pos(std::move(name), std::move(help));
    a.Choices = std::move(choices);
    return a;
}

// A folded flag is still parsed and listed in the command's help; only the usage line hides it
// behind [OPTIONS].
TCliArg Flag(std::string name, std::string help, bool folded)
{
    TCliArg a;
    a.Kind = TCliArg::Flag;
    a.Name = std::move(name);
    a.Help = std::move(help);
    a.Required = false;
    a.Folded = folded;
    return a;
}

// The value name appears only in usage, help and error texts; handlers look the value up by the
// option's name, dashes included.
TCliArg Opt(std::string name, std::string valueName, std::string help, bool required, bool folded)
{
    TCliArg a;
    a.Kind = TCliArg::Value;
    a.Name = std::move(name);
    a.ValueName = std::move(valueName);
    a.Help = std::move(help);
    a.Required = required;
    a.Folded = folded;
    return a;
}

// Parse fills Given with the names of flags and options as the table spells them, so the question
// must use the same spelling ("--json"). Positionals are not in it.
bool TCliArgs::Has(std::string_view option) const
{
    return std::find(Given.begin(), Given.end(), option) != Given.end();
}

// An option that was not given and one given an empty value both yield an empty string; Has tells
// them apart.
std::string TCliArgs::Value(std::string_view option) const
{
    for (const auto& [name, value] : Values)
        if (name == option) return value;
    return {};
}

namespace {

const char* const Program = "strandel-cli";
// Wrap measures lines in bytes, so the width is exact only for ASCII texts.
const size_t HelpWidth = 80;

// A command line that is not understood: said as one line with the usage of the command (status 2).
class ECliUsage : public std::exception {
public:
    ECliUsage(std::string reason, std::string synopsis)
        : Reason(std::move(reason))
        , Synopsis(std::move(synopsis))
    {
    }
    const char* what() const noexcept override { return Reason.c_str(); }
    std::string Reason, Synopsis;
};

// The usage shown while no command or group is known yet.
const char* const TopSynopsis = "COMMAND [ARGS] (strandel-cli help lists the commands)";

bool IsHelpFlag(const std::string& word)
{
    return word == "-h" || word == "--help";
}

// The commands whose name is "group NAME".
std::vector<const TCliCommand*> GroupCommands(const std::string& group)
{
    // The pointers lead into the static table of CliCommands, so they stay valid after this
    // returns. The space after the group's name is required: "skin" finds "skin repair", but
    // neither a command "skin" nor one called "skinny".
    std::vector<const TCliCommand*> found;
    for (const TCliCommand& c : CliCommands())
        if (c.Name.size() > group.size() && c.Name.starts_with(group) && c.Name[group.size()] == ' ')
            found.push_back(&c);
    return found;
}

// Takes the full name, for a command of a group both words with one space between them ("skin
// repair"); null when the table has no such name.
const TCliCommand* FindCommand(const std::string& name)
{
    for (const TCliCommand& c : CliCommands())
        if (c.Name == name) return &c;
    return nullptr;
}

// "skin export-ibm|repair ARGS": the usage of a group.
std::string GroupSynopsis(const std::string& group)
{
    std::string names;
    for (const TCliCommand* c : GroupCommands(group))
        names += (names.empty() ? "" : "|") + c->Name.substr(group.size() + 1);
    return group + " " + names + " ARGS";
}

// "-o OUT", "--force", "FILE...", "KIND".
std::string ArgText(const TCliArg& a)
{
    // An option shows its value name even when it has choices; only positionals spell their
    // choices out, as in "a|b".
    if (a.Kind == TCliArg::Value) return a.Name + " " + a.ValueName;
    if (a.Kind == TCliArg::Flag) return a.Name;
    std::string text;
    for (const std::string& c : a.Choices) text += (text.empty() ? "" : "|") + c;
    if (text.empty()) text = a.Name;
    return a.Many ? text + "..." : text;
}

// "a, b or c".
std::string ChoiceList(const std::vector<std::string>& choices)
{
    std::string text;
    // The first choice is tested for before the last, so a list of one gets no "or".
    for (size_t i = 0; i < choices.size(); ++i)
        text += (i == 0 ? "" : i + 1 == choices.size() ? " or " : ", ") + choices[i];
    return text;
}

// Breaks text into lines of at most HelpWidth columns, each starting with indent; a '\n' in text starts a
// paragraph of its own.
std::string Wrap(const std::string& text, const std::string& indent)
{
    std::string out;
    size_t start = 0;
    // The test is <= so that an empty text still gives one line, and a text ending in '\n' gives a
    // last empty one; start then passes the size and the loop ends.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = indent;
        size_t at = start;
        while (at < end) {
            size_t next = text.find(' ', at);
            // A space beyond the paragraph's end belongs to the next paragraph.
            if (next == std::string::npos || next > end) next = end;
            const std::string word = text.substr(at, next - at);
            // A line of 74 columns takes a word of 5 (74 + 1 + 5 = 80) but not one of 6. The first
            // test keeps a word longer than the whole width from breaking an empty line: it stands
            // uncut on a line of its own.
            if (line.size() > indent.size() && line.size() + 1 + word.size() > HelpWidth) {
                out += line + "\n";
                line = indent;
            }
            line += (line.size() > indent.size() ? " " : "") + word;
            at = next + 1;
        }
        out += line + "\n";
        start = end + 1;
    }
    return out;
}

// "  -o OUT            the file written": a name column and its help, wrapped.
std::string HelpRow(const std::string& name, const std::string& help)
{
    const size_t column = 24;
    std::string head = "  " + name;
    // At least two spaces must stay between name and help: with the indent of 2, a name of 20
    // characters just fits (2 + 20 + 2 = 24), and one of 21 gets a line to itself.
    if (head.size() + 2 > column) return head + "\n" + Wrap(help, std::string(column, ' '));
    head.append(column - head.size(), ' ');
    std::string rows = Wrap(help, std::string(column, ' '));
    // Wrap has indented the first row as well; that indent is cut off, since the padded name takes
    // its place.
    return head + rows.substr(column);
}

std::string OverviewHelp()
{
    std::string out = std::string("usage: ") + Program + " COMMAND [ARGS]\n\n"
        + Wrap("strandel-cli shows, edits and converts RenderWare binary stream files (models .dff, texture "
               "dictionaries .txd, animations .anm) without a window, for scripts and batch work.",
            "")
        + "\nCommands:\n";
    for (const TCliCommand& c : CliCommands()) out += "  " + CliSynopsis(c) + "\n" + Wrap(c.Summary, "      ");
    out += "\n"
        + Wrap("strandel-cli help COMMAND (or strandel-cli COMMAND --help) tells the arguments and options "
               "of one command; strandel-cli --version prints the version. The exit status is 0 when the "
               "command did its work, 1 when it failed (one line on standard error says why), 2 when the "
               "command line was not understood.",
            "");
    return out;
}

std::string CommandHelp(const TCliCommand& c)
{
    // The help's paragraphs with a blank line between them.
    std::string text = c.Help;
    // Each '\n' is doubled, and Wrap turns the empty paragraph between the two into a blank line.
    // The step of 2 passes both; a step of 1 would find the inserted one again and never end.
    for (size_t at = 0; (at = text.find('\n', at)) != std::string::npos; at += 2) text.insert(at, "\n");
    std::string out = std::string("usage: ") + Program + " " + CliSynopsis(c) + "\n\n" + Wrap(text, "");
    std::string arguments, options;
    for (const TCliArg& a : c.Args) {
        // The usage line shows this argument as its choices, so the row gives its name and lists
        // them in the help.
        if (a.Kind == TCliArg::Positional && !a.Choices.empty())
            arguments += HelpRow(a.Name, a.Help + ": " + ChoiceList(a.Choices));
        else if (a.Kind == TCliArg::Positional)
            arguments += HelpRow(ArgText(a), a.Help);
        else
            options += HelpRow(ArgText(a), a.Help + (a.Required ? " (required)" : ""));
    }
    // Added by hand because this flag is not in the table: Parse looks for it itself.
    options += HelpRow("-h, --help", "this help");
    if (!arguments.empty()) out += "\nArguments:\n" + arguments;
    out += "\nOptions:\n" + options;
    return out;
}

std::string GroupHelp(const std::string& group)
{
    std::string out = std::string("usage: ") + Program + " " + GroupSynopsis(group) + "\n\nCommands:\n";
    for (const TCliCommand* c : GroupCommands(group)) out += "  " + CliSynopsis(*c) + "\n" + Wrap(c->Summary, "      ");
    return out;
}

// help [COMMAND...]: the list of commands, a group's commands, or one command's help.
int Help(TCliRun& run, const TCliArgs& a)
{
    std::string name;
    // The words are joined to look like a table name, so "help skin repair" finds the command
    // "skin repair". A command is tried before a group of the same name.
    for (const std::string& word : a.Positional) name += (name.empty() ? "" : " ") + word;
    if (name.empty())
        run.Out.Write(OverviewHelp());
    else if (const TCliCommand* c = FindCommand(name))
        run.Out.Write(CommandHelp(*c));
    else if (!GroupCommands(name).empty())
        run.Out.Write(GroupHelp(name));
    else
        throw ECliUsage("unknown command '" + name + "'", CliSynopsis(*FindCommand("help")));
    FlushOrThrow(run.Out);
    return 0;
}

// The reason CLI11 refused a command line, in this tool's words.
std::string Reason(const CLI::ParseError& e, const CLI::App& parser, const TCliCommand& c,
    const std::vector<std::pair<const TCliArg*, CLI::Option*>>& options)
{
    // Each kind of error is looked into for the argument at fault; where none is found, CLI11's
    // own text at the end is used.
    if (dynamic_cast<const CLI::ExtrasError*>(&e)) {
        const std::vector<std::string> extras = parser.remaining();
        if (!extras.empty()) {
            const std::string& first = extras.front();
            // A lone "-" counts as an argument, not as an option.
            if (first.size() > 1 && first[0] == '-') return "unknown option '" + first + "'";
            return "unexpected argument '" + first + "'";
        }
    }
    if (dynamic_cast<const CLI::RequiredError*>(&e)) {
        // The first argument in table order that falls short is named. The max makes one that may
        // take zero values still count as absent until it is given once.
        for (const auto& [arg, option] : options)
            if (arg->Required && int(option->count()) < std::max(1, option->get_items_expected_min()))
                return c.Name + " needs " + ArgText(*arg);
    }
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&e)) {
        // CLI11's message is matched by its beginning to find the argument, so this depends on its
        // wording; a text that matches nothing is passed on as it is.
        const std::string what = e.what();
        for (const auto& [arg, option] : options) {
            if (arg->Kind == TCliArg::Value && what.starts_with(option->get_name() + ":"))
                return arg->Name + " needs a value (" + arg->ValueName + ")";
            // CLI11 names the flag without its dashes there.
            const std::string bare = arg->Name.substr(arg->Name.find_first_not_of('-'));
            if (arg->Kind == TCliArg::Flag && (what.starts_with(arg->Name + " ") || what.starts_with(bare + " ")))
                return arg->Name + " takes no value";
        }
    }
    if (dynamic_cast<const CLI::ValidationError*>(&e)) {
        // The same exact comparison as the validator in Parse makes, repeated here to find the
        // word it refused.
        for (const auto& [arg, option] : options)
            for (const std::string& given : option->results())
                if (!arg->Choices.empty()
                    && std::find(arg->Choices.begin(), arg->Choices.end(), given) == arg->Choices.end())
                    return "unknown " + arg->Name + " '" + given + "'";
    }
    return e.what();
}

// Parses the words after the command's name as the table entry says. Returns false when the help was
// asked for (and printed).
bool Parse(const TCliCommand& c, const std::vector<std::string>& words, TCliArgs& args, TCliOutput& out)
{
    // -h or --help anywhere before "--" asks for the help, whatever else the line holds (CLI11 would check
    // the values of the positionals first).
    for (const std::string& word : words) {
        if (word == "--") break;
        if (IsHelpFlag(word)) {
            out.Write(CommandHelp(c));
            FlushOrThrow(out);
            return false;
        }
    }
    CLI::App parser("", std::string(Program) + " " + c.Name);
    // Called without a name, this removes the help flag CLI11 adds by itself.
    parser.set_help_flag();
    // Pairs in table order, tying each table entry to its CLI11 option; the error texts and the
    // collecting of results below both go by them.
    std::vector<std::pair<const TCliArg*, CLI::Option*>> options;
    for (const TCliArg& a : c.Args) {
        CLI::Option* o = nullptr;
        if (a.Kind == TCliArg::Flag) {
            // A flag takes no value: --force=false would count as --force.
            o = parser.add_flag(a.Name)->disable_flag_override();
        } else {
            // CLI11 tells the two kinds apart by the name: with leading dashes it is an option,
            // without them a positional.
            o = parser.add_option(a.Name);
            if (a.Kind == TCliArg::Value) {
                // Given twice, the last one counts.
                o->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
            } else if (a.Many) {
                // An optional list may be empty, as in "help" alone; a required one needs at least
                // one word.
                o->expected(a.Required ? 1 : 0, CLI::detail::expected_max_vector_size);
                o->allow_extra_args();
            }
            if (!a.Choices.empty())
                o->check(CLI::Validator(
                    [&a](const std::string& word) {
                        // To CLI11 an empty string means the word is accepted, and a text refuses
                        // it.
                        return std::find(a.Choices.begin(), a.Choices.end(), word) == a.Choices.end()
                            ? "unknown " + a.Name
                            : std::string();
                    },
                    ArgText(a)));
        }
        if (a.Required) o->required();
        options.emplace_back(&a, o);
    }
    // CLI11 takes the words last first.
    std::vector<std::string> reversed(words.rbegin(), words.rend());
    try {
        parser.parse(reversed);
    } catch (const CLI::ParseError& e) {
        // The reason has to be made here, while the parser still holds the leftover words and the
        // results.
        throw ECliUsage(Reason(e, parser, c, options), CliSynopsis(c));
    }
    // Positionals go into one flat list in the order of the table, so handlers tell them apart by
    // place. An option enters Values once, with its last value.
    for (const auto& [arg, option] : options)
        if (arg->Kind == TCliArg::Positional)
            args.Positional.insert(args.Positional.end(), option->results().begin(), option->results().end());
        else if (arg->Kind == TCliArg::Value && option->count() > 0)
            args.Values.emplace_back(arg->Name, option->results().back());
    // Values has the order of the table; Given is filled in the order in which CLI11 met the
    // options.
    for (const CLI::Option* o : parser.parse_order()) {
        const auto it = std::find_if(options.begin(), options.end(), [o](const auto& p) { return p.second == o; });
        if (it != options.end() && it->first->Kind != TCliArg::Positional) args.Given.push_back(it->first->Name);
    }
    return true;
}

int RunCommand(const std::vector<std::string>& words, TCliOutput& out, TCliOutput& err)
{
    if (words.empty()) throw ECliUsage("no command given", TopSynopsis);
    const std::string& first = words[0];
    if (IsHelpFlag(first)) {
        out.Write(OverviewHelp());
        FlushOrThrow(out);
        return 0;
    }
    if (first == "--version") {
        out.Write(std::string(Program) + " " + ProgramVersion + "\n");
        FlushOrThrow(out);
        return 0;
    }
    // A command of its own, or one of a group (skin repair).
    const TCliCommand* c = FindCommand(first);
    // How many words the command's name took, 1 or 2 for a group's command; Parse gets only those
    // after them.
    size_t used = 1;
    // A command's own name goes before a group's: the second word is looked at only when the first
    // alone is no command.
    if (!c) {
        if (GroupCommands(first).empty()) {
            if (first.size() > 1 && first[0] == '-') throw ECliUsage("unknown option '" + first + "'", TopSynopsis);
            throw ECliUsage("unknown command '" + first + "'", TopSynopsis);
        }
        if (words.size() < 2) throw ECliUsage(first + " needs a command", GroupSynopsis(first));
        if (IsHelpFlag(words[1])) {
            out.Write(GroupHelp(first));
            FlushOrThrow(out);
            return 0;
        }
        c = FindCommand(first + " " + words[1]);
        if (!c) throw ECliUsage("unknown " + first + " command '" + words[1] + "'", GroupSynopsis(first));
        used = 2;
    }
    TCliArgs args;
    // False means the help has been printed, which is a success. This comes before the TApp is
    // made, so help and refused lines cost no catalogue load.
    if (!Parse(*c, std::vector<std::string>(words.begin() + used, words.end()), args, out)) return 0;

    // Messages to the user go to the error output and do not mix with what the command writes to
    // out.
    TCliUi ui(err);
    TApp app(ui);
    if (c->UsesCatalogue) {
        // A bad key in the catalogue costs only its name: the commands go on with what could be read.
        std::vector<std::string> warnings;
        app.Catalogue.LoadSectionTypes(app.CataloguePath(), warnings);
        for (const std::string& w : warnings) ui.Say("warning: " + w);
    }
    TCliRun run { out, err, ui, app };
    // When the handler throws, AtCommandEnd is not called and RunCli makes the status.
    const int status = c->Handler(run, args);
    // A process that ends now need not take its document apart first (600,000 sections take a while).
    if (AtCommandEnd) AtCommandEnd(status);
    return status;
}

} // namespace

const std::vector<TCliCommand>& CliCommands()
{
    // Built once, at the first call, and constant from then on; the pointers FindCommand and
    // GroupCommands give out rely on that.
    static const std::vector<TCliCommand> commands = [] {
        std::vector<TCliCommand> all;
        // Each group is taken by value because the elements of a braced list are const: the copy
        // is what the commands can be moved out of. The order here is the order of the list in the
        // help.
        for (std::vector<TCliCommand> group : { DocumentCommands(), ValueCommands(), EntryCommands(), DiffCommands(), ConvertCommands(), RepairCommands(), ImgCommands(), TextureCommands(), RenderCommands(), CheckCommands() })
            std::move(group.begin(), group.end(), std::back_inserter(all));
        TCliArg command = Pos("COMMAND", "a command, or a group and its command (skin repair)", false);
        command.Many = true;
        // Help itself uses the result of FindCommand("help") without a test for null, so this
        // entry has to keep its name.
        all.push_back({ "help", { command }, "prints this list, or the help of one command",
            "Prints the list of commands, or the arguments, options and help of one command.", Help, false });
        return all;
    }();
    return commands;
}

std::string CliSynopsis(const TCliCommand& command)
{
    std::string text = command.Name;
    bool folded = false;
    for (const TCliArg& a : command.Args) {
        // The first folded argument puts "[OPTIONS]" in its place and later ones add nothing:
        // FILE... with two folded flags after it reads "FILE... [OPTIONS]".
        if (a.Folded) {
            if (!folded) text += " [OPTIONS]";
            folded = true;
            continue;
        }
        text += " " + (a.Required ? ArgText(a) : "[" + ArgText(a) + "]");
    }
    return text;
}

// Null unless the program sets it. It is called with the handler's status while the document still
// exists, so a function that ends the process there skips the clearing away; if it returns, the
// run ends in the usual way. Help and --version do not reach it.
void (*AtCommandEnd)(int status) = nullptr;

int RunCli(const std::vector<std::string>& args, TCliOutput& out, TCliOutput& err)
{
    // ECliUsage is itself a std::exception, so its catch must stand first; the other way round, a
    // refused command line would end with status 1 and no usage.
    try {
        return RunCommand(args, out, err);
    } catch (const ECliUsage& e) {
        err.Write(std::string(Program) + ": " + e.Reason + "; usage: " + Program + " " + e.Synopsis + "\n");
        return 2;
    } catch (const std::exception& e) {
        err.Write(std::string(Program) + ": " + e.what() + "\n");
        return 1;
    }
}

} // namespace strandel
