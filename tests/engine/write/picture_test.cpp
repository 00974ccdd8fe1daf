#include "engine/write/picture.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "engine/count/counting.h"
#include "engine/write/hill_shade.h"

#include "heights.h"

using namespace velstra2;
using velstra2::test::LongWayGround;

TEST(ObjectPicture, MoreObjectsThanPixelsAreShadedByTheirDensity) {
    // Left half of the mask full red, right half at 64: four times fewer
    // objects on the right. 64000 objects on a 16 x 16 picture.
    std::vector<std::uint8_t> rgb(32 * 32 * 3, 0);
    for (int r = 0; r < 32; ++r)
        for (int c = 0; c < 32; ++c) rgb[static_cast<std::size_t>((r * 32 + c) * 3)] = c < 16 ? 255 : 64;
    const MaskView mask{rgb.data(), 32, 32};
    for (int scatter = 0; scatter < 2; ++scatter) {
        SCOPED_TRACE(scatter ? "even" : "classic");
        ObjectPicture picture(mask, 320, 16, Channel::Red);
        CrtRand classic;
        EvenRand even;
        if (scatter) picture.addList(Channel::Red, 100, even, {255, 255, 255});
        else picture.addList(Channel::Red, 100, classic, {255, 255, 255});
        EXPECT_EQ(picture.objects(), countObjects(mask, Channel::Red, 100));
        std::int64_t counted = 0;
        for (int r = 0; r < 16; ++r)
            for (int c = 0; c < 16; ++c) counted += picture.count(0, c, r);
        EXPECT_EQ(counted, picture.objects());

        // Shades, not dots: the dense half brighter than the sparse one, both
        // brighter than their faint background and neither at full white.
        const std::vector<std::uint8_t> out = picture.render();
        int denseMin = 255, sparseMax = 0, sparseMin = 255;
        for (int r = 0; r < 16; ++r)
            for (int c = 0; c < 16; ++c) {
                const int v = out[static_cast<std::size_t>((r * 16 + c) * 3)];
                EXPECT_LT(v, 255);
                if (c < 8) denseMin = std::min(denseMin, v);
                else sparseMax = std::max(sparseMax, v), sparseMin = std::min(sparseMin, v);
            }
        EXPECT_GT(denseMin, sparseMax);
        EXPECT_GT(sparseMin, 64 * 77 / 256);
    }
}

// Planes of known gradient under the light from the north-west, 45 degrees
// up (values worked out apart from the code, from (1/sqrt 2 + (p - q) / 2)
// / sqrt(1 + p² + q²)): facing the light at 45 degrees the brightest, turned
// from it at 45 degrees or more the darkest, flat cos 45 degrees.
TEST(HillShade, PlanesOfKnownGradient) {
    const Light light = lightFrom(kShadeAzimuth, kShadeAltitude);
    EXPECT_NEAR(light.east, -0.5, 1e-15);
    EXPECT_NEAR(light.north, 0.5, 1e-15);
    EXPECT_NEAR(light.up, std::sqrt(0.5), 1e-15);
    const double r = std::sqrt(0.5);
    struct Case {
        const char* what;
        double east, north;  // p, q: metres a metre rising toward the east, the north
        int shade;
    };
    const Case cases[] = {
        {"flat", 0, 0, 180},  // 255 cos 45 = 180.3
        {"facing the light, 45 degrees", r, -r, 255},
        {"facing the light, gentler", 0.5, -0.5, 251},
        {"facing the light, a cliff", 10 * r, -10 * r, 197},
        {"turned from the light, 45 degrees", -r, r, 0},
        {"turned from the light, steeper", -3, 3, 0},
        {"facing west", 1, 0, 218},
        {"facing north", 0, -1, 218},
        {"facing east", -1, 0, 37},
        {"facing south", 0, 1, 37},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hillShade(Gradient{c.east, c.north, true}, light), c.shade) << c.what;

    // At any slope the shade falls as the ground turns from facing the light
    // (north-west) to facing away, alike either way round.
    for (const double slope : {0.1, 0.5, 1.0, 2.0}) {
        const auto facing = [&](double degrees) {
            // Facing (downhill toward) compass direction d: rising toward d + 180.
            const double d = degrees * 3.14159265358979323846 / 180;
            return hillShade(Gradient{-slope * std::sin(d), -slope * std::cos(d), true}, light);
        };
        for (int turn = 0; turn < 180; turn += 5) {
            EXPECT_GE(facing(315 + turn), facing(315 + turn + 5)) << slope << " " << turn;
            EXPECT_NEAR(facing(315 + turn), facing(315 - turn), 1) << slope << " " << turn;
        }
    }
    // Heights beyond a double's range give no light rather than a fault.
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(hillShade(Gradient{inf, -inf, true}, light), 0);
}

