// Layers of the spaced scatter: each type its own spacing, objects of two
// types at least half their spacings apart, larger spacings placed first.
// Judged by what they place: the distances between the printed positions,
// how much of the ground the layers fill, no direction or seam in a smaller
// layer placed after a larger one, and the same objects whatever the threads.
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/count/counting.h"
#include "engine/count/density.h"
#include "engine/mask/mask_rows.h"
#include "engine/mask/row_reader.h"
#include "engine/place/spaced.h"
#include "spaced_points.h"

using namespace velstra2;
using namespace velstra2::test;

namespace {

SpacedList layer(Channel channel, int density, std::optional<double> spacing, std::size_t mask = 0) {
    return SpacedList{channel, density, spacedBy(spacing), mask};
}

SpacedRun runOf(const MaskView& mask, int landmass, std::vector<SpacedList> lists, int threads = 2) {
    SpacedRun run;
    run.masks = {mask};
    run.landmass = landmass;
    run.lists = std::move(lists);
    run.threads = threads;
    return run;
}

// Pairs of printed positions nearer than the half sum of their lists'
// spacings (lists without one keep no distance; a list of spacing 0 none
// from itself).
std::int64_t tooNear(const std::vector<Point>& pts, const SpacedRun& run, double landmass) {
    double widest = 0;
    for (const SpacedList& l : run.lists) widest = std::max(widest, l.rules.spacing.value_or(0));
    if (widest == 0) return 0;
    const PointGrid grid(pts, landmass, widest);
    std::int64_t near = 0;
    for (std::size_t i = 0; i < pts.size(); ++i) {
        const auto& si = run.lists[pts[i].list].rules.spacing;
        if (!si) continue;
        grid.forEachWithin(i, 1, [&](std::size_t j) {
            const auto& sj = run.lists[pts[j].list].rules.spacing;
            if (j <= i || !sj) return;
            const double d = std::hypot(pts[j].x - pts[i].x, pts[j].y - pts[i].y);
            if (d < (*si + *sj) / 2) ++near;
        });
    }
    return near;
}

std::vector<Point> ofList(const std::vector<Point>& pts, std::uint32_t list) {
    std::vector<Point> out;
    for (const Point& p : pts)
        if (p.list == list) out.push_back(p);
    return out;
}

// A mask of steps: every value from 0 to 255 along the rows and columns.
std::vector<std::uint8_t> steps(int width) {
    std::vector<std::uint8_t> m(static_cast<std::size_t>(width) * width * kBytesPerPixel);
    for (std::size_t i = 0; i < m.size(); ++i)
        m[i] = static_cast<std::uint8_t>((i / 3 % static_cast<std::size_t>(width)) * 256 / static_cast<std::size_t>(width) +
                                         (i / 3 / static_cast<std::size_t>(width)) % 4);
    return m;
}

}  // namespace

