// The options dialog apart from its window: the working copy it edits, the hex editor chooser, and what a
// confirmed working copy changes in the application. The recent-files list is cleared here too (the
// File menu's "&Clear List" and the dialog's clear button).
#pragma once

#include "App.h"

#include <string>

namespace strandel {

// Ranges of the dialog's two numbers.
constexpr int MinSecLengthKB = 1;
constexpr int MaxSecLengthKB = 10240;
constexpr int MinRecentCount = 3;
constexpr int MaxRecentCount = 25;

// The dialog's working copy of the options: every field as it is, the two numbers brought to the nearest
// end of their ranges (as the dialog shows them).
TOptions OptionsWorkingCopy(const TOptions& options);

// Applies a confirmed working copy: every switch, the hex editor path and the section size limit are taken
// over. The recent count only when it differs from the current one: then the list is cut to it (the oldest
// paths go) and the recent menu is rebuilt. The captions and the views of the selected section are always
// refreshed, so that they follow the options at once.
void ApplyOptions(TApp& app, const TOptions& work);

// Empties the recent-files list at once; the recent menu follows (disabled while empty).
void ClearRecentFiles(TApp& app);

// Lets the user choose the hex editor program: an existing file, listed among the programs of its folder;
// the dialog starts on path when that names an existing file. True with path set to the chosen file, false
// (path unchanged) when cancelled.
bool ChooseHexEditor(TUi& ui, std::string& path);

} // namespace strandel
