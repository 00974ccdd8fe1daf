// The keep-outs' index: the distance of a place from segments and points
// (half-widths counted) and whether it lies inside polygons, held to the
// long way, over every shape, on random shapes and places.
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "engine/place/keep_out.h"

using namespace velstra2;

namespace {

// Whether (x, y) is inside the rings of one shape by the even-odd rule, by
// a ray toward +x.
bool insideShape(const KeepShapes& s, std::uint32_t shape, double x, double y) {
    bool inside = false;
    for (const KeepShapes::Part& p : s.parts) {
        if (!p.ring || p.shape != shape) continue;
        const std::size_t n = p.x.size();
        for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
            if ((p.y[i] > y) != (p.y[j] > y) &&
                x < p.x[j] + (y - p.y[j]) * (p.x[i] - p.x[j]) / (p.y[i] - p.y[j]))
                inside = !inside;
        }
    }
    return inside;
}

KeepDistance longWay(const KeepShapes& s, double x, double y) {
    KeepDistance out{std::numeric_limits<double>::infinity(), false};
    for (const KeepShapes::Part& p : s.parts) {
        const std::size_t n = p.x.size();
        const double half = s.halfWidth.empty() ? 0 : s.halfWidth[p.shape];
        if (n == 1) out.distance = std::min(out.distance, std::hypot(p.x[0] - x, p.y[0] - y) - half);
        for (std::size_t i = 0; i + 1 < n; ++i)
            out.distance = std::min(out.distance, std::sqrt(segmentDistance2(x, y, p.x[i], p.y[i], p.x[i + 1], p.y[i + 1])) - half);
        if (p.ring && n > 2)
            out.distance = std::min(out.distance, std::sqrt(segmentDistance2(x, y, p.x[n - 1], p.y[n - 1], p.x[0], p.y[0])) - half);
    }
    for (std::size_t i = 0; i < s.pointX.size(); ++i) {
        const double half = s.halfWidth.empty() ? 0 : s.halfWidth[s.pointShape[i]];
        out.distance = std::min(out.distance, std::hypot(s.pointX[i] - x, s.pointY[i] - y) - half);
    }
    for (std::uint32_t shape = 0; shape < s.halfWidth.size(); ++shape) out.inside = out.inside || insideShape(s, shape, x, y);
    return out;
}

// Random roads (polylines of short steps), lakes with islands (a ring and
// a ring inside it), fields that overlap (two shapes sharing ground: their
// union is inside), and houses (points), some with half-widths.
KeepShapes randomShapes(std::mt19937& gen, double size) {
    std::uniform_real_distribution<double> at(0, size), step(-3, 3), half(0, 2);
    KeepShapes s;
    std::uint32_t shape = 0;
    for (int road = 0; road < 30; ++road, ++shape) {
        KeepShapes::Part p;
        p.shape = shape;
        double x = at(gen), y = at(gen);
        for (int k = 0; k < 40; ++k, x += step(gen), y += step(gen)) {
            p.x.push_back(x);
            p.y.push_back(y);
        }
        s.parts.push_back(p);
        s.halfWidth.push_back(road % 3 == 0 ? half(gen) : 0.0);
    }
    const auto ring = [&](double cx, double cy, double r, int corners, std::uint32_t of) {
        KeepShapes::Part p;
        p.shape = of;
        p.ring = true;
        for (int k = 0; k < corners; ++k) {
            const double a = 6.283185307179586 * k / corners;
            const double rr = r * (0.7 + 0.3 * std::cos(3 * a));
            p.x.push_back(cx + rr * std::cos(a));
            p.y.push_back(cy + rr * std::sin(a));
        }
        if (of % 2 == 0) {  // some rings closed by repeating the first point
            p.x.push_back(p.x[0]);
            p.y.push_back(p.y[0]);
        }
        s.parts.push_back(p);
    };
    for (int lake = 0; lake < 6; ++lake, ++shape) {
        const double cx = at(gen), cy = at(gen);
        ring(cx, cy, 40, 23, shape);
        ring(cx + 5, cy - 3, 12, 9, shape);  // the island
        s.halfWidth.push_back(0);
    }
    // Two fields that overlap, each a shape of its own.
    ring(size / 2, size / 2, 50, 4, shape++);
    s.halfWidth.push_back(1);
    ring(size / 2 + 30, size / 2 + 10, 50, 5, shape++);
    s.halfWidth.push_back(0);
    for (int house = 0; house < 200; ++house) {
        s.pointX.push_back(at(gen));
        s.pointY.push_back(at(gen));
        s.pointShape.push_back(shape);
    }
    s.halfWidth.push_back(0.5);
    return s;
}

}  // namespace

