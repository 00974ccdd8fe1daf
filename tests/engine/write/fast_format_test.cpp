// formatNumber works on the exact binary value with integer arithmetic; these
// tests hold it to formatNumberReference (std::to_chars) byte for byte.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include <limits>

#include <gtest/gtest.h>

#include "engine/count/density.h"
#include "engine/place/placing.h"
#include "engine/write/number_format.h"

using namespace velstra2;

namespace {

std::string fast(float v) {
    char buf[kMaxNumberChars];
    return std::string(buf, formatNumber(buf, v));
}

std::string reference(float v) {
    char buf[kMaxNumberChars];
    return std::string(buf, formatNumberReference(buf, v));
}

float fromBits(std::uint32_t b) {
    float v;
    std::memcpy(&v, &b, sizeof v);
    return v;
}

std::uint32_t toBits(float v) {
    std::uint32_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

// Every float from lo up to hi inclusive, both of the same sign.
void checkRange(float lo, float hi) {
    for (std::uint32_t b = toBits(lo), end = toBits(hi); b <= end; ++b) {
        const float v = fromBits(b);
        ASSERT_EQ(fast(v), reference(v)) << std::hex << b;
    }
}

}  // namespace

TEST(FastFormat, EveryPlacedValueAtSeveralCorners) {
    // All 32768 fractions, hence every direction, at the corners of squares of
    // several sizes: whole, fractional and coarse, near 0 and near the far
    // edge of the landmass.
    struct Grid { int landmass; int width; };
    const Grid grids[] = {{2048, 2048}, {2048, 512}, {2000, 1024}, {500000, 2048}, {500000, 16384}, {7, 3}};
    for (const auto& g : grids) {
        const float s = squareSize(g.landmass, g.width);
        const int q = static_cast<int>(s);
        for (int c : {0, 1, g.width / 2, g.width - 1}) {
            const float x0 = static_cast<float>(c) * s;
            for (int r1 = 0; r1 <= CrtRand::kMax; ++r1) {
                const Placement o = placeObject(r1, r1 * 7 + c, 32767 - r1, q, x0, x0);
                ASSERT_EQ(fast(o.x), reference(o.x)) << g.landmass << "/" << g.width << " c " << c << " r1 " << r1;
                ASSERT_EQ(fast(o.direction), reference(o.direction)) << r1;
            }
        }
    }
}

TEST(FastFormat, EveryFloatInDenseRanges) {
    // Ties at the seventh digit abound where floats have few fraction bits.
    checkRange(65536.0f, 131072.0f);
    checkRange(0.5f, 1.0f);
    checkRange(-2.0f, -1.0f);
    // Around the switch to exponent form at both ends, and its rounding up.
    checkRange(0.99e-4f, 1.01e-4f);
    checkRange(999000.0f, 1001000.0f);
    // A neighbourhood of every power of ten a float can reach.
    for (int e = -45; e <= 38; ++e) {
        const float p = std::strtof(("1e" + std::to_string(e)).c_str(), nullptr);
        const std::uint32_t b = toBits(p);
        checkRange(fromBits(b < 4096 ? 1 : b - 4096), fromBits(b + 4096 > 0x7F7FFFFF ? 0x7F7FFFFF : b + 4096));
    }
}

TEST(FastFormat, RandomCoordinatesAndBitPatterns) {
    std::mt19937_64 gen(20240611);
    std::uniform_real_distribution<float> coord(0.0f, 500000.0f);
    std::uniform_int_distribution<std::uint32_t> bits;
    for (int i = 0; i < 2'000'000; ++i) {
        const float v = coord(gen);
        ASSERT_EQ(fast(v), reference(v)) << v;
        const float any = fromBits(bits(gen));
        ASSERT_EQ(fast(any), reference(any)) << std::hex << toBits(any);
    }
}

TEST(FastFormat, ZerosInfinitiesAndNaNs) {
    for (float v : {0.0f, -0.0f, std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                    std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::denorm_min(),
                    std::numeric_limits<float>::max(), -std::numeric_limits<float>::min()})
        EXPECT_EQ(fast(v), reference(v)) << v;
}
