// A small bitmap font for pictures the program draws without a windowing system (the texture contact
// sheet of the command-line tool): printable ASCII in 5 x 9 cells, 6 pixels apart; the baseline under the
// seventh row, two rows for descenders. Other bytes are drawn as '?'.
#pragma once

#include "TextureImage.h"

#include <string>
#include <string_view>

namespace strandel {

constexpr int GlyphAdvance = 6, GlyphHeight = 9;

// Pixels a line of text takes.
inline int TextWidth(std::string_view text) { return text.empty() ? 0 : int(text.size()) * GlyphAdvance - 1; }

// Draws text with its top left corner at (x, y) in an RGBA picture, clipped to the picture.
void DrawText(TImageLevel& picture, int x, int y, std::string_view text, uint8_t r, uint8_t g, uint8_t b);

// Breaks text into lines of at most maxChars characters, at spaces where it can; at most maxLines lines,
// the last one ending in ".." when the text is longer.
std::vector<std::string> WrapText(std::string_view text, size_t maxChars, size_t maxLines);

} // namespace strandel
