// Associate with DFF files: registers Strandel with the user's freedesktop desktop as the program that
// opens RenderWare models, texture dictionaries and animations. It writes a desktop entry and a
// shared-mime-info type into the user's data folder, makes Strandel the default for those types in the
// user's mimeapps.list, and has the desktop's caches rebuilt. The texts of the desktop entry, the MIME
// types and the icon are the files in data/ that the installation puts into share/, built in.
#pragma once

#include "App.h"

#include <string>
#include <vector>

namespace strandel {

// The menu command: asks, then registers the running executable.
void AssociateWithDFFFiles1Click(TApp& app);
// The same for the program at programPath, with the folders of the environment (DataHome(),
// ConfigHome()). Anything but Yes to the question writes nothing. Every file is checked before the first
// is written (CheckWritable; mimeapps.list is read then, and only a regular file is read): one that cannot
// be written, or that is no regular file (a FIFO, a link to a device), throws EFCreateError naming it and
// nothing is written. The files are written all or none (WriteFilesAllOrNone: should a write fail all the
// same, the ones written before it get back what they held). The caches are rebuilt only after every
// file is written. Nothing confirms success.
void AssociateWithDFFFiles(TApp& app, const std::string& programPath);

// The desktop entry's name, as mimeapps.list refers to it.
inline const std::string DesktopFileId = "strandel.desktop";
// The installed desktop entry (Exec=strandel %f), the MIME type definitions and the icon.
const std::string& DesktopEntryTemplate();
const std::string& MimeInfoXml();
const std::string& IconSvg();
// The MIME types the desktop entry names in its MimeType key, in order.
std::vector<std::string> DesktopMimeTypes();
// The desktop entry for the program at programPath: the installed one with its Exec line running that
// program on one file.
std::string DesktopEntryFor(const std::string& programPath);
// One argument of an Exec line: put in double quotes when it holds a character the desktop entry format
// reserves (or is empty), with '"', '`', '$' and '\' inside the quotes escaped by a backslash; a '%' is
// written "%%" so that it is no field code.
std::string QuoteExecArgument(const std::string& arg);
// A value as a desktop entry file writes a string: '\' doubled, line breaks and TABs as \n, \r, \t.
std::string EscapeDesktopString(const std::string& value);
// The text of a mimeapps.list with desktopId made the first default application of each of types: in
// [Default Applications] (made when missing) each type's list gets desktopId in front, other programs
// after it; desktopId is taken out of those types' [Removed Associations]. Every other line is kept as
// it was. A UTF-8 byte-order mark in front of the text stays in front.
std::string MimeAppsWithDefault(
    const std::string& text, const std::vector<std::string>& types, const std::string& desktopId);

// Runs the program name found on PATH with args (an argument list, no shell) and waits for it; its
// output goes nowhere. Returns false when it is not on PATH or could not be started; its own exit status
// does not count.
bool RunTool(const std::string& name, const std::vector<std::string>& args);

} // namespace strandel
