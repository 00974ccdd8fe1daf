#include "engine/write/legend.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/write/picture.h"

using namespace velstra2;

namespace {

// A canvas of size x size pixels, all of one grey.
struct TestCanvas {
    int size;
    std::vector<std::uint8_t> rgb;
    TestCanvas(int n, std::uint8_t grey) : size(n), rgb(3 * static_cast<std::size_t>(n) * static_cast<std::size_t>(n), grey) {}
    Canvas canvas() { return Canvas{rgb.data(), size}; }
    Colour at(int x, int y) const {
        EXPECT_TRUE(x >= 0 && x < size && y >= 0 && y < size) << x << "," << y;
        if (x < 0 || x >= size || y < 0 || y >= size) return {};
        const std::uint8_t* p = rgb.data() + 3 * (static_cast<std::size_t>(y) * static_cast<std::size_t>(size) + static_cast<std::size_t>(x));
        return {p[0], p[1], p[2]};
    }
};

// Checks the canvas against art from (left, top), '#' in `ink` and '.' in
// `paper`, one character a pixel.
void expectArt(const TestCanvas& c, int left, int top, const std::vector<const char*>& art, Colour ink, Colour paper) {
    for (std::size_t r = 0; r < art.size(); ++r)
        for (std::size_t i = 0; i < std::strlen(art[r]); ++i)
            EXPECT_EQ(c.at(left + static_cast<int>(i), top + static_cast<int>(r)), art[r][i] == '#' ? ink : paper)
                << "column " << i << " row " << r;
}

constexpr Colour kWhite{255, 255, 255}, kGrey{40, 40, 40};

}  // namespace

// Known names drawn pixel for pixel: a cell of 6 columns a glyph, g's
// descender in the eighth row; scaled, each font pixel a square; a name
// longer than its cells cut with the ellipsis; a byte beyond ASCII a box;
// what falls off the canvas left out.
TEST(BitmapFont, NamesAreDrawnPixelForPixel) {
    TestCanvas c(24, 40);
    drawText(c.canvas(), 1, 1, 1, "Ag", 4, kWhite);
    expectArt(c, 0, 0,
              {"..............",
               "..###.........",
               ".#...#........",
               ".#...#..####..",
               ".#####.#...#..",
               ".#...#.#...#..",
               ".#...#..####..",
               ".#...#.....#..",
               "........###...",
               ".............."},
              kWhite, kGrey);

    TestCanvas scaled(24, 40);
    drawText(scaled.canvas(), 0, 0, 2, "l", 1, kWhite);
    expectArt(scaled, 0, 0,
              {"..####....", "..####....", "....##....", "....##....", "....##....", "....##....", "....##....",
               "....##....", "....##....", "....##....", "....##....", "....##....", "..######..", "..######..",
               "..........", ".........."},
              kWhite, kGrey);

    // "tree-line" in four cells: "tre" and the ellipsis; "é" (two bytes)
    // two boxes.
    TestCanvas cut(24, 40);
    drawText(cut.canvas(), 0, 0, 1, "tree-line", 4, kWhite);
    expectArt(cut, 18, 0, {".....", ".....", ".....", ".....", ".....", ".....", "#.#.#", "....."}, kWhite, kGrey);
    TestCanvas boxes(24, 40);
    drawText(boxes.canvas(), 0, 0, 1, "\xc3\xa9", 2, kWhite);
    expectArt(boxes, 0, 0, {"#####.#####", "#...#.#...#", "#...#.#...#", "#...#.#...#", "#...#.#...#", "#...#.#...#",
                            "#####.#####", "..........."},
              kWhite, kGrey);
    TestCanvas edge(8, 40);
    drawText(edge.canvas(), -3, -1, 1, "AB", 2, kWhite);
    expectArt(edge, 0, 0, {".#.#...#", ".#.#...#", "##.####.", ".#.#...#", ".#.#...#", ".#.####.", "........", "........"},
              kWhite, kGrey);
    // The other glyph cells of "tree-line" hold t, r, e as the font has them.
    for (int i = 0; i < 3; ++i) {
        const Glyph& g = glyphOf(static_cast<unsigned char>("tre"[i]));
        for (int row = 0; row < kGlyphHeight; ++row)
            for (int col = 0; col < kGlyphWidth; ++col)
                EXPECT_EQ(cut.at(i * kGlyphAdvance + col, row), (g[static_cast<std::size_t>(row)] >> (4 - col) & 1) ? kWhite : kGrey);
    }
}

// How large a legend is drawn on pictures of each size: the panel within
// half the picture's width and height, the scale up to size / 384, names
// cut to what fits but never below four cells; left out where it cannot be.
TEST(Legend, TheLayoutFitsHalfThePicture) {
    const std::string longName(40, 'x');
    struct Case {
        int size;
        std::vector<LegendEntry> entries;
        int scale;  // 0: no legend
        int nameCells, width, height;
    };
    const std::vector<LegendEntry> three = {
        {"tree", {255, 0, 0}, 306352}, {"grass", {0, 255, 0}, 156500}, {"reed", {0, 0, 255}, 20475}};
    std::vector<LegendEntry> forty(40, LegendEntry{"a", kWhite, 7}), sixty(60, LegendEntry{"a", kWhite, 7});
    const Case cases[] = {
        {16, {{"tree", kWhite, 5}}, 0, 0, 0, 0},
        {16, {{"", kWhite, 5}}, 0, 0, 0, 0},
        {64, {{"", kWhite, 9}}, 1, 0, 21, 14},   // a swatch and a count
        {64, {{"tree", kWhite, 9}}, 0, 0, 0, 0},  // one cell for the name: too few
        {100, {{"abcdefgh", kWhite, 5}}, 1, 4, 50, 14},
        {96, {{"abcdefgh", kWhite, 5}}, 0, 0, 0, 0},
        {256, three, 1, 5, 86, 34},
        {768, three, 2, 5, 172, 68},
        {1024, three, 2, 5, 172, 68},
        {4096, three, 10, 5, 860, 340},
        {256, {{longName, kWhite, 1}}, 1, 17, 128, 14},
        {1024, {{longName, kWhite, 1}}, 2, 32, 436, 28},  // at most 32 cells
        {1024, forty, 1, 1, 32, 404},                      // too tall at scale 2
        {1024, sixty, 0, 0, 0, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE("size " + std::to_string(k.size) + ", " + std::to_string(k.entries.size()) + " entries, the first \"" +
                     std::string(k.entries[0].name) + "\"");
        const std::optional<LegendLayout> l = legendLayout(k.entries, k.size);
        ASSERT_EQ(l.has_value(), k.scale > 0);
        if (!l) continue;
        EXPECT_EQ(l->scale, k.scale);
        EXPECT_EQ(l->nameCells, k.nameCells);
        EXPECT_EQ(l->width(), k.width);
        EXPECT_EQ(l->height(), k.height);
        EXPECT_LE(l->width(), k.size / 2);
        EXPECT_LE(l->height(), k.size / 2);
    }
}
