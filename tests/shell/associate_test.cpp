// Associate with DFF files: the question, the desktop entry, MIME types, icon and mimeapps.list written
// into temporary XDG folders and read back as a desktop would read them, the cache tools started with
// their argument lists, and the failures.
#include "Associate.h"
#include "Errors.h"
#include "FileUtil.h"
#include "InChild.h"
#include "ScopedEnv.h"
#include "ScriptedUi.h"

#include <gmock/gmock.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace strandel;
using namespace strandel::test;
using testing::ElementsAre;

namespace {

// A file that is missing or can't be opened reads as an empty string, with no error. Logged()
// relies on that: as long as no tool has run there is no log, and the result is an empty list.
std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Creates the missing parent folders and replaces what the file held before. Nothing reports a
// failed write, so a test that depends on the file notices only through its later checks.
void WriteText(const std::string& path, const std::string& text)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // The stream is a temporary, closed at the end of this statement. The text is therefore on
    // disk before the caller changes the file's mode or has it executed.
    std::ofstream(path, std::ios::binary) << text;
}

// Reads a desktop entry file as the format defines it: groups of key=value lines, values with the string
// escapes \s \n \t \r \\ undone.
std::map<std::string, std::map<std::string, std::string>> ParseDesktopFile(const std::string& text)
{
    // A group is created when its first key is stored, and a repeated key overwrites the earlier
    // value. Callers that index a missing group or key get an empty value, which then fails their
    // comparison.
    std::map<std::string, std::map<std::string, std::string>> groups;
    std::string group;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        if (line[0] == '[') {
            // Takes the text between the brackets and ignores what follows the closing one. For
            // "[Other]" the bracket is at 6, so substr(1, 5) gives "Other".
            group = line.substr(1, line.find(']') - 1);
            continue;
        }
        // The first '=' separates key from value; later ones belong to the value. Blanks around
        // the separator are dropped below, so "a = b" and "a=b" read alike.
        size_t eq = line.find('=');
        std::string key = line.substr(0, eq), raw = line.substr(eq + 1), value;
        while (!key.empty() && key.back() == ' ') key.pop_back();
        while (!raw.empty() && raw.front() == ' ') raw.erase(0, 1);
        // Undoes one level of escaping, from left to right, so each backslash is used once: four
        // backslashes in the file become two in the value. A lone backslash at the very end is
        // kept as it is.
        for (size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] != '\\' || i + 1 == raw.size()) {
                value += raw[i];
                continue;
            }
            char c = raw[++i];
            // The doubled backslash needs no case of its own: the last branch yields the character
            // itself, as it does for an escape that isn't listed.
            value += c == 's' ? ' ' : c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
        }
        groups[group][key] = value;
    }
    return groups;
}

// Splits an Exec value into the arguments the program gets: blanks separate them, double quotes group,
// inside quotes a backslash makes the next '"', '`', '$' or '\' literal; "%%" is a '%'. Field codes stay.
std::vector<std::string> ExecArguments(const std::string& exec)
{
    // Expects a value whose string escapes ParseDesktopFile has already undone. The two levels
    // must be undone in that order, the reverse of the order in which they are written.
    std::vector<std::string> args;
    std::string arg;
    // `any` records that the current argument had quotes. Without it a quoted empty argument,
    // \"\", would look the same as no argument and be lost.
    bool quoted = false, any = false;
    for (size_t i = 0; i < exec.size(); ++i) {
        char c = exec[i];
        // Tested before the plain quote, so that an escaped '\"' is added to the argument and
        // doesn't end the quoted part. A backslash before any other character, or outside quotes,
        // stays literal.
        if (quoted && c == '\\' && i + 1 < exec.size()
            && std::string("\"`$\\").find(exec[i + 1]) != std::string::npos) {
            arg += exec[++i];
        } else if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if (c == ' ' && !quoted) {
            // Several blanks in a row give no empty arguments, because after the first one both
            // `arg` and `any` are reset.
            if (any || !arg.empty()) args.push_back(arg);
            arg.clear();
            any = false;
        } else {
            arg += c;
        }
    }
    EXPECT_FALSE(quoted) << "unbalanced quotes in " << exec;
    // The last argument has no blank after it and is added here.
    if (any || !arg.empty()) args.push_back(arg);
    // Percent signs are halved only after the split: \"/100%%/strandel\" becomes
    // \"/100%/strandel\", while the field code \"%f\" is left for the caller to compare.
    for (std::string& a : args)
        if (a != "%f") a = std::regex_replace(a, std::regex("%%"), "%");
    return args;
}

