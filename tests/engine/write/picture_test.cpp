#include "engine/write/picture.h"

#include <cmath>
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
