// Edges and a wandering density in the spaced pass: its candidates go
// through the acceptance step where they are drawn and at every try again,
// so the objects keep their spacing, thin towards the edges as the lists
// pass's do, and a candidate left out claims no ground (beyond the edge's
// reach nothing is thinner than without it); the same objects whatever the
// threads and the windows of rows.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "engine/count/counting.h"
#include "engine/mask/mask_rows.h"
#include "engine/place/spaced.h"

#include "edge_long_way.h"
#include "spaced_points.h"

using namespace velstra2;
using namespace velstra2::test;

namespace {

constexpr int kW = 256, kLandmass = 1024, kDensity = 40;

// Round patches of every value and holes between them.
std::vector<std::uint8_t> patches() {
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(kW) * kW * kBytesPerPixel, 0);
    for (int r = 0; r < kW; ++r)
        for (int c = 0; c < kW; ++c) {
            const double v = std::sin(c * 0.11) * std::cos(r * 0.09) + 0.35 * std::sin((c + 2 * r) * 0.05);
            rgb[static_cast<std::size_t>((r * kW + c) * 3)] = static_cast<std::uint8_t>(v < 0 ? 0 : std::min(255.0, 60 + 200 * v));
        }
    return rgb;
}

SpacedRun runOf(const std::vector<std::uint8_t>& rgb, const std::vector<std::int64_t>& perRow, const LayerRules& rules,
                int threads) {
    SpacedRun run;
    run.masks = {MaskView{rgb.data(), kW, kW}};
    run.landmass = kLandmass;
    run.threads = threads;
    run.keySeed = 6;
    run.lists = {SpacedList{Channel::Red, kDensity, rules, 0, &perRow}};
    return run;
}

LayerRules spacedWith(double spacing, double edge, bool wanders) {
    LayerRules rules = spacedBy(spacing);
    rules.edge = EdgeRule{edge, false};
    if (wanders) rules.wander = Wander{60, 0.6, std::nullopt};
    return rules;
}

// The objects of each tenth of the edge's distance from the edge (the last
// bins: one to three distances, and beyond), of every third row of squares.
std::vector<double> byDistance(const std::vector<std::uint8_t>& rgb, const Placed& p, double edge) {
    const float square = squareSize(kLandmass, kW);
    std::vector<double> bins(12, 0);
    for (const Point& o : p.exact) {
        if (static_cast<int>(o.y / square) % 3 != 0) continue;
        const double d = edgeLongWay(rgb, kW, kW, kDensity, square, false, 3 * edge, static_cast<float>(o.x),
                                     static_cast<float>(o.y));
        ++bins[d < edge ? static_cast<std::size_t>(d / edge * 10) : d < 3 * edge ? 10 : 11];
    }
    return bins;
}

bool sameObjects(const Placed& a, const Placed& b) {
    return std::equal(a.objects.begin(), a.objects.end(), b.objects.begin(), b.objects.end(),
                      [](const SpacedObject& x, const SpacedObject& y) {
                          return x.at.x == y.at.x && x.at.y == y.at.y && x.at.direction == y.at.direction &&
                                 x.number == y.number;
                      });
}

}  // namespace

TEST(NaturalSpaced, ObjectsKeepTheirSpacingAndThinTowardsTheEdges) {
    const std::vector<std::uint8_t> rgb = patches();
    const std::vector<std::int64_t> perRow = countObjectsPerRow(MaskView{rgb.data(), kW, kW}, Channel::Red, kDensity);
    const double edge = 24;
    // Little spacing: a candidate seldom meets another, so the share kept
    // rises as the lists pass's does.
    const Placed all = place(runOf(rgb, perRow, spacedWith(0.4, 0, false), 3), 5);
    const Placed thinned = place(runOf(rgb, perRow, spacedWith(0.4, edge, false), 3), 5);
    EXPECT_GE(closest(thinned.points, kLandmass, 0.4), 0.4);
    const std::vector<double> a = byDistance(rgb, all, edge), t = byDistance(rgb, thinned, edge);
    for (int bin = 0; bin < 10; ++bin) {
        ASSERT_GT(a[static_cast<std::size_t>(bin)], 2000) << bin;
        EXPECT_NEAR(t[static_cast<std::size_t>(bin)] / a[static_cast<std::size_t>(bin)], (bin + 0.5) / 10, 0.04) << bin;
    }
    EXPECT_NEAR(t[10] / a[10], 1, 0.01);
    EXPECT_EQ(t[11], a[11]);
    const LeftOut& out = thinned.result.leftOut[0];
    EXPECT_GT(out[Cause::Edge], 0);
    EXPECT_EQ(thinned.result.placed[0] + out.total(), thinned.result.asked[0]);
}

TEST(NaturalSpaced, ACandidateLeftOutClaimsNoGround) {
    const std::vector<std::uint8_t> rgb = patches();
    const std::vector<std::int64_t> perRow = countObjectsPerRow(MaskView{rgb.data(), kW, kW}, Channel::Red, kDensity);
    // Spacing enough to fill the ground: near the edge the candidates kept
    // take the ground of those left out, so the share kept there is well
    // above the chance (a candidate left out that claimed its place would
    // keep its neighbours out as a kept one does, and the share would fall
    // to the chance); beyond the edge's reach hardly anything changes.
    const double edge = 16, spacing = 2.5;
    const Placed all = place(runOf(rgb, perRow, spacedWith(spacing, 0, true), 2), 5);
    const Placed thinned = place(runOf(rgb, perRow, spacedWith(spacing, edge, true), 2), 5);
    EXPECT_GE(closest(thinned.points, kLandmass, spacing), spacing);
    EXPECT_GT(all.result.leftOut[0][Cause::Spacing], all.result.asked[0] / 3);
    const std::vector<double> a = byDistance(rgb, all, edge), t = byDistance(rgb, thinned, edge);
    for (int bin = 1; bin < 5; ++bin)
        EXPECT_GT(t[static_cast<std::size_t>(bin)] / a[static_cast<std::size_t>(bin)], 1.4 * (bin + 0.5) / 10) << bin;
    EXPECT_LT(t[0] / a[0], 0.25);
    EXPECT_NEAR(t[10] / a[10], 1, 0.02);
    EXPECT_NEAR(t[11] / a[11], 1, 0.02);
    const LeftOut& out = thinned.result.leftOut[0];
    EXPECT_GT(out[Cause::Edge], 0);
    EXPECT_GT(out[Cause::Variation], 0);
}

TEST(NaturalSpaced, TheSameObjectsOnAnyThreadsAndWindowOfRows) {
    const std::vector<std::uint8_t> rgb = patches();
    const MaskView mask{rgb.data(), kW, kW};
    const std::vector<std::int64_t> perRow = countObjectsPerRow(mask, Channel::Red, kDensity);
    LayerRules rules = spacedWith(1.5, 30, true);
    rules.edge.border = true;
    const Placed one = place(runOf(rgb, perRow, rules, 1), 9);
    EXPECT_GT(one.result.leftOut[0][Cause::Edge], 0);
    for (const int threads : {2, 4})
        EXPECT_TRUE(sameObjects(place(runOf(rgb, perRow, rules, threads), 9), one)) << threads << " threads";
    SpacedRun windowed = runOf(rgb, perRow, rules, 3);
    RasterRowReader reader(mask);
    const std::int64_t held = spacedRowsHeld(windowed, 0);
    ASSERT_LT(held, kW);
    MaskRows rows(reader, kW, held);
    windowed.masks = {rows.view()};
    EXPECT_TRUE(sameObjects(place(windowed, 9), one)) << "a window of " << held << " rows";
}