TEST(KeepIndex, DistancesAndInsidesAreThoseOfEveryShape) {
    std::mt19937 gen(12);
    for (const double reach : {0.0, 1.5, 6.0, 25.0}) {
        const double size = 600;
        const KeepShapes shapes = randomShapes(gen, size);
        const KeepIndex index(shapes, reach);
        std::uniform_real_distribution<double> at(-50, size + 50);
        int near = 0, inside = 0;
        for (int k = 0; k < 20000; ++k) {
            const double x = at(gen), y = at(gen);
            const KeepDistance got = index.distanceAt(x, y), want = longWay(shapes, x, y);
            ASSERT_EQ(got.inside, want.inside) << reach << ": " << x << ", " << y;
            if (want.distance < reach) {
                ASSERT_NEAR(got.distance, want.distance, 1e-9) << reach << ": " << x << ", " << y;
                ++near;
            } else {
                ASSERT_EQ(got.distance, reach) << x << ", " << y;
            }
            inside += want.inside;
        }
        if (reach > 1) {
            EXPECT_GT(near, 200) << reach;
        }
        EXPECT_GT(inside, 200) << reach;
    }
}

TEST(KeepIndex, AnIslandIsOutsideItsLakeAndOverlappingShapesAddUp) {
    // A square lake of 100 m with an island of 20 m in its middle, and a
    // second shape's square over its eastern half.
    KeepShapes s;
    const auto square = [&](double x0, double y0, double side, std::uint32_t shape) {
        KeepShapes::Part p;
        p.shape = shape;
        p.ring = true;
        p.x = {x0, x0 + side, x0 + side, x0};
        p.y = {y0, y0, y0 + side, y0 + side};
        s.parts.push_back(p);
    };
    square(0, 0, 100, 0);
    square(40, 40, 20, 0);
    square(50, -10, 100, 1);
    s.halfWidth = {0, 0};
    const KeepIndex index(s, 3);
    EXPECT_TRUE(index.distanceAt(10, 50).inside);    // the lake
    EXPECT_FALSE(index.distanceAt(45, 50).inside);   // the island: the lake's hole
    EXPECT_TRUE(index.distanceAt(55, 50).inside);    // the island, but inside the second shape
    EXPECT_TRUE(index.distanceAt(75, 50).inside);    // both shapes: still inside
    EXPECT_FALSE(index.distanceAt(-10, 50).inside);
    EXPECT_NEAR(index.distanceAt(45, 41.5).distance, 1.5, 1e-12);  // the island's shore
    EXPECT_EQ(index.distanceAt(20, 20).distance, 3);                 // far from every edge: the reach
}

// A lake of whole metres and its island, where a cell's centre falls on the
// island's shore (reach 3: the centre (473.5, 1579.5)): the index takes the
// centre's side and a place's crossings alike, so every place not on an
// edge is inside where the even-odd rule says, on a lattice of a quarter
// metre over the island and the water around it.
TEST(KeepIndex, ACentreOnAnEdgeIsTakenAsThePlacesAre) {
    KeepShapes s;
    KeepShapes::Part shore, island;
    shore.x = {300, 280, 330, 430, 560, 660, 700, 680, 610, 500, 390, 300};
    shore.y = {1500, 1620, 1730, 1790, 1800, 1750, 1640, 1520, 1420, 1380, 1410, 1500};
    island.x = {470, 540, 560, 520, 460, 470};
    island.y = {1580, 1570, 1620, 1660, 1640, 1580};
    shore.ring = island.ring = true;
    s.parts = {shore, island};
    s.halfWidth = {0};
    for (const double reach : {1.0, 2.0, 3.0, 5.0}) {
        const KeepIndex index(s, reach);
        int inside = 0;
        for (double y = 1550; y <= 1680; y += 0.25)
            for (double x = 440; x <= 580; x += 0.25) {
                const KeepDistance want = longWay(s, x, y);
                if (want.distance < 1e-9) continue;  // on an edge: either side
                ASSERT_EQ(index.distanceAt(x, y).inside, want.inside) << reach << ": " << x << ", " << y;
                inside += want.inside;
            }
        EXPECT_GT(inside, 1000);
    }
}
