#include "engine/write/picture.h"

#include <vector>

#include <gtest/gtest.h>

#include "engine/count/counting.h"

using namespace velstra2;

TEST(ObjectPicture, MoreObjectsThanPixelsAreShadedByTheirDensity) {
    // Left half of the mask full red, right half at 64: four times fewer
    // objects on the right. 64000 objects on a 16 x 16 picture.
    std::vector<std::uint8_t> rgb(32 * 32 * 3, 0);
    for (int r = 0; r < 32; ++r)
        for (int c = 0; c < 32; ++c) rgb[static_cast<std::size_t>((r * 32 + c) * 3)] = c < 16 ? 255 : 64;
    const MaskView mask{rgb.data(), 32, 32};
    for (int scatter = 0; scatter < 2; ++scatter) {
        SCOPED_TRACE(scatter ? "even" : "classic");
        ObjectPicture picture(mask, 320, 16, Channel::Red);
        CrtRand classic;
        EvenRand even;
        if (scatter) picture.addList(Channel::Red, 100, even, {255, 255, 255});
        else picture.addList(Channel::Red, 100, classic, {255, 255, 255});
        EXPECT_EQ(picture.objects(), countObjects(mask, Channel::Red, 100));
        std::int64_t counted = 0;
        for (int r = 0; r < 16; ++r)
            for (int c = 0; c < 16; ++c) counted += picture.count(0, c, r);
        EXPECT_EQ(counted, picture.objects());

        // Shades, not dots: the dense half brighter than the sparse one, both
        // brighter than their faint background and neither at full white.
        const std::vector<std::uint8_t> out = picture.render();
        int denseMin = 255, sparseMax = 0, sparseMin = 255;
        for (int r = 0; r < 16; ++r)
            for (int c = 0; c < 16; ++c) {
                const int v = out[static_cast<std::size_t>((r * 16 + c) * 3)];
                EXPECT_LT(v, 255);
                if (c < 8) denseMin = std::min(denseMin, v);
                else sparseMax = std::max(sparseMax, v), sparseMin = std::min(sparseMin, v);
            }
        EXPECT_GT(denseMin, sparseMax);
        EXPECT_GT(sparseMin, 64 * 77 / 256);
    }
}
