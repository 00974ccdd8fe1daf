// The even scatter, judged by what it places: a million objects must be
// spread uniformly over their whole squares, x, y and the direction
// independent of each other.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/count/density.h"
#include "engine/place/placing.h"
#include "engine/write/line_pass.h"
#include "engine/write/object_line.h"

using namespace velstra2;

namespace {

// Where an object lies inside its pixel square along one axis, 0 to 1.
double fractionInSquare(float v, float square) {
    std::int64_t i = static_cast<std::int64_t>(v / square);
    while (i > 0 && v < squareCorner(i, square)) --i;
    while (v >= squareCorner(i + 1, square)) ++i;
    const double lo = squareCorner(i, square), hi = squareCorner(i + 1, square);
    return (v - lo) / (hi - lo);
}

struct Sums {
    double n = 0, sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
    void add(double x, double y) {
        ++n;
        sx += x;
        sy += y;
        sxx += x * x;
        syy += y * y;
        sxy += x * y;
    }
    double correlation() const {
        return (n * sxy - sx * sy) / std::sqrt((n * sxx - sx * sx) * (n * syy - sy * sy));
    }
};

double chiSquare(const std::vector<double>& counts) {
    double total = 0;
    for (double c : counts) total += c;
    const double expected = total / static_cast<double>(counts.size());
    double chi = 0;
    for (double c : counts) chi += (c - expected) * (c - expected) / expected;
    return chi;
}

// Chi-square values that uniform counts exceed with probability 0.001.
constexpr double kChi99 = 148.23;  // 100 cells
constexpr double kChi35 = 66.62;   // 36 cells

struct Spread {
    std::int64_t objects = 0, outside = 0;
    double chiCells = 0, chiDirections = 0;
    double xy = 0, xDirection = 0, yDirection = 0;
};

template <class Rand>
Spread spread(int width, int landmass, int density, Rand rand) {
    const std::vector<std::uint8_t> white(static_cast<std::size_t>(width) * width * 3, 255);
    const float square = squareSize(landmass, width);
    std::vector<double> cells(100, 0), directions(36, 0);
    Sums xy, xd, yd;
    Spread s;
    forEachObject(MaskView{white.data(), width, width}, Channel::Red, density, square, rand, [&](const Placement& o) {
        const double fx = fractionInSquare(o.x, square), fy = fractionInSquare(o.y, square);
        const double d = (o.direction + 180.0) / 360.0;
        if (!(fx >= 0 && fx < 1 && fy >= 0 && fy < 1 && d >= 0 && d < 1)) ++s.outside;
        ++s.objects;
        cells[std::min(9, static_cast<int>(fx * 10)) * 10 + std::min(9, static_cast<int>(fy * 10))] += 1;
        directions[std::min(35, static_cast<int>(d * 36))] += 1;
        xy.add(fx, fy);
        xd.add(fx, d);
        yd.add(fy, d);
    });
    s.chiCells = chiSquare(cells);
    s.chiDirections = chiSquare(directions);
    s.xy = xy.correlation();
    s.xDirection = xd.correlation();
    s.yDirection = yd.correlation();
    return s;
}

}  // namespace

TEST(EvenScatter, AMillionObjectsSpreadUniformlyAndIndependently) {
    // Whole-metre squares, squares the classic scatter fills only in part
    // (1.953125 m: the first metre; 50000 m: the first 32768), squares
    // below one metre.
    struct Case { int width, landmass, density; std::uint32_t seed; };
    const Case cases[] = {{100, 400, 100, 1}, {1024, 2000, 1, 7}, {100, 500000, 100, 99}, {1024, 500, 1, 12345}};
    for (const Case& c : cases) {
        SCOPED_TRACE("W " + std::to_string(c.width) + ", L " + std::to_string(c.landmass));
        const Spread s = spread(c.width, c.landmass, c.density, EvenRand(c.seed));
        ASSERT_GE(s.objects, 1000000);
        EXPECT_EQ(s.outside, 0);
        EXPECT_LT(std::abs(s.xy), 0.01);
        EXPECT_LT(s.chiCells, kChi99);
        EXPECT_LT(s.chiDirections, kChi35);
        EXPECT_LT(std::abs(s.xDirection), 0.01);
        EXPECT_LT(std::abs(s.yDirection), 0.01);
    }
    // The same measures tell the classic scatter's patterns: one fraction for
    // x, y and the direction, and the strip beyond the whole metres empty.
    const Spread classic = spread(1024, 2000, 1, CrtRand());
    EXPECT_GT(classic.xy, 0.9);
    EXPECT_GT(classic.xDirection, 0.9);
    EXPECT_GT(classic.chiCells, 100 * kChi99);
}

TEST(EvenScatter, EveryDrawLandsInsideItsSquare) {
    // The extreme draws: the top of the range rounds up to the far corner in
    // double precision and must be kept below it.
    const Square sq{squareCorner(3, 1.953125f), squareCorner(5, 1.953125f), squareCorner(4, 1.953125f),
                    squareCorner(6, 1.953125f)};
    for (std::uint64_t d : {0ull, 1ull << 11, ~0ull >> 1, ~0ull - 2047, ~0ull}) {
        const Placement o = placeEvenly(d, d, d, sq);
        EXPECT_GE(o.x, sq.x0);
        EXPECT_LT(o.x, sq.x1);
        EXPECT_GE(o.y, sq.y0);
        EXPECT_LT(o.y, sq.y1);
        EXPECT_GE(o.direction, -180.0f);
        EXPECT_LT(o.direction, 180.0f);
    }
    EXPECT_EQ(placeEvenly(0, 0, 0, sq).x, sq.x0);
    EXPECT_EQ(placeEvenly(~0ull, 0, 0, sq).x, std::nextafter(sq.x1, 0.0f));
    EXPECT_EQ(placeEvenly(0, 0, 1ull << 63, sq).direction, 0.0f);
}

TEST(EvenScatter, LinesCarryThePlacementsAndTheSeedDecidesTheBytes) {
    struct Lines final : LineSink {
        std::string bytes;
        bool put(std::string_view line) override {
            bytes += line;
            return true;
        }
    };
    std::vector<std::uint8_t> rgb(6 * 6 * 3);
    for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<std::uint8_t>(i * 37);
    const MaskView mask{rgb.data(), 6, 6};
    const float square = squareSize(1000, 6);
    auto list = [&](std::uint32_t seed) {
        EvenRand rand(seed);
        Lines sink;
        const PlaceResult r = placeObjects(mask, Channel::Green, 9, square, "oak", rand, sink);
        EXPECT_TRUE(r.complete);
        return sink.bytes;
    };
    std::string expected;
    EvenRand rand(5);
    forEachObject(mask, Channel::Green, 9, square, rand,
                  [&](const Placement& o) { appendObjectLine(expected, "oak", o.x, o.y, o.direction); });
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(list(5), expected);
    EXPECT_EQ(list(5), list(5));
    EXPECT_NE(list(5), list(6));
    // Three draws an object, as the classic scatter: the generator ends where
    // a jump over them lands.
    EvenRand jumped(5);
    jumped.discard(3 * static_cast<std::uint64_t>(std::count(expected.begin(), expected.end(), '\n')));
    EXPECT_TRUE(rand == jumped);
}