// The XDG folders of one test, and stand-ins for the cache tools that log how they were started.
struct Desktop {
    // Members are initialised in the order they are declared, so `tmp` has to come first: the
    // paths are built from it, and `env` at the end takes its values from those paths.
    TempDir tmp;
    // The blank in the folder name is deliberate test data: a tool started through an unquoted
    // command line would get this path as two arguments. The final slash lets the methods below
    // append names directly.
    std::string data = tmp / "data home/";
    std::string config = tmp / "config/";
    std::string bin = tmp / "bin";
    std::string log = tmp / "tools.log";
    // PATH holds the test's own folder alone, so tools installed on the machine are not found by
    // name and only those written by Tool() can run.
    ScopedEnv env { { "XDG_DATA_HOME", data }, { "XDG_CONFIG_HOME", config }, { "PATH", bin } };

    // Creates `bin` and nothing else. The data and config folders stay absent, which lets a test
    // prove that nothing was written by checking that they don't exist.
    Desktop() { std::filesystem::create_directories(bin); }
    // A tool on PATH that writes its name and each argument on a line of the log, then exits with status.
    void Tool(const std::string& name, int status = 0) const
    {
        // The shell's printf repeats its format for each argument, and \"$@\" keeps an argument
        // with blanks whole, so every argument takes one line. Appending with >> keeps the calls
        // of both tools in the order they ran.
        std::string script
            = "#!/bin/sh\nprintf '%s\\n' '" + name + "' \"$@\" >> '" + log + "'\nexit " + std::to_string(status) + "\n";
        WriteText(bin + "/" + name, script);
        std::filesystem::permissions(bin + "/" + name, std::filesystem::perms::owner_all);
    }
    void Tools(int status = 0) const
    {
        Tool("update-mime-database", status);
        Tool("update-desktop-database", status);
    }
    // The lines of all tool calls since the Desktop was made, in order: a tool's name, then its
    // arguments. One call with one argument gives two lines.
    std::vector<std::string> Logged() const
    {
        std::vector<std::string> lines;
        std::istringstream in(ReadText(log));
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        return lines;
    }
    std::string Entry() const { return data + "applications/strandel.desktop"; }
    std::string Mime() const { return data + "mime/packages/strandel.xml"; }
    std::string Icon() const { return data + "icons/hicolor/scalable/apps/strandel.svg"; }
    std::string List() const { return config + "mimeapps.list"; }
};

// Lists everything below `dir` that is not a folder, by relative path. Empty folders therefore
// don't show up, and a missing `dir` gives an empty set where the iterator would throw.
std::set<std::string> Files(const std::string& dir)
{
    std::set<std::string> files;
    if (!std::filesystem::exists(dir)) return files;
    std::filesystem::path base(dir);
    // A path with a final slash, such as Desktop::data, has an empty last element. It is removed
    // so that the names come out relative to the folder itself, for example
    // \"applications/strandel.desktop\".
    if (!base.has_filename()) base = base.parent_path();
    // Named as they are below dir: a link is not followed.
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
        if (!e.is_directory()) files.insert(e.path().lexically_relative(base).string());
    return files;
}

} // namespace

