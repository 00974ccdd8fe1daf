// The ground at a position of the landmass, from its heightmap's rows: the
// height, and the gradient that gives the slope and the aspect. Every rule
// here is written in docs/ground.md as it is computed, so that users can
// hold it to their GIS.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/mask/height_rows.h"
#include "engine/mask/mask_rows.h"

namespace velstra2 {

// How a heightmap of `samples` a side lies on a landmass of `landmass`
// metres.
struct GroundGrid {
    std::int64_t samples = 0;
    HeightGrid grid = HeightGrid::Points;
    double landmass = 0;

    // Samples a metre along either axis: (N - 1) / L for points, N / L for
    // cells.
    double perMetre() const {
        return static_cast<double>(grid == HeightGrid::Points ? samples - 1 : samples) / landmass;
    }
    // Metres between samples: L / (N - 1) for points, L / N for cells.
    double spacing() const {
        return landmass / static_cast<double>(grid == HeightGrid::Points ? samples - 1 : samples);
    }
    // Where x lies in columns of samples (0 at the first sample's centre),
    // and y in rows from the top: u = x (N - 1) / L and t = (L - y) (N - 1) / L
    // for points, u = x N / L - 1/2 and t = (L - y) N / L - 1/2 for cells.
    double columnOf(double x) const { return columnAt(x, perMetre()); }
    double rowOf(double y) const { return rowAt(y, perMetre()); }
    // The sample whose slope a position takes: the nearest (points), or the
    // pixel it lies in (cells), clamped to the grid.
    std::int64_t slopeColumnOf(double x) const { return slopeColumnAt(x, perMetre()); }
    std::int64_t slopeRowOf(double y) const { return slopeRowAt(y, perMetre()); }
    // The same, given perMetre() worked out once by the caller.
    double columnAt(double x, double perMetre) const { return x * perMetre - offset(); }
    double rowAt(double y, double perMetre) const { return (landmass - y) * perMetre - offset(); }
    // No floor is taken before the clamp: its whole part is the floor's
    // wherever it is not clamped (at 0 or above), and a value reaches the
    // last index exactly when its floor does. std::floor costs more than
    // the rest of the look-up where SSE4.1 is not assumed.
    std::int64_t slopeColumnAt(double x, double perMetre) const { return clampIndex(x * perMetre + roundUp()); }
    std::int64_t slopeRowAt(double y, double perMetre) const { return clampIndex((landmass - y) * perMetre + roundUp()); }

