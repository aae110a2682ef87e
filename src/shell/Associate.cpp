#include "Associate.h"

#include "DesktopFiles.h"
#include "Errors.h"
#include "FileUtil.h"
#include "IniFile.h"
#include "OutputFiles.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace strandel {

namespace {

// The lines of a text without their line breaks (a final line break ends the last line, it starts none).
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(pos, end - pos));
        pos = end + 1;
    }
    return lines;
}

// The line without a CR that a CR LF file leaves at its end.
std::string Bare(const std::string& line)
{
    return !line.empty() && line.back() == '\r' ? line.substr(0, line.size() - 1) : line;
}

// The name of a group header line ("[Name]"); false for any other line.
bool GroupName(const std::string& line, std::string& name)
{
    std::string l = Trim(Bare(line));
    if (l.size() < 2 || l.front() != '[' || l.back() != ']') return false;
    name = l.substr(1, l.size() - 2);
    return true;
}

// Splits a key line into key and value (blanks around the "=" dropped); false for comments, blank lines
// and anything without "=".
bool KeyValue(const std::string& line, std::string& key, std::string& value)
{
    std::string l = Bare(line);
    if (Trim(l).empty() || Trim(l).front() == '#') return false;
    size_t eq = l.find('=');
    if (eq == std::string::npos) return false;
    key = Trim(l.substr(0, eq));
    value = Trim(l.substr(eq + 1));
    return true;
}

// The entries of a ";"-separated list, empty ones dropped.
std::vector<std::string> ListEntries(const std::string& value)
{
    std::vector<std::string> entries;
    std::stringstream in(value);
    for (std::string e; std::getline(in, e, ';');)
        if (!e.empty()) entries.push_back(e);
    return entries;
}

std::string ListLine(const std::string& key, const std::vector<std::string>& entries)
{
    std::string line = key + "=";
    for (const std::string& e : entries) line += e + ";";
    return line;
}

bool Contains(const std::vector<std::string>& v, const std::string& s)
{
    return std::find(v.begin(), v.end(), s) != v.end();
}

// The current content of a file that is to be rewritten; empty when there is none yet. Only a regular
// file is read: a FIFO would keep the command waiting and a device such as /dev/zero never ends. It is
// opened without waiting for a writer, and what it is is asked of the file opened, not of its name.
std::string ReadExisting(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return {};
        throw EFCreateError("Cannot write \"" + path + "\": it cannot be read (" + SysErrorText(errno)
            + "), and the entries it holds would be lost.");
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer { fd };
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        throw EFCreateError("Cannot write \"" + path + "\": it is not a regular file.");
    std::string text;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n == 0) break;
        if (n < 0 && errno == EINTR) continue;
        if (n < 0)
            throw EFCreateError("Cannot write \"" + path + "\": it cannot be read (" + SysErrorText(errno)
                + "), and the entries it holds would be lost.");
        text.append(buf, size_t(n));
    }
    return text;
}

// The program name found in one of the folders of PATH; empty when none holds it.
std::string FindOnPath(const std::string& name)
{
    const char* env = std::getenv("PATH");
    std::stringstream path(env ? env : "/usr/local/bin:/usr/bin:/bin");
    for (std::string dir; std::getline(path, dir, ':');) {
        if (dir.empty()) continue; // the current folder is not searched
        std::string file = dir + (dir.back() == '/' ? "" : "/") + name;
        struct stat st;
        if (::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(file.c_str(), X_OK) == 0) return file;
    }
    return {};
}

} // namespace

const std::string& DesktopEntryTemplate()
{
    static const std::string text = embedded::DesktopEntry;
    return text;
}

const std::string& MimeInfoXml()
{
    static const std::string text = embedded::MimeInfo;
    return text;
}

const std::string& IconSvg()
{
    static const std::string text = embedded::Icon;
    return text;
}

std::vector<std::string> DesktopMimeTypes()
{
    std::string key, value;
    for (const std::string& line : Lines(DesktopEntryTemplate()))
        if (KeyValue(line, key, value) && key == "MimeType") return ListEntries(value);
    return {};
}

std::string QuoteExecArgument(const std::string& arg)
{
    static const std::string reserved = " \t\n\"'\\><~|&;$*?#()`";
    std::string out;
    const bool quote = arg.empty() || arg.find_first_of(reserved) != std::string::npos;
    if (quote) out += '"';
    for (char c : arg) {
        if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) out += '\\';
        if (c == '%') out += '%';
        out += c;
    }
    if (quote) out += '"';
    return out;
}

