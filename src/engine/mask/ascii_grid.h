// Heightmaps in ESRI ASCII grids: a header of keys and values, then the
// heights as decimal text, the top row first. Read by a reader of our own,
// a row at a time, through a buffer of the source: never the whole file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/mask/byte_source.h"
#include "engine/mask/height_rows.h"

namespace velstra2 {

// The longest word the grid reader takes as a number or a header key: a
// longer one is refused rather than read on.
constexpr std::size_t kMaxGridWord = 64;

// Whether the first bytes of a file are those of an ASCII grid: after any
// white space (and a UTF-8 byte order mark), a word that is one of the
// header's keys, in any letter case.
bool startsAsAsciiGrid(const std::uint8_t* bytes, std::size_t size);

// The heights of an ESRI ASCII grid. The header (ncols, nrows, xllcorner or
// xllcenter, yllcorner or yllcenter, cellsize, and optionally NODATA_value)
// is read here; then readRow reads ncols numbers a row, nrows rows, and
// finish() checks that only white space follows. Words are separated by
// any white space (a row may span lines, lines end in LF, CR LF or CR);
// numbers are decimal, with an optional sign and exponent, read by
// std::from_chars to the nearest double. A sample equal to NODATA_value
// (as doubles; a NaN NODATA_value matches samples that are NaN) is read as
// NaN; any other sample that is not a finite number is refused, as are a
// header key missing, repeated, unknown or without a number, ncols or
// nrows not a whole number from 1 to kMaxHeightmapSide, a cellsize not
// above 0, both a corner and a centre for one axis, a word longer than
// kMaxGridWord, a grid with fewer numbers than its header gives and
// anything after its last row. Each refusal is a HeightmapError (without
// the file's name or a closing full stop) naming the line and column, and
// for a sample the grid's row and column. The source must outlive the
// reader.
std::unique_ptr<HeightRowReader> openAsciiGrid(RandomAccessSource& source);

}  // namespace velstra2
