// Lists that keep off what is already there: a list with keep-outs and
// keep-ins is the list without them with the lines of the objects too near
// a road, inside a lake (not on its island) or outside the keep-in left out,
// in the same order; fades thin linearly beyond the distance; the spaced
// pass keeps its objects as far.
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/count/counting.h"
#include "engine/count/density.h"
#include "engine/mask/mask_rows.h"
#include "engine/place/keep_out.h"
#include "engine/place/placing.h"
#include "engine/place/spaced.h"
#include "engine/write/lists_pass.h"

#include "collect_sink.h"
#include "list_lines.h"

using namespace velstra2;
using velstra2::test::Collect;
using velstra2::test::linesOf;

namespace {

constexpr double kEast = 200000, kNorth = 5000;  // the map origin

KeepShapes::Part ring(std::vector<double> x, std::vector<double> y, std::uint32_t shape) {
    KeepShapes::Part p;
    p.x = std::move(x);
    p.y = std::move(y);
    p.shape = shape;
    p.ring = true;
    for (double& v : p.x) v += kEast;
    for (double& v : p.y) v += kNorth;
    return p;
}

// Two roads (one 6 m wide), a lake of 120 m with an island of 40 m, houses;
// and a forest polygon as a keep-in.
std::vector<KeepArea> areas(double reach) {
    KeepShapes roads, lake, houses, forest;
    KeepShapes::Part road;
    road.shape = 0;
    for (int k = 0; k <= 60; ++k) {
        road.x.push_back(kEast + 10 + 8 * k);
        road.y.push_back(kNorth + 250 + 60 * std::sin(k / 9.0));
    }
    roads.parts.push_back(road);
    KeepShapes::Part lane;
    lane.shape = 1;
    lane.x = {kEast + 300, kEast + 320};
    lane.y = {kNorth, kNorth + 500};
    roads.parts.push_back(lane);
    roads.halfWidth = {3, 0};
    lake.parts.push_back(ring({100, 220, 220, 100}, {60, 60, 180, 180}, 0));
    lake.parts.push_back(ring({140, 180, 180, 140}, {100, 100, 140, 140}, 0));  // the island
    lake.halfWidth = {0};
    std::mt19937 gen(3);
    std::uniform_real_distribution<double> at(0, 500);
    for (int i = 0; i < 40; ++i) {
        houses.pointX.push_back(kEast + at(gen));
        houses.pointY.push_back(kNorth + at(gen));
        houses.pointShape.push_back(0);
    }
    houses.halfWidth = {0};
    forest.parts.push_back(ring({0, 480, 400, 0}, {0, 20, 480, 450}, 0));
    forest.halfWidth = {0};
    std::vector<KeepArea> out;
    out.push_back(KeepArea{"roads", false, KeepIndex(roads, reach)});
    out.push_back(KeepArea{"lake", false, KeepIndex(lake, reach)});
    out.push_back(KeepArea{"houses", false, KeepIndex(houses, reach)});
    out.push_back(KeepArea{"forest", true, KeepIndex(forest, reach)});
    return out;
}

// The distance of a map position from an area, the long way: every
// segment and point of its index's shapes is what KeepIndex tests hold it
// to; here the index's own answer beyond the reach is the reach, so only
// places nearer than the reach are compared.
struct Verdict {
    bool kept, sure;
};

Verdict judge(const std::vector<KeepArea>& areas, const LayerRules& rules, double x, double y) {
    bool kept = true, sure = true;
    for (const LayerKeep& k : rules.keepOuts) {
        const KeepDistance d = areas[k.area].index.distanceAt(x, y);
        if (std::abs(d.distance - k.distance) < 1e-6) sure = false;
        if (d.inside || d.distance < k.distance) kept = false;
    }
    if (!rules.keepIns.empty()) {
        bool in = false;
        for (const LayerKeep& k : rules.keepIns) {
            const KeepDistance d = areas[k.area].index.distanceAt(x, y);
            if (std::abs(d.distance - k.distance) < 1e-6) sure = false;
            in = in || (d.inside && d.distance >= k.distance);
        }
        kept = kept && in;
    }
    return Verdict{kept, sure};
}

template <class Rand>
std::string listOf(const std::vector<std::uint8_t>& rgb, int w, const LayerRules& rules,
                   const std::vector<KeepArea>& areas, ListsPassResult* result, int threads, std::int64_t rowsHeld) {
    const MaskView mask{rgb.data(), w, w};
    const std::vector<std::int64_t> perRow = countObjectsPerRow(mask, Channel::Red, 4);
    RasterRowReader reader(mask);
    auto rows = rowsHeld > 0 ? std::make_unique<MaskRows>(reader, w, rowsHeld) : std::make_unique<MaskRows>(mask);
    const Acceptance accept(rules, 9, 0, &areas, kEast, kNorth);
    Collect sink;
    ListsPass pass;
    pass.masks.push_back(PassMask{rows.get(), squareSize(500, w)});
    pass.threads = threads;
    pass.line = LineSettings{LineForm::Full, kEast, kNorth};
    PassList l{0, Channel::Red, 4, "t", &perRow, &sink};
    l.accept = &accept;
    pass.lists.push_back(l);
    const ListsPassResult r = placeLists(pass, Rand(9));
    if (result != nullptr) *result = r;
    return sink.bytes;
}

}  // namespace