TEST(LayeredScatter, EveryPairKeepsHalfItsSpacingsAndEachTypeItsOwn) {
    // Spacings below, near and above the square size, types of one channel
    // in different layers, a type of spacing 0 and one not spaced at all.
    const std::vector<std::uint8_t> mask = steps(64);
    struct Case {
        int landmass;
        std::vector<SpacedList> lists;
    };
    const Case cases[] = {
        {64,
         {layer(Channel::Red, 4, 3.0), layer(Channel::Red, 20, 1.0), layer(Channel::Green, 60, 0.25),
          layer(Channel::Green, 10, 0.0), layer(Channel::Blue, 5, std::nullopt)}},
        {640, {layer(Channel::Red, 3, 23.0), layer(Channel::Red, 12, 8.0), layer(Channel::Red, 40, 2.0)}},
        {20480, {layer(Channel::Green, 8, 700.0), layer(Channel::Blue, 30, 120.0), layer(Channel::Blue, 30, 0.0)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("L " + std::to_string(c.landmass));
        const SpacedRun run = runOf(MaskView{mask.data(), 64, 64}, c.landmass, c.lists);
        const Placed p = place(run, 7);
        EXPECT_EQ(tooNear(p.points, run, c.landmass), 0);
        std::int64_t asked = 0, counted = 0;
        for (std::size_t l = 0; l < run.lists.size(); ++l) {
            SCOPED_TRACE("list " + std::to_string(l));
            asked += p.result.asked[l];
            counted += countObjects(run.masks[0], run.lists[l].channel, run.lists[l].density);
            EXPECT_GT(p.result.placed[l], 0);
            // Those not spaced are all kept; those of a spaced layer give
            // way to a larger layer or their own.
            if (!run.lists[l].rules.spacing) {
                EXPECT_EQ(p.result.placed[l], p.result.asked[l]);
            } else if (l > 0) {
                EXPECT_LT(p.result.placed[l], p.result.asked[l]);
            }
        }
        EXPECT_EQ(asked, counted);
    }
}

TEST(LayeredScatter, ALargerLayerIsPlacedAsItWouldBeAlone) {
    // Big before small: the smaller layers change nothing of the largest,
    // which keeps the objects it has alone (the same candidates, drawn
    // from the same sequence).
    const std::vector<std::uint8_t> mask = steps(64);
    const MaskView view{mask.data(), 64, 64};
    const SpacedRun alone = runOf(view, 256, {layer(Channel::Red, 6, 5.0), layer(Channel::Green, 30, std::nullopt)});
    const SpacedRun layered = runOf(view, 256, {layer(Channel::Red, 6, 5.0), layer(Channel::Green, 30, 1.0)});
    const std::vector<Point> a = ofList(place(alone, 3).exact, 0), b = ofList(place(layered, 3).exact, 0);
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        ASSERT_EQ(a[i].x, b[i].x) << i;
        ASSERT_EQ(a[i].y, b[i].y) << i;
    }
}

TEST(LayeredScatter, ASmallerLayerShowsNoDirectionOrSeam) {
    // Bushes 1 m apart filling what trees 4 m apart left, on a white mask of
    // 4 m squares: the bushes' nearest bush lies in no direction more than
    // another, and no strip of rows (a band's seam) is fuller or emptier
    // than the trees' gaps make any strip.
    const std::vector<std::uint8_t> white = filled(64, 255);
    const SpacedRun run = runOf(MaskView{white.data(), 64, 64}, 256,
                                {layer(Channel::Red, 2, 4.0), layer(Channel::Red, 40, 1.0)});
    const Placed p = place(run, 5);
    const std::vector<Point> bushes = ofList(p.exact, 1);
    ASSERT_GT(bushes.size(), 10000u);
    const Isotropy iso = isotropy(bushes, 256, 1.0);
    EXPECT_GT(iso.counted, static_cast<std::int64_t>(bushes.size() * 8 / 10));
    EXPECT_LT(iso.chiDirections, kChi35);
    EXPECT_LT(std::abs(iso.correlationOffset), 0.02);
    std::vector<double> strips(256, 0);
    for (const Point& q : bushes) strips[std::min<std::size_t>(255, static_cast<std::size_t>(q.y))] += 1;
    std::vector<double> sorted(strips.begin() + 1, strips.end() - 1);
    std::sort(sorted.begin(), sorted.end());
    const double median = sorted[sorted.size() / 2];
    std::vector<double> deviations;
    for (double s : sorted) deviations.push_back(std::abs(s - median));
    std::sort(deviations.begin(), deviations.end());
    const double sigma = 1.4826 * deviations[deviations.size() / 2];
    for (std::size_t i = 1; i + 1 < strips.size(); ++i) EXPECT_NEAR(strips[i], median, 6 * sigma + 1) << i;
}

TEST(LayeredScatter, FewAskedForAreNearlyAllKept) {
    // Under 0.01 neighbours expected within each distance: at least 98 %
    // of every layer is kept.
    const std::vector<std::uint8_t> white = filled(64, 255);
    const double big = std::sqrt(0.0099 * 64 / (10 * kPi)), small = big / 4;
    const SpacedRun run = runOf(MaskView{white.data(), 64, 64}, 512,
                                {layer(Channel::Red, 10, big), layer(Channel::Green, 10, small)});
    const Placed p = place(run, 1);
    for (std::size_t l = 0; l < 2; ++l)
        EXPECT_GE(static_cast<double>(p.result.placed[l]), 0.98 * static_cast<double>(p.result.asked[l])) << l;
}

TEST(LayeredScatter, TwoLayersFillTheGround) {
    // Spacings 4:1, each layer asking 4 per its spacing squared on a white
    // mask: the larger fills as it does alone (at least 0.6 per S²), and
    // the discs of both (diameter S) cover at least 60 % of the ground.
    const std::vector<std::uint8_t> white = filled(64, 255);
    const double landmass = 256, big = 4, small = 1;
    const SpacedRun run = runOf(MaskView{white.data(), 64, 64}, 256,
                                {layer(Channel::Red, 4, big), layer(Channel::Red, 64, small)});
    const Placed p = place(run, 9);
    EXPECT_EQ(tooNear(p.points, run, landmass), 0);
    EXPECT_GE(static_cast<double>(p.result.placed[0]) / (landmass * landmass / (big * big)), 0.6);
    // The ground in cells an eighth of the small spacing wide, a cell
    // covered when its centre lies within a disc.
    const double cell = small / 8;
    const auto n = static_cast<std::size_t>(landmass / cell);
    std::vector<std::uint8_t> covered(n * n, 0);
    for (const Point& q : p.points) {
        const double r = (q.list == 0 ? big : small) / 2;
        const auto c0 = static_cast<std::int64_t>(std::floor((q.x - r) / cell)), c1 = static_cast<std::int64_t>((q.x + r) / cell);
        const auto r0 = static_cast<std::int64_t>(std::floor((q.y - r) / cell)), r1 = static_cast<std::int64_t>((q.y + r) / cell);
        for (std::int64_t y = std::max<std::int64_t>(r0, 0); y <= std::min<std::int64_t>(r1, static_cast<std::int64_t>(n) - 1); ++y)
            for (std::int64_t x = std::max<std::int64_t>(c0, 0); x <= std::min<std::int64_t>(c1, static_cast<std::int64_t>(n) - 1); ++x)
                if (std::hypot((static_cast<double>(x) + 0.5) * cell - q.x, (static_cast<double>(y) + 0.5) * cell - q.y) <= r)
                    covered[static_cast<std::size_t>(y) * n + static_cast<std::size_t>(x)] = 1;
    }
    std::size_t inside = 0;
    for (std::uint8_t c : covered) inside += c;
    EXPECT_GE(static_cast<double>(inside) / static_cast<double>(covered.size()), 0.6);
}

TEST(LayeredScatter, TypesOfOneSpacingKeepTheirMix) {
    // pine:60 and birch:40 at 2 m, with bushes of 0.5 m from the same
    // channel: the mix of the two trees holds at saturation.
    const std::vector<std::uint8_t> white = filled(64, 255);
    const SpacedRun run = runOf(MaskView{white.data(), 64, 64}, 256,
                                {layer(Channel::Red, 60, 2.0), layer(Channel::Red, 40, 2.0), layer(Channel::Red, 30, 0.5)});
    const Placed p = place(run, 11);
    const double pine = static_cast<double>(p.result.placed[0]), birch = static_cast<double>(p.result.placed[1]);
    EXPECT_NEAR(pine / (pine + birch), 0.6, 0.03);
    EXPECT_GT(p.result.placed[2], 0);
}

TEST(LayeredScatter, TheSeedAloneDecidesTheObjects) {
    std::vector<std::uint8_t> mask(200 * 200 * kBytesPerPixel);
    for (std::size_t i = 0; i < mask.size(); ++i) mask[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 13);
    SpacedRun run = runOf(MaskView{mask.data(), 200, 200}, 1000,
                          {layer(Channel::Green, 3, 9.0), layer(Channel::Green, 20, 2.0), layer(Channel::Blue, 7, 0.0),
                           layer(Channel::Red, 2, std::nullopt)},
                          1);
    const Placed one = place(run, 77);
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
    // The generator ends after four draws a candidate.
    EvenRand rand(77), expected(77);
    expected.discard(kSpacedDrawsPerCandidate * static_cast<std::uint64_t>(one.result.candidates));
    placeSpaced(run, rand, [](const std::vector<SpacedObject>&, std::int64_t) { return true; });
    EXPECT_TRUE(rand == expected);
}

TEST(LayeredScatter, LayersOfMasksOfDifferentSizesKeepTheirDistances) {
    // Trees from a 64-pixel mask, bushes from a 100-pixel one and grass from
    // a 37-pixel one (squares of 4, 2.56 and about 6.9 m on 256 m): every
    // pair keeps half its spacings whatever mask it came from, each list
    // draws what its own mask asks, and the threads change nothing.
    const std::vector<std::uint8_t> a = steps(64), b = steps(100), c = filled(37, 200);
    SpacedRun run;
    run.masks = {MaskView{a.data(), 64, 64}, MaskView{b.data(), 100, 100}, MaskView{c.data(), 37, 37}};
    run.landmass = 256;
    run.lists = {layer(Channel::Red, 3, 5.0, 0), layer(Channel::Green, 6, 1.5, 1),
                 layer(Channel::Blue, 60, 0.5, 2), layer(Channel::Red, 2, 1.5, 1)};
    run.threads = 1;
    const Placed one = place(run, 21);
    EXPECT_EQ(tooNear(one.points, run, 256), 0);
    for (std::size_t l = 0; l < run.lists.size(); ++l) {
        EXPECT_EQ(one.result.asked[l], countObjects(run.masks[run.lists[l].mask], run.lists[l].channel,
                                                    run.lists[l].density))
            << l;
        EXPECT_GT(one.result.placed[l], 0) << l;
    }
    // No list strays where its mask asks for nothing, left of the first
    // column of its mask that yields an object (the steps masks are dark
    // at their left edge), though objects try again up to 10 m away.
    for (std::size_t l = 0; l < run.lists.size(); ++l) {
        const SpacedList& list = run.lists[l];
        const MaskView& m = run.masks[list.mask];
        std::int64_t first = m.width;
        for (std::int64_t i = 0; i < m.width * m.width; ++i)
            if (objectsPerPixel(m.rgb[3 * i + static_cast<int>(list.channel)], list.density) > 0)
                first = std::min(first, i % m.width);
        const double edge = static_cast<double>(first) * 256.0 / static_cast<double>(m.width);
        for (const Point& q : one.points) {
            if (q.list == l) {
                ASSERT_GE(q.x, edge - 1e-3) << l;
            }
        }
    }
    run.threads = 3;
    const Placed many = place(run, 21);
    ASSERT_EQ(many.objects.size(), one.objects.size());
    for (std::size_t i = 0; i < one.objects.size(); ++i) {
        ASSERT_EQ(many.objects[i].at.x, one.objects[i].at.x) << i;
        ASSERT_EQ(many.objects[i].list, one.objects[i].list) << i;
    }
}

// Masks read a row at a time through windows just large enough for the
// pass, each decoded as the bands reach it and dropped behind them, with
// the counting read's counts: the objects of the masks held whole, on any
// number of threads.
TEST(LayeredScatter, MasksReadARowAtATimeGiveTheSameObjects) {
    const std::vector<std::uint8_t> a = steps(64), b = steps(100), c = filled(160, 200), d = filled(256, 255);
    SpacedRun several;
    several.masks = {MaskView{a.data(), 64, 64}, MaskView{b.data(), 100, 100}, MaskView{c.data(), 160, 160}};
    several.landmass = 256;
    several.lists = {layer(Channel::Red, 3, 5.0, 0), layer(Channel::Green, 6, 1.5, 1),
                     layer(Channel::Blue, 60, 0.5, 2), layer(Channel::Red, 2, std::nullopt, 1),
                     layer(Channel::Green, 9, 0.3, 0)};
    // One mask whose window holds it whole: the pass decodes it as it goes.
    const SpacedRun one = runOf(MaskView{d.data(), 256, 256}, 256,
                                {layer(Channel::Red, 12, 1.0), layer(Channel::Green, 8, 0.4)});
    for (const SpacedRun& whole : {several, one}) {
        const Placed expected = place(whole, 5);
        ASSERT_GT(expected.objects.size(), 1000u);
        for (int threads : {1, 3}) {
            SCOPED_TRACE(threads);
            std::vector<std::unique_ptr<RasterRowReader>> readers;
            std::vector<std::unique_ptr<MaskRows>> windows;
            std::vector<std::vector<std::int64_t>> counts;
            for (const SpacedList& l : whole.lists) {
                RasterRowReader counter(whole.masks[l.mask]);
                counts.push_back(countRows(counter, {CountJob{l.channel, l.density}}).perRow[0]);
            }
            SpacedRun run = whole;
            run.threads = threads;
            for (std::size_t l = 0; l < run.lists.size(); ++l) run.lists[l].perRow = &counts[l];
            bool dropsRows = false;
            for (std::size_t m = 0; m < whole.masks.size(); ++m) {
                const std::int64_t held = spacedRowsHeld(run, m);
                dropsRows = dropsRows || held < whole.masks[m].width;
                readers.push_back(std::make_unique<RasterRowReader>(whole.masks[m]));
                windows.push_back(std::make_unique<MaskRows>(*readers.back(), whole.masks[m].width, held));
                run.masks[m] = windows.back()->view();
            }
            if (whole.masks.size() > 1) {
                EXPECT_TRUE(dropsRows) << "every window holds its whole mask";
            }
            const Placed streamed = place(run, 5);
            ASSERT_EQ(streamed.objects.size(), expected.objects.size());
            for (std::size_t i = 0; i < expected.objects.size(); ++i) {
                ASSERT_EQ(streamed.objects[i].at.x, expected.objects[i].at.x) << i;
                ASSERT_EQ(streamed.objects[i].at.y, expected.objects[i].at.y) << i;
                ASSERT_EQ(streamed.objects[i].list, expected.objects[i].list) << i;
            }
            for (std::size_t m = 0; m < windows.size(); ++m) EXPECT_EQ(windows[m]->decoded(), whole.masks[m].width);
        }
    }
}