// The entry, the MIME file and the type list are separate outputs that have to name the same
// types; this test ties them together, so adding a type means changing all of them.
TEST(Associate, InstalledFilesAgreeWithEachOther)
{
    // The types the desktop entry claims are the ones the MIME file defines, each with its extension.
    const std::vector<std::string> types = DesktopMimeTypes();
    EXPECT_THAT(types,
        ElementsAre("application/x-renderware-dff", "application/x-renderware-txd", "application/x-renderware-anm"));
    std::set<std::string> defined;
    const std::string& xml = MimeInfoXml();
    std::regex typeRe("<mime-type type=\"([^\"]+)\">");
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), typeRe); it != std::sregex_iterator(); ++it)
        defined.insert((*it)[1]);
    // Compared as sets: the order of the types in the XML doesn't matter, but a type present on
    // one side only fails.
    EXPECT_EQ(defined, std::set<std::string>(types.begin(), types.end()));
    for (const char* glob : { "*.dff", "*.txd", "*.anm" })
        EXPECT_NE(xml.find("<glob pattern=\"" + std::string(glob) + "\""), std::string::npos) << glob;
    // A .dff is a model before it is DSDIFF audio in file lists: its glob outweighs the audio type's 50.
    EXPECT_NE(xml.find("<glob pattern=\"*.dff\" weight=\"60\"/>"), std::string::npos);

    // The installed entry runs strandel from PATH; the user's own differs from it in the Exec line alone.
    auto installed = ParseDesktopFile(DesktopEntryTemplate())["Desktop Entry"];
    EXPECT_EQ(installed["Exec"], "strandel %f");
    EXPECT_EQ(installed["Icon"], "strandel");
    EXPECT_EQ(installed["Type"], "Application");
    auto own = ParseDesktopFile(DesktopEntryFor("/opt/x/strandel"))["Desktop Entry"];
    EXPECT_EQ(own["Exec"], "/opt/x/strandel %f");
    // With Exec removed from both maps, one comparison covers every remaining key, including keys
    // added to the template later.
    own.erase("Exec");
    installed.erase("Exec");
    EXPECT_EQ(own, installed);
    EXPECT_NE(IconSvg().find("<svg"), std::string::npos);
}

TEST(Associate, ExecLineQuotesWhatTheFormatReserves)
{
    struct Case {
        std::string arg, quoted;
    };
    // Quotes and percent doubling are independent: a '%' is doubled without needing quotes, while
    // a blank, an apostrophe or a parenthesis needs quotes but no backslash. Only '\"', '`', '$'
    // and '\\' get a backslash inside them. The empty argument is quoted so that it still counts
    // as one.
    const Case cases[] = {
        { "/usr/bin/strandel", "/usr/bin/strandel" },
        { "/opt/My Tools/strandel", "\"/opt/My Tools/strandel\"" },
        { "/home/$USER/strandel", "\"/home/\\$USER/strandel\"" },
        { "/a\"b`c\\d", "\"/a\\\"b\\`c\\\\d\"" },
        { "/100%/strandel", "/100%%/strandel" },
        { "/it's (mine)/s", "\"/it's (mine)/s\"" },
        { "", "\"\"" },
    };
    for (const Case& c : cases) EXPECT_EQ(QuoteExecArgument(c.arg), c.quoted) << c.arg;
    // In the file a backslash is doubled once more: four stand for one in a quoted argument.
    EXPECT_EQ(EscapeDesktopString(QuoteExecArgument("/a\\b")), "\"/a\\\\\\\\b\"");
    // Line breaks and tabs become two-character escapes, which keeps the value on a single line of
    // the file.
    EXPECT_EQ(EscapeDesktopString("a\nb\tc\rd"), "a\\nb\\tc\\rd");

    // Whatever the path, a desktop reading the entry runs that path on the file.
    for (const std::string path : { "/usr/bin/strandel", "/opt/My Tools/strandel", "/home/$USER/str andel",
             "/x/a\"b`c\\d$e%f/strandel", "/tab\there/new\nline/%%/;|&<>~*?#()'/strandel" }) {
        // A round trip through both levels: ParseDesktopFile undoes the string escapes, then
        // ExecArguments the quoting. Exactly two arguments must come out, so a path that splits or
        // picks up an extra character fails.
        auto entry = ParseDesktopFile(DesktopEntryFor(path))["Desktop Entry"];
        EXPECT_THAT(ExecArguments(entry["Exec"]), ElementsAre(path, "%f")) << entry["Exec"];
    }
}

