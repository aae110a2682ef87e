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

// The start-up sequence after the window exists: settings, recent menu, catalogue, start file. An error
// (a bad catalogue key, an unreadable start file) skips the remaining steps and is passed on.
void StartUp(TApp& app, const std::vector<std::string>& args);

// Caption of recent-files entry i: "&i " and the shortened path for the first ten, the path alone after.
std::string RecentCaption(size_t i, const std::string& shortened);
// Hint of a recent-files entry.
std::string RecentHint(const std::string& path);

// The folder part of a path, for the [Paths] keys.
std::string DialogFolder(const TFileDialog& dlg);

} // namespace strandel
