// Small masks of the batch tool's tests, as RGB bytes, rows from the top.
#pragma once

#include <cstdint>
#include <vector>

namespace velstra2::test {

inline std::vector<std::uint8_t> solid(int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    std::vector<std::uint8_t> rgb;
    for (int i = 0; i < w * h; ++i) rgb.insert(rgb.end(), {r, g, b});
    return rgb;
}

// A picture whose three channels differ everywhere, so the channel and the
// density both change the lists: red rising left to right, green in every
// third pixel, blue rising top to bottom.
inline std::vector<std::uint8_t> pattern(int w, int h) {
    std::vector<std::uint8_t> rgb;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            rgb.insert(rgb.end(), {static_cast<std::uint8_t>(x * 255 / (w - 1)),
                                   static_cast<std::uint8_t>((x + y) % 3 == 0 ? 255 : 40),
                                   static_cast<std::uint8_t>(y * 255 / (h - 1))});
    return rgb;
}

}  // namespace velstra2::test