TEST(Associate, YesWritesTheFilesAndRebuildsTheCaches)
{
    // The first path needs no quoting; the second has a blank and a '$', so the written entry must
    // carry both levels of escaping.
    for (const std::string program : { "/usr/local/bin/strandel", "/home/me/My Programs/$trandel/strandel" }) {
        // Made anew for each program, so the second run can't pass on files or log lines left by
        // the first.
        Desktop d;
        d.Tools();
        ScriptedUi ui;
        TApp app(ui);
        // Queued before the command runs, because the scripted Ui takes its answer while the
        // question is being asked.
        ui.Answers.push_back(mbYes);
        AssociateWithDFFFiles(app, program);

        // An ASSERT, since the next line reads element 0 and would be out of range if no question
        // was asked.
        ASSERT_EQ(ui.Asked.size(), 1u);
        const TAsked& q = ui.Asked[0];
        EXPECT_EQ(q.Id, TMsgId::AssociateFiles);
        EXPECT_EQ(q.Caption, "Strandel - File Association");
        EXPECT_EQ(q.Text, "Do you want to associate Strandel with the file extension .dff?");
        EXPECT_EQ(q.Icon, TMsgIcon::Question);
        EXPECT_EQ(q.Buttons, unsigned(mbYes | mbNo));
        // Nothing confirms success.
        EXPECT_TRUE(ui.Messages.empty());
        EXPECT_EQ(ui.Busy, 0);

        auto entry = ParseDesktopFile(ReadText(d.Entry()));
        // Compares the parsed arguments and not the raw line, so the same check holds for the
        // quoted and the unquoted program.
        EXPECT_THAT(ExecArguments(entry["Desktop Entry"]["Exec"]), ElementsAre(program, "%f"));
        EXPECT_EQ(
            entry["Desktop Entry"]["MimeType"], ParseDesktopFile(DesktopEntryTemplate())["Desktop Entry"]["MimeType"]);
        EXPECT_EQ(ReadText(d.Mime()), MimeInfoXml());
        EXPECT_EQ(ReadText(d.Icon()), IconSvg());
        // mimeapps.list has the same groups and key=value lines as a desktop entry, so the same
        // parser reads it.
        auto list = ParseDesktopFile(ReadText(d.List()));
        for (const std::string& type : DesktopMimeTypes())
            EXPECT_EQ(list["Default Applications"][type], "strandel.desktop;") << type;

        // Each tool got its folder as one argument, blanks and all (no shell split it).
        EXPECT_THAT(d.Logged(),
            ElementsAre("update-mime-database", d.data + "mime", "update-desktop-database", d.data + "applications"));
    }
}

TEST(Associate, AnythingButYesWritesNothing)
{
    // The tools are in place although they must not run: if the command started one anyway, the
    // log would show it.
    for (TMsgButton answer : { mbNo, mbCancel }) {
        Desktop d;
        d.Tools();
        ScriptedUi ui;
        TApp app(ui);
        ui.Answers.push_back(answer);
        AssociateWithDFFFiles(app, "/usr/bin/strandel");
        EXPECT_EQ(ui.Asked.size(), 1u);
        // Not even an empty folder may be left behind, which a check of the files alone would
        // miss.
        EXPECT_FALSE(std::filesystem::exists(d.data));
        EXPECT_FALSE(std::filesystem::exists(d.config));
        EXPECT_TRUE(d.Logged().empty());
    }
}

