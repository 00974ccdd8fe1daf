// The density rule and the ground size of one pixel square.
#pragma once

#include <cstdint>

namespace velstra2 {

constexpr int kMinDensity = 1;
constexpr int kMaxDensity = 100;
constexpr int kMinLandmass = 2;
constexpr int kMaxLandmass = 500000;

// Objects that one pixel of value v (0..255) yields at density d (1..100):
// floor(v * d / 255), in integers. Going through (v / 255.0) * d loses one
// object for some pairs (147 at 85, for one).
constexpr int objectsPerPixel(int v, int d) noexcept { return v * d / 255; }

// Ground edge of one pixel square in metres: L / W rounded once to single
// precision. Both operands are exact in float (L <= 500000, W < 2^24), so the
// float division is that single rounding. W = 0 (no mask) gives +infinity.
inline float squareSize(int landmass, std::int64_t width) noexcept {
    return static_cast<float>(landmass) / static_cast<float>(width);
}

}  // namespace velstra2