namespace {

// The grey a pixel of the ground shows for a gradient.
int groundGrey(double east, double north) {
    const int shade = hillShade(Gradient{east, north, true}, lightFrom(kShadeAzimuth, kShadeAltitude));
    return static_cast<int>(kGroundDark + shade * (kGroundBright - kGroundDark) / 255);
}

}  // namespace

// Each pixel shows the hill-shade of the sample the ground's rules take at
// its centre (the nearest for points, the pixel's for cells), worked out
// the long way, whether the picture is finer or coarser than the
// heightmap; black wherever the sample's nine reach no data; the masks
// shown before it are covered.
TEST(ObjectPicture, TheGroundShowsTheShadeOfTheSampleTheRulesTake) {
    struct Case {
        std::int64_t n;
        bool points;
        int size;
    };
    for (const Case& k : {Case{5, true, 16}, Case{7, false, 16}, Case{33, true, 16}, Case{40, false, 16},
                          Case{3, false, 17}}) {
        SCOPED_TRACE("n " + std::to_string(k.n) + (k.points ? " points" : " cells") + ", size " + std::to_string(k.size));
        const double landmass = 320;
        // Whole heights, so that every sum of Horn's method is exact.
        std::vector<double> z(static_cast<std::size_t>(k.n * k.n));
        for (std::int64_t j = 0; j < k.n; ++j)
            for (std::int64_t i = 0; i < k.n; ++i)
                z[static_cast<std::size_t>(j * k.n + i)] = static_cast<double>((i * i * 7 + j * 13 + i * j * 5) % 61);
        const std::int64_t hole = k.n * k.n / 3;  // a sample without data
        z[static_cast<std::size_t>(hole)] = std::numeric_limits<double>::quiet_NaN();

        std::vector<std::uint8_t> white(4 * 4 * 3, 255);
        ObjectPicture picture(320, k.size, std::nullopt);
        picture.showMask(0, 4, 4);
        for (int r = 0; r < 4; ++r) picture.takeMaskRow(0, r, white.data() + 12 * r);
        picture.showGround(GroundGrid{k.n, k.points ? HeightGrid::Points : HeightGrid::Cells, landmass});
        for (std::int64_t r = 0; r < k.n; ++r) picture.takeHeightRow(r, z.data() + r * k.n);
        const std::vector<std::uint8_t> rgb = picture.render();

        const LongWayGround longWay{k.n, landmass, k.points, z};
        int black = 0;
        for (int row = 0; row < k.size; ++row)
            for (int c = 0; c < k.size; ++c) {
                const double x = (c + 0.5) * landmass / k.size, y = landmass - (row + 0.5) * landmass / k.size;
                const auto [i, j] = longWay.slopeSample(x, y);
                const std::int64_t hi = hole % k.n, hj = hole / k.n;
                const bool noData = std::abs(i - hi) <= 1 && std::abs(j - hj) <= 1;
                const auto [east, north] = longWay.gradient(x, y);
                const int expected = noData ? 0 : groundGrey(east, north);
                black += noData;
                const std::size_t at = 3 * static_cast<std::size_t>(row * k.size + c);
                for (int i3 = 0; i3 < 3; ++i3) ASSERT_EQ(rgb[at + i3], expected) << c << "," << row;
            }
        EXPECT_GT(black, 0);
        EXPECT_LT(black, k.size * k.size);
    }
}