TEST(Associate, MimeappsListKeepsEveryOtherEntry)
{
    struct Case {
        const char* what;
        std::string before, after;
    };
    const std::string S = "strandel.desktop";
    // The texts are compared byte for byte. Only the [Default Applications] group counts as a
    // default: a type listed under [Added Associations] still gets its own line. In the removal
    // case the dff line held nothing but Strandel and disappears, the txd line keeps gimp, and
    // text/plain stays untouched because it is not among the types passed in.
    const Case cases[] = {
        { "no file", "",
            "[Default Applications]\napplication/x-renderware-dff=strandel.desktop;\n"
            "application/x-renderware-txd=strandel.desktop;\n" },
        { "other groups and types kept, the new group after them, no final line break before",
            "# mine\n[Added Associations]\ntext/plain=gedit.desktop;\n\n[Other]\nx=y",
            "# mine\n[Added Associations]\ntext/plain=gedit.desktop;\n\n[Other]\nx=y\n\n[Default Applications]\n"
            "application/x-renderware-dff=strandel.desktop;\napplication/x-renderware-txd=strandel.desktop;\n" },
        { "an existing default goes behind Strandel; a missing type joins the group's entries",
            "[Default "
            "Applications]\ntext/plain=gedit.desktop;\napplication/x-renderware-dff=blender.desktop;old.desktop;\n"
            "# comment\n\n[Added Associations]\napplication/x-renderware-txd=gimp.desktop;\n",
            "[Default Applications]\ntext/plain=gedit.desktop;\n"
            "application/x-renderware-dff=strandel.desktop;blender.desktop;old.desktop;\n# comment\n"
            "application/x-renderware-txd=strandel.desktop;\n\n[Added Associations]\n"
            "application/x-renderware-txd=gimp.desktop;\n" },
        { "Strandel moves to the front once; blanks around = and a list without ; are read",
            "[Default Applications]\napplication/x-renderware-txd = a.desktop;strandel.desktop\n"
            "application/x-renderware-dff=strandel.desktop;\n",
            "[Default Applications]\napplication/x-renderware-txd=strandel.desktop;a.desktop;\n"
            "application/x-renderware-dff=strandel.desktop;\n" },
        { "a removal of Strandel is taken back, other removals stay",
            "[Removed Associations]\napplication/x-renderware-dff=strandel.desktop;\n"
            "application/x-renderware-txd=strandel.desktop;gimp.desktop;\ntext/plain=strandel.desktop;\n",
            "[Removed Associations]\napplication/x-renderware-txd=gimp.desktop;\ntext/plain=strandel.desktop;\n\n"
            "[Default Applications]\napplication/x-renderware-dff=strandel.desktop;\n"
            "application/x-renderware-txd=strandel.desktop;\n" },
        { "CR LF lines keep their CR", "[Default Applications]\r\napplication/x-renderware-dff=b.desktop;\r\n",
            "[Default Applications]\r\napplication/x-renderware-dff=strandel.desktop;b.desktop;\r\n"
            "application/x-renderware-txd=strandel.desktop;\n" },
        { "a byte-order mark stays in front, and the group after it is found",
            "\xEF\xBB\xBF[Default Applications]\napplication/x-renderware-dff=b.desktop;\n",
            "\xEF\xBB\xBF[Default Applications]\napplication/x-renderware-dff=strandel.desktop;b.desktop;\n"
            "application/x-renderware-txd=strandel.desktop;\n" },
        { "a byte-order mark before a comment", "\xEF\xBB\xBF# mine\n[Default Applications]\ntext/plain=a.desktop;\n",
            "\xEF\xBB\xBF# mine\n[Default "
            "Applications]\ntext/plain=a.desktop;\napplication/x-renderware-dff=strandel.desktop;\n"
            "application/x-renderware-txd=strandel.desktop;\n" },
    };
    // A fixed pair and not DesktopMimeTypes(), so the expected texts don't change when the program
    // claims further types.
    const std::vector<std::string> types { "application/x-renderware-dff", "application/x-renderware-txd" };
    for (const Case& c : cases) {
        const std::string once = MimeAppsWithDefault(c.before, types, S);
        EXPECT_EQ(once, c.after) << c.what;
        // Users may run the command repeatedly; the list must neither grow nor change its order
        // when Strandel is already in front.
        EXPECT_EQ(MimeAppsWithDefault(once, types, S), once) << c.what << ": a second time changes nothing";
    }

    // Through the command: the user's other entries survive the rewrite of the real file.
    Desktop d;
    // Covers three situations at once: a type Strandel doesn't claim, a claimed type with another
    // default, and claimed types with no entry yet.
    const std::string mine = "[Default Applications]\ntext/html=firefox.desktop;\n"
                             "application/x-renderware-anm=other.desktop;\n\n[Added Associations]\n"
                             "image/png=gimp.desktop;\n";
    WriteText(d.List(), mine);
    ScriptedUi ui;
    TApp app(ui);
    ui.Answers.push_back(mbYes);
    AssociateWithDFFFiles(app, "/usr/bin/strandel");
    // The anm default shows that the old program is kept behind Strandel, so the user can still
    // choose it.
    auto list = ParseDesktopFile(ReadText(d.List()));
    EXPECT_EQ(list["Default Applications"]["text/html"], "firefox.desktop;");
    EXPECT_EQ(list["Default Applications"]["application/x-renderware-anm"], "strandel.desktop;other.desktop;");
    EXPECT_EQ(list["Default Applications"]["application/x-renderware-dff"], "strandel.desktop;");
    EXPECT_EQ(list["Added Associations"]["image/png"], "gimp.desktop;");
}

