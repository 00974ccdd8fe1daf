#include "engine/write/legend.h"

#include <algorithm>
#include <cstddef>
#include <string>

namespace velstra2 {

namespace {

// The gaps between a swatch and the name, and between the name and count
// columns (besides the blank column that ends each glyph's cell), in font
// pixels.
constexpr int kGap = 3;
constexpr int kCountGap = kGlyphAdvance - 1;
// What the legend's text is written in.
constexpr Colour kLegendText{255, 255, 255};

int digitsOf(std::int64_t n) {
    int digits = 1;
    for (; n >= 10; n /= 10) ++digits;
    return digits;
}

// Font pixels from the panel's left edge to the name column, and to the
// count column.
int nameLeft() { return kLegendPadding + kLegendSwatch + kGap; }
int countLeft(const LegendLayout& l) {
    return nameLeft() + (l.nameCells > 0 ? l.nameCells * kGlyphAdvance + kCountGap : 0);
}

// The panel's width and height in font pixels.
int unitsWide(const LegendLayout& l) { return countLeft(l) + l.countCells * kGlyphAdvance - 1 + kLegendPadding; }
int unitsHigh(const LegendLayout& l) { return 2 * kLegendPadding + l.rows * kLegendRowPitch - (kLegendRowPitch - kGlyphHeight); }

}  // namespace

int LegendLayout::width() const { return unitsWide(*this) * scale; }
int LegendLayout::height() const { return unitsHigh(*this) * scale; }

std::optional<LegendLayout> legendLayout(std::span<const LegendEntry> entries, int size) {
    if (entries.empty() || entries.size() > static_cast<std::size_t>(size)) return std::nullopt;
    LegendLayout l;
    l.rows = static_cast<int>(entries.size());
    int longest = 0;
    for (const LegendEntry& e : entries) {
        longest = std::max(longest, static_cast<int>(std::min<std::size_t>(e.name.size(), kMostNameCells)));
        l.countCells = std::max(l.countCells, digitsOf(std::max<std::int64_t>(0, e.objects)));
    }
    const int room = size / 2;  // of the panel's width and of its height, in picture pixels
    for (l.scale = std::max(1, size / kLegendScaleStep); l.scale >= 1; --l.scale) {
        if (unitsHigh(l) * l.scale > room) continue;
        const int across = room / l.scale;  // font pixels the panel may be wide
        l.nameCells = 0;
        if (longest == 0) {
            if (unitsWide(l) <= across) return l;
            continue;
        }
        // The name column takes what the rest leaves, after the gap it brings.
        const int spare = across - unitsWide(l) - kCountGap;
        const int cells = spare < 0 ? 0 : std::min(longest, spare / kGlyphAdvance);
        if (cells >= std::min(longest, kFewestNameCells)) {
            l.nameCells = cells;
            return l;
        }
    }
    return std::nullopt;
}

PanelAt legendPanelAt(const LegendLayout& layout, Corner corner, int size) {
    const int margin = 2 * layout.scale;
    const bool right = corner == Corner::TopRight || corner == Corner::BottomRight;
    const bool bottom = corner == Corner::BottomLeft || corner == Corner::BottomRight;
    return PanelAt{right ? size - margin - layout.width() : margin, bottom ? size - margin - layout.height() : margin};
}

void drawLegend(const Canvas& canvas, std::span<const LegendEntry> entries, const LegendLayout& layout, PanelAt at) {
    const int s = layout.scale;
    const auto size = static_cast<std::size_t>(canvas.size);
    for (int y = std::max(0, at.y); y < std::min(canvas.size, at.y + layout.height()); ++y)
        for (int x = std::max(0, at.x); x < std::min(canvas.size, at.x + layout.width()); ++x) {
            std::uint8_t* out = canvas.rgb + 3 * (static_cast<std::size_t>(y) * size + static_cast<std::size_t>(x));
            for (int i = 0; i < 3; ++i) out[i] = static_cast<std::uint8_t>(out[i] / 4);
        }
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const LegendEntry& e = entries[i];
        const int top = at.y + (kLegendPadding + static_cast<int>(i) * kLegendRowPitch) * s;
        const int left = at.x + kLegendPadding * s;
        for (int y = std::max(0, top); y < std::min(canvas.size, top + kLegendSwatch * s); ++y)
            for (int x = std::max(0, left); x < std::min(canvas.size, left + kLegendSwatch * s); ++x) {
                std::uint8_t* out = canvas.rgb + 3 * (static_cast<std::size_t>(y) * size + static_cast<std::size_t>(x));
                for (int c = 0; c < 3; ++c) out[c] = e.colour[static_cast<std::size_t>(c)];
            }
        drawText(canvas, at.x + nameLeft() * s, top, s, e.name, layout.nameCells, kLegendText);
        // Counts to the right of their column.
        const std::string count = std::to_string(std::max<std::int64_t>(0, e.objects));
        const int countX = at.x + (countLeft(layout) + (layout.countCells - static_cast<int>(count.size())) * kGlyphAdvance) * s;
        drawText(canvas, countX, top, s, count, layout.countCells, kLegendText);
    }
}

}  // namespace velstra2
