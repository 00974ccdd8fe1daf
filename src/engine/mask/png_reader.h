// The PNG reader: libspng decodes, row by row, straight into a mask raster,
// or a row at a time as the rows are read. The bytes come from a ByteSource
// (a RandomAccessSource for the rows), as for the BMP reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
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

// What a PNG's header chunk says, once it is checked.
struct PngHeader {
    std::uint32_t width = 0, height = 0;
    int depth = 0, colourType = 0, compression = 0, filter = 0, interlace = 0;
};

// The form in which a PNG's rows are handed on.
enum class PngRowForm {
    Rgb8,    // packed 8-bit R, G, B by decodePng's rule: a mask's pixels
    Stored,  // the samples as the file stores them, 16-bit ones big-endian,
             // with no rule applied (for pictures of whole-byte samples)
};

// The rows of a PNG picture in `form`, top row first, read as openPngRows
// reads a mask's (whose rows are those of the Rgb8 form): rowBytes() bytes
// a row, 3 a pixel for Rgb8, the stored row without its filter byte for
// Stored. `accept`, when given, sees the checked header before anything
// else is read and refuses the picture by throwing. An interlaced picture
// is decoded whole when its rows in that form take at most
// mostInterlacedBytes, and refused when they take more. Throws PngError as
// openPngRows does. The source must outlive the reader.
std::unique_ptr<RowReader> openPngRowBytes(RandomAccessSource& source, PngRowForm form,
                                           std::uint64_t mostInterlacedBytes = kMostInterlacedBytes,
                                           const std::function<void(const PngHeader&)>& accept = {});

}  // namespace velstra2
