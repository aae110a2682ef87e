// A small PNG writer for the command-line tool: 8 bits a channel, RGB when every pixel is opaque and RGBA
// otherwise, no interlace, rows filtered by their difference from the row above, deflated with zlib.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace strandel {

// The PNG file of a width x height image given as rows of RGBA bytes, top to bottom.
std::string EncodePng(uint32_t width, uint32_t height, const std::vector<uint8_t>& rgba);

} // namespace strandel
