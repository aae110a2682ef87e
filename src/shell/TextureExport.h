// Export texture as PNG: the full-size picture of the selected texture native written as a PNG file.
#pragma once

#include "App.h"
#include "TextureImage.h"

#include <functional>
#include <string>

namespace strandel {

// Turns a picture into the bytes of a PNG file. The window passes Qt's image writer; without one the
// program's own small writer serves.
using TPngEncoder = std::function<std::string(const TImageLevel&)>;

// Asks for the file with the export dialog (PNG filter, the texture's name proposed) and writes the first
// mip level of a texture native (or its Struct). A texture that cannot be decoded is reported with the
// reason; nothing is written then. Other nodes are left alone.
void ExportTexture(TApp& app, const TSecNode* node, const TPngEncoder& encode = {});
// Whether there is a picture to export: a texture native that can be decoded.
bool CanExportTexture(const TSecNode* node);
// The same on the selected section.
void ExportTexture1Click(TApp& app, const TPngEncoder& encode = {});

} // namespace strandel