TEST(Associate, AFileThatCannotBeWrittenIsOneErrorNamingItAndNothingIsWritten)
{
    // Every file is checked before the first is written. A FIFO would keep a reader waiting and a link
    // to /dev/zero never ends: the command runs in a child process that is stopped after a while, so a
    // fault fails the test instead of hanging the run.
    struct Case {
        const char* what;
        // Runs on a fresh Desktop and puts one obstacle in the way before the command starts.
        std::function<void(const Desktop&)> spoil;
        // A function and not a string, because the path lies in a temporary folder that exists
        // only once the loop has made its Desktop.
        std::function<std::string(const Desktop&)> failing;
        std::set<std::string> after; // below the data folder: what the spoiling made, nothing more
    };
    // mkfifo doesn't create parent folders, so they are made first. The ASSERT leaves this lambda
    // only, not the test.
    auto fifo = [](const std::string& path) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << path;
    };
    // `to` is what the link points at, `path` is where the link is put, the same order as in
    // create_symlink.
    auto link = [](const std::string& to, const std::string& path) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::filesystem::create_symlink(to, path);
    };
    // `after` is empty where the obstacle lies in the config folder, and also where it is a
    // folder, since Files() lists no folders. In the other cases it holds just the obstacle
    // itself.
    const Case cases[] = {
        { "a file where the applications folder should be",
            [](const Desktop& d) { WriteText(d.data + "applications", "x"); },
            [](const Desktop& d) { return d.Entry(); }, { "applications" } },
        { "a folder where the desktop entry should be",
            [](const Desktop& d) { std::filesystem::create_directories(d.Entry()); },
            [](const Desktop& d) { return d.Entry(); }, {} },
        { "a folder where mimeapps.list should be",
            [](const Desktop& d) { std::filesystem::create_directories(d.List()); },
            [](const Desktop& d) { return d.List(); }, {} },
        { "a file where the configuration folder should be", [](const Desktop& d) { WriteText(d.tmp / "config", "x"); },
            [](const Desktop& d) { return d.List(); }, {} },
        { "mimeapps.list is a FIFO", [&](const Desktop& d) { fifo(d.List()); },
            [](const Desktop& d) { return d.List(); }, {} },
        { "mimeapps.list links to /dev/zero", [&](const Desktop& d) { link("/dev/zero", d.List()); },
            [](const Desktop& d) { return d.List(); }, {} },
        { "the desktop entry is a FIFO", [&](const Desktop& d) { fifo(d.Entry()); },
            [](const Desktop& d) { return d.Entry(); }, { "applications/strandel.desktop" } },
        { "the icon links to /dev/null", [&](const Desktop& d) { link("/dev/null", d.Icon()); },
            [](const Desktop& d) { return d.Icon(); }, { "icons/hicolor/scalable/apps/strandel.svg" } },
        { "mimeapps.list may not be read",
            [](const Desktop& d) {
                WriteText(d.List(), "[Default Applications]\n");
                // Leaves the file writable but not readable. Opening it for writing would succeed,
                // so the command has to fail on the reading side or the user's entries would be
                // lost.
                std::filesystem::permissions(d.List(), std::filesystem::perms::owner_write);
            },
            [](const Desktop& d) { return d.List(); }, {} },
    };
    const bool root = ::geteuid() == 0; // root reads files whatever their mode
    for (const Case& c : cases) {
        // The case is recognised by its text: if its description is changed above, this string
        // must change with it.
        if (root && std::string(c.what) == "mimeapps.list may not be read") continue;
        SCOPED_TRACE(c.what);
        Desktop d;
        d.Tools();
        c.spoil(d);
        // The Ui and the app live inside the child, so all the parent learns is the returned text.
        // Everything worth checking is therefore packed into that one string.
        const std::string said = InChild([] {
            ScriptedUi ui;
            TApp app(ui);
            ui.Answers.push_back(mbYes);
            std::string out;
            try {
                AssociateWithDFFFiles(app, "/usr/bin/strandel");
                // Doesn't begin with \"Cannot\", so a command that wrongly succeeds fails the
                // first check below.
                out = "no error";
            } catch (const EFCreateError& e) {
                out = e.what();
            }
            // Both additions begin with '[', and the single check for that character below catches
            // either of them.
            if (!ui.Messages.empty()) out += " [and a message]";
            if (ui.Busy != 0) out += " [still busy]";
            return out;
        });
        EXPECT_THAT(said, testing::StartsWith("Cannot"));
        EXPECT_THAT(said, testing::HasSubstr("\"" + c.failing(d) + "\""));
        EXPECT_THAT(said, testing::Not(testing::HasSubstr("[")));
        // The comparison is exact: a file written before the failure was noticed would appear here
        // as an extra name.
        EXPECT_EQ(Files(d.data), c.after);
        EXPECT_TRUE(d.Logged().empty()) << "the caches are rebuilt only after every file is written";
    }
}

