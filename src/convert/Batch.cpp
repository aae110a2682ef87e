// One conversion over a folder of files: each file becomes the document, is converted and saved in place.
#include "Convert.h"

#include "FileUtil.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <dirent.h>
#include <memory>

namespace strandel {

namespace {
const char* Extension(TConversionKind kind) { return kind == convDffToRW34 ? ".dff" : ".txd"; }
const char* KindName(TConversionKind kind) { return kind == convDffToRW34 ? "DFF to RW 3.4" : "TXD to XBOX"; }

bool EndsWithNoCase(const std::string& s, const std::string& end)
{
    if (s.size() < end.size()) return false;
    return std::equal(end.begin(), end.end(), s.end() - std::ptrdiff_t(end.size()),
        [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b)); });
}
} // namespace

std::vector<std::string> MatchingFiles(const std::string& folder, TConversionKind kind)
{
    std::vector<std::string> names;
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
    if (!dir) return names;
    const std::string ext = Extension(kind);
    while (const dirent* e = ::readdir(dir.get())) {
        const std::string name = e->d_name;
        // Game folders name their files in any letter case; folders that happen to end in .dff are no files.
        if (EndsWithNoCase(name, ext) && FileExists(folder + name)) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool AlreadyConverted(const TApp& app, TConversionKind kind)
{
    bool done = true;
    size_t textures = 0;
    app.Tree.ForEach([&](const TSecNode* n) {
        if (kind == convDffToRW34) {
            if (n->Rec.Version != 0x1003FFFF || IsFrameUserData(n)) done = false;
        } else if (IsTexture(n)) {
            ++textures;
            if (!HasXboxHeader(n->Rec)) done = false;
        }
    });
    return done && app.Tree.Count() > 0 && (kind == convDffToRW34 || textures > 0);
}

bool ConvertFile(TApp& app, TConversionKind kind, const std::string& path)
{
    if (!app.OpenFile(false, path)) return false;
    // The window shows the file being converted; a few times a second is enough to follow a run of
    // thousands of files, which painting each one would slow down several times over.
    static std::chrono::steady_clock::time_point shown;
    const auto now = std::chrono::steady_clock::now();
    if (now - shown >= std::chrono::milliseconds(100)) {
        shown = now;
        app.Ui.ProcessMessages();
    }
    return ConvertAndSave(app, kind);
}

bool ConvertAndSave(TApp& app, TConversionKind kind)
{
    if (app.Tree.Count() == 0) return false; // no sections: nothing to convert
    bool converted = true;
    if (kind == convDffToRW34) ConvertDffToRW34(app);
    else converted = ConvertTxdToXbox(app, false);
    const bool saved = converted && app.SaveFile(false, false);
    app.SetModified(false);
    return saved;
}

TBatchCounts BatchConvert(TApp& app, TConversionKind kind)
{
    TBatchCounts counts;
    app.Close1Click();
    std::string start = ExtractFilePath(app.open.FileName);
    if (start.empty()) start = app.open.InitialDir;
    std::string folder = app.Ui.ChooseFolder("Choose directory with source files for conversion:", start);
    if (folder.empty()) return counts;
    if (folder.back() != '/') folder += '/';
    struct CloseAtEnd {
        TApp& app;
        ~CloseAtEnd()
        {
            try {
                app.SetModified(false);
                app.Close1Click();
            } catch (...) {
            }
        }
    } closeAtEnd { app };

    const std::vector<std::string> files = MatchingFiles(folder, kind);
    if (files.empty()) {
        app.Ui.ShowMessage("No matching files found in the specified directory,\r\nconversion aborted.");
        return counts;
    }
    std::string question = std::string("Do you want to apply the ") + KindName(kind) + " conversion\r\nto the following "
        + std::to_string(files.size()) + " files?\r\n";
    for (const std::string& f : files) question += "\r\n" + f;
    if (app.Ui.MessageBox(TMsgId::BatchConvert, "Strandel - Mass File Conversion", question, TMsgIcon::Question,
            mbYes | mbNo, mbYes)
        != mbYes)
        return counts;

    for (const std::string& name : files) {
        try {
            if (ConvertFile(app, kind, folder + name)) ++counts.Converted;
            else ++counts.Unchanged;
        } catch (const std::exception& e) {
            // One file's error is reported naming the file; the run goes on with the next.
            ++counts.Failed;
            app.SetModified(false);
            app.Ui.ShowMessage(folder + name + ":\r\n" + e.what());
        }
    }
    app.Ui.SetStatus(std::to_string(counts.Converted) + " converted, " + std::to_string(counts.Unchanged)
        + " unchanged, " + std::to_string(counts.Failed) + " failed");
    return counts;
}

} // namespace strandel
