// Clumps in the spaced pass: the clumps' objects are a layer's candidates,
// which its spacing thins (no two printed closer than the spacing), the
// same objects whatever the threads and the windows of rows; at a spacing
// of 0 they are the clumps' objects themselves, as the lists pass keeps
// them; a list beside them that is not spaced keeps its objects.
#include <algorithm>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "engine/count/counting.h"
#include "engine/count/density.h"
#include "engine/mask/mask_rows.h"
#include "engine/place/clustered.h"
#include "engine/place/spaced.h"
#include "spaced_points.h"

using namespace velstra2;
using namespace velstra2::test;

namespace {

constexpr int kW = 120, kLandmass = 360;
const Cluster kClumps{9, 2};

// Bright patches of several values in red and green, dark between them.
std::vector<std::uint8_t> patches() {
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(kW) * kW * kBytesPerPixel, 0);
    for (int r = 0; r < kW; ++r)
        for (int c = 0; c < kW; ++c) {
            const int p = (r / 20 + c / 15) % 4;
            rgb[static_cast<std::size_t>((r * kW + c) * 3)] = static_cast<std::uint8_t>(p * 80);
            rgb[static_cast<std::size_t>((r * kW + c) * 3 + 1)] = static_cast<std::uint8_t>(255 - p * 60);
        }
    return rgb;
}

// A run of the red list clumped (or not) at `redSpacing` and the green one
// at `greenSpacing` (unset: not spaced), keyed by seed 8.
struct Run {
    std::unique_ptr<ClusterField> field;
    std::vector<std::vector<std::int64_t>> perRow;
    SpacedRun run;
};
std::unique_ptr<Run> runOf(const MaskView& mask, bool clumped, std::optional<double> redSpacing,
                           std::optional<double> greenSpacing, int threads) {
    auto r = std::make_unique<Run>();
    r->field = std::make_unique<ClusterField>(clusterFieldOf(mask, Channel::Red, 6, kClumps, kLandmass));
    r->perRow = {countObjectsPerRow(mask, Channel::Red, 6), countObjectsPerRow(mask, Channel::Green, 2)};
    r->run.masks = {mask};
    r->run.landmass = kLandmass;
    r->run.threads = threads;
    r->run.keySeed = 8;
    SpacedList red{Channel::Red, 6, spacedBy(redSpacing), 0, &r->perRow[0]};
    if (clumped) red.cluster = r->field.get();
    r->run.lists = {red, SpacedList{Channel::Green, 2, spacedBy(greenSpacing), 0, &r->perRow[1]}};
    return r;
}

std::vector<SpacedObject> ofList(const Placed& p, std::uint32_t list) {
    std::vector<SpacedObject> v;
    for (const SpacedObject& o : p.objects)
        if (o.list == list) v.push_back(o);
    return v;
}

bool sameObjects(const std::vector<SpacedObject>& a, const std::vector<SpacedObject>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const SpacedObject& x, const SpacedObject& y) {
        return x.at.x == y.at.x && x.at.y == y.at.y && x.at.direction == y.at.direction && x.list == y.list;
    });
}

TEST(ClumpedSpaced, TheSpacingThinsTheClumps) {
    const std::vector<std::uint8_t> rgb = patches();
    const MaskView mask{rgb.data(), kW, kW};
    // Both lists of one spacing, the clumped one's candidates among the
    // others'.
    const auto one = runOf(mask, true, 1.2, 1.2, 1);
    const Placed p = place(one->run, 3);
    EXPECT_GE(closest(p.points, kLandmass, 1.2), 1.2);
    // Its candidates are the clumps' objects, as many as the mask asks for
    // within a cluster process's bounds; the spacing leaves some out.
    const std::int64_t asked = countObjects(mask, Channel::Red, 6);
    EXPECT_NEAR(static_cast<double>(p.result.asked[0]), static_cast<double>(asked), 4 * std::sqrt(asked * (1 + kClumps.objects)));
    EXPECT_LT(p.result.placed[0], p.result.asked[0]);
    EXPECT_GT(p.result.placed[0], p.result.asked[0] / 3);
    EXPECT_EQ(p.result.leftOut[0][Cause::Spacing], p.result.asked[0] - p.result.placed[0]);
    // Whatever the threads, and through windows of the rows the pass holds.
    for (const int threads : {2, 4}) {
        const auto many = runOf(mask, true, 1.2, 1.2, threads);
        EXPECT_TRUE(sameObjects(place(many->run, 3).objects, p.objects)) << threads << " threads";
    }
    RasterRowReader reader(mask);
    const auto windowed = runOf(mask, true, 1.2, 1.2, 3);
    MaskRows rows(reader, kW, spacedRowsHeld(windowed->run, 0));
    windowed->run.masks = {rows.view()};
    EXPECT_TRUE(sameObjects(place(windowed->run, 3).objects, p.objects)) << "a window of " << rows.capacity() << " rows";
}

TEST(ClumpedSpaced, AtNoSpacingTheClumpsThemselves) {
    const std::vector<std::uint8_t> rgb = patches();
    const MaskView mask{rgb.data(), kW, kW};
    const auto zero = runOf(mask, true, 0.0, std::nullopt, 2);
    const Placed p = place(zero->run, 3);
    // The clumps' objects where they land, kept by the mask's chance.
    ClusterChildren children(*zero->field, 8, 0);
    std::vector<ClusterChild> all;
    children.landingIn(0, clusterScan(kW, 0), all);
    std::vector<SpacedObject> expected;
    for (const ClusterChild& c : all) {
        const std::uint64_t key = children.keyOf(c.number);
        if (children.keeps(c, objectsPerPixel(rgb[(std::size_t{c.row} * kW + c.column) * 3], 6), key))
            expected.push_back(SpacedObject{Placement{c.x, c.y, ClusterChildren::direction(key)}, 0, 0});
    }
    std::vector<SpacedObject> red = ofList(p, 0);
    const auto byPlace = [](const SpacedObject& a, const SpacedObject& b) { return a.at.y != b.at.y ? a.at.y < b.at.y : a.at.x < b.at.x; };
    std::sort(red.begin(), red.end(), byPlace);
    std::sort(expected.begin(), expected.end(), byPlace);
    EXPECT_TRUE(sameObjects(red, expected)) << red.size() << " against " << expected.size();
    // The green list, not spaced, keeps the objects it has beside the red
    // list scattered: the clumps pass over the sequence's draws.
    const auto scattered = runOf(mask, false, 0.0, std::nullopt, 2);
    EXPECT_TRUE(sameObjects(ofList(place(scattered->run, 3), 1), ofList(p, 1)));
}

}  // namespace
