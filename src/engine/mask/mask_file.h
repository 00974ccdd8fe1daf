// Reading a mask file: into a raster, or a row at a time.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

#include "engine/mask/byte_source.h"
#include "engine/mask/raster.h"
#include "engine/mask/row_reader.h"

namespace velstra2 {

// A mask file that cannot be read; what() names the file and the reason in
// words fit to show the user.
class MaskFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads a BMP or PNG picture, told apart by its first bytes alone, never by
// the file's name (the readers in bmp_reader.h and png_reader.h). Throws
// BmpError or PngError with the reason.
MaskRaster decodeMask(ByteSource& source);

// Reads the file through decodeMask. Throws MaskFileError, naming the file
// and the reason, when it cannot be read or is not a picture the readers
// take.
MaskRaster readMaskFile(const std::string& path);

// The rows of a BMP or PNG picture, top row first, told apart as decodeMask
// tells them: the same pixels as decodeMask's, read as they are asked for
// (openBmpRows, openPngRows). Throws BmpError or PngError with the reason,
// here and from the reader's readRow and finish. The source must outlive
// the reader.
std::unique_ptr<MaskRowReader> openMaskRows(RandomAccessSource& source);

// The rows of the file, through openMaskRows: the file is opened and its
// header read here. Throws MaskFileError with readMaskFile's words, here and
// from the reader's readRow and finish, when the file cannot be read or is
// not a picture the readers take.
std::unique_ptr<MaskRowReader> openMaskRows(const std::string& path);

}  // namespace velstra2
