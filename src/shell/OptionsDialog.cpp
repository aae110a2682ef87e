/*
 * Moves option values between the application and the copy a dialog edits. OptionsWorkingCopy
 * clamps the two numbers, and ApplyOptions clamps them again while writing the copy into
 * app.Options field by field, so a field not listed there is not taken over. Changes to the recent
 * list are announced through app.OnRecentChanged, which may be unset.
 */
#include "OptionsDialog.h"

#include "FileUtil.h"

#include <algorithm>

namespace strandel {

TOptions OptionsWorkingCopy(const TOptions& options)
{
    TOptions work = options;
    work.MaxSecLength = std::clamp(options.MaxSecLength, int32_t(MinSecLengthKB), int32_t(MaxSecLengthKB));
    work.MaxNumRecent = uint8_t(std::clamp(int(options.MaxNumRecent), MinRecentCount, MaxRecentCount));
    return work;
}

void ApplyOptions(TApp& app, const TOptions& work)
{
    TOptions& o = app.Options;
    o.DecSize = work.DecSize;
    o.DecOffset = work.DecOffset;
    o.DecSecType = work.DecSecType;
    o.AbsOffset = work.AbsOffset;
    o.EnableHex = work.EnableHex;
    o.LoadLastFile = work.LoadLastFile;
    o.ColorBG = work.ColorBG;
    o.SkipCoords = work.SkipCoords;
    o.HexEditor = work.HexEditor;
    // Any code other than these two is stored as an empty string.
    o.Language = work.Language == "ru" || work.Language == "en" ? work.Language : "";
    o.MaxSecLength = std::clamp(work.MaxSecLength, int32_t(MinSecLengthKB), int32_t(MaxSecLengthKB));
    // With a stored count of 40 the working copy holds 25, which differs, so confirming it
    // untouched still cuts the list.
    const int recent = std::clamp(int(work.MaxNumRecent), MinRecentCount, MaxRecentCount);
    // An unchanged count leaves the list and its menu alone.
    if (recent != int(o.MaxNumRecent)) {
        o.MaxNumRecent = uint8_t(recent);
        app.RecentFiles.Cut(size_t(recent));
        // Called after the count and the list are both updated, so the handler sees the new state.
        if (app.OnRecentChanged) app.OnRecentChanged();
    }
    app.RefreshCaptions();
}

void ClearRecentFiles(TApp& app)
{
    app.RecentFiles.Clear();
    if (app.OnRecentChanged) app.OnRecentChanged();
}

bool ChooseHexEditor(TUi& ui, std::string& path)
{
    TFileDialog dlg;
    dlg.Name = "OpenHexEd";
    dlg.Filter = "Programs (*)|*";
    dlg.MustExist = true;
    dlg.ProgramsOnly = true;
    if (FileExists(path)) dlg.FileName = path;
    if (!ui.OpenDialog(dlg)) return false;
    path = dlg.FileName;
    return true;
}

} // namespace strandel
