// strandel-cli as a library: the table of its commands and the one entry that parses a command line and
// runs it. The program (main.cpp) hands it the process's standard output and error; the tests run it in
// process with both written into strings.
//
// Every command is one entry of the table: its name, its positional arguments and options, a line for
// the command list, a longer text for `strandel-cli help COMMAND`, and its handler. The parser (CLI11,
// built from the entry) and the help are both made from the entry, so what a command accepts and what its
// help says never differ. A command of two words ("skin repair") is a group ("skin") with a subcommand.
//
// What CLI11 does not do the way this tool needs, and how it is handled here:
// - its messages and help layout: its errors are caught and said again as one line ("strandel-cli:
//   REASON; usage: strandel-cli COMMAND ARGS", status 2), and the help text is made from the table;
// - options that set one setting two ways (show's --dec-size / --hex-size): the last one given wins, read
//   from the order CLI11 parsed them in (TCliArgs::Given);
// - -h and --help anywhere on the line print the command's help: CLI11 would first check the values given
//   (convert x --help would be an unknown KIND), so they are looked for before it parses;
// - "-1" and other dash-digit words are positional arguments to CLI11 (there is no short option named by
//   a digit), so `export FILE -1 OUT` says that -1 is no valid section index, as show always did.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace strandel {

// Where the tool's standard output or error goes: a FILE* in the program, a string in the tests.
class TCliOutput {
public:
    virtual ~TCliOutput() = default;
    virtual void Write(std::string_view text) = 0;
    // Pushes out what is buffered; false when the output failed (a full disk, a closed pipe).
    virtual bool Flush() { return true; }
};

// A C stream: the program's stdout (fully buffered in big blocks, as tree and dump print megabytes) and
// stderr.
class TFileOutput : public TCliOutput {
public:
    explicit TFileOutput(std::FILE* file)
        : file_(file)
    {
    }
    void Write(std::string_view text) override { std::fwrite(text.data(), 1, text.size(), file_); }
    bool Flush() override { return std::fflush(file_) == 0 && !std::ferror(file_); }

private:
    std::FILE* file_;
};

class TStringOutput : public TCliOutput {
public:
    std::string Text;
    void Write(std::string_view text) override { Text += text; }
};

// One positional argument or option of a command.
struct TCliArg {
    enum TKind { Positional, Flag, Value };
    TKind Kind = Positional;
    // "FILE" for a positional; "--force", "-o" for an option.
    std::string Name;
    // An option's value ("OUT" for -o OUT).
    std::string ValueName;
    std::string Help;
    bool Required = true;
    // A positional that takes every remaining word (FILE...): the last one of its command.
    bool Many = false;
    // The only words a positional accepts (convert's KIND); shown as "a|b|c" in the synopsis.
    std::vector<std::string> Choices;
    // An option shown only as "[OPTIONS]" in the synopsis (show has many); its help lists it all the same.
    bool Folded = false;
};

// A positional argument, required unless said.
TCliArg Pos(std::string name, std::string help, bool required = true);
// A positional that takes one or more words (FILE...).
TCliArg PosMany(std::string name, std::string help);
// A positional that is one of the given words.
TCliArg PosChoice(std::string name, std::vector<std::string> choices, std::string help);
TCliArg Flag(std::string name, std::string help, bool folded = false);
// An option with a value; optional unless said.
TCliArg Opt(std::string name, std::string valueName, std::string help, bool required = false, bool folded = false);

// What a command was given, read by its handler.
struct TCliArgs {
    // Every positional word, in order (a Many positional adds all of its words).
    std::vector<std::string> Positional;
    // The names of the options given, in the order of the command line, repeats included.
    std::vector<std::string> Given;
    // The last value of each option given with one.
    std::vector<std::pair<std::string, std::string>> Values;

    bool Has(std::string_view option) const;
    // The option's last value; empty when it was not given.
    std::string Value(std::string_view option) const;
};

struct TCliRun;

struct TCliCommand {
    // "tree", or "skin repair" for a subcommand of a group.
    std::string Name;
    std::vector<TCliArg> Args;
    // One line for the command list of `strandel-cli help`.
    std::string Summary;
    // Paragraphs for `strandel-cli help COMMAND`, lines broken where they should be.
    std::string Help;
    // Returns the exit status: 0 done, 1 failed (what failed is said on the error output). Errors are
    // thrown as exceptions and said by RunCli as one line, status 1.
    int (*Handler)(TCliRun& run, const TCliArgs& args) = nullptr;
    // A command that works on documents: the catalogue of section names is loaded first.
    bool UsesCatalogue = true;
};

// Every command, in the order the help lists them.
const std::vector<TCliCommand>& CliCommands();

// "tree FILE", "convert dff-rw34|txd-xbox|userdata-frames IN [-o OUT] [--force]": the command's name and its
// arguments as the usage line shows them.
std::string CliSynopsis(const TCliCommand& command);

// Runs one command line (the words after the program's name). Returns the exit status: 0 done, 1 failed,
// 2 a command line that is not understood (an unknown command or option, a missing argument), said as
// one line on err with the command's usage. `help`, `--help` and `COMMAND --help` print the help on out.
int RunCli(const std::vector<std::string>& args, TCliOutput& out, TCliOutput& err);
// Called, when set, with the status of a command that ran to its end, while its document is still open
// (the process may end there).
extern void (*AtCommandEnd)(int status);

} // namespace strandel
