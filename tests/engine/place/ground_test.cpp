// The ground at a position (heights, Horn's gradient) on both grids, the
// keyed generator's published draws, and the acceptance step's limits.
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "engine/mask/mask_rows.h"
#include "engine/place/accept.h"
#include "engine/place/exact_trig.h"
#include "engine/place/ground.h"
#include "engine/place/keyed.h"

#include "heights.h"

using namespace velstra2;
using velstra2::test::GridHeights;
using velstra2::test::LongWayGround;
using velstra2::test::sampled;

namespace {

// A ground whose rows are all held, from the heights.
struct HeldGround {
    GridHeights reader;
    MaskRows rows;
    Ground ground;
    HeldGround(std::int64_t n, double landmass, HeightGrid grid, std::vector<double> z)
        : reader(n, std::move(z)), rows(reader, n, n), ground(GroundGrid{n, grid, landmass}, rows) {
        while (rows.canDecode()) rows.decodeNext();
    }
};

double bumpy(double x, double y) { return 40 * std::sin(x / 37.0) + 25 * std::cos(y / 23.0) + 0.3 * x - 0.1 * y; }

}  // namespace

// The draws users can hold their own code to (docs/ground.md gives them;
// worked out by a separate implementation of the formula in keyed.h).
TEST(KeyedDraw, GivesThePublishedDraws) {
    struct Case {
        DrawKey key;
        Purpose purpose;
        std::uint64_t draw;
    };
    const Case cases[] = {
        {{1, 0, 0, 0}, Purpose::AltitudeFade, 0xbd7c2d04a61fb68dULL},
        {{1, 0, 1, 0}, Purpose::AltitudeFade, 0x7d1b8a2fd9432750ULL},
        {{7, 2, 123456789, 0}, Purpose::SlopeFade, 0x863d72067594a2b5ULL},
        {{4294967295ULL, 1, 0, 3}, Purpose::AltitudeFade, 0x5e9ea02b63f94e67ULL},
    };
    for (const Case& c : cases) EXPECT_EQ(keyedDraw(c.key, c.purpose), c.draw) << std::hex << keyedDraw(c.key, c.purpose);
}

TEST(KeyedDraw, EachPartOfTheKeyChangesTheDraw) {
    const DrawKey base{7, 2, 1000, 0};
    const std::uint64_t d = keyedDraw(base, Purpose::AltitudeFade);
    EXPECT_NE(d, keyedDraw(DrawKey{8, 2, 1000, 0}, Purpose::AltitudeFade));
    EXPECT_NE(d, keyedDraw(DrawKey{7, 3, 1000, 0}, Purpose::AltitudeFade));
    EXPECT_NE(d, keyedDraw(DrawKey{7, 2, 1001, 0}, Purpose::AltitudeFade));
    EXPECT_NE(d, keyedDraw(DrawKey{7, 2, 1000, 1}, Purpose::AltitudeFade));
    EXPECT_NE(d, keyedDraw(base, Purpose::SlopeFade));
    // Uniform over [0, 1): the mean and the share below a quarter of many.
    double sum = 0;
    int below = 0;
    const int n = 200000;
    for (int i = 0; i < n; ++i) {
        const double u = keyedUniform(DrawKey{7, 2, static_cast<std::uint64_t>(i), 0}, Purpose::SlopeFade);
        ASSERT_GE(u, 0.0);
        ASSERT_LT(u, 1.0);
        sum += u;
        below += u < 0.25;
    }
    EXPECT_NEAR(sum / n, 0.5, 4 * std::sqrt(1.0 / 12 / n));
    EXPECT_NEAR(below / double(n), 0.25, 4 * std::sqrt(0.25 * 0.75 / n));
}

TEST(Ground, HeightsAreBilinearBetweenTheSamplesOnBothGrids) {
    for (const bool points : {true, false}) {
        const std::int64_t n = points ? 17 : 16;
        const double landmass = 512;
        const std::vector<double> z = sampled(n, landmass, points, bumpy);
        HeldGround g(n, landmass, points ? HeightGrid::Points : HeightGrid::Cells, z);
        const LongWayGround expected{n, landmass, points, z};
        std::mt19937 gen(5);
        std::uniform_real_distribution<float> at(0, static_cast<float>(landmass));
        for (int k = 0; k < 2000; ++k) {
            const double x = at(gen), y = at(gen);
            ASSERT_NEAR(g.ground.height(x, y), expected.height(x, y), 1e-9) << points << " " << x << " " << y;
        }
        // At a sample itself, its height; beyond the outermost samples (cells:
        // the half square at the border), the edge's.
        const double step = landmass / static_cast<double>(points ? n - 1 : n), first = points ? 0 : step / 2;
        EXPECT_EQ(g.ground.height(first + 3 * step, landmass - first - 5 * step), z[5 * n + 3]);
        EXPECT_EQ(g.ground.height(0, landmass), z[0]);
        EXPECT_EQ(g.ground.height(landmass, 0), z[static_cast<std::size_t>(n * n - 1)]);
    }
}