std::string EscapeDesktopString(const std::string& value)
{
    std::string out;
    for (char c : value) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string DesktopEntryFor(const std::string& programPath)
{
    std::string out, key, value;
    for (const std::string& line : Lines(DesktopEntryTemplate())) {
        if (KeyValue(line, key, value) && key == "Exec")
            out += "Exec=" + EscapeDesktopString(QuoteExecArgument(programPath) + " %f");
        else
            out += line;
        out += '\n';
    }
    return out;
}

std::string MimeAppsWithDefault(
    const std::string& text, const std::vector<std::string>& types, const std::string& desktopId)
{
    // A UTF-8 byte-order mark in front of the first line is kept there, and the line read without it.
    static const std::string bom = "\xEF\xBB\xBF";
    if (text.starts_with(bom)) return bom + MimeAppsWithDefault(text.substr(bom.size()), types, desktopId);
    const std::string defaults = "Default Applications";
    std::vector<std::string> out;
    std::vector<std::string> done; // types whose default line is written
    std::string group, name, key, value;
    for (const std::string& line : Lines(text)) {
        if (GroupName(line, name)) group = name;
        if (GroupName(line, name) || !KeyValue(line, key, value) || !Contains(types, key)
            || (group != defaults && group != "Removed Associations")) {
            out.push_back(line);
            continue;
        }
        std::vector<std::string> entries = ListEntries(value);
        std::erase(entries, desktopId);
        if (group == defaults) {
            entries.insert(entries.begin(), desktopId);
            done.push_back(key);
        } else if (entries.empty()) {
            continue; // nothing but Strandel was removed for this type
        }
        out.push_back(ListLine(key, entries) + (line.ends_with('\r') ? "\r" : ""));
    }
    std::vector<std::string> missing;
    for (const std::string& t : types)
        if (!Contains(done, t)) {
            missing.push_back(ListLine(t, { desktopId }));
            done.push_back(t);
        }
    if (!missing.empty()) {
        // After the last line that is not blank in the first [Default Applications] group, made at the end
        // when there is none.
        auto isGroup = [&name](const std::string& l) { return GroupName(l, name); };
        auto at = std::find_if(
            out.begin(), out.end(), [&](const std::string& l) { return isGroup(l) && name == defaults; });
        if (at == out.end()) {
            if (!out.empty() && !Trim(Bare(out.back())).empty()) out.push_back("");
            out.push_back("[" + defaults + "]");
            at = out.end();
        } else {
            auto last = at;
            for (auto it = at + 1; it != out.end() && !isGroup(*it); ++it)
                if (!Trim(Bare(*it)).empty()) last = it;
            at = last + 1;
        }
        out.insert(at, missing.begin(), missing.end());
    }
    std::string result;
    for (const std::string& l : out) result += l + "\n";
    return result;
}

bool RunTool(const std::string& name, const std::vector<std::string>& args)
{
    const std::string program = FindOnPath(name);
    if (program.empty()) return false;
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (int fd : { 0, 1, 2 })
        posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
    pid_t pid = 0;
    const int err = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (err != 0) return false;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    return true;
}

void AssociateWithDFFFiles(TApp& app, const std::string& programPath)
{
    if (app.Ui.MessageBox(TMsgId::AssociateFiles, "Strandel - File Association",
            "Do you want to associate Strandel with the file extension .dff?", TMsgIcon::Question, mbYes | mbNo, mbYes)
        != mbYes)
        return;
    TBusy busy(app.Ui);
    const std::string data = DataHome();
    const std::string list = ConfigHome() + "mimeapps.list";
    std::vector<std::pair<std::string, std::string>> files = {
        { data + "applications/" + DesktopFileId, DesktopEntryFor(programPath) },
        { data + "mime/packages/strandel.xml", MimeInfoXml() },
        { data + "icons/hicolor/scalable/apps/strandel.svg", IconSvg() },
    };
    // Every file is checked, and the list read, before the first is written: all of them or none.
    for (const std::string& path : { files[0].first, files[1].first, files[2].first, list }) CheckWritable(path, true);
    files.emplace_back(list, MimeAppsWithDefault(ReadExisting(list), DesktopMimeTypes(), DesktopFileId));
    for (const auto& [path, text] : files) MakeFolderFor(path);
    WriteFilesAllOrNone(files);
    // The desktop reads the types and the programs for them from these caches.
    RunTool("update-mime-database", { data + "mime" });
    RunTool("update-desktop-database", { data + "applications" });
}

void AssociateWithDFFFiles1Click(TApp& app)
{
    AssociateWithDFFFiles(app, ExecutablePath());
}

} // namespace strandel
