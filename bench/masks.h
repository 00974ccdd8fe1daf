// The benchmark masks, built in memory: a white one and a "realistic" one of
// smooth noise over gradients, as a painted vegetation mask would look.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/mask/raster.h"

namespace velstra2::bench {

inline std::vector<std::uint8_t> whiteMask(int w) {
    return std::vector<std::uint8_t>(static_cast<std::size_t>(w) * w * kBytesPerPixel, 255);
}

namespace detail {

inline float lattice(std::uint32_t x, std::uint32_t y, std::uint32_t salt) {
    std::uint32_t h = x * 0x8da6b343u ^ y * 0xd8163841u ^ salt * 0xcb1ab31fu;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return static_cast<float>(h & 0xFFFFFF) / 16777215.0f;
}

// Value noise with smooth interpolation, cell = lattice spacing in pixels.
inline float noise(float x, float y, std::uint32_t salt) {
    const float fx = std::floor(x), fy = std::floor(y);
    const auto ix = static_cast<std::uint32_t>(fx), iy = static_cast<std::uint32_t>(fy);
    float tx = x - fx, ty = y - fy;
    tx = tx * tx * (3 - 2 * tx);
    ty = ty * ty * (3 - 2 * ty);
    const float a = lattice(ix, iy, salt), b = lattice(ix + 1, iy, salt);
    const float c = lattice(ix, iy + 1, salt), d = lattice(ix + 1, iy + 1, salt);
    return (a + (b - a) * tx) + ((c + (d - c) * tx) - (a + (b - a) * tx)) * ty;
}

inline float octaves(float x, float y, std::uint32_t salt) {
    float sum = 0, amp = 0.5f, scale = 1;
    for (int o = 0; o < 4; ++o, amp *= 0.5f, scale *= 2) sum += amp * noise(x * scale, y * scale, salt + o);
    return sum / 0.9375f;
}

inline std::uint8_t toByte(float v) {
    v = v < 0 ? 0 : (v > 1 ? 1 : v);
    return static_cast<std::uint8_t>(v * 255.0f + 0.5f);
}

}  // namespace detail

// Smooth noise in patches of about w/16 pixels over a left-to-right and
// top-to-bottom gradient: broad empty areas, full-intensity cores and every
// value between. Red, green and blue carry different fields.
inline std::vector<std::uint8_t> patternMask(int w) {
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(w) * w * kBytesPerPixel);
    const float cell = static_cast<float>(w) / 16.0f;
    for (int r = 0; r < w; ++r) {
        std::uint8_t* p = rgb.data() + static_cast<std::size_t>(r) * w * kBytesPerPixel;
        const float gy = static_cast<float>(r) / static_cast<float>(w);
        for (int c = 0; c < w; ++c, p += kBytesPerPixel) {
            const float gx = static_cast<float>(c) / static_cast<float>(w);
            const float n = detail::octaves(c / cell, r / cell, 1);
            p[0] = detail::toByte((n - 0.42f) * 3.2f + 0.25f * gx);
            p[1] = detail::toByte(detail::octaves(c / cell, r / cell, 11) * (1 - gy));
            p[2] = detail::toByte(0.5f * gx + 0.5f * gy);
        }
    }
    return rgb;
}

}  // namespace velstra2::bench