TEST(KeepOutLists, TheLinesOfObjectsKeptOffAreLeftOutInOrder) {
    const int w = 100;
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(w) * w * 3, 255);
    const std::vector<KeepArea> keeps = areas(12);
    LayerRules rules;
    rules.keepOuts = {LayerKeep{0, 4, 0}, LayerKeep{1, 2.5, 0}, LayerKeep{2, 6, 0}};
    LayerRules inForest = rules;
    inForest.keepIns = {LayerKeep{3, 1, 0}};
    for (const LayerRules* r : {&rules, &inForest}) {
        const std::string all = listOf<EvenRand>(rgb, w, LayerRules{}, keeps, nullptr, 2, 0);
        ListsPassResult result;
        const std::string kept = listOf<EvenRand>(rgb, w, *r, keeps, &result, 3, 0);
        const std::vector<std::string> allLines = linesOf(all), keptLines = linesOf(kept);
        std::size_t j = 0;
        int unsure = 0;
        for (const std::string& line : allLines) {
            double x = 0, y = 0;
            ASSERT_EQ(std::sscanf(line.c_str(), "\"t\";%lf;%lf;", &x, &y), 2);
            const bool isKept = j < keptLines.size() && keptLines[j] == line;
            if (isKept) ++j;
            // Printed to six decimals, a position moves by at most 5e-7.
            const Verdict v = judge(keeps, *r, x, y);
            if (!v.sure) {
                ++unsure;
                continue;
            }
            ASSERT_EQ(isKept, v.kept) << line;
        }
        ASSERT_EQ(j, keptLines.size());
        EXPECT_LT(unsure, 5);
        EXPECT_GT(keptLines.size(), allLines.size() / 4);
        EXPECT_LT(keptLines.size(), allLines.size());
        // What each area left out, the first that did.
        const LeftOut& out = result.leftOut[0];
        EXPECT_EQ(out.total(), static_cast<std::int64_t>(allLines.size() - keptLines.size()));
        EXPECT_EQ(out[Cause::KeepOut], out.byArea[0] + out.byArea[1] + out.byArea[2]);
        for (int a = 0; a < 3; ++a) EXPECT_GT(out.byArea[a], 0) << a;
        if (r == &inForest) {
            EXPECT_GT(out[Cause::KeepIn], 0);
        }
        // The same bytes on one thread and a window of a few rows.
        EXPECT_EQ(listOf<EvenRand>(rgb, w, *r, keeps, nullptr, 1, 3), kept);
    }
    // The classic scatter too.
    const std::string all = listOf<CrtRand>(rgb, w, LayerRules{}, keeps, nullptr, 2, 0);
    const std::string kept = listOf<CrtRand>(rgb, w, rules, keeps, nullptr, 2, 0);
    const std::vector<std::string> allLines = linesOf(all), keptLines = linesOf(kept);
    std::size_t j = 0;
    for (const std::string& line : allLines)
        if (j < keptLines.size() && keptLines[j] == line) ++j;
    EXPECT_EQ(j, keptLines.size());
    EXPECT_LT(keptLines.size(), allLines.size());
}