TEST(Ground, HornsGradientOfAPlaneIsItsSlopeInsideAndHalfOfItAcrossTheBorder) {
    for (const bool points : {true, false}) {
        const std::int64_t n = points ? 9 : 8;
        const double landmass = 80;
        // Rising 0.5 m a metre toward the east and falling 0.25 toward the north.
        HeldGround g(n, landmass, points ? HeightGrid::Points : HeightGrid::Cells,
                     sampled(n, landmass, points, [](double x, double y) { return 100 + 0.5 * x - 0.25 * y; }));
        const double step = landmass / static_cast<double>(points ? n - 1 : n), first = points ? 0 : step / 2;
        const Gradient inside = g.ground.gradient(first + 4 * step, first + 4 * step);
        ASSERT_TRUE(inside.known);
        EXPECT_DOUBLE_EQ(inside.east, 0.5);
        EXPECT_DOUBLE_EQ(inside.north, -0.25);
        // The westernmost column repeats itself for its western neighbours:
        // one step of the plane over two steps' width.
        const Gradient west = g.ground.gradient(0, first + 4 * step);
        EXPECT_DOUBLE_EQ(west.east, 0.25);
        EXPECT_DOUBLE_EQ(west.north, -0.25);
        const Gradient corner = g.ground.gradient(landmass, landmass);
        EXPECT_DOUBLE_EQ(corner.east, 0.25);
        EXPECT_DOUBLE_EQ(corner.north, -0.125);
    }
}

TEST(Ground, TheGradientOfAnyGroundIsHornsAtTheSampleAPositionTakes) {
    for (const bool points : {true, false}) {
        const std::int64_t n = points ? 33 : 32;
        const double landmass = 640;
        const std::vector<double> z = sampled(n, landmass, points, bumpy);
        HeldGround g(n, landmass, points ? HeightGrid::Points : HeightGrid::Cells, z);
        const LongWayGround expected{n, landmass, points, z};
        std::mt19937 gen(9);
        std::uniform_real_distribution<float> at(0, static_cast<float>(landmass));
        for (int k = 0; k < 2000; ++k) {
            const double x = at(gen), y = at(gen);
            // Positions on a boundary between two samples may take either.
            const double u = x / expected.step(), t = (landmass - y) / expected.step();
            const double edge = points ? 0.5 : 0.0;
            if (std::abs(u - std::floor(u) - edge) < 1e-6 || std::abs(t - std::floor(t) - edge) < 1e-6) continue;
            const Gradient got = g.ground.gradient(x, y);
            const auto [east, north] = expected.gradient(x, y);
            ASSERT_NEAR(got.east, east, 1e-12);
            ASSERT_NEAR(got.north, north, 1e-12);
        }
    }
}

// Rows looked up once into a table give the very heights and gradients of
// the window, the rows beyond the table still come from the window, and a
// row the window no longer holds is refused either way.
TEST(Ground, RowsLookedUpOnceGiveTheSameGround) {
    for (const bool points : {true, false}) {
        const std::int64_t n = points ? 33 : 32;
        const double landmass = 640;
        GridHeights reader(n, sampled(n, landmass, points, bumpy));
        MaskRows rows(reader, n, n);
        while (rows.canDecode()) rows.decodeNext();
        rows.dropBefore(4);
        const Ground window(GroundGrid{n, points ? HeightGrid::Points : HeightGrid::Cells, landmass}, rows);
        std::vector<const double*> table;
        const Ground tabled = window.withRows(10, 20, table);
        ASSERT_EQ(table.size(), 10u);
        const double step = landmass / static_cast<double>(points ? n - 1 : n);
        std::mt19937 gen(3);
        // Rows 6 to 28 from the north: inside the table and on both sides of it.
        std::uniform_real_distribution<double> x(0, landmass), y(landmass - 28 * step, landmass - 6 * step);
        for (int k = 0; k < 2000; ++k) {
            const double px = x(gen), py = y(gen);
            ASSERT_EQ(tabled.height(px, py), window.height(px, py)) << px << " " << py;
            const Gradient a = tabled.gradient(px, py), b = window.gradient(px, py);
            ASSERT_EQ(a.east, b.east);
            ASSERT_EQ(a.north, b.north);
            ASSERT_EQ(a.known, b.known);
        }
        EXPECT_THROW(tabled.height(landmass / 2, landmass), std::logic_error);
        EXPECT_THROW(window.withRows(2, 8, table), std::logic_error);
    }
}

