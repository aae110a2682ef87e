/*
 * Commands that hand a file, a link or a new copy of the program to the desktop through app.Ui and
 * report a failure in a message box. The guide, homepage and mail commands share Open, while a new
 * instance goes through RunProgram. The rest builds texts: the mail link, and the About box, which
 * leaves out placeholder addresses.
 */
#include "ShellCommands.h"

#include "IniFile.h"
#include "ProgramVersion.h"

#include <cctype>

#include "FileUtil.h"


namespace strandel {

namespace {

// Percent-encodes everything but the characters a URL carries as they are.
std::string Encode(const std::string& s)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    // Read as unsigned char, so that a byte above 127 gives indexes from 0 to 15 and not a
    // negative one into hex. A blank (0x20) splits into 2 and 0 and becomes "%20".
    for (unsigned char c : s) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
            || c == '_' || c == '~' || c == '@') {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// Opens target with the desktop; when nothing can, says so in one message.
void Open(TApp& app, const std::string& target, const std::string& what)
{
    std::string error;
    if (app.Ui.ShellOpen(target, error)) return;
    app.Ui.ShowMessage("Could not open " + what + ":\r\n" + target + (error.empty() ? "" : "\r\n\r\n" + error));
}

} // namespace

void NewInstance1Click(TApp& app)
{
    std::vector<std::string> args;
    if (!app.Doc.FileName.empty()) args.push_back(app.Doc.FileName);
    std::string error;
    if (!app.Ui.RunProgram(ExecutablePath(), args, error))
        app.Ui.ShowMessage("Could not start a new instance of Strandel:\r\n" + error);
}

void ViewReadme1Click(TApp& app)
{
    std::string readme = ReadmePath();
    if (!FileExists(readme)) {
        app.Ui.ShowMessage("The user guide is missing:\r\n" + readme);
        return;
    }
    Open(app, readme, "the user guide");
}

void VisitHomepage1Click(TApp& app) { Open(app, app.Homepage, "the homepage"); }

std::string MailLink(const std::string& recipient)
{
    return "mailto:" + Encode(recipient) + "?subject=" + Encode(ProgramTitle);
}

void SendEmail1Click(TApp& app) { Open(app, MailLink(app.Mail), "a new mail"); }

std::string BuildDate() { return STRANDEL_BUILD_DATE; }

bool IsRealAddress(const std::string& address)
{
    if (Trim(address).empty()) return false;
    std::string lower = address;
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    for (const char* placeholder : { "example.org", "example.com", "example.net" }) {
        // With "myexample.org" the placeholder is found at 2, behind a 'y', so the address counts
        // as real; found at 0 or behind one of the separators below, it does not.
        const size_t at = lower.find(placeholder);
        // The domain itself or one below it ("strandel.example.org"), not a name that only contains it.
        if (at != std::string::npos && (at == 0 || lower[at - 1] == '.' || lower[at - 1] == '@' || lower[at - 1] == '/'))
            return false;
    }
    return true;
}

std::string AboutText(const TApp& app)
{
    std::string text = "Strandel\r\nVersion " + std::string(ProgramVersion) + "\r\n" + BuildDate()
        + "\r\n\r\nA RenderWare stream editor for GTA modders,\r\nby the Strandel developers.";
    std::string reach;
    // Each address brings its own leading CR LF. The one added in the return makes the empty line
    // under the credit, and is left out when no address is shown.
    if (IsRealAddress(app.Homepage)) reach += "\r\n" + app.Homepage;
    if (IsRealAddress(app.Mail)) reach += "\r\n" + app.Mail;
    return reach.empty() ? text : text + "\r\n" + reach;
}

} // namespace strandel
