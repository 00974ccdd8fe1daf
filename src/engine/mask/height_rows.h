// A heightmap read a row at a time, from the top row down, as the masks
// are: heights in metres, in double precision, whatever the file's form.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "engine/mask/row_reader.h"

namespace velstra2 {

// A heightmap that cannot be read; what() is the reason in words fit to
// show the user (naming the file, for a reader opened by its path).
class HeightmapError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The most samples a heightmap may have along a side.
constexpr std::int64_t kMaxHeightmapSide = std::int64_t{1} << 20;

// How the samples of a heightmap of N a side lie on a landmass of L metres.
// Points: N samples L / (N - 1) apart, the first and the last on the
// landmass's edges. Cells: N squares of L / N, each sample at its square's
// centre.
enum class HeightGrid { Points, Cells };

// What a heightmap file says of itself, known once its reader is made.
struct HeightmapInfo {
    std::string format;   // "PNG", "ESRI ASCII grid", "TIFF", "BigTIFF"
    std::string samples;  // "16-bit unsigned", "8-bit unsigned", "32-bit float", "16-bit signed", "decimal text"
    std::int64_t width = 0, height = 0;
    // The distance between samples in the file's own units, where it gives
    // one (an ASCII grid's cellsize, a GeoTIFF's pixel scale, x then y);
    // unset for a PNG and a TIFF without a pixel scale.
    std::optional<std::array<double, 2>> spacing;
    // Where the file places the centre of its bottom-left sample (an ASCII
    // grid's xllcenter/yllcenter, or its xllcorner/yllcorner plus half a
    // cell; a GeoTIFF's tie point carried to that sample), in its own
    // units; unset when it places none.
    std::optional<std::array<double, 2>> lowerLeftCentre;
    // The value the file gives for "no data" (an ASCII grid's NODATA_value,
    // a TIFF's GDAL_NODATA), if any: such samples are read as NaN.
    std::optional<double> nodata;
    // Why the file's georeferenced units are not metres (geographic degrees,
    // feet...), or "" when they are metres or the file does not say.
    std::string notMetres;
};

// Refuses, with a HeightmapError naming its size, a heightmap that is not
// square or has more than kMaxHeightmapSide samples a side.
void checkHeightmapSize(std::int64_t width, std::int64_t height);

// The heights a PNG's samples stand for: `low` for 0 and `high` for the
// largest value of its bit depth, linear in between (low < high).
struct HeightRange {
    double low = 0, high = 0;
};

// Decodes a heightmap's rows in order, the top (northern) row first.
class HeightRowReader : public RowReader {
public:
    std::size_t rowBytes() const final { return static_cast<std::size_t>(width()) * sizeof(double); }
    void readRowBytes(std::uint8_t* row) final { readRow(reinterpret_cast<double*>(row)); }
    std::int64_t width() const final { return info().width; }
    std::int64_t height() const final { return info().height; }

    virtual const HeightmapInfo& info() const = 0;
    // Decodes the next row into `heights`: width() heights in metres, NaN
    // for a sample that holds the file's NODATA value. Throws HeightmapError
    // with the reason when the row is damaged, ends early or holds a height
    // that is not a finite number. Called at most height() times.
    virtual void readRow(double* heights) = 0;
    // Decodes the next row as readRow does, throwing what it throws, where
    // only whether it can be read counts (the counting read's check): into
    // `scratch`, width() doubles, or not into heights at all where every
    // sample the file can hold stands for a height.
    virtual void checkRow(double* scratch) { readRow(scratch); }
};

}  // namespace velstra2
