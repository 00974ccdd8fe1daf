/*
 * Pins the per-pixel object rule, the square size and the order in which a mask is scanned, on
 * inputs small enough to work out by hand. Pictures are packed RGB bytes, top row first, behind a
 * view built on the vector's pointer, so the vector must outlive the view. Scan tests compare the
 * full list of callbacks, counting tests only the sum.
 */
#include <cmath>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "engine/count/counting.h"
#include "engine/count/density.h"
#include "engine/count/scan.h"

using namespace velstra2;

TEST(DensityRule, ExactFloorForEveryValueAndDensity) {
    for (int d = 1; d <= 100; ++d) {
        for (int v = 0; v <= 255; ++v) {
            const int n = objectsPerPixel(v, d);
            // n is floor(v*d/255): n*255 <= v*d < (n+1)*255
            ASSERT_LE(n * 255, v * d) << v << " " << d;
            ASSERT_GT((n + 1) * 255, v * d) << v << " " << d;
        }
        EXPECT_EQ(objectsPerPixel(255, d), d);
        EXPECT_EQ(objectsPerPixel(0, d), 0);
    }
}

TEST(DensityRule, ValuesWhereFloatingPointLosesAnObject) {
    struct Case { int v, d, n; };
    // Exact multiples of 255 are the delicate cases: 147 * 85 = 12495 = 49 * 255, so a quotient a
    // hair under 49 would be cut to 48. 146 * 85 = 12410 falls short of that step and gives 48.
    for (auto c : {Case{147, 85, 49}, Case{146, 85, 48}, Case{254, 100, 99}, Case{155, 51, 31},
                   Case{171, 85, 57}, Case{187, 75, 55}, Case{254, 1, 0}}) {
        EXPECT_EQ(objectsPerPixel(c.v, c.d), c.n) << c.v << " " << c.d;
    }
}

TEST(SquareSize, RoundedOnceToFloat) {
    EXPECT_EQ(squareSize(2048, 1024), 2.0f);
    EXPECT_EQ(squareSize(2000, 1024), 1.953125f);
    EXPECT_EQ(squareSize(2048, 512), 4.0f);
    // 10/3 has no exact float, so the expected value divides in double and rounds to float once,
    // at the end.
    EXPECT_EQ(squareSize(10, 3), static_cast<float>(10.0 / 3.0));
    EXPECT_TRUE(std::isinf(squareSize(2048, 0)));
}

namespace {

std::vector<std::uint8_t> rgbOf(std::initializer_list<std::tuple<int, int, int>> pixels) {
    std::vector<std::uint8_t> out;
    for (auto [r, g, b] : pixels) {
        out.push_back(static_cast<std::uint8_t>(r));
        out.push_back(static_cast<std::uint8_t>(g));
        out.push_back(static_cast<std::uint8_t>(b));
    }
    return out;
}

struct Visit {
    int v;
    std::int64_t c, k;
    bool operator==(const Visit&) const = default;
};

// Keeps the callbacks in call order, so comparing lists also checks the order and number of
// visits.
std::vector<Visit> visits(const MaskView& m, Channel ch) {
    std::vector<Visit> out;
    scanMask(m, ch, [&](int v, std::int64_t c, std::int64_t k) { out.push_back({v, c, k}); });
    return out;
}

}  // namespace

TEST(ScanOrder, TopRowFirstWithTheLargestRowNumber) {
    // red bytes 255, 0 / 128, 255, top row first
    const auto rgb = rgbOf({{255, 1, 2}, {0, 3, 4}, {128, 5, 6}, {255, 7, 8}});
    const MaskView m{rgb.data(), 2, 2};
    const std::vector<Visit> expected{{255, 0, 1}, {0, 1, 1}, {128, 0, 0}, {255, 1, 0}};
    EXPECT_EQ(visits(m, Channel::Red), expected);
    // At density 2 the red bytes give 2 + 0 + 1 + 2, since 128 * 2 = 256 just passes 255.
    EXPECT_EQ(countObjects(m, Channel::Red, 2), 5);
    const std::vector<Visit> green{{1, 0, 1}, {3, 1, 1}, {5, 0, 0}, {7, 1, 0}};
    EXPECT_EQ(visits(m, Channel::Green), green);
    EXPECT_EQ(visits(m, Channel::Blue)[3].v, 8);
}

TEST(ScanOrder, NonSquarePicturesStayInsideThePixelData) {
    // 3 wide, 1 tall: only the row that exists, numbered W - 1 = 2.
    const auto wide = rgbOf({{255, 0, 0}, {255, 0, 0}, {255, 0, 0}});
    const std::vector<Visit> oneRow{{255, 0, 2}, {255, 1, 2}, {255, 2, 2}};
    EXPECT_EQ(visits(MaskView{wide.data(), 3, 1}, Channel::Red), oneRow);
    // 1 wide, 3 tall: the top row only.
    const auto tall = rgbOf({{10, 0, 0}, {20, 0, 0}, {30, 0, 0}});
    // Row numbers count down from W - 1, here 0, so the scan ends after one row and never reaches
    // 20 or 30.
    const std::vector<Visit> top{{10, 0, 0}};
    EXPECT_EQ(visits(MaskView{tall.data(), 1, 3}, Channel::Red), top);
}

TEST(Counting, NoMaskAndNoFullPixels) {
    EXPECT_EQ(countObjects(MaskView{}, Channel::Red, 100), 0);
    const auto rgb = rgbOf({{254, 255, 0}, {200, 255, 0}, {0, 255, 0}, {1, 255, 0}});
    const MaskView m{rgb.data(), 2, 2};
    EXPECT_EQ(countObjects(m, Channel::Red, 1), 0);
    EXPECT_EQ(countObjects(m, Channel::Green, 10), 40);
    // Each pixel is floored before summing: 200 * 100 / 255 is 78.4 and adds 78.
    EXPECT_EQ(countObjects(m, Channel::Red, 100), 99 + 78 + 0 + 0);
}

TEST(Counting, TotalsBeyond32Bits) {
    // 5000 x 5000 white at density 100 is 2.5e9 objects.
    const std::int64_t w = 5000;
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(w * w * 3), 255);
    // The total exceeds 2147483647, and w is 64-bit so that the expected product does not overflow
    // either.
    EXPECT_EQ(countObjects(MaskView{rgb.data(), w, w}, Channel::Blue, 100), w * w * 100);
}
