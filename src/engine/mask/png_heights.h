// Heightmaps in greyscale PNGs of 8 or 16 bits a sample: every bit of each
// sample kept (a mask keeps only the top 8), read a row at a time through
// the PNG reader's decoder.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/mask/byte_source.h"
#include "engine/mask/height_rows.h"
#include "engine/mask/png_reader.h"

namespace velstra2 {

// The heights of a greyscale PNG (colour type 0) of 8 or 16 bits a sample:
// a sample v stands for range.low + (range.high - range.low) * v / vmax
// metres in double precision, vmax 255 or 65535, so that a 16-bit sample
// over the range [0, 65535] is v itself. Refuses colour, palette and alpha
// (more than one band), grey of 1, 2 or 4 bits, a range whose heights are
// not finite with low below high, and a heightmap checkHeightmapSize
// refuses, all before any image data is read. A plain picture is decoded a
// row at a time; an interlaced one is decoded whole when its samples take
// at most mostInterlacedBytes, and refused above. Damaged files are refused
// with the mask reader's words. Every refusal, here and from readRow and
// finish, is a HeightmapError (without the file's name or a closing full
// stop). The source must outlive the reader.
std::unique_ptr<HeightRowReader> openPngHeights(RandomAccessSource& source, const HeightRange& range,
                                                std::uint64_t mostInterlacedBytes = kMostInterlacedBytes);

}  // namespace velstra2
