// The legend of a picture: for each layer a swatch of its colour, its type
// name and the objects it holds, in the built-in bitmap font on a dark
// panel in a corner of the picture, laid out and drawn by integers alone.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "engine/write/bitmap_font.h"

namespace velstra2 {

// One layer's line of the legend.
struct LegendEntry {
    std::string_view name;  // the type, as bytes: each a glyph
    Colour colour{};
    std::int64_t objects = 0;
};

// How large a legend is drawn. Lengths are in font pixels, each a square of
// scale x scale picture pixels: a margin of kLegendPadding around the rows,
// each row kLegendRowPitch below the one before, its swatch (a square of
// kLegendSwatch) and the name and count columns, the counts to the right.
struct LegendLayout {
    int scale = 1;
    int nameCells = 0;   // glyph cells of the name column; 0 when no layer has a name
    int countCells = 0;  // glyph cells of the count column
    int rows = 0;
    // The panel's width and height in picture pixels.
    int width() const;
    int height() const;
};

constexpr int kLegendPadding = 3;
constexpr int kLegendRowPitch = kGlyphHeight + 2;
constexpr int kLegendSwatch = kGlyphHeight - 1;
// Names longer than this many bytes are cut with an ellipsis on any
// picture; a name column narrower than kFewestNameCells (or than the
// longest name, when that is shorter) leaves the legend out.
constexpr int kMostNameCells = 32;
constexpr int kFewestNameCells = 4;
// Picture pixels for each step of the legend's scale: 1 up to 767, 2 from
// 768, 10 at 4096.
constexpr int kLegendScaleStep = 384;

// The largest legend of these entries that a picture of size x size
// pixels has room for: the panel at most half the picture's width and half
// its height, drawn at a scale of up to size / kLegendScaleStep (at least
// 1), the names cut to what fits. None when even scale 1 leaves no room; the picture is
// then drawn without one.
std::optional<LegendLayout> legendLayout(std::span<const LegendEntry> entries, int size);

// The corners a legend may take, in the order of preference when they cover
// as much.
enum class Corner { TopRight, TopLeft, BottomLeft, BottomRight };
constexpr Corner kCorners[] = {Corner::TopRight, Corner::TopLeft, Corner::BottomLeft, Corner::BottomRight};

// The top-left pixel of the legend's panel in a corner of the picture, two
// font pixels from its edges.
struct PanelAt {
    int x = 0, y = 0;
};
PanelAt legendPanelAt(const LegendLayout& layout, Corner corner, int size);

// Draws the legend's panel at `at`: the picture beneath dimmed to a
// quarter, then each entry's swatch, name and count in white.
void drawLegend(const Canvas& canvas, std::span<const LegendEntry> entries, const LegendLayout& layout, PanelAt at);

}  // namespace velstra2
