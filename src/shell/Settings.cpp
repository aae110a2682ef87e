/*
 * Moves options, window placement, dialog folders and recent files between the application object
 * and an INI file, and runs the start-up steps that depend on them. Reading and writing walk the
 * same key tables, so a row added to a table is both loaded and saved. Numbers are brought into
 * range as they are read, so a strange value in the file does not reach the rest of the program
 * unchecked. The settings must be read before the start file is chosen, because that choice looks
 * at LoadLastFile and the recent list.
 */
#include "Settings.h"

#include "FileUtil.h"
#include "IniFile.h"

#include <algorithm>

namespace strandel {

namespace {
struct BoolOption {
    const char* key;
    bool TOptions::*field;
};
// Key names of [Options] paired with the flag each one fills. The pointers to members let one loop
// serve all the flags.
constexpr BoolOption BoolOptions[] = {
    { "DecSize", &TOptions::DecSize },
    { "DecOffset", &TOptions::DecOffset },
    { "DecSecType", &TOptions::DecSecType },
    { "AbsOffset", &TOptions::AbsOffset },
    { "EnableHex", &TOptions::EnableHex },
    { "LoadLastFile", &TOptions::LoadLastFile },
    { "ColorBG", &TOptions::ColorBG },
    { "SkipCoords", &TOptions::SkipCoords },
};

struct PathKey {
    const char* key;
    TFileDialog TApp::*dialog;
};
struct WindowKey {
    const char* key;
    int TWindowPlacement::*field;
};
constexpr WindowKey WindowKeys[] = {
    { "Left", &TWindowPlacement::Left },
    { "Top", &TWindowPlacement::Top },
    { "Width", &TWindowPlacement::Width },
    { "Height", &TWindowPlacement::Height },
    { "TreeWidth", &TWindowPlacement::TreeWidth },
    { "ViewHeight", &TWindowPlacement::ViewHeight },
};

// A window key outside what any screen holds is no placement: it is read as not kept.
int WindowValue(long long v)
{
    // The range is tested on the 64-bit value, before it is narrowed: 4294967396 would turn into a
    // plausible 100 as an int, but gives 0 here. The limits themselves, -100000 and 100000, pass.
    return v < -100000 || v > 100000 ? 0 : int(v);
}

constexpr PathKey PathKeys[] = {
    { "open", &TApp::open },
    { "save", &TApp::save },
    { "import", &TApp::importdlg },
    { "export", &TApp::exportdlg },
    { "text", &TApp::DlgSaveAsText },
};
} // namespace

// The file name is appended as it is, so HomeFolder has to end with its separator.
std::string SettingsPath(const TApp& app) { return app.HomeFolder + "Strandel.ini"; }

void ReadSettings(TApp& app)
{
    TIniFile ini(SettingsPath(app));
    TOptions& o = app.Options;
    // The present value is passed as the default, so a missing key leaves the option as it was.
    for (const auto& b : BoolOptions) o.*b.field = ini.ReadBool("Options", b.key, o.*b.field);
    o.HexEditor = ini.ReadString("Options", "HexEditor", o.HexEditor);
    long long maxLen = ini.ReadInteger("Options", "MaxSecLength", o.MaxSecLength);
    // Only the low 32 bits survive: 4294967297 is read as 1.
    o.MaxSecLength = int32_t(uint32_t(uint64_t(maxLen))); // kept in 32 bits like the field
    // The recent-list length is kept in 8 bits (its low byte), then limited to 3..25.
    int recent = int(uint8_t(uint64_t(ini.ReadInteger("Options", "MaxNumRecent", o.MaxNumRecent))));
    // Examples: 260 has the low byte 4 and stays 4, 256 becomes 0 and is raised to 3, and -1
    // becomes 255 and is cut to 25.
    o.MaxNumRecent = uint8_t(std::clamp(recent, 3, 25));
    const std::string language = ini.ReadString("Options", "Language", o.Language);
    // The comparison is exact, so "RU" counts as unknown and leaves the language empty.
    o.Language = language == "ru" || language == "en" ? language : "";

    TWindowPlacement& w = app.Window;
    for (const auto& k : WindowKeys) w.*k.field = WindowValue(ini.ReadInteger("Window", k.key, w.*k.field));
    w.Maximized = ini.ReadBool("Window", "Maximized", w.Maximized);

    // The default here is an empty text, not the present folder: a missing key clears InitialDir.
    for (const auto& p : PathKeys) (app.*p.dialog).InitialDir = ini.ReadString("Paths", p.key, "");

    app.Homepage = ini.ReadString("About", "Homepage", app.Homepage);
    app.Mail = ini.ReadString("About", "Mail", app.Mail);

    app.RecentFiles.Clear();
    // Runs from the highest number down to file0, so that the newest file is added last and ends
    // up as entry 0. MaxNumRecent must already be limited, as it bounds both this loop and the
    // list. Files that are gone are dropped.
    for (int i = o.MaxNumRecent - 1; i >= 0; --i) {
        std::string path = Trim(ini.ReadString("Recent", "file" + std::to_string(i), ""));
        if (FileExists(path)) app.RecentFiles.Add(path, o.MaxNumRecent);
    }
}

std::string DialogFolder(const TFileDialog& dlg)
{
    // A file name held by the dialog wins over the folder it started with.
    if (!dlg.FileName.empty()) {
        std::string dir = ExtractFilePath(dlg.FileName);
        // The closing slash is dropped, except for the root: "/data/a.txd" gives "/data", while
        // "/a.txd" keeps "/".
        if (dir.size() > 1 && dir.back() == '/') dir.pop_back();
        return dir;
    }
    return dlg.InitialDir;
}

void WriteSettings(const TApp& app)
{
    TIniFile ini(SettingsPath(app));
    const TOptions& o = app.Options;
    for (const auto& b : BoolOptions) ini.WriteBool("Options", b.key, o.*b.field);
    ini.WriteString("Options", "HexEditor", o.HexEditor);
    ini.WriteInteger("Options", "MaxSecLength", o.MaxSecLength);
    ini.WriteInteger("Options", "MaxNumRecent", o.MaxNumRecent);
    ini.WriteString("Options", "Language", o.Language);
    // A width of 0 means that no placement is known, and WindowValue also turns an absurd width
    // into 0. None of the placement keys is written then.
    if (app.Window.Width > 0) {
        for (const auto& k : WindowKeys) ini.WriteInteger("Window", k.key, app.Window.*k.field);
        ini.WriteBool("Window", "Maximized", app.Window.Maximized);
    }
    for (const auto& p : PathKeys) ini.WriteString("Paths", p.key, DialogFolder(app.*p.dialog));
    ini.WriteString("About", "Homepage", app.Homepage);
    ini.WriteString("About", "Mail", app.Mail);
    // Erased first because the list may have become shorter: going from five entries to three
    // would otherwise leave file3 and file4 behind, to be read again next time.
    ini.EraseSection("Recent");
    for (size_t i = 0; i < app.RecentFiles.Count(); ++i)
        ini.WriteString("Recent", "file" + std::to_string(i), app.RecentFiles[i]);
    // An installed program's settings folder is made when the settings are first written.
    MakeFolderFor(SettingsPath(app));
    ini.UpdateFile();
}

std::string ChooseStartFile(const TApp& app, const std::vector<std::string>& args)
{
    std::string start;
    if (app.Options.LoadLastFile && !app.RecentFiles.Empty()) start = app.RecentFiles[0];
    // Goes backwards so that the first usable argument is assigned last and wins. With none, the
    // recent file chosen above stays.
    for (auto it = args.rbegin(); it != args.rend(); ++it)
        if (app.DocumentExists(*it)) start = *it;
    return start;
}

std::string NotAFileReason(const std::string& path)
{
    // Folders are tested first so that they get their own text and are not reported as missing.
    if (DirectoryExists(path)) return "\"" + path + "\" is a folder, not a file.";
    if (!FileExists(path)) return "\"" + path + "\" does not exist.";
    return {};
}

void StartUp(TApp& app, const std::vector<std::string>& args)
{
    ReadSettings(app);
    if (app.OnRecentChanged) app.OnRecentChanged();
    app.LoadSectionTypes();
    std::string start = ChooseStartFile(app, args);
    std::string notOpened;
    // Collects the reasons for all the arguments, one per line, so that the user sees a single
    // message. An argument that DocumentExists accepts is not looked at further.
    for (const std::string& arg : args)
        if (std::string why = app.DocumentExists(arg) ? std::string() : NotAFileReason(arg); !why.empty()) notOpened += (notOpened.empty() ? "" : "\r\n") + why;
    if (!notOpened.empty()) app.Ui.ShowMessage("Cannot open what the command line names:\r\n" + notOpened);
    if (!start.empty()) app.OpenFile(false, start);
}

void OpenRecentFile(TApp& app, size_t i)
{
    if (i >= app.RecentFiles.Count()) return;
    // Held as a copy, because the list may change before the path is used for the last time.
    const std::string path = app.RecentFiles[i];
    const std::string why = app.DocumentExists(path) ? std::string() : NotAFileReason(path);
    // A path without a reason goes to OpenFile even if DocumentExists refused it.
    if (why.empty()) {
        app.OpenFile(false, path);
        return;
    }
    if (app.Ui.MessageBox(TMsgId::RemoveRecent, "Strandel - Recent Files",
            why + "\r\nRemove it from the recent files?", TMsgIcon::Question, mbYes | mbNo, mbYes)
        != mbYes)
        return;
    // The list may have changed while the question was open: the entry is found again by its path.
    if (int k = app.RecentFiles.IndexOf(path); k >= 0) {
        app.RecentFiles.Remove(size_t(k));
        if (app.OnRecentChanged) app.OnRecentChanged();
    }
}

std::string RecentCaption(size_t i, const std::string& shortened)
{
    // The "&" makes the digit the entry's menu key, which works for the single digits 0 to 9 only.
    // Entry 3 becomes "&3 " and its path, and entry 10 has no number.
    return i < 10 ? "&" + std::to_string(i) + " " + shortened : shortened;
}

std::string RecentHint(const std::string& path) { return "Open \"" + path + "\""; }

} // namespace strandel
