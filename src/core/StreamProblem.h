// What keeps a loaded file from being a whole RenderWare stream, said in one sentence for the user: an
// empty file, one too short for a section header, one whose first header is no RenderWare section at
// all, or one cut short inside a section.
#pragma once

#include <cstdint>
#include <string>

namespace strandel {

class TApp;

// Whether a version stamp can be a RenderWare one: an old plain version (0x300 to 0x3FF) or a library ID
// of major version 3.
bool PlausibleStamp(uint32_t stamp);
// Whether a section type can be a RenderWare one (a text file's first four letters cannot).
bool PlausibleType(uint32_t type);

// The problem of the document just loaded from a file of fileSize bytes named name, or an empty string
// when its sections fit the file:
// "NAME is empty."
// "NAME is not a RenderWare stream: it holds 5 bytes, fewer than the 12 of a section header."
// "NAME is not a RenderWare stream: its first section claims 809,138,234 bytes, the file has 1,209."
// "NAME ends inside section Clump > Frame List > Struct (header at byte 40): the section claims 5,100
//  bytes, the file holds 248 of them."
std::string StreamProblem(const TApp& app, const std::string& name, uint64_t fileSize);

// Why the document just loaded is no sound file to convert or save without asking: its stream problem,
// else its first load error, else that it had errors while loading; an empty text when it loaded
// without errors (and holds sections).
std::string LoadTrouble(const TApp& app);

} // namespace strandel
