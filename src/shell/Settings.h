// Start-up and shut-down of the editor apart from its window: the settings file Strandel.ini (options,
// starting folders of the file dialogs, recent files), the choice of the start file, and the captions of
// the recent-files submenu.
#pragma once

#include "App.h"

#include <functional>
#include <string>
#include <vector>

namespace strandel {

std::string SettingsPath(const TApp& app);

// Reads [Options], [Paths] and [Recent] into the application; a missing file or key keeps the default,
// a value that is not a number keeps the default of its key.
void ReadSettings(TApp& app);
// Writes the whole settings file. Throws EFCreateError when it cannot be written.
void WriteSettings(const TApp& app);

// The file to open at start-up: the newest recent file when LoadLastFile is set, overridden by the first
// command-line argument that names an existing file. Empty when there is none.
std::string ChooseStartFile(const TApp& app, const std::vector<std::string>& args);

// The start-up sequence after the window exists: settings, recent menu, catalogue, start file. Arguments
// that name no file (a folder, a missing file) are named in one message. An error (a bad catalogue key,
// an unreadable start file) skips the remaining steps and is passed on.
void StartUp(TApp& app, const std::vector<std::string>& args);

// Why path cannot be opened as a document ("... is a folder, not a file.", "... does not exist."), or an
// empty text when it names a file.
std::string NotAFileReason(const std::string& path);

// Opens recent-files entry i. When its file is gone (deleted, moved, a folder now), says so and offers to
// remove the entry (Yes removes it).
void OpenRecentFile(TApp& app, size_t i);

// Caption of recent-files entry i: "&i " and the shortened path for the first ten, the path alone after.
std::string RecentCaption(size_t i, const std::string& shortened);
// Hint of a recent-files entry.
std::string RecentHint(const std::string& path);

// The folder part of a path, for the [Paths] keys.
std::string DialogFolder(const TFileDialog& dlg);

} // namespace strandel