TEST(KeepOutLists, AFadeThinsLinearlyBeyondTheDistance) {
    const int w = 100;
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(w) * w * 3, 255);
    const std::vector<KeepArea> keeps = areas(20);
    LayerRules rules;
    rules.keepOuts = {LayerKeep{2, 2, 10}};  // houses: out within 2 m, thinned to 12 m
    const std::string kept = listOf<EvenRand>(rgb, w, rules, keeps, nullptr, 2, 0);
    const std::string all = listOf<EvenRand>(rgb, w, LayerRules{}, keeps, nullptr, 2, 0);
    std::vector<int> in(6), out(6);
    const std::vector<std::string> keptLines = linesOf(kept);
    std::size_t j = 0;
    for (const std::string& line : linesOf(all)) {
        double x = 0, y = 0;
        std::sscanf(line.c_str(), "\"t\";%lf;%lf;", &x, &y);
        const bool isKept = j < keptLines.size() && keptLines[j] == line;
        if (isKept) ++j;
        const double d = keeps[2].index.distanceAt(x, y).distance;
        if (d < 2) {
            EXPECT_FALSE(isKept);
        } else if (d < 12) {
            const int bin = static_cast<int>((d - 2) / 2);
            (isKept ? in : out)[static_cast<std::size_t>(bin)]++;
        } else if (d < 20) {
            EXPECT_TRUE(isKept);
        }
    }
    for (int b = 0; b < 5; ++b) {
        const double n = in[static_cast<std::size_t>(b)] + out[static_cast<std::size_t>(b)];
        const double expected = (2.0 * b + 1) / 10;  // the chance at the bin's middle
        ASSERT_GT(n, 100) << b;
        EXPECT_NEAR(in[static_cast<std::size_t>(b)] / n, expected, 4 * std::sqrt(expected * (1 - expected) / n) + 0.02) << b;
    }
}

TEST(KeepOutLists, SpacedObjectsKeepOffAsFar) {
    const int w = 64;
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(w) * w * 3, 255);
    const std::vector<KeepArea> keeps = areas(12);
    LayerRules rules = spacedBy(3.0);
    rules.keepOuts = {LayerKeep{0, 4, 0}, LayerKeep{1, 2.5, 0}, LayerKeep{2, 6, 0}};
    SpacedRun run;
    run.masks = {MaskView{rgb.data(), w, w}};
    run.landmass = 500;
    run.lists = {SpacedList{Channel::Red, 8, rules, 0}};
    run.areas = &keeps;
    run.originEast = kEast;
    run.originNorth = kNorth;
    EvenRand rand(4);
    std::int64_t placed = 0;
    const SpacedResult r = placeSpaced(run, rand, [&](const std::vector<SpacedObject>& objects, std::int64_t) {
        for (const SpacedObject& o : objects) {
            const Verdict v = judge(keeps, rules, o.at.x + kEast, o.at.y + kNorth);
            EXPECT_TRUE(v.kept || !v.sure) << o.at.x << ", " << o.at.y;
            ++placed;
        }
        return true;
    });
    EXPECT_GT(placed, 1000);
    EXPECT_GT(r.leftOut[0][Cause::KeepOut], 0);
    EXPECT_EQ(r.placed[0] + r.leftOut[0].total(), r.asked[0]);
}