// Layers of several masks: each layer's channel of its own mask shows
// faint in its colour (once for layers that read the same channel of one
// mask), the tints adding up; a layer's density shade is measured against
// its own mask's squares.
TEST(ObjectPicture, LayersOfSeveralMasksShowTheirOwnMasks) {
    // Mask 0: 4 x 4, red 200 on the left half, blue 100 on the right. Mask
    // 1: 16 x 16, red 255 in the bottom half.
    std::vector<std::uint8_t> m0(4 * 4 * 3, 0), m1(16 * 16 * 3, 0);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) m0[static_cast<std::size_t>((r * 4 + c) * 3 + (c < 2 ? 0 : 2))] = c < 2 ? 200 : 100;
    for (int r = 8; r < 16; ++r)
        for (int c = 0; c < 16; ++c) m1[static_cast<std::size_t>((r * 16 + c) * 3)] = 255;
    ObjectPicture picture(64, 16, std::nullopt);
    const Colour red{255, 0, 0}, pink{255, 0, 170}, orange{255, 170, 0}, blue{0, 0, 255};
    const std::size_t a = picture.addLayer(100, red, 0, Channel::Red);
    picture.addLayer(100, pink, 0, Channel::Red);  // the same channel: no second tint
    const std::size_t c = picture.addLayer(100, orange, 1, Channel::Red);
    picture.addLayer(1, blue, 0, Channel::Blue);
    picture.showMask(0, 4, 4);
    for (int r = 0; r < 4; ++r) picture.takeMaskRow(0, r, m0.data() + 12 * r);
    picture.showMask(1, 16, 16);
    for (int r = 0; r < 16; ++r) picture.takeMaskRow(1, r, m1.data() + 48 * r);

    // A full mask puts 6.25 objects of layer a (16 m squares, density 100)
    // in a 4 m picture pixel and 100 of layer c (4 m squares): with 5 and
    // 80 objects in each pixel of their halves both show at 0.4 of their
    // colour.
    for (int row = 0; row < 16; ++row)
        for (int col = 0; col < 16; ++col) {
            const float x = static_cast<float>(col * 4 + 2), y = static_cast<float>(62 - row * 4);
            for (int k = 0; k < (col < 8 ? 5 : 80); ++k) picture.countObject(col < 8 ? a : c, x, y);
        }
    const std::vector<std::uint8_t> rgb = picture.render();
    const auto faint = [](int v) { return v * 77 / 256; };
    for (int row = 0; row < 16; ++row)
        for (int col = 0; col < 16; ++col) {
            const int red0 = col < 8 ? 200 : 0, blue0 = col < 8 ? 0 : 100, red1 = row >= 8 ? 255 : 0;
            int expected[3] = {faint(red0) + faint(red1), faint(red1) * 170 / 255, faint(blue0)};
            expected[0] = std::min(255, expected[0] + 102);  // 0.4 of red, or of orange
            if (col >= 8) expected[1] += 68;
            const std::size_t at = 3 * static_cast<std::size_t>(row * 16 + col);
            for (int i = 0; i < 3; ++i) EXPECT_EQ(rgb[at + i], expected[i]) << col << "," << row << " " << i;
        }
}

namespace {

// A picture's pixels as art, one character a pixel: the share of its
// layer's colour each takes over black, white objects ('O' the object's own
// pixel, '#' a disc's edge, '+' its inside, '.' nothing).
int artValue(char c) {
    switch (c) {
        case 'O': return 255;
        case '#': return 255 * 176 / 256;
        case '+': return 255 * 64 / 256;
        default: return 0;
    }
}

}  // namespace