    // The rows of the heightmap that the ground at positions with y in
    // [yLow, yHigh] reads (heights and slopes): [firstRow(yHigh), endRow(yLow)),
    // with a row to spare on each side.
    std::int64_t firstRow(double yHigh) const {
        const double t = std::min(std::floor(rowOf(yHigh)), static_cast<double>(slopeRowOf(yHigh)));
        return std::max<std::int64_t>(0, clampIndex(t) - 2);
    }
    std::int64_t endRow(double yLow) const {
        const double t = std::max(std::floor(rowOf(yLow)) + 1, static_cast<double>(slopeRowOf(yLow)) + 1);
        return std::min<std::int64_t>(samples, clampIndex(t) + 3);
    }

private:
    double offset() const { return grid == HeightGrid::Points ? 0.0 : 0.5; }
    double roundUp() const { return grid == HeightGrid::Points ? 0.5 : 0.0; }
    // The whole part of i clamped to [0, N - 1] (NaN: 0).
    std::int64_t clampIndex(double i) const {
        if (!(i >= 0)) return 0;
        if (i >= static_cast<double>(samples - 1)) return samples - 1;
        return static_cast<std::int64_t>(i);
    }
};

// How a heightmap lies on a landmass of `landmass` metres, and how that was
// told: by its extent (an ASCII grid's or a GeoTIFF's cell size times its
// samples is the landmass as cells, or that times one sample fewer as
// points, each within a thousandth of a cell), by `forced` (a recipe's
// heightmap-grid), or, for a file that gives no cell size, by its size
// (points when N - 1 is a power of two, cells otherwise). Throws
// HeightmapError, without the file's name, when the extent matches neither
// or contradicts `forced`, the cells are not square, the units are not
// metres, or a grid of points has a single sample.
struct GroundPlacing {
    GroundGrid grid;
    std::string told;  // "by its extent", "by heightmap-grid", "by its size"
    // Where the landmass's south-west corner lies in the heightmap's own
    // map coordinates, when it is georeferenced.
    std::optional<std::array<double, 2>> corner;
};
GroundPlacing placeHeightmap(const HeightmapInfo& info, double landmass, std::optional<HeightGrid> forced);

// "points" or "cells".
const char* gridName(HeightGrid grid);

// The gradient of the ground at a sample, by Horn's method over its 3 x 3
// neighbourhood, in metres a metre toward the east (x) and the north (y).
// `known`: none of the nine samples is NODATA.
struct Gradient {
    double east = 0, north = 0;
    bool known = false;
    double squared() const { return east * east + north * north; }
};

// Horn's sums from the nine heights around a sample, rows from the north:
// a b c / d e f / g h i (e, the sample itself, does not count), the
// gradient before its division by 8 spacing:
//   east  = (c + 2f + i) - (a + 2d + g)
//   north = (a + 2b + c) - (g + 2h + i)
// `known`: neither is NaN (nor is e, where hornSumsAt gives them).
struct HornSums {
    double east = 0, north = 0;
    bool known = false;
};
inline HornSums hornSums(double a, double b, double c, double d, double f, double g, double h, double i) {
    HornSums out;
    out.east = (c + 2 * f + i) - (a + 2 * d + g);
    out.north = (a + 2 * b + c) - (g + 2 * h + i);
    out.known = !std::isnan(out.east) && !std::isnan(out.north);
    return out;
}

// Horn's gradient from its sums: each divided by 8 spacing. Known where
// the sums are and the quotients are numbers.
inline Gradient hornGradient(const HornSums& sums, double spacing) {
    Gradient out;
    out.east = sums.east / (8 * spacing);
    out.north = sums.north / (8 * spacing);
    out.known = sums.known && !std::isnan(out.east) && !std::isnan(out.north);
    return out;
}

// Horn's gradient from the nine heights around a sample (as hornSums):
//   east  = ((c + 2f + i) - (a + 2d + g)) / (8 spacing)
//   north = ((a + 2b + c) - (g + 2h + i)) / (8 spacing)
inline Gradient hornGradient(double a, double b, double c, double d, double f, double g, double h, double i,
                             double spacing) {
    return hornGradient(hornSums(a, b, c, d, f, g, h, i), spacing);
}

// Horn's sums at column `col` of the middle of three rows of heights
// (north, middle, south; width n each): samples beyond the grid's edge take
// the value of the edge sample beside them, as do rows beyond it (the
// caller passes the edge row again).
inline HornSums hornSumsAt(const double* north, const double* middle, const double* south, std::int64_t col,
                           std::int64_t n) {
    const std::int64_t w = col > 0 ? col - 1 : 0, e = col + 1 < n ? col + 1 : n - 1;
    HornSums s = hornSums(north[w], north[col], north[e], middle[w], middle[e], south[w], south[col], south[e]);
    s.known = s.known && !std::isnan(middle[col]);
    return s;
}

// Horn's gradient at column `col` of the middle of three rows, as
// hornSumsAt takes the samples.
inline Gradient hornAt(const double* north, const double* middle, const double* south, std::int64_t col, std::int64_t n,
                       double spacing) {
    return hornGradient(hornSumsAt(north, middle, south, col, n), spacing);
}

// The ground of positions whose heightmap rows are held in `rows` (a
// window of a HeightRowReader's rows, or all of them). Read-only: any
// thread may ask while the rows it reads stay held.
class Ground {
public:
    Ground(const GroundGrid& grid, const MaskRows& rows)
        : grid_(grid), rows_(&rows), perMetre_(grid.perMetre()), spacing_(grid.spacing()),
          hornScale_(1 / (64 * spacing_ * spacing_)) {}
    const GroundGrid& grid() const { return grid_; }

