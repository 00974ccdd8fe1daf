// The TIFF heightmap reader: libtiff decodes a one-band TIFF or BigTIFF of
// 32-bit floats or 16-bit integers, a strip or a row of tiles at a time, and
// the reader hands on its rows as heights, with what its GDAL and GeoTIFF
// tags say of it.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/mask/byte_source.h"
#include "engine/mask/height_rows.h"

namespace velstra2 {

// The most bytes a decoded strip, or a decoded row of tiles, may take: the
// reader holds one of them at a time.
constexpr std::uint64_t kMostTiffBlockBytes = std::uint64_t{64} << 20;

// The rows of a TIFF heightmap, top row first, each sample converted
// exactly to double. Read: TIFF and BigTIFF, one band of 32-bit IEEE
// floats, 16-bit signed or 16-bit unsigned integers, in strips or tiles,
// uncompressed or compressed with Deflate, LZW or PackBits, under any of
// TIFF's predictors, rows top first (orientation 1). Everything else is
// refused, naming what the file is. A sample equal to GDAL's no-data value
// (the GDAL_NODATA tag, "nan" included) is read as NaN; any other NaN or
// infinite sample is refused. The GeoTIFF pixel scale and tie point give
// info().spacing and info().lowerLeftCentre, its model type and linear
// units info().notMetres; a ModelTransformationTag is ignored. Any width
// and height up to kMaxHeightmapSide are read: squareness is the caller's
// to ask. The header and the first directory are read here; readRow throws
// HeightmapError where a strip or tile is damaged or the file ends before
// it. The source must outlive the reader.
std::unique_ptr<HeightRowReader> openTiffHeights(RandomAccessSource& source);

}  // namespace velstra2
