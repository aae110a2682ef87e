// A small PNG writer for the command-line tool (the window uses Qt's): 8-bit RGBA, no interlace, every
// row unfiltered, the pixels deflated with zlib.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace strandel {

// The PNG file of a width x height image given as rows of RGBA bytes, top to bottom.
std::string EncodePng(uint32_t width, uint32_t height, const std::vector<uint8_t>& rgba);

} // namespace strandel