namespace {

// Checks positions of a ground against one layer's rules.
struct Checked {
    HeldGround g;
    Acceptance accept;
    Checked(std::int64_t n, double landmass, std::vector<double> z, const LayerRules& rules, HeightGrid grid = HeightGrid::Points)
        : g(n, landmass, grid, std::move(z)), accept(rules, 1, 0) {}
    Cause at(float x, float y, std::uint64_t index = 0) const { return accept.check(&g.ground, x, y, index); }
};

LayerRules groundRules(const std::function<void(GroundLimits&)>& set) {
    LayerRules r;
    set(r.ground);
    return r;
}

}  // namespace

TEST(Acceptance, LimitsHoldTheirEndsAndCountTheFirstCause) {
    // Heights 0 to 64 m rising toward the east, 1 m a metre (45 degrees).
    const auto plane = sampled(65, 64, true, [](double x, double) { return x; });
    {
        const Checked c(65, 64, plane, groundRules([](GroundLimits& g) { g.altitude = Range{10, 20}; }));
        EXPECT_EQ(c.at(10, 30), Cause::Kept);  // both ends belong to it
        EXPECT_EQ(c.at(20, 30), Cause::Kept);
        EXPECT_EQ(c.at(9.5f, 30), Cause::Altitude);
        EXPECT_EQ(c.at(20.5f, 30), Cause::Altitude);
    }
    {
        const double inf = std::numeric_limits<double>::infinity();
        const Checked c(65, 64, plane, groundRules([&](GroundLimits& g) { g.altitude = Range{-inf, 5}; }));
        EXPECT_EQ(c.at(0, 30), Cause::Kept);
        EXPECT_EQ(c.at(6, 30), Cause::Altitude);
    }
    // 45 degrees inside: within [40, 50], not within [0, 44], and first the
    // altitude when both refuse.
    EXPECT_EQ(Checked(65, 64, plane, groundRules([](GroundLimits& g) { g.slope = Range{40, 50}; })).at(30, 30),
              Cause::Kept);
    EXPECT_EQ(Checked(65, 64, plane, groundRules([](GroundLimits& g) { g.slope = Range{0, 44}; })).at(30, 30),
              Cause::Slope);
    EXPECT_EQ(Checked(65, 64, plane, groundRules([](GroundLimits& g) {
                  g.slope = Range{0, 44};
                  g.altitude = Range{0, 10};
              })).at(30, 30),
              Cause::Altitude);
    // Flat ground: slope 0 is within [0, 10], and faces no way.
    const auto flat = sampled(9, 64, true, [](double, double) { return 7; });
    EXPECT_EQ(Checked(9, 64, flat, groundRules([](GroundLimits& g) { g.slope = Range{0, 10}; })).at(30, 30), Cause::Kept);
    EXPECT_EQ(Checked(9, 64, flat, groundRules([](GroundLimits& g) { g.aspect = Range{0, 360}; })).at(30, 30),
              Cause::Aspect);
}

TEST(Acceptance, SlopeEndsDecideByTheGradientSquaredWithinUnitsInTheLastPlace) {
    // Planes whose slopes step by a unit in the last place across each end
    // of [30, 40] degrees, on 61 points over 64 m (a spacing that is no
    // power of two, so that the division by it rounds): every verdict is
    // the one the gradient squared gives against the ends' tangents squared.
    const double low = trig::tanDeg(30), high = trig::tanDeg(40);
    const LayerRules rules = groundRules([](GroundLimits& g) { g.slope = Range{30, 40}; });
    int kept = 0, out = 0;
    for (const double end : {low, high}) {
        for (int j = -40; j <= 40; ++j) {
            const double rise = end * (1 + j * std::numeric_limits<double>::epsilon());
            const Checked c(61, 64, sampled(61, 64, true, [&](double x, double y) { return 0.8 * rise * x + 0.6 * rise * y; }),
                            rules);
            for (const float x : {20.0f, 31.3f, 40.7f}) {
                const double g2 = c.g.ground.gradient(x, 30).squared();
                const Cause want = g2 >= low * low && g2 <= high * high ? Cause::Kept : Cause::Slope;
                ASSERT_EQ(c.at(x, 30), want) << "rise " << rise << " at " << x;
                (want == Cause::Kept ? kept : out) += 1;
            }
        }
    }
    // The planes reach both sides of both ends.
    EXPECT_GT(kept, 100);
    EXPECT_GT(out, 100);
}

