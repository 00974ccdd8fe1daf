// Reading a mask file into a raster.
#pragma once

#include <stdexcept>
#include <string>

#include "engine/mask/byte_source.h"
#include "engine/mask/raster.h"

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

}  // namespace velstra2
