// The spaced scatter, judged by what it places: the distance kept between
// objects as their lines print them, how many the mask's density yields
// below and at saturation, no direction or seam to be seen, the mix of the
// types of one channel, and the same objects whatever the threads.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/count/counting.h"
#include "engine/count/density.h"
#include "engine/place/spaced.h"
#include "spaced_points.h"

using namespace velstra2;

using namespace velstra2::test;

TEST(SpacedScatter, NoTwoPrintedObjectsCloserThanTheSpacing) {
    // Spacing well below, at and above the square size, a mask of steps, on
    // landmasses whose texts keep from one decimal (20480 m) to six.
    std::vector<std::uint8_t> steps(64 * 64 * kBytesPerPixel);
    for (std::size_t i = 0; i < steps.size(); ++i) steps[i] = static_cast<std::uint8_t>((i / 3 % 64) * 4 + (i / 192));
    struct Case { int landmass, density; double spacing; };
    const Case cases[] = {{64, 100, 0.3}, {64, 20, 1.0}, {640, 100, 23.0}, {20480, 100, 120.0}, {20480, 50, 400.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE("L " + std::to_string(c.landmass) + ", R " + std::to_string(c.spacing));
        const SpacedRun run = oneSpacing(MaskView{steps.data(), 64, 64}, c.landmass, c.spacing, {{Channel::Red, c.density}}, 2);
        const Placed p = place(run, 5);
        ASSERT_GT(p.points.size(), 50u);
        EXPECT_GE(closest(p.points, c.landmass, c.spacing), c.spacing);
        EXPECT_LT(p.result.placed[0], p.result.asked[0]);  // the spacing did leave some out
        EXPECT_EQ(p.result.asked[0], countObjects(run.masks[0], Channel::Red, c.density));
    }
}

TEST(SpacedScatter, TheMaskSetsTheDensityUpToADenseRandomPacking) {
    // White, on squares large next to the distances between objects, so
    // the fixed count of each square leaves no trace of its edges.
    const std::vector<std::uint8_t> white = filled(64, 255);
    const MaskView mask{white.data(), 64, 64};
    // Sparse: under 0.01 neighbours expected within the spacing (100
    // objects a 64 square metres).
    {
        const double spacing = std::sqrt(0.0099 * 64 / (100 * kPi));
        const Placed p = place(oneSpacing(mask, 512, spacing, {{Channel::Red, 100}}, 2), 1);
        EXPECT_EQ(p.result.asked[0], 100 * 64 * 64);
        EXPECT_GE(static_cast<double>(p.result.placed[0]), 0.98 * static_cast<double>(p.result.asked[0]));
        const Isotropy iso = isotropy(p.points, 512, 1.0);
        EXPECT_LT(iso.chiDirections, kChi35);
        EXPECT_LT(std::abs(iso.correlationXY), 0.01);
        EXPECT_LT(std::abs(iso.correlationOffset), 0.02);
    }
    // Saturated: 4 asked per spacing squared; a random packing holds about
    // 0.70.
    {
        const double spacing = 1.6;  // 100 a 64 square metres: 4 a 2.56
        const Placed p = place(oneSpacing(mask, 512, spacing, {{Channel::Red, 100}}, 2), 1);
        const double perSquare = static_cast<double>(p.result.placed[0]) / (512.0 * 512.0 / (spacing * spacing));
        EXPECT_GE(perSquare, 0.6);
        EXPECT_LT(perSquare, 0.70);
        EXPECT_GE(closest(p.points, 512, spacing), spacing);
        const Isotropy iso = isotropy(p.points, 512, spacing);
        EXPECT_GT(iso.counted, 10000);
        EXPECT_LT(iso.chiDirections, kChi35);
        EXPECT_LT(std::abs(iso.correlationXY), 0.01);
        EXPECT_LT(std::abs(iso.correlationOffset), 0.02);
    }
}

TEST(SpacedScatter, DirectionsAndSeamsShowNoPatternAtSaturation) {
    // Tall and wide landmasses cut into many bands, some a few spacings
    // high: neither the scan's direction, the squares' edges nor the bands'
    // seams may show in the nearest neighbours, nor in how densely the rows
    // are filled. The large case (some 2.7 million objects) finds what a
    // smaller one misses: candidates that tried again anywhere in their
    // square left fewer neighbours along the axes (chi-square about 80).
    // The directions are those between the positions themselves: as
    // printed, positions lie on steps of 0.001 m (0.01 m from 1000 m on),
    // and at saturation many neighbours sit at the spacing to within a
    // step, so the printed directions gather on the few steps near that
    // circle.
    struct Case { int width, landmass, density; double spacing; };
    const Case cases[] = {{256, 1024, 100, 2.0}, {1024, 1024, 25, 0.5}};
    for (const Case& c : cases) {
        SCOPED_TRACE("W " + std::to_string(c.width) + ", L " + std::to_string(c.landmass));
        const std::vector<std::uint8_t> white = filled(c.width, 255);
        const Placed p = place(oneSpacing(MaskView{white.data(), c.width, c.width}, c.landmass, c.spacing,
                                         {{Channel::Red, c.density}}, 2), 3);
        const Isotropy iso = isotropy(p.exact, c.landmass, c.spacing);
        EXPECT_GT(iso.counted, static_cast<std::int64_t>(p.exact.size() * 9 / 10));
        EXPECT_LT(iso.chiDirections, kChi35);
        EXPECT_LT(std::abs(iso.correlationOffset), 0.02);
        // Objects per strip one spacing high, and one spacing wide: no strip
        // (a seam between bands of rows, or between the strips of columns
        // a band is tried in) stands out.
        std::vector<double> rows(static_cast<std::size_t>(c.landmass / c.spacing), 0), columns(rows.size(), 0);
        for (const Point& q : p.points) {
            rows[std::min(rows.size() - 1, static_cast<std::size_t>(q.y / c.spacing))] += 1;
            columns[std::min(columns.size() - 1, static_cast<std::size_t>(q.x / c.spacing))] += 1;
        }
        const double mean = static_cast<double>(p.points.size()) / static_cast<double>(rows.size());
        for (std::size_t i = 1; i + 1 < rows.size(); ++i) {
            EXPECT_NEAR(rows[i], mean, 6 * std::sqrt(mean)) << "row " << i;
            EXPECT_NEAR(columns[i], mean, 6 * std::sqrt(mean)) << "column " << i;
        }
    }
}

TEST(SpacedScatter, TypesOfAChannelKeepTheirMixAtSaturation) {
    // pine:6 and birch:4 from red, reed:5 from blue, on a mask red on the
    // left half, blue everywhere: one pass, the spacing between all alike.
    std::vector<std::uint8_t> mask(256 * 256 * kBytesPerPixel, 0);
    for (std::size_t p = 0; p < 256 * 256; ++p) {
        mask[3 * p] = p % 256 < 128 ? 255 : 0;
        mask[3 * p + 2] = 255;
    }
    const SpacedRun run = oneSpacing(MaskView{mask.data(), 256, 256}, 256, 1.0,
                        {{Channel::Red, 60}, {Channel::Red, 40}, {Channel::Blue, 5}}, 2);
    const Placed p = place(run, 11);
    const double pine = static_cast<double>(p.result.placed[0]), birch = static_cast<double>(p.result.placed[1]);
    EXPECT_NEAR(pine / (pine + birch), 0.6, 0.03);
    EXPECT_NEAR(static_cast<double>(p.result.asked[0]) / static_cast<double>(p.result.asked[0] + p.result.asked[1]), 0.6, 0.01);
    EXPECT_EQ(p.result.asked[0] + p.result.asked[1], 128 * 256 * 100);
    EXPECT_EQ(p.result.asked[2], 256 * 256 * 5);
    EXPECT_GT(p.result.placed[2], 0);
    EXPECT_GE(closest(p.points, 256, 1.0), 1.0);
    // Red's types stay on the left half; the blue list fills both.
    std::int64_t redRight = 0, blueRight = 0;
    for (const Point& q : p.points) {
        if (q.x < 128.5) continue;
        (q.list == 2 ? blueRight : redRight) += 1;
    }
    EXPECT_EQ(redRight, 0);
    EXPECT_GT(blueRight, 256 * 100 * 6 / 10);
}

TEST(SpacedScatter, TheSeedAloneDecidesTheObjects) {
    // Some ten bands, on one, two and three threads.
    std::vector<std::uint8_t> mask(200 * 200 * kBytesPerPixel);
    for (std::size_t i = 0; i < mask.size(); ++i) mask[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 13);
    SpacedRun run = oneSpacing(MaskView{mask.data(), 200, 200}, 1000, 2.0, {{Channel::Green, 30}, {Channel::Blue, 7}}, 1);
    const Placed one = place(run, 77);
    EXPECT_EQ(one.result.candidates, countObjects(run.masks[0], Channel::Green, 30) + countObjects(run.masks[0], Channel::Blue, 7));
    for (int threads : {2, 3}) {
        run.threads = threads;
        const Placed many = place(run, 77);
        ASSERT_EQ(many.objects.size(), one.objects.size());
        for (std::size_t i = 0; i < one.objects.size(); ++i) {
            ASSERT_EQ(many.objects[i].at.x, one.objects[i].at.x) << i;
            ASSERT_EQ(many.objects[i].at.y, one.objects[i].at.y) << i;
            ASSERT_EQ(many.objects[i].at.direction, one.objects[i].at.direction) << i;
            ASSERT_EQ(many.objects[i].list, one.objects[i].list) << i;
        }
    }
    const Placed other = place(run, 78);
    EXPECT_NE(other.objects.front().at.x, one.objects.front().at.x);
    // The generator ends after four draws a candidate, stopped or not.
    EvenRand rand(77), expected(77);
    expected.discard(kSpacedDrawsPerCandidate * static_cast<std::uint64_t>(one.result.candidates));
    const SpacedResult stopped = placeSpaced(run, rand, [](const std::vector<SpacedObject>&, std::int64_t) { return false; });
    EXPECT_FALSE(stopped.complete);
    EXPECT_TRUE(rand == expected);
}

// Prepares each band in its slot (on the pass's threads) and checks, when
// the band is taken, that its slot still holds what was prepared for it.
class SlotChecker : public SpacedReceiver {
public:
    void begin(int slots) override { held.assign(static_cast<std::size_t>(slots), {}); }
    void prepare(int slot, const std::vector<SpacedObject>& objects) override {
        if (++prepared == throwAt) throw std::runtime_error("prepare failed");
        held[static_cast<std::size_t>(slot)] = objects;
    }
    bool take(int slot, const std::vector<SpacedObject>& objects, std::int64_t) override {
        const std::vector<SpacedObject>& mine = held[static_cast<std::size_t>(slot)];
        sameAsPrepared = sameAsPrepared && mine.size() == objects.size() &&
                         std::equal(mine.begin(), mine.end(), objects.begin(), [](const SpacedObject& a, const SpacedObject& b) {
                             return a.at.x == b.at.x && a.at.y == b.at.y && a.list == b.list;
                         });
        held[static_cast<std::size_t>(slot)].clear();
        all.insert(all.end(), objects.begin(), objects.end());
        ++taken;
        return true;
    }
    std::vector<std::vector<SpacedObject>> held;
    std::vector<SpacedObject> all;
    std::atomic<int> prepared{0};
    int throwAt = -1;
    int taken = 0;
    bool sameAsPrepared = true;
};

TEST(SpacedScatter, EachBandIsPreparedInItsSlotAndTakenInOrder) {
    std::vector<std::uint8_t> mask(200 * 200 * kBytesPerPixel);
    for (std::size_t i = 0; i < mask.size(); ++i) mask[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 13);
    SpacedRun run = oneSpacing(MaskView{mask.data(), 200, 200}, 1000, 2.0, {{Channel::Green, 30}, {Channel::Blue, 7}}, 1);
    const Placed one = place(run, 5);
    for (int threads : {1, 2, 3}) {
        run.threads = threads;
        SlotChecker receiver;
        EvenRand rand(5);
        placeSpaced(run, rand, receiver);
        EXPECT_TRUE(receiver.sameAsPrepared) << threads;
        EXPECT_GT(receiver.taken, static_cast<int>(receiver.held.size())) << "every slot used more than once";
        ASSERT_EQ(receiver.all.size(), one.objects.size()) << threads;
        for (std::size_t i = 0; i < one.objects.size(); ++i) ASSERT_EQ(receiver.all[i].at.x, one.objects[i].at.x) << i;

        // A receiver's failure ends the pass: the threads stop and it is
        // passed on, with the generator past every candidate.
        SlotChecker failing;
        failing.throwAt = 3;
        EvenRand failed(5), expected(5);
        expected.discard(kSpacedDrawsPerCandidate * static_cast<std::uint64_t>(one.result.candidates));
        EXPECT_THROW(placeSpaced(run, failed, failing), std::runtime_error) << threads;
        EXPECT_LT(failing.taken, receiver.taken);
        EXPECT_TRUE(failed == expected);
    }
}

TEST(SpacedScatter, PrintedValueIsTheListsText) {
    for (float v : {0.0f, 1.0f / 32767, 0.5f, 9.999995f, 12.3456789f, 99999.95f, 123456.5f, 499999.97f, -179.99f,
                    1e-15f, 2047.99995f}) {
        EXPECT_EQ(printedValue(v), asPrinted(v)) << v;
    }
}
