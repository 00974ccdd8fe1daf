// Reading a mask file into a raster.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "mask.h"

namespace velstra2 {

// A mask file that cannot be read; what() names the file and the reason in
// words fit to show the user.
class MaskFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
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

class ByteSource;

// Reads a BMP or PNG picture, told apart by its first bytes alone, never by
// the file's name (the readers in bmp_reader.h and png_reader.h). Throws
// BmpError or PngError with the reason.
MaskRaster decodeMask(ByteSource& source);

// Reads the file through decodeMask. Throws MaskFileError, naming the file
// and the reason, when it cannot be read or is not a picture the readers
// take.
MaskRaster readMaskFile(const std::string& path);

}  // namespace velstra2
