// The BMP reader: header checks and pixel decoding straight into a mask
// raster, or a row at a time. Plain standard C++; the bytes come from a
// ByteSource (a RandomAccessSource for the rows), so the same code reads
// files and memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "engine/mask/byte_source.h"
#include "engine/mask/raster.h"
#include "engine/mask/row_reader.h"

namespace velstra2 {

// A BMP that cannot be read; what() is the reason, in words fit to show the
// user, without the file's name and without a closing full stop.
class BmpError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Decodes a BMP picture into packed 8-bit R, G, B rows, top row first.
// Throws BmpError when the bytes are not a BMP picture this reader takes or
// when they claim more than the source or the machine's memory holds;
// std::bad_alloc only when an allocation the checks allowed still fails.
MaskRaster decodeBmp(ByteSource& source);

// The rows of a BMP picture, top row first, read from the source as they
// are asked for: what decodeBmp makes of the same bytes, a row at a time,
// in memory that does not grow with the picture's area (a block of a few
// MiB; for RLE8 and RLE4 an index of where each stored row starts, made by
// a pass over every code when the reader is made). The header checks are
// decodeBmp's and are made here; a picture is not weighed against the
// machine's memory. readRow throws BmpError where decodeBmp would refuse
// the pixels: a run-length stream cut short at the first row read at or
// past the cut. The source must outlive the reader.
std::unique_ptr<MaskRowReader> openBmpRows(RandomAccessSource& source);

// What kind of image the first bytes of a file say it is ("a JPEG image"),
// or "" when they say nothing known.
std::string otherImageKind(const std::uint8_t* bytes, std::size_t size);

// The channel rule for pixels whose channels are bit fields narrower or
// wider than 8 bits: value v of a `bits`-wide field, as a byte.
std::uint8_t scaleChannel(std::uint32_t v, int bits);

}  // namespace velstra2
