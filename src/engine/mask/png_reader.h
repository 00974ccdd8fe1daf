// The PNG reader: libspng decodes, row by row, straight into a mask raster.
// The bytes come from a ByteSource, as for the BMP reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>

#include "engine/mask/byte_source.h"
#include "engine/mask/raster.h"

namespace velstra2 {

// A PNG that cannot be read; what() is the reason, in words fit to show the
// user, without the file's name and without a closing full stop.
class PngError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Whether the bytes start with the PNG signature.
bool isPngSignature(const std::uint8_t* bytes, std::size_t size);

// Decodes a PNG picture of any standard form into packed 8-bit R, G, B rows,
// top row first: 16-bit samples keep their top 8 bits, grey below 8 bits is
// scaled to 0-255, grey gives R = G = B, a palette gives its colours, and
// alpha, tRNS and every other ancillary chunk are ignored. Throws PngError
// when the bytes are damaged, cut short or claim more than the source or the
// machine's memory holds.
MaskRaster decodePng(ByteSource& source);

}  // namespace velstra2