    // The same ground, reading rows [first, end) through `table`, filled
    // here with their addresses (each looked up once in the window, which
    // must hold them), and any other row from the window as before. For
    // one thread's run of positions while those rows stay held: the table
    // is the caller's, reused from run to run.
    Ground withRows(std::int64_t first, std::int64_t end, std::vector<const double*>& table) const {
        Ground g = *this;
        first = std::max<std::int64_t>(first, 0);
        end = std::min(end, rows_->rows());
        table.clear();
        for (std::int64_t r = first; r < end; ++r) table.push_back(rows_->heights(r));
        g.first_ = first;
        g.table_ = table.data();
        g.tableRows_ = table.size();
        return g;
    }

    // The height at (x, y), bilinear between the four samples around it
    // (positions beyond the outermost samples take the edge's), or NaN when
    // one of the four is NODATA:
    //   h = (z00 (1 - fu) + z10 fu) (1 - ft) + (z01 (1 - fu) + z11 fu) ft,
    // with i = floor(u) and j = floor(t) clamped to [0, N - 2], fu = u - i and
    // ft = t - j clamped to [0, 1], z00 the sample (i, j), z10 (i + 1, j),
    // z01 (i, j + 1) and z11 (i + 1, j + 1), rows counted from the north.
    double height(double x, double y) const {
        const std::int64_t n = grid_.samples;
        if (n == 1) return heights(0)[0];
        const auto [i, fu] = split(grid_.columnAt(x, perMetre_));
        const auto [j, ft] = split(grid_.rowAt(y, perMetre_));
        const double* r0 = heights(j);
        const double* r1 = heights(j + 1);
        return (r0[i] * (1 - fu) + r0[i + 1] * fu) * (1 - ft) + (r1[i] * (1 - fu) + r1[i + 1] * fu) * ft;
    }

    // The gradient a position takes: that of its nearest sample (points) or
    // of the pixel it lies in (cells).
    Gradient gradient(double x, double y) const { return hornGradient(hornSumsOf(x, y), spacing_); }
    // Its Horn's sums, before the division (hornGradient(sums, spacing())
    // is the gradient).
    HornSums hornSumsOf(double x, double y) const {
        const Sample s = sampleOf(x, y);
        return hornSumsAtSample(s.column, s.row);
    }

    // The sample whose gradient a position takes.
    struct Sample {
        std::int64_t column = -1, row = -1;
    };
    Sample sampleOf(double x, double y) const {
        return {grid_.slopeColumnAt(x, perMetre_), grid_.slopeRowAt(y, perMetre_)};
    }
    // Horn's gradient at a sample of the grid.
    Gradient gradientAt(std::int64_t col, std::int64_t row) const {
        return hornGradient(hornSumsAtSample(col, row), spacing_);
    }
    // Horn's sums at a sample of the grid.
    HornSums hornSumsAtSample(std::int64_t col, std::int64_t row) const {
        const std::int64_t n = grid_.samples;
        const double* middle = heights(row);
        const double* north = row > 0 ? heights(row - 1) : middle;
        const double* south = row + 1 < n ? heights(row + 1) : middle;
        return hornSumsAt(north, middle, south, col, n);
    }
    double spacing() const { return spacing_; }
    // 1 / (8 spacing)^2, rounded: Horn's sums squared times it are close to
    // the gradient squared.
    double hornScale() const { return hornScale_; }

private:
    // Row r of the heights: from the table when it holds it.
    const double* heights(std::int64_t r) const {
        const auto k = static_cast<std::uint64_t>(r - first_);
        if (k < tableRows_) return table_[k];
        return rows_->heights(r);
    }

    // A coordinate's whole part within [0, N - 2] and its fraction in [0, 1].
    std::pair<std::int64_t, double> split(double u) const {
        const std::int64_t last = grid_.samples - 2;
        if (!(u > 0)) return {0, 0.0};
        if (u >= static_cast<double>(last + 1)) return {last, 1.0};
        const auto i = std::min<std::int64_t>(static_cast<std::int64_t>(u), last);  // above 0: its floor
        return {i, u - static_cast<double>(i)};
    }

    GroundGrid grid_;
    const MaskRows* rows_;
    double perMetre_, spacing_, hornScale_;  // the grid's, worked out once
    // Rows [first_, first_ + tableRows_) looked up once (withRows).
    std::int64_t first_ = 0;
    const double* const* table_ = nullptr;
    std::size_t tableRows_ = 0;
};

}  // namespace velstra2
