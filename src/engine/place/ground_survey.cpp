/*
 * Surveys a heightmap in constant passes over its rows, holding three rows at a time instead of
 * the whole map. The first pass gathers the height range, the sample counts, the steepest slope
 * and a histogram of the slopes by the top bits of their squared gradients. Two more passes narrow
 * each quartile to all 64 bits of its key, so the results are exact without sorting or storing the
 * slopes. Each pass opens its own reader and must see the same heights, since ranks left by one
 * pass are looked up in the counts of the next.
 */
#include "engine/place/ground_survey.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <vector>

#include "engine/place/exact_trig.h"

namespace velstra2 {

namespace {

// Calls visit(squared gradient) for every sample with a slope, reading the
// rows once through three rows held, and visit of heights when `heights`.
template <class Slope, class Height>
void eachSample(HeightRowReader& reader, const GroundGrid& grid, Slope&& slope, Height&& height) {
    const std::int64_t n = reader.width();
    const auto w = static_cast<std::size_t>(n);
    std::vector<double> rows(3 * w);
    double* north = rows.data();
    double* middle = rows.data() + w;
    double* south = rows.data() + 2 * w;
    const double spacing = grid.spacing();
    const std::int64_t h = reader.height();
    if (h > 0) reader.readRow(middle);
    for (std::int64_t r = 0; r < h; ++r) {
        // At the first and last rows the middle row stands in for the missing neighbour, so a
        // buffer not filled for this row is never used.
        const double* above = r > 0 ? north : middle;
        if (r + 1 < h) reader.readRow(south);
        const double* below = r + 1 < h ? south : middle;
        for (std::int64_t c = 0; c < n; ++c) {
            height(middle[c]);
            const Gradient g = hornAt(above, middle, below, c, n, spacing);
            if (g.known) slope(g.squared());
        }
        // Turns the buffers by pointer: middle becomes north, south becomes middle, and the old
        // north is overwritten by the next read.
        std::swap(north, middle);
        std::swap(middle, south);
    }
    reader.finish();
}

// The key of a non-negative double that sorts as the double does.
std::uint64_t keyOf(double v) { return std::bit_cast<std::uint64_t>(v + 0.0); }

}  // namespace

GroundSurvey surveyGround(const std::function<std::unique_ptr<HeightRowReader>()>& open, const GroundGrid& grid) {
    GroundSurvey out;
    // The first read: the heights, and the slopes' keys by their top bits.
    constexpr int kBits[] = {20, 22, 22};
    std::vector<std::int64_t> counts(std::size_t{1} << kBits[0]);
    double steepest2 = 0;
    bool anyHeight = false;
    {
        const std::unique_ptr<HeightRowReader> reader = open();
        eachSample(
            *reader, grid,
            [&](double g2) {
                ++out.slopes;
                steepest2 = std::max(steepest2, g2);
                // Adding 0.0 in keyOf turns -0.0 into +0.0, whose sign bit would otherwise put it
                // in a bucket above every positive slope.
                ++counts[keyOf(g2) >> (64 - kBits[0])];
            },
            [&](double z) {
                ++out.samples;
                if (std::isnan(z)) {
                    ++out.noData;
                    return;
                }
                // The first height sets both ends, or the initial 0 would count as a height.
                out.lowest = anyHeight ? std::min(out.lowest, z) : z;
                out.highest = anyHeight ? std::max(out.highest, z) : z;
                anyHeight = true;
            });
    }
    // Rises with g2, so ranks among squared gradients are ranks among degrees, and only the
    // results need converting.
    const auto degrees = [](double g2) { return trig::atanDeg(std::sqrt(g2)); };
    out.steepest = degrees(steepest2);
    if (out.slopes == 0) return out;

    // Each quartile's key, a few bits a read: the bucket of its rank among
    // the keys that share the bits found so far.
    const std::int64_t n = out.slopes;
    // Rounded up, from 1: n = 10 gives ranks 3, 5 and 8.
    std::array<std::int64_t, 3> rank = {(n + 3) / 4, (n + 1) / 2, (3 * n + 3) / 4};
    std::array<std::uint64_t, 3> prefix{};
    int known = 0;  // bits of each key found
    for (int step = 0; step < 3; ++step) {
        const int bits = kBits[step];
        if (step > 0) {
            // Count again the keys under each quartile's prefix.
            std::array<std::vector<std::int64_t>, 3> under;
            for (auto& u : under) u.assign(std::size_t{1} << bits, 0);
            const std::unique_ptr<HeightRowReader> reader = open();
            const int shift = 64 - known - bits;
            eachSample(
                *reader, grid,
                [&](double g2) {
                    const std::uint64_t key = keyOf(g2);
                    // Quartiles may share a prefix, so a key is tested against all three.
                    for (int q = 0; q < 3; ++q)
                        if ((key >> (64 - known)) == prefix[static_cast<std::size_t>(q)])
                            ++under[static_cast<std::size_t>(q)][(key >> shift) & ((std::uint64_t{1} << bits) - 1)];
                },
                [](double) {});
            for (int q = 0; q < 3; ++q) {
                const auto& c = under[static_cast<std::size_t>(q)];
                // With counts 2, 0, 5 and rank 3, the walk stops at bucket 2 with rank 1 left
                // inside it.
                std::int64_t left = rank[static_cast<std::size_t>(q)];
                std::size_t b = 0;
                while (left > c[b]) left -= c[b++];
                rank[static_cast<std::size_t>(q)] = left;
                prefix[static_cast<std::size_t>(q)] = (prefix[static_cast<std::size_t>(q)] << bits) | b;
            }
        } else {
            for (int q = 0; q < 3; ++q) {
                std::int64_t left = rank[static_cast<std::size_t>(q)];
                std::size_t b = 0;
                while (left > counts[b]) left -= counts[b++];
                rank[static_cast<std::size_t>(q)] = left;
                prefix[static_cast<std::size_t>(q)] = b;
            }
        }
        known += bits;
    }
    // By now 20 + 22 + 22 bits are known, so each prefix is a whole key and casts back to its
    // squared gradient.
    for (int q = 0; q < 3; ++q)
        out.quartiles[static_cast<std::size_t>(q)] = degrees(std::bit_cast<double>(prefix[static_cast<std::size_t>(q)]));
    return out;
}

}  // namespace velstra2
