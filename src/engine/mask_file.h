// Reading a mask file into a raster.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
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
// alpha dropped. The pixel block is allocated with std::malloc so that it can
// be handed on (release()) to an owner that frees it with std::free, such as
// a wxImage through SetData.
class MaskRaster {
public:
    MaskRaster() = default;
    MaskRaster(std::uint8_t* mallocRgb, std::int64_t width, std::int64_t height)
        : rgb_(mallocRgb), width_(width), height_(height) {}

    std::int64_t width() const { return width_; }
    std::int64_t height() const { return height_; }
    const std::uint8_t* data() const { return rgb_.get(); }
    MaskView view() const { return MaskView{rgb_.get(), width_, height_}; }

    // Gives up the pixel block; the caller frees it with std::free.
    std::uint8_t* release() {
        width_ = height_ = 0;
        return rgb_.release();
    }

private:
    struct Free {
        void operator()(std::uint8_t* p) const { std::free(p); }
    };
    std::unique_ptr<std::uint8_t, Free> rgb_;
    std::int64_t width_ = 0;
    std::int64_t height_ = 0;
};

// Decodes the file as a BMP whatever its name, through gdk-pixbuf's BMP
// loader. Throws MaskFileError when the file cannot be read or is not a BMP
// the loader accepts.
MaskRaster readMaskFile(const std::string& path);

}  // namespace velstra2
