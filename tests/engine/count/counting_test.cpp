// The counting pass sums many pixels at a time; these tests hold it to the
// density rule applied pixel by pixel in the scan order.
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "engine/count/counting.h"
#include "engine/count/density.h"
#include "engine/count/scan.h"

using namespace velstra2;

namespace {

std::int64_t pixelByPixel(const MaskView& mask, Channel channel, int density) {
    std::int64_t total = 0;
    scanMask(mask, channel, [&](int v, std::int64_t, std::int64_t) { total += objectsPerPixel(v, density); });
    return total;
}

}  // namespace

TEST(CountingPass, EveryValueAtEveryDensity) {
    // One row holding each value 0..255 in each channel position, shifted so
    // every value meets every lane; 256 x 3 rows.
    const int w = 256;
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(w) * w * 3);
    for (int r = 0; r < w; ++r)
        for (int i = 0; i < 3 * w; ++i) rgb[static_cast<std::size_t>(r) * 3 * w + i] = static_cast<std::uint8_t>((i / 3 + r + i % 3 * 85) % 256);
    const MaskView mask{rgb.data(), w, w};
    for (int d = kMinDensity; d <= kMaxDensity; ++d)
        for (Channel ch : {Channel::Red, Channel::Green, Channel::Blue})
            ASSERT_EQ(countObjects(mask, ch, d), pixelByPixel(mask, ch, d)) << "density " << d;
}

TEST(CountingPass, OddShapesAndRowCounts) {
    // Widths that leave every remainder of the 16-pixel steps, pictures
    // taller and shorter than wide, and a total that runs long enough for the
    // narrow sums to be moved on many times.
    std::mt19937 gen(7);
    struct Shape { int w, h; };
    for (Shape s : {Shape{1, 1}, Shape{5, 5}, Shape{17, 20}, Shape{31, 9}, Shape{33, 33}, Shape{700, 700}, Shape{1000, 999}}) {
        std::vector<std::uint8_t> rgb(static_cast<std::size_t>(s.w) * s.h * 3);
        for (auto& b : rgb) b = static_cast<std::uint8_t>(gen() % 3 == 0 ? 255 : gen());
        const MaskView mask{rgb.data(), s.w, s.h};
        for (int d : {1, 3, 100}) {
            const std::int64_t expected = pixelByPixel(mask, Channel::Green, d);
            EXPECT_EQ(countObjects(mask, Channel::Green, d), expected) << s.w << "x" << s.h;
            const auto rows = countObjectsPerRow(mask, Channel::Green, d);
            ASSERT_EQ(static_cast<std::int64_t>(rows.size()), scanRowCount(mask));
            std::int64_t sum = 0;
            for (std::int64_t r = 0; r < static_cast<std::int64_t>(rows.size()); ++r) {
                std::int64_t row = 0;
                scanRows(mask, Channel::Green, r, r + 1, [&](int v, std::int64_t, std::int64_t) {
                    row += objectsPerPixel(v, d);
                    return true;
                });
                ASSERT_EQ(rows[static_cast<std::size_t>(r)], row) << "row " << r;
                sum += row;
            }
            EXPECT_EQ(sum, expected);
        }
    }
}
