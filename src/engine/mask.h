// The mask raster as every pass reads it.
#pragma once

#include <cstdint>

namespace velstra2 {

// Which byte of a pixel a pass reads: the value is also the byte offset.
enum class Channel : int { Red = 0, Green = 1, Blue = 2 };

// Bytes of one pixel in a raster: R, G and B, 8 bits each.
constexpr int kBytesPerPixel = 3;

// A read-only view of a decoded mask: packed 8-bit R, G, B per pixel, pixels
// left to right, rows from the top of the picture down, no gap between rows.
// Only `width` (W) decides the scan; `height` only bounds it, so nothing past
// the pixel data is ever read.
struct MaskView {
    const std::uint8_t* rgb = nullptr;
    std::int64_t width = 0;
    std::int64_t height = 0;
};

}  // namespace velstra2