// An object of a spaced layer is drawn as the disc it owns: a spacing of S
// metres on a picture of 1 m a pixel is a disc of diameter S pixels,
// centred on the quarter of its pixel that holds the object, covering the
// pixels whose centres lie inside it (worked out apart from the code, by
// the distance from each pixel's centre); cut at the picture's edges; a
// disc under two pixels across is a dot.
TEST(ObjectPicture, ASpacedObjectIsDrawnAsTheDiscItOwns) {
    struct Case {
        const char* what;
        double spacing;
        float x, y;      // metres, y from the bottom
        int left, top;   // where the art's top-left character lies
        std::vector<const char*> art;
    };
    const Case cases[] = {
        {"4 m, the object in its pixel's top-left quarter", 4, 10.1f, 21.9f, 8, 8, {".##.", "#++#", "#+O#", ".###"}},
        {"4 m, the object in its bottom-right quarter", 4, 10.9f, 21.1f, 9, 9, {"###.", "#O+#", "#++#", ".##."}},
        {"6 m, the object in its top-right quarter", 6, 10.9f, 21.9f, 8, 7,
         {"..##..", "##++#.", "#++++#", "#+O++#", "#+++#.", ".####."}},
        {"6 m in the top-left corner, cut at the edges", 6, 0.9f, 31.9f, -2, -3,
         {"..##..", "##++#.", "#++++#", "#+O++#", "#+++#.", ".####."}},
        {"2 m: three pixels", 2, 10.1f, 21.9f, 9, 9, {".#", "#O"}},
        {"1.5 m: a dot", 1.5, 10.1f, 21.9f, 10, 10, {"O"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        ObjectPicture picture(32, 32, std::nullopt);
        const std::size_t layer = picture.addLayer(1, {255, 255, 255}, 0, Channel::Red, LayerLabel{"", k.spacing});
        picture.countObject(layer, k.x, k.y);
        const std::vector<std::uint8_t> rgb = picture.render();
        for (int row = 0; row < 32; ++row)
            for (int c = 0; c < 32; ++c) {
                const int ar = row - k.top, ac = c - k.left;
                const bool inArt = ar >= 0 && ar < static_cast<int>(k.art.size()) && ac >= 0 &&
                                   ac < static_cast<int>(std::strlen(k.art[static_cast<std::size_t>(ar)]));
                const int expected = inArt ? artValue(k.art[static_cast<std::size_t>(ar)][ac]) : 0;
                const std::size_t at = 3 * static_cast<std::size_t>(row * 32 + c);
                for (int i = 0; i < 3; ++i) ASSERT_EQ(rgb[at + static_cast<std::size_t>(i)], expected) << c << "," << row;
            }
    }
}

// Discs of a layer are drawn once where they meet, in the strongest of what
// covers a pixel, and cover the ground by their share as dots do; the
// quarters of a pixel that hold objects are each a disc's centre.
TEST(ObjectPicture, DiscsThatMeetAreDrawnOnceOverTheGround) {
    const double landmass = 32;
    ObjectPicture picture(32, 32, std::nullopt);
    // A flat ground: the grey of flat ground everywhere.
    picture.showGround(GroundGrid{3, HeightGrid::Points, landmass});
    const std::vector<double> flat(9, 5.0);
    for (int r = 0; r < 3; ++r) picture.takeHeightRow(r, flat.data() + 3 * r);
    const int grey = groundGrey(0, 0);
    const Colour colour{200, 100, 0};
    const std::size_t layer = picture.addLayer(1, colour, 0, Channel::Red, LayerLabel{"", 4.0});
    // Two objects in one pixel's left quarters, one above the other, 0.5 m
    // apart: their discs share most pixels.
    picture.countObject(layer, 10.1f, 21.9f);
    picture.countObject(layer, 10.1f, 21.1f);
    EXPECT_EQ(picture.count(layer, 10, 10), 2u);
    const std::vector<std::uint8_t> rgb = picture.render();
    // The upper disc as above and the lower one its mirror down, rows 8 to
    // 12, each pixel the stronger of the two.
    const char* art[] = {".##.", "####", "#+O#", "####", ".##."};
    for (int row = 0; row < 32; ++row)
        for (int c = 0; c < 32; ++c) {
            const bool inArt = row >= 8 && row < 13 && c >= 8 && c < 12;
            const char a = inArt ? art[row - 8][c - 8] : '.';
            const int share = a == 'O' ? 256 : a == '#' ? 176 : a == '+' ? 64 : 0;
            const std::size_t at = 3 * static_cast<std::size_t>(row * 32 + c);
            for (int i = 0; i < 3; ++i)
                ASSERT_EQ(rgb[at + static_cast<std::size_t>(i)], grey + (colour[static_cast<std::size_t>(i)] - grey) * share / 256)
                    << c << "," << row << " " << i;
        }
}

// The legend names each layer with its colour and count on a panel in the
// corner where it hides the fewest objects: the first of top right, top
// left, bottom left, bottom right among equals. Over a white mask, faint:
// the panel dims it to a quarter, a swatch of each layer's colour, its name
// and its count in white, in the font's glyphs.
TEST(ObjectPicture, TheLegendNamesEachLayerWhereItHidesFewest) {
    std::vector<std::uint8_t> white(4 * 4 * 3, 255);
    ObjectPicture picture(256, 256, std::nullopt);
    const Colour red{255, 0, 0}, green{0, 255, 0};
    const std::size_t pine = picture.addLayer(1, red, 0, Channel::Red, LayerLabel{"pine", 8.0});
    const std::size_t grass = picture.addLayer(1, green, 0, Channel::Green, LayerLabel{"grass", std::nullopt});
    picture.showMask(0, 4, 4);
    for (int r = 0; r < 4; ++r) picture.takeMaskRow(0, r, white.data() + 12 * r);
    // Objects in the top right corner only, where the legend would go first.
    picture.countObject(pine, 240.5f, 240.5f);
    picture.countObject(pine, 225.5f, 250.5f);
    for (int i = 0; i < 12; ++i) picture.countObject(grass, 200.5f + static_cast<float>(i), 220.5f);
    const std::vector<std::uint8_t> rgb = picture.render();
    const auto at = [&](int x, int y) {
        const std::uint8_t* p = rgb.data() + 3 * static_cast<std::size_t>(y * 256 + x);
        return Colour{p[0], p[1], p[2]};
    };
    const int faint = 255 * 77 / 256;
    const Colour background{static_cast<std::uint8_t>(faint), static_cast<std::uint8_t>(faint),
                            static_cast<std::uint8_t>(faint)};
    const Colour panel{static_cast<std::uint8_t>(faint / 4), static_cast<std::uint8_t>(faint / 4),
                       static_cast<std::uint8_t>(faint / 4)};
    const Colour text{255, 255, 255};

    // Top left: two pixels from the edges, 2 rows of 10, names of five
    // cells, counts of two: 13 + 5 x 6 + 5 + 2 x 6 - 1 + 3 = 62 wide, 3 + 20
    // - 2 + 3 = 24 high.
    const int left = 2, top = 2, width = 62, height = 24;
    std::vector<std::vector<char>> expected(height, std::vector<char>(width, 'p'));
    const auto glyphs = [&](int x, int y, std::string_view s) {
        for (std::size_t i = 0; i < s.size(); ++i) {
            const Glyph& g = glyphOf(static_cast<unsigned char>(s[i]));
            for (int r = 0; r < kGlyphHeight; ++r)
                for (int c = 0; c < kGlyphWidth; ++c)
                    if (g[static_cast<std::size_t>(r)] >> (kGlyphWidth - 1 - c) & 1)
                        expected[static_cast<std::size_t>(y + r)][static_cast<std::size_t>(x + c + 6 * static_cast<int>(i))] = 't';
        }
    };
    const struct {
        const char* name;
        const char* count;
        char swatch;
    } rows[] = {{"pine", " 2", 'r'}, {"grass", "12", 'g'}};
    for (int i = 0; i < 2; ++i) {
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 7; ++x) expected[static_cast<std::size_t>(3 + 10 * i + y)][static_cast<std::size_t>(3 + x)] = rows[i].swatch;
        glyphs(13, 3 + 10 * i, rows[i].name);
        glyphs(48, 3 + 10 * i, rows[i].count);
    }
    for (int y = -1; y <= height; ++y)
        for (int x = -1; x <= width; ++x) {
            const bool inside = x >= 0 && x < width && y >= 0 && y < height;
            const char e = inside ? expected[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] : 'b';
            const Colour want = e == 'b' ? background : e == 'p' ? panel : e == 't' ? text : e == 'r' ? red : green;
            if (left + x < 0 || top + y < 0) continue;
            ASSERT_EQ(at(left + x, top + y), want) << x << "," << y;
        }
    // The objects where they were counted: the pines' discs and the grass's
    // dots.
    EXPECT_EQ(at(240, 15), (Colour{255, static_cast<std::uint8_t>(faint), static_cast<std::uint8_t>(faint)}));
    EXPECT_EQ(at(243, 15)[0], std::min(255, faint + 255 * 64 / 256));
    EXPECT_EQ(at(205, 35), (Colour{static_cast<std::uint8_t>(faint), 255, static_cast<std::uint8_t>(faint)}));
}