// Rebuilding the caches is an extra: the user's files are written either way, and neither a
// missing tool nor a failing one may raise an error or a message.
TEST(Associate, MissingOrFailingCacheToolsAreNoError)
{
    {
        Desktop d; // no tools on PATH at all
        ScriptedUi ui;
        TApp app(ui);
        ui.Answers.push_back(mbYes);
        AssociateWithDFFFiles(app, "/usr/bin/strandel");
        EXPECT_TRUE(FileExists(d.List()));
        EXPECT_TRUE(ui.Messages.empty());
    }
    {
        Desktop d;
        d.Tools(3);
        ScriptedUi ui;
        TApp app(ui);
        ui.Answers.push_back(mbYes);
        AssociateWithDFFFiles(app, "/usr/bin/strandel");
        // Two tools with two lines each, the name and one folder. It also shows that the failure
        // of the first tool doesn't keep the second from starting.
        EXPECT_EQ(d.Logged().size(), 4u); // both ran, and failed
        EXPECT_TRUE(ui.Messages.empty());
    }
    // A program that can't be found gives false, not an exception.
    EXPECT_FALSE(RunTool("strandel-no-such-tool", {}));
}

// The real freedesktop tools accept what the command writes and make Strandel the program for the types.
TEST(Associate, TheDesktopToolsReadTheFiles)
{
    for (const char* tool :
        { "/usr/bin/update-mime-database", "/usr/bin/update-desktop-database", "/usr/bin/desktop-file-validate" })
        if (!FileExists(tool)) GTEST_SKIP() << tool << " is not installed (scripts/deps installs it)";
    Desktop d;
    // Has to come after `d`, whose own PATH holds only its empty bin folder; this one replaces it
    // so that the real tools are found.
    ScopedEnv path { { "PATH", std::string("/usr/bin:/bin") } };
    ScriptedUi ui;
    TApp app(ui);
    ui.Answers.push_back(mbYes);
    // The blank and the '$' make the entry use quoting, so the validator judges the escaped form
    // too.
    AssociateWithDFFFiles(app, "/opt/Strandel $1/strandel");

    // Single quotes are needed because the data folder has a blank in its name. popen passes on
    // standard output alone, so 2>&1 brings in the error text as well.
    const std::string validate = "/usr/bin/desktop-file-validate '" + d.Entry() + "' 2>&1";
    FILE* p = ::popen(validate.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string said;
    for (char buf[256]; std::fgets(buf, sizeof buf, p);) said += buf;
    // pclose returns the wait status, which is 0 only for a normal exit with code 0. The output is
    // read to its end first, so the validator can't block on a full pipe.
    EXPECT_EQ(::pclose(p), 0) << said;
    // Stricter than the exit code: remarks that don't make the validator fail are rejected too.
    EXPECT_EQ(said, "");

    // Lines in globs2 begin with the weight, as in \"60:application/x-renderware-dff:*.dff\". The
    // search leaves the weight out, so it holds whatever weight a type has.
    const std::string globs = ReadText(d.data + "mime/globs2");
    for (const char* line : { "application/x-renderware-dff:*.dff", "application/x-renderware-txd:*.txd",
             "application/x-renderware-anm:*.anm" })
        EXPECT_NE(globs.find(line), std::string::npos) << line << " not in\n" << globs;
    // The magic file holds binary data. ReadText keeps zero bytes, and find searches past them.
    const std::string magic = ReadText(d.data + "mime/magic");
    EXPECT_NE(magic.find("application/x-renderware-dff"), std::string::npos);
    // This cache is built from the MimeType line of the entry, so finding the type here shows that
    // the desktop database accepted the entry.
    const std::string cache = ReadText(d.data + "applications/mimeinfo.cache");
    EXPECT_NE(cache.find("application/x-renderware-dff=strandel.desktop;"), std::string::npos) << cache;
}
