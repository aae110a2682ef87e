// strandel-manpage DIR: writes the manual pages strandel-cli.1 and strandel.1 into DIR, made from the command
// table and its help texts at build time, so the pages cannot drift from what the programs do.
#include "CliCommands.h"
#include "Commands.h"
#include "ProgramVersion.h"

#include <cstdio>
#include <fstream>
#include <string>

using namespace strandel;

namespace {

// Text as roff takes it: backslashes doubled, a line that would start with a dot or a quote guarded, and
// hyphens in options kept as hyphens.
std::string Roff(const std::string& text)
{
    // Works byte by byte and carries one flag, whether the next byte opens a line. The input "-o",
    // newline, ".x" becomes "\-o", newline, "\&.x": the dash gets its backslash, and the dot gets
    // the guard because it follows the newline.
    std::string out;
    bool lineStart = true;
    for (char c : text) {
        // roff reads a line that begins with a dot or a quote as a request and would swallow its
        // text; \& has no width and merely moves the character off the first place.
        if (lineStart && (c == '.' || c == '\'')) out += "\\&";
        if (c == '\\') out += "\\\\";
        else if (c == '-') out += "\\-";
        else out += c;
        lineStart = c == '\n';
    }
    return out;
}

// Ready-made roff, appended as it stands, since Roff would double its font escapes. It has to
// begin at the start of a line, and it ends with a newline so that EditorPage can add one more
// entry to the same section.
const char* const Files = R"(.SH FILES
.TP
.I Strandel.ini, PlayerIBMs.bin, RW_Secs.ini
The settings folder: \fB$STRANDEL_HOME\fR when set, else the executable's folder for a build or a copy of
its own, else \fB$XDG_CONFIG_HOME/strandel\fR (\fI~/.config/strandel\fR). A catalogue of section names
(\fIRW_Secs.ini\fR) there is the user's own and takes the shipped one's place.
.TP
.I /usr/share/strandel/RW_Secs.ini
The shipped catalogue of section type names.
.TP
.I $XDG_STATE_HOME/strandel/
Where the safety copy of a file written in place is kept when its own folder cannot be written.
)";

bool Write(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
    // The flush pushes the buffered text out, so a full disk shows in the result. A file that did
    // not open gives false as well, since the stream keeps its error state.
    return bool(out.flush());
}

std::string CliPage()
{
    std::string p = ".TH STRANDEL-CLI 1 \"\" \"Strandel " + std::string(ProgramVersion) + "\" \"User Commands\"\n";
    p += ".SH NAME\nstrandel\\-cli \\- show, edit and convert RenderWare stream files without a window\n";
    p += ".SH SYNOPSIS\n.B strandel\\-cli\n.I COMMAND\n[\\fIARGS\\fR]\n.br\n.B strandel\\-cli \\-\\-help\n.br\n"
         ".B strandel\\-cli \\-\\-version\n";
    p += ".SH DESCRIPTION\n"
        + Roff("strandel-cli shows, edits and converts RenderWare binary stream files (models .dff, texture "
               "dictionaries .txd, animations .anm, and other streams) for scripts and batch work. Every file "
               "name may also be ARCHIVE:ENTRY, an entry of an IMG archive.")
        + "\n.SH COMMANDS\n";
    for (const TCliCommand& c : CliCommands()) {
        p += ".TP\n.B " + Roff(CliSynopsis(c)) + "\n" + Roff(c.Help.empty() ? c.Summary : c.Help) + "\n";
        for (const TCliArg& a : c.Args) {
            if (a.Kind == TCliArg::Positional) continue;
            // The \fI and \fR around the value name are added outside Roff, which would turn them
            // into visible text. Each option closes its own .RS, so the next one starts from the
            // command's indent again.
            p += ".RS\n.TP\n.B " + Roff(a.Name) + (a.ValueName.empty() ? "" : " \\fI" + Roff(a.ValueName) + "\\fR") + "\n"
                + Roff(a.Help) + "\n.RE\n";
        }
    }
    p += ".SH EXIT STATUS\n.TP\n0\nThe command did its work.\n.TP\n1\nIt failed; one line on standard error says why.\n"
         ".TP\n2\nThe command line was not understood (an unknown command or option, a missing argument).\n";
    p += Files;
    p += ".SH EXAMPLES\n.nf\nstrandel\\-cli tree infernus.dff\nstrandel\\-cli check models/ \\-\\-game sa\n"
         "strandel\\-cli convert dff\\-rw34 old.dff \\-o new.dff\nstrandel\\-cli render infernus.dff \\-o infernus.png\n"
         "strandel\\-cli img list gta3.img\n.fi\n";
    p += ".SH SEE ALSO\n.BR strandel (1)\n";
    return p;
}

