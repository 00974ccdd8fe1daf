// The noise a density wanders by: within [-1, 1], spread enough, smooth,
// at the scale it is given, and the same wherever the same seeds are given.
#include <cmath>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "engine/place/keyed.h"
#include "engine/place/wander_noise.h"

using namespace velstra2;

namespace {

struct Moments {
    double mean = 0, sd = 0, low = 0, high = 0;
};

// The noise on a grid of n x n points `step` metres apart.
Moments over(const WanderNoise& noise, int n, double step) {
    double sum = 0, sum2 = 0, low = 1, high = -1;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const double v = noise.at(i * step + 0.37, j * step + 0.11);
            sum += v;
            sum2 += v * v;
            low = std::min(low, v);
            high = std::max(high, v);
        }
    const double count = static_cast<double>(n) * n, mean = sum / count;
    return Moments{mean, std::sqrt(sum2 / count - mean * mean), low, high};
}

}  // namespace

TEST(WanderNoise, StaysWithinOneAndSpreadsOverALargeArea) {
    // 40 lattice cells of the first octave a side, for several seeds.
    for (const std::uint32_t seed : {0u, 1u, 77u, 4294967295u}) {
        const WanderNoise noise(50, 9, seed);
        const Moments m = over(noise, 800, 2.5);
        EXPECT_GE(m.low, -1);
        EXPECT_LE(m.high, 1);
        EXPECT_GE(m.sd, 0.2) << seed;
        EXPECT_LT(std::abs(m.mean), 0.05) << seed;
        // Reaching well into both halves.
        EXPECT_LT(m.low, -0.6);
        EXPECT_GT(m.high, 0.6);
    }
}

TEST(WanderNoise, IsSmoothAtItsScaleAndNotBeyond) {
    // The correlation of values `lag` metres apart: near 1 at a tenth of the
    // size, much lower at the size, about none at four sizes.
    const double size = 40;
    const WanderNoise noise(size, 3, 5);
    const auto correlation = [&](double lag) {
        double sum = 0, sumA = 0, sumB = 0, sumA2 = 0, sumB2 = 0;
        int n = 0;
        for (int j = 0; j < 300; ++j)
            for (int i = 0; i < 300; ++i) {
                const double x = i * 7.3, y = j * 6.1;
                const double a = noise.at(x, y), b = noise.at(x + lag, y);
                sum += a * b;
                sumA += a;
                sumB += b;
                sumA2 += a * a;
                sumB2 += b * b;
                ++n;
            }
        const double ma = sumA / n, mb = sumB / n;
        return (sum / n - ma * mb) / std::sqrt((sumA2 / n - ma * ma) * (sumB2 / n - mb * mb));
    };
    EXPECT_GT(correlation(size / 10), 0.9);
    EXPECT_LT(correlation(size), 0.5);
    EXPECT_LT(std::abs(correlation(4 * size)), 0.1);
    // No jump anywhere: neighbouring values a millimetre apart differ by
    // little: about 5 / size a metre at the steepest.
    double steepest = 0;
    for (int i = 0; i < 200000; ++i) {
        const double x = i * 0.0731, y = i * 0.0193;
        steepest = std::max(steepest, std::abs(noise.at(x + 0.001, y) - noise.at(x, y)));
    }
    EXPECT_LT(steepest, 0.001 * 8 / size);
}

TEST(WanderNoise, DependsOnTheRunsSeedAndItsOwnAlone) {
    const WanderNoise a(30, 9, 4), same(30, 9, 4), otherSeed(30, 9, 5), otherRun(30, 10, 4);
    int sameValues = 0, differs = 0, differsRun = 0;
    for (int i = 0; i < 1000; ++i) {
        const double x = i * 3.7, y = i * 1.3 + 5;
        sameValues += a.at(x, y) == same.at(x, y);
        differs += a.at(x, y) != otherSeed.at(x, y);
        differsRun += a.at(x, y) != otherRun.at(x, y);
    }
    EXPECT_EQ(sameValues, 1000);
    EXPECT_GT(differs, 990);
    EXPECT_GT(differsRun, 990);
    // The lattice's hash is the keyed chain its comment gives.
    const std::uint64_t z = keyStep(mix64(9 + kGolden), (std::uint64_t{4} << 32) | 10);
    EXPECT_EQ(a.latticeHash(2, -3, 7), keyStep(keyStep(keyStep(z, 2), 7), static_cast<std::uint64_t>(-3)));
}

TEST(WanderNoise, GivesTheSameBitsOnEveryPlatform) {
    // Values worked out by this build on Linux; the Windows build's tests,
    // under Wine, hold its noise to them. A lattice point of every octave
    // (250, 250 at 50 m) is 0 exactly.
    const WanderNoise a(50, 9, 4), b(7.25, 123456789, 4294967295u);
    const struct {
        double x, y, a, b;
    } values[] = {
        {0x1.7ae147ae147aep-2, 0x1.c28f5c28f5c29p-4, 0x1.06047ap-10, 0x1.a7cacp-4},
        {0x1.34ap+10, 0x1.edap+9, -0x1.4eb3c8p-6, 0x1.bb473ep-2},
        {0x1.38804p+15, 0x1.cp+1, 0x1.cd4d9cp-4, 0x1.211b12p-2},
        {0x1.f4p+7, 0x1.f4p+7, 0x0p+0, -0x1.c6497ep-5},
        {0x1.3ffbe76c8b439p+4, 0x1.36ccccccccccdp+6, 0x1.62e93cp-1, -0x1.5f946p-2},
    };
    for (const auto& v : values) {
        EXPECT_EQ(a.at(v.x, v.y), v.a) << v.x << ", " << v.y;
        EXPECT_EQ(b.at(v.x, v.y), v.b) << v.x << ", " << v.y;
    }
}
