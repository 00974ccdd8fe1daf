// Reading a mask file into a raster.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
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
// alpha dropped. The pixels are either a block allocated with std::malloc or
// held by an owner object (readMaskFile keeps the decoder's own picture,
// packed in place, rather than copy a mask of hundreds of MiB).
class MaskRaster {
public:
    MaskRaster() = default;
    // Takes a block allocated with std::malloc.
    MaskRaster(std::uint8_t* mallocRgb, std::int64_t width, std::int64_t height)
        : rgb_(mallocRgb), width_(width), height_(height), owner_(mallocRgb), drop_(&freeBlock) {}
    // Pixels that belong to `owner`; drop(owner) lets it go with the raster.
    MaskRaster(std::uint8_t* rgb, std::int64_t width, std::int64_t height, void* owner, void (*drop)(void*))
        : rgb_(rgb), width_(width), height_(height), owner_(owner), drop_(drop) {}

    MaskRaster(MaskRaster&& other) noexcept { take(other); }
    MaskRaster& operator=(MaskRaster&& other) noexcept {
        if (this != &other) {
            reset();
            take(other);
        }
        return *this;
    }
    MaskRaster(const MaskRaster&) = delete;
    MaskRaster& operator=(const MaskRaster&) = delete;
    ~MaskRaster() { reset(); }

    std::int64_t width() const { return width_; }
    std::int64_t height() const { return height_; }
    const std::uint8_t* data() const { return rgb_; }
    MaskView view() const { return MaskView{rgb_, width_, height_}; }

    // Gives up the pixels as a block the caller frees with std::free, such as
    // a wxImage through SetData. Pixels held by an owner are copied into a
    // new block first (std::bad_alloc when that fails); a caller that can
    // keep the raster alive and read data() avoids that copy.
    std::uint8_t* release() {
        std::uint8_t* block = rgb_;
        if (drop_ != &freeBlock && rgb_ != nullptr) {
            const auto bytes = static_cast<std::size_t>(width_ * height_ * 3);
            block = static_cast<std::uint8_t*>(std::malloc(bytes));
            if (block == nullptr) throw std::bad_alloc();
            std::memcpy(block, rgb_, bytes);
            drop_(owner_);
        }
        rgb_ = nullptr;
        owner_ = nullptr;
        drop_ = nullptr;
        width_ = height_ = 0;
        return block;
    }

private:
    static void freeBlock(void* p) { std::free(p); }

    void reset() {
        if (drop_ != nullptr) drop_(owner_);
        rgb_ = nullptr;
        owner_ = nullptr;
        drop_ = nullptr;
        width_ = height_ = 0;
    }

    void take(MaskRaster& other) {
        rgb_ = other.rgb_;
        width_ = other.width_;
        height_ = other.height_;
        owner_ = other.owner_;
        drop_ = other.drop_;
        other.rgb_ = nullptr;
        other.owner_ = nullptr;
        other.drop_ = nullptr;
        other.width_ = other.height_ = 0;
    }

    std::uint8_t* rgb_ = nullptr;
    std::int64_t width_ = 0;
    std::int64_t height_ = 0;
    void* owner_ = nullptr;
    void (*drop_)(void*) = nullptr;
};

// Decodes the file as a BMP whatever its name, through gdk-pixbuf's BMP
// loader. Throws MaskFileError when the file cannot be read or is not a BMP
// the loader accepts.
MaskRaster readMaskFile(const std::string& path);

}  // namespace velstra2
