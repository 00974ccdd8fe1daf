// The mask raster as every pass reads it, and the decoded mask that holds it.
#pragma once

#include <cstdint>
#include <cstdlib>

namespace velstra2 {

class MaskRows;

// Which byte of a pixel a pass reads: the value is also the byte offset.
enum class Channel : int { Red = 0, Green = 1, Blue = 2 };

// Bytes of one pixel in a raster: R, G and B, 8 bits each.
constexpr int kBytesPerPixel = 3;

// A read-only view of a decoded mask: packed 8-bit R, G, B per pixel, pixels
// left to right, rows from the top of the picture down, no gap between rows.
// Only `width` (W) decides the scan; `height` only bounds it, so nothing past
// the pixel data is ever read. The rows are either one block at `rgb`, or
// held by `rows` a few at a time as a pass reaches them, decoding them into
// it as it goes (maskRow in mask_rows.h gives either).
struct MaskView {
    const std::uint8_t* rgb = nullptr;
    std::int64_t width = 0;
    std::int64_t height = 0;
    MaskRows* rows = nullptr;
};

// A decoded mask: packed 8-bit R, G, B, rows top to bottom, no row padding,
// alpha dropped, in one block allocated with std::malloc.
class MaskRaster {
public:
    MaskRaster() = default;
    // Takes a block allocated with std::malloc (or std::calloc, whose pages
    // the system hands out zeroed as they are first written): the reader's.
    MaskRaster(std::uint8_t* mallocRgb, std::int64_t width, std::int64_t height)
        : rgb_(mallocRgb), width_(width), height_(height) {}

    MaskRaster(MaskRaster&& other) noexcept { take(other); }
    MaskRaster& operator=(MaskRaster&& other) noexcept {
        if (this != &other) {
            std::free(rgb_);
            take(other);
        }
        return *this;
    }
    MaskRaster(const MaskRaster&) = delete;
    MaskRaster& operator=(const MaskRaster&) = delete;
    ~MaskRaster() { std::free(rgb_); }

    std::int64_t width() const { return width_; }
    std::int64_t height() const { return height_; }
    const std::uint8_t* data() const { return rgb_; }
    MaskView view() const { return MaskView{rgb_, width_, height_}; }

private:
    void take(MaskRaster& other) {
        rgb_ = other.rgb_;
        width_ = other.width_;
        height_ = other.height_;
        other.rgb_ = nullptr;
        other.width_ = other.height_ = 0;
    }

    std::uint8_t* rgb_ = nullptr;
    std::int64_t width_ = 0;
    std::int64_t height_ = 0;
};

}  // namespace velstra2
