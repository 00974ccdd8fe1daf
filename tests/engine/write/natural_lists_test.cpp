// Lists that thin out naturally: a list whose edges thin out, or whose
// density wanders, is the list without them with lines left out, in the
// same order, whatever the threads and the windows of rows. Near its edges
// it keeps a share of its objects that rises linearly with their distance
// from the nearest square that asks for nothing (and the border, with it),
// all of them beyond; a wandering density keeps about 1 / (1 + amount) of
// them, fewer here and more there at the scale of the noise's size.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "engine/count/counting.h"
#include "engine/count/density.h"
#include "engine/mask/mask_rows.h"
#include "engine/place/edge_field.h"
#include "engine/place/placing.h"
#include "engine/write/lists_pass.h"

#include "../place/edge_long_way.h"
#include "collect_sink.h"
#include "list_lines.h"

using namespace velstra2;
using velstra2::test::Collect;
using velstra2::test::leftOutOf;
using velstra2::test::linesOf;

namespace {

// Where each kept object lands, and its index in its list, from any thread.
struct Places final : PlacementSink {
    std::mutex mutex;
    std::vector<Placement> at;
    std::vector<std::int64_t> index;
    void placed(std::int64_t i, const Placement& p) override {
        std::lock_guard<std::mutex> lock(mutex);
        at.push_back(p);
        index.push_back(i);
    }
};

// A mask of patches and holes, every value between.
std::vector<std::uint8_t> patches(int w, unsigned seed) {
    std::mt19937 gen(seed);
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(w) * w * 3);
    for (int r = 0; r < w; ++r)
        for (int c = 0; c < w; ++c) {
            const double v = std::sin(c * 0.21) + std::cos(r * 0.17) + 0.6 * std::sin((c + r) * 0.05);
            const int noise = static_cast<int>(gen() % 40);
            const auto value = static_cast<std::uint8_t>(v < 0 ? 0 : std::min(255, static_cast<int>(v * 120) + noise));
            for (int k = 0; k < 3; ++k) rgb[(static_cast<std::size_t>(r) * w + c) * 3 + k] = value;
        }
    return rgb;
}

struct ListRun {
    std::string bytes;
    ListsPassResult result;
};

// One red list through the lists pass, its lines or (with `places`) its
// kept objects: windows of `rowsHeld` rows (0: the whole mask).
template <class Rand>
ListRun listOf(const std::vector<std::uint8_t>& rgb, int w, int landmass, int density, const LayerRules& rules,
           int threads, std::int64_t rowsHeld, PlacementSink* places = nullptr) {
    const MaskView mask{rgb.data(), w, w};
    const std::vector<std::int64_t> perRow = countObjectsPerRow(mask, Channel::Red, density);
    RasterRowReader reader(mask);
    auto rows = rowsHeld > 0 ? std::make_unique<MaskRows>(reader, w, rowsHeld) : std::make_unique<MaskRows>(mask);
    const Acceptance accept(rules, 5, 0);
    Collect sink;
    ListsPass pass;
    pass.masks.push_back(PassMask{rows.get(), squareSize(landmass, w)});
    pass.threads = threads;
    PassList l{0, Channel::Red, density, "t", &perRow, places == nullptr ? &sink : nullptr};
    l.accept = &accept;
    l.placements = places;
    pass.lists.push_back(l);
    ListRun out;
    out.result = placeLists(pass, Rand(5));
    out.bytes = std::move(sink.bytes);
    return out;
}

// The share kept of the objects at each tenth of the distance D from the
// edge (the last bin: D and beyond), by the long way's distances.
struct Ramp {
    std::vector<double> all = std::vector<double>(11, 0), kept = std::vector<double>(11, 0);
    double share(int bin) const { return kept[static_cast<std::size_t>(bin)] / all[static_cast<std::size_t>(bin)]; }
};

Ramp rampOf(const std::vector<std::uint8_t>& rgb, int w, int density, float square, const EdgeRule& edge,
            const Places& every, const Places& kept) {
    std::vector<bool> isKept(every.at.size(), false);
    for (const std::int64_t i : kept.index) isKept[static_cast<std::size_t>(i)] = true;
    Ramp ramp;
    for (std::size_t k = 0; k < every.at.size(); ++k) {
        const Placement& p = every.at[k];
        const double d = test::edgeLongWay(rgb, w, w, density, square, edge.border, edge.distance, p.x, p.y);
        const auto bin = static_cast<std::size_t>(std::min(10.0, std::floor(d / edge.distance * 10)));
        ++ramp.all[bin];
        if (isKept[static_cast<std::size_t>(every.index[k])]) ++ramp.kept[bin];
    }
    return ramp;
}