TEST(Acceptance, AspectRangesGoClockwiseFromTheFirstEnd) {
    // Planes facing each way (downhill toward the compass direction).
    struct Face {
        double degrees;
        double east, north;  // the gradient: uphill
    };
    const Face faces[] = {{0, 0, -1}, {45, -1, -1}, {90, -1, 0}, {180, 0, 1}, {270, 1, 0}, {315, 1, -1}};
    struct Range_ {
        double from, to;
        std::vector<double> within;
    };
    const Range_ ranges[] = {
        {315, 45, {0, 45, 315}},        // north-facing, across north
        {45, 315, {45, 90, 180, 270, 315}},
        {90, 270, {90, 180, 270}},      // half a turn exactly
        {0, 360, {0, 45, 90, 180, 270, 315}},
        {100, 260, {180}},
    };
    for (const Range_& r : ranges) {
        for (const Face& f : faces) {
            const auto z = sampled(9, 64, true, [&](double x, double y) { return f.east * x + f.north * y; });
            const Checked c(9, 64, z, groundRules([&](GroundLimits& g) { g.aspect = Range{r.from, r.to}; }));
            const bool within = std::find(r.within.begin(), r.within.end(), f.degrees) != r.within.end();
            EXPECT_EQ(c.at(32, 32), within ? Cause::Kept : Cause::Aspect)
                << "[" << r.from << ", " << r.to << "] facing " << f.degrees;
        }
    }
}

TEST(Acceptance, NoDataLeavesOutWhereverItsSamplesReach) {
    // One sample without data in the middle of a 9 x 9 grid on 64 m (8 m apart).
    auto z = sampled(9, 64, true, [](double x, double) { return x; });
    z[4 * 9 + 4] = std::numeric_limits<double>::quiet_NaN();  // at (32, 32)
    const Checked c(9, 64, z, groundRules([](GroundLimits& g) { g.altitude = Range{-1000, 1000}; }));
    EXPECT_EQ(c.at(32, 32), Cause::NoGround);
    EXPECT_EQ(c.at(26, 38), Cause::NoGround);  // its heights' cell
    EXPECT_EQ(c.at(41, 32), Cause::NoGround);  // the nearest sample's slope reads it
    EXPECT_EQ(c.at(45, 32), Cause::Kept);      // beyond both
    EXPECT_EQ(c.at(10, 10), Cause::Kept);
}

TEST(Acceptance, FadesThinLinearlyInsideTheLimits) {
    // Heights rising 1 m a metre toward the east over 256 m; altitude
    // [0, 200] fading over 50 m: the share kept rises 0 to 1 over [0, 50],
    // is 1 in the middle, and falls over [150, 200].
    const auto plane = sampled(257, 256, true, [](double x, double) { return x; });
    const Checked c(257, 256, plane, groundRules([](GroundLimits& g) {
        g.altitude = Range{0, 200};
        g.altitudeFade = 50;
    }));
    const int perBin = 4000;
    std::uint64_t index = 0;
    for (int bin = 0; bin < 20; ++bin) {
        int kept = 0;
        const double x0 = bin * 10.0;
        for (int k = 0; k < perBin; ++k, ++index) {
            const float x = static_cast<float>(x0 + 10.0 * (k + 0.5) / perBin);
            kept += c.at(x, 100, index) == Cause::Kept;
        }
        const double mid = x0 + 5;
        const double expected = std::min({mid / 50, (200 - mid) / 50, 1.0});
        const double sigma = std::sqrt(std::max(expected * (1 - expected), 1e-4) / perBin);
        EXPECT_NEAR(kept / double(perBin), expected, 5 * sigma + 1e-9) << "bin at " << x0 << " m";
    }
    // The slope fades only at its ends that limit: [0, 60] over 10 degrees
    // thins toward 60 degrees only, so flat ground keeps everything.
    const auto flat = sampled(9, 64, true, [](double, double) { return 0; });
    const Checked f(9, 64, flat, groundRules([](GroundLimits& g) {
        g.slope = Range{0, 60};
        g.slopeFade = 10;
    }));
    for (std::uint64_t i = 0; i < 1000; ++i) ASSERT_EQ(f.at(30, 30, i), Cause::Kept);
}