// A caption as the menu shows it: the access key's '&' dropped ("&&" is a plain '&').
std::string MenuCaption(std::string_view caption)
{
    std::string out;
    for (size_t i = 0; i < caption.size(); ++i) {
        // Steps over the '&' and copies the next byte without looking at it, so "A&&B" gives
        // "A&B". An '&' at the very end has nothing after it and is kept.
        if (caption[i] == '&' && i + 1 < caption.size()) ++i;
        out += caption[i];
    }
    return out;
}

// The keys of the editor, from its command table: each key sequence, the menu entry and its hint.
std::string EditorKeys()
{
    std::string p = ".SH KEYS\nThe window's menu entries that have keys, as the command table gives them (captions as the "
                    "menus show them in Russian, the default language):\n";
    for (const TCommandDef& c : Commands()) {
        if (c.Shortcut.empty()) continue;
        std::string keys(c.Shortcut);
        // "Ctrl+Y;Ctrl+Shift+Z" becomes "Ctrl+Y, Ctrl+Shift+Z": the semicolon at 6 is replaced by
        // two characters, and the search goes on at 8, just past them.
        for (size_t at = 0; (at = keys.find(';', at)) != std::string::npos; at += 2) keys.replace(at, 1, ", ");
        // Takes the fixed Hint and not HintText, because there is no TApp while the pages are
        // made.
        p += ".TP\n.B " + Roff(keys) + "\n" + Roff(MenuCaption(c.Caption))
            + (c.Hint.empty() ? "" : ": " + Roff(std::string(c.Hint))) + ".\n";
    }
    return p;
}

std::string EditorPage()
{
    std::string p = ".TH STRANDEL 1 \"\" \"Strandel " + std::string(ProgramVersion) + "\" \"User Commands\"\n";
    p += ".SH NAME\nstrandel \\- editor of RenderWare binary stream files (GTA models, texture dictionaries, animations)\n";
    p += ".SH SYNOPSIS\n.B strandel\n[\\fIFILE\\fR]\n.br\n.B strandel \\-\\-version\n";
    p += ".SH DESCRIPTION\n"
        + Roff("strandel opens a RenderWare stream file (.dff, .txd, .anm, .rws, .bsp, .dma) or an IMG archive, "
               "shows its section tree, shows any section as hex, decoded values, a picture or a 3D model, edits, "
               "repairs and converts it, checks why a game would reject it, and saves a file the game still "
               "loads. With FILE it opens that file. The user guide is readme.txt in the shipped files.")
        + "\n";
    p += ".SH OPTIONS\n.TP\n.B \\-\\-version\nPrints the version and ends.\n";
    p += EditorKeys();
    p += ".SH EXIT STATUS\n.TP\n0\nThe window was closed, or the version was printed.\n"
         ".TP\n1\nThe window could not be shown (no display the platform can use); standard error says why.\n";
    p += Files;
    // Belongs under the FILES heading the shared text opened, so it has to follow that text
    // directly.
    p += ".TP\n.I /usr/share/strandel/readme.txt\nThe user guide, which Help shows.\n";
    p += ".SH EXAMPLES\n.nf\nstrandel infernus.dff\nQT_QPA_PLATFORM=wayland strandel infernus.txd\n.fi\n";
    p += ".SH SEE ALSO\n.BR strandel\\-cli (1)\n";
    return p;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: strandel-manpage DIR\n", stderr);
        return 2;
    }
    const std::string dir = std::string(argv[1]) + "/";
    // Each page is built whole before its file is opened. The || stops at the first failure: when
    // strandel-cli.1 cannot be written, strandel.1 is not tried.
    if (!Write(dir + "strandel-cli.1", CliPage()) || !Write(dir + "strandel.1", EditorPage())) {
        std::fprintf(stderr, "strandel-manpage: cannot write into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