LayerRules edged(double distance, bool border) {
    LayerRules rules;
    rules.edge = EdgeRule{distance, border};
    return rules;
}

LayerRules wandering(double size, double amount, std::optional<std::uint32_t> seed = std::nullopt) {
    LayerRules rules;
    rules.wander = Wander{size, amount, seed};
    return rules;
}

// The counts of objects in square windows `side` metres wide over a
// landmass of `landmass` metres.
std::vector<double> countsIn(const std::vector<Placement>& at, double landmass, double side) {
    const auto n = static_cast<std::size_t>(std::floor(landmass / side));
    std::vector<double> counts(n * n, 0);
    for (const Placement& p : at) {
        const auto i = static_cast<std::size_t>(p.x / side), j = static_cast<std::size_t>(p.y / side);
        if (i < n && j < n) ++counts[j * n + i];
    }
    return counts;
}

// The variance, between windows, of the share of each window's objects
// kept, beyond what drawing alone gives (a binomial's p (1 - p) / n): what
// the wandering adds.
double wanderingVariance(const std::vector<double>& kept, const std::vector<double>& all) {
    double sum = 0, sum2 = 0, binomial = 0;
    for (std::size_t k = 0; k < all.size(); ++k) {
        const double p = kept[k] / all[k];
        sum += p;
        sum2 += p * p;
        binomial += p * (1 - p) / all[k];
    }
    const double n = static_cast<double>(all.size()), mean = sum / n;
    return sum2 / n - mean * mean - binomial / n;
}

}  // namespace

TEST(NaturalLists, EdgesKeepAShareRisingLinearlyToTheDistanceAndAllBeyond) {
    // Patches of 4 m squares on 512 m, an edge of 26 m: six squares and a half.
    const int w = 128, landmass = 512, density = 30;
    const std::vector<std::uint8_t> rgb = patches(w, 7);
    const float square = squareSize(landmass, w);
    for (const bool border : {false, true}) {
        SCOPED_TRACE(border ? "the border too" : "the mask's edges");
        const EdgeRule edge{26, border};
        Places every, kept;
        listOf<EvenRand>(rgb, w, landmass, density, LayerRules{}, 3, 0, &every);
        const ListRun r = listOf<EvenRand>(rgb, w, landmass, density, edged(edge.distance, border), 3, 0, &kept);
        ASSERT_EQ(every.index.size(), every.at.size());
        const Ramp ramp = rampOf(rgb, w, density, square, edge, every, kept);
        for (int bin = 0; bin < 10; ++bin) {
            ASSERT_GT(ramp.all[static_cast<std::size_t>(bin)], 1500) << bin;
            EXPECT_NEAR(ramp.share(bin), (bin + 0.5) / 10, 0.03) << bin;
        }
        EXPECT_EQ(ramp.share(10), 1);
        const std::int64_t left = static_cast<std::int64_t>(every.at.size() - kept.at.size());
        EXPECT_EQ(r.result.leftOut[0][Cause::Edge], left);
        EXPECT_EQ(r.result.leftOut[0].total(), left);
    }
}

TEST(NaturalLists, TheBorderIsAnEdgeOnlyWhenAsked) {
    // A mask with no square that asks for nothing: only the border thins.
    const int w = 64, landmass = 256, density = 20;
    const std::vector<std::uint8_t> white(static_cast<std::size_t>(w) * w * 3, 255);
    const float square = squareSize(landmass, w);
    Places every, inner, bordered;
    listOf<EvenRand>(white, w, landmass, density, LayerRules{}, 2, 0, &every);
    listOf<EvenRand>(white, w, landmass, density, edged(30, false), 2, 0, &inner);
    listOf<EvenRand>(white, w, landmass, density, edged(30, true), 2, 0, &bordered);
    EXPECT_EQ(inner.at.size(), every.at.size());
    const Ramp ramp = rampOf(white, w, density, square, EdgeRule{30, true}, every, bordered);
    for (int bin = 0; bin < 10; ++bin) EXPECT_NEAR(ramp.share(bin), (bin + 0.5) / 10, 0.05) << bin;
    EXPECT_EQ(ramp.share(10), 1);
}

