// The BMP reader: header checks and pixel decoding straight into a mask
// raster. Plain standard C++; the bytes come from a ByteSource, so the same
// code reads files and memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "mask_file.h"

namespace velstra2 {

// A BMP that cannot be read; what() is the reason, in words fit to show the
// user, without the file's name and without a closing full stop.
class BmpError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Where the reader takes its bytes from, front to back, once.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // The number of bytes there are in all.
    virtual std::uint64_t size() const = 0;
    // Copies up to n of the next bytes to `to`; fewer only at the end (or on
    // a read error, which error() then describes).
    virtual std::size_t read(std::uint8_t* to, std::size_t n) = 0;
    // Why the last read stopped short, or "" at a plain end.
    virtual std::string error() const { return ""; }
};

// A block of memory as a ByteSource.
class MemorySource final : public ByteSource {
public:
    MemorySource(const std::uint8_t* bytes, std::size_t size) : bytes_(bytes), size_(size) {}
    std::uint64_t size() const override { return size_; }
    std::size_t read(std::uint8_t* to, std::size_t n) override;

private:
    const std::uint8_t* bytes_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// Decodes a BMP picture into packed 8-bit R, G, B rows, top row first.
// Throws BmpError when the bytes are not a BMP picture this reader takes or
// when they claim more than the source or the machine's memory holds;
// std::bad_alloc only when an allocation the checks allowed still fails.
MaskRaster decodeBmp(ByteSource& source);

// What kind of image the first bytes of a file say it is ("a JPEG image"),
// or "" when they say nothing known.
std::string otherImageKind(const std::uint8_t* bytes, std::size_t size);

// The channel rule for pixels whose channels are bit fields narrower or
// wider than 8 bits: value v of a `bits`-wide field, as a byte.
std::uint8_t scaleChannel(std::uint32_t v, int bits);

}  // namespace velstra2
