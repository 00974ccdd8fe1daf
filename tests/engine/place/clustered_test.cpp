// The clumped scatter: its Gaussian and Poisson draws, the tiles' peaks, a
// Thomas process's pair-correlation over a uniform mask, the mask's amount
// over regions of two densities with black stripes between, and the
// objects of any cut of the rows the same.
#include "engine/place/clustered.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "engine/count/density.h"
#include "engine/mask/raster.h"
#include "engine/place/placing.h"

using namespace velstra2;

namespace {

constexpr double kPi = 3.14159265358979323846;

// A raster of one value in the red channel, or of values by pixel.
struct Mask {
    std::int64_t w;
    std::vector<std::uint8_t> rgb;
    explicit Mask(std::int64_t width, std::uint8_t v = 0) : w(width), rgb(static_cast<std::size_t>(width * width) * 3, 0) {
        for (std::size_t i = 0; i < rgb.size(); i += 3) rgb[i] = v;
    }
    void set(std::int64_t column, std::int64_t row, std::uint8_t v) { rgb[static_cast<std::size_t>((row * w + column) * 3)] = v; }
    std::uint8_t at(std::int64_t column, std::int64_t row) const { return rgb[static_cast<std::size_t>((row * w + column) * 3)]; }
    MaskView view() const { return MaskView{rgb.data(), w, w}; }
};

// The objects a clumped list keeps over a whole mask, in order, asking for
// them in cuts of `cut` scan positions.
std::vector<ClusterChild> keptObjects(const Mask& mask, int density, const Cluster& rule, int landmass,
                                      std::uint64_t seed, std::uint64_t cut) {
    const ClusterField field = clusterFieldOf(mask.view(), Channel::Red, density, rule, landmass);
    EXPECT_EQ(field.problem(), "");
    ClusterChildren children(field, seed, 0);
    std::vector<ClusterChild> kept, some;
    const auto end = static_cast<std::uint64_t>(mask.w * mask.w);
    const auto scan = [&](std::uint64_t at) { return clusterScan(static_cast<std::int64_t>(at) / mask.w, static_cast<std::int64_t>(at) % mask.w); };
    for (std::uint64_t from = 0; from < end; from += cut) {
        some.clear();
        children.landingIn(scan(from), scan(std::min(end, from + cut)), some);
        for (const ClusterChild& c : some) {
            if (children.keeps(c, objectsPerPixel(mask.at(c.column, c.row), density), children.keyOf(c.number)))
                kept.push_back(c);
        }
        children.dropBefore(static_cast<std::int64_t>(std::min(end, from + cut) / static_cast<std::uint64_t>(mask.w)));
    }
    return kept;
}

// Mean and standard error of a sample.
struct Estimate {
    double mean, error;
};
Estimate estimate(const std::vector<double>& v) {
    double sum = 0, sq = 0;
    for (const double x : v) sum += x;
    const double mean = sum / static_cast<double>(v.size());
    for (const double x : v) sq += (x - mean) * (x - mean);
    return {mean, std::sqrt(sq / static_cast<double>(v.size() - 1) / static_cast<double>(v.size()))};
}

TEST(ClusterDraws, GaussianAndPoissonFollowTheirLaws) {
    // The Gaussians, in pairs as offsets take them: their moments and their
    // distribution function at a table of points, over a million (the tail
    // and the wedges included).
    constexpr int kDraws = 1000000;
    std::vector<double> z(kDraws);
    double sum = 0, sq = 0, fourth = 0;
    for (int i = 0; i < kDraws; i += 2) {
        std::uint64_t n = 0;
        cluster_draws::gaussians(static_cast<std::uint64_t>(i) * 7919 + 3, n, z[static_cast<std::size_t>(i)],
                                 z[static_cast<std::size_t>(i) + 1]);
    }
    for (const double v : z) {
        sum += v;
        sq += v * v;
        fourth += v * v * v * v;
    }
    EXPECT_NEAR(sum / kDraws, 0, 5 / std::sqrt(kDraws));
    EXPECT_NEAR(sq / kDraws, 1, 5 * std::sqrt(2.0 / kDraws));
    EXPECT_NEAR(fourth / kDraws, 3, 5 * std::sqrt(96.0 / kDraws));
    // The two of a pair are unrelated.
    double cross = 0;
    for (int i = 0; i < kDraws; i += 2) cross += z[static_cast<std::size_t>(i)] * z[static_cast<std::size_t>(i) + 1];
    EXPECT_NEAR(cross / (kDraws / 2), 0, 5 / std::sqrt(kDraws / 2));
    std::sort(z.begin(), z.end());
    for (const double at : {-4.0, -3.5, -3.0, -2.0, -1.0, -0.5, 0.0, 0.3, 1.5, 3.44, 3.6, 4.5}) {
        const double share = static_cast<double>(std::lower_bound(z.begin(), z.end(), at) - z.begin()) / kDraws;
        const double p = 0.5 * std::erfc(-at / std::sqrt(2.0));
        EXPECT_NEAR(share, p, 5 * std::sqrt(p * (1 - p) / kDraws) + 1e-6) << "at " << at;
    }
    // Poisson counts, of means below and above the parts of 64: mean and
    // variance, and the chance of 0.
    for (const double mean : {0.3, 1.0, 4.5, 64.0, 200.0, 1000.0}) {
        constexpr int kCounts = 200000;
        double s = 0, s2 = 0, zeros = 0;
        for (int i = 0; i < kCounts; ++i) {
            const double k = cluster_draws::poisson(mean, static_cast<std::uint64_t>(i) + 17, 0);
            s += k;
            s2 += k * k;
            zeros += k == 0;
        }
        const double m = s / kCounts, var = s2 / kCounts - m * m;
        EXPECT_NEAR(m, mean, 5 * std::sqrt(mean / kCounts)) << mean;
        EXPECT_NEAR(var, mean, 5 * mean * std::sqrt((2 + 1 / mean) / kCounts)) << mean;
        EXPECT_NEAR(zeros / kCounts, std::exp(-mean), 5 * std::sqrt(std::exp(-mean) / kCounts) + 1e-9) << mean;
    }
}

// Each tile's own peak is the most any square meeting it asks for, and its
// reach peak the most over the tiles within reach: against the long way, on
// a mask of scattered values whose squares (of 1.7 m) straddle the tiles.
TEST(ClusterField, PeaksAreTheMostWithinReach) {
    // Squares smaller than the tiles, and squares that each meet several
    // tiles along each axis.
    const struct {
        std::int64_t width;
        int landmass;
    } cases[] = {{120, 204}, {24, 408}};
    for (const auto& [w, landmass] : cases) {
        SCOPED_TRACE(w);
        Mask mask(w);
        for (int k = 0; k < 40; ++k) mask.set((k * 37) % w, (k * 53 + 7) % w, static_cast<std::uint8_t>(60 + 4 * k));
        const int density = 30;
        const ClusterField f = clusterFieldOf(mask.view(), Channel::Red, density, Cluster{3, 1.3}, landmass);
        ASSERT_EQ(f.problem(), "");
        const float square = squareSize(landmass, w);
        const int g = f.reach();
        EXPECT_GE(g * f.tile(), 4 * 1.3);
        for (std::int64_t j = -g; j < f.tiles() - g; ++j)
            for (std::int64_t i = -g; i < f.tiles() - g; ++i) {
                int own = 0;
                for (std::int64_t row = 0; row < w; ++row)
                    for (std::int64_t c = 0; c < w; ++c) {
                        const Square sq = squareOf(c, w - 1 - row, square);
                        const bool meets =
                            sq.x0 < f.edge(i + 1) && sq.x1 > f.edge(i) && sq.y0 < f.edge(j + 1) && sq.y1 > f.edge(j);
                        if (meets) own = std::max(own, objectsPerPixel(mask.at(c, row), density));
                    }
                ASSERT_EQ(f.ownPeak(i, j), own) << i << ", " << j;
            }
        for (std::int64_t j = -g; j < f.tiles() - g; ++j)
            for (std::int64_t i = -g; i < f.tiles() - g; ++i) {
                int peak = 0;
                for (std::int64_t jj = std::max(-g, static_cast<int>(j) - g); jj <= std::min(f.tiles() - g - 1, j + g); ++jj)
                    for (std::int64_t ii = std::max(-g, static_cast<int>(i) - g); ii <= std::min(f.tiles() - g - 1, i + g);
                         ++ii)
                        peak = std::max(peak, f.ownPeak(ii, jj));
                ASSERT_EQ(f.reachPeak(i, j), peak) << i << ", " << j;
            }
    }
}

// Over a uniform mask the objects are a Thomas process: centres at
// kappa = (objects a square metre) / M, and the pair-correlation function
// g(r) = 1 + exp(-r^2 / 4 s^2) / (4 pi kappa s^2). Estimated with a guard
// zone as wide as the largest r (pairs counted from the objects inside it
// only, so every annulus lies on the land), averaged over bins of r from
// S/2 to 4S against the formula's average over each, within four standard
// errors of the mean over ten seeds.
TEST(ClusterChildren, PairCorrelationIsThomas) {
    constexpr std::int64_t kW = 400;
    constexpr double kM = 20, kS = 1.5, kRMax = 4 * kS;
    const double lambda = 1, kappa = lambda / kM;
    const Mask mask(kW, 255);
    std::vector<double> edges;
    for (double r = kS / 2; r <= kRMax + 1e-9; r += kS / 2) edges.push_back(r);
    std::vector<std::vector<double>> bins(edges.size() - 1);
    for (std::uint64_t seed = 1; seed <= 10; ++seed) {
        const std::vector<ClusterChild> kept = keptObjects(mask, 1, Cluster{kM, kS}, kW, seed, 4096);
        // A grid of cells of the largest r.
        const auto cells = static_cast<std::int64_t>(kW / kRMax);
        std::vector<std::vector<std::pair<double, double>>> grid(static_cast<std::size_t>(cells * cells));
        const auto cellOf = [&](double v) { return std::min<std::int64_t>(cells - 1, static_cast<std::int64_t>(v / kRMax)); };
        for (const ClusterChild& c : kept) grid[static_cast<std::size_t>(cellOf(c.y) * cells + cellOf(c.x))].push_back({c.x, c.y});
        std::vector<double> pairs(bins.size(), 0);
        const double low2 = edges.front() * edges.front(), high2 = edges.back() * edges.back();
        double inside = 0;
        for (const ClusterChild& c : kept) {
            if (c.x < kRMax || c.x >= kW - kRMax || c.y < kRMax || c.y >= kW - kRMax) continue;
            ++inside;
            for (std::int64_t cy = std::max<std::int64_t>(0, cellOf(c.y) - 1); cy <= std::min(cells - 1, cellOf(c.y) + 1); ++cy)
                for (std::int64_t cx = std::max<std::int64_t>(0, cellOf(c.x) - 1); cx <= std::min(cells - 1, cellOf(c.x) + 1); ++cx)
                    for (const auto& [x, y] : grid[static_cast<std::size_t>(cy * cells + cx)]) {
                        const double r2 = (x - c.x) * (x - c.x) + (y - c.y) * (y - c.y);
                        if (r2 < low2 || r2 >= high2) continue;
                        ++pairs[static_cast<std::size_t>((std::sqrt(r2) - edges.front()) / (kS / 2))];
                    }
        }
        const double area = (kW - 2 * kRMax) * (kW - 2 * kRMax);
        EXPECT_NEAR(inside / area, lambda, 5 * std::sqrt(lambda * (1 + kM) / area));
        for (std::size_t b = 0; b < bins.size(); ++b)
            bins[b].push_back(pairs[b] / (area * lambda * lambda * kPi * (edges[b + 1] * edges[b + 1] - edges[b] * edges[b])));
    }
    for (std::size_t b = 0; b < bins.size(); ++b) {
        const double ra = edges[b], rb = edges[b + 1];
        const double expected =
            1 + (std::exp(-ra * ra / (4 * kS * kS)) - std::exp(-rb * rb / (4 * kS * kS))) / (kappa * kPi * (rb * rb - ra * ra));
        const Estimate e = estimate(bins[b]);
        EXPECT_NEAR(e.mean, expected, 4 * e.error) << "r from " << ra << " to " << rb;
        // The clumping shows: within a spread the pairs are half again
        // what scattered objects give.
        if (rb <= kS) {
            EXPECT_GT(e.mean, 1.5);
        }
    }
}

// The mask rules the amount: over regions of two densities between black
// stripes, the objects kept are what the squares ask for within the bounds
// of a cluster process's counts (each clump adds its objects' variance,
// about (1 + M) times a scatter's), and none lands on a stripe; the
// objects near the change of density from bright to dim, where clumps are
// thinned, count as many as asked too.
TEST(ClusterChildren, TheMaskRulesTheAmount) {
    constexpr std::int64_t kW = 300;
    constexpr double kM = 8, kS = 1.5;
    Mask mask(kW);
    for (std::int64_t row = 0; row < kW; ++row)
        for (std::int64_t c = 0; c < kW; ++c) {
            const bool stripe = (row / 25) % 4 == 3 || (c >= 140 && c < 150);
            mask.set(c, row, stripe ? 0 : c < 140 ? 255 : 96);
        }
    const int density = 4;
    std::vector<ClusterChild> kept = keptObjects(mask, density, Cluster{kM, kS}, 450, 5, 777);
    const float square = squareSize(450, kW);
    // Regions: bright and dim, near the dim side's edge and far from it.
    struct Region {
        const char* name;
        std::int64_t c0, c1;
        double kept = 0, asked = 0;
    };
    std::vector<Region> regions = {{"bright", 0, 140}, {"dim near", 150, 160}, {"dim far", 160, 300}};
    for (const ClusterChild& c : kept) {
        const std::int64_t column = c.column, row = c.row;
        ASSERT_NE(mask.at(column, row), 0) << "an object on a stripe at " << c.x << ", " << c.y;
        const Square sq = squareOf(column, kW - 1 - row, square);
        ASSERT_TRUE(c.x >= sq.x0 && c.x < sq.x1 && c.y >= sq.y0 && c.y < sq.y1) << "not in its square";
        for (Region& r : regions)
            if (column >= r.c0 && column < r.c1) ++r.kept;
    }
    for (Region& r : regions)
        for (std::int64_t row = 0; row < kW; ++row)
            for (std::int64_t c = r.c0; c < r.c1; ++c) r.asked += objectsPerPixel(mask.at(c, row), density);
    for (const Region& r : regions)
        EXPECT_NEAR(r.kept, r.asked, 4 * std::sqrt(r.asked * (1 + kM))) << r.name;
    // Stripes of rows too.
    std::int64_t onRowStripes = 0;
    for (const ClusterChild& c : kept) onRowStripes += (c.row / 25) % 4 == 3;
    EXPECT_EQ(onRowStripes, 0);
}

// However the rows are cut into asks, and whatever was let go behind, the
// objects are the same and in scan order, ties by number; and the tile rows
// held stay within the reach of the rows asked for.
TEST(ClusterChildren, AnyCutGivesTheSameObjects) {
    constexpr std::int64_t kW = 200;
    Mask mask(kW);
    for (std::int64_t row = 0; row < kW; ++row)
        for (std::int64_t c = 0; c < kW; ++c) mask.set(c, row, static_cast<std::uint8_t>((row * 7 + c * 3) % 256));
    const Cluster rule{6, 2.5};
    const std::vector<ClusterChild> whole = keptObjects(mask, 5, rule, 333, 9, kW * kW);
    ASSERT_GT(whole.size(), 10000u);
    for (std::size_t i = 1; i < whole.size(); ++i)
        ASSERT_TRUE(whole[i - 1].scan() < whole[i].scan() ||
                    (whole[i - 1].scan() == whole[i].scan() && whole[i - 1].number < whole[i].number));
    for (const std::uint64_t cut : {std::uint64_t{1}, std::uint64_t{57}, std::uint64_t{kW}, std::uint64_t{3 * kW + 11}}) {
        const std::vector<ClusterChild> v = keptObjects(mask, 5, rule, 333, 9, cut);
        ASSERT_EQ(v.size(), whole.size()) << cut;
        for (std::size_t i = 0; i < v.size(); ++i) {
            ASSERT_EQ(v[i].number, whole[i].number) << cut;
            ASSERT_EQ(v[i].x, whole[i].x) << cut;
            ASSERT_EQ(v[i].y, whole[i].y) << cut;
        }
    }
    // Another seed, other objects.
    const std::vector<ClusterChild> other = keptObjects(mask, 5, rule, 333, 10, kW * kW);
    const auto same = [](const ClusterChild& a, const ClusterChild& b) { return a.x == b.x && a.y == b.y; };
    EXPECT_FALSE(std::equal(other.begin(), other.end(), whole.begin(), whole.end(), same));
    // What is held.
    const ClusterField field = clusterFieldOf(mask.view(), Channel::Red, 5, rule, 333);
    ClusterChildren children(field, 9, 0);
    std::vector<ClusterChild> some;
    std::size_t most = 0;
    for (std::int64_t row = 0; row < kW; ++row) {
        children.landingIn(clusterScan(row, 0), clusterScan(row + 1, 0), some);
        children.dropBefore(row + 1);
        most = std::max(most, children.held());
    }
    EXPECT_LE(static_cast<double>(most), (2.0 * field.reach() + 2) + 1) << "tile rows of " << field.tile() << " m";
}

TEST(ClusterField, RefusesWhatItCannotNumber) {
    // Dense squares of a centimetre, at the most a layer takes, and clumps
    // of one object spread wide: too many centres a tile.
    const ClusterField f(Cluster{1, 100}, 2, 200, 200, 100);
    EXPECT_NE(f.problem().find("more objects within a clump's reach"), std::string::npos) << f.problem();
    const ClusterField fine(Cluster{1, 100}, 2048, 2048, 2048, 100);
    EXPECT_EQ(fine.problem(), "");
}

}  // namespace