TEST(NaturalLists, TheVariationKeepsOneOverOnePlusItsAmountAndWandersAtItsSize) {
    // A white mask of 4 m squares on 1024 m; the noise 64 m: 16 sizes a side.
    const int w = 256, landmass = 1024, density = 10;
    const double size = 64;
    const std::vector<std::uint8_t> white(static_cast<std::size_t>(w) * w * 3, 255);
    Places all, half, twoThirds;
    listOf<EvenRand>(white, w, landmass, density, LayerRules{}, 4, 0, &all);
    const ListRun r = listOf<EvenRand>(white, w, landmass, density, wandering(size, 1), 4, 0, &half);
    listOf<EvenRand>(white, w, landmass, density, wandering(size, 0.5), 4, 0, &twoThirds);
    const double n = static_cast<double>(all.at.size());
    ASSERT_EQ(n, double{w} * w * density);
    EXPECT_NEAR(half.at.size() / n, 1 / 2.0, 0.01);
    EXPECT_NEAR(twoThirds.at.size() / n, 1 / 1.5, 0.01);
    EXPECT_EQ(r.result.leftOut[0][Cause::Variation], static_cast<std::int64_t>(n - half.at.size()));
    EXPECT_EQ(r.result.leftOut[0].total(), r.result.leftOut[0][Cause::Variation]);

    // Windows of a tenth of the size see the chance about as it varies from
    // place to place: (A / (1 + A))^2 times the noise's variance, about
    // 0.24^2 / 4. Windows of the size average it over their span, so it
    // varies less between them, but still much beyond drawing alone.
    const double fine = wanderingVariance(countsIn(half.at, landmass, size / 10), countsIn(all.at, landmass, size / 10));
    const double coarse = wanderingVariance(countsIn(half.at, landmass, size), countsIn(all.at, landmass, size));
    EXPECT_GT(fine, 0.2 * 0.2 / 4);
    EXPECT_LT(fine, 0.3 * 0.3 / 4);
    EXPECT_GT(coarse / fine, 0.2);
    EXPECT_LT(coarse / fine, 0.55);
}

TEST(NaturalLists, ListsThatThinAreTheirListsWithLinesLeftOut) {
    const int w = 96;
    const std::vector<std::uint8_t> rgb = patches(w, 3);
    LayerRules both = wandering(40, 0.8);
    both.edge = EdgeRule{25, true};
    for (const auto& [what, rules, classic] : {std::tuple{"variation, even", wandering(40, 0.8), false},
                                               std::tuple{"variation, classic", wandering(40, 0.8), true},
                                               std::tuple{"edges, even", edged(25, false), false},
                                               std::tuple{"edges and variation, classic", both, true},
                                               std::tuple{"edges and variation, even", both, false}}) {
        SCOPED_TRACE(what);
        const auto run = [&](const LayerRules& r, int threads, std::int64_t rows) {
            return classic ? listOf<CrtRand>(rgb, w, 384, 6, r, threads, rows)
                           : listOf<EvenRand>(rgb, w, 384, 6, r, threads, rows);
        };
        const ListRun all = run(LayerRules{}, 3, 0), some = run(rules, 3, 0);
        const std::vector<std::string> allLines = linesOf(all.bytes), someLines = linesOf(some.bytes);
        EXPECT_TRUE(leftOutOf(someLines, allLines));
        EXPECT_LT(someLines.size(), allLines.size() * 0.8);
        EXPECT_GT(someLines.size(), allLines.size() * 0.3);
        const LeftOut& out = some.result.leftOut[0];
        EXPECT_EQ(out.total(), static_cast<std::int64_t>(allLines.size() - someLines.size()));
        EXPECT_EQ(out[Cause::Edge] > 0, rules.edge.any());
        EXPECT_EQ(out[Cause::Variation] > 0, rules.wander.any());
        // The same bytes on one thread, and through a window of a few rows
        // beside those the edges reach.
        const std::int64_t beyond = rules.edge.any() ? EdgeField::rowsBeyond(rules.edge.distance, squareSize(384, w)) : 0;
        EXPECT_EQ(run(rules, 1, 0).bytes, some.bytes);
        EXPECT_EQ(run(rules, 4, 5 + 2 * beyond).bytes, some.bytes);
    }
}

TEST(NaturalLists, LayersGivenOneSeedShareTheirWanderingAndOthersDiffer) {
    // Lists 0 and 1 of a run: the noise's own seed, or the list's place.
    const Acceptance a(wandering(50, 1, 7), 5, 0), b(wandering(50, 1, 7), 5, 1);
    const Acceptance own0(wandering(50, 1), 5, 0), own1(wandering(50, 1), 5, 1), seed1(wandering(50, 1, 1), 5, 0);
    int shared = 0, apart = 0, defaulted = 0;
    for (int i = 0; i < 500; ++i) {
        const double x = i * 4.1, y = 1000 - i * 1.7;
        shared += a.wanderChance(x, y) == b.wanderChance(x, y);
        apart += own0.wanderChance(x, y) != own1.wanderChance(x, y);
        defaulted += own1.wanderChance(x, y) == seed1.wanderChance(x, y);
    }
    EXPECT_EQ(shared, 500);
    EXPECT_GT(apart, 490);
    EXPECT_EQ(defaulted, 500);
}
