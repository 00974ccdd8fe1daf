// The PNG reader: libspng decodes, row by row, straight into a mask raster,
// or a row at a time as the rows are read. The bytes come from a ByteSource
// (a RandomAccessSource for the rows), as for the BMP reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>

#include "engine/mask/byte_source.h"
#include "engine/mask/raster.h"
#include "engine/mask/row_reader.h"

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

// The most bytes of R, G, B an Adam7-interlaced picture may have for its
// rows to be read: its rows are complete only after the last pass, so such
// a picture is decoded whole before its first row is handed on.
constexpr std::uint64_t kMostInterlacedBytes = std::uint64_t{256} << 20;

// The rows of a PNG picture, top row first: what decodePng makes of the
// same bytes. A plain picture is decoded a row at a time as the rows are
// read, in memory that does not grow with its height, and is not weighed
// against the machine's memory; an interlaced one is decoded whole by
// decodePng when its R, G, B take at most mostInterlacedBytes, and refused
// when they take more. The header is checked here; readRow throws PngError
// where decodePng would refuse the image data, finish() where it would
// refuse the chunks after it. The source must outlive the reader.
std::unique_ptr<MaskRowReader> openPngRows(RandomAccessSource& source,
                                           std::uint64_t mostInterlacedBytes = kMostInterlacedBytes);

}  // namespace velstra2
