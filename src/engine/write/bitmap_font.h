// The small bitmap font the picture's legend is written in: a glyph of 5 x
// 8 pixels for each printable ASCII character (7 rows above the baseline,
// one below it for descenders), an ellipsis for names cut short and a box
// for every other byte. Drawn by integers alone, so the same pixels come on
// every platform.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace velstra2 {

using Colour = std::array<std::uint8_t, 3>;

constexpr int kGlyphWidth = 5;
constexpr int kGlyphHeight = 8;
// A glyph's cell: the glyph and one column after it.
constexpr int kGlyphAdvance = kGlyphWidth + 1;

// A glyph's rows from the top, the leftmost pixel in bit 4.
using Glyph = std::array<std::uint8_t, kGlyphHeight>;

// The glyph of a byte: its character's for ' ' to '~', the box otherwise.
const Glyph& glyphOf(unsigned char byte);
// Three dots on the baseline in one cell: what stands for the rest of a
// text cut short.
const Glyph& ellipsisGlyph();

// Where text is drawn: 8-bit R, G, B, rows from the top, size x size.
struct Canvas {
    std::uint8_t* rgb;
    int size;
};

// Draws a glyph with its top-left pixel at (x, y), each font pixel a square
// of scale x scale picture pixels; what falls outside the canvas is left out.
void drawGlyph(const Canvas& canvas, int x, int y, int scale, const Glyph& glyph, Colour colour);

// Draws text from (x, y) in at most `cells` glyph cells: each byte a glyph;
// a text longer than that is cut to cells - 1 bytes and the ellipsis.
void drawText(const Canvas& canvas, int x, int y, int scale, std::string_view text, int cells, Colour colour);

}  // namespace velstra2
